// How long the user has left keyboard and mouse alone.
//
// The X server's screen-saver extension gives the idle time of the whole
// display; where it is missing (or no display can be opened), the time since
// the application last saw input (note_user_input) stands in.
// Called from the user-interface thread.
#pragma once

#include <cstdint>

namespace plat {

// Records that the application received keyboard or mouse input now.
void note_user_input();

// Milliseconds since the last input.
int64_t idle_milliseconds();

}  // namespace plat
