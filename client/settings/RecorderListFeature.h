// The recorder list window (CLocalTabAddDvr) as a feature of the main
// frame: made hidden with the frame, in the pane registry, shown centred by
// the device tree's command 40009 (refused to operators of level 3; after a
// login of such an operator the frame closes the window), and destroyed
// before the frame.
#pragma once

#include "client/shell/ClientFeature.h"

class CLocalTabAddDvr;

class RecorderListFeature final : public ClientFeature {
 public:
  void CreatePanes(CMainFrame& frame) override;
  void ShutDown() override;
  void DestroyPanes() override;

  void OnAddDvr();

 private:
  static bool MayUseRecorderList(int level);

  CLocalTabAddDvr* window_ = nullptr;
};
