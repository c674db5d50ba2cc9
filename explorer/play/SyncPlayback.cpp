/*
 * Finds where a play window stands in its clip list at a shared play time, and where a nearby or
 * following clip starts. Both list walks take the first clip that fits in list order and reject a
 * play time outside PlayTimeInBounds. Clip fields pass ValidTimeOfDay before they become time_t
 * seconds. Nothing is kept here between calls: results go into the caller's window state or time.
 */
#include "explorer/play/SyncPlayback.h"

#include <cstdlib>

#include "platform/LocalTime.h"

namespace {

bool BrokenDown(std::time_t t, std::tm* out) { return localtime_r(&t, out) != nullptr; }

std::time_t MakeLocal(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::time_t>(plat::local_seconds({year, month, day, hour, minute, second}));
}

}  // namespace

std::time_t ClipFieldsTime(const std::array<int32_t, 6>& f) { return MakeLocal(f[0], f[1], f[2], f[3], f[4], f[5]); }

// Only f[3] to f[5] are read; the date comes from t. With t on 5 March at 10:00 and fields of 4
// March 23:30:00, the result is 5 March 23:30:00.
std::time_t TimeOnDayOf(std::time_t t, const std::array<int32_t, 6>& f) {
  std::tm day{};
  if (!BrokenDown(t, &day)) return -1;
  return MakeLocal(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday, f[3], f[4], f[5]);
}

bool ValidTimeOfDay(const std::array<int32_t, 6>& f) {
  return f[3] >= 0 && f[3] <= 23 && f[4] >= 0 && f[4] <= 59 && f[5] >= 0 && f[5] <= 59;
}

bool PlayTimeInBounds(std::time_t t) {
  std::tm tm{};
  if (!BrokenDown(t, &tm)) return false;
  const int year = tm.tm_year + 1900;
  return year >= 1971 && year <= 2037 && tm.tm_mon + 1 >= 1 && tm.tm_mon + 1 <= 12 && tm.tm_mday >= 1 &&
         tm.tm_mday <= 31 && tm.tm_hour <= 24 && tm.tm_min <= 60 && tm.tm_sec <= 60;
}

std::time_t LocalMidnight(int year, int month, int day, int min_year, int max_year) {
  if (year < min_year || year > max_year || month < 1 || month > 12 || day < 1 || day > 31) return -1;
  return MakeLocal(year, month, day, 0, 0, 0);
}

void PlaceWindowAt(PlayWindowState& state, const ClipList& list, std::time_t t, bool alarm_only) {
  if (list.empty()) {
    state.clip = -1;
    return;
  }
  // The state is written only after the search, so a return here or at an invalid time of day
  // keeps the previous placement whole.
  if (!PlayTimeInBounds(t)) return;
  int chosen = -1;
  std::time_t start = 0, end = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const ClipInfoInDisk& clip = list[i];
    if (alarm_only && clip.type != 1) continue;
    if (!ValidTimeOfDay(clip.start) || !ValidTimeOfDay(clip.end)) return;
    const std::time_t s = ClipFieldsTime(clip.start);
    const std::time_t e = ClipFieldsTime(clip.end);
    if (!(s <= t && t < e)) continue;
    chosen = static_cast<int>(i);
    start = s;
    end = e;
    // Where two neighbours overlap, the later one wins once it has started: with clips 10:00:00 to
    // 10:05:00 and 10:04:58 to 10:10:00, t = 10:04:59 gives the second.
    if (i + 1 < list.size()) {
      const ClipInfoInDisk& next = list[i + 1];
      if (!ValidTimeOfDay(next.start) || !ValidTimeOfDay(next.end)) return;
      const std::time_t s2 = TimeOnDayOf(t, next.start);
      if (t >= s2) {
        chosen = static_cast<int>(i + 1);
        start = s2;
        end = TimeOnDayOf(t, next.end);
      }
    }
    break;
  }
  if (chosen < 0) {
    state.clip = -1;
    state.has_clip = 0;
    return;
  }
  state.clip_start = start;
  state.clip_end = end;
  state.has_clip = 1;
  state.clip = chosen;
  state.placed_at = t;
}

bool FindNextClipStartIn(const ClipList& list, std::time_t& t, bool near, bool alarm_only) {
  if (list.empty() || !PlayTimeInBounds(t)) return false;
  const std::time_t bound = alarm_only ? 2 : 8;
  for (const ClipInfoInDisk& clip : list) {
    if (alarm_only && clip.type != 1) continue;
    if (!ValidTimeOfDay(clip.start) || !ValidTimeOfDay(clip.end)) continue;
    const std::time_t s = TimeOnDayOf(t, clip.start);
    const std::time_t e = TimeOnDayOf(t, clip.end);
    if (!near) {
      if (s >= t) {
        t = s;
        return true;
      }
      continue;
    }
    const bool qualifies = s >= t || (s <= t && t < e);
    // The distance counts both ways: at t = 10:00:10 a running clip that began at 10:00:03 is 7
    // seconds off and moves t back to 10:00:03.
    if (qualifies && std::llabs(static_cast<long long>(s - t)) <= bound) {
      t = s;
      return true;
    }
  }
  return false;
}
