/*
 * Draws a coloured ring from four child windows that SetSize lays along the edges of a rectangle.
 * The sides read their colour through a pointer to colour_, so SetColor needs only one assignment
 * and a Refresh.
 */
#include "ui/widgets/ImgFrameWnd.h"

#include <wx/brush.h>
#include <wx/dcclient.h>
#include <wx/window.h>

#include <algorithm>

namespace {

// One side of the frame: a window filled with the frame's colour.
class FrameSide : public wxWindow {
 public:
  FrameSide(wxWindow* parent, int id, const wxColour* colour)
      : wxWindow(parent, id, wxPoint(0, 0), wxSize(0, 0), wxBORDER_NONE), colour_(colour) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxPaintDC dc(this);
      dc.SetBackground(wxBrush(*colour_));
      dc.Clear();
    });
    Disable();
  }
  // Never a target of keyboard focus.
  bool AcceptsFocus() const override { return false; }

 private:
  // The frame object has to outlive the painting of its sides.
  const wxColour* colour_;  // the owning frame's
};

}  // namespace

bool CImgFrameWnd::Create(wxWindow* parent, const wxColour& colour, int id) {
  if (parent == nullptr) return false;
  colour_ = colour;
  for (wxWindow*& side : sides_) side = new FrameSide(parent, id, &colour_);
  shown_ = true;
  return true;
}

void CImgFrameWnd::SetColor(const wxColour& colour) {
  colour_ = colour;
  Refresh();
}

// A rectangle set before Create is only remembered; the sides start empty and need another call.
// For (10, 10, 100, 50) the band is 2 and inner 46, so the right side lies at (108, 12), 2 x 46.
// Upright sides stop short of the corners, which belong to top and bottom.
void CImgFrameWnd::SetSize(const wxRect& rect) {
  rect_ = rect;
  if (sides_[0] == nullptr) return;
  const int w = std::max(0, rect.width), h = std::max(0, rect.height);
  const int band = std::min(kWidth, std::min(w, h));
  const int inner = std::max(0, h - 2 * band);
  sides_[0]->SetSize(rect.x, rect.y, w, band);
  sides_[1]->SetSize(rect.x, rect.y + h - band, w, band);
  sides_[2]->SetSize(rect.x, rect.y + band, band, inner);
  sides_[3]->SetSize(rect.x + w - band, rect.y + band, band, inner);
}

// False means that nothing changed, as with wxWindow::Show.
bool CImgFrameWnd::Show(bool show) {
  if (show == shown_) return false;
  shown_ = show;
  for (wxWindow* side : sides_) {
    if (side != nullptr) side->Show(show);
  }
  return true;
}

void CImgFrameWnd::Raise() {
  for (wxWindow* side : sides_) {
    if (side != nullptr) side->Raise();
  }
}

void CImgFrameWnd::Refresh() {
  for (wxWindow* side : sides_) {
    if (side != nullptr) side->Refresh();
  }
}
