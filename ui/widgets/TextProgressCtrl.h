// CTextProgressCtrl: a progress bar that paints itself and writes its
// percentage across the bar, or a text of its own when one is set (the
// window text); a text crossing the bar's edge changes colour there. The
// explorer's backup dialogs show their copy progress with it.
//
// Painting is double-buffered; a position that gives the same bar width
// repaints nothing. User-interface thread only.
#pragma once

#include <wx/window.h>

#include <string>

// The filled width for a position: (position - lower) / (upper - lower) of
// the width, truncated; 0 for an empty or inverted range.
int ProgressBarWidth(int position, int lower, int upper, int width);
// The text the bar shows: its own text, else "%d%%" of the filled part.
wxString ProgressBarText(const wxString& own, int position, int lower, int upper);

class CTextProgressCtrl : public wxWindow {
 public:
  CTextProgressCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);

  // Stores the range; no repaint.
  void SetRange(int lower, int upper);
  // Stores the position and repaints at once when the bar's width changed.
  // The previous position.
  int SetPos(int position);
  int GetPos() const { return position_; }
  // The text shown instead of the percentage ("" brings it back).
  void SetLabel(const wxString& text) override;
  wxString GetLabel() const override { return text_; }
  void SetShowText(bool show) { show_text_ = show; }
  // How many repaints SetPos and SetLabel asked for (for tests).
  int Repaints() const { return repaints_; }

  void SetBarColour(const wxColour& c) { bar_ = c; }
  void SetBgColour(const wxColour& c) { background_ = c; }
  void SetTextColours(const wxColour& over_background, const wxColour& over_bar) {
    text_over_background_ = over_background;
    text_over_bar_ = over_bar;
  }

 private:
  void OnPaint(wxPaintEvent& event);
  void RepaintNow();

  int position_ = 0;
  int upper_ = 100;
  int lower_ = 0;
  wxString text_;
  bool show_text_ = true;
  int bar_width_ = -1;
  int repaints_ = 0;
  wxColour bar_, background_, text_over_background_, text_over_bar_;
};
