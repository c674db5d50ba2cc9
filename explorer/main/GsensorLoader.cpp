/*
 * Reads G-sensor samples from recorded clips into a chart's three curves, and turns one frame's
 * time into a cursor time. LoadGsensorCurves empties the chart, waits, then runs AddGsensorSamples
 * clip by clip; the stop token can end it at each stage. The chart is marked ready only by a load
 * that was not stopped.
 */
#include "explorer/main/GsensorLoader.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "recordtext/RecordText.h"
#include "solbrin/NetDvr.h"

namespace {

constexpr int32_t kChunkBuffer = 2048;
constexpr size_t kChunkHeader = 8;

// The local time of a time's UTC fields; false for 1970.
bool LocalOfUtcFields(std::time_t t, std::tm* fields) {
  gmtime_r(&t, fields);
  return fields->tm_year + 1900 != 1970;
}

}  // namespace

// The fields are year, month, day, hour, minute and second, each checked by itself and not against
// the others.
bool ValidClipStart(const std::array<int32_t, 6>& s) {
  return s[0] >= 1971 && s[0] <= 2038 && s[1] >= 1 && s[1] <= 12 && s[2] >= 1 && s[2] <= 31 && s[3] >= 0 &&
         s[3] <= 23 && s[4] >= 0 && s[4] <= 59 && s[5] >= 0 && s[5] <= 59;
}

// False means only that the file did not open; a read cut short by the stop token still returns
// true. The caller ignores the result, so an unopened clip just adds no points.
bool AddGsensorSamples(const std::string& path, GsensorChart& chart, std::stop_token stop) {
  const int32_t info = NET_DVR_RecordInfoOpen(path.c_str());
  if (info == 0) return false;
  std::vector<uint8_t> buffer(kChunkBuffer);
  while (!stop.stop_requested()) {
    std::fill(buffer.begin(), buffer.end(), 0);  // what a short chunk lacks reads as zeros
    const int32_t length = NET_DVR_RecordInfoTxtData(info, buffer.data(), kChunkBuffer);
    if (length <= 0) break;
    recordtext::GSensorSamples samples;
    recordtext::DecodeGSensorSamples(buffer.data() + kChunkHeader + recordtext::kGSensorAt,
                                     recordtext::kGSensorBlockSize, &samples);
    for (const recordtext::GSensorSample& s : samples) {
      if (s.empty() || s.seconds < 0 || s.milliseconds < 0 || s.milliseconds > 999) continue;
      std::tm fields{};
      if (!LocalOfUtcFields(static_cast<std::time_t>(s.seconds), &fields)) continue;
      // x is the second of the day: 13:02:05 and 500 ms give 46800 + 120 + 5 + 0.5 = 46925.5.
      const float x = static_cast<float>(fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec) +
                      static_cast<float>(s.milliseconds) / 1000.0f;
      // A raw value of 1024 is 1.0 on the curve, so 512 plots as 0.5.
      chart.AddData(kCurveX, x, static_cast<float>(s.x) / 1024.0f);
      chart.AddData(kCurveY, x, static_cast<float>(s.y) / 1024.0f);
      chart.AddData(kCurveZ, x, static_cast<float>(s.z) / 1024.0f);
    }
  }
  NET_DVR_RecordInfoClose(info);
  return true;
}

int LoadGsensorCurves(const std::vector<GsensorClip>& clips, GsensorChart& chart, std::stop_token stop,
                      int settle_ms) {
  chart.ClearData();
  chart.SetLoading(true);
  chart.Redraw();
  chart.SetDataReady(false);
  {
    std::mutex lock;
    std::condition_variable_any settled;
    std::unique_lock<std::mutex> guard(lock);
    // Nothing notifies this condition and the predicate stays false, so the wait ends only by the
    // timeout or at once by a stop request.
    settled.wait_for(guard, stop, std::chrono::milliseconds(settle_ms), [] { return false; });
  }
  int result = 1;
  for (const GsensorClip& clip : clips) {
    if (stop.stop_requested()) return 0;
    if (!ValidClipStart(clip.start)) {
      // A bad start ends the load with 0, but curves from earlier clips are still shown. A stop
      // returns 0 as well and leaves the chart marked as loading.
      result = 0;
      break;
    }
    AddGsensorSamples(clip.path, chart, stop);
  }
  if (stop.stop_requested()) return 0;
  chart.SetLoading(false);
  chart.SetDataReady(true);
  chart.Redraw();
  return result;
}

std::optional<std::time_t> GsensorCursorTime(const uint8_t* text, size_t size) {
  if (text == nullptr || size < recordtext::kGSensorAt + 4) return std::nullopt;
  const uint8_t* p = text + recordtext::kGSensorAt;
  // Four bytes, lowest first: 80 51 01 00 in hex is 86400. With the top bit set the value turns
  // negative and is refused below.
  const auto seconds =
      static_cast<int32_t>(uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24));
  if (seconds <= 0) return std::nullopt;
  std::tm fields{};
  if (!LocalOfUtcFields(static_cast<std::time_t>(seconds), &fields)) return std::nullopt;
  // The UTC fields are reread as local wall time, with -1 letting mktime work out summer time. In
  // a zone eight hours ahead of UTC the result is 28800 less than the stored seconds.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}
