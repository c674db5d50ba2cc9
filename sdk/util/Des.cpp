// DES from the standard's tables. Bit permutations are done by lookup on
// each input byte; the S-boxes are merged with the permutation P.
#include "sdk/util/Des.h"

#include <climits>

namespace sol {
namespace {

// Bits are numbered from 1 at the most significant end, as the standard
// numbers them; each entry names the input bit that lands at that output.
constexpr uint8_t kInitialPermutation[64] = {
    58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// Each group of six takes four consecutive bits plus the neighbour on either side, wrapping round
// the ends: 32 1 2 3 4 5, then 4 5 6 7 8 9.
constexpr uint8_t kExpansion[48] = {
    32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

constexpr uint8_t kPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                      2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// No entry is a multiple of 8, which is how the parity bits drop out. The first 28 entries fill c
// in make_schedule, the last 28 fill d.
constexpr uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// The first 24 entries are all 28 or less and so draw on c alone; the last 24 draw on d alone.
constexpr uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations per round. They add up to 28, so c and d end the schedule where they began.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S-boxes, each as 4 rows of 16 columns.
constexpr uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,  13, 1,  10, 6, 12, 11,
     9,  5,  3,  8, 4,  1,  14, 8,  13, 6,  2,  11, 15, 12, 9, 7,  3, 10, 5,  0,  15, 12, 8,  2,  4,  9, 1,  7,
     5,  11, 3,  14, 10, 0, 6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4,  9,  7, 2,  13, 12, 0, 5,  10, 3,  13, 4,  7,  15, 2,  8,  14, 12, 0, 1,  10,
     6,  9,  11, 5,  0,  14, 7,  11, 10, 4, 13, 1,  5,  8, 12, 6,  9,  3,  2,  15, 13, 8,  10, 1,  3,  15, 4,  2,
     11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8, 13, 7,  0,  9,  3,  4, 6,  10, 2,  8, 5, 14,
     12, 11, 15, 1,  13, 6,  4,  9, 8,  15, 3,  0,  11, 1,  2,  12, 5,  10, 14, 7, 1,  10, 13, 0,  6,  9, 8, 7,
     4,  15, 14, 3,  11, 5,  2,  12},
    {7,  13, 14, 3,  0,  6,  9, 10, 1, 2,  8,  5,  11, 12, 4,  15, 13, 8,  11, 5, 6, 15, 0,  3, 4, 7,  2,  12,
     1,  10, 14, 9,  10, 6,  9, 0,  12, 11, 7, 13, 15, 1, 3,  14, 5,  2,  8,  4, 3, 15, 0,  6, 10, 1, 13, 8,
     9,  4,  5,  11, 12, 7,  2, 14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,  13, 1,  5, 0,  15, 10,
     3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7,  8,  15, 9, 12, 5,  6,  3,  0,  14, 11, 8,  12, 7,  1, 14, 2,  13,
     6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3,  4,  14, 7,  5, 11, 10, 15, 4,  2,  7,  12, 9,  5,  6,  1, 13, 14,
     0,  11, 3,  8,  9, 14, 15, 5,  2,  8,  12, 3,  7,  0,  4, 10, 1,  13, 11, 6,  4,  3,  2,  12, 9,  5, 15, 10,
     11, 14, 1,  7,  6, 0,  8,  13},
    {4,  11, 2,  14, 15, 0,  8,  13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0, 11, 7,  4,  9, 1, 10, 14, 3,  5,  12,
     2,  15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6,  8,  0,  5, 9,  2,  6,  11, 13, 8, 1, 4,  10, 7,
     9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4,  6, 15, 11, 1,  10, 9,  3,  14, 5,  0,  12, 7, 1,  15, 13, 8, 10, 3,  7, 4,  12, 5,  6,  11,
     0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6,  10, 13, 15, 3,  5, 8, 2,  1,  14, 7,  4, 10, 8,  13,
     15, 12, 9,  0,  3, 5,  6,  11}};

// A bit permutation (or selection) from `in_bits` to `out_bits` bits,
// right-aligned in a 64-bit value, done as one lookup per input byte.
class BitPermutation {
 public:
  // Map entries run from 1 to in_bits, which must be a multiple of 8 and at most 64 to fit table_.
  // The map is only read here, so it may be a temporary.
  BitPermutation(const uint8_t* map, int out_bits, int in_bits) : in_bytes_(in_bits / 8) {
    for (int byte = 0; byte < in_bytes_; ++byte) {
      for (int value = 0; value < 256; ++value) {
        uint64_t out = 0;
        for (int j = 0; j < out_bits; ++j) {
          const int source = map[j] - 1;  // 0-based, from the most significant end
          if (source / 8 != byte) continue;
          // With kInitialPermutation, j = 0 has entry 58, so source is 57: byte 7, mask 0x40,
          // output bit 63.
          if (value & (0x80 >> (source % 8))) out |= uint64_t{1} << (out_bits - 1 - j);
        }
        table_[byte][value] = out;
      }
    }
  }

