/*
 * Prepares a GPS position, its speed text and the tile address for the map page.
 */
#include "client/map/MapCalls.h"

#include <cstdio>

#include "client/shell/AppValues.h"
#include "platform/IniFile.h"
#include "platform/TextCode.h"

std::string SpeedText(float knots) {
  char text[64];
  // 10 knots are 18.52 km/h and give "18.5Km/h".
  std::snprintf(text, sizeof text, "%.1fKm/h", static_cast<double>(knots) * kKmhPerKnot);
  return text;
}

std::optional<MapMove> MoveFor(const GpsPosition& position, const std::string& icon_folder) {
  MapMove move;
  move.latitude = DegreesMinutesToDecimal(position.latitude);
  move.longitude = DegreesMinutesToDecimal(position.longitude);
  // The range check needs decimal degrees, so it follows the conversion.
  if (!IsMapPosition(move.latitude, move.longitude)) return std::nullopt;
  move.index = static_cast<int16_t>(position.node_index);
  move.speed = SpeedText(position.speed);
  move.vehicle = plat::to_utf8(plat::TextCode::Gbk, position.vehicle_name);
  // Uses the UTF-8 name set just above; the GBK bytes would name another file.
  move.icon = icon_folder + move.vehicle + ".bmp";  // the folder is a file system path already
  move.count = static_cast<int16_t>(position.node_count);
  return move;
}

std::string MapTileSource() {
  const std::string tiles = CIniFile(SysConfigFile("OtherSet.ini")).GetString("Map", "TileUrl", "");
  // An entry present but empty counts as missing.
  return tiles.empty() ? std::string(kDefaultMapTiles) : tiles;
}
