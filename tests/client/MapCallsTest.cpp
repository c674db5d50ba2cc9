// What the map pane hands its page for a position: coordinates in decimal
// degrees, the speed in km/h from the knots the recorders send, the vehicle
// id in UTF-8 and its icon path; nothing for a position off the earth; and
// the tile source setting.
#include <gtest/gtest.h>

#include "client/ShellFolders.h"
#include "client/map/MapCalls.h"
#include "support/TempFolders.h"

namespace {

TEST(MapCalls, SpeedsInKnotsAreShownInKilometresPerHour) {
  const struct {
    float knots;
    const char* text;
  } cases[] = {{0, "0.0Km/h"}, {10, "18.5Km/h"}, {22.4f, "41.5Km/h"}, {34.158f, "63.3Km/h"}};
  for (const auto& c : cases) EXPECT_EQ(SpeedText(c.knots), c.text) << c.knots;
}

TEST(MapCalls, APositionBecomesTheMoveOfItsVehicle) {
  GpsPosition position;
  position.latitude = 22.3;
  position.longitude = -113.45;
  position.vehicle_name = "\xD4\xC1" "A12";  // GBK
  position.node_index = 4;
  position.speed = 10;
  position.node_count = 1;
  const auto move = MoveFor(position, "/home/ann/SDFile/SysConfig/");
  ASSERT_TRUE(move);
  EXPECT_DOUBLE_EQ(move->latitude, 22.5);
  EXPECT_DOUBLE_EQ(move->longitude, -113.75);
  EXPECT_EQ(move->index, 4);
  EXPECT_EQ(move->speed, "18.5Km/h");
  EXPECT_EQ(move->vehicle, "\xE7\xB2\xA4" "A12");
  EXPECT_EQ(move->icon, "/home/ann/SDFile/SysConfig/\xE7\xB2\xA4" "A12.bmp");
  EXPECT_EQ(move->count, 1);

  // A recorder that no node carries: the plain marker, count 0.
  position.node_index = -1;
  position.node_count = 0;
  position.vehicle_name.clear();
  EXPECT_EQ(MoveFor(position, "/f/")->index, -1);
  EXPECT_EQ(MoveFor(position, "/f/")->icon, "/f/.bmp");

  // A latitude field without its point (4807) lies off the earth.
  position.latitude = 4807;
  EXPECT_FALSE(MoveFor(position, "/f/"));
  position.latitude = 48.07038;
  position.longitude = -181;
  EXPECT_FALSE(MoveFor(position, "/f/"));
}

TEST(MapCalls, TheTileSourceIsASetting) {
  testsupport::TempFolder dir;
  ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir));
  EXPECT_EQ(MapTileSource(), "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
  testsupport::write_file(SysConfigFile("OtherSet.ini"), "[Map]\r\nTileUrl=http://127.0.0.1:8080/{z}/{x}/{y}.png\r\n");
  EXPECT_EQ(MapTileSource(), "http://127.0.0.1:8080/{z}/{x}/{y}.png");
  SetLanguageFilePath("");
}

}  // namespace
