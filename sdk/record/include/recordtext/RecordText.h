// Reading the text data of record files: the payload of a text chunk (the
// GPS sentence, the check value, the sample time and ten G-sensor samples)
// and the "$GPRMC" sentence it carries.
//
// A small static library of its own (solrecordtext) that the client and the
// explorer link beside the device library; this header needs nothing but
// the C++ standard library. Every read is bounded by the size the caller
// gives, and a sentence or payload that does not have the expected form is
// refused, never half used.
//
// Text chunk payload (little-endian, offsets from the start of the payload,
// that is behind the chunk's 8-byte header):
//   0    128 bytes  GPS text: a "$GPRMC" sentence, zero-padded
//   132  u32        check value of the video written since the previous
//                   text chunk
//   212  u32        sample time, seconds since 1970 (UTC fields: the
//                   recorder's local time)
//   256  10 x 16    G-sensor samples:
//                     0  i32  time, seconds since 1970 (as above)
//                     4  i32  milliseconds within that second
//                     8  i16  not used
//                     10 i16  X, 12 i16 Y, 14 i16 Z, in 1/1024 g
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace recordtext {

inline constexpr size_t kGpsTextSize = 128;
inline constexpr size_t kCheckValueAt = 132;
inline constexpr size_t kSampleTimeAt = 212;
inline constexpr size_t kGSensorAt = 256;
inline constexpr size_t kGSensorSampleSize = 16;
inline constexpr size_t kGSensorSamples = 10;
inline constexpr size_t kGSensorBlockSize = kGSensorSamples * kGSensorSampleSize;  // 160
// The bytes a whole payload must have.
inline constexpr size_t kTextPayloadMinSize = kGSensorAt + kGSensorBlockSize;  // 416

struct GSensorSample {
  int32_t seconds = 0;
  int32_t milliseconds = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t z = 0;
  // An empty slot: time, milliseconds, X, Y and Z all 0.
  bool empty() const { return seconds == 0 && milliseconds == 0 && x == 0 && y == 0 && z == 0; }
};
using GSensorSamples = std::array<GSensorSample, kGSensorSamples>;

struct TextPayload {
  std::string gprmc;  // the GPS text up to its first zero byte (at most 128 bytes)
  uint32_t check = 0;
  uint32_t sample_time = 0;
  GSensorSamples samples{};
};

// The GPS text at the start of `size` bytes: up to the first zero byte,
// within the first min(size, 128) bytes. Empty for null data.
std::string_view GpsText(const uint8_t* payload, size_t size);

// The ten samples of a G-sensor block (the 160 bytes at payload offset
// 256). False, with *out untouched, when fewer than 160 bytes are given.
bool DecodeGSensorSamples(const uint8_t* block, size_t size, GSensorSamples* out);

// A whole payload. False, with *out untouched, when fewer than
// kTextPayloadMinSize bytes are given.
bool DecodeTextPayload(const uint8_t* payload, size_t size, TextPayload* out);

// ---- $GPRMC -----------------------------------------------------------------
//
// Fields 0 to 10 hold the texts between the sentence's commas (field 0 from
// the start of the text), latitude (3) and longitude (5) converted by
// ConvertCoordinate; field 11 stays empty; field 12 holds the rest after the
// 11th comma when it is shorter than 16 bytes (else it stays empty).
inline constexpr size_t kGprmcFieldCount = 13;
inline constexpr size_t kGprmcFieldMax = 15;  // bytes of a field (16 with a terminating zero)
inline constexpr size_t kGprmcMinLength = 2;
inline constexpr size_t kGprmcMaxLength = 256;
using GprmcFields = std::array<std::string, kGprmcFieldCount>;

enum GprmcField : size_t {
  kGprmcId = 0,
  kGprmcUtcTime = 1,
  kGprmcStatus = 2,
  kGprmcLatitude = 3,
  kGprmcLatitudeHemisphere = 4,
  kGprmcLongitude = 5,
  kGprmcLongitudeHemisphere = 6,
  kGprmcSpeedKnots = 7,
  kGprmcCourse = 8,
  kGprmcDate = 9,
  kGprmcVariation = 10,
  kGprmcRest = 12,
};

// 0 with `fields` filled when the text is a "$GPRMC" sentence of 2 to 256
// bytes with at least 11 commas whose fields 0 to 10 are at most 15 bytes
// each; -1 otherwise, with `fields` untouched. The status field is not
// examined (a void fix parses like a valid one).
int ParseGprmc(std::string_view text, GprmcFields& fields);

// A coordinate field with its point moved two places to the left
// ("4807.038" becomes "48.07038": whole degrees, then the minutes' digits);
// unchanged without a point or with the point before position 2.
std::string ConvertCoordinate(std::string_view field);

}  // namespace recordtext
