/*
 * Turns the raw text and G-sensor payload of a record into typed values, and splits a GPRMC
 * sentence into its fields. DecodeTextPayload takes the sentence as far as its first zero byte,
 * then the little-endian numbers and samples at their fixed places; ParseGprmc works on such a
 * sentence as a separate step. Results are built aside or after the size checks, so a refused
 * input leaves the caller's output untouched.
 */
#include "recordtext/RecordText.h"

#include <algorithm>
#include <cstring>

namespace recordtext {
namespace {

uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t get_u32(const uint8_t* p) {
  // Each byte is widened before its shift, since moving an int up by 24 bits would reach the sign
  // bit.
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

std::string_view GpsText(const uint8_t* payload, size_t size) {
  if (payload == nullptr) return {};
  const auto* text = reinterpret_cast<const char*>(payload);
  const size_t limit = std::min(size, kGpsTextSize);
  const void* zero = std::memchr(text, 0, limit);
  return std::string_view(text, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text) : limit);
}

bool DecodeGSensorSamples(const uint8_t* block, size_t size, GSensorSamples* out) {
  if (block == nullptr || out == nullptr || size < kGSensorBlockSize) return false;
  for (size_t k = 0; k < kGSensorSamples; ++k) {
    const uint8_t* s = block + kGSensorSampleSize * k;
    GSensorSample& g = (*out)[k];
    g.seconds = static_cast<int32_t>(get_u32(s));
    g.milliseconds = static_cast<int32_t>(get_u32(s + 4));
    // The cast to int16_t restores the sign: bytes FF FF read as 65535 and become -1. Bytes 8 and
    // 9 of the sample are not read.
    g.x = static_cast<int16_t>(get_u16(s + 10));
    g.y = static_cast<int16_t>(get_u16(s + 12));
    g.z = static_cast<int16_t>(get_u16(s + 14));
  }
  return true;
}

bool DecodeTextPayload(const uint8_t* payload, size_t size, TextPayload* out) {
  if (payload == nullptr || out == nullptr || size < kTextPayloadMinSize) return false;
  TextPayload r;
  r.gprmc = std::string(GpsText(payload, size));
  r.check = get_u32(payload + kCheckValueAt);
  r.sample_time = get_u32(payload + kSampleTimeAt);
  DecodeGSensorSamples(payload + kGSensorAt, size - kGSensorAt, &r.samples);
  *out = std::move(r);
  return true;
}

std::string ConvertCoordinate(std::string_view field) {
  const size_t point = field.find('.');
  if (point == std::string_view::npos || point < 2) return std::string(field);
  // The point moves two digits to the left and no digit changes: "2232.1234" is put together from
  // "22", ".", "32" and "1234" as "22.321234".
  std::string out(field.substr(0, point - 2));
  out += '.';
  out += field.substr(point - 2, 2);
  out += field.substr(point + 1);
  return out;
}

int ParseGprmc(std::string_view text, GprmcFields& fields) {
  if (text.size() > kGprmcMaxLength || text.size() < kGprmcMinLength) return -1;
  if (text.substr(0, 6) != "$GPRMC") return -1;
  GprmcFields parsed;
  size_t start = 0;
  for (size_t i = 0; i <= kGprmcVariation; ++i) {
    const size_t comma = text.find(',', start);
    // Each field up to kGprmcVariation must end with a comma, but may be empty.
    if (comma == std::string_view::npos) return -1;
    const std::string_view field = text.substr(start, comma - start);
    if (field.size() > kGprmcFieldMax) return -1;
    parsed[i] = (i == kGprmcLatitude || i == kGprmcLongitude) ? ConvertCoordinate(field) : std::string(field);
    start = comma + 1;
  }
  const std::string_view rest = text.substr(start);
  if (rest.size() <= kGprmcFieldMax) parsed[kGprmcRest] = std::string(rest);
  fields = std::move(parsed);
  return 0;
}

}  // namespace recordtext
