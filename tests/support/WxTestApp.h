// wx for the window tests (the client's, the kit's, the explorer's): one
// application object for the test program, started by a gtest environment
// when a display exists (the tests run under scripts/with-xvfb.sh); a window
// test begins with SOL_NEED_WX(), which fails it when wx could not start. A
// failed wx assertion fails the running test instead of showing a dialog.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
#include <functional>

#include "support/WindowNeeds.h"

// True when wx started on the display.
bool WxReady();
#define SOL_NEED_WX() SOL_NEED_X(WxReady(), "cannot be opened (the toolkit did not start)")

// Runs the event loop until the condition holds or the time is up; the
// condition's last answer.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(45));
// Runs the event loop for a while.
void PumpFor(std::chrono::milliseconds time);

// Looks at the windows every few milliseconds from a timer until the look
// answers true. A condition that holds only for a moment (a clip of a
// second that plays while the screen repaints all the time) is seen here,
// between two events, where PumpUntil's yield may run through it.
class Sampler : public wxTimer {
 public:
  explicit Sampler(std::function<bool()> look) : look_(std::move(look)) { Start(5); }
  bool done() const { return done_; }
  void Notify() override {
    if (!done_ && look_()) {
      done_ = true;
      Stop();
    }
  }

 private:
  std::function<bool()> look_;
  bool done_ = false;
};

// Input handed to the window's own handler: a mouse event at (5, 5) of the
// window; a press of the dialog's button with that id.
void Mouse(wxWindow* w, wxEventType type);
void PressButton(wxWindow* dialog, int id);

// Answers the first modal dialog of the type that comes up, looking every
// 10 ms (a timer, which also fires inside modal loops).
template <class Dialog>
class ModalAnswer : public wxTimer {
 public:
  explicit ModalAnswer(int answer) : answer_(answer) { Start(10); }
  int answered() const { return answered_; }
  void Notify() override {
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<Dialog*>(w); d != nullptr && d->IsModal()) {
        ++answered_;
        Stop();
        d->EndModal(answer_);
        return;
      }
    }
  }

 private:
  int answer_;
  int answered_ = 0;
};
