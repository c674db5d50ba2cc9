/*
 * Creates the remote windows as children of the main frame, publishes them with this object in the
 * pane registry, and passes the menu's and the device tree's requests on to them. ShutDown must
 * come before DestroyPanes, so that the registry holds no pointer to a window being destroyed;
 * CreatePanes comes before both.
 */
#include "client/remote/RemoteFeature.h"

#include "client/remote/RemoteSetDlg.h"
#include "client/remote/ResetDVRDlg.h"
#include "client/remote/SystemCommandDlg.h"
#include "client/remote/UpgradeDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"

void RemoteFeature::CreatePanes(CMainFrame& frame) {
  frame_ = &frame;
  remote_ = new CRemoteSetDlg(&frame);
  upgrade_ = new CUpgradeDlg(&frame);
  Panes().Provide(remote_);
  Panes().Provide(upgrade_);
  Panes().Provide<IRecorderMaintenance>(this);
  frame.AddCommand(kCmdRemoteSet, [this] { OnRemoteSet(); });
  // Refused to level 3 (the window's opening, the device tree's menu).
  const auto not_guest = [](int level) { return level != 3; };
  frame.SetWindowLevels(remote_, not_guest);
  frame.SetWindowLevels(upgrade_, not_guest);
}

void RemoteFeature::ShutDown() {
  Panes().Withdraw<IRecorderMaintenance>();
  Panes().Withdraw<CUpgradeDlg>();
  Panes().Withdraw<CRemoteSetDlg>();
}

void RemoteFeature::DestroyPanes() {
  // Destroy on a top-level window only queues its deletion in wxWidgets; clearing the pointers at
  // once makes later requests do nothing.
  if (upgrade_ != nullptr) upgrade_->Destroy();
  if (remote_ != nullptr) remote_->Destroy();
  upgrade_ = nullptr;
  remote_ = nullptr;
  frame_ = nullptr;
}

void RemoteFeature::OnRemoteSet() {
  if (remote_ != nullptr) remote_->OpenForSelected(Panes().Find<IDeviceList>());
}

void RemoteFeature::OpenUpgrade(int32_t login_handle, const std::string& recorder_name) {
  if (upgrade_ != nullptr) upgrade_->OpenFor(login_handle, recorder_name);
}

void RemoteFeature::RunSendCommand(int32_t login_handle) {
  CSystemCommandDlg dialog(frame_);
  dialog.SetLoginHandle(login_handle);
  dialog.ShowModal();
}

bool RemoteFeature::ConfirmRestart() {
  CResetDVRDlg prompt(frame_);
  return prompt.ShowModal() == wxID_OK;
}

void RemoteFeature::HideRemoteWindow() {
  if (remote_ == nullptr) return;
  // Hiding ends no refresh by itself, so it is stopped first.
  remote_->StopGSensorRefresh();
  remote_->Hide();
}
