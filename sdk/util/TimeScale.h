// A process-wide scale for the device library's own waits, periods and
// time-outs. Every wait of the library is given in milliseconds and passes
// through scaled(); tests set a small factor so that a time-out of seconds
// runs in milliseconds. The factor is 1 unless a test changes it.
#pragma once

#include <chrono>
#include <cstdint>

namespace sol {

// Sets the factor (values <= 0 are ignored).
void set_time_scale(double factor);
double time_scale();

// The duration of `milliseconds` under the current factor (0 for <= 0).
std::chrono::nanoseconds scaled(int64_t milliseconds);

// Sets a factor for the lifetime of the object and puts the old one back.
class ScopedTimeScale {
 public:
  explicit ScopedTimeScale(double factor) : old_(time_scale()) { set_time_scale(factor); }
  ~ScopedTimeScale() { set_time_scale(old_); }
  ScopedTimeScale(const ScopedTimeScale&) = delete;
  ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

 private:
  double old_;
};

}  // namespace sol
