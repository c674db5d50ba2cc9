// The play state of one of the four play windows, which the synchronised
// playback fills (the clip placed at the play time and where it lies).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

struct PlayWindowState {
  int32_t active = 0;     // the window takes part in the playback
  int32_t has_clip = 0;   // the last placement found a clip holding the time
  int32_t window = 0;     // 0 to 3
  int32_t clip = -1;      // index of the placed clip in the window's play list; -1: none
  int32_t next_clip = -1; // the clip the window opens next; -1: none
  std::time_t clip_start = 0;
  std::time_t clip_end = 0;
  std::time_t placed_at = 0;  // the play time at which the clip was placed
};

// Every window idle: its own index, no clip.
inline void ResetPlayStates(std::array<PlayWindowState, 4>& states) {
  for (int i = 0; i < 4; ++i) states[static_cast<size_t>(i)] = PlayWindowState{0, 0, i, -1, -1, 0, 0, 0};
}
