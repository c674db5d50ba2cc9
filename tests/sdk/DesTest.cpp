/*
 * Checks the DES functions against published vectors, against a second implementation from a
 * system library and against properties of the cipher itself. The library works in place on blocks
 * of 8 bytes, so the tests keep the plain bytes apart and compare afterwards. The padding tests
 * build on this: a message is padded, enciphered, deciphered and stripped, and the padded length
 * tells how much room its buffer needs. Random input comes from fixed seeds, so a failing case
 * number can be repeated.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "DesOracle.h"
#include "sdk/util/Des.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(const char* text) {
  Bytes out;
  // The first test stops at the terminator before the second can read past it. A single digit left
  // at the end is ignored.
  for (size_t i = 0; text[i] && text[i + 1]; i += 2) {
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(text + i, 2), nullptr, 16)));
  }
  return out;
}

TEST(Des, PublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
      {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},  // "Now is t"
      {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
      {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
      {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "7359B2163E4EDC58"},
  };
  for (const Case& c : cases) {
    const Bytes key = hex(c.key);
    Bytes block = hex(c.plain);
    sol::des_encrypt(key.data(), block.data(), 1);
    EXPECT_EQ(block, hex(c.cipher)) << c.key << " " << c.plain;
    // Runs on the result of the step before, so the block has to return to the plain bytes.
    sol::des_decrypt(key.data(), block.data(), 1);
    EXPECT_EQ(block, hex(c.plain)) << c.key << " " << c.plain;
  }
}

TEST(Des, AgreesWithTheReferenceOnRandomKeysAndBlocks) {
  std::mt19937 rng(20240611);
  for (int i = 0; i < 2000; ++i) {
    uint8_t key[8], plain[8], want[8], got[8];
    for (auto& b : key) b = static_cast<uint8_t>(rng());
    for (auto& b : plain) b = static_cast<uint8_t>(rng());
    oracle::encrypt(key, plain, want);
    // The reference writes to a buffer of its own while the library overwrites its input, so each
    // run starts from a fresh copy.
    std::memcpy(got, plain, 8);
    sol::des_encrypt(key, got, 1);
    ASSERT_EQ(0, std::memcmp(got, want, 8)) << "case " << i;
    // Deciphers the random block itself rather than the result above, so errors that cancel out
    // between the two directions are still found.
    oracle::decrypt(key, plain, want);
    std::memcpy(got, plain, 8);
    sol::des_decrypt(key, got, 1);
    ASSERT_EQ(0, std::memcmp(got, want, 8)) << "case " << i;
  }
}

TEST(Des, ManyBlocksAreEachEnciphered) {
  std::mt19937 rng(7);
  Bytes key(8), data(2048);
  for (auto& b : key) b = static_cast<uint8_t>(rng());
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  Bytes work = data;
  sol::des_encrypt(key.data(), work.data(), 256);
  // The 2048 bytes are 256 blocks, and each must match the reference run on that block alone: no
  // block affects the next.
  for (size_t off = 0; off < data.size(); off += 8) {
    uint8_t want[8];
    oracle::encrypt(key.data(), data.data() + off, want);
    ASSERT_EQ(0, std::memcmp(work.data() + off, want, 8)) << off;
  }
  sol::des_decrypt(key.data(), work.data(), 256);
  EXPECT_EQ(work, data);
}

TEST(Des, ParityBitsAreIgnoredAndComplementationHolds) {
  std::mt19937 rng(11);
  for (int i = 0; i < 200; ++i) {
    uint8_t key[8], flipped[8], complement_key[8], plain[8], complement_plain[8];
    for (int j = 0; j < 8; ++j) {
      key[j] = static_cast<uint8_t>(rng());
      // DES ignores the lowest bit of every key byte, so flipping it at random must not change the
      // result. Its other property here is that complementing both key and plain block complements
      // the cipher block.
      flipped[j] = key[j] ^ static_cast<uint8_t>(rng() & 1);
      complement_key[j] = static_cast<uint8_t>(~key[j]);
      plain[j] = static_cast<uint8_t>(rng());
      complement_plain[j] = static_cast<uint8_t>(~plain[j]);
    }
    uint8_t a[8], b[8], c[8];
    std::memcpy(a, plain, 8);
    std::memcpy(b, plain, 8);
    std::memcpy(c, complement_plain, 8);
    sol::des_encrypt(key, a, 1);
    sol::des_encrypt(flipped, b, 1);
    sol::des_encrypt(complement_key, c, 1);
    ASSERT_EQ(0, std::memcmp(a, b, 8)) << "parity, case " << i;
    for (int j = 0; j < 8; ++j) ASSERT_EQ(c[j], static_cast<uint8_t>(~a[j])) << "complement, case " << i;
  }
}

TEST(Des, NullBufferOrNoBlocksChangesNothing) {
  const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t block[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  sol::des_encrypt(key, block, 0);
  sol::des_decrypt(key, block, -1);
  sol::des_encrypt(key, nullptr, 1);
  EXPECT_EQ(block[0], 9);
  // These variants return 1 when they did the work and 0 when there was no block or no buffer. The
  // last two calls undo each other, so the block is back to its nines.
  EXPECT_EQ(sol::DesEncryptEcb(key, block, 0), 0);
  EXPECT_EQ(sol::DesDecryptEcb(key, nullptr, 1), 0);
  EXPECT_EQ(sol::DesEncryptEcb(key, block, 1), 1);
  EXPECT_EQ(sol::DesDecryptEcb(key, block, 1), 1);
  EXPECT_EQ(block[7], 9);
}

TEST(DesPadding, PaddedLength) {
  // At least one byte is added, so a multiple of 8 grows by a whole block: 8 becomes 16. A
  // negative length gives 0, and so does INT32_MAX, whose padded length of 2147483648 does not fit
  // an int.
  const int cases[][2] = {{0, 8}, {1, 8}, {7, 8}, {8, 16}, {16, 24}, {17, 24}, {-1, 0}, {INT32_MAX, 0}};
  for (const auto& c : cases) EXPECT_EQ(sol::DesPaddedLength(c[0]), c[1]) << c[0];
}

TEST(DesPadding, EveryLengthComesBack) {
  const uint8_t key[8] = {'k', 'e', 'y', '-', 't', 'e', 's', 't'};
  for (int length = 1; length <= 33; ++length) {
    // The caller provides the room for the padding; the 8 bytes behind it show a write that goes
    // too far.
    Bytes buffer(sol::DesPaddedLength(length) + 8, 0xEE);  // guard bytes behind
    for (int i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(i * 37 + 1);
    const Bytes plain(buffer.begin(), buffer.begin() + length);
    ASSERT_EQ(sol::DesEncryptPadded(key, buffer.data(), length), 1);
    const int padded = sol::DesPaddedLength(length);
    EXPECT_EQ(buffer[padded], 0xEE) << "wrote past the padded size, length " << length;
    int got = -1;
    ASSERT_EQ(sol::DesDecryptUnpadded(key, buffer.data(), padded / 8, &got), 1) << length;
    EXPECT_EQ(got, length);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + length), plain);
    // Every padding byte is the complement of the last plain byte. The two can never be equal, so
    // the run of padding ends exactly where the message does and no length has to be stored.
    const uint8_t pad = static_cast<uint8_t>(~plain.back());
    for (int i = length; i < padded; ++i) EXPECT_EQ(buffer[i], pad) << length;
  }
}

TEST(DesPadding, EightBytesGetAWholeBlockOfPadding) {
  const uint8_t key[8] = {'k', 'v', 'x', 'y', 'z', '1', '2', '3'};
  // The last plain byte is 8, whose complement is 0xF7, so the second block is nothing but that
  // byte. The reference enciphers the same block, which checks the padding without using the
  // library's own deciphering.
  uint8_t buffer[16] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(sol::DesEncryptPadded(key, buffer, 8), 1);
  uint8_t second[8];
  std::memcpy(second, buffer + 8, 8);
  uint8_t want[8];
  const uint8_t padding[8] = {0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7};
  oracle::encrypt(key, padding, want);
  EXPECT_EQ(0, std::memcmp(second, want, 8));
  int length = 0;
  ASSERT_EQ(sol::DesDecryptUnpadded(key, buffer, 2, &length), 1);
  EXPECT_EQ(length, 8);
}

TEST(DesPadding, RefusedInputs) {
  const uint8_t key[8] = {};
  uint8_t one[8] = {0x42};
  EXPECT_EQ(sol::DesEncryptPadded(key, one, 0), 0) << "an empty input has no last byte";
  // A refused call must leave the buffer as it was.
  EXPECT_EQ(one[0], 0x42);
  EXPECT_EQ(sol::DesEncryptPadded(key, nullptr, 3), 0);
  EXPECT_EQ(sol::DesDecryptUnpadded(key, nullptr, 1, nullptr), 0);
  EXPECT_EQ(sol::DesDecryptUnpadded(key, one, 0, nullptr), 0);

  struct Case {
    const char* what;
    uint8_t plain[16];
  };
  // Plain forms, enciphered before the call.
  const Case bad[] = {
      {"byte before the run is not the complement", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x30, 0x30, 0x30, 0x30}},
      {"all bytes equal: the walk stops at the buffer", {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
  };
  // In the first case the run of 0x30 would have to follow its complement 0xCF, but the byte
  // before it is 12. In the second no byte differs from the last, so the search reaches the start
  // without finding an end.
  for (const Case& c : bad) {
    uint8_t buffer[16];
    std::memcpy(buffer, c.plain, 16);
    sol::des_encrypt(key, buffer, 2);
    // A value no call would return, to show that a refusal leaves the length alone. The buffer is
    // changed even so: deciphering comes before the padding check.
    int length = -5;
    EXPECT_EQ(sol::DesDecryptUnpadded(key, buffer, 2, &length), 0) << c.what;
    EXPECT_EQ(length, -5) << c.what;
    EXPECT_EQ(0, std::memcmp(buffer, c.plain, 16)) << "deciphered in place: " << c.what;
  }
  uint8_t buffer[8] = {};
  EXPECT_EQ(sol::DesDecryptUnpadded(key, buffer, 1, nullptr), 1) << "no out pointer: no padding check";
}

}  // namespace
