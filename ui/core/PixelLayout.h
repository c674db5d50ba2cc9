// The layout of a window's pixels in memory (an X server's ZPixmap image of
// the window's visual) and the conversion of the device library's pictures
// (packed 32-bit pixels, bytes B, G, R, A) into it. Window-free: the video
// target converts on the library's threads with a layout the user-interface
// thread read from the server.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

struct PixelLayout {
  int bits_per_pixel = 32;  // 16, 24 or 32
  bool lsb_first = true;    // the byte order of a pixel in memory
  uint32_t red_mask = 0xFF0000;
  uint32_t green_mask = 0x00FF00;
  uint32_t blue_mask = 0x0000FF;
  int scanline_pad = 32;  // bits each row is padded to

  bool operator==(const PixelLayout&) const = default;
  // A layout this code can fill: a pixel size it knows and three non-empty
  // masks that fit the pixel.
  bool Usable() const;
  // Bytes B, G, R, X in memory: the library's own layout, filled by copying.
  bool SameAsSource() const;
  int BytesPerPixel() const { return bits_per_pixel / 8; }
  // Bytes per row of an image `width` pixels wide; 0 when it does not fit.
  size_t Stride(int width) const;
};

// Converts pictures into one layout (tables made once).
class PixelConverter {
 public:
  explicit PixelConverter(const PixelLayout& layout);
  const PixelLayout& Layout() const { return layout_; }
  // width x height pixels from `source` (`source_stride` bytes a row) into
  // `target` (`target_stride` bytes a row, at least Stride(width)).
  void Convert(const uint8_t* source, ptrdiff_t source_stride, int width, int height, uint8_t* target,
               ptrdiff_t target_stride) const;

 private:
  PixelLayout layout_;
  bool copy_;
  // The pixel value's share of each 8-bit component, shifted into its mask.
  std::array<uint32_t, 256> red_{}, green_{}, blue_{};
};
