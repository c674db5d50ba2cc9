/*
 * Turns GPS text into a position in two stages. ParseGprmc checks the length, cuts the text at its
 * first zero byte and splits it through recordtext; GpsFixOf then makes signed decimal degrees of
 * the coordinate fields and refuses what is not a number or not on the map. ReadGpsFix runs both,
 * so its caller sees either a complete fix or nothing.
 */
#include "explorer/source/GpsSentence.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/DebugLog.h"
#include "recordtext/RecordText.h"
#include "ui/core/MapPage.h"

namespace {

// The parser's trace of a sentence it refuses for its form (not for being
// another kind of sentence).
void TraceRefused(int line) {
  plat::debug_log("***** Error ***** File:[%s] *** Line: [%d]\n", ".\\MainDialog.cpp", line);
}

// The whole text as a number; nothing for an empty or partly numeric text.
std::optional<double> Number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  // strtod stops at the first character it cannot use, so "12x" ends early and is refused. It also
  // accepts "inf" and "nan", which the finite test keeps out.
  if (end != begin + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

bool IsLetter(const std::string& field, char upper) {
  // Either case matches. An empty field matches nothing, which leaves the coordinate positive.
  return !field.empty() && (field[0] == upper || field[0] == static_cast<char>(upper - 'A' + 'a'));
}

}  // namespace

int ParseGprmc(const char* text, size_t length, ExplorerGprmcFields& fields) {
  if (length > recordtext::kGprmcMaxLength || length < recordtext::kGprmcMinLength || text == nullptr) {
    TraceRefused(__LINE__);
    return -1;
  }
  const void* zero = std::memchr(text, 0, length);
  const std::string_view sentence(text, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                                                        : length);
  if (sentence.substr(0, 6) != "$GPRMC") return -1;
  recordtext::GprmcFields parsed;
  if (recordtext::ParseGprmc(sentence, parsed) != 0) {
    TraceRefused(__LINE__);
    return -1;
  }
  // Copied only after the whole sentence parsed, so a refusal leaves the caller's fields as they
  // were.
  for (size_t i = 0; i <= recordtext::kGprmcVariation; ++i) fields[i] = parsed[i];
  fields[11] = parsed[recordtext::kGprmcRest];
  return 0;
}

std::optional<GpsFix> GpsFixOf(const ExplorerGprmcFields& fields) {
  const std::optional<double> latitude = Number(fields[3]);
  const std::optional<double> longitude = Number(fields[5]);
  if (!latitude || !longitude) return std::nullopt;
  GpsFix fix;
  fix.latitude = DegreesMinutesToDecimal(IsLetter(fields[4], 'S') ? -*latitude : *latitude);
  fix.longitude = DegreesMinutesToDecimal(IsLetter(fields[6], 'W') ? -*longitude : *longitude);
  if (!IsMapPosition(fix.latitude, fix.longitude)) return std::nullopt;
  // An empty speed keeps the fix at 0 knots, but a garbled one drops the whole fix.
  if (!fields[7].empty()) {
    const std::optional<double> knots = Number(fields[7]);
    if (!knots) return std::nullopt;
    fix.knots = *knots;
  }
  return fix;
}

std::optional<GpsFix> ReadGpsFix(const char* text, size_t length) {
  ExplorerGprmcFields fields;
  if (ParseGprmc(text, length, fields) != 0) return std::nullopt;
  return GpsFixOf(fields);
}
