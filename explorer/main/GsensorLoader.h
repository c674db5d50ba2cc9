// The G-sensor loader's work, apart from its thread and windows: the X, Y
// and Z accelerations of a day's recordings read from their text data into
// a chart (the three curves "X", "Y" and "Z"), and the time of a played
// frame's first sample for the chart's cursor.
//
// A sample is 16 bytes at payload byte 256 (ten a chunk, recordtext/
// RecordText.h): its time's UTC fields are the recorder's local date and
// time; x is the time of day in seconds with the milliseconds as fraction,
// y the acceleration in g (1/1024 g units). Empty slots, negative times,
// times in 1970 and milliseconds outside 0 to 999 are skipped one by one.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

inline constexpr const char* kCurveX = "X";
inline constexpr const char* kCurveY = "Y";
inline constexpr const char* kCurveZ = "Z";

// What the loader fills: the chart's data operations (any thread).
class GsensorChart {
 public:
  virtual ~GsensorChart() = default;
  virtual void ClearData() = 0;
  virtual void AddData(const char* curve, float x, float y) = 0;
  virtual void SetLoading(bool loading) = 0;
  virtual void SetDataReady(bool ready) = 0;
  virtual void Redraw() = 0;
};

// A recording of window 0: its path and start (year, month, day, hour,
// minute, second), copied for the loader's whole run.
struct GsensorClip {
  std::string path;
  std::array<int32_t, 6> start{};
};

// A valid start: year 1971 to 2038, month 1 to 12, day 1 to 31, hour 0 to
// 23, minute and second 0 to 59.
bool ValidClipStart(const std::array<int32_t, 6>& start);

// Adds the samples of one record file to the chart; false when its text
// cannot be opened. Stops early (true) when stop is requested.
bool AddGsensorSamples(const std::string& path, GsensorChart& chart, std::stop_token stop);

// The loader's run over the clips in order: clears the chart, shows it
// loading, waits `settle` (ended early by a stop), adds every clip's samples
// until a clip with an invalid start, then shows the data. 1 when every
// clip was read, 0 when a clip's start ended it; nothing is shown and 0
// returned when stopped.
int LoadGsensorCurves(const std::vector<GsensorClip>& clips, GsensorChart& chart, std::stop_token stop,
                      int settle_ms);

// The cursor time of a played frame's text data: the local time built from
// the UTC fields of its first sample's time (bytes 256 to 259); nothing
// when the text is shorter, the time is not above 0 or lies in 1970.
std::optional<std::time_t> GsensorCursorTime(const uint8_t* text, size_t size);
