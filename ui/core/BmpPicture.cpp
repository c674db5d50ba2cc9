/*
 * Reads true-colour bitmaps into a BmpPicture, gives their pixels as 0xRRGGBB and encodes such
 * pixels as a file again; the rest are rules for overlay text and its rectangle. Both readers fill
 * a local picture, let Describe check the header and derive the sizes, and move the result out
 * only on success, so the caller's picture is unchanged after an error. BmpPixel depends on those
 * checks and makes none of its own, so x and y must lie inside the picture.
 */
#include "ui/core/BmpPicture.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "platform/LittleEndian.h"
#include "platform/TextCode.h"

namespace {

// Pictures larger than this are refused as unreadable.
constexpr int32_t kMaxSide = 16384;
// Needed besides kMaxSide: 16384 x 16384 pixels of 32 bits would take 1 GiB.
constexpr uint64_t kMaxImageBytes = 256u << 20;

// Checks the information header and works out the sizes; the header must
// hold at least 40 bytes.
BmpError Describe(BmpPicture& p) {
  const uint8_t* h = p.header.data();
  p.width = static_cast<int32_t>(plat::get_u32(h + 4));
  p.height = static_cast<int32_t>(plat::get_u32(h + 8));
  p.bit_count = plat::get_u16(h + 14);
  p.compression = plat::get_u32(h + 16);
  p.colour_entries = BmpColourEntries(p.bit_count, plat::get_u32(h + 32));
  // A nonzero used-colour count is refused at any depth, even in a 24-bit file.
  if (p.colour_entries != 0) return BmpError::NotTrueColour;
  if (p.bit_count != 16 && p.bit_count != 24 && p.bit_count != 32) return BmpError::NotTrueColour;
  // The three 4-byte masks must be present after the 40 bytes, 52 in all, because BmpPixel reads
  // them there without a check.
  const bool fields = p.compression == 3 && p.bit_count != 24 && p.header.size() >= kBmpInfoHeaderSize + 12;
  if (p.compression != 0 && !fields) return BmpError::Read;
  // Has to precede stride() and rows(): a negative width would become a huge size_t, and the
  // smallest int32 cannot be negated.
  if (p.width <= 0 || p.width > kMaxSide || p.height == 0 || p.height < -kMaxSide || p.height > kMaxSide) {
    return BmpError::Read;
  }
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 * 4 = 16 bytes,
  // so 3 rows need 48.
  const uint64_t needed = static_cast<uint64_t>(p.stride()) * static_cast<uint64_t>(p.rows());
  p.image_size = plat::get_u32(h + 20);
  if (p.image_size == 0) {
    p.image_size = static_cast<uint32_t>(needed);
    plat::put_u32(p.header.data() + 20, p.image_size);
  }
  // A larger stored size is accepted and its extra bytes are kept; a smaller one would let
  // BmpPixel read past the pixels.
  if (p.image_size < needed || p.image_size > kMaxImageBytes) return BmpError::Read;
  return BmpError::None;
}

// The bit mask's value scaled to 8 bits.
uint32_t Field(uint32_t value, uint32_t mask) {
  // An empty mask has no lowest set bit, so the search below would not end properly.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const uint32_t max = mask >> shift;
  // With mask 0x7C00 the shift is 10 and max is 31, so a field of 31 gives 255 and one of 16 gives
  // 131 (rounded down).
  return ((value & mask) >> shift) * 255 / max;
}

}  // namespace

const char* BmpErrorText(BmpError error) {
  switch (error) {
    case BmpError::NotBitmap: return "本文件不是位图图片";
    case BmpError::NotTrueColour: return "本图片不是一个真彩色位图";
    case BmpError::Read: return "Read BMP File Error";
    default: return "";
  }
}

