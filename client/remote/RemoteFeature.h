// The remote configuration and maintenance as a feature of the main frame:
// its window (CRemoteSetDlg) and the firmware upgrade dialog (CUpgradeDlg),
// both created hidden and in the pane registry, the command that opens the
// window for the device tree's selected, logged-in recorder (main menu
// 32781), and what the device tree's commands ask of them
// (IRecorderMaintenance: the upgrade dialog, the send-command dialog, the
// restart prompt, the window hidden).
#pragma once

#include <string>

#include "client/devices/DeviceList.h"
#include "client/shell/ClientFeature.h"

class CRemoteSetDlg;
class CUpgradeDlg;

class RemoteFeature final : public ClientFeature, private IRecorderMaintenance {
 public:
  void CreatePanes(CMainFrame& frame) override;
  void ShutDown() override;
  void DestroyPanes() override;

  // The remote-configuration command: refused for operator level 3; else
  // the window for the selected, logged-in recorder, or a message that
  // there is none.
  void OnRemoteSet();

 private:
  // IRecorderMaintenance.
  void OpenUpgrade(int32_t login_handle, const std::string& recorder_name) override;
  void RunSendCommand(int32_t login_handle) override;
  bool ConfirmRestart() override;
  void HideRemoteWindow() override;

  CMainFrame* frame_ = nullptr;
  CRemoteSetDlg* remote_ = nullptr;
  CUpgradeDlg* upgrade_ = nullptr;
};