  // Each output bit has exactly one source byte, so the partial results never overlap and OR joins
  // them. Input bits above in_bits are ignored.
  uint64_t operator()(uint64_t in) const {
    uint64_t out = 0;
    for (int byte = 0; byte < in_bytes_; ++byte) {
      out |= table_[byte][(in >> (8 * (in_bytes_ - 1 - byte))) & 0xFF];
    }
    return out;
  }

 private:
  int in_bytes_;
  uint64_t table_[8][256];
};

// Everything derived from the constant tables, about 80 KB in all. It depends on no key, so one
// instance serves every call.
struct Tables {
  BitPermutation initial{kInitialPermutation, 64, 64};
  BitPermutation final_{inverse(kInitialPermutation).data(), 64, 64};
  BitPermutation expansion{kExpansion, 48, 32};
  BitPermutation choice1{kPermutedChoice1, 56, 64};
  BitPermutation choice2{kPermutedChoice2, 48, 56};
  uint32_t sp[8][64];  // S-box i applied to a 6-bit value, then P

  Tables() {
    const BitPermutation p(kPermutation, 32, 32);
    for (int box = 0; box < 8; ++box) {
      for (int v = 0; v < 64; ++v) {
        // The outer two bits pick the row and the middle four the column. For v = 45 (101101) the
        // row is 3 and the column 6, which in the first box holds 1.
        const int row = ((v >> 4) & 2) | (v & 1);
        const int column = (v >> 1) & 0xF;
        const uint32_t s = kSBoxes[box][row * 16 + column];
        // Box 0 fills the top nibble and box 7 the lowest. Applying P here saves a permutation per
        // round: that 1 from box 0 becomes 1 << 28, input bit 4 of P, which lands at output 31, so
        // sp[0][45] is 2.
        sp[box][v] = static_cast<uint32_t>(p(uint64_t{s} << (28 - 4 * box)));
      }
    }
  }

