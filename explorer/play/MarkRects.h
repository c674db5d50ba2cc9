// Mark rectangles: up to four rectangles an operator drags over a playing
// window, drawn into its video by the device library (NET_DVR_DrawRect) and
// stored in the recording's header (NET_DVR_RecordCheckRect).
//
// Coordinates are video pixels, the corners kept as dragged (a drag to the
// left or upwards gives x1 < x0 or y1 < y0). In the record header the four
// rectangles are packed into 24 bytes, 6 each, every coordinate reduced to
// 12 bits: x0 bits 0-7; x0 bits 8-11 in the high nibble and y0 bits 0-3 in
// the low nibble; y0 bits 4-11; then the same for x1 and y1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct MarkRect {
  int16_t x0 = 0;
  int16_t y0 = 0;
  int16_t x1 = 0;
  int16_t y1 = 0;
  bool operator==(const MarkRect&) const = default;
};
using MarkSet = std::array<MarkRect, 4>;

inline constexpr size_t kPackedMarkBytes = 24;
using PackedMarks = std::array<uint8_t, kPackedMarkBytes>;

PackedMarks PackMarkRects(const MarkSet& set);
// Coordinates 0 to 4095.
MarkSet UnpackMarkRects(const uint8_t* packed);

// NET_DVR_DrawRect's words: per rectangle (x0 | y0 << 16) and
// (x1 | y1 << 16), the coordinates as unsigned 16-bit values.
std::array<int32_t, 8> DrawRectWords(const MarkSet& set);

// A point of a pane (client pixels) in video pixels: scaled by the video
// size over the pane's size, truncated toward zero.
struct VideoPoint {
  int16_t x = 0;
  int16_t y = 0;
};
VideoPoint PaneToVideo(int x, int y, int pane_width, int pane_height, int video_width, int video_height);

// True only when x0, x1 and x1 - x0 + 1 are less than the video width and
// y0, y1 and y1 - y0 + 1 less than its height (x0 and x1 compared as
// unsigned 16-bit values, the differences as signed numbers).
bool CheckMarkRect(const MarkRect& rect, int video_width, int video_height);
bool AllMarkRectsPass(const MarkSet& set, int video_width, int video_height);
