// Where the main dialog puts its four play panes over the video area: a
// grid of one or four cells, one pane enlarged to the whole area, and the
// frames that show which panes are visible and which one is selected.
//
// The panes are child windows of the main dialog, so they move with it and
// the layout works in the dialog's client coordinates: the pane origin is
// the video area's top-left corner plus 2 pixels in both directions. Pure
// logic over the windows it is given (PlayPaneLayout::Windows), so the rules
// are tested without a screen.
#pragma once

#include <array>

#include "explorer/core/Edition.h"

struct PaneBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  PaneBox Grown(int by) const { return {left - by, top - by, width + 2 * by, height + 2 * by}; }
  bool operator==(const PaneBox&) const = default;
};

inline constexpr int kPlayPaneCount = 4;

class PlayPaneLayout {
 public:
  // What the layout moves and shows; boxes in the dialog's client
  // coordinates.
  class Windows {
   public:
    virtual ~Windows() = default;
    virtual void MovePane(int index, const PaneBox& box) = 0;
    virtual void ShowPane(int index, bool show) = 0;
    virtual bool PaneShown(int index) const = 0;
    virtual PaneBox PaneRect(int index) const = 0;
    // The frame of a pane that is not selected, and the selection frame,
    // along the inside of the box (the pane grown by 2 pixels).
    virtual void ShowPaneFrame(int index, const PaneBox* box) = 0;  // null hides it
    virtual void ShowSelectionFrame(const PaneBox* box) = 0;        // null hides it
    // Item of the video list: 0 all four windows, 1 to 4 one window.
    virtual void SelectVideoItem(int item) = 0;
    // Display.ini [OUTNUM] OutNum.
    virtual void WriteWindowCount(int count) = 0;
    virtual void ShowDialog() = 0;
  };

  PlayPaneLayout(Windows& windows, const ExplorerEdition& edition);

  // The video area (control 8030) in client coordinates.
  void SetVideoArea(const PaneBox& area) { area_ = area; }
  const PaneBox& VideoArea() const { return area_; }

  // One or four panes in a grid (one only in the one-window editions); in
  // a one-cell grid the selected pane takes it. Writes the count, places
  // the frames, ends an enlarged pane; the video list shows the layout.
  void Arrange(int count);
  // The selection frame around the selected pane, the panes' frames around
  // the other visible ones.
  void ShowFrames();
  // A click in a pane: the pane becomes the selected one (with one pane on
  // show, or one enlarged, it takes the other's place).
  void Select(int index);
  void Click(int index);
  // A double click: enlarges the pane to the whole video area, or brings
  // the grid back.
  void Toggle(int index);
  // One camera chosen in the video list: the pane alone over the whole
  // video area, selected. Not enlarged: it stays shown when another pane
  // is selected (a group start selects the window that opens first), full
  // screen shows the four panes, and a double click enlarges a pane.
  void ShowAlone(int index);
  // After the video area changed, or back from full screen: the panes take
  // their places of the present layout again (an enlarged pane, or the
  // camera chosen alone, the whole area), the frames follow. Nothing before
  // the first arrangement.
  void Refit();

  int Selected() const { return selected_; }
  int LayoutCount() const { return layout_count_; }
  int ConfiguredCount() const { return edition_.window_count; }
  bool Enlarged() const { return enlarged_; }
  // The pane of the camera chosen in the video list while it shows alone;
  // -1 when none is (a grid, or a pane enlarged).
  int Alone() const { return alone_; }
  // The video list's item of what the panes show: 0 the grid of four, k + 1
  // pane k alone over the video area.
  int ShownItem() const {
    if (enlarged_ || layout_count_ == 1) return selected_ + 1;
    return alone_ >= 0 ? alone_ + 1 : 0;
  }
  // Full screen (the play controls' command): the frames are not placed.
  bool FullScreen() const { return full_screen_; }
  void SetFullScreen(bool on) { full_screen_ = on; }
  // The pane's place in the current grid.
  const PaneBox& GridRect(int index) const { return grid_[static_cast<size_t>(index)]; }
  // The whole video area less its 2-pixel margin.
  PaneBox WholeArea() const;

 private:
  int OriginX() const { return area_.left + 2; }
  int OriginY() const { return area_.top + 2; }

  Windows& windows_;
  ExplorerEdition edition_;
  PaneBox area_;
  std::array<PaneBox, kPlayPaneCount> grid_{};
  int selected_ = 0;
  int layout_count_ = 0;
  bool enlarged_ = false;
  int alone_ = -1;  // the camera chosen alone (ShowAlone), not enlarged
  bool full_screen_ = false;
};
