/*
 * Reads single pixels of the X root window as 0xRRGGBB over one display connection held for the
 * object's life.
 */
#include "client/ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // Without a set bit the loop below would never end.
  if (mask == 0) return 0;
  while ((mask & 1) == 0) {
    mask >>= 1;
    pixel >>= 1;
  }
  // Mask 0xFF00 on pixel 0x12AB34 leaves 0xAB here.
  return static_cast<uint32_t>(pixel & mask & 0xFF);
}

}  // namespace

ScreenPixels::ScreenPixels() : display_(XOpenDisplay(nullptr)) {}

ScreenPixels::~ScreenPixels() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

uint32_t ScreenPixels::Pixel(int x, int y) const {
  auto* display = static_cast<Display*>(display_);
  // No colour equals this failure value, as colours leave the top byte zero.
  if (display == nullptr) return 0xFFFFFFFF;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0xFFFFFFFF;
  const unsigned long p = XGetPixel(image, 0, 0);
  const uint32_t rgb = Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 |
                       Channel(p, image->blue_mask);
  XDestroyImage(image);
  return rgb;
}
