// CCustomStatusBar: the main frame's status bar (control id 59393). Panes
// made owner-drawn are painted in their own colours and can pulse: the
// pane's text fades between its front and back text colours by blending two
// off-screen copies of the pane (PaneFade.h), stepped by the bar's animation
// timer (every 100 ms) while it runs, each tick painting the pane straight
// onto the bar's window.
//
// The pulse runs while the client stands idle, so a tick is kept cheap: the
// timer is a QuietTimer (no idle pass over the program's windows after a
// tick), the two copies of a pane are drawn once for its text, size, font
// and colours, their blend at each opacity goes to the X server once, a
// tick only has the server copy it onto the bar's window (cairo), and the
// bar's font and colours are set once (asking the toolkit for a control's
// defaults makes a widget).
#pragma once

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/image.h>
#include <wx/statusbr.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "client/shell/PaneFade.h"
#include "client/shell/QuietTimer.h"

typedef struct _cairo_surface cairo_surface_t;  // as <cairo.h> has it

class CCustomStatusBar : public wxStatusBar {
 public:
  static constexpr int kControlId = 59393 - 32768;  // control id 59393 as a (16-bit) wx id
  static constexpr int kAnimationPeriodMs = 100;
  static constexpr int kPaneSlots = 16;

  explicit CCustomStatusBar(wxWindow* parent);

  void SetOwnerDrawn(int pane, bool on);
  void EnableAnimationTimer(bool on);
  bool AnimationTimerRunning() const { return timer_.IsRunning(); }
  // Ignored for a pane the bar does not have. Switching the animation off
  // restores full opacity and repaints the pane.
  void SetPaneAnimate(int pane, bool on);
  void SetPaneBounce(int pane, bool on);
  // False for a pane the bar does not have.
  bool SetPaneBkColor(int pane, const wxColour& colour);
  bool SetPaneTextColor(int pane, const wxColour& colour);
  bool SetPaneBackTextColor(int pane, const wxColour& colour);
  // The text's width in the bar's font plus one average character width.
  int GetTextWidth(const wxString& text) const;

  const PaneFade& Fade(int pane) const { return panes_[static_cast<size_t>(pane)].fade; }
  // One tick of the animation timer.
  void AnimationTick();

 protected:
  void DrawField(wxDC& dc, int i, int textHeight) override;

 private:
  // The front and the back copy of a pane as last drawn, with what they
  // were drawn from.
  struct Copies {
    wxString text;
    wxSize size;
    wxFont font;
    wxImage front;
    wxImage back;
    // Their blend at an opacity, as a picture of the X server (cairo),
    // made at the first tick that paints that opacity.
    std::map<uint8_t, std::shared_ptr<cairo_surface_t>> on_server;
  };
  struct Pane {
    PaneFade fade;
    bool owner_drawn = false;
    wxColour background;
    wxColour front_text;
    wxColour back_text;
    Copies copies;  // drawn again when their text, size or font differ or a colour changes
    wxImage blended;  // the copies blended at the pane's opacity, as last painted
  };

  bool HasPane(int pane) const { return pane >= 0 && pane < GetFieldsCount() && pane < kPaneSlots; }
  void RefreshPane(int pane);
  void PaintPane(wxDC& dc, Pane& pane, const wxString& text, const wxRect& rect);
  // The copies drawn again when they are not those of the text, size and
  // font; `blended` the copies of that size blended at the pane's opacity.
  void EnsureCopies(Pane& pane, const wxString& text, const wxSize& size);
  void Blend(Pane& pane, const wxSize& size);
  void DrawCopies(Pane& pane, const wxString& text, const wxSize& size);
  void PaintOnWindow(GdkWindow* window, Pane& pane, const wxString& text, const wxRect& rect);

  std::array<Pane, kPaneSlots> panes_;
  QuietTimer timer_;
};

// A plain status bar control beside the custom one; nothing builds one.
class CCustomStatusCtrlBar : public wxStatusBar {
 public:
  using wxStatusBar::wxStatusBar;
};
