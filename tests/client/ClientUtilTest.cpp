// The client's utilities: DES with the padded forms (against the device
// library's own DES), RGB to UYVY, and the picture utilities of the video
// targets.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

#include "client/unreached/ClientUtil.h"
#include "sdk/util/Des.h"
#include "support/TempFolders.h"
#include "ui/core/BmpPicture.h"

namespace {

const uint8_t kKey[8] = {'k', 'e', 'y', '-', '1', '2', '3', '4'};

TEST(ClientDes, AgreesWithTheLibrarysDesBlockForBlock) {
  std::vector<uint8_t> ours(64), theirs(64);
  for (size_t i = 0; i < ours.size(); ++i) ours[i] = theirs[i] = static_cast<uint8_t>(i * 37 + 5);
  ASSERT_EQ(DesEncryptEcb(kKey, ours.data(), 8), 1);
  sol::des_encrypt(kKey, theirs.data(), 8);
  EXPECT_EQ(ours, theirs);
  ASSERT_EQ(DesDecryptEcb(kKey, ours.data(), 8), 1);
  for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], static_cast<uint8_t>(i * 37 + 5));
  uint8_t one[8] = {};
  EXPECT_EQ(DesEncryptEcb(kKey, nullptr, 1), 0);
  EXPECT_EQ(DesEncryptEcb(kKey, one, 0), 0);
  EXPECT_EQ(DesDecryptEcb(nullptr, one, 1), 0);
}

TEST(ClientDes, PaddedFormsRoundTripAndCheckThePadding) {
  EXPECT_EQ(DesPaddedLength(0), 8);
  EXPECT_EQ(DesPaddedLength(7), 8);
  EXPECT_EQ(DesPaddedLength(8), 16);
  EXPECT_EQ(DesPaddedLength(16), 24);
  EXPECT_EQ(DesPaddedLength(-1), 0);

  for (int length : {1, 7, 8, 9, 16, 23}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> buffer(static_cast<size_t>(DesPaddedLength(length)), 0xEE);
    for (int i = 0; i < length; ++i) buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(0x40 + i);
    std::vector<uint8_t> reference = buffer;
    ASSERT_EQ(DesEncryptPadded(kKey, buffer.data(), length), 1);
    // The same as the library's padded form.
    ASSERT_EQ(sol::DesEncryptPadded(kKey, reference.data(), length), 1);
    EXPECT_EQ(buffer, reference);
    int out = -1;
    ASSERT_EQ(DesDecryptUnpadded(kKey, buffer.data(), static_cast<int>(buffer.size() / 8), &out), 1);
    EXPECT_EQ(out, length);
    const auto pad = static_cast<uint8_t>(~buffer[static_cast<size_t>(length - 1)]);
    for (size_t i = static_cast<size_t>(length); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], pad);
  }
  // 8 data bytes: 8 bytes of padding, two blocks.
  uint8_t two[16] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(DesEncryptPadded(kKey, two, 8), 1);
  uint8_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  DesEncryptEcb(kKey, first, 1);
  EXPECT_TRUE(std::equal(first, first + 8, two));

  uint8_t untouched[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(DesEncryptPadded(kKey, untouched, 0), 0);
  EXPECT_EQ(untouched[0], 9);
}

