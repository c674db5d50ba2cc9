/*
 * Enciphers byte buffers in place with DES and converts, stretches and presents pictures. The DES
 * entry points all end in DesBlocks; the padded pair adds and finds the padding around it. The
 * picture functions share CopyBitmap as their one stretching step: LoadBitmapPicture and
 * PresentBitmap size a fresh picture first and let it fill the pixels. No state is kept between
 * calls.
 */
#include "client/unreached/ClientUtil.h"

#include <nettle/des.h>

#include <algorithm>
#include <climits>

#include "ui/core/BmpPicture.h"

namespace {

constexpr int kBlock = 8;

// The key schedule lives on the stack, and source and destination are the same buffer, which
// nettle allows. In ECB mode each block is handled by itself, so equal blocks give equal results.
int DesBlocks(const uint8_t* key, uint8_t* buffer, int blocks, bool encipher) {
  if (key == nullptr || buffer == nullptr || blocks <= 0) return 0;
  des_ctx ctx;
  // des_set_key answers 0 for the weak keys but sets them up all the same;
  // a caller's key is taken as it is.
  des_set_key(&ctx, key);
  const size_t length = static_cast<size_t>(blocks) * kBlock;
  if (encipher) {
    des_encrypt(&ctx, length, buffer, buffer);
  } else {
    des_decrypt(&ctx, length, buffer, buffer);
  }
  return 1;
}

// The cast drops the fraction, so 239.945 becomes 239; clamping first keeps the conversion to a
// byte within range.
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

int DesEncryptEcb(const uint8_t* key, uint8_t* buffer, int blocks) { return DesBlocks(key, buffer, blocks, true); }

int DesDecryptEcb(const uint8_t* key, uint8_t* buffer, int blocks) { return DesBlocks(key, buffer, blocks, false); }

// A length of 10 gives 16, and 16 gives 24, since a full last block still gets a whole block of
// padding. The test compares block counts before multiplying, so the sum cannot overflow.
int DesPaddedLength(int length) {
  if (length < 0 || length / kBlock > (INT_MAX - kBlock) / kBlock) return 0;
  return length / kBlock * kBlock + kBlock;
}

int DesEncryptPadded(const uint8_t* key, uint8_t* buffer, int length) {
  if (key == nullptr || buffer == nullptr || length < 1) return 0;
  const int padded = DesPaddedLength(length);
  if (padded == 0) return 0;
  // The complement differs from the last data byte in every bit, so the end of the data stays
  // recognisable whatever that byte is. Data ending in 0x43 is padded with 0xBC.
  const auto pad = static_cast<uint8_t>(~buffer[length - 1]);
  std::fill(buffer + length, buffer + padded, pad);
  return DesEncryptEcb(key, buffer, padded / kBlock);
}

// For one block holding three data bytes, the last 0x43, and five bytes of 0xBC, the walk starts
// at index 7 and stops at index 2; 0x43 is the complement of 0xBC, so the length is 3. When the
// padding check fails, the buffer has already been deciphered.
int DesDecryptUnpadded(const uint8_t* key, uint8_t* buffer, int blocks, int* data_length) {
  if (DesDecryptEcb(key, buffer, blocks) == 0) return 0;
  if (data_length == nullptr) return 1;
  const size_t size = static_cast<size_t>(blocks) * kBlock;
  const uint8_t pad = buffer[size - 1];
  size_t i = size - 1;
  while (i > 0 && buffer[i] == pad) --i;
  // If the whole buffer is one repeated byte, the walk ends at index 0 on the padding byte itself,
  // and this test rejects it.
  if (buffer[i] != static_cast<uint8_t>(~pad)) return 0;
  *data_length = static_cast<int>(i + 1);
  return 1;
}

void RgbToUyvy(const uint8_t* rgb, int width, int height, int rgb_stride, uint8_t* out, int out_stride) {
  if (rgb == nullptr || out == nullptr) return;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = rgb + static_cast<ptrdiff_t>(y) * rgb_stride;
    uint8_t* d = out + static_cast<ptrdiff_t>(y) * out_stride;
    for (int x = 0; x < width; ++x, s += 3, d += 2) {
      const double r = s[0], g = s[1], b = s[2];
      // U comes from the even pixel alone and V from the odd one beside it, without averaging. A
      // pure red pair (255, 0, 0) gives U = 90 and V = 239.
      d[0] = (x % 2 == 0) ? Clamp(-0.148 * r - 0.291 * g + 0.439 * b + 128)
                          : Clamp(0.439 * r - 0.368 * g - 0.071 * b + 128);
      d[1] = Clamp(0.257 * r + 0.504 * g + 0.098 * b + 16);
    }
  }
}

