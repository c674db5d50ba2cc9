// What the bitmap viewer (CBmpShow) does without windows: reading a
// true-colour BMP file (16, 24 or 32 bits per pixel, no colour table) and
// writing one, the rules of the text drawn over the picture, and the text
// box's rectangle rules (CRectTrackerEx::AdjustRect).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t kBmpFileHeaderSize = 14;
inline constexpr size_t kBmpInfoHeaderSize = 40;

struct BmpPicture {
  std::vector<uint8_t> header;  // the information header as stored, and what follows it up to the pixels
  std::vector<uint8_t> pixels;  // the pixel rows as stored
  int32_t width = 0;
  int32_t height = 0;           // negative: rows stored top-down
  uint16_t bit_count = 0;
  uint32_t compression = 0;     // 0 plain, 3 bit fields (masks after the 40 bytes)
  uint32_t image_size = 0;      // bytes of pixel rows
  int colour_entries = 0;

  int rows() const { return height < 0 ? -height : height; }
  size_t stride() const { return (static_cast<size_t>(width) * bit_count + 31) / 32 * 4; }
};

enum class BmpError { None, Read, NotBitmap, NotTrueColour };

// The message box text of an error (the viewer's own texts, not translated).
const char* BmpErrorText(BmpError error);

// Colour table entries: the used-colour count when it is not 0, else 2, 16
// or 256 for 1, 4 or 8 bits and 0 for more.
int BmpColourEntries(uint16_t bit_count, uint32_t colours_used);

// Reads a BMP file. The image size comes from the header, or, when that is
// 0, from width, bit count and rows (and is written back into the header).
BmpError ReadBmpFile(const std::string& path, BmpPicture& picture);
// The same from an information header (its first 40 bytes are taken) and
// pixel rows of the header's image size.
BmpError BmpFromMemory(const uint8_t* info_header, const uint8_t* pixels, size_t pixel_bytes, BmpPicture& picture);

// A pixel of the picture as 0xRRGGBB, row 0 at the top.
uint32_t BmpPixel(const BmpPicture& picture, int x, int y);
// A BMP file of rows given as 0xRRGGBB (top row first) in the picture's bit
// count, plain (no bit fields), with a 14-byte file header whose size field
// is 0 and a 40-byte information header.
std::vector<uint8_t> EncodeBmpFile(const BmpPicture& picture, const std::vector<uint32_t>& rgb_rows);

// The text's hard wrap: at most max_line_bytes bytes a line (whole
// characters of code page 936), a "\r\n" inserted before the character that
// would pass it; an existing "\r\n" starts a new line.
std::string WrapOverlayText(std::string_view text, int max_line_bytes);
// Leading spaces of a short text: 3 for 1 or 2 bytes, 2 for 3 or 4, 1 for
// 5 or 6.
std::string PadOverlayText(std::string_view text);

struct TrackRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const TrackRect&) const = default;
};

// The text box's rectangle while it is dragged or resized: normalised, at
// least the minimum size and, when bounded, kept inside the bounds.
void AdjustTrackerRect(TrackRect& r, int min_width, int min_height, bool bounded, const TrackRect& bound);
