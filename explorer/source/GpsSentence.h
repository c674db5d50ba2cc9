// The explorer's reading of a frame's GPS text: the "$GPRMC" sentence
// parser (ParseGprmc) that the map page and the route export share, and the
// position a parsed sentence gives. Window-free.
//
// A sentence is never trusted: one that is cut, of another kind, with a
// field too long, or whose coordinates or speed are not numbers gives no
// position, and a position off the earth is no position either.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

// Fields of a "$GPRMC" sentence: 0 "$GPRMC", 1 UTC time, 2 status,
// 3 latitude and 5 longitude with their point moved two places to the left
// (2232.1234 -> 22.321234: whole degrees, then the minutes' digits), 4 and
// 6 their hemisphere letters, 7 speed over ground in knots, 8 course,
// 9 date, 10 magnetic variation, 11 the rest after the next comma when it
// is shorter than 16 characters (else empty).
inline constexpr size_t kExplorerGprmcFields = 12;
using ExplorerGprmcFields = std::array<std::string, kExplorerGprmcFields>;

// 0 with the fields filled when the text (length bytes, up to its first
// zero byte) is a "$GPRMC" sentence with at least eleven commas and fields
// 0 to 10 of at most 15 characters; -1 otherwise, the fields untouched.
// The length must be 2 to 256. The status is not examined: a void fix
// parses like a valid one.
int ParseGprmc(const char* text, size_t length, ExplorerGprmcFields& fields);

// The position of a parsed sentence, in decimal degrees (south and west
// negative), and its speed in knots. Nothing when a coordinate is not a
// number (empty, as without a fix, or garbled), the speed is neither empty
// nor a number, or the position lies off the earth.
struct GpsFix {
  double latitude = 0;
  double longitude = 0;
  double knots = 0;
};
std::optional<GpsFix> GpsFixOf(const ExplorerGprmcFields& fields);

// The position of the first length bytes of a frame's GPS text: ParseGprmc
// and GpsFixOf.
std::optional<GpsFix> ReadGpsFix(const char* text, size_t length);