TargetPicture LoadBitmapPicture(const std::string& path, int width, int height) {
  BmpPicture bmp;
  if (ReadBmpFile(path, bmp) != BmpError::None) return {};
  TargetPicture own;
  own.width = bmp.width;
  own.height = bmp.rows();
  own.pixels.resize(static_cast<size_t>(own.stride()) * static_cast<size_t>(own.height));
  for (int y = 0; y < own.height; ++y) {
    uint8_t* d = own.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(own.stride());
    for (int x = 0; x < own.width; ++x, d += 4) {
      const uint32_t rgb = BmpPixel(bmp, x, y);
      // The low byte of the pixel value goes to the blue place, the next to green and the third to
      // red; alpha is set opaque.
      d[0] = static_cast<uint8_t>(rgb);
      d[1] = static_cast<uint8_t>(rgb >> 8);
      d[2] = static_cast<uint8_t>(rgb >> 16);
      d[3] = 255;
    }
  }
  // Both sizes 0 keep the file's size. Just one of them 0 is no request for proportional scaling:
  // it falls through to the empty picture below.
  if ((width == 0 && height == 0) || (width == own.width && height == own.height)) return own;
  if (width <= 0 || height <= 0) return {};
  TargetPicture sized;
  sized.width = width;
  sized.height = height;
  sized.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  CopyBitmap(own, sized);
  return sized;
}

bool CopyBitmap(const TargetPicture& source, TargetPicture& target, int x, int y, int width, int height) {
  if (source.empty() || target.empty()) return false;
  if (width == 0 && height == 0) {
    width = source.width - x;
    height = source.height - y;
  }
  // The area is checked by subtracting from the source's size, so that x + width is never formed
  // and cannot overflow.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > source.width - width || y > source.height - height) {
    return false;
  }
  for (int ty = 0; ty < target.height; ++ty) {
    // The quotient stays below height because ty is below target.height, so sy stays inside the
    // area. Stretching 2 rows onto 4 reads rows 0, 0, 1, 1; the 64-bit product keeps large
    // pictures from overflowing.
    const int sy = y + static_cast<int>(static_cast<int64_t>(ty) * height / target.height);
    const uint8_t* srow = source.pixels.data() + static_cast<size_t>(sy) * static_cast<size_t>(source.stride());
    uint8_t* d = target.pixels.data() + static_cast<size_t>(ty) * static_cast<size_t>(target.stride());
    for (int tx = 0; tx < target.width; ++tx, d += 4) {
      const int sx = x + static_cast<int>(static_cast<int64_t>(tx) * width / target.width);
      std::copy_n(srow + static_cast<size_t>(sx) * 4, 4, d);
    }
  }
  return true;
}

bool PresentBitmap(const SolVideoTarget& target, const TargetPicture& picture) {
  if (target.get_size == nullptr || target.present == nullptr || picture.empty()) return false;
  int32_t width = 0, height = 0;
  target.get_size(target.context, &width, &height);
  if (width <= 0 || height <= 0) return false;
  TargetPicture sized;
  sized.width = width;
  sized.height = height;
  sized.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  CopyBitmap(picture, sized);
  // The pixels belong to the local picture and are freed when this function returns.
  target.present(target.context, sized.pixels.data(), width, height, sized.stride());
  return true;
}

// The result is 64 bits wide so that -1 stays distinct from every 32-bit pixel value. The colour
// is laid out as one B, G, R, A pixel, converted, and its bytes are put together again in the
// layout's byte order.
int64_t ColourMatch(const PixelLayout& layout, uint32_t colour) {
  if (colour == 0xFFFFFFFFu || !layout.Usable()) return -1;
  const uint8_t source[4] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                             static_cast<uint8_t>(colour), 255};
  uint8_t pixel[4] = {};
  PixelConverter(layout).Convert(source, 4, 1, 1, pixel, 4);
  const int bytes = layout.BytesPerPixel();
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    // With two bytes a pixel the shifts are 0 and 8 when the low byte comes first, else 8 and 0.
    const int shift = layout.lsb_first ? 8 * i : 8 * (bytes - 1 - i);
    value |= static_cast<uint32_t>(pixel[i]) << shift;
  }
  // Only the colour's bits (not a 32-bit pixel's unused byte).
  return value & (layout.red_mask | layout.green_mask | layout.blue_mask);
}
