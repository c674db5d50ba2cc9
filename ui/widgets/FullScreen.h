// Full screen for a top-level window that covers the screen exactly and
// gives back its former place and size when it leaves.
//
// Where the screen's window manager offers a full-screen state
// (_NET_WM_STATE_FULLSCREEN), the window asks it for that state, so the
// manager also puts it above the desktop's panels and restores it; a
// window of a fixed size may take the screen's size meanwhile. On a
// plain X screen (no window manager) nobody else places the window: it is
// moved over the screen's rectangle itself, and moved back to where it
// stood when it leaves. (The toolkit's own fallback for such a screen
// assumes a manager's frame around the window and puts it off the screen.)
// User-interface thread only.
#pragma once

#include <wx/gdicmn.h>

class wxTopLevelWindow;

// Whether the screen's window manager takes windows to full screen itself.
bool WindowManagerDoesFullScreen();

class FullScreenPlacement {
 public:
  // `screen`: the rectangle of the screen the window goes over (display
  // coordinates). Nothing when already on.
  void Enter(wxTopLevelWindow& window, const wxRect& screen);
  // Back to the place and size before Enter. Nothing when not on.
  void Leave(wxTopLevelWindow& window);
  bool On() const { return on_; }

 private:
  bool on_ = false;
  bool by_manager_ = false;
  bool fixed_size_ = false;  // the window takes no other size but while on
  wxRect former_;
};
