// The bitmap viewer's file and text rules without windows: reading and
// refusing BMP files, pixels of each true-colour format, writing, the
// overlay text's wrap and padding, and the text box's rectangle rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/LittleEndian.h"
#include "support/TempFolders.h"
#include "ui/core/BmpPicture.h"

using testsupport::read_file;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// Builds small BMP files in memory, writes them to a temporary folder and checks what ReadBmpFile
// accepts, refuses and leaves in the picture. MakeBmp lays out header and pixels through Put16 and
// Put32, and Pattern gives each pixel a colour that the tests can compute again when they read it
// back. The first test carries one successfully read picture through the refusal cases and then
// into EncodeBmpFile, so its steps depend on their order. The second test needs no files and
// checks the text and rectangle functions against fixed results.
void Put32(std::string& s, size_t at, uint32_t v) { plat::put_u32(reinterpret_cast<uint8_t*>(s.data()) + at, v); }
void Put16(std::string& s, size_t at, uint16_t v) { plat::put_u16(reinterpret_cast<uint8_t*>(s.data()) + at, v); }

// A BMP file of the given format whose pixel (x, y) (row 0 at the top) is
// colour(x, y), written bottom-up unless top_down.
std::string MakeBmp(int w, int h, uint16_t bits, uint32_t (*colour)(int, int), bool top_down = false,
                    bool size_in_header = true, uint32_t colours_used = 0) {
  // Rows are padded to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which round up to 4
  // units, or 16 bytes.
  const size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
  // The zero fill matters: row padding, the fourth byte of 32-bit pixels and header fields not set
  // below all stay 0.
  std::string file(54 + stride * static_cast<size_t>(h), '\0');
  file[0] = 'B';
  file[1] = 'M';
  Put32(file, 10, 54);
  Put32(file, 14, 40);
  Put32(file, 18, static_cast<uint32_t>(w));
  // A negative height marks rows stored from the top down.
  Put32(file, 22, static_cast<uint32_t>(top_down ? -h : h));
  Put16(file, 26, 1);
  Put16(file, 28, bits);
  Put32(file, 34, size_in_header ? static_cast<uint32_t>(stride * static_cast<size_t>(h)) : 0);
  Put32(file, 46, colours_used);
  for (int y = 0; y < h; ++y) {
    const size_t row = 54 + stride * static_cast<size_t>(top_down ? y : h - 1 - y);
    for (int x = 0; x < w; ++x) {
      // A null colour function gives black; the 8-bit case passes one, and neither branch below
      // writes its pixels.
      const uint32_t c = colour ? colour(x, y) : 0;
      const uint8_t r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8), b = static_cast<uint8_t>(c);
      if (bits == 16) {
        // Five bits per channel, red highest; the low three bits of each channel are lost.
        Put16(file, row + 2 * static_cast<size_t>(x), static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
      } else if (bits >= 24) {
        const size_t at = row + static_cast<size_t>(x) * (bits / 8);
        file[at] = static_cast<char>(b);
        file[at + 1] = static_cast<char>(g);
        file[at + 2] = static_cast<char>(r);
      }
    }
  }
  return file;
}

// Each channel is a multiple of 8, so 16-bit files lose nothing: pixel (2, 1) is 0x300818.
uint32_t Pattern(int x, int y) { return static_cast<uint32_t>(0x100000 * (x + 1) + 0x000800 * y + 0x18); }

