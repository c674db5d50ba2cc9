// Record text data: the text chunk payload and its $GPRMC sentence, read by
// the record-text library alone (it links nothing of ours).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "recordtext/RecordText.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace recordtext;

// Builds text chunk payloads by hand and checks what the decoder and the sentence parser make of
// them. sample_payload places each field with put32 and put16, low byte first, so the expected
// offsets do not depend on the library's own encoding or structs. The tests then go from the whole
// payload to its parts: the sample block, the GPS text, the fields of the sentence and the
// coordinate conversion. Refused input must leave the caller's result as it was.
void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A payload written byte by byte after the layout.
Bytes sample_payload(size_t size = 512) {
  // The zero fill also ends the GPS text: the byte after the sentence is the terminator GpsText
  // looks for. The size must cover the last sample, which starts at 256 + 16 * (kGSensorSamples -
  // 1).
  Bytes p(size, 0);
  const std::string sentence = "$GPRMC,080001.00,A,4807.0380,N,01131.0000,E,021.6,045.0,010524,,,A*5C";
  std::copy(sentence.begin(), sentence.end(), p.begin());
  put32(p, 132, 0xA1B2C3D4);
  // The same moment as in the sentence, 2024-05-01 08:00:01 UTC, in seconds since 1970.
  put32(p, 212, 1714550401);
  for (size_t k = 0; k < kGSensorSamples; ++k) {
    const size_t at = 256 + 16 * k;
    put32(p, at, 1714550401);
    put32(p, at + 4, uint32_t(100 * k));
    // A decoder that took x from here would get -1 instead of -300 + k, so an offset wrong by two
    // bytes is noticed.
    put16(p, at + 8, 0xFFFF);  // not used
    // Negative values go in as two's complement: -300 is stored as 0xFED4, and reading it unsigned
    // would give 65236.
    put16(p, at + 10, uint16_t(int16_t(-300 + int(k))));
    put16(p, at + 12, uint16_t(int16_t(512)));
    put16(p, at + 14, uint16_t(int16_t(-1024)));
  }
  return p;
}

TEST(RecordText, PayloadFieldsAreReadFromTheirOffsets) {
  const Bytes p = sample_payload();
  TextPayload r;
  ASSERT_TRUE(DecodeTextPayload(p.data(), p.size(), &r));
  EXPECT_EQ(r.gprmc, "$GPRMC,080001.00,A,4807.0380,N,01131.0000,E,021.6,045.0,010524,,,A*5C");
  EXPECT_EQ(r.check, 0xA1B2C3D4u);
  EXPECT_EQ(r.sample_time, 1714550401u);
  // Time offset and x change with k, so a wrong stride or a repeated sample fails here: sample 3
  // starts at 304 and holds 300 ms and x = -297.
  for (size_t k = 0; k < kGSensorSamples; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r.samples[k].seconds, 1714550401);
    EXPECT_EQ(r.samples[k].milliseconds, int32_t(100 * k));
    EXPECT_EQ(r.samples[k].x, -300 + int(k)) << "signed";
    EXPECT_EQ(r.samples[k].y, 512);
    EXPECT_EQ(r.samples[k].z, -1024);
  }
}

TEST(RecordText, ShortPayloadsAreRefusedAndTheReadStaysWithinTheBytesGiven) {
  Bytes p = sample_payload(kTextPayloadMinSize);
  TextPayload r;
  // A marker value: it must survive both refusals below, the one for a size one byte short and the
  // one for a null pointer with an ample size.
  r.check = 7;
  EXPECT_FALSE(DecodeTextPayload(p.data(), kTextPayloadMinSize - 1, &r));
  EXPECT_FALSE(DecodeTextPayload(nullptr, 4096, &r));
  EXPECT_EQ(r.check, 7u) << "a refused payload leaves the result";
  // Exactly the bytes the layout needs, in a buffer of that size (the
  // sanitizers see a read beyond it).
  ASSERT_TRUE(DecodeTextPayload(p.data(), p.size(), &r));
  EXPECT_EQ(r.samples[9].z, -1024);

  // The sample block can also be decoded alone, given a pointer to its start, and has its own
  // minimum size.
  GSensorSamples samples;
  EXPECT_FALSE(DecodeGSensorSamples(p.data() + kGSensorAt, kGSensorBlockSize - 1, &samples));
  ASSERT_TRUE(DecodeGSensorSamples(p.data() + kGSensorAt, kGSensorBlockSize, &samples));
  EXPECT_EQ(samples[3].milliseconds, 300);
}

TEST(RecordText, GpsTextEndsAtItsZeroOrAt128Bytes) {
  Bytes p(300, 'A');  // no zero within the GPS text: 128 bytes, never more
  EXPECT_EQ(GpsText(p.data(), p.size()), std::string(128, 'A'));
  EXPECT_EQ(GpsText(p.data(), 20), std::string(20, 'A')) << "nor beyond the size given";
  p[5] = 0;
  EXPECT_EQ(GpsText(p.data(), p.size()), "AAAAA");
  EXPECT_EQ(GpsText(nullptr, 128), "");
  EXPECT_EQ(GpsText(p.data(), 0), "");
}

