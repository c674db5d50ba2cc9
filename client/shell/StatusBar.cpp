#include "client/shell/StatusBar.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

CCustomStatusBar::CCustomStatusBar(wxWindow* parent)
    : wxStatusBar(parent, kControlId, wxSTB_DEFAULT_STYLE), timer_(this, kAnimationTimer) {
  for (Pane& pane : panes_) {
    pane.background = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    pane.front_text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    pane.back_text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  }
  Bind(wxEVT_TIMER, [this](wxTimerEvent& event) {
    if (event.GetId() == kAnimationTimer) AnimationTick();
    event.Skip();
  });
}

void CCustomStatusBar::SetOwnerDrawn(int pane, bool on) {
  if (HasPane(pane)) panes_[static_cast<size_t>(pane)].owner_drawn = on;
}

void CCustomStatusBar::EnableAnimationTimer(bool on) {
  if (on) timer_.Start(kAnimationPeriodMs);
  else timer_.Stop();
}

void CCustomStatusBar::SetPaneAnimate(int pane, bool on) {
  if (!HasPane(pane)) return;
  PaneFade& fade = panes_[static_cast<size_t>(pane)].fade;
  fade.animate = on;
  if (!on) {
    fade.opacity = 255;
    RefreshPane(pane);
  }
}

void CCustomStatusBar::SetPaneBounce(int pane, bool on) {
  if (HasPane(pane)) panes_[static_cast<size_t>(pane)].fade.bounce = on;
}

bool CCustomStatusBar::SetPaneBkColor(int pane, const wxColour& colour) {
  if (!HasPane(pane)) return false;
  panes_[static_cast<size_t>(pane)].background = colour;
  RefreshPane(pane);
  return true;
}

bool CCustomStatusBar::SetPaneTextColor(int pane, const wxColour& colour) {
  if (!HasPane(pane)) return false;
  panes_[static_cast<size_t>(pane)].front_text = colour;
  RefreshPane(pane);
  return true;
}

bool CCustomStatusBar::SetPaneBackTextColor(int pane, const wxColour& colour) {
  if (!HasPane(pane)) return false;
  panes_[static_cast<size_t>(pane)].back_text = colour;
  RefreshPane(pane);
  return true;
}

int CCustomStatusBar::GetTextWidth(const wxString& text) const {
  const int width = GetTextExtent(text).GetWidth() + GetCharWidth();
  return width < 0 ? 0 : width;
}

void CCustomStatusBar::RefreshPane(int pane) {
  wxRect rect;
  if (HasPane(pane) && GetFieldRect(pane, rect)) RefreshRect(rect);
}

// A tick paints the pane at once with the opacity it has, then steps the
// opacity for the next tick.
void CCustomStatusBar::AnimationTick() {
  for (int i = 0; HasPane(i); ++i) {
    Pane& pane = panes_[static_cast<size_t>(i)];
    if (!pane.fade.animate) continue;
    RefreshPane(i);
    Update();
    StepFade(pane.fade);
  }
}

void CCustomStatusBar::DrawField(wxDC& dc, int i, int textHeight) {
  if (!HasPane(i) || !panes_[static_cast<size_t>(i)].owner_drawn) {
    wxStatusBar::DrawField(dc, i, textHeight);
    return;
  }
  wxRect rect;
  if (!GetFieldRect(i, rect)) return;
  rect.Deflate(1);
  PaintPane(dc, panes_[static_cast<size_t>(i)], GetStatusText(i), rect);
}

void CCustomStatusBar::PaintPane(wxDC& dc, const Pane& pane, const wxString& text, const wxRect& rect) {
  if (rect.width <= 0 || rect.height <= 0) return;
  // The front and the back copy of the pane.
  wxBitmap copies[2] = {wxBitmap(rect.GetSize(), 24), wxBitmap(rect.GetSize(), 24)};
  const wxColour* text_colours[2] = {&pane.front_text, &pane.back_text};
  for (int c = 0; c < 2; ++c) {
    wxMemoryDC memory(copies[c]);
    memory.SetBackground(wxBrush(pane.background));
    memory.Clear();
    memory.SetFont(GetFont());
    memory.SetBackgroundMode(wxTRANSPARENT);
    memory.SetTextForeground(*text_colours[c]);
    memory.DrawText(text, 1, 0);
  }
  wxImage front = copies[0].ConvertToImage();
  wxImage back = copies[1].ConvertToImage();
  unsigned char* out = back.GetData();
  const unsigned char* in = front.GetData();
  const size_t bytes = static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height) * 3;
  for (size_t b = 0; b < bytes; ++b) out[b] = BlendChannel(in[b], out[b], pane.fade.opacity);
  dc.DrawBitmap(wxBitmap(back), rect.GetPosition());
}
