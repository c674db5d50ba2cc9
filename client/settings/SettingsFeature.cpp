#include "client/settings/SettingsFeature.h"

#include "client/settings/LocalSetDlg.h"
#include "client/settings/ModifyPasswdDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"
#include "ui/UiText.h"

void SettingsFeature::CreatePanes(CMainFrame& frame) {
  settings_ = new CLocalSetDlg(&frame);
  settings_->Hide();
  Panes().Provide(settings_);
  password_ = new CModifyPasswdDlg(&frame);
  password_->Hide();
  Panes().Provide(password_);
  frame.AddCommand(kCmdLocalSet, [this] { OnLocalSet(); });
}

void SettingsFeature::OnLocalSet() {
  if (settings_ == nullptr) return;
  settings_->SetTitle(LangUi("IDS_Local_Setup"));
  settings_->Show();
  settings_->Raise();
}

void SettingsFeature::ShutDown() {
  Panes().Withdraw<CLocalSetDlg>();
  Panes().Withdraw<CModifyPasswdDlg>();
}

void SettingsFeature::DestroyPanes() {
  // They go with the frame.
  settings_ = nullptr;
  password_ = nullptr;
}
