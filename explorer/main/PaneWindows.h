// The main dialog's four play panes with their frames, laid out over the
// video area (PlayPaneLayout): the layout's windows and the panes' host.
// A press selects a pane, a double click enlarges it or brings the grid
// back (leaving full screen first), a finished mark drag is stored in the
// recording when the operator agrees. The panes' playback state comes
// from the playback's owner. User-interface thread only.
#pragma once

#include <array>

#include "explorer/main/PlayPaneLayout.h"
#include "explorer/play/ImageDlg.h"
#include "ui/widgets/ImgFrameWnd.h"

class MainWindow;
class PlayGroup;

class PaneWindows final : public PlayPaneLayout::Windows, public PlayPaneHost {
 public:
  // window: the main dialog as a window, the panes' parent; main: what
  // its parts reach of it.
  PaneWindows(wxWindow& window, MainWindow& main, const ExplorerEdition& edition, PlayGroup& group);

  // The frames (hidden) and the panes (hidden at first in the Tessan
  // edition), children of the dialog; the selection frame made last, so
  // that it lies above the others where two frames share a gap.
  void Create(int selection_frame_id);

  PlayPaneLayout& Layout() { return layout_; }
  CImageDlg* Pane(int index) const { return panes_[static_cast<size_t>(index)]; }
  // Every frame hidden (full screen).
  void HideFrames();

  // PlayPaneLayout::Windows.
  void MovePane(int index, const PaneBox& box) override;
  void ShowPane(int index, bool show) override;
  bool PaneShown(int index) const override;
  PaneBox PaneRect(int index) const override;
  void ShowPaneFrame(int index, const PaneBox* box) override;
  void ShowSelectionFrame(const PaneBox* box) override;
  void SelectVideoItem(int item) override;
  void WriteWindowCount(int count) override;
  void ShowDialog() override;

  // PlayPaneHost.
  void OnPaneClick(int index) override;
  void OnPaneDoubleClick(wxWindow* pane, int index) override;
  void OnPaneRect(int index) override;
  int32_t PlayHandle(int index) const override;
  bool MarkBoxOn() const override;
  wxSize VideoSize() const override;
  const MarkSet& WindowMarks(int index) const override;

 private:
  wxWindow& window_;
  MainWindow& main_;
  const ExplorerEdition& edition_;
  PlayGroup& group_;
  PlayPaneLayout layout_;
  std::array<CImageDlg*, kPlayPaneCount> panes_{};
  std::array<CImgFrameWnd, kPlayPaneCount> frames_;
  CImgFrameWnd selection_frame_;
};
