// The local settings as a feature of the main frame: the local settings
// window (CLocalSetDlg) and the password dialog (CModifyPasswdDlg), both
// made hidden with the frame and in the pane registry, and the local
// settings command (32780), which gives the window its caption and shows
// it (the lock prompt instead while the session is locked; refused without
// a logged-in operator). At each login the user page and the password
// dialog follow the operator logged in now. Both windows go with the frame.
#pragma once

#include "client/shell/ClientFeature.h"

class CLocalSetDlg;
class CModifyPasswdDlg;

class SettingsFeature final : public ClientFeature {
 public:
  void CreatePanes(CMainFrame& frame) override;
  void OperatorLoggedIn(CMainFrame& frame) override;
  void ShutDown() override;
  void DestroyPanes() override;

  void OnLocalSet();

 private:
  CLocalSetDlg* settings_ = nullptr;
  CModifyPasswdDlg* password_ = nullptr;
};
