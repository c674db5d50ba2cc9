// DES block cipher (FIPS 46-3) in ECB mode, with the padded forms.
//
// A small static library (`soldes`) of its own, so that the device library
// and the client can both link it. Blocks are 8 bytes taken in order, the
// first byte most significant, as in the standard's test vectors. Keys are
// 8 bytes; the low bit of each key byte (its parity bit) is ignored. Every
// call derives its own key schedule and keeps no state, so calls may run at
// the same time on any threads with different keys and directions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sol {

inline constexpr size_t kDesKeySize = 8;
inline constexpr size_t kDesBlockSize = 8;

using DesKey = std::array<uint8_t, kDesKeySize>;

// Enciphers or deciphers `blocks` 8-byte blocks in place. Nothing happens
// for a null key or buffer or a count of 0 or less.
void des_encrypt(const uint8_t* key, uint8_t* buffer, int blocks);
void des_decrypt(const uint8_t* key, uint8_t* buffer, int blocks);

// The same with a result: 0 for a null key or buffer or a count of 0 or
// less, else 1.
int DesEncryptEcb(const uint8_t* key, uint8_t* buffer, int blocks);
int DesDecryptEcb(const uint8_t* key, uint8_t* buffer, int blocks);

// The room a padded buffer of `length` data bytes needs: length / 8 * 8 + 8
// (there is always at least one byte of padding). 0 for a negative length
// or one whose padded size does not fit an int.
int DesPaddedLength(int length);

// Pads `length` data bytes with 1 to 8 bytes, each the bitwise complement
// of the last data byte, up to DesPaddedLength(length), and enciphers the
// whole. The buffer must hold DesPaddedLength(length) bytes. 0 (buffer
// untouched) for a null key or buffer or a length below 1, else 1.
int DesEncryptPadded(const uint8_t* key, uint8_t* buffer, int length);

// Deciphers `blocks` blocks in place. Without `data_length` the result is 1.
// With it, the padding is checked: the last byte is the padding value, the
// run of bytes equal to it is walked back (never before the buffer) and the
// byte where the run stops must be the complement of the padding value;
// then *data_length is that byte's index + 1 and the result 1, else 0 and
// *data_length is left alone. 0 for a null key or buffer or a count of 0 or
// less.
int DesDecryptUnpadded(const uint8_t* key, uint8_t* buffer, int blocks, int* data_length);

}  // namespace sol