TEST(ClientDes, UnpaddingRefusesAByteThatIsNotThePaddingsComplement) {
  // Plain text whose run of padding bytes ends on a byte other than the
  // padding's complement.
  uint8_t block[8] = {'a', 'b', 'c', 'd', 'e', 0x10, 0x07, 0x07};
  DesEncryptEcb(kKey, block, 1);
  int length = 99;
  EXPECT_EQ(DesDecryptUnpadded(kKey, block, 1, &length), 0);
  EXPECT_EQ(length, 99);
  // Without an out pointer nothing is checked.
  DesEncryptEcb(kKey, block, 1);
  EXPECT_EQ(DesDecryptUnpadded(kKey, block, 1, nullptr), 1);
  // A whole block of one value has no complement before it.
  uint8_t same[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  DesEncryptEcb(kKey, same, 1);
  EXPECT_EQ(DesDecryptUnpadded(kKey, same, 1, &length), 0);
}

TEST(ClientPictures, RgbToUyvyTakesUOnEvenAndVOnOddPixels) {
  const uint8_t rgb[2 * 3 * 2] = {255, 0, 0, 255, 0, 0,  // red, red
                                  0, 0, 0, 255, 255, 255};  // black, white
  uint8_t out[2 * 2 * 2] = {};
  RgbToUyvy(rgb, 2, 2, 6, out, 4);
  // Red: Y 81.535, U 90.26, V 239.945.
  EXPECT_EQ(out[0], 90);
  EXPECT_EQ(out[1], 81);
  EXPECT_EQ(out[2], 239);
  EXPECT_EQ(out[3], 81);
  // Black: Y 16, U 128; white: Y 235.045, V 128 (rounding of the factors).
  EXPECT_EQ(out[4], 128);
  EXPECT_EQ(out[5], 16);
  EXPECT_NEAR(out[6], 128, 1);  // the factors sum to 0 only up to rounding
  EXPECT_EQ(out[7], 235);
}

TEST(ClientPictures, BitmapsLoadStretchAndReachAVideoTarget) {
  testsupport::TempFolder folder;
  // A 4 x 2 picture: the left half red, the right half blue; the top row
  // with a green pixel at its right end.
  BmpPicture p;
  p.width = 4;
  p.height = 2;
  p.bit_count = 24;
  p.header.assign(kBmpInfoHeaderSize, 0);
  p.header[4] = 4;    // width
  p.header[8] = 2;    // height
  p.header[12] = 1;   // planes
  p.header[14] = 24;  // bits
  const std::vector<uint32_t> rows = {0xFF0000, 0xFF0000, 0x0000FF, 0x00FF00,
                                      0xFF0000, 0xFF0000, 0x0000FF, 0x0000FF};
  const std::vector<uint8_t> file = EncodeBmpFile(p, rows);
  const std::string path = folder.path() + "p.bmp";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));

  const TargetPicture own = LoadBitmapPicture(path);
  ASSERT_EQ(own.width, 4);
  ASSERT_EQ(own.height, 2);
  auto pixel = [](const TargetPicture& t, int x, int y) {
    const uint8_t* q = t.pixels.data() + static_cast<size_t>(y * t.stride() + x * 4);
    return static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[1]) << 8 | q[0];
  };
  EXPECT_EQ(pixel(own, 0, 0), 0xFF0000u);
  EXPECT_EQ(pixel(own, 3, 0), 0x00FF00u);
  EXPECT_EQ(pixel(own, 3, 1), 0x0000FFu);

  const TargetPicture big = LoadBitmapPicture(path, 8, 4);
  ASSERT_EQ(big.width, 8);
  EXPECT_EQ(pixel(big, 7, 0), 0x00FF00u);
  EXPECT_EQ(pixel(big, 1, 3), 0xFF0000u);
  EXPECT_TRUE(LoadBitmapPicture(folder.path() + "none.bmp").empty());

  // The right half only, onto a 2 x 2 picture.
  TargetPicture half{2, 2, std::vector<uint8_t>(16)};
  ASSERT_TRUE(CopyBitmap(own, half, 2, 0, 2, 2));
  EXPECT_EQ(pixel(half, 0, 0), 0x0000FFu);
  EXPECT_EQ(pixel(half, 1, 0), 0x00FF00u);
  EXPECT_FALSE(CopyBitmap(own, half, 3, 0, 2, 2));

  struct Seen {
    int width = 0, height = 0;
    uint32_t corner = 0;
  } seen;
  SolVideoTarget target{};
  target.context = &seen;
  target.get_size = [](void*, int32_t* w, int32_t* h) { *w = 2, *h = 1; };
  target.present = [](void* c, const uint8_t* px, int32_t w, int32_t h, int32_t) {
    auto* s = static_cast<Seen*>(c);
    s->width = w, s->height = h;
    s->corner = static_cast<uint32_t>(px[4 + 2]) << 16 | static_cast<uint32_t>(px[4 + 1]) << 8 | px[4];
  };
  ASSERT_TRUE(PresentBitmap(target, own));
  EXPECT_EQ(seen.width, 2);
  EXPECT_EQ(seen.height, 1);
  EXPECT_EQ(seen.corner, 0x0000FFu);
  EXPECT_FALSE(PresentBitmap(target, TargetPicture{}));
}

TEST(ClientPictures, ColourMatchGivesThePixelValueOfTheLayout) {
  PixelLayout rgb32;  // B, G, R, X
  EXPECT_EQ(ColourMatch(rgb32, 0x000000FF), 0xFF0000);  // red (red in the low byte of a colour)
  EXPECT_EQ(ColourMatch(rgb32, 0x00FF0000), 0x0000FF);  // blue
  EXPECT_EQ(ColourMatch(rgb32, 0xFFFFFFFF), -1);
  PixelLayout rgb565;
  rgb565.bits_per_pixel = 16;
  rgb565.red_mask = 0xF800;
  rgb565.green_mask = 0x07E0;
  rgb565.blue_mask = 0x001F;
  EXPECT_EQ(ColourMatch(rgb565, 0x000000FF), 0xF800);
  EXPECT_EQ(ColourMatch(rgb565, 0x0000FF00), 0x07E0);
  PixelLayout broken;
  broken.bits_per_pixel = 12;
  EXPECT_EQ(ColourMatch(broken, 0), -1);
}

}  // namespace