TEST(BmpPicture, ReadsTrueColourFilesAndRefusesOthers) {
  TempFolder dir;
  for (uint16_t bits : {16, 24, 32}) {
    for (bool top_down : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, top-down " << top_down);
      write_file(dir / "p.bmp", MakeBmp(3, 2, bits, Pattern, top_down));
      BmpPicture p;
      ASSERT_EQ(ReadBmpFile(dir / "p.bmp", p), BmpError::None);
      EXPECT_EQ(p.width, 3);
      EXPECT_EQ(p.rows(), 2);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
          // The mask ignores the low three bits, which a 16-bit file cannot hold, however the
          // reader fills them.
          const uint32_t want = bits == 16 ? (Pattern(x, y) & 0xF8F8F8) : Pattern(x, y);
          const uint32_t got = bits == 16 ? (BmpPixel(p, x, y) & 0xF8F8F8) : BmpPixel(p, x, y);
          EXPECT_EQ(got, want) << x << "," << y;
        }
      }
    }
  }
  // An image size of 0 is worked out and written back into the header.
  write_file(dir / "nosize.bmp", MakeBmp(5, 3, 24, Pattern, false, false));
  BmpPicture p;
  ASSERT_EQ(ReadBmpFile(dir / "nosize.bmp", p), BmpError::None);
  // Three rows of 16 bytes. The kept header starts after the 14-byte file header, so its size
  // field is at 20 instead of 34.
  EXPECT_EQ(p.image_size, 48u);
  EXPECT_EQ(p.header[20], 48);

  struct Case {
    const char* name;
    std::string bytes;
    BmpError error;
  };
  std::string not_bm = MakeBmp(2, 2, 24, Pattern);
  not_bm[0] = 'X';
  std::string cut = MakeBmp(4, 4, 24, Pattern);
  cut.resize(cut.size() - 1);
  const Case cases[] = {
      {"13 bytes", MakeBmp(2, 2, 24, Pattern).substr(0, 13), BmpError::Read},
      {"not BM", not_bm, BmpError::NotBitmap},
      {"8 bits", MakeBmp(2, 2, 8, nullptr), BmpError::NotTrueColour},
      {"a colour table", MakeBmp(2, 2, 24, Pattern, false, true, 4), BmpError::NotTrueColour},
      {"pixels cut short", cut, BmpError::Read},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "bad.bmp", c.bytes);
    // The copy starts with image size 48, so a refused read that altered it would show.
    BmpPicture untouched = p;
    EXPECT_EQ(ReadBmpFile(dir / "bad.bmp", untouched), c.error);
    EXPECT_EQ(untouched.image_size, 48u) << "a refused file leaves the picture";
  }
  // This reads into p itself, which is encoded below, so the failed read must leave it intact.
  EXPECT_EQ(ReadBmpFile(dir / "missing.bmp", p), BmpError::Read);
  EXPECT_STREQ(BmpErrorText(BmpError::NotTrueColour), "本图片不是一个真彩色位图");
  EXPECT_STREQ(BmpErrorText(BmpError::Read), "Read BMP File Error");

  // Written back and read again.
  std::vector<uint32_t> rgb;
  // Colours go in top row first without padding, pixel (x, y) at index y * 5 + x.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) rgb.push_back(Pattern(x, y));
  }
  const std::vector<uint8_t> file = EncodeBmpFile(p, rgb);
  write_file(dir / "out.bmp", std::string(file.begin(), file.end()));
  BmpPicture again;
  ASSERT_EQ(ReadBmpFile(dir / "out.bmp", again), BmpError::None);
  EXPECT_EQ(BmpPixel(again, 4, 2), Pattern(4, 2));
  EXPECT_EQ(file[2] | file[3] | file[4] | file[5], 0) << "the file size field is 0";
}

TEST(BmpPicture, OverlayTextAndTextBoxRules) {
  // The expected padding is half the shortfall from 7 bytes, rounded up: 2 bytes lack 5 and get 3
  // spaces. Empty text gets none.
  EXPECT_EQ(PadOverlayText("ab"), "   ab");
  EXPECT_EQ(PadOverlayText("a"), "   a");
  EXPECT_EQ(PadOverlayText("abcd"), "  abcd");
  EXPECT_EQ(PadOverlayText("abcdef"), " abcdef");
  EXPECT_EQ(PadOverlayText("abcdefg"), "abcdefg");
  EXPECT_EQ(PadOverlayText(""), "");
  // A double-byte character never splits; an existing line break restarts
  // the count.
  EXPECT_EQ(WrapOverlayText("a\xB0\xA1\xB0\xA1", 4), "a\xB0\xA1\r\n\xB0\xA1");
  EXPECT_EQ(WrapOverlayText("abcdef", 3), "abc\r\ndef");
  // Had the count run on across the break, "cdef" would be split after "cd".
  EXPECT_EQ(WrapOverlayText("ab\r\ncdef", 4), "ab\r\ncdef");
  // A width of 0 still puts one character on each line.
  EXPECT_EQ(WrapOverlayText("abc", 0), "a\r\nb\r\nc");

  const TrackRect picture{10, 10, 210, 110};
  struct Case {
    const char* name;
    TrackRect in;
    TrackRect out;
  };
  // A box crossing an edge is cut, not shifted: right 240 becomes 210 while left stays 180. The
  // minimum size still holds at the edge: 208 to 209 must be 8 wide, so left moves back to 202.
  for (const Case& c : {Case{"inside", {20, 20, 80, 40}, {20, 20, 80, 40}},
                        Case{"past the right edge", {180, 20, 240, 40}, {180, 20, 210, 40}},
                        Case{"past the left edge", {0, 20, 60, 40}, {10, 20, 60, 40}},
                        Case{"shrunk below the minimum", {50, 50, 52, 51}, {50, 50, 58, 56}},
                        Case{"reversed", {80, 40, 20, 20}, {20, 20, 80, 40}},
                        Case{"small at the right edge", {208, 20, 209, 40}, {202, 20, 210, 40}}}) {
    SCOPED_TRACE(c.name);
    TrackRect r = c.in;
    AdjustTrackerRect(r, 8, 6, true, picture);
    EXPECT_EQ(r, c.out);
  }
  TrackRect free_box{300, 300, 301, 301};
  // With the flag false the picture's limits are ignored, but the 8 by 6 minimum still applies.
  AdjustTrackerRect(free_box, 8, 6, false, picture);
  EXPECT_EQ(free_box, (TrackRect{300, 300, 308, 306})) << "unbounded";
}

}  // namespace
