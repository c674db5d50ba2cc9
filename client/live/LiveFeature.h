// The live panes as a feature of the main frame: the sixteen panes of the
// video area (CRealImage1), their logic without windows (LiveViewCore,
// which the device list reaches as its ILiveView) and the PTZ dialog
// (CPTZControlDlg, created hidden). All are in the pane registry while the
// frame lives.
#pragma once

#include <array>
#include <memory>

#include "client/shell/ClientFeature.h"
#include "client/shell/PaneLayout.h"

class CRealImage1;
class LiveViewCore;

// The panes, index 0 to 15 (in the pane registry).
struct LivePanes {
  std::array<CRealImage1*, kLivePaneCount> pane{};
};
// The pane with the index from the pane registry; null while there is none.
CRealImage1* LivePane(int index);

class LiveFeature final : public ClientFeature {
 public:
  LiveFeature();
  ~LiveFeature() override;

  void CreateVideoPanes(CMainFrame& frame) override;
  void CreatePanes(CMainFrame& frame) override;
  void ShutDown() override;

 private:
  class PanesUi;
  LivePanes panes_;
  std::unique_ptr<PanesUi> ui_;
  std::unique_ptr<LiveViewCore> core_;
};
