// Monotonic time and sleeping.
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds of a monotonic clock with an arbitrary origin.
int64_t monotonic_ms();

// Sleeps the calling thread for at least the given milliseconds (none when <= 0).
void sleep_ms(int64_t milliseconds);

}  // namespace plat
