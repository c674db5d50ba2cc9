#include "client/remote/RemoteFeature.h"

#include "client/devices/DeviceList.h"
#include "client/remote/RemoteSetDlg.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"
#include "ui/UiText.h"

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
  if (Shell().operator_level == 3) {
    AppMessageBox(LangUi("IDS_Invalidfunction"));
    return;
  }
  if (remote_ == nullptr) return;
  IDeviceList* list = Panes().Find<IDeviceList>();
  ForEachNode(list, [&](DavirNetNode& node) {
    if (!list->IsSelectedNode(node) || node.loggedIn == 0) return;
    remote_->SetDevice(node.busName, node.channelCount, node.loginHandle, node.deviceInfo);
    wxString caption = LangUi("IDS_Remote_Control");
    if (CurrentEdition() != Edition::Marrowby) caption += " --- " + FromGbk(node.dvrId);
    remote_->SetTitle(caption);
  });
  if (remote_->LoginHandle() != 0) {
    remote_->Show();
    remote_->ReloadCurrentPage();
  } else {
    AppMessageBox(LangUi("IDS_SelectLoginedDevice"));
  }
}
