// Input as a person gives it: mouse and keyboard events made by the X
// server's test extension (XTest), so they reach the windows through the
// server and the toolkit like real ones; the pop-up windows (menus) and
// message boxes on the screen; and scripts of such input for windows that
// run event loops of their own (modal dialogs). For window tests under Xvfb.
#pragma once

#include <wx/gdicmn.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testbed/Patience.h"

class wxFrame;
class wxNotebook;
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
  // button goes down); false when it did not within the wait. A caller that
  // needs the hover waits long: a loaded machine delivers the motion late.
  bool HoverOver(wxWindow* w, const wxPoint& screen, std::chrono::milliseconds wait = std::chrono::seconds(2));
  // Button 1 left, 3 right; press and release at the point.
  void Click(const wxPoint& screen, int button = 1);
  void DoubleClick(const wxPoint& screen);
  // A button pressed (or released) at the point, for drags.
  void Press(const wxPoint& screen, int button = 1);
  void Release(const wxPoint& screen, int button = 1);
  // A button pressed, or released, where the pointer is.
  void Down(int button = 1);
  void Up(int button = 1);
  // The same on a spot of the window, once the pointer rests there (the
  // hover waited for as HoverOver does); false when the window did not see
  // the pointer within the wait (the button goes down all the same).
  bool Click(wxWindow* w, int button = 1, std::chrono::milliseconds wait = std::chrono::seconds(2));
  bool DoubleClick(wxWindow* w, std::chrono::milliseconds wait = std::chrono::seconds(2));
  // The window of the toolkit's list (or tree) that draws the items at a
  // point of the screen: its child there (a list's header is another); the
  // control itself when none is.
  static wxWindow* ListPartAt(wxWindow* list, const wxPoint& screen);
  // A left click on an item of the toolkit's list or tree (`at` gives the
  // item's point, asked again before each click) until `taken` holds, as a
  // person clicks again when a click did nothing. These controls lay their
  // items out when idle and ignore or misplace a press that comes before,
  // and a held-up machine can deliver the press just then: a click not
  // taken within a while is made once more, after the double-click time, at
  // most three clicks. False when none was taken.
  bool ClickItemUntil(wxWindow* list, const std::function<wxPoint()>& at, const std::function<bool()>& taken);
  // A key pressed and released, by its X key name ("Escape", "End",
  // "Return", "Down").
  void Key(const char* name);
  // A key held down, and let go (a modifier held over clicks).
  void KeyDown(const char* name);
  void KeyUp(const char* name);
  // Types printable ASCII characters of a US keyboard (with the shift key
  // where a character needs it).
  void Type(const std::string& text);

  // The screen rectangle of a pop-up window (a menu, not a tooltip) on the
  // screen; an empty rectangle when none shows.
  wxRect Popup() const;
  // Resizes the shown top-level window at `where` (its screen rectangle), as
  // a window manager does when a person drags the window's border; false
  // when there is none.
  bool ResizeTopLevel(const wxRect& where, const wxSize& size);
  // Gives the keyboard focus to the top-level window under the point, as a
  // window manager does when a person clicks into a window (Xvfb runs
  // none, so a dialog that opens over another never gets the focus by
  // itself); nothing over a pop-up window. False when there is no window.
  bool FocusTopLevelAt(const wxPoint& screen);
  // Raises the modal dialog that holds the window when, without a window
  // manager, another window of the program covers it there (a message box
  // with no parent of its own brings the main window to the front, over
  // the dialog); a window manager keeps a modal dialog above the window it
  // belongs to. False when nothing was raised.
  bool UncoverModal(wxWindow* window);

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

// The shown modal dialog of the type, if one is on the screen.
template <class Dialog>
Dialog* ShownModal() {
  for (wxWindow* w : wxTopLevelWindows) {
    if (auto* d = dynamic_cast<Dialog*>(w); d != nullptr && d->IsModal() && d->IsShownOnScreen()) return d;
  }
  return nullptr;
}

