// The colour value (RGB and HLS, names, texts) and the skinned scroll bar's
// bitmaps, thumb painting and arithmetic, without windows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/core/ColorValue.h"
#include "ui/core/ScrollBarSkin.h"

namespace {

// Checks colour conversion and the skinned scroll bar's drawing as plain values, so no window or
// screen is needed. The colour tests come first because the later channel test reads its shades
// back through CColorValue's hue, saturation and luminance. The bitmap tests establish which
// marker colours each picture carries, and the painting tests then use those markers as a map of
// what must change. The last test treats thumb offset and scroll position as inverse mappings over
// the same travel.
TEST(ColorValue, ConvertsBetweenRgbAndHlsLazily) {
  CColorValue red(MakeColorRef(255, 0, 0));
  EXPECT_FLOAT_EQ(red.Hue(), 360) << "(0 + 6 - 0) * 60, reduced only above 360";
  CColorValue green(MakeColorRef(0, 255, 0));
  EXPECT_FLOAT_EQ(green.Hue(), 120);
  EXPECT_FLOAT_EQ(green.Luminance(), 0.5f);
  EXPECT_FLOAT_EQ(green.Saturation(), 1);
  CColorValue blue(MakeColorRef(0, 0, 255));
  EXPECT_FLOAT_EQ(blue.Hue(), 240);
  CColorValue grey(MakeColorRef(128, 128, 128));
  EXPECT_FLOAT_EQ(grey.Saturation(), 0);
  EXPECT_FLOAT_EQ(grey.Hue(), 0);
  // HLS back to RGB.
  CColorValue c;
  c.SetHls(240, 0.5f, 1);
  EXPECT_EQ(c.Value(), MakeColorRef(0, 0, 255));
  c.SetHls(0, 0.25f, 0);
  // Zero saturation makes all three channels equal, and 0.25 * 255 = 63.75 is cut to 63, not
  // rounded to 64.
  EXPECT_EQ(c.Value(), MakeColorRef(63, 63, 63));
  // A change of one side marks the other stale.
  c.SetRgb(255, 255, 0);
  EXPECT_FLOAT_EQ(c.Hue(), 60);
  c.SetLuminance(0.25f);
  // Yellow keeps hue 60 and saturation 1, so luminance 0.25 puts the high channels at 0.5 * 255 =
  // 127.5, cut to 127, and the low one at 0.
  EXPECT_EQ(c.Red(), 127);
  EXPECT_EQ(c.Blue(), 0);
  c.SetBlue(255);
  EXPECT_FLOAT_EQ(c.Hue(), 240) << "(127, 127, 255)";
}

TEST(ColorValue, NamesAndTexts) {
  EXPECT_EQ(CColorValue(MakeColorRef(255, 0, 0)).ToString(), "red");
  EXPECT_EQ(CColorValue(MakeColorRef(1, 2, 3)).ToString(), "#010203");
  EXPECT_EQ(CColorValue(MakeColorRef(0, 255, 255)).ToString(), "cyan") << "the last entry of the value";
  EXPECT_EQ(CColorValue(MakeColorRef(255, 0, 255)).ToString(), "magenta");
  CColorValue c(MakeColorRef(9, 9, 9));
  EXPECT_TRUE(c.FromString("0A0B0C"));
  EXPECT_EQ(c.Value(), MakeColorRef(10, 11, 12));
  // FromString takes six bare hex digits, so the "#" form that ToString writes is refused. A
  // refusal also overwrites the old value (10, 11, 12) with black.
  EXPECT_FALSE(c.FromString("#0A0B0C"));
  EXPECT_EQ(c.Value(), 0u) << "black";
  EXPECT_FALSE(c.FromString("12"));
  std::set<std::string> names;
  std::string previous;
  for (int i = 0; i < kNamedColorCount; ++i) {
    const std::string name = CColorValue::TableName(i);
    // Strictly ascending order rules out duplicates as well; the empty starting text means that
    // the first name must not be empty.
    EXPECT_LT(previous, name);
    previous = name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 140u);
  EXPECT_STREQ(CColorValue::TableName(0), "aliceblue");
  EXPECT_STREQ(CColorValue::TableName(139), "yellowgreen");
  for (const char* name : {"cornflower", "lightgrey", "darkgray", "dimgray", "slategray"}) {
    EXPECT_TRUE(names.count(name)) << name;
  }
  EXPECT_FALSE(names.count("cornflowerblue"));
  EXPECT_EQ(CColorValue::FromTable(0).Value(), MakeColorRef(0xF0, 0xF8, 0xFF));
  // 140 is one past the last index and yields black.
  EXPECT_EQ(CColorValue::FromTable(140).Value(), 0u);
}

TEST(ScrollBarSkin, BitmapsHaveTheirSizesAndMarkers) {
  struct Size {
    int id, width, height;
  } sizes[] = {{201, 25, 12}, {202, 25, 12}, {203, 1, 12}, {204, 25, 12}, {205, 25, 12},
               {206, 12, 25}, {207, 12, 25}, {208, 12, 1}, {209, 12, 25}, {210, 12, 25}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.id);
    const SkinBitmap b = ScrollBarBitmap(s.id);
    EXPECT_EQ(b.width, s.width);
    EXPECT_EQ(b.height, s.height);
    auto has = [&](ColorRef c) { return std::count(b.pixels.begin(), b.pixels.end(), c) > 0; };
    // The end and gripper markers belong to all four thumbs, but the body marker only to 204 and
    // 209; the channels and remaining pictures carry none.
    const bool thumb = s.id == 204 || s.id == 205 || s.id == 209 || s.id == 210;
    const bool coloured = s.id == 204 || s.id == 209;
    EXPECT_EQ(has(kMarkBody), coloured);
    EXPECT_EQ(has(kMarkGripper), thumb);
    EXPECT_EQ(has(kMarkStart), thumb);
    EXPECT_EQ(has(kMarkEnd), thumb);
  }
  EXPECT_TRUE(ScrollBarBitmap(200).pixels.empty());
}

