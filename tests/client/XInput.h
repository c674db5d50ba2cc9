// Input as a person gives it: mouse and keyboard events made by the X
// server's test extension (XTest), so they reach the windows through the
// server and the toolkit like real ones; and the pop-up windows (menus) on
// the screen. For window tests under Xvfb.
#pragma once

#include <wx/gdicmn.h>
#include <wx/timer.h>

#include <string>
#include <vector>

class wxWindow;

class XInput {
 public:
  XInput();
  ~XInput();
  XInput(const XInput&) = delete;
  XInput& operator=(const XInput&) = delete;

  // False without a display or without the test extension.
  bool ok() const { return display_ != nullptr; }

  // A point inside the window (screen coordinates): near its middle, a
  // little to the side of the point of the call before, so that two single
  // clicks in a row never count as a double click.
  wxPoint Spot(const wxWindow* w);

  void MoveTo(const wxPoint& screen);
  // Moves the pointer to the point of the window and waits until the window
  // has seen it there (as a person's pointer rests on a window before the
  // button goes down); false when it never did.
  bool HoverOver(wxWindow* w, const wxPoint& screen);
  // Button 1 left, 3 right; press and release at the point.
  void Click(const wxPoint& screen, int button = 1);
  void DoubleClick(const wxPoint& screen);
  // The same on a spot of the window, once the pointer rests there.
  void Click(wxWindow* w, int button = 1);
  void DoubleClick(wxWindow* w);
  // A key pressed and released, by its X key name ("Escape", "End",
  // "Return", "Down").
  void Key(const char* name);
  // Types characters of a US keyboard that need no shift (letters, digits).
  void Type(const std::string& text);

  // The screen rectangle of a pop-up window (a menu) on the screen; an empty
  // rectangle when none shows.
  wxRect Popup() const;
  // Resizes the shown top-level window at `where` (its screen rectangle), as
  // a window manager does when a person drags the window's border; false
  // when there is none.
  bool ResizeTopLevel(const wxRect& where, const wxSize& size);

 private:
  void Button(int button, bool press);
  void Sync();

  void* display_;
  int spot_ = 0;
};

// Waits for a pop-up menu, looking every 10 ms (a timer, which also fires
// inside the menu's own event loop), then presses the keys, in order.
class PopupAnswer : public wxTimer {
 public:
  PopupAnswer(XInput& input, std::vector<std::string> keys) : input_(input), keys_(std::move(keys)) { Start(10); }
  bool answered() const { return !rect_.IsEmpty(); }
  // Where the menu showed.
  const wxRect& rect() const { return rect_; }
  void Notify() override {
    const wxRect popup = input_.Popup();
    if (popup.IsEmpty()) return;
    Stop();
    rect_ = popup;
    for (const std::string& key : keys_) input_.Key(key.c_str());
  }

 private:
  XInput& input_;
  std::vector<std::string> keys_;
  wxRect rect_;
};