int BmpColourEntries(uint16_t bit_count, uint32_t colours_used) {
  // The cap keeps a large unsigned count from turning negative as an int.
  if (colours_used != 0) return static_cast<int>(std::min<uint32_t>(colours_used, 1u << 16));
  switch (bit_count) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

BmpError ReadBmpFile(const std::string& path, BmpPicture& picture) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return BmpError::Read;
  uint8_t file_header[kBmpFileHeaderSize];
  if (!in.read(reinterpret_cast<char*>(file_header), sizeof file_header)) return BmpError::Read;
  // The bytes 'B', 'M' read as a little-endian number.
  if (plat::get_u16(file_header) != 0x4D42) return BmpError::NotBitmap;
  const uint32_t offset = plat::get_u32(file_header + 10);
  // The lower bound guarantees Describe its 40 bytes; the upper one limits the allocation before
  // anything is read. A file with bit fields after a 40-byte header typically has 14 + 52 = 66
  // here.
  if (offset < kBmpFileHeaderSize + kBmpInfoHeaderSize || offset > (1u << 20)) return BmpError::Read;
  BmpPicture p;
  p.header.resize(offset - kBmpFileHeaderSize);
  if (!in.read(reinterpret_cast<char*>(p.header.data()), static_cast<std::streamsize>(p.header.size()))) {
    return BmpError::Read;
  }
  if (const BmpError e = Describe(p); e != BmpError::None) return e;
  p.pixels.resize(p.image_size);
  if (!in.read(reinterpret_cast<char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()))) {
    return BmpError::Read;
  }
  picture = std::move(p);
  return BmpError::None;
}

BmpError BmpFromMemory(const uint8_t* info_header, const uint8_t* pixels, size_t pixel_bytes, BmpPicture& picture) {
  if (info_header == nullptr || pixels == nullptr) return BmpError::Read;
  BmpPicture p;
  // Only 40 bytes are kept, leaving no room for masks, so Describe refuses bit fields on this
  // path.
  p.header.assign(info_header, info_header + kBmpInfoHeaderSize);
  if (const BmpError e = Describe(p); e != BmpError::None) return e;
  if (p.compression != 0 || pixel_bytes < p.image_size) return BmpError::Read;
  p.pixels.assign(pixels, pixels + p.image_size);
  picture = std::move(p);
  return BmpError::None;
}

uint32_t BmpPixel(const BmpPicture& p, int x, int y) {
  // A positive height means the bottom row is stored first: with 3 rows, y = 0 is stored row 2.
  const int row = p.height > 0 ? p.rows() - 1 - y : y;
  const uint8_t* at =
      p.pixels.data() + static_cast<size_t>(row) * p.stride() + static_cast<size_t>(x) * (p.bit_count / 8);
  if (p.bit_count == 24) return static_cast<uint32_t>(at[2]) << 16 | at[1] << 8 | at[0];
  const uint32_t value = p.bit_count == 16 ? plat::get_u16(at) : plat::get_u32(at);
  // Without bit fields, 16-bit pixels hold 5 bits a channel with the top bit unused.
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
  if (p.bit_count == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0x00FF00;
    masks[2] = 0x0000FF;
  }
  if (p.compression == 3) {
    for (int i = 0; i < 3; ++i) masks[i] = plat::get_u32(p.header.data() + kBmpInfoHeaderSize + 4 * i);
  }
  return Field(value, masks[0]) << 16 | Field(value, masks[1]) << 8 | Field(value, masks[2]);
}

