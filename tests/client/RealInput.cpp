/*
 * Sends faked pointer and keyboard events over an X connection of its own, held for the object's
 * lifetime. Clicks are built from MoveTo and Button, each synced with the server before the next
 * step.
 */
#include "client/RealInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <wx/window.h>

RealInput::RealInput() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    // Closed here because display_ is still null, so the destructor would not do it.
    XCloseDisplay(display);
    return;
  }
  display_ = display;
}

RealInput::~RealInput() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

void RealInput::MoveTo(int x, int y) {
  if (display_ == nullptr) return;
  auto* display = static_cast<Display*>(display_);
  // Screen -1 is the one the pointer is on; CurrentTime is zero, here a delay of none.
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
}

// Does not test display_ itself: Click and DoubleClick return before calling it without one.
void RealInput::Button(bool down) {
  auto* display = static_cast<Display*>(display_);
  XTestFakeButtonEvent(display, 1, down ? True : False, CurrentTime);
  XSync(display, False);
}

void RealInput::Click(int x, int y) {
  if (display_ == nullptr) return;
  MoveTo(x, y);
  Button(true);
  Button(false);
}

void RealInput::DoubleClick(int x, int y) {
  if (display_ == nullptr) return;
  Click(x, y);
  // No move in between, so both clicks fall on the same point.
  Button(true);
  Button(false);
}

void RealInput::ClickWindow(const wxWindow* window) {
  const wxRect r = window->GetScreenRect();
  Click(r.x + r.width / 2, r.y + r.height / 2);
}

void RealInput::Type(const std::string& text) {
  if (display_ == nullptr) return;
  auto* display = static_cast<Display*>(display_);
  for (char c : text) {
    // XStringToKeysym takes a keysym's name, and a letter or digit is its own name.
    const char name[2] = {c, '\0'};
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(name));
    if (code == 0) continue;
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
  }
  XSync(display, False);
}
