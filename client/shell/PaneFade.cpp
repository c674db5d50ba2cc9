/*
 * Steps the opacity from 255 down to 5 and back, spending one tick on each turn.
 */
#include "client/shell/PaneFade.h"

void StepFade(PaneFade& fade) {
  if (!fade.bounce) return;
  if (fade.falling) {
    if (fade.opacity >= 25) fade.opacity = static_cast<uint8_t>(fade.opacity - 25);
    else fade.falling = false;
  } else {
    if (fade.opacity <= 230) fade.opacity = static_cast<uint8_t>(fade.opacity + 25);
    else fade.falling = true;
  }
}
