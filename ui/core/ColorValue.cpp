/*
 * Holds a colour as RGB and as hue, luminance and saturation, and converts only when the other
 * form is asked for. A setter stores one form and marks the other stale; a getter first calls
 * ToRgb or ToHls, which return at once if their form is valid and otherwise compute it from the
 * other, so at least one form must be valid at any time. Getters can therefore write to the
 * object, and threads sharing one need a lock. The table of named colours serves lookups by index
 * and the text form.
 */
#include "ui/core/ColorValue.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Values are 0xBBGGRR, red in the low byte: "red" is 0x0000FF. The entry count must match
// kNamedColorCount, since missing entries would have null names. Some colours appear under two
// names, such as aqua and cyan, and ToString depends on their order.
constexpr NamedColor kTable[kNamedColorCount] = {
    {"aliceblue", 0xFFF8F0},
    {"antiquewhite", 0xD7EBFA},
    {"aqua", 0xFFFF00},
    {"aquamarine", 0xD4FF7F},
    {"azure", 0xFFFFF0},
    {"beige", 0xDCF5F5},
    {"bisque", 0xC4E4FF},
    {"black", 0x000000},
    {"blanchedalmond", 0xCDEBFF},
    {"blue", 0xFF0000},
    {"blueviolet", 0xE22B8A},
    {"brown", 0x2A2AA5},
    {"burlywood", 0x87B8DE},
    {"cadetblue", 0xA09E5F},
    {"chartreuse", 0x00FF7F},
    {"chocolate", 0x1E69D2},
    {"coral", 0x507FFF},
    {"cornflower", 0xED9564},
    {"cornsilk", 0xDCF8FF},
    {"crimson", 0x3C14DC},
    {"cyan", 0xFFFF00},
    {"darkblue", 0x8B0000},
    {"darkcyan", 0x8B8B00},
    {"darkgoldenrod", 0x0B86B8},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkkhaki", 0x6BB7BD},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x2F6B55},
    {"darkorange", 0x008CFF},
    {"darkorchid", 0xCC3299},
    {"darkred", 0x00008B},
    {"darksalmon", 0x7A96E9},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x8B3D48},
    {"darkslategray", 0x4F4F2F},
    {"darkturquoise", 0xD1CE00},
    {"darkviolet", 0xD30094},
    {"deeppink", 0x9314FF},
    {"deepskyblue", 0xFFBF00},
    {"dimgray", 0x696969},
    {"dodgerblue", 0xFF901E},
    {"firebrick", 0x2222B2},
    {"floralwhite", 0xF0FAFF},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xFFF8F8},
    {"gold", 0x00D7FF},
    {"goldenrod", 0x20A5DA},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0x2FFFAD},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xB469FF},
    {"indianred", 0x5C5CCD},
    {"indigo", 0x82004B},
    {"ivory", 0xF0FFFF},
    {"khaki", 0x8CE6F0},
    {"lavender", 0xFAE6E6},
    {"lavenderblush", 0xF5F0FF},
    {"lawngreen", 0x00FC7C},
    {"lemonchiffon", 0xCDFAFF},
    {"lightblue", 0xE6D8AD},
    {"lightcoral", 0x8080F0},
    {"lightcyan", 0xFFFFE0},
    {"lightgoldenrodyellow", 0xD2FAFA},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xC1B6FF},
    {"lightsalmon", 0x7AA0FF},
    {"lightseagreen", 0xAAB220},
    {"lightskyblue", 0xFACE87},
    {"lightslategray", 0x998877},
    {"lightsteelblue", 0xDEC4B0},
    {"lightyellow", 0xE0FFFF},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xE6F0FA},
    {"magenta", 0xFF00FF},
    {"maroon", 0x000080},
    {"mediumaquamarine", 0xAACD66},
    {"mediumblue", 0xCD0000},
    {"mediumorchid", 0xD355BA},
    {"mediumpurple", 0xDB7093},
    {"mediumseagreen", 0x71B33C},
    {"mediumslateblue", 0xEE687B},
    {"mediumspringgreen", 0x9AFA00},
    {"mediumturquoise", 0xCCD148},
    {"mediumvioletred", 0x8515C7},
    {"midnightblue", 0x701919},
    {"mintcream", 0xFAFFF5},
    {"mistyrose", 0xE1E4FF},
    {"moccasin", 0xB5E4FF},
    {"navajowhite", 0xADDEFF},
    {"navy", 0x800000},
    {"oldlace", 0xE6F5FD},
    {"olive", 0x008080},
    {"olivedrab", 0x238E6B},
    {"orange", 0x00A5FF},
    {"orangered", 0x0045FF},
    {"orchid", 0xD670DA},
    {"palegoldenrod", 0xAAE8EE},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xEEEEAF},
    {"palevioletred", 0x9370DB},
    {"papayawhip", 0xD5EFFF},
    {"peachpuff", 0xB9DAFF},
    {"peru", 0x3F85CD},
    {"pink", 0xCBC0FF},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xE6E0B0},
    {"purple", 0x800080},
    {"red", 0x0000FF},
    {"rosybrown", 0x8F8FBC},
    {"royalblue", 0xE16941},
    {"saddlebrown", 0x13458B},
    {"salmon", 0x7280FA},
    {"sandybrown", 0x60A4F4},
    {"seagreen", 0x578B2E},
    {"seashell", 0xEEF5FF},
    {"sienna", 0x2D52A0},
    {"silver", 0xC0C0C0},
    {"skyblue", 0xEBCE87},
    {"slateblue", 0xCD5A6A},
    {"slategray", 0x908070},
    {"snow", 0xFAFAFF},
    {"springgreen", 0x7FFF00},
    {"steelblue", 0xB48246},
    {"tan", 0x8CB4D2},
    {"teal", 0x808000},
    {"thistle", 0xD8BFD8},
    {"tomato", 0x4763FF},
    {"turquoise", 0xD0E040},
    {"violet", 0xEE82EE},
    {"wheat", 0xB3DEF5},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0x00FFFF},
    {"yellowgreen", 0x32CD9A},
};

