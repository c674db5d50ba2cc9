// Whether a window on the screen shows the whole picture of a fixture clip
// of colour bars (fixture::ClipSpec::bars: seven bars of 75 %: grey,
// yellow, cyan, green, magenta, red and blue, a seventh of the width each,
// over the upper two thirds) at the window's own size: each bar where it
// belongs in the window, at three heights. A picture of another size (cut,
// or in a corner with black beside it) or none misses some of them.
#pragma once

#include <wx/window.h>

#include <array>
#include <cstdint>

#include "support/ScreenPixels.h"

inline bool ShowsWholeClipBars(const ScreenPixels& screen, const wxWindow* window) {
  static constexpr std::array<uint32_t, 7> kBars{0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF};
  const wxRect r = window->GetScreenRect();
  if (!window->IsShownOnScreen() || r.width < 70 || r.height < 40) return false;
  for (int height : {10, 35, 60}) {
    const int y = r.y + r.height * height / 100;
    for (size_t k = 0; k < kBars.size(); ++k) {
      const uint32_t c = screen.Pixel(r.x + r.width * static_cast<int>(2 * k + 1) / 14, y);
      uint32_t coarse = 0;  // each component all or nothing: any screen depth
      for (int shift : {0, 8, 16}) {
        if (((c >> shift) & 0xFF) >= 0x80) coarse |= 0xFFu << shift;
      }
      if (coarse != kBars[k]) return false;
    }
  }
  return true;
}
