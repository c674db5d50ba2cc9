/*
 * Draws the scroll bar's pictures pixel by pixel and converts between thumb place and scroll
 * position. Shapes are drawn horizontally, and the vertical pictures are those transposed. Thumbs
 * leave Thumb with marker colours in them, which PaintThumb finds by exact comparison and
 * replaces, so nothing may blend or scale a thumb in between. The conversions share one geometry:
 * arrows and thumb are all w long, which leaves length - 3w of travel.
 */
#include "ui/core/ScrollBarSkin.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLong = 25;
constexpr int kShort = 12;

// t runs from 0 (all a) to 1 (all b); the callers stay within that, so each mixed channel fits its
// byte.
ColorRef Blend(ColorRef a, ColorRef b, double t) {
  auto mix = [t](int x, int y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
  return MakeColorRef(mix(RedOf(a), RedOf(b)), mix(GreenOf(a), GreenOf(b)), mix(BlueOf(a), BlueOf(b)));
}

// Across the bar: light in the middle, darker at both edges.
ColorRef ChannelShade(int across) {
  // The centre lies at 5.5, between two pixels: 0 and 11 get t = 1, while 5 and 6 get about 0.09.
  const double t = std::abs(across - (kShort - 1) / 2.0) / ((kShort - 1) / 2.0);
  return Blend(MakeColorRef(236, 238, 244), MakeColorRef(200, 205, 220), t);
}

SkinBitmap Blank(int w, int h) { return SkinBitmap{w, h, std::vector<ColorRef>(static_cast<size_t>(w * h))}; }

// A horizontal arrow pointing left (or right): a framed gradient with a
// dark triangle in the middle.
SkinBitmap Arrow(bool right) {
  SkinBitmap b = Blank(kLong, kShort);
  for (int y = 0; y < kShort; ++y) {
    for (int x = 0; x < kLong; ++x) b.At(x, y) = Blend(MakeColorRef(246, 247, 250), MakeColorRef(196, 202, 218), y / 11.0);
  }
  // The triangle: its tip at x 10 (pointing left), 4 pixels deep, 8 high.
  for (int i = 0; i < 4; ++i) {
    // Column i covers rows 5 - i to 6 + i, from 5 to 6 at the tip to 2 to 9 at the base. Pointing
    // right mirrors x, which puts the tip at 14.
    for (int y = 5 - i; y <= 6 + i; ++y) {
      const int x = 10 + i;
      b.At(right ? kLong - 1 - x : x, y) = kFrameColour;
    }
  }
  return b;
}

// A horizontal thumb: a frame, rounded corners showing the channel (start
// markers on the near side, end markers on the far side), a body of the
// body marker (coloured) or a light grey gradient (plain), and three
// gripper lines in the middle.
SkinBitmap Thumb(bool coloured) {
  SkinBitmap b = Blank(kLong, kShort);
  for (int y = 0; y < kShort; ++y) {
    for (int x = 0; x < kLong; ++x) {
      const bool edge = x == 0 || x == kLong - 1 || y == 0 || y == kShort - 1;
      ColorRef c = coloured ? kMarkBody : Blend(MakeColorRef(250, 250, 252), MakeColorRef(206, 210, 222), y / 11.0);
      if (edge) c = kFrameColour;
      // Tested after the frame, because corners are edge pixels too and the later assignment wins.
      if ((x == 0 || x == kLong - 1) && (y == 0 || y == kShort - 1)) c = x == 0 ? kMarkStart : kMarkEnd;
      if ((x == 9 || x == 12 || x == 15) && y >= 3 && y <= 8) c = kMarkGripper;
      b.At(x, y) = c;
    }
  }
  return b;
}

// Left becomes top, so a left arrow points up and the start markers stay at the near end.
SkinBitmap Transposed(const SkinBitmap& s) {
  SkinBitmap t = Blank(s.height, s.width);
  for (int y = 0; y < s.height; ++y) {
    for (int x = 0; x < s.width; ++x) t.At(y, x) = s.At(x, y);
  }
  return t;
}

}  // namespace

