// Helpers of the player engine tests: record fixtures of a size that plays
// in a moment, a checksum of pictures and the G.711 µ-law expansion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testbed/RecordFixture.h"
#include "tests/sdk/RecordTestUtil.h"

namespace player_test {

// 352x288, 25 fps, 50 frames (2 s): key frames every `gop` frames.
inline fixture::ClipSpec short_clip(int gop = 25) { return fixture::ClipSpec{352, 288, 25, 50, gop}; }

inline fixture::RecordSpec record_spec(int gop = 25, const std::string& password = "") {
  fixture::RecordSpec spec;
  spec.clip = short_clip(gop);
  spec.password = password;
  return spec;
}

// FNV-1a over bytes.
inline uint64_t checksum(const uint8_t* data, size_t size, uint64_t hash = 1469598103934665603ull) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
  return hash;
}

// G.711 µ-law to a 16-bit sample.
inline int16_t mulaw_to_linear(uint8_t code) {
  code = static_cast<uint8_t>(~code);
  const int exponent = (code >> 4) & 7;
  const int mantissa = code & 0x0F;
  const int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
  return static_cast<int16_t>((code & 0x80) ? -magnitude : magnitude);
}

// The record header's password field for a typed password.
inline sol::DesKey frame_key(const std::string& typed) {
  uint8_t bytes[8] = {};
  for (size_t i = 0; i < typed.size() && i < 8; ++i) bytes[i] = static_cast<uint8_t>(typed[i]);
  return sol::encipher_record_password(bytes);
}

// A record file with `audio` µ-law chunks and `texts` text chunks of
// `text_size` bytes and no video (written with the device library's writer).
inline void write_without_video(const std::string& file, int audio, int texts, size_t text_size = 512) {
  using namespace record_test;
  sol::AviWriterContext* w = sol::aviWriter_open(params(file, 0, audio > 0 ? 1 : 0, texts > 0 ? 1 : 0));
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < audio; ++i) ASSERT_EQ(put_chunk(w, sol::kAviChunkAudio, 0, pattern(1000, uint8_t(i))), 1000);
  for (int i = 0; i < texts; ++i) {
    ASSERT_EQ(put_chunk(w, sol::kAviChunkText, 0, pattern(text_size, uint8_t(i))), int32_t(text_size));
  }
  ASSERT_EQ(sol::aviWriter_free(w), 0);
}

}  // namespace player_test
