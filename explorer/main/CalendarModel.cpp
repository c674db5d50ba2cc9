/*
 * Works out the calendar's geometry and converts between times and pixels, without drawing.
 * LayOutCalendar gives the cell width and the axis ends x0 and x1, TimeWindowOf turns a day and a
 * zoom state into a time span, and TimeToX and XToTime map between the two. ClipBarOf combines
 * them to place a clip on the axis.
 */
#include "explorer/main/CalendarModel.h"

#include <algorithm>

#include "platform/LocalTime.h"

namespace {

constexpr uint32_t kTypeColours[] = {0x0000FF, 0xC00000, 0xC000C0, 0xE0E0E0, 0xC04000,
                                     0xFFFFFF, 0x00FF00, 0x00FFFF, 0x800000};

std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
  return static_cast<std::time_t>(plat::local_seconds({year, month, day, hour, minute, second}));
}

}  // namespace

// Rounds down to a multiple of 62, so the 31 cells are equal and of even width: 700 gives 682, a
// cell of 22.
int StripWidthFor(int limit) {
  if (limit < 62) return 0;
  return limit / 62 * 62;
}

CalendarLayout LayOutCalendar(int width, int height, bool single_row) {
  CalendarLayout l;
  l.inner = {2, 2, width - 2, height - 2};
  const int L = l.inner.left, T = l.inner.top, R = l.inner.right, B = l.inner.bottom;
  l.strip_width = StripWidthFor((R - L) * 4 / 5);
  l.cell = l.strip_width / 31;
  const int w = l.strip_width, c = l.cell;
  l.month_box = {L, T, R - w, T + 32};
  l.strip = {R - w, T, R, T + 32};
  l.year_up = {L + 2, T + 3, L + 18, T + 15};
  l.year_down = {L + 2, T + 17, L + 18, T + 29};
  l.month_up = {l.strip.left - 18, T + 3, l.strip.left - 2, T + 15};
  l.month_down = {l.strip.left - 18, T + 17, l.strip.left - 2, T + 29};
  // The axis from x0 to x1 is 6 + 31 - 1 = 36 cells long, which the twelve slots of three cells in
  // ZoomIn fill exactly.
  l.x0 = l.strip.left - 6 * c;
  l.x1 = R - c;
  if (single_row) {
    l.row_count = 1;
    l.rows_area = {L, T + 46, R, T + 60};
    l.ruler = {L, l.rows_area.bottom, R, l.rows_area.bottom + 28};
    l.progress = {L, l.rows_area.top + 45, R, l.rows_area.top + 60};
  } else {
    l.rows_area = {L, T + 32, R, T + 88};
    l.ruler = {L, l.rows_area.bottom, R, B};
  }
  for (int r = 0; r < l.row_count; ++r) {
    // Rows are 12 pixels high at a pitch of 14, and reach one pixel past x1.
    l.rows[static_cast<size_t>(r)] = {l.x0, l.rows_area.top + 1 + 14 * r, l.x1 + 1, l.rows_area.top + 13 + 14 * r};
  }
  l.tick_top = l.ruler.top + 1;
  l.tick_base = l.ruler.top + 4;
  return l;
}

int DaysInMonth(int year, int month) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 29 : 28;
    default: return 0;
  }
}

std::time_t DayStart(int year, int month, int day) { return Local(year, month, day, 0, 0, 0); }

std::time_t LocalTimeOfFields(const std::array<int32_t, 6>& f) { return Local(f[0], f[1], f[2], f[3], f[4], f[5]); }

// The day always spans 86400 seconds and ignores the offset, matching ClipBarOf, which counts
// clock hours as 3600 seconds from day_start.
TimeWindow TimeWindowOf(std::time_t day_start, int level, int64_t offset) {
  if (level == kZoomDay) return {day_start, day_start + 86400};
  const std::time_t start = day_start + static_cast<std::time_t>(offset);
  return {start, start + (level == kZoomTwoHours ? 7200 : 600)};
}

