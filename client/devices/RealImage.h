// CRealImage1: one of the sixteen live panes (index 0 to 15), a child
// window of the main frame. The frame only moves, shows and hides a pane
// (it never gives it another parent), so the pane's native window stays the
// one a video target is registered under.
//
// A click selects the pane, a double click zooms it (or restores the grid):
// the pane tells its host synchronously. While the session is locked a
// click runs the session-lock prompt instead.
//
// Live view extends this class: it draws the video into the pane and sets
// the repaint flag that the frame's layout reads.
#pragma once

#include <wx/window.h>

// The frame's side of the panes' messages.
class LivePaneHost {
 public:
  virtual ~LivePaneHost() = default;
  // window null: the pane `index` was clicked (select it); otherwise the
  // pane's own window was double-clicked (zoom it).
  virtual void OnLivePaneMessage(wxWindow* window, int index) = 0;
};

class CRealImage1 : public wxWindow {
 public:
  static constexpr int kTemplate = 132;

  CRealImage1(wxWindow* parent, int index, LivePaneHost* host);

  int PaneIndex() const { return index_; }
  // A pane whose flag is set is repainted at once when the layout moves it.
  bool RepaintFlag() const { return repaint_; }
  void SetRepaintFlag(bool on) { repaint_ = on; }

 protected:
  // What a click does while the session is not locked.
  virtual void OnSelectClick();
  virtual void OnZoomClick();

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);

  int index_;
  LivePaneHost* host_;
  bool repaint_ = false;
};
