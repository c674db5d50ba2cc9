// Where the main frame puts its sixteen live panes and its map pane: the
// layout values computed from the screen, the grids of the eight pane
// counts and the rectangles of the display modes. Pure arithmetic; the
// frame moves the windows.
#pragma once

#include <array>
#include <vector>

// A rectangle by its edges (right and bottom exclusive), in frame client
// coordinates.
struct PaneRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const PaneRect&) const = default;
};

inline PaneRect RectAt(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

inline constexpr int kLivePaneCount = 16;
inline constexpr int kOriginX = 2;
inline constexpr int kOriginY = 2;

struct LayoutValues {
  int screen_width = 0;
  int screen_height = 0;
  int W = 0;   // the video area
  int H = 0;
  int GW = 0;  // the grid (the first W and H, before the 800-pixel screen's values)
  int GH = 0;
};

// H = screen height * 720 / 1024, W = H * 376 / 288; a screen exactly 800
// pixels wide gets W 490 and H 400 while the grid keeps the first values.
LayoutValues ComputeLayoutValues(int screen_width, int screen_height);

// 1, 4, 6, 7, 9, 10, 13 and 16 are the pane counts of the layouts.
bool IsPaneCount(int count);
// The count itself when it is one of the eight, else 4.
int PaneCountOrDefault(int count);

// The rectangles of panes 0 to count-1 of a layout over an area: cells of
// area width / k by area height / k, each pane from its cell's corner to
// span cells on, less 2 pixels (large panes span 2 x 2). Empty for a count
// that is none of the eight.
std::vector<PaneRect> GridRects(int count, int left, int top, int width, int height);

// The video area used by a single pane (a zoomed pane, the 1-pane layout's
// selected pane): the origin, W - 2 by H - 2.
PaneRect VideoAreaRect(const LayoutValues& v);

// Display modes.
enum class DisplayMode { ImageMax = 1, MapMax = 2, ClassicFour1 = 3, ClassicFour2 = 4, ImageFull = 5, MapFull = 6 };

// Whether the mode shows the map pane (2, 3 and 4).
inline bool ShowsMap(DisplayMode mode) {
  return mode == DisplayMode::MapMax || mode == DisplayMode::ClassicFour1 || mode == DisplayMode::ClassicFour2;
}
// The map pane's rectangle in the modes that show it.
PaneRect MapRect(DisplayMode mode, const LayoutValues& v);
// The 16-grid cells that classic four 2 gives panes 0 to 3: the left column.
inline constexpr std::array<int, 4> kClassicFour2Cells = {0, 4, 8, 12};