// rgb_rows must hold at least width * rows() entries; this is not checked.
std::vector<uint8_t> EncodeBmpFile(const BmpPicture& p, const std::vector<uint32_t>& rgb_rows) {
  const size_t stride = p.stride();
  const size_t rows = static_cast<size_t>(p.rows());
  // The zero fill supplies the row padding, the fourth byte of 32-bit pixels and the file header
  // fields not set below.
  std::vector<uint8_t> out(kBmpFileHeaderSize + kBmpInfoHeaderSize + stride * rows, 0);
  out[0] = 'B';
  out[1] = 'M';
  plat::put_u32(out.data() + 10, static_cast<uint32_t>(kBmpFileHeaderSize + kBmpInfoHeaderSize));
  uint8_t* h = out.data() + kBmpFileHeaderSize;
  std::copy_n(p.header.begin(), kBmpInfoHeaderSize, h);
  // The source header may declare a longer size, but only 40 bytes are written, so the size is set
  // anew. Height and compression follow for the same reason: rows go out bottom-up and without
  // masks, whatever the source had.
  plat::put_u32(h, kBmpInfoHeaderSize);
  plat::put_u32(h + 8, static_cast<uint32_t>(p.rows()));  // bottom-up
  plat::put_u32(h + 16, 0);
  plat::put_u32(h + 20, static_cast<uint32_t>(stride * rows));
  uint8_t* pixels = h + kBmpInfoHeaderSize;
  for (size_t y = 0; y < rows; ++y) {
    uint8_t* row = pixels + (rows - 1 - y) * stride;
    for (size_t x = 0; x < static_cast<size_t>(p.width); ++x) {
      const uint32_t c = rgb_rows[y * static_cast<size_t>(p.width) + x];
      const uint8_t r = static_cast<uint8_t>(c >> 16), g = static_cast<uint8_t>(c >> 8), b = static_cast<uint8_t>(c);
      if (p.bit_count == 16) {
        // Keeps the top 5 bits of each channel: 0xFF8000 becomes 31, 16, 0 and is stored as
        // 0x7E00.
        plat::put_u16(row + 2 * x, static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
      } else {
        uint8_t* at = row + x * (p.bit_count / 8);
        at[0] = b;
        at[1] = g;
        at[2] = r;
      }
    }
  }
  return out;
}

std::string WrapOverlayText(std::string_view text, int max_line_bytes) {
  const size_t max = static_cast<size_t>(std::max(0, max_line_bytes));
  std::string out;
  size_t line = 0;
  for (size_t pos = 0; pos < text.size();) {
    if (text.substr(pos, 2) == "\r\n") {
      out += "\r\n";
      pos += 2;
      line = 0;
      continue;
    }
    const size_t n = plat::char_length(plat::TextCode::Gbk, text, pos);
    // The test for line > 0 lets a character wider than the limit stand alone on its line instead
    // of adding empty lines. With a limit of 4, "abcde" becomes "abcd", a break and "e".
    if (line > 0 && line + n > max) {
      out += "\r\n";
      line = 0;
    }
    out += text.substr(pos, n);
    line += n;
    pos += n;
  }
  return out;
}

std::string PadOverlayText(std::string_view text) {
  const size_t n = text.size();
  const size_t spaces = n == 0 ? 0 : n <= 2 ? 3 : n <= 4 ? 2 : n <= 6 ? 1 : 0;
  return std::string(spaces, ' ') + std::string(text);
}

// The order matters: swapping first makes the widths meaningful, then the minimum grows the box to
// the right and down, and the bounds come last. Both rules can hold only if the bounds are at
// least w by h.
void AdjustTrackerRect(TrackRect& r, int w, int h, bool bounded, const TrackRect& b) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.right - r.left < w) r.right = r.left + w;
  if (r.bottom - r.top < h) r.bottom = r.top + h;
  if (!bounded) return;
  r.left = std::max(r.left, b.left);
  // Pushes the box back in at its minimum width rather than cutting it narrower: left -10, right
  // 30, w 40 and bounds 0 to 100 end as 0 to 40.
  if (r.right - w < b.left) r.right = b.left + w;
  if (r.left + w > b.right) r.left = b.right - w;
  r.right = std::min(r.right, b.right);
  r.top = std::max(r.top, b.top);
  if (r.bottom - h < b.top) r.bottom = b.top + h;
  if (r.top + h > b.bottom) r.top = b.bottom - h;
  r.bottom = std::min(r.bottom, b.bottom);
}