TEST(RecordText, AnEmptySlotIsAllZero) {
  GSensorSample s;
  EXPECT_TRUE(s.empty());
  // The unary plus turns each lambda into a plain function pointer. Without it the lambdas have
  // different types and the list has no common element type. Each setter changes one field, so
  // empty() must look at all five.
  for (auto set : {+[](GSensorSample& g) { g.seconds = 1; }, +[](GSensorSample& g) { g.milliseconds = 1; },
                   +[](GSensorSample& g) { g.x = -1; }, +[](GSensorSample& g) { g.y = 1; },
                   +[](GSensorSample& g) { g.z = 1; }}) {
    GSensorSample g;
    set(g);
    EXPECT_FALSE(g.empty());
  }
  // A payload of zeros is still accepted: only pointer and size decide, and the caller finds the
  // unfilled slots through empty().
  const Bytes zero(kTextPayloadMinSize, 0);
  TextPayload r;
  ASSERT_TRUE(DecodeTextPayload(zero.data(), zero.size(), &r));
  for (const GSensorSample& g : r.samples) EXPECT_TRUE(g.empty());
  EXPECT_EQ(r.gprmc, "");
}

TEST(RecordText, GprmcFieldsAndCoordinates) {
  GprmcFields f;
  ASSERT_EQ(ParseGprmc("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A", f), 0);
  EXPECT_EQ(f[kGprmcId], "$GPRMC");
  EXPECT_EQ(f[kGprmcUtcTime], "123519");
  EXPECT_EQ(f[kGprmcStatus], "A");
  EXPECT_EQ(f[kGprmcLatitude], "48.07038");
  EXPECT_EQ(f[kGprmcLatitudeHemisphere], "N");
  EXPECT_EQ(f[kGprmcLongitude], "011.31000");
  EXPECT_EQ(f[kGprmcLongitudeHemisphere], "E");
  EXPECT_EQ(f[kGprmcSpeedKnots], "022.4");
  EXPECT_EQ(f[kGprmcCourse], "084.4");
  EXPECT_EQ(f[kGprmcDate], "230394");
  EXPECT_EQ(f[kGprmcVariation], "003.1");
  // The eleven commas close fields 0 to 10. What follows the last comma goes to kGprmcRest, and
  // slot 11 stays empty.
  EXPECT_EQ(f[11], "");
  EXPECT_EQ(f[kGprmcRest], "W*6A");

  struct Case {
    std::string sentence;
    int result;
  };
  // A result of 0 means accepted, -1 refused. The limits are eleven commas, 15 bytes for a field
  // and 256 bytes for the sentence. The prefix of the two length cases has 27 characters, so 229
  // and 230 more make 256 and 257. An overlong rest is dropped without a refusal.
  const std::vector<Case> cases = {
      {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,", -1},
      {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1", -1},  // ten commas
      {"$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,", 0},
      {"$GPRMC,123519,V,,,,,,,230394,,", 0},  // a void fix parses like a valid one
      {"$GPRMC,123519.000000000,A,4807.038,N,01131.000,E,1,2,3,4,", -1},  // a field of 16 bytes
      {"$GPRMC,123519.00000000,A,4807.038,N,01131.000,E,1,2,3,4,", 0},   // 15 bytes
      {"$GPRMC,,,,,,,,,,,", 0},
      {"$GPRMC", -1},
      {"$", -1},
      {"", -1},
      {"$GPRMC,1,A,4807.038,N,01131.000,E,1,2,3,4,0123456789ABCDEF", 0},  // a rest of 16 bytes is dropped
      {"$GPRMC," + std::string(260, '1') + ",A,4807.038,N,01131.000,E,1,2,3,4,", -1},  // over 256 bytes
      {"$GPRMC,1,A,1,N,1,E,1,2,3,4," + std::string(256 - 27, 'x'), 0},                   // 256 bytes
      {"$GPRMC,1,A,1,N,1,E,1,2,3,4," + std::string(257 - 27, 'x'), -1},                  // 257 bytes
      {std::string("$GPRMC,1") + '\0' + ",A,4807.038,N,01131.000,E,1,2,3,4,", 0},  // bytes are bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    GprmcFields fields;
    fields[0] = "untouched";
    EXPECT_EQ(ParseGprmc(c.sentence, fields), c.result);
    if (c.result != 0) {
      EXPECT_EQ(fields[0], "untouched") << "a refused sentence leaves the fields";
    }
  }
  // f still holds "W*6A" from the first parse, so an empty rest here shows that a dropped rest
  // clears the old value.
  ASSERT_EQ(ParseGprmc("$GPRMC,1,A,4807.038,N,01131.000,E,1,2,3,4,0123456789ABCDEF", f), 0);
  EXPECT_EQ(f[kGprmcRest], "");

  // The point moves two digits to the left and nothing is divided by 60: 48 degrees 07.038 minutes
  // becomes 48.07038, not the decimal 48.1173. Text without a point, or with fewer than two digits
  // before it, comes back unchanged.
  for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
           {"4807.038", "48.07038"}, {"12130.5678", "121.305678"}, {"2232.1234", "22.321234"},
           {"11345.6789", "113.456789"}, {"4807", "4807"}, {"1.5", "1.5"}, {".5", ".5"}, {"", ""},
           {"07.5", ".075"}}) {
    EXPECT_EQ(ConvertCoordinate(in), out) << in;
  }
}

// Joins the two steps: GpsText cuts the sentence at its zero, and ParseGprmc takes the result.
TEST(RecordText, ThePayloadsSentenceParses) {
  const Bytes p = sample_payload();
  GprmcFields f;
  ASSERT_EQ(ParseGprmc(GpsText(p.data(), p.size()), f), 0);
  EXPECT_EQ(f[kGprmcLatitude], "48.070380");
  EXPECT_EQ(f[kGprmcSpeedKnots], "021.6");
}

}  // namespace
