// A repeating timer of the toolkit's main loop that calls its function on
// the user-interface thread, and does nothing more. After each tick of a
// wxTimer, wx sends idle and update-UI events to every window of the
// program, and the client holds many (every pane and every hidden dialog
// is made at the start): for a short tick that runs ten times a second,
// such as the status bar's pulse, that pass costs far more than the tick's
// own work. A tick of this timer is its function alone.
//
// A tick may stop the timer, start it again or destroy it: what the tick
// and the main loop's source need lives in a state they share, which the
// source keeps until it ends.
#pragma once

#include <functional>
#include <memory>

class QuietTimer {
 public:
  explicit QuietTimer(std::function<void()> tick);
  ~QuietTimer() { Stop(); }
  QuietTimer(const QuietTimer&) = delete;
  QuietTimer& operator=(const QuietTimer&) = delete;

  // Ticks every period from now on (a running timer starts over).
  void Start(int period_ms);
  void Stop();
  bool IsRunning() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
