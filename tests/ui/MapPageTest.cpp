// The map page's calls and the connection test without a browser: the
// script texts of move, resize and setposition (arguments as literals that
// no text can break out of), the degrees-and-minutes conversion, the range
// of real positions, the page's address with its tile source, and default
// routes read from the kernel's route tables.
#include <gtest/gtest.h>

#include <string>

#include "ui/core/MapPage.h"

namespace {

TEST(MapPage, CallTextsQuoteTheirArgumentsAndSkipAMissingFunction) {
  MapMove move;
  move.latitude = 22.5;
  move.longitude = -113.75;
  move.index = 3;
  move.speed = "18.5Km/h";
  move.vehicle = "A12";
  move.icon = "/home/ann/SDFile/SysConfig/A12.bmp";
  move.count = 1;
  EXPECT_EQ(MoveCall(move),
            "if (typeof move === 'function') "
            "move(22.5,-113.75,3,\"18.5Km/h\",\"A12\",\"/home/ann/SDFile/SysConfig/A12.bmp\",1);");
  EXPECT_EQ(ResizeCall(985, 722), "if (typeof resize === 'function') resize(985,722);");
  EXPECT_EQ(SetPositionCall(-1), "if (typeof setposition === 'function') setposition(-1);");
  move.latitude = 0.1 + 0.2;  // shortest text that reads back as the same number
  EXPECT_NE(MoveCall(move).find("move(0.30000000000000004,"), std::string::npos);
}

TEST(MapPage, TextsBecomeStringLiteralsThatCannotEndEarly) {
  const struct {
    std::string text;
    std::string literal;
  } cases[] = {
      {"", "\"\""},
      {"BUS 7", "\"BUS 7\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\r\t", "\"line\\u000Abreak\\u000D\\u0009\""},
      {"</script><b>&", "\"\\u003C/script\\u003E\\u003Cb\\u003E\\u0026\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},      // line and paragraph separators
      {"\xE7\xB2\xA4" "B12", "\"\xE7\xB2\xA4" "B12\""},        // Chinese stays as it is
      {"\xB9\xAB" "x", "\"\\uFFFD\\uFFFDx\""},                 // bytes that are not UTF-8
      {"\xE7\xB2", "\"\\uFFFD\\uFFFD\""},                      // a cut sequence
      {"\xC0\xAF", "\"\\uFFFD\\uFFFD\""},                      // an overlong '/'
      {"\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},           // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(JsStringLiteral(c.text), c.literal) << c.text;
}

TEST(MapPage, DegreesAndMinutesBecomeDecimalDegrees) {
  const struct {
    double in, out;
  } cases[] = {{22.3, 22.5}, {-113.45, -113.75}, {22.321234, 22.53539}, {-22.321234, -22.53539},
               {113.456789, 113.761315}, {0, 0}, {48.07038, 48.1173}};
  for (const auto& c : cases) EXPECT_NEAR(DegreesMinutesToDecimal(c.in), c.out, 1e-9) << c.in;
}

TEST(MapPage, OnlyPositionsOnTheEarthAreMapPositions) {
  EXPECT_TRUE(IsMapPosition(0, 0));
  EXPECT_TRUE(IsMapPosition(90, -180));
  EXPECT_TRUE(IsMapPosition(-90, 180));
  EXPECT_FALSE(IsMapPosition(90.01, 0));
  EXPECT_FALSE(IsMapPosition(4807, 11.31));
  EXPECT_FALSE(IsMapPosition(0, -180.5));
  EXPECT_FALSE(IsMapPosition(std::stod("nan"), 0));
  EXPECT_FALSE(IsMapPosition(0, std::stod("inf")));
}

TEST(MapPage, TheAddressNamesThePageAndCarriesTheTileSource) {
  EXPECT_EQ(MapPageUrl("/usr/share/pelmora/", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"),
            "file:///usr/share/pelmora/googlemap.htm"
            "?tiles=https%3A%2F%2Ftile.openstreetmap.org%2F%7Bz%7D%2F%7Bx%7D%2F%7By%7D.png");
  EXPECT_EQ(MapPageUrl("/tmp/my maps/#1?/", "x&y=z"), "file:///tmp/my%20maps/%231%3F/googlemap.htm?tiles=x%26y%3Dz");
}

// The kernel's tables as /proc/net/route and /proc/net/ipv6_route show them.
const char* const kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const char* const kIpv6Reject =  // the kernel's own unreachable ::/0 on lo
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
const char* const kIpv6Local =
    "00000000000000000000000000000001 80 00000000000000000000000000000000 00 "
    "00000000000000000000000000000000 00000000 00000002 00000000 80200001       lo\n";

TEST(MapPage, OnlineMeansADefaultRouteThatIsUp) {
  const std::string v4_default = std::string(kRouteHeader) + "lo\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n";
  const std::string v4_gateway = std::string(kRouteHeader) +
                                 "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                 "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
  const std::string v4_subnet_only = std::string(kRouteHeader) +
                                     "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
  const std::string v4_default_down = std::string(kRouteHeader) +
                                      "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n";
  const std::string v6_default = std::string(kIpv6Local) +
                                 "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                 "fe800000000000000000000000000001 00000400 00000001 00000000 00450003     eth0\n";
  const struct {
    std::string v4, v6;
    bool online;
  } cases[] = {
      {kRouteHeader, std::string(kIpv6Reject) + kIpv6Local, false},  // a fresh namespace: loopback only
      {"", "", false},                                                // no tables
      {v4_default, kIpv6Reject, true},                                // the tests' default route on lo
      {v4_gateway, kIpv6Reject, true},
      {v4_subnet_only, kIpv6Reject, false},
      {v4_default_down, kIpv6Reject, false},
      {kRouteHeader, v6_default, true},
  };
  for (const auto& c : cases) EXPECT_EQ(HasDefaultRoute(c.v4, c.v6), c.online) << c.v4 << c.v6;
}

}  // namespace
