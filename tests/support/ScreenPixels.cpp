/*
 * Reads colours off the X display's root window as 0xRRGGBB values, row by row. Each object holds
 * its own display connection, and a single pixel is read as a 1 by 1 area. Without a display the
 * results are empty.
 */
#include "support/ScreenPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

uint32_t Channel(unsigned long pixel, unsigned long mask) {
  // A zero mask has no set bit to stop the loop below.
  if (mask == 0) return 0;
  while ((mask & 1) == 0) {
    mask >>= 1;
    pixel >>= 1;
  }
  // With mask 0xFF00, pixel 0x123456 is shifted eight times to 0x1234, giving 0x34.
  return static_cast<uint32_t>(pixel & mask & 0xFF);
}

}  // namespace

ScreenPixels::ScreenPixels() : display_(XOpenDisplay(nullptr)) {}

ScreenPixels::~ScreenPixels() {
  if (display_ != nullptr) XCloseDisplay(static_cast<Display*>(display_));
}

uint32_t ScreenPixels::Pixel(int x, int y) const {
  const std::vector<uint32_t> pixel = Area(x, y, 1, 1);
  // No colour equals this value, since Area() leaves the top byte zero.
  return pixel.empty() ? 0xFFFFFFFF : pixel[0];
}

std::vector<uint32_t> ScreenPixels::Area(int x, int y, int width, int height) const {
  auto* display = static_cast<Display*>(display_);
  if (display == nullptr || width <= 0 || height <= 0) return {};
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<uint32_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long p = XGetPixel(image, column, row);
      rgb.push_back(Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 |
                    Channel(p, image->blue_mask));
    }
  }
  XDestroyImage(image);
  return rgb;
}
