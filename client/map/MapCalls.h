// What the map pane hands its page, without windows: a GPS position as the
// page's move call, the speed text, and the tile source setting.
#pragma once

#include <optional>
#include <string>

#include "client/devices/DeviceList.h"
#include "ui/core/MapPage.h"

// Kilometres per hour in one knot (the recorders send their speed over
// ground in knots; the map shows km/h).
inline constexpr double kKmhPerKnot = 1.852;

// The speed as the marker's information window shows it: the knots turned
// into km/h, "%.1fKm/h".
std::string SpeedText(float knots);

// The page's move for a position: coordinates in decimal degrees, the
// node's sequence as the marker, the vehicle id (UTF-8) and its icon path
// (the icon folder, the vehicle id, ".bmp"). Nothing for coordinates that
// lie off the earth (a sentence that does not give a real position).
std::optional<MapMove> MoveFor(const GpsPosition& position, const std::string& icon_folder);

// The tile source: [Map] TileUrl of OtherSet.ini in the settings folder,
// else the OpenStreetMap-style default.
std::string MapTileSource();
