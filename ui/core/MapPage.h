// The map page googlemap.htm and its script interface, as the client's map
// pane and the explorer's map page call it: the texts of the calls of its
// functions move, resize and setposition, the page's address with its tile
// source, the degrees-and-minutes conversion of positions, and the
// connection test made before the page is loaded. Window-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The page's file name in the program folder.
inline constexpr std::string_view kMapPageFile = "googlemap.htm";
// The tile source when no setting names one: an OpenStreetMap-style URL
// template ({z}, {x}, {y}; {s} for a sub-domain).
inline constexpr std::string_view kDefaultMapTiles = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";

// Arguments of the page's move, in the order it takes them. Texts are UTF-8.
struct MapMove {
  double latitude = 0;   // decimal degrees, negative in the south
  double longitude = 0;  // decimal degrees, negative in the west
  int16_t index = -1;    // the marker: -1 the single plain marker, else a vehicle's
  std::string speed;     // the speed text the marker's information window shows
  std::string vehicle;   // the vehicle id
  std::string icon;      // the vehicle's icon image path
  int16_t count = 0;     // for index -1: the vehicle markers 0 to count-1 are removed
};

// Script texts that call the page's functions. Each call is skipped when the
// page has no function of that name; arguments are literals (texts quoted
// and escaped), so no argument can change what the script does.
std::string MoveCall(const MapMove& move);
std::string ResizeCall(int16_t width, int16_t height);
std::string SetPositionCall(int16_t index);

// A text as a JavaScript string literal (double quotes; quotes,
// backslashes, control characters, line and paragraph separators and the
// characters < > & escaped). The text is UTF-8.
std::string JsStringLiteral(std::string_view utf8);

// Degrees and minutes in one number (whole degrees, then the minutes
// divided by 100, as the recorders' sentences give them) to decimal
// degrees: 22.3 -> 22.5, -113.45 -> -113.75.
double DegreesMinutesToDecimal(double value);

// A position that lies on the earth: finite, latitude -90 to 90, longitude
// -180 to 180 (decimal degrees).
bool IsMapPosition(double latitude, double longitude);

// The file URL of the page in the folder (a path with its trailing '/'),
// with the tile source template as its query "tiles".
std::string MapPageUrl(const std::string& folder, std::string_view tiles);

// The connection test made before the page is loaded: true when the system
// has a default route (IPv4, or IPv6 other than the kernel's unreachable
// one) that is up. Reads /proc/net/route and /proc/net/ipv6_route of the
// process's network namespace.
bool HasDefaultRoute();
// The same over the texts of those two tables.
bool HasDefaultRoute(std::string_view ipv4_routes, std::string_view ipv6_routes);