// One channel of the HLS to RGB conversion.
uint8_t Channel(float m1, float m2, float h) {
  // One turn is enough because callers add or subtract 120: hue 300 gives 420, which becomes 60.
  // Exactly 360 may stay, as it ends at m1 just like 0.
  if (h > 360) {
    h -= 360;
  } else if (h < 0) {
    h += 360;
  }
  // Over the circle the channel climbs from m1 to m2 up to 60, stays there up to 180, falls back
  // by 240 and rests at m1. With m1 = 0, m2 = 1 and h = 30, v is 0.5 and the result 127.
  float v = m1;
  if (h < 60) {
    v = m1 + (m2 - m1) * h / 60;
  } else if (h < 180) {
    v = m2;
  } else if (h < 240) {
    v = m1 + (m2 - m1) * (240 - h) / 60;
  }
  // The clamp comes before the cast because converting an out-of-range float to a byte is
  // undefined; the fraction is cut off, not rounded.
  return static_cast<uint8_t>(std::clamp(v * 255, 0.0f, 255.0f));
}

}  // namespace

// An index outside the table gives the first or last entry here, whereas FromTable falls back to
// the value 0 and TableName to an empty text.
const NamedColor& NamedColorAt(int index) { return kTable[std::clamp(index, 0, kNamedColorCount - 1)]; }

CColorValue CColorValue::FromTable(int index) {
  if (index < 0 || index >= kNamedColorCount) return CColorValue(0);
  return CColorValue(kTable[index].value);
}

const char* CColorValue::TableName(int index) {
  if (index < 0 || index >= kNamedColorCount) return "";
  return kTable[index].name;
}

uint8_t CColorValue::Red() {
  ToRgb();
  return RedOf(colour_);
}
uint8_t CColorValue::Green() {
  ToRgb();
  return GreenOf(colour_);
}
uint8_t CColorValue::Blue() {
  ToRgb();
  return BlueOf(colour_);
}
void CColorValue::SetRed(uint8_t v) {
  // Brings the other two channels up to date first; after an HLS setter colour_ is stale.
  ToRgb();
  SetRgb(v, GreenOf(colour_), BlueOf(colour_));
}
void CColorValue::SetGreen(uint8_t v) {
  ToRgb();
  SetRgb(RedOf(colour_), v, BlueOf(colour_));
}
void CColorValue::SetBlue(uint8_t v) {
  ToRgb();
  SetRgb(RedOf(colour_), GreenOf(colour_), v);
}
void CColorValue::SetRgb(uint8_t r, uint8_t g, uint8_t b) {
  colour_ = MakeColorRef(r, g, b);
  rgb_valid_ = true;
  // The next HLS getter computes from the bytes, so hue and saturation set earlier are lost.
  hls_valid_ = false;
}

