// Byte helpers of the simulated recorder's areas: command packets ("ub",
// u16 type, u16 payload length, payload), fields little-endian.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "testbed/SessionPeer.h"

namespace soltest::sim {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kHeader = 6;  // of a command packet

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A packet of `size` bytes with the header filled and the rest zero.
inline Bytes packet(uint16_t type, size_t size) { return command_packet(type, Bytes(size - kHeader, 0)); }

inline void put_text(Bytes& b, size_t at, const std::string& text, size_t max) {
  std::memcpy(b.data() + at, text.data(), std::min(text.size(), max));
}

}  // namespace soltest::sim
