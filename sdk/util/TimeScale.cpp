/*
 * Holds one atomic factor for the process and applies it to millisecond counts, so threads may set
 * and read it without a lock.
 */
#include "sdk/util/TimeScale.h"

#include <atomic>

namespace sol {
namespace {
std::atomic<double> g_factor{1.0};
}

void set_time_scale(double factor) {
  if (factor > 0) g_factor.store(factor);
}

double time_scale() { return g_factor.load(); }

std::chrono::nanoseconds scaled(int64_t milliseconds) {
  if (milliseconds <= 0) return std::chrono::nanoseconds(0);
  // Computed in double: 2000 ms at factor 0.01 give 2e7 ns, and a huge count cannot overflow
  // before the cap.
  const double ns = static_cast<double>(milliseconds) * 1e6 * g_factor.load();
  constexpr double kLongest = 1e18;  // about 31 years: "for ever" without overflow
  return std::chrono::nanoseconds(static_cast<int64_t>(ns < kLongest ? ns : kLongest));
}

}  // namespace sol
