// The pulsing of a status-bar pane: the opacity with which the pane's front
// copy (text in the front colour) is blended over its back copy (text in the
// back colour), and its bouncing between the limits.
#pragma once

#include <cstdint>

struct PaneFade {
  uint8_t opacity = 255;
  bool bounce = true;
  bool falling = false;  // the direction: false rising, true falling
  bool animate = false;
};

// One animation tick of a bouncing pane: falling, the opacity drops by 25
// while it is at least 25, else the direction turns; rising, it grows by 25
// while it is at most 230, else the direction turns. A pane that does not
// bounce keeps its opacity.
void StepFade(PaneFade& fade);

// A colour channel of the front copy blended over the back copy with a
// constant opacity (source-over, no per-pixel alpha).
inline uint8_t BlendChannel(uint8_t front, uint8_t back, uint8_t opacity) {
  return static_cast<uint8_t>((front * opacity + back * (255 - opacity) + 127) / 255);
}