// Both window ends count as inside; -1 means outside or an empty window. With x0 = 100 and x1 =
// 820, noon in the day window falls at 100 + 720 * 43200 / 86400 = 460.
int TimeToX(const TimeWindow& w, int x0, int x1, std::time_t t) {
  if (t < w.start || t > w.end || w.end <= w.start) return -1;
  return x0 + static_cast<int>(static_cast<int64_t>(x1 - x0) * (t - w.start) / (w.end - w.start));
}

// Does not clamp: an x beyond the axis gives a time beyond the window.
std::time_t XToTime(const TimeWindow& w, int x0, int x1, int x) {
  if (x1 == x0) return w.start;
  return w.start + (w.end - w.start) * (x - x0) / (x1 - x0);
}

std::optional<ZoomState> ZoomIn(const ZoomState& z, int x, int x0, int cell) {
  if (cell <= 0) return std::nullopt;
  const int slot = (x - x0) / (3 * cell);  // toward zero
  if (slot < 0 || slot > 11) return std::nullopt;
  switch (z.level) {
    // A twelfth of a day is 7200 seconds and a twelfth of two hours is 600: slot 5 of the day
    // starts at 36000, which is 10:00. Zooming in from ten minutes returns to the day.
    case kZoomDay: return ZoomState{kZoomTwoHours, int64_t{slot} * 7200};
    case kZoomTwoHours: return ZoomState{kZoomTenMinutes, z.offset + int64_t{slot} * 600};
    default: return ZoomState{kZoomDay, 0};
  }
}

ZoomState ZoomOut(const ZoomState& z) {
  switch (z.level) {
    case kZoomTwoHours: return {kZoomDay, 0};
    case kZoomTenMinutes: {
      // Finds the two-hour slot around the ten-minute one: offset 38400 (10:40) gives k = 5 and
      // offset 36000.
      int64_t k = z.offset / 7200;
      k = std::clamp<int64_t>(k, 0, 11);
      return {kZoomTwoHours, k * 7200};
    }
    default: return z;
  }
}

std::time_t OnDay(std::time_t day_start, std::time_t t) {
  std::tm parts{};
  localtime_r(&t, &parts);
  return day_start + parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
}

std::optional<ClipBar> ClipBarOf(const ClipInfoInDisk& clip, int year, int month, int day, const TimeWindow& w,
                                 int x0, int x1) {
  const std::time_t day_start = DayStart(year, month, day);
  if (day_start == static_cast<std::time_t>(-1)) return std::nullopt;
  const auto& s = clip.start;
  const auto& e = clip.end;
  int sh = s[3], sm = s[4], ss = s[5];
  int eh = e[3], em = e[4], es = e[5];
  const bool other_dates = s[0] != e[0] || s[1] != e[1] || s[2] != e[2];
  // A clip from 23:50 to 00:10 is split: its first day shows 23:50 to 23:59:59, its second 00:00
  // to 00:10. Otherwise the dates are ignored and the clock times are placed on the given day.
  if (other_dates && s[3] == 23 && e[3] == 0) {
    if (e[0] == year && e[1] == month && e[2] == day) {
      sh = sm = ss = 0;  // the day of its end: from midnight
    } else {
      eh = 23;  // the day of its start: to the end of the day
      em = es = 59;
    }
  }
  std::time_t begin = day_start + sh * 3600 + sm * 60 + ss;
  std::time_t end = day_start + eh * 3600 + em * 60 + es;
  // A clip that only touches the window's edge, or whose end lies before its start, gets no bar.
  // The clamping below keeps TimeToX from returning -1.
  if (!(begin < w.end && end > w.start && end >= begin)) return std::nullopt;
  begin = std::max(begin, w.start);
  end = std::min(end, w.end);
  ClipBar bar{TimeToX(w, x0, x1, begin), TimeToX(w, x0, x1, end)};
  // A clip shorter than a pixel still gets a bar two pixels wide.
  if (bar.right <= bar.left) bar.right = bar.left + 2;
  return bar;
}

// A positive filter leaves only type 1 with a colour; without one, a type outside the table takes
// its first entry.
std::optional<uint32_t> ClipBarColour(int type, int filter) {
  if (filter > 0) {
    if (type != 1) return std::nullopt;
    return kTypeColours[1];
  }
  if (type < 0 || type >= static_cast<int>(std::size(kTypeColours))) return kTypeColours[0];
  return kTypeColours[type];
}
