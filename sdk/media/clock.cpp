/*
 * Provides the default time base and an engine clock that reads seconds from a time base or from
 * the audio output. In wall mode clock_start must follow clock_set, which leaves the old start in
 * place.
 */
#include "sdk/media/clock.h"

#include <new>

extern "C" {
#include <libavutil/time.h>
}

#include "platform/DebugLog.h"
#include "sdk/media/sdlArender.h"

namespace sol {
namespace {

class SystemMediaTime final : public MediaTime {
 public:
  int64_t now_us() override { return av_gettime_relative(); }

  void wait_until(Wakeup& wake, int64_t deadline_us, std::stop_token stop) override {
    const int64_t left_us = deadline_us - now_us();
    // Rounded up to whole milliseconds: 1500 us left waits 2 ms, and 300 us waits 1 ms instead of
    // returning at once.
    wake.wait_ms(left_us > 0 ? (left_us + 999) / 1000 : 0, stop);  // 0: takes a pending signal
  }
};

}  // namespace

MediaTime& system_media_time() {
  static SystemMediaTime* time = new SystemMediaTime;  // used by threads until the process ends
  return *time;
}

std::unique_ptr<AvClock> clock_create(MediaTime* time) {
  std::unique_ptr<AvClock> clock(new (std::nothrow) AvClock);
  if (!clock) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  clock->time = time != nullptr ? time : &system_media_time();
  return clock;
}

void clock_set(AvClock* clock, int32_t mode, intptr_t source) {
  if (clock == nullptr) return;
  clock->mode = mode;
  clock->source = source;
}

void clock_start(AvClock* clock) {
  if (clock != nullptr && clock->mode == kClockWall) clock->start = clock->time->now_us();
}

double clock_elapsed(const AvClock* clock) {
  if (clock == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1.0;
  }
  switch (clock->mode) {
    case kClockWall:
      // Microseconds to seconds: 2500000 us after the start reads as 2.5.
      return static_cast<double>(clock->time->now_us() - clock->start) * 0.000001;
    case kClockAudio:
      // The clock only borrows the source, which must stay valid while this mode is read.
      return arender_clock(reinterpret_cast<AudioSource*>(clock->source));
    default:
      PLAT_INTERNAL_ERROR();
      return -1.0;
  }
}

MediaTime& clock_time(const AvClock* clock) {
  // The test of time covers an AvClock not made by clock_create.
  return clock != nullptr && clock->time != nullptr ? *clock->time : system_media_time();
}

}  // namespace sol
