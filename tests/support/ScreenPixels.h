// Pixels of the X screen, read back from the server (for window tests under
// Xvfb).
#pragma once

#include <cstdint>
#include <vector>

class ScreenPixels {
 public:
  ScreenPixels();
  ~ScreenPixels();
  ScreenPixels(const ScreenPixels&) = delete;
  ScreenPixels& operator=(const ScreenPixels&) = delete;

  bool ok() const { return display_ != nullptr; }
  // 0xRRGGBB of a screen point; 0xFFFFFFFF when it cannot be read.
  uint32_t Pixel(int x, int y) const;
  // 0xRRGGBB of each point of a screen rectangle, row by row, in one read;
  // empty when it cannot be read.
  std::vector<uint32_t> Area(int x, int y, int width, int height) const;

 private:
  void* display_;
};
