// Reads arbitrary bytes as a record text chunk payload and as a $GPRMC
// sentence with the record-text library. The bytes are copied into a
// buffer of exactly their size, so a read beyond them is an error the
// sanitizers report; the results must keep the library's promises.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "recordtext/RecordText.h"

namespace {

void check_fields(const recordtext::GprmcFields& f) {
  if (f[recordtext::kGprmcId].compare(0, 6, "$GPRMC") != 0) std::abort();
  for (size_t i = 0; i <= recordtext::kGprmcVariation; ++i) {
    if (f[i].size() > recordtext::kGprmcFieldMax) std::abort();
  }
  if (!f[11].empty() || f[recordtext::kGprmcRest].size() > recordtext::kGprmcFieldMax) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);

  recordtext::TextPayload payload;
  const bool whole = recordtext::DecodeTextPayload(bytes.get(), size, &payload);
  if (whole != (size >= recordtext::kTextPayloadMinSize)) std::abort();
  const std::string_view gps = recordtext::GpsText(bytes.get(), size);
  if (gps.size() > recordtext::kGpsTextSize || gps.find('\0') != std::string_view::npos) std::abort();
  if (whole && payload.gprmc != gps) std::abort();
  recordtext::GSensorSamples samples;
  if (recordtext::DecodeGSensorSamples(bytes.get(), size, &samples) != (size >= recordtext::kGSensorBlockSize)) {
    std::abort();
  }

  recordtext::GprmcFields fields;
  for (std::string_view text : {gps, std::string_view(reinterpret_cast<const char*>(bytes.get()), size)}) {
    if (recordtext::ParseGprmc(text, fields) == 0) check_fields(fields);
  }
  // A converted coordinate keeps the length of its field.
  const std::string_view field(reinterpret_cast<const char*>(bytes.get()), size < 32 ? size : 32);
  if (recordtext::ConvertCoordinate(field).size() != field.size()) std::abort();
  return 0;
}
