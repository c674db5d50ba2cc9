/*
 * Decides which panes are visible, where they lie and which one is selected, and has the Windows
 * interface carry it out. Arrange sets up the grid or the single window, Toggle enlarges a pane or
 * restores the grid, and ShowAlone shows one camera. They share selected_, enlarged_ and alone_,
 * which Refit reads to keep the same view when the area changes. Arrange comes first, as Refit
 * does nothing while layout_count_ is 0.
 */
#include "explorer/main/PlayPaneLayout.h"

#include <optional>

PlayPaneLayout::PlayPaneLayout(Windows& windows, const ExplorerEdition& edition) : windows_(windows), edition_(edition) {}

PaneBox PlayPaneLayout::WholeArea() const { return {OriginX(), OriginY(), area_.width - 2, area_.height - 2}; }

void PlayPaneLayout::Arrange(int count) {
  if (edition_.window_count == 1) count = 1;
  // A count other than 1 means the full grid, so 2 or 3 also gives every pane a cell.
  if (count != 1) count = kPlayPaneCount;
  layout_count_ = count;
  const int k = count == 1 ? 1 : 2;
  const int cell_width = area_.width / k;
  const int cell_height = area_.height / k;
  for (int i = 0; i < count; ++i) {
    PaneBox& box = grid_[static_cast<size_t>(i)];
    // Column is i % k and row is i / k. In a 704 x 576 area with k = 2 a cell is 352 x 288, so
    // pane 3 starts 352 right and 288 down from the origin and measures 350 x 286.
    box = {OriginX() + (i % k) * cell_width, OriginY() + (i / k) * cell_height, cell_width - 2, cell_height - 2};
    windows_.MovePane(i, box);
    windows_.ShowPane(i, true);
  }
  if (edition_.tessan) return;
  if (count == 1) {
    // The loop above showed pane 0, but the selected pane may be another; it takes the whole area
    // and the rest are hidden.
    windows_.MovePane(selected_, WholeArea());
    windows_.ShowPane(selected_, true);
    for (int i = 0; i < kPlayPaneCount; ++i) {
      if (i != selected_) windows_.ShowPane(i, false);
    }
  }
  windows_.WriteWindowCount(count);
  ShowFrames();
  enlarged_ = false;
  alone_ = -1;
  windows_.SelectVideoItem(ShownItem());
}

void PlayPaneLayout::ShowFrames() {
  windows_.ShowSelectionFrame(nullptr);
  std::optional<PaneBox> selection;
  for (int i = 0; i < kPlayPaneCount; ++i) {
    if (!windows_.PaneShown(i)) {
      windows_.ShowPaneFrame(i, nullptr);
      continue;
    }
    const PaneBox ring = windows_.PaneRect(i).Grown(2);
    if (i == selected_) {
      windows_.ShowPaneFrame(i, nullptr);
      selection = ring;
    } else {
      windows_.ShowPaneFrame(i, &ring);
    }
  }
  // Last, so that it shows where it shares a gap with a neighbour's frame.
  if (selection) windows_.ShowSelectionFrame(&*selection);
}

void PlayPaneLayout::Select(int index) {
  if (index < 0 || index >= kPlayPaneCount) return;
  const int previous = selected_;
  selected_ = index;
  if (layout_count_ == 1 || enlarged_ || edition_.tessan) {
    if (edition_.tessan) {
      windows_.MovePane(selected_, WholeArea());
      windows_.ShowPane(selected_, true);
    }
    // While one pane fills the area, selecting another swaps them: the old one returns to its grid
    // cell, all are hidden, and the new one is enlarged. Selecting the same pane again moves
    // nothing here.
    if (previous != selected_) {
      windows_.MovePane(previous, GridRect(previous));
      for (int i = 0; i < kPlayPaneCount; ++i) windows_.ShowPane(i, false);
      windows_.MovePane(selected_, WholeArea());
      windows_.ShowPane(selected_, true);
      windows_.SelectVideoItem(ShownItem());
    }
  }
  if (edition_.tessan) return;
  windows_.ShowSelectionFrame(nullptr);
  if (!full_screen_) ShowFrames();
}

void PlayPaneLayout::Click(int index) {
  windows_.ShowDialog();
  Select(index);
}

void PlayPaneLayout::Toggle(int index) {
  if (index < 0 || index >= kPlayPaneCount) return;
  windows_.ShowDialog();
  // A single-window layout has no grid to return to, so a double click there only selects.
  if (layout_count_ != 1) {
    if (enlarged_) {
      Arrange(edition_.window_count);  // "IDS_QUAD" chosen with it
    } else {
      for (int i = 0; i < layout_count_; ++i) windows_.ShowPane(i, false);
      windows_.ShowPane(index, true);
      full_screen_ = false;
      windows_.MovePane(index, WholeArea());
      windows_.SelectVideoItem(index + 1);
      // Set before Select below, which then takes its enlarged branch: with pane 0 selected and
      // pane 2 toggled, it sends pane 0 back to its cell and keeps pane 2 over the whole area.
      enlarged_ = true;
      alone_ = -1;
    }
  }
  Select(index);
}

// Unlike Arrange, this keeps the current mode and does not write the window count. The grid cells
// are recomputed even while a pane is enlarged, because Select later puts panes back by them.
void PlayPaneLayout::Refit() {
  if (layout_count_ == 0) return;
  const int k = layout_count_ == 1 ? 1 : 2;
  const int cell_width = area_.width / k;
  const int cell_height = area_.height / k;
  for (int i = 0; i < layout_count_; ++i) {
    grid_[static_cast<size_t>(i)] = {OriginX() + (i % k) * cell_width, OriginY() + (i / k) * cell_height,
                                     cell_width - 2, cell_height - 2};
  }
  for (int i = 0; i < kPlayPaneCount; ++i) {
    const bool whole = ((enlarged_ || layout_count_ == 1) && i == selected_) || (!enlarged_ && i == alone_);
    if (whole) {
      windows_.MovePane(i, WholeArea());
    } else if (i < layout_count_) {
      windows_.MovePane(i, grid_[static_cast<size_t>(i)]);
    }
  }
  // The camera chosen alone is again the only pane shown (full screen
  // showed the four).
  if (!enlarged_ && alone_ >= 0) {
    for (int i = 0; i < kPlayPaneCount; ++i) windows_.ShowPane(i, i == alone_);
  }
  if (!edition_.tessan && !full_screen_) ShowFrames();
}

void PlayPaneLayout::ShowAlone(int index) {
  if (index < 0 || index >= kPlayPaneCount) return;
  for (int i = 0; i < kPlayPaneCount; ++i) windows_.ShowPane(i, false);
  windows_.MovePane(index, WholeArea());
  windows_.ShowPane(index, true);
  // Not enlarged: a later selection (a group start selects the window that
  // opens first) leaves it shown; a resize keeps it over the whole area.
  enlarged_ = false;
  // In a single-window layout the selected pane fills the area anyway, so alone_ stays -1 and
  // Select makes the swap.
  alone_ = layout_count_ != 1 ? index : -1;
  Select(index);
}
