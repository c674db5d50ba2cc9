// What the calendar and timeline (CCalendarWnd, CalendarWnd.h) computes,
// without its window: the layout of its month strip, channel rows and
// ruler in a client size, the visible time window at the three zoom levels
// (24 hours, 2 hours, 10 minutes), the mapping of times to x and back, the
// zoom steps of a ruler click, and where each clip's bar lies.
//
// Times are local seconds since 1970 (time_t).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>

#include "explorer/play/ClipInfo.h"

// A rectangle by its edges; a point lies in it when left <= x <= right and
// top <= y < bottom.
struct CalBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int x, int y) const { return left <= x && x <= right && top <= y && y < bottom; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
};

struct CalendarLayout {
  CalBox inner;           // the client area inside the 2-pixel edge
  int strip_width = 0;    // w: a multiple of 62
  int cell = 0;           // c = w / 31
  CalBox month_box, strip;
  CalBox year_up, year_down, month_up, month_down;
  CalBox rows_area;
  std::array<CalBox, 4> rows{};
  int row_count = 4;      // 1 in the single-row edition
  CalBox ruler;
  CalBox progress;        // the single-row edition's clip progress bar
  int x0 = 0, x1 = 0;     // the ruler's ends (36 cells apart)
  int tick_top = 0, tick_base = 0;
};

// The layout of a client area; single_row: one "Video Timeline" row and
// the "Current File Progress" bar (the Tessan edition).
CalendarLayout LayOutCalendar(int width, int height, bool single_row);

// The largest n <= limit that is even and a multiple of 31.
int StripWidthFor(int limit);

// 31, 30, 29 or 28 days; 0 for a month outside 1 to 12.
int DaysInMonth(int year, int month);

// Local midnight of a day; -1 when there is none.
std::time_t DayStart(int year, int month, int day);

enum CalendarZoom { kZoomDay = 0, kZoomTwoHours = 1, kZoomTenMinutes = 2 };

struct TimeWindow {
  std::time_t start = 0, end = 0;
};
TimeWindow TimeWindowOf(std::time_t day_start, int level, int64_t offset);

// x for a time, -1 before the window start or after its end.
int TimeToX(const TimeWindow& w, int x0, int x1, std::time_t t);
std::time_t XToTime(const TimeWindow& w, int x0, int x1, int x);

struct ZoomState {
  int level = kZoomDay;
  int64_t offset = 0;  // seconds from the day start
};
// A left click on the ruler at x: the next level in, with the 2-hour or
// 10-minute slot under x; nullopt when x lies in no slot of 0 to 11.
std::optional<ZoomState> ZoomIn(const ZoomState& z, int x, int x0, int cell);
// A right click on the ruler: the next level out.
ZoomState ZoomOut(const ZoomState& z);

// The bar of a clip on the selected day: its x range in the window (the
// clip's times of day placed on that day; a clip from hour 23 of one day to
// hour 0 of the next cut at midnight), clamped; nullopt when it does not
// show.
struct ClipBar {
  int left = 0, right = 0;
};
std::optional<ClipBar> ClipBarOf(const ClipInfoInDisk& clip, int year, int month, int day, const TimeWindow& w,
                                 int x0, int x1);

// The fill colour of a clip's bar (0xRRGGBB) by its type, or nullopt when
// the record-type filter hides it (filter above 0: only alarm clips, in
// the alarm colour).
std::optional<uint32_t> ClipBarColour(int type, int filter);

// The local time of year .. second fields.
std::time_t LocalTimeOfFields(const std::array<int32_t, 6>& fields);

// The time of day of t (local) placed on the day that starts at day_start.
std::time_t OnDay(std::time_t day_start, std::time_t t);
