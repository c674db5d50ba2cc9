/*
 * Turns a pane count into rectangles: GridSide gives the number of cells per side, Cells places
 * the panes on them and GridRects scales the cells to pixels. GridSide also decides which counts
 * exist, as 0 marks an unsupported one. The order of the cells is the order of the returned
 * rectangles.
 */
#include "client/shell/PaneLayout.h"

namespace {

// A pane's cell (column, row) and whether it spans 2 x 2 cells.
struct Cell {
  int column;
  int row;
  bool large = false;
};

// The grid side k and the cells of a count's panes.
int GridSide(int count) {
  switch (count) {
    case 1: return 1;
    case 4: return 2;
    case 6: case 9: return 3;
    case 7: case 10: case 13: case 16: return 4;
    default: return 0;
  }
}

std::vector<Cell> Cells(int count) {
  const int k = GridSide(count);
  switch (count) {
    case 6:
      return {{0, 0, true}, {2, 0}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    case 7:
      return {{0, 0, true}, {2, 0}, {3, 0}, {2, 1}, {3, 1}, {0, 2, true}, {2, 2, true}};
    case 10: {
      std::vector<Cell> cells = {{0, 0, true}, {2, 0, true}};
      // The small panes fill rows 2 and 3 under the two large ones: i = 7 lands in column 1, row
      // 3.
      for (int i = 2; i < 10; ++i) cells.push_back({(i - 2) % 4, 2 + (i - 2) / 4});
      return cells;
    }
    case 13:
      return {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1, true}, {3, 1},
              {0, 2}, {3, 2}, {0, 3}, {1, 3}, {2, 3}, {3, 3}};
    default: {
      std::vector<Cell> cells;
      if (k == 0) return cells;
      for (int i = 0; i < count; ++i) cells.push_back({i % k, i / k});
      return cells;
    }
  }
}

}  // namespace

LayoutValues ComputeLayoutValues(int screen_width, int screen_height) {
  LayoutValues v;
  v.screen_width = screen_width;
  v.screen_height = screen_height;
  v.H = screen_height * 720 / 1024;
  v.W = v.H * 376 / 288;
  // GW and GH keep the computed size even where W and H are replaced below. A screen of 1280 x
  // 1024 gives H 720 and W 940; 800 x 600 gives GW 549 and GH 421, but W 490 and H 400.
  v.GW = v.W;
  v.GH = v.H;
  if (screen_width == 800) {
    v.W = 490;
    v.H = 400;
  }
  return v;
}

bool IsPaneCount(int count) { return GridSide(count) != 0; }

int PaneCountOrDefault(int count) { return IsPaneCount(count) ? count : 4; }

std::vector<PaneRect> GridRects(int count, int left, int top, int width, int height) {
  std::vector<PaneRect> rects;
  const int k = GridSide(count);
  if (k == 0) return rects;
  const int w = width / k;
  const int h = height / k;
  for (const Cell& c : Cells(count)) {
    const int span = c.large ? 2 : 1;
    const int x = left + c.column * w;
    const int y = top + c.row * h;
    // The 2 taken off leaves a gap before the next pane. With count 6, left 0 and width 400, w is
    // 133: the large pane ends at 264 and its neighbour starts at 266.
    rects.push_back({x, y, x + span * w - 2, y + span * h - 2});
  }
  return rects;
}

PaneRect VideoAreaRect(const LayoutValues& v) { return RectAt(kOriginX, kOriginY, v.W - 2, v.H - 2); }

PaneRect MapRect(DisplayMode mode, const LayoutValues& v) {
  switch (mode) {
    // The first classic mode starts a quarter of H down, the second a quarter of W across: 182 and
    // 237 for W 940 and H 720.
    case DisplayMode::ClassicFour1: return RectAt(0, v.H / 4 + 2, v.W + 2, v.H * 3 / 4 + 2);
    case DisplayMode::ClassicFour2: return RectAt(v.W / 4 + 2, 0, v.W * 3 / 4 + 2, v.H + 2);
    default: return RectAt(0, 0, v.W + 2, v.H + 2);
  }
}
