// The panes of the main frame's video area and the frame's side of them.
// The frame lays the panes out (grids, zoom, display modes), frames them
// and brings a full-screen pane back on Escape; the panes themselves belong
// to a feature (the live panes).
#pragma once

#include <wx/window.h>

// The frame's side of the panes' messages.
class LivePaneHost {
 public:
  virtual ~LivePaneHost() = default;
  // window null: the pane `index` was clicked (select it); otherwise the
  // pane's own window was double-clicked (zoom it).
  virtual void OnLivePaneMessage(wxWindow* window, int index) = 0;
  // A pane goes full screen (on) or comes back: the frame covers the screen
  // without its bars, or returns.
  virtual void OnPaneFullScreen(bool on) = 0;
};

// A pane of the video area: a child window of the frame that the frame only
// moves, shows and hides (it never gives it another parent).
class VideoAreaPane : public wxWindow {
 public:
  using wxWindow::wxWindow;
  // The pane covers the frame (full screen) until toggled back.
  virtual bool FullScreen() const = 0;
  virtual void ToggleFullScreen() = 0;
  // A pane whose flag is set (or that shows a picture) is repainted at once
  // when the layout moves it.
  virtual bool RepaintFlag() const = 0;
};

// What the frame's display modes need of the map pane.
class FrameMapPane {
 public:
  virtual ~FrameMapPane() = default;
  virtual wxWindow* MapWindow() = 0;
  // Loads the map page the first time; the frame calls it before it shows
  // the map.
  virtual void LoadMapPage() = 0;
};
