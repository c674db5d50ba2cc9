// The remote configuration as a feature of the main frame: its window
// (CRemoteSetDlg, created hidden, in the pane registry) and the command
// that opens it for the device tree's selected, logged-in recorder (main
// menu 32781).
#pragma once

#include "client/shell/ClientFeature.h"

class CRemoteSetDlg;

class RemoteFeature final : public ClientFeature {
 public:
  void CreatePanes(CMainFrame& frame) override;
  void ShutDown() override;
  void DestroyPanes() override;

  // The remote-configuration command: refused for operator level 3; else
  // the window for the selected, logged-in recorder, or a message that
  // there is none.
  void OnRemoteSet();

 private:
  CRemoteSetDlg* remote_ = nullptr;
};
