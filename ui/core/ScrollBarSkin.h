// What the skinned scroll bar (CXScrollBar, XScrollBar.h) does without
// windows: its ten bitmaps (ids 201 to 210), drawn here in code with their
// marker pixels, the recoloured channel, the thumb's marker replacement and
// the arithmetic of thumb and position along the bar.
#pragma once

#include <vector>

#include "ui/core/ColorValue.h"

// A picture of width x height colours, row 0 at the top.
struct SkinBitmap {
  int width = 0;
  int height = 0;
  std::vector<ColorRef> pixels;
  ColorRef At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
  ColorRef& At(int x, int y) { return pixels[static_cast<size_t>(y * width + x)]; }
};

enum ScrollBitmapId {
  kBmpLeftArrow = 201,       // 25 x 12
  kBmpRightArrow = 202,      // 25 x 12
  kBmpHorzChannel = 203,     // 1 x 12
  kBmpHorzThumb = 204,       // 25 x 12, coloured
  kBmpHorzThumbPlain = 205,  // 25 x 12
  kBmpUpArrow = 206,         // 12 x 25
  kBmpDownArrow = 207,       // 12 x 25
  kBmpVertChannel = 208,     // 12 x 1
  kBmpVertThumb = 209,       // 12 x 25, coloured
  kBmpVertThumbPlain = 210,  // 12 x 25
};

// Marker colours of the thumb bitmaps, replaced when the thumb is drawn.
inline constexpr ColorRef kMarkBody = MakeColorRef(0, 0, 1);
inline constexpr ColorRef kMarkGripper = MakeColorRef(0, 0, 2);
inline constexpr ColorRef kMarkStart = MakeColorRef(0, 0, 3);
inline constexpr ColorRef kMarkEnd = MakeColorRef(0, 0, 4);
inline constexpr ColorRef kGripperColour = MakeColorRef(91, 91, 91);
inline constexpr ColorRef kFrameColour = MakeColorRef(76, 85, 118);
inline constexpr ColorRef kHoverColour = MakeColorRef(255, 204, 0);

// The bitmap of the id (an empty one for other ids).
SkinBitmap ScrollBarBitmap(int id);

// The channel bitmap recoloured from the thumb colour: hue kept, saturation
// halved; luminance 0.92 for its first pixel, 0.87 for the second and 0.8
// for the rest.
SkinBitmap RecolouredChannel(const SkinBitmap& channel, ColorRef thumb_colour);

struct ThumbColours {
  bool coloured = false;  // replace the body marker
  bool gripper = true;    // paint the gripper marker dark grey
  ColorRef body = 0;      // the thumb (or hover) colour
  // The composed channel's pixels at its start and at its far end, one per
  // pixel across the bar (row of a horizontal bar, column of a vertical).
  std::vector<ColorRef> start;
  std::vector<ColorRef> end;
};
// The thumb with its markers replaced, examined column by column: the body
// marker becomes the body colour (coloured thumbs only), the gripper marker
// dark grey (or, without the gripper, what the pixel examined before
// became), the start and end markers the channel's pixel across from them.
SkinBitmap PaintThumb(const SkinBitmap& thumb, const ThumbColours& colours, bool vertical);

// Thumb and position along a bar `length` pixels long with a thumb (and
// arrows) `w` pixels long. The thumb's near edge stays between w and
// length - 2w.
int ClampThumb(int thumb, int length, int w);
// round(position * (length - 3w) / range) + w, kept in bounds.
int ThumbFromPosition(int position, int range, int length, int w);
// round((thumb - w) * range / (length - 3w)), kept between 0 and range.
int PositionFromThumb(int thumb, int range, int length, int w);
