/*
 * Draws a progress bar in a single paint handler, from the stored range, position and text. SetPos
 * and SetLabel store their value and repaint at once through RepaintNow, but only when the bar's
 * width or the text differs; SetRange only stores. Two free functions turn a position into a
 * filled width and a caption, so both can be worked out without a window.
 */
#include "ui/widgets/TextProgressCtrl.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

int ProgressBarWidth(int position, int lower, int upper, int width) {
  if (upper <= lower) return 0;
  // Dividing as double keeps the fraction: position 50 in 0 to 200 at width 300 gives 0.25 * 300 =
  // 75, where integer division would give 0.
  return static_cast<int>(static_cast<double>(position - lower) / (upper - lower) * width);
}

wxString ProgressBarText(const wxString& own, int position, int lower, int upper) {
  if (!own.empty()) return own;
  if (upper <= lower) return wxString();
  const double f = static_cast<double>(position - lower) / (upper - lower);
  return wxString::Format("%d%%", static_cast<int>(f * 100));
}

CTextProgressCtrl::CTextProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_SUNKEN | wxFULL_REPAINT_ON_RESIZE),
      bar_(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)),
      background_(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)),
      text_over_background_(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)),
      text_over_bar_(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)) {
  // wxAutoBufferedPaintDC requires this style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CTextProgressCtrl::OnPaint, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    // No position within the range gives -1, so the next SetPos repaints whatever its width.
    bar_width_ = -1;
    Refresh();
  });
}

void CTextProgressCtrl::SetRange(int lower, int upper) {
  lower_ = lower;
  upper_ = upper;
}

int CTextProgressCtrl::SetPos(int position) {
  const int previous = position_;
  position_ = position;
  const int width = ProgressBarWidth(position, lower_, upper_, GetClientSize().x);
  if (width != bar_width_) {
    bar_width_ = width;
    RepaintNow();
  }
  return previous;
}

void CTextProgressCtrl::SetLabel(const wxString& text) {
  if (text == text_) return;
  text_ = text;
  RepaintNow();
}

void CTextProgressCtrl::RepaintNow() {
  ++repaints_;
  Refresh();
  // Paints before returning, so progress shows even while a long task keeps the event loop
  // waiting.
  Update();
}

void CTextProgressCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetBackground(wxBrush(background_));
  dc.Clear();
  if (lower_ >= upper_) return;
  const int split = ProgressBarWidth(position_, lower_, upper_, size.x);
  const wxRect left(0, 0, split, size.y);
  const wxRect right(split, 0, size.x - split, size.y);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(bar_));
  dc.DrawRectangle(left);
  dc.SetBrush(wxBrush(background_));
  dc.DrawRectangle(right);
  if (!show_text_) return;
  const wxString text = ProgressBarText(text_, position_, lower_, upper_);
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  const wxRect whole(0, 0, size.x, size.y);
  if (!left.IsEmpty()) {
    // Both passes centre the text in the whole area and differ only in clip and colour, so the
    // letters meet exactly at the split.
    wxDCClipper clip(dc, left);
    dc.SetTextForeground(text_over_bar_);
    dc.DrawLabel(text, whole, wxALIGN_CENTRE);
  }
  if (!right.IsEmpty()) {
    wxDCClipper clip(dc, right);
    dc.SetTextForeground(text_over_background_);
    dc.DrawLabel(text, whole, wxALIGN_CENTRE);
  }
}
