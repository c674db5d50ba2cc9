// A media time base moved by the test, so that pacing is deterministic.
//
// Time stands still while the test looks. run_until(h) lets the threads
// that wait on this time base run: each wait whose deadline is at or
// before h moves the time to that deadline and ends, so the threads see
// exactly the times they asked for; run_until returns once a thread waits
// for a time beyond h (the time then stands at h). A signal of a thread's
// Wakeup (a command, a new picture) ends its wait without moving the time.
//
//   ManualTime time;
//   auto clock = sol::clock_create(&time);
//   ... start a display on that clock ...
//   ASSERT_TRUE(time.run_until_ms(200));
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "sdk/media/clock.h"
#include "testbed/Patience.h"

class ManualTime final : public sol::MediaTime {
 public:
  int64_t now_us() override {
    std::lock_guard<std::mutex> guard(lock_);
    return now_;
  }

  void wait_until(sol::Wakeup& wake, int64_t deadline_us, std::stop_token stop) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      waiters_.push_back(&wake);
    }
    wake.wait_until(std::chrono::steady_clock::now() + std::chrono::hours(1), stop, [&] {
      std::lock_guard<std::mutex> guard(lock_);
      if (deadline_us <= now_) return true;
      if (deadline_us <= horizon_) {
        now_ = deadline_us;
        return true;
      }
      now_ = std::max(now_, horizon_);
      parked_ = true;
      parked_changed_.notify_all();
      return false;
    });
    std::lock_guard<std::mutex> guard(lock_);
    waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &wake));
  }

  // Lets the waiting threads run up to the time h; false when no thread
  // came to wait beyond h within the (real) timeout, counted as time that
  // the machine could run the threads (testbed/Patience.h).
  bool run_until_us(int64_t h, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::vector<sol::Wakeup*> waiters;
    {
      std::lock_guard<std::mutex> guard(lock_);
      horizon_ = std::max(horizon_, h);
      parked_ = false;
      waiters = waiters_;
    }
    for (sol::Wakeup* w : waiters) w->notify();
    std::unique_lock<std::mutex> held(lock_);
    return soltest::PatientWait(parked_changed_, held, timeout, [&] { return parked_; });
  }
  bool run_until_ms(int64_t h) { return run_until_us(h * 1000); }

  // Moves the time forward at once (as if the calling thread took that
  // long); waiting threads are not woken.
  void pass_us(int64_t us) {
    std::lock_guard<std::mutex> guard(lock_);
    now_ += us;
    horizon_ = std::max(horizon_, now_);
  }

  int64_t now_ms() { return now_us() / 1000; }

 private:
  std::mutex lock_;
  std::condition_variable parked_changed_;
  int64_t now_ = 0;
  int64_t horizon_ = 0;
  bool parked_ = false;
  std::vector<sol::Wakeup*> waiters_;
};
