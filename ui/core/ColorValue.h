// CColorValue: a colour kept both as red, green and blue bytes and as hue,
// luminance and saturation, converting lazily between the two, with the
// table of the 140 named colours of HTML and CSS. The skinned scroll bar
// derives the shades of its coloured channel from it. Window-free.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A colour value: red in the low byte, then green, then blue.
using ColorRef = uint32_t;

constexpr ColorRef MakeColorRef(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<ColorRef>(r) | static_cast<ColorRef>(g) << 8 | static_cast<ColorRef>(b) << 16;
}
constexpr uint8_t RedOf(ColorRef c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(ColorRef c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(ColorRef c) { return static_cast<uint8_t>(c >> 16); }

struct NamedColor {
  const char* name;
  ColorRef value;
};
// The 140 named colours, in alphabetical order ("cornflower", "lightgrey"
// and "gray" in the names of the other greys).
inline constexpr int kNamedColorCount = 140;
const NamedColor& NamedColorAt(int index);

class CColorValue {
 public:
  explicit CColorValue(ColorRef colour = 0) : colour_(colour) {}
  // A named colour of the table (index 0 to 139; black outside it).
  static CColorValue FromTable(int index);
  static const char* TableName(int index);

  uint8_t Red();
  uint8_t Green();
  uint8_t Blue();
  void SetRed(uint8_t v);
  void SetGreen(uint8_t v);
  void SetBlue(uint8_t v);
  void SetRgb(uint8_t r, uint8_t g, uint8_t b);

  // Degrees 0 to 360; saturation and luminance 0 to 1.
  float Hue();
  float Saturation();
  float Luminance();
  void SetHue(float h);
  void SetSaturation(float s);
  void SetLuminance(float l);
  void SetHls(float h, float l, float s);

  ColorRef Value();

  // The name of the last table entry of this colour, else "#RRGGBB".
  std::string ToString();
  // Three two-digit hexadecimal fields, no leading '#': true and the
  // colour set; otherwise black and false.
  bool FromString(std::string_view text);

 private:
  void ToRgb();
  void ToHls();

  ColorRef colour_ = 0;
  float hue_ = 0;
  float saturation_ = 0;
  float luminance_ = 0;
  bool rgb_valid_ = true;
  bool hls_valid_ = false;
};
