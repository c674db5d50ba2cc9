// The map pane as a feature of the main frame: CMapDlg over the video area,
// shown by the frame's display modes, in the pane registry (as CMapDlg and
// as the device list's IMapPane) while the frame lives.
#pragma once

#include "client/shell/ClientFeature.h"

class MapPaneFeature final : public ClientFeature {
 public:
  void CreatePanes(CMainFrame& frame) override;
  void ShutDown() override;
};
