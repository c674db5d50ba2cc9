// Local-time conversions: calendar fields to seconds since 1970 and back,
// in UTC and in local time, for everyone who converts record times, file
// times and calendar days (the device library, the client, the explorer).
//
// local_seconds is the C library's mktime with daylight saving decided by
// the system. The record search and the explorer's folder scan convert a
// few times for every file they look at, and mktime looks at the zone's
// file again on every call (a stat each), which would cost more than the
// look at the file; localtime_r does not. A LocalClock works
// from the zone's offset at a moment it has looked at: it asks localtime_r
// for the offset there and six hours either side, and while those agree it
// converts times within four hours of that moment by arithmetic alone (no
// change of offset is near, so no local time there is skipped or
// repeated). Elsewhere it asks again, and where the offset changes nearby it
// leaves the conversion to mktime. So it answers what mktime and
// localtime_r answer.
//
// One clock per search and thread; a change of the process's time zone is
// seen by clocks made afterwards.
#pragma once

#include <cstdint>

namespace plat {

struct DateTimeFields {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

// The fields as a local time in seconds since 1970, daylight saving as the
// system decides (mktime with tm_isdst -1: fields out of range are
// normalised); -1 when they do not convert.
int64_t local_seconds(const DateTimeFields& t);

// Seconds of the fields read with UTC rules; fields out of range are
// normalised (month 13 is January of the next year, day 0 the last day of
// the month before).
int64_t utc_seconds(const DateTimeFields& t);
// UTC fields of seconds since 1970.
DateTimeFields utc_fields(int64_t seconds);

class LocalClock {
 public:
  // The fields as a local time, in seconds since 1970 (mktime rules, the
  // fields normalised); -1 when they do not convert.
  int64_t seconds(const DateTimeFields& t);
  // Local fields of seconds since 1970 (localtime_r); false when they
  // cannot be told.
  bool fields(int64_t seconds, DateTimeFields* out);

 private:
  // Looks at the offset around a moment; true when it is the same for six
  // hours either side (then kept).
  bool learn(int64_t when);
  bool near(int64_t when) const;

  bool known_ = false;
  int64_t center_ = 0;
  long offset_ = 0;
};

}  // namespace plat