// Where a shown top-level window stands among the screen's windows, counted
// from the bottom (without a window manager they are the root window's
// children); -1 when it is not there.
int StackingPlace(const wxWindow* top_level);
// The X window of a shown top-level window (0: none), and whether the X
// server shows that window (mapped, with its parents); false once it was
// unmapped or destroyed.
unsigned long XWindowOf(const wxWindow* top_level);
bool XWindowViewable(unsigned long window);
// Where the X server has a shown top-level window: its place among the
// root window's children (the screen, without a window manager) and its
// size; an empty rectangle when it has no X window.
wxRect XGeometryOf(const wxWindow* top_level);
// Whether GTK keeps the top-level window transient for the other one (a
// window manager keeps it above that one and centres it there).
bool TransientFor(const wxWindow* top_level, const wxWindow* parent);

// Under a window manager (EWMH): whether one runs on the screen (the root
// window names its check window, which names itself); where a shown
// top-level window stands in the manager's stacking order, counted from
// the bottom (-1 when the manager does not list it); the X window the
// manager calls active (0: none); whether the X server's keyboard focus is
// in a top-level window (its X window or one inside it); and a top-level
// window's place and size on the screen (its X window, inside the
// manager's frame).
bool WindowManagerRuns();
int ManagedStackingPlace(const wxWindow* top_level);
unsigned long ActiveXWindow();
bool HoldsXFocus(const wxWindow* top_level);
wxRect ScreenGeometryOf(const wxWindow* top_level);

// A screen point of the notebook where its hit test finds the tab at the
// index; (-1, -1) when there is none.
wxPoint TabPoint(wxNotebook* tabs, int index);

// The screen point of the title of the frame's menu at the index (the
// toolkit's menu bar); (-1, -1) when there is none.
wxPoint MenuTitlePoint(const wxFrame* frame, int index);
// A click on the title of the frame's menu at the index (the frame given
// the keyboard focus first); the keys go to the menu it opens, in order.
// False when no menu came up or it did not go. A command that runs a modal
// dialog returns after it (an InputScript started before answers it).
bool ChooseFromMenuBar(XInput& input, wxFrame* frame, int index, std::vector<std::string> keys);

// A message box (the toolkit's own message dialog) on the screen: its text
// (UTF-8) and the screen point of its OK button; false when none shows.
bool ShownMessageBox(std::string* text, wxPoint* ok);
// Ends every message box still shown (Cancel).
void CloseMessageBoxes();

// A note that may come up in the middle of a test about something else (the
// explorer map's "not connected" note at the first position played
// offline): while the object lives, a message box of that text is answered
// OK as soon as it shows and counted, and no script or ShownMessageBox
// takes it for the box it waits for. User-interface thread.
class PassingNote : public wxTimer {
 public:
  explicit PassingNote(std::string text);
  ~PassingNote() override;
  PassingNote(const PassingNote&) = delete;
  PassingNote& operator=(const PassingNote&) = delete;
  int shown() const { return shown_; }
  // The title of each box answered, in order.
  const std::vector<std::string>& titles() const { return titles_; }
  void Notify() override;

 private:
  std::string text_;
  int shown_ = 0;
  std::vector<std::string> titles_;
};
// The toolkit's file chooser dialog on the screen: its screen rectangle
// and whether it has the keyboard focus; false when none shows.
bool ShownFileChooser(wxRect* where, bool* focused = nullptr);
// The text of the file chooser's focused entry (the name, or the location
// that typing a '/' opens); false when no entry has the focus.
bool FileChooserEntryText(std::string* text);
// The title of the file chooser on the screen; false when none shows.
bool FileChooserTitle(std::string* title);
// The screen point of the file chooser's accept (Open, Save) or cancel
// button; false when none shows.
bool FileChooserButton(bool accept, wxPoint* at);

// An operator's way through windows that run event loops of their own
// (modal dialogs, message boxes): steps, each waiting until its window is
// ready and then giving it real input. A timer runs the script every 10 ms,
// so it also runs inside a modal loop; the pointer rests on a window for a
// few ticks before a button goes down.
//
// Each step waits at most `limit` (a patient bound, testbed/Patience.h),
// counted from the step before: a bound on one reaction of the program, not
// on the whole script, so that a stalled script ends within minutes also
// on a loaded machine while a long one is never cut short. Input that was
// not taken is given again a few times (a click into an edit that got no
// focus, typing that went elsewhere, a click that ClickUntil sees not
// taken); when the last try is not taken either, the script ends there.
// A script that ends so, or at its bound, has stalled: it ends every modal
// dialog, file chooser and message box still open (Cancel), and goes on
// ending those that come up after (the Cancel of one may open another)
// while it lives, so a failing test fails instead of waiting in a dialog.
// The test stops at a stalled script (an assertion), and so does a helper
// that runs one.
class InputScript : public wxTimer {
 public:
  using Find = std::function<wxWindow*()>;

