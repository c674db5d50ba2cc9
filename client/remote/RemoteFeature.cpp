#include "client/remote/RemoteFeature.h"

#include "client/devices/DeviceList.h"
#include "client/remote/RemoteSetDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"

void RemoteFeature::CreatePanes(CMainFrame& frame) {
  remote_ = new CRemoteSetDlg(&frame);
  Panes().Provide(remote_);
  frame.AddCommand(kCmdRemoteSet, [this] { OnRemoteSet(); });
}

void RemoteFeature::ShutDown() { Panes().Withdraw<CRemoteSetDlg>(); }

void RemoteFeature::DestroyPanes() {
  if (remote_ != nullptr) remote_->Destroy();
  remote_ = nullptr;
}

void RemoteFeature::OnRemoteSet() {
  if (remote_ != nullptr) remote_->OpenForSelected(Panes().Find<IDeviceList>());
}
