// Pictures of the device library (bytes B, G, R, A) converted into the
// pixel layouts of X visuals: the bytes of each pixel, the rows' padding,
// and the layouts that cannot be filled.
#include <gtest/gtest.h>

#include <vector>

#include "ui/core/PixelLayout.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Case {
  const char* name;
  PixelLayout layout;
  Bytes white, red, mid_grey;  // one pixel each in the layout
};

PixelLayout Layout(int bpp, bool lsb, uint32_t r, uint32_t g, uint32_t b) {
  PixelLayout l;
  l.bits_per_pixel = bpp;
  l.lsb_first = lsb;
  l.red_mask = r;
  l.green_mask = g;
  l.blue_mask = b;
  return l;
}

TEST(PixelLayout, ConvertsEachPixelIntoTheLayoutsBytes) {
  // 0x80 is 16 of 31 and 32 of 63; 514 of 1023.
  const std::vector<Case> cases = {
      {"BGRX, the library's own", Layout(32, true, 0xFF0000, 0xFF00, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF},
       {0, 0, 0xFF, 0xFF}, {0x80, 0x80, 0x80, 0xFF}},
      {"XRGB, most significant byte first", Layout(32, false, 0xFF0000, 0xFF00, 0xFF), {0, 0xFF, 0xFF, 0xFF},
       {0, 0xFF, 0, 0}, {0, 0x80, 0x80, 0x80}},
      {"RGBX (blue in the high byte)", Layout(32, true, 0xFF, 0xFF00, 0xFF0000), {0xFF, 0xFF, 0xFF, 0},
       {0xFF, 0, 0, 0}, {0x80, 0x80, 0x80, 0}},
      {"24 bits a pixel", Layout(24, true, 0xFF0000, 0xFF00, 0xFF), {0xFF, 0xFF, 0xFF}, {0, 0, 0xFF},
       {0x80, 0x80, 0x80}},
      {"565", Layout(16, true, 0xF800, 0x07E0, 0x1F), {0xFF, 0xFF}, {0x00, 0xF8}, {0x10, 0x84}},
      {"565, most significant byte first", Layout(16, false, 0xF800, 0x07E0, 0x1F), {0xFF, 0xFF}, {0xF8, 0x00},
       {0x84, 0x10}},
      {"10 bits a component", Layout(32, true, 0x3FF00000, 0xFFC00, 0x3FF), {0xFF, 0xFF, 0xFF, 0x3F},
       {0x00, 0x00, 0xF0, 0x3F}, {0x02, 0x0A, 0x28, 0x20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.layout.Usable());
    const PixelConverter converter(c.layout);
    // Three pixels a row, two rows, the source rows padded by 8 bytes and
    // the target rows by the layout's 32-bit scanline padding.
    const Bytes source = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x80, 0x80, 0x80, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8,
                          0x80, 0x80, 0x80, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8};
    const size_t stride = c.layout.Stride(3);
    const size_t bytes = static_cast<size_t>(c.layout.BytesPerPixel());
    ASSERT_EQ(stride % 4, 0u);
    ASSERT_GE(stride, 3 * bytes);
    Bytes target(2 * stride, 0xEE);
    converter.Convert(source.data(), 20, 3, 2, target.data(), static_cast<ptrdiff_t>(stride));
    Bytes first_row(target.begin(), target.begin() + static_cast<ptrdiff_t>(3 * bytes));
    Bytes second_row(target.begin() + static_cast<ptrdiff_t>(stride),
                     target.begin() + static_cast<ptrdiff_t>(stride + 3 * bytes));
    Bytes expected_first = c.white, expected_second = c.mid_grey;
    for (const Bytes& b : {c.red, c.mid_grey}) expected_first.insert(expected_first.end(), b.begin(), b.end());
    for (const Bytes& b : {c.red, c.white}) expected_second.insert(expected_second.end(), b.begin(), b.end());
    EXPECT_EQ(first_row, expected_first);
    EXPECT_EQ(second_row, expected_second);
    for (size_t i = 3 * bytes; i < stride; ++i) EXPECT_EQ(target[i], 0xEE) << "the padding stays as it was";
  }
}

TEST(PixelLayout, StridesAndLayoutsThatCannotBeFilled) {
  EXPECT_EQ(Layout(32, true, 0xFF0000, 0xFF00, 0xFF).Stride(3), 12u);
  EXPECT_EQ(Layout(24, true, 0xFF0000, 0xFF00, 0xFF).Stride(3), 12u);
  EXPECT_EQ(Layout(16, true, 0xF800, 0x07E0, 0x1F).Stride(3), 8u);
  PixelLayout byte_padded = Layout(24, true, 0xFF0000, 0xFF00, 0xFF);
  byte_padded.scanline_pad = 8;
  EXPECT_EQ(byte_padded.Stride(3), 9u);
  EXPECT_EQ(Layout(32, true, 0xFF0000, 0xFF00, 0xFF).Stride(0), 0u);

  EXPECT_TRUE(Layout(32, true, 0xFF0000, 0xFF00, 0xFF).SameAsSource());
  EXPECT_FALSE(Layout(32, false, 0xFF0000, 0xFF00, 0xFF).SameAsSource());
  const std::vector<PixelLayout> unusable = {
      Layout(8, true, 0xE0, 0x1C, 0x03),            // a pixel size not handled
      Layout(32, true, 0, 0xFF00, 0xFF),            // no red
      Layout(32, true, 0xF0F000, 0xFF00, 0xFF),     // a mask with a gap
      Layout(32, true, 0xFF0000, 0xFFFF00, 0xFF),   // masks that overlap
      Layout(16, true, 0xFF0000, 0xFF00, 0xFF),     // a mask past the pixel
  };
  for (const PixelLayout& l : unusable) {
    EXPECT_FALSE(l.Usable()) << l.bits_per_pixel << " " << std::hex << l.red_mask;
    EXPECT_EQ(l.Stride(3), 0u);
  }
}

}  // namespace
