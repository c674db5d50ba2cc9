// The engine clock (AvClock) and the time base that clocks and the display
// read and wait on.
//
// Media time is a count of microseconds from an arbitrary origin. The
// library uses the system's monotonic clock (so that a change of the time
// of day never stalls or rushes playback); tests hand clock_create a
// MediaTime of their own and move it by hand, so that pacing is
// deterministic.
#pragma once

#include <cstdint>
#include <memory>
#include <stop_token>

#include "sdk/util/Wakeup.h"

namespace sol {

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
