// Small free functions of the client: DES in ECB mode with the padded
// forms (nettle's DES, not a cipher of our own), and picture utilities for
// our video targets (pictures of packed 32-bit pixels, bytes B, G, R, A, as
// the device library presents them; see solbrin/VideoTarget.h). Nothing in
// the client calls them yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solbrin/VideoTarget.h"
#include "ui/core/PixelLayout.h"

// ---- DES -----------------------------------------------------------------------

// Enciphers or deciphers `blocks` 8-byte blocks in place with the 8-byte key
// (parity bits ignored). 0 for a null key or buffer or a count of 0 or
// less, else 1. Each call has its own key schedule, so calls may overlap.
int DesEncryptEcb(const uint8_t* key, uint8_t* buffer, int blocks);
int DesDecryptEcb(const uint8_t* key, uint8_t* buffer, int blocks);

// The room a padded buffer of `length` bytes needs: length / 8 * 8 + 8
// (always at least one byte of padding); 0 for a negative length or one
// whose padded size does not fit an int.
int DesPaddedLength(int length);

// Fills bytes length .. DesPaddedLength(length) - 1 with the bitwise
// complement of the last data byte and enciphers the whole. The buffer must
// hold DesPaddedLength(length) bytes. 0 (buffer untouched) for a null key or
// buffer or a length below 1, else 1.
int DesEncryptPadded(const uint8_t* key, uint8_t* buffer, int length);

// Deciphers `blocks` blocks in place. Without `data_length`: 1. With it the
// last byte is the padding byte; the run of bytes equal to it is walked
// back (never before the buffer) and the byte where it stops must be the
// padding byte's complement: *data_length = that byte's index + 1 and 1,
// else 0 (*data_length left alone). 0 for a null key or buffer or a count
// of 0 or less.
int DesDecryptUnpadded(const uint8_t* key, uint8_t* buffer, int blocks, int* data_length);

// ---- Pictures ------------------------------------------------------------------

// A picture in the layout the device library presents to video targets:
// width x height packed 32-bit pixels, bytes B, G, R, A (alpha 255), rows
// top down without padding.
struct TargetPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  int stride() const { return width * 4; }
  bool empty() const { return width <= 0 || height <= 0; }
};

// Rows of 3-byte pixels (red, green, blue) into 2 bytes a pixel, UYVY
// order: Y = 0.257 R + 0.504 G + 0.098 B + 16 in the second byte of each
// pixel, the first U = -0.148 R - 0.291 G + 0.439 B + 128 for even pixels
// and V = 0.439 R - 0.368 G - 0.071 B + 128 for odd ones; each value
// clamped to 0..255 and truncated. `out` holds width * 2 bytes a row.
void RgbToUyvy(const uint8_t* rgb, int width, int height, int rgb_stride, uint8_t* out, int out_stride);

// A true-colour BMP file as a target picture, stretched to width x height
// (0, 0: its own size). An empty picture when the file cannot be read.
TargetPicture LoadBitmapPicture(const std::string& path, int width = 0, int height = 0);

// Stretches the area of `source` from (x, y) of width x height (0, 0: to
// its bottom right) onto the whole of `target` (nearest pixel). False, and
// the target untouched, for an empty picture or an area outside the source.
bool CopyBitmap(const TargetPicture& source, TargetPicture& target, int x = 0, int y = 0, int width = 0,
                int height = 0);

// Hands the picture to a video target as the library hands it its
// pictures: stretched to the size the target answers, then presented.
// False when the target has no callbacks or no size, or the picture is
// empty.
bool PresentBitmap(const SolVideoTarget& target, const TargetPicture& picture);

// The pixel value a colour (0x00BBGGRR, red in the low byte) has in a
// window's pixel layout; -1 for the colour 0xFFFFFFFF or a layout that
// cannot be filled.
int64_t ColourMatch(const PixelLayout& layout, uint32_t colour);
