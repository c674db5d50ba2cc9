// The wake-up the player engine's stages, the display and the buffer pools
// signal one another with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "sdk/util/TimeScale.h"

namespace sol {

// Wakes a thread that waits between its turns: each signal ends one wait
// (signals are counted, so none is lost while the thread is busy).
class Wakeup {
 public:
  void signal() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ++signals_;
    }
    changed_.notify_all();
  }

  // Makes waiters test their condition again (for time sources moved by
  // hand).
  void notify() {
    { std::lock_guard<std::mutex> guard(lock_); }
    changed_.notify_all();
  }

  // Waits until a signal is pending (and takes it), `ready()` answers true
  // (called with the wakeup's lock held), `until` passes or a stop is
  // requested. True when a signal was taken.
  template <class Ready>
  bool wait_until(std::chrono::steady_clock::time_point until, std::stop_token stop, Ready ready) {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait_until(held, stop, until, [&] { return signals_ > 0 || ready(); });
    if (signals_ == 0) return false;
    --signals_;
    return true;
  }

  // Waits up to `ms` (scaled; 0 only takes a pending signal) for a signal
  // or a stop request. True when a signal was taken.
  bool wait_ms(int64_t ms, std::stop_token stop) {
    return wait_until(std::chrono::steady_clock::now() + scaled(ms), stop, [] { return false; });
  }

 private:
  std::mutex lock_;
  std::condition_variable_any changed_;
  uint32_t signals_ = 0;
};

}  // namespace sol
