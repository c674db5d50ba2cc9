/*
 * Converts mark rectangles between pane pixels, video pixels, packed record bytes and drawing
 * words, and checks them against the picture size. The functions share no state, and packing does
 * not check ranges itself.
 */
#include "explorer/play/MarkRects.h"

namespace {

// The cast keeps a negative value's bit pattern: -1 becomes 0xFFFF, is cut to 0xFFF and unpacks as
// 4095.
unsigned Bits12(int16_t v) { return static_cast<uint16_t>(v) & 0xFFFu; }

// For x = 1000 (0x3E8) and y = 500 (0x1F4) the bytes are E8, 34, 1F.
void PackCorner(int16_t x, int16_t y, uint8_t* out) {
  const unsigned ux = Bits12(x), uy = Bits12(y);
  out[0] = static_cast<uint8_t>(ux & 0xFF);
  out[1] = static_cast<uint8_t>(((ux >> 8) << 4) | (uy & 0x0F));
  out[2] = static_cast<uint8_t>(uy >> 4);
}

void UnpackCorner(const uint8_t* in, int16_t* x, int16_t* y) {
  *x = static_cast<int16_t>(in[0] + 256 * (in[1] >> 4));
  *y = static_cast<int16_t>((in[1] & 0x0F) + 16 * in[2]);
}

// Without the uint16_t cast a negative low half would sign-extend over the high half.
int32_t Word(int16_t low, int16_t high) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(low)) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16));
}

}  // namespace

PackedMarks PackMarkRects(const MarkSet& set) {
  PackedMarks out{};
  for (size_t i = 0; i < set.size(); ++i) {
    PackCorner(set[i].x0, set[i].y0, &out[i * 6]);
    PackCorner(set[i].x1, set[i].y1, &out[i * 6 + 3]);
  }
  return out;
}

MarkSet UnpackMarkRects(const uint8_t* packed) {
  MarkSet set{};
  for (size_t i = 0; i < set.size(); ++i) {
    UnpackCorner(packed + i * 6, &set[i].x0, &set[i].y0);
    UnpackCorner(packed + i * 6 + 3, &set[i].x1, &set[i].y1);
  }
  return set;
}

std::array<int32_t, 8> DrawRectWords(const MarkSet& set) {
  std::array<int32_t, 8> words{};
  for (size_t i = 0; i < set.size(); ++i) {
    words[i * 2] = Word(set[i].x0, set[i].y0);
    words[i * 2 + 1] = Word(set[i].x1, set[i].y1);
  }
  return words;
}

VideoPoint PaneToVideo(int x, int y, int pane_width, int pane_height, int video_width, int video_height) {
  // A pane without area maps to (0, 0), avoiding a division by zero.
  if (pane_width <= 0 || pane_height <= 0) return {};
  const double fx = static_cast<double>(video_width) / pane_width;
  const double fy = static_cast<double>(video_height) / pane_height;
  return {static_cast<int16_t>(x * fx), static_cast<int16_t>(y * fy)};
}

bool CheckMarkRect(const MarkRect& r, int video_width, int video_height) {
  const int x0 = static_cast<uint16_t>(r.x0), x1 = static_cast<uint16_t>(r.x1);
  const int y0 = static_cast<uint16_t>(r.y0), y1 = static_cast<uint16_t>(r.y1);
  // At width 720, a drag from 0 to 719 gives 720 and fails; one from 500 back to 100 gives -399
  // and passes.
  const int dx = r.x1 - r.x0 + 1, dy = r.y1 - r.y0 + 1;
  return x0 < video_width && x1 < video_width && dx < video_width && y0 < video_height && y1 < video_height &&
         dy < video_height;
}

bool AllMarkRectsPass(const MarkSet& set, int video_width, int video_height) {
  for (const MarkRect& r : set) {
    if (!CheckMarkRect(r, video_width, video_height)) return false;
  }
  return true;
}
