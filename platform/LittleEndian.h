// Little-endian fields of files, records and packets, read and written byte
// by byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace plat {

inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t get_u32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A four-character code as its four bytes in reading order.
inline void put_fourcc(uint8_t* p, std::string_view code) { std::memcpy(p, code.data(), 4); }

inline bool is_fourcc(const uint8_t* p, std::string_view code) { return std::memcmp(p, code.data(), 4) == 0; }

}  // namespace plat
