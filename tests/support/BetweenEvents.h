// Looks at the windows before every timer event, posted call and idle
// event the application handles, until the look answers true. What a
// playback shows changes only in such events (its progress timer, the
// answers of its port), and they come from the event loop, never from
// inside another handler; so a state that one of them makes and a later
// one ends (four windows on clips of a second, a pane dark in a gap of its
// recordings) is seen, however long the thread was held up in between.
#pragma once

#include <wx/event.h>
#include <wx/eventfilter.h>

#include <functional>
#include <utility>

class BetweenEvents : public wxEventFilter {
 public:
  explicit BetweenEvents(std::function<bool()> look) : look_(std::move(look)) { wxEvtHandler::AddFilter(this); }
  ~BetweenEvents() override { wxEvtHandler::RemoveFilter(this); }
  BetweenEvents(const BetweenEvents&) = delete;
  BetweenEvents& operator=(const BetweenEvents&) = delete;
  bool done() const { return done_; }
  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (!done_ && (type == wxEVT_TIMER || type == wxEVT_ASYNC_METHOD_CALL || type == wxEVT_IDLE)) done_ = look_();
    return Event_Skip;
  }

 private:
  std::function<bool()> look_;
  bool done_ = false;
};