float CColorValue::Hue() {
  ToHls();
  return hue_;
}
float CColorValue::Saturation() {
  ToHls();
  return saturation_;
}
float CColorValue::Luminance() {
  ToHls();
  return luminance_;
}
void CColorValue::SetHue(float h) {
  // On a grey the saturation is 0, so the new hue does not show yet, but it is kept and takes
  // effect once SetSaturation raises the saturation.
  ToHls();
  SetHls(h, luminance_, saturation_);
}
void CColorValue::SetSaturation(float s) {
  ToHls();
  SetHls(hue_, luminance_, s);
}
void CColorValue::SetLuminance(float l) {
  ToHls();
  SetHls(hue_, l, saturation_);
}
// Stores the values unchecked. The conversion expects the hue in degrees from 0 to 360 and the
// other two from 0 to 1.
void CColorValue::SetHls(float h, float l, float s) {
  hue_ = h;
  luminance_ = l;
  saturation_ = s;
  hls_valid_ = true;
  rgb_valid_ = false;
}

ColorRef CColorValue::Value() {
  ToRgb();
  return colour_;
}

void CColorValue::ToRgb() {
  if (rgb_valid_) return;
  uint8_t r, g, b;
  // Without saturation the hue has no meaning, and all three channels equal the luminance.
  if (saturation_ == 0) {
    r = g = b = static_cast<uint8_t>(std::clamp(luminance_ * 255, 0.0f, 255.0f));
  } else {
    const float l = luminance_, s = saturation_;
    // m2 is the largest channel and m1 the smallest, with l midway between them. For l = 0.5, s =
    // 1 and hue 0 they are 1 and 0; red is taken at 120 and gives 255, green at 0 and blue at 240
    // give 0.
    const float m2 = l <= 0.5f ? l + s * l : s + l - s * l;
    const float m1 = 2 * l - m2;
    r = Channel(m1, m2, hue_ + 120);
    g = Channel(m1, m2, hue_);
    b = Channel(m1, m2, hue_ - 120);
  }
  colour_ = MakeColorRef(r, g, b);
  // The HLS form stays valid, so its getters return what was set, not values rounded through
  // bytes.
  rgb_valid_ = true;
}

void CColorValue::ToHls() {
  if (hls_valid_) return;
  const float r = RedOf(colour_), g = GreenOf(colour_), b = BlueOf(colour_);
  const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
  // Channels run from 0 to 255 here, so their sum is divided by 510 to give 0 to 1.
  luminance_ = (mx + mn) / 510;
  // Grey is handled apart, as d would be 0 and the divisions below need it.
  if (mx == mn) {
    saturation_ = 0;
    hue_ = 0;
  } else {
    const float d = mx - mn;
    saturation_ = luminance_ <= 0.5f ? d / (mx + mn) : d / (510 - mx - mn);
    // Distances from the largest channel, from 0 to 1. For 255, 128, 0 they are 0, 0.498 and 1;
    // red is largest, so the hue is (1 + 6 - 0.498) * 60 = 390.1, less 360 about 30.
    const float rd = (mx - r) / d, gd = (mx - g) / d, bd = (mx - b) / d;
    // Each test overrides the one before.
    if (mx == r) hue_ = (bd + 6 - gd) * 60;
    if (mx == g) hue_ = (rd + 2 - bd) * 60;
    if (mx == b) hue_ = (gd + 4 - rd) * 60;
    // Pure red comes to exactly 360 and stays so; Channel treats that as 0.
    if (hue_ > 360) hue_ -= 360;
  }
  hls_valid_ = true;
}

std::string CColorValue::ToString() {
  const ColorRef c = Value();
  // Backwards, so of two names for one value the later wins: cyan rather than aqua, magenta rather
  // than fuchsia.
  for (int i = kNamedColorCount - 1; i >= 0; --i) {
    if (kTable[i].value == c) return kTable[i].name;
  }
  // Exactly '#', six digits and the terminating zero.
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", RedOf(c), GreenOf(c), BlueOf(c));
  return text;
}

bool CColorValue::FromString(std::string_view text) {
  // sscanf needs a terminated string, which a view does not promise.
  const std::string s(text);
  unsigned r = 0, g = 0, b = 0;
  // Reads red, green and blue as hex pairs with no '#' in front: "FF8000" gives 255, 128, 0. Text
  // after the third number is ignored.
  if (std::sscanf(s.c_str(), "%2x%2x%2x", &r, &g, &b) == 3) {
    SetRgb(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    return true;
  }
  // A failed parse does not keep the old colour; it sets black.
  SetRgb(0, 0, 0);
  return false;
}
