// The engine clock (AvClock) and the time base that clocks and the display
// read and wait on.
//
// Media time is a count of microseconds from an arbitrary origin. The
// library uses the system's monotonic clock (so that a change of the time
// of day never stalls or rushes playback); tests hand clock_create a
// MediaTime of their own and move it by hand, so that pacing is
// deterministic.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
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

// A time base: its time, and a wait on it.
class MediaTime {
 public:
  virtual ~MediaTime() = default;
  // Microseconds from this source's origin.
  virtual int64_t now_us() = 0;
  // Waits until the source's time reaches deadline_us, the wakeup is
  // signalled or a stop is requested.
  virtual void wait_until(Wakeup& wake, int64_t deadline_us, std::stop_token stop) = 0;
};

// The system's monotonic clock; its waits pass through the library's time
// scale (TimeScale.h).
MediaTime& system_media_time();

// Clock modes.
inline constexpr int32_t kClockNone = 0;
inline constexpr int32_t kClockWall = 1;
inline constexpr int32_t kClockAudio = 2;

// One engine's clock.
struct AvClock {
  int64_t start = 0;         // media time in microseconds when the clock was started
  int32_t mode = kClockNone;
  intptr_t source = 0;       // mode 2: the audio source handed to the audio output's clock
  MediaTime* time = nullptr;  // never null once made by clock_create
};

// A new clock in mode 0 reading `time` (the system clock when null); null
// when it cannot be allocated.
std::unique_ptr<AvClock> clock_create(MediaTime* time = nullptr);
void clock_set(AvClock* clock, int32_t mode, intptr_t source);
// Mode 1: start = now. Other modes: nothing.
void clock_start(AvClock* clock);
// Seconds: mode 1: time since the start; mode 2: the audio output's clock;
// no clock or another mode: -1.0 (a null clock is reported).
double clock_elapsed(const AvClock* clock);
// The clock's time base (the system clock for a null clock).
MediaTime& clock_time(const AvClock* clock);

}  // namespace sol
