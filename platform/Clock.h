// Monotonic time.
#pragma once

#include <cstdint>

namespace plat {

// Milliseconds of a monotonic clock with an arbitrary origin.
int64_t monotonic_ms();

}  // namespace plat
