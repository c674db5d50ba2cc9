// Blocking hand-offs from a worker thread to the user-interface thread: the
// worker posts a piece of work and waits until the user-interface thread
// has run it (a dialog's answer, a window change). Stop cancels the
// hand-offs not yet begun and every later one, so a worker never waits on
// a user-interface thread that is tearing its windows down.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "ui/core/UiThread.h"

class UiHandOff {
 public:
  explicit UiHandOff(UiThreadPoster& poster) : poster_(poster), shared_(std::make_shared<Shared>()) {}
  UiHandOff(const UiHandOff&) = delete;
  UiHandOff& operator=(const UiHandOff&) = delete;

  // Runs the work on the user-interface thread and waits for its end: false
  // when it was cancelled before it began.
  bool Run(std::function<void()> work);
  // User-interface thread (or any): cancels what has not begun.
  void Stop();
  bool Stopped() const;

 private:
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool stopped = false;
  };
  UiThreadPoster& poster_;
  std::shared_ptr<Shared> shared_;
};
