// A repeating timer of the toolkit's main loop that calls its function on
// the user-interface thread, and does nothing more. After each tick of a
// wxTimer, wx sends idle and update-UI events to every window of the
// program, and the client holds many (every pane and every hidden dialog
// is made at the start): for a short tick that runs ten times a second,
// such as the status bar's pulse, that pass costs far more than the tick's
// own work. A tick of this timer is its function alone.
#pragma once

#include <functional>

class QuietTimer {
 public:
  explicit QuietTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  ~QuietTimer() { Stop(); }
  QuietTimer(const QuietTimer&) = delete;
  QuietTimer& operator=(const QuietTimer&) = delete;

  // Ticks every period from now on (a running timer starts over).
  void Start(int period_ms);
  void Stop();
  bool IsRunning() const { return source_ != 0; }

 private:
  static int OnTick(void* self);

  std::function<void()> tick_;
  unsigned source_ = 0;  // the main loop's source, 0 while stopped
  bool ticking_ = false;
};