SkinBitmap ScrollBarBitmap(int id) {
  switch (id) {
    case kBmpLeftArrow: return Arrow(false);
    case kBmpRightArrow: return Arrow(true);
    case kBmpHorzChannel: {
      SkinBitmap b = Blank(1, kShort);
      for (int y = 0; y < kShort; ++y) b.At(0, y) = ChannelShade(y);
      return b;
    }
    case kBmpHorzThumb: return Thumb(true);
    case kBmpHorzThumbPlain: return Thumb(false);
    case kBmpUpArrow: return Transposed(Arrow(false));
    case kBmpDownArrow: return Transposed(Arrow(true));
    case kBmpVertChannel: return Transposed(ScrollBarBitmap(kBmpHorzChannel));
    case kBmpVertThumb: return Transposed(Thumb(true));
    case kBmpVertThumbPlain: return Transposed(Thumb(false));
    default: return {};
  }
}

SkinBitmap RecolouredChannel(const SkinBitmap& channel, ColorRef thumb_colour) {
  SkinBitmap out = channel;
  CColorValue base(thumb_colour);
  const float hue = base.Hue();
  const float saturation = base.Saturation() / 2;
  int i = 0;
  // Only the number of pixels matters here, not their old colours. Both channel pictures are one
  // pixel thick along the bar, so i counts across it in either direction.
  for (ColorRef& pixel : out.pixels) {
    CColorValue shade;
    shade.SetHls(hue, i == 0 ? 0.92f : i == 1 ? 0.87f : 0.8f, saturation);
    pixel = shade.Value();
    ++i;
  }
  return out;
}

SkinBitmap PaintThumb(const SkinBitmap& thumb, const ThumbColours& colours, bool vertical) {
  SkinBitmap out = thumb;
  // Holds the finished colour of the pixel before, so without a gripper a whole gripper line fills
  // up: its first pixel takes the body colour above it and each next one copies that.
  ColorRef previous = 0;
  for (int x = 0; x < out.width; ++x) {
    for (int y = 0; y < out.height; ++y) {
      ColorRef& p = out.At(x, y);
      const size_t across = static_cast<size_t>(vertical ? x : y);
      if (p == kMarkBody) {
        if (colours.coloured) p = colours.body;
      } else if (p == kMarkGripper) {
        p = colours.gripper ? kGripperColour : previous;
      } else if (p == kMarkStart) {
        // A list shorter than the bar is wide leaves the marker colour in place.
        if (across < colours.start.size()) p = colours.start[across];
      } else if (p == kMarkEnd) {
        if (across < colours.end.size()) p = colours.end[across];
      }
      previous = p;
    }
  }
  return out;
}

int ClampThumb(int thumb, int length, int w) {
  // The far bound goes first so that the near one wins on a bar too short for both: with length 60
  // and w 25, a thumb at 30 goes to 10, then to 25.
  if (length - w < thumb + w) thumb = length - 2 * w;
  if (thumb < w) thumb = w;
  return thumb;
}

int ThumbFromPosition(int position, int range, int length, int w) {
  if (range == 0) return ClampThumb(w, length, w);
  const double along = static_cast<double>(position) * (length - 3 * w) / range;
  // Adding 0.5 rounds to the nearest pixel: position 50 of 100 with length 200 and w 25 gives
  // 62.5, so 63 + 25 = 88. PositionFromThumb turns 88 back into 50.
  return ClampThumb(static_cast<int>(along + 0.5) + w, length, w);
}

int PositionFromThumb(int thumb, int range, int length, int w) {
  const int span = length - 3 * w;
  // Without travel there is nothing to divide by, and the position is 0.
  if (span <= 0) return 0;
  const double position = static_cast<double>(thumb - w) * range / span + 0.5;
  // range must not be negative, as std::clamp needs its bounds in order.
  return std::clamp(static_cast<int>(position), 0, range);
}