  // Turns "output j comes from map[j]" round: entry 58 at index 0 gives out[57] = 1. The map must
  // hold each of 1 to 64 once, or some outputs would stay 0, which is no valid entry.
  static std::array<uint8_t, 64> inverse(const uint8_t (&map)[64]) {
    std::array<uint8_t, 64> out{};
    for (int j = 0; j < 64; ++j) out[map[j] - 1] = static_cast<uint8_t>(j + 1);
    return out;
  }
};

// Built on the first call; the language makes that initialisation safe between threads, and
// afterwards the tables are only read, so no lock is needed.
const Tables& tables() {
  static const Tables t;
  return t;
}

uint64_t load(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  return v;
}

void store(uint64_t v, uint8_t* p) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

struct KeySchedule {
  uint64_t subkey[16];  // 48 bits each
};

// Subkeys are stored in enciphering order; crypt reads them backwards to decipher.
KeySchedule make_schedule(const Tables& t, const uint8_t* key) {
  KeySchedule ks{};
  const uint64_t cd = t.choice1(load(key));
  uint32_t c = static_cast<uint32_t>(cd >> 28) & 0xFFFFFFF;
  uint32_t d = static_cast<uint32_t>(cd) & 0xFFFFFFF;
  for (int round = 0; round < 16; ++round) {
    const int n = kShifts[round];
    // A rotation within 28 bits held in a 32-bit word. The mask clears the bits shifted past the
    // top, which would otherwise spill into later rounds and into c's half of the joined value.
    c = ((c << n) | (c >> (28 - n))) & 0xFFFFFFF;
    d = ((d << n) | (d >> (28 - n))) & 0xFFFFFFF;
    ks.subkey[round] = t.choice2((uint64_t{c} << 28) | d);
  }
  return ks;
}

// Both directions share this code: a Feistel round undoes itself when given the same subkey, so
// only the subkey order differs. Each block is handled alone, so equal blocks give equal results.
void crypt(const uint8_t* key, uint8_t* buffer, int blocks, bool decrypt) {
  if (key == nullptr || buffer == nullptr || blocks <= 0) return;
  const Tables& t = tables();
  const KeySchedule ks = make_schedule(t, key);
  for (int b = 0; b < blocks; ++b) {
    // Widened before multiplying, so that the offset of a high block number does not overflow an
    // int.
    uint8_t* block = buffer + static_cast<size_t>(b) * kDesBlockSize;
    const uint64_t in = t.initial(load(block));
    uint32_t left = static_cast<uint32_t>(in >> 32);
    uint32_t right = static_cast<uint32_t>(in);
    for (int round = 0; round < 16; ++round) {
      const uint64_t x = t.expansion(right) ^ ks.subkey[decrypt ? 15 - round : round];
      uint32_t f = 0;
      // Box 0 takes the top six of the 48 bits (shift 42), box 7 the lowest six (shift 0).
      for (int box = 0; box < 8; ++box) f |= t.sp[box][(x >> (42 - 6 * box)) & 0x3F];
      const uint32_t next = left ^ f;
      left = right;
      right = next;
    }
    // Right goes on top because the last round's swap has to be undone; without this, running the
    // subkeys backwards would not restore the input.
    store(t.final_((uint64_t{right} << 32) | left), block);
  }
}

}  // namespace

void des_encrypt(const uint8_t* key, uint8_t* buffer, int blocks) { crypt(key, buffer, blocks, false); }
void des_decrypt(const uint8_t* key, uint8_t* buffer, int blocks) { crypt(key, buffer, blocks, true); }

// The arguments are checked here as well because des_encrypt returns nothing and could not report
// that it did no work.
int DesEncryptEcb(const uint8_t* key, uint8_t* buffer, int blocks) {
  if (key == nullptr || buffer == nullptr || blocks <= 0) return 0;
  des_encrypt(key, buffer, blocks);
  return 1;
}

int DesDecryptEcb(const uint8_t* key, uint8_t* buffer, int blocks) {
  if (key == nullptr || buffer == nullptr || blocks <= 0) return 0;
  des_decrypt(key, buffer, blocks);
  return 1;
}

int DesPaddedLength(int length) {
  if (length < 0 || length > INT_MAX - 8) return 0;
  // A length of 13 gives 16, and 16 gives 24: a full block is added when the data already ends on
  // a boundary.
  return length / 8 * 8 + 8;
}

int DesEncryptPadded(const uint8_t* key, uint8_t* buffer, int length) {
  if (key == nullptr || buffer == nullptr || length < 1) return 0;
  const int padded = DesPaddedLength(length);
  if (padded == 0) return 0;
  // A byte never equals its own complement, so the padding always differs from the data byte
  // before it. Data ending in 0x41 is padded with 0xBE.
  const auto pad = static_cast<uint8_t>(~buffer[length - 1]);
  for (int i = length; i < padded; ++i) buffer[i] = pad;
  des_encrypt(key, buffer, padded / 8);
  return 1;
}

int DesDecryptUnpadded(const uint8_t* key, uint8_t* buffer, int blocks, int* data_length) {
  // The upper limit keeps blocks * 8 within an int.
  if (key == nullptr || buffer == nullptr || blocks <= 0 || blocks > INT_MAX / 8) return 0;
  // Done before the padding check, so the buffer holds deciphered bytes even when that check
  // returns 0.
  des_decrypt(key, buffer, blocks);
  if (data_length == nullptr) return 1;
  const int size = blocks * 8;
  const uint8_t pad = buffer[size - 1];
  int i = size - 1;
  while (i >= 0 && buffer[i] == pad) --i;
  // i is -1 when every byte is the same, so it is tested before it is used as an index. For 41
  // followed by seven BE, i stops at 0 and the length is 1.
  if (i < 0 || buffer[i] != static_cast<uint8_t>(~pad)) return 0;
  *data_length = i + 1;
  return 1;
}

}  // namespace sol