TEST(ScrollBarSkin, ThumbMarkersAreReplaced) {
  const SkinBitmap thumb = ScrollBarBitmap(kBmpHorzThumb);
  ThumbColours colours;
  colours.coloured = true;
  colours.body = MakeColorRef(200, 0, 0);
  // One colour for each of the 12 pixels across the bar. All twelve are equal, so comparing with
  // element 0 below holds for any row.
  colours.start.assign(12, MakeColorRef(1, 1, 100));
  colours.end.assign(12, MakeColorRef(1, 100, 1));
  const SkinBitmap painted = PaintThumb(thumb, colours, false);
  for (size_t i = 0; i < thumb.pixels.size(); ++i) {
    const ColorRef was = thumb.pixels[i];
    const ColorRef now = painted.pixels[i];
    if (was == kMarkBody) {
      EXPECT_EQ(now, colours.body);
    }
    if (was == kMarkGripper) {
      EXPECT_EQ(now, kGripperColour);
    }
    if (was == kMarkStart) {
      EXPECT_EQ(now, colours.start[0]);
    }
    if (was == kMarkEnd) {
      EXPECT_EQ(now, colours.end[0]);
    }
  }
  // Without the gripper its marker takes the pixel examined before (above).
  colours.gripper = false;
  const SkinBitmap plain = PaintThumb(thumb, colours, false);
  for (int x = 0; x < thumb.width; ++x) {
    // Starts at 1 because row 0 has no pixel above it. Both sides are read from the painted
    // result, so a vertical run of gripper markers repeats the colour above the run.
    for (int y = 1; y < thumb.height; ++y) {
      if (thumb.At(x, y) == kMarkGripper) {
      EXPECT_EQ(plain.At(x, y), plain.At(x, y - 1));
    }
    }
  }
  // A plain thumb keeps its body.
  const SkinBitmap grey = ScrollBarBitmap(kBmpHorzThumbPlain);
  colours.coloured = false;
  EXPECT_EQ(PaintThumb(grey, colours, false).At(5, 5), grey.At(5, 5));
}

TEST(ScrollBarSkin, ChannelRecolouredFromTheThumbColour) {
  const SkinBitmap channel = ScrollBarBitmap(kBmpHorzChannel);
  const SkinBitmap shades = RecolouredChannel(channel, MakeColorRef(0, 0, 255));
  // Stops here on a wrong size, since the loop indexes twelve pixels.
  ASSERT_EQ(shades.pixels.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    CColorValue c(shades.pixels[static_cast<size_t>(i)]);
    EXPECT_NEAR(c.Hue(), 240, 3);
    EXPECT_NEAR(c.Saturation(), 0.5, 0.05);
    // The first two pixels are lighter than the rest. The tolerances absorb 8-bit channels:
    // luminance 0.8 at saturation 0.5 gives 229 and 178, which read back as about 0.798 and 0.495.
    EXPECT_NEAR(c.Luminance(), i == 0 ? 0.92 : i == 1 ? 0.87 : 0.8, 0.01);
  }
}

TEST(ScrollBarSkin, ThumbAndPositionAlongTheBar) {
  // A bar 200 pixels long with a 25-pixel thumb.
  for (int t : {-10, 0, 24, 25, 100, 150, 151, 400}) {
    // 25 pixels stay free at each end, so the thumb's start runs from 25 to 200 - 25 - 25 = 150, a
    // travel of 125.
    const int kept = ClampThumb(t, 200, 25);
    EXPECT_GE(kept, 25);
    EXPECT_LE(kept, 150);
  }
  EXPECT_EQ(ThumbFromPosition(50, 100, 200, 25), 88);  // round(50 * 125 / 100) + 25
  EXPECT_EQ(ThumbFromPosition(0, 100, 200, 25), 25);
  EXPECT_EQ(ThumbFromPosition(100, 100, 200, 25), 150);
  EXPECT_EQ(PositionFromThumb(25, 100, 200, 25), 0);
  // The reverse gives (88 - 25) * 100 / 125 = 50.4, so 50 survives the round trip although 62.5
  // was rounded up to 63.
  EXPECT_EQ(PositionFromThumb(88, 100, 200, 25), 50);
  EXPECT_EQ(PositionFromThumb(150, 100, 200, 25), 100);
  EXPECT_EQ(PositionFromThumb(400, 100, 200, 25), 100) << "kept within the range";
  // The thumb's middle dragged to 25: thumb 25, position 0.
  EXPECT_EQ(PositionFromThumb(ClampThumb(25 - 25 / 2, 200, 25), 100, 200, 25), 0);
}

}  // namespace
