/*
 * Puts pointer and key input into the X server through XTest, over a display connection of its
 * own. The window-based clicks pick a spot, hover until the window has seen the pointer, then
 * press at that same spot; the pop-up and resize calls instead walk the root window's children.
 * The connection is null when the display or XTest is unavailable. Sync and Button use it
 * unchecked, so their callers here test it first.
 */
#include "client/XInput.h"

#include "client/WxTestApp.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <wx/window.h>

namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

}  // namespace

XInput::XInput() : display_(XOpenDisplay(nullptr)) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (display_ != nullptr && !XTestQueryExtension(Dpy(display_), &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(Dpy(display_));
    display_ = nullptr;
  }
}

XInput::~XInput() {
  if (display_ != nullptr) XCloseDisplay(Dpy(display_));
}

// Counter values 0 to 3 give offsets of -24, -8, 8 and 24 pixels, then the cycle repeats, so quick
// single clicks on one window do not merge into a double click.
wxPoint XInput::Spot(const wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  // Four spots 16 pixels apart around the middle (farther apart than the
  // toolkit's double-click distance).
  const int dx = 16 * (spot_++ % 4) - 24;
  return {r.x + r.width / 2 + dx, r.y + r.height / 2};
}

void XInput::Sync() { XSync(Dpy(display_), False); }

void XInput::MoveTo(const wxPoint& screen) {
  if (display_ == nullptr) return;
  XTestFakeMotionEvent(Dpy(display_), -1, screen.x, screen.y, CurrentTime);
  Sync();
}

// The handlers skip the event so the window's own handling still runs. They refer to locals, so
// both must be unbound before returning, with the same functor object that was bound.
bool XInput::HoverOver(wxWindow* w, const wxPoint& screen) {
  if (display_ == nullptr) return false;
  bool seen = false;
  const auto see = [&](wxMouseEvent& event) {
    event.Skip();
    seen = true;
  };
  w->Bind(wxEVT_MOTION, see);
  w->Bind(wxEVT_ENTER_WINDOW, see);
  // Starting one pixel to the side makes the second move a real motion even if the pointer already
  // rested on the target.
  MoveTo(screen + wxPoint(1, 0));
  MoveTo(screen);
  const bool ok = PumpUntil([&] { return seen; }, std::chrono::seconds(2));
  w->Unbind(wxEVT_MOTION, see);
  w->Unbind(wxEVT_ENTER_WINDOW, see);
  return ok;
}

void XInput::Click(wxWindow* w, int button) {
  const wxPoint at = Spot(w);
  HoverOver(w, at);
  Click(at, button);
}

void XInput::DoubleClick(wxWindow* w) {
  const wxPoint at = Spot(w);
  HoverOver(w, at);
  DoubleClick(at);
}

void XInput::Button(int button, bool press) {
  XTestFakeButtonEvent(Dpy(display_), static_cast<unsigned>(button), press ? True : False, CurrentTime);
}

void XInput::Click(const wxPoint& screen, int button) {
  if (display_ == nullptr) return;
  MoveTo(screen);
  Button(button, true);
  Button(button, false);
  Sync();
}

void XInput::DoubleClick(const wxPoint& screen) {
  if (display_ == nullptr) return;
  MoveTo(screen);
  for (int i = 0; i < 2; ++i) {
    Button(1, true);
    Button(1, false);
  }
  Sync();
}

void XInput::Key(const char* name) {
  if (display_ == nullptr) return;
  // A name that is no keysym, or one without a key on this keyboard, gives code 0 and is dropped
  // silently.
  const KeyCode code = XKeysymToKeycode(Dpy(display_), XStringToKeysym(name));
  if (code == 0) return;
  XTestFakeKeyEvent(Dpy(display_), code, True, CurrentTime);
  XTestFakeKeyEvent(Dpy(display_), code, False, CurrentTime);
  Sync();
}

void XInput::Type(const std::string& text) {
  for (char c : text) {
    const char name[2] = {c, '\0'};
    Key(name);
  }
}

wxRect XInput::Popup() const {
  if (display_ == nullptr) return {};
  Display* d = Dpy(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return {};
  wxRect found;
  // Topmost last: the last mapped override-redirect window is the pop-up.
  for (unsigned i = 0; i < count; ++i) {
    // Attributes are relative to the parent, here the root, so they serve as screen coordinates.
    // Windows one pixel wide or high are passed over.
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) != 0 && a.override_redirect && a.map_state == IsViewable &&
        a.width > 1 && a.height > 1) {
      found = wxRect(a.x, a.y, a.width, a.height);
    }
  }
  if (children != nullptr) XFree(children);
  return found;
}

bool XInput::ResizeTopLevel(const wxRect& where, const wxSize& size) {
  if (display_ == nullptr) return false;
  Display* d = Dpy(display_);
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) == 0) return false;
  bool done = false;
  for (unsigned i = 0; i < count && !done; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) != 0 && !a.override_redirect && a.map_state == IsViewable &&
        wxRect(a.x, a.y, a.width, a.height) == where) {
      XResizeWindow(d, children[i], static_cast<unsigned>(size.x), static_cast<unsigned>(size.y));
      done = true;
    }
  }
  if (children != nullptr) XFree(children);
  Sync();
  return done;
}
