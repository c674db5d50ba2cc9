// A clip of a play window: one recording found by the day's search (or the
// folder scan) with its backup note, times and flags. Each window keeps the
// clips it lists (found clips) and the clips its synchronised playback plays
// (play list), both in start order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ClipInfoInDisk {
  std::string path;         // full path of the recording (8-bit)
  std::string backup_note;  // the recording's note in BackUp.ini beside it; empty when none
  std::array<int32_t, 6> start{};  // year, month, day, hour, minute, second (local)
  std::array<int32_t, 6> end{};
  int32_t type = 0;        // 1: alarm recording
  int32_t value = 0;       // set by the folder scan only
  int32_t resolution = 0;  // 1: a 1280 by 1024 picture
};

using ClipList = std::vector<ClipInfoInDisk>;
