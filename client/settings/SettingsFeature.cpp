/*
 * Makes the two settings windows as children of the frame, registers them as panes and passes each
 * login on to them. ShutDown takes them out of the registry, while DestroyPanes only forgets the
 * pointers; after that the null tests make the command and the login do nothing.
 */
#include "client/settings/SettingsFeature.h"

#include "client/settings/LocalSetDlg.h"
#include "client/settings/LocalTabUserManageDlg.h"
#include "client/settings/ModifyPasswdDlg.h"
#include "client/settings/SettingsMessages.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"
#include "ui/widgets/UiText.h"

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
  // As the menu: greyed while the session is locked, for every operator
  // who logged in.
  if (PromptIfSessionLocked()) return;
  // Tested after the lock, so a locked session gets the prompt and not this refusal. Levels 0 and
  // 4 are both refused.
  if (Shell().operator_level < 1 || Shell().operator_level > 3) {
    ShowSettingsMessage("IDS_Invalidfunction");
    return;
  }
  settings_->SetTitle(LangUi("IDS_Local_Setup"));
  settings_->Show();
  settings_->Raise();
}

void SettingsFeature::OperatorLoggedIn(CMainFrame&) {
  // The user page is tested apart from its window, and the password dialog is updated even without
  // it.
  if (settings_ != nullptr && settings_->UserPage() != nullptr) settings_->UserPage()->ShowOperator();
  if (password_ != nullptr) password_->ShowOperator();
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
