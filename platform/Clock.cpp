/*
 * Counts from steady_clock, so a change of the wall clock does not move it.
 */
#include "platform/Clock.h"

#include <chrono>

namespace plat {

int64_t monotonic_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace plat
