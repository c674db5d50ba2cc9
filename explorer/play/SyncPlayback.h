// The rules of the synchronised playback, without windows: where each play
// window stands at a time of the shared play time, where its next clip
// starts, and whether it has ended. The main dialog (main/MainDialogPlay.cpp)
// runs them on its play states and play lists.
//
// Times are time_t seconds; a clip's start and end are its local date and
// time fields (mktime), and a play time is broken down in the local time
// zone.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>

#include "explorer/play/ClipInfo.h"
#include "explorer/play/PlayState.h"

// The clip a window opens: its path (8-bit), where in it to start (whole
// seconds) and the window's index; the pane's window is the window's.
struct CurrentFileRecord {
  std::string path;
  int32_t start_offset = 0;
  int window = 0;
};

// The local time of the fields (year, month, day, hour, minute, second);
// -1 when they cannot be converted.
std::time_t ClipFieldsTime(const std::array<int32_t, 6>& fields);
// The time of day of the fields on the local date of t.
std::time_t TimeOnDayOf(std::time_t t, const std::array<int32_t, 6>& fields);
// Hour 0 to 23, minute and second 0 to 59.
bool ValidTimeOfDay(const std::array<int32_t, 6>& fields);
// A play time the placement accepts: a local year 1971 to 2037, month 1 to
// 12, day 1 to 31, hour at most 24, minute and second at most 60.
bool PlayTimeInBounds(std::time_t t);
// Local midnight of a date; -1 when the date is out of the given year
// bounds, its month outside 1 to 12 or its day outside 1 to 31.
std::time_t LocalMidnight(int year, int month, int day, int min_year, int max_year);

// Places the window at t (its clip index, start and end, has-clip flag).
// Unchanged when t or a clip's time of day is not valid. With alarm_only,
// clips whose type is not 1 are skipped.
void PlaceWindowAt(PlayWindowState& state, const ClipList& list, std::time_t t, bool alarm_only);

// The start of a clip of the list relative to t: near false, the first clip
// starting at or after t; near true, the first clip that starts at or after
// t or holds t and whose start lies within 8 seconds of t (2 with
// alarm_only). Clips with an invalid time of day are skipped. True with t
// replaced by that start (t's date with the clip's start time of day).
bool FindNextClipStartIn(const ClipList& list, std::time_t& t, bool near, bool alarm_only);

// The window has ended at the play time: active, and without a clip or with
// the play time at or after its clip's end.
inline bool WindowEnded(const PlayWindowState& s, std::time_t play_time) {
  return s.active != 0 && (s.has_clip == 0 || play_time >= s.clip_end);
}

// The speed level of an item of the speed list (0 "1/16 X" to 8 "16X"):
// -4 to 4.
inline int SpeedLevelOfItem(int item) { return item - 4; }

// A two-channel composite recording: the header's channel byte has bits 0
// and 1 set and bits 2 and 3 clear.
inline bool TwoChannelComposite(uint8_t channel_byte) { return (channel_byte & 0x0F) == 0x03; }
