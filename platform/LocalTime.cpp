/*
 * Converts calendar fields to seconds since 1970 and back, by whole-number day arithmetic for UTC
 * and through the C library for local time. A LocalClock keeps one moment and the zone offset that
 * holds around it. Both of its conversions try that window first, then learn a new one, and go to
 * the C library for the whole conversion only when the offset is not steady there.
 */
#include "platform/LocalTime.h"

#include <ctime>

namespace plat {
namespace {

constexpr int64_t kLookAround = 6 * 3600;  // where the offset must not change
constexpr int64_t kNear = 4 * 3600;        // where arithmetic answers

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  // The year is counted from March, so the leap day comes last and the month lengths need no
  // leap-year case.
  y -= m <= 2 ? 1 : 0;
  const int64_t era = floor_div(y, 400);
  const int64_t yoe = y - era * 400;
  // The month term is 0 for March and 11 for February, so 1 March is day 0 and 1 January is day
  // (153 * 10 + 2) / 5 = 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool offset_at(int64_t when, long* offset, std::tm* local) {
  const std::time_t t = static_cast<std::time_t>(when);
  if (localtime_r(&t, local) == nullptr) return false;
  *offset = local->tm_gmtoff;
  return true;
}

DateTimeFields fields_of(const std::tm& t) {
  return DateTimeFields{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

}  // namespace

int64_t local_seconds(const DateTimeFields& t) {
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

int64_t utc_seconds(const DateTimeFields& t) {
  // Month 13 of 2023 gives 2023 * 12 + 12 = 24288 months, which divides back into month 1 of 2024.
  const int64_t months = int64_t{t.year} * 12 + (t.month - 1);
  const int64_t year = floor_div(months, 12);
  const int64_t month = months - year * 12 + 1;
  const int64_t days = days_from_civil(year, month, 1) + (t.day - 1);
  return days * 86400 + int64_t{t.hour} * 3600 + int64_t{t.minute} * 60 + t.second;
}

DateTimeFields utc_fields(int64_t seconds) {
  // Rounding down keeps rest within 0 to 86399: second -1 is day -1 with rest 86399, which reads
  // as 23:59:59.
  const int64_t days = floor_div(seconds, 86400);
  const int64_t rest = seconds - days * 86400;
  const int64_t z = days + 719468;
  const int64_t era = floor_div(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return DateTimeFields{static_cast<int32_t>(year),        static_cast<int32_t>(month),
                        static_cast<int32_t>(day),         static_cast<int32_t>(rest / 3600),
                        static_cast<int32_t>(rest / 60 % 60), static_cast<int32_t>(rest % 60)};
}

bool LocalClock::near(int64_t when) const { return known_ && when >= center_ - kNear && when <= center_ + kNear; }

bool LocalClock::learn(int64_t when) {
  std::tm local{};
  long before = 0, at = 0, after = 0;
  if (!offset_at(when - kLookAround, &before, &local) || !offset_at(when + kLookAround, &after, &local) ||
      !offset_at(when, &at, &local) || before != at || after != at) {
    return false;
  }
  // Set only once all three offsets agree, so a failed look leaves the earlier window in use.
  known_ = true;
  center_ = when;
  offset_ = at;
  return true;
}

int64_t LocalClock::seconds(const DateTimeFields& t) {
  const int64_t as_utc = utc_seconds(t);
  if (near(as_utc - offset_)) return as_utc - offset_;
  // The offset at the moment the fields would be in UTC, then at the moment
  // that offset gives.
  std::tm local{};
  long guess = 0;
  // The offset at as_utc may belong to the other side of a change, so the window is learned at the
  // moment it gives, and the result is used only if the same offset holds there.
  if (offset_at(as_utc, &guess, &local) && learn(as_utc - guess) && offset_ == guess) return as_utc - offset_;
  return local_seconds(t);
}

bool LocalClock::fields(int64_t seconds, DateTimeFields* out) {
  if (near(seconds) || learn(seconds)) {
    *out = utc_fields(seconds + offset_);
    return true;
  }
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return false;
  *out = fields_of(local);
  return true;
}

}  // namespace plat