  explicit InputScript(XInput& input, std::chrono::seconds limit = std::chrono::seconds(15))
      : input_(input), limit_(limit) {}

  // A step: once ready() holds, act() runs.
  InputScript& Then(std::function<bool()> ready, std::function<void()> act);
  // A click on the window the function finds, once it is shown and enabled;
  // its top-level window gets the keyboard focus (FocusTopLevelAt).
  InputScript& Click(Find window);
  // The same, until `taken` holds: a click not taken a while after it
  // (a window that moved, a press the control ignored) is made again, at
  // most twice, the window's spot asked anew. For a click that a second
  // one cannot undo (a radio button, a button that closes its dialog).
  InputScript& ClickUntil(Find window, std::function<bool()> taken);
  // Clicks into the edit, waits for its focus, types the text (printable
  // ASCII) and waits until the edit holds it. A click that gave the edit no
  // focus (a message box that came up over the dialog took it), or keys
  // that went elsewhere: the edit is clicked into again (then emptied and
  // typed again), at most twice each.
  InputScript& TypeInto(Find edit, const std::string& text);
  // The same for an edit that holds a text already: once it has the focus,
  // End and a BackSpace for each character empty it before the typing. The
  // keys go through the X server after the click, so a button release that
  // a loaded machine delivers late cannot undo a selection made in between.
  InputScript& Retype(Find edit, const std::string& text);
  // Keys pressed, by their X names, into the window that has the focus.
  InputScript& Keys(std::vector<std::string> keys);
  // Waits for a message box, notes its text, clicks its OK button and
  // waits until it is gone (or another box with another text took its
  // place).
  InputScript& AnswerMessage();
  // The same for a question (a message box with Yes and No), answered Yes
  // or No.
  InputScript& AnswerQuestion(bool yes);
  // Waits for the toolkit's file chooser, gives it the keyboard focus,
  // types the path (none: nothing; its first '/' opens the chooser's
  // location entry, which takes the rest), then clicks its accept button
  // (Open, Save) or presses Escape, and waits until it is gone.
  InputScript& AnswerFileChooser(const std::string& text, bool accept);

  // Starts the timer (after the steps are given).
  void Run();
  // Through: every step done, or stalled.
  bool done() const { return next_ >= steps_.size(); }
  // Stalled: a step's bound passed, or its input was not taken.
  bool timed_out() const { return timed_out_; }
  // The step that stalled (while it runs, the step it waits at).
  size_t stalled_at() const { return timed_out_ ? stalled_at_ : next_; }
  // Pumps events until the script is through or stalled; true when every
  // step was done. (Each step bounds its own wait.)
  bool Finish();
  // The texts of the message boxes answered (UTF-8), in order.
  const std::vector<std::string>& messages() const { return messages_; }

  void Notify() override;

 private:
  // The pointer moves to the point and rests; then the button goes down.
  InputScript& ClickAt(std::function<wxPoint()> where);
  // A click into the edit; once it has the focus, act() runs.
  InputScript& ClickToFocus(Find edit, std::function<void()> act);
  // End and a BackSpace for each character the focused edit holds.
  void Erase(const Find& edit);
  // Waits until `taken` holds; when it does not a while after the input,
  // note() runs and the script goes back to step `first`, twice at most;
  // not taken a while after the third time, the script stalls there.
  InputScript& RepeatUntil(std::function<bool()> taken, size_t first, std::function<void()> note);
  // Stalled at the step it waits at: ends every modal dialog, file chooser
  // and message box still open.
  void Stall();
  static void EndDialogs();
  // Waits until the edit holds the text; when it does not a while after
  // the typing, the script goes back to step `first` (the click into it).
  InputScript& WaitHolds(Find edit, const std::string& text, size_t first);

  struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
  };
  XInput& input_;
  std::chrono::seconds limit_;
  std::optional<soltest::PatientDeadline> deadline_;  // of the step waited for
  std::vector<Step> steps_;
  size_t next_ = 0;
  int ticks_ = 0;  // ticks since the last step
  bool timed_out_ = false;
  size_t stalled_at_ = 0;
  wxPoint spot_;
  std::vector<std::string> messages_;
};
