// YUV 4:2:0 pictures made in code, for tests that need decoded pictures.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/media/vo.h"

class TestPicture {
 public:
  TestPicture(int32_t width, int32_t height, uint8_t y = 128, uint8_t u = 128, uint8_t v = 128)
      : width_(width), height_(height), cw_((width + 1) / 2), ch_((height + 1) / 2),
        y_(static_cast<size_t>(width) * height, y), u_(static_cast<size_t>(cw_) * ch_, u),
        v_(static_cast<size_t>(cw_) * ch_, v) {}

  // Paints the pixels [x0, x1) x [y0, y1); chroma follows the luma pixels
  // whose top-left sample falls inside (use even corners for exact colour).
  void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t y, uint8_t u = 128, uint8_t v = 128) {
    for (int32_t r = y0; r < y1; ++r)
      for (int32_t c = x0; c < x1; ++c) Y(c, r) = y;
    for (int32_t r = (y0 + 1) / 2; r < (y1 + 1) / 2; ++r)
      for (int32_t c = (x0 + 1) / 2; c < (x1 + 1) / 2; ++c) {
        u_[static_cast<size_t>(r) * cw_ + c] = u;
        v_[static_cast<size_t>(r) * cw_ + c] = v;
      }
  }

  uint8_t& Y(int32_t x, int32_t y) { return y_[static_cast<size_t>(y) * width_ + x]; }

  sol::YuvPicture view() const {
    sol::YuvPicture p;
    p.plane[0] = y_.data();
    p.plane[1] = u_.data();
    p.plane[2] = v_.data();
    p.linesize[0] = width_;
    p.linesize[1] = p.linesize[2] = cw_;
    p.width = width_;
    p.height = height_;
    return p;
  }

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  int32_t width_, height_, cw_, ch_;
  std::vector<uint8_t> y_, u_, v_;
};

// The grey level that a luma value of limited-range video shows.
inline int grey_of(int y) {
  const int v = ((y - 16) * 255 + 109) / 219;
  return v < 0 ? 0 : (v > 255 ? 255 : v);
}
