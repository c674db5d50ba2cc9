/*
 * Builds one lookup table per colour so that converting a pixel takes three lookups and two ORs.
 * The constructor fills the tables from the layout's masks, and Convert then only reads them.
 * Usable checks what the tables and the byte writing depend on; the constructor does not call it,
 * so a layout has to pass it beforehand.
 */
#include "ui/core/PixelLayout.h"

#include <bit>
#include <cstring>

namespace {

// Which bits of a mask are set: its lowest set bit and how many bits from
// there are set; {0, 0} for an empty mask or one with gaps.
struct MaskBits {
  int shift = 0;
  int width = 0;
};

// A mask of 0x07E0 gives shift 5 and width 6.
MaskBits Bits(uint32_t mask) {
  if (mask == 0) return {};
  const int shift = std::countr_zero(mask);
  const int width = std::countr_one(mask >> shift);
  // The sum is tested first because shifting a 32-bit value by 32 is undefined; a bit left above
  // the run means a gap.
  if (width + shift < 32 && (mask >> (shift + width)) != 0) return {};
  return {shift, width};
}

// An 8-bit component spread over `bits` bits (0 to 255 onto 0 to 2^bits - 1).
uint32_t Scale(uint32_t value, int bits) {
  const uint64_t top = (uint64_t{1} << bits) - 1;
  // Adding 127 rounds to the nearest step: 128 over 5 bits is (128 * 31 + 127) / 255 = 16, and 255
  // gives the full 31.
  return static_cast<uint32_t>((value * top + 127) / 255);
}

void Fill(std::array<uint32_t, 256>& table, uint32_t mask) {
  const MaskBits b = Bits(mask);
  for (uint32_t v = 0; v < 256; ++v) table[v] = b.width == 0 ? 0 : Scale(v, b.width) << b.shift;
}

}  // namespace

bool PixelLayout::Usable() const {
  if (bits_per_pixel != 16 && bits_per_pixel != 24 && bits_per_pixel != 32) return false;
  if (scanline_pad != 8 && scanline_pad != 16 && scanline_pad != 32) return false;
  const uint64_t room = (uint64_t{1} << bits_per_pixel) - 1;
  for (uint32_t m : {red_mask, green_mask, blue_mask}) {
    if (Bits(m).width == 0 || (m & ~room) != 0) return false;
  }
  // Overlapping masks would let the ORed shares of two colours change each other in Convert.
  return (red_mask & green_mask) == 0 && (red_mask & blue_mask) == 0 && (green_mask & blue_mask) == 0;
}

bool PixelLayout::SameAsSource() const {
  return bits_per_pixel == 32 && lsb_first && red_mask == 0xFF0000 && green_mask == 0x00FF00 &&
         blue_mask == 0x0000FF;
}

size_t PixelLayout::Stride(int width) const {
  if (width <= 0 || width > (1 << 16) || !Usable()) return 0;
  const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(bits_per_pixel);
  const size_t pad = static_cast<size_t>(scanline_pad);
  // Rounds up to whole pad units: 5 pixels of 24 bits are 120 bits, padded to 128, so 16 bytes.
  return (bits + pad - 1) / pad * pad / 8;
}

PixelConverter::PixelConverter(const PixelLayout& layout) : layout_(layout), copy_(layout.SameAsSource()) {
  Fill(red_, layout.red_mask);
  Fill(green_, layout.green_mask);
  Fill(blue_, layout.blue_mask);
}

void PixelConverter::Convert(const uint8_t* source, ptrdiff_t source_stride, int width, int height,
                             uint8_t* target, ptrdiff_t target_stride) const {
  const int bytes = layout_.BytesPerPixel();
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = source + y * source_stride;
    uint8_t* d = target + y * target_stride;
    if (copy_) {
      std::memcpy(d, s, static_cast<size_t>(width) * 4);
      continue;
    }
    for (int x = 0; x < width; ++x, s += 4, d += bytes) {
      const uint32_t v = blue_[s[0]] | green_[s[1]] | red_[s[2]];
      for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (layout_.lsb_first ? i : bytes - 1 - i);
        d[i] = static_cast<uint8_t>(v >> shift);
      }
    }
  }
}
