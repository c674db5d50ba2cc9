/*
 * Builds the device panes and the login dialog, publishes them in the pane registry, and carries
 * device-library events and the explorer command to them. CreatePanes comes first; Start then
 * loads the recorders and switches the event delivery and the periodic refresh on, and Stop
 * switches both off. ShutDown has to run before DestroyPanes, because the device list through
 * which it logs out and frees the nodes belongs to a window inside the side pane. Event handlers
 * find their targets through the registry, so a withdrawn pane shows up there as null.
 */
#include "client/devices/DevicesFeature.h"

#include <wx/notebook.h>

#include <set>

#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceCommands.h"
#include "client/devices/NetLoginDlg.h"
#include "client/devices/NetNode.h"
#include "client/devices/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"
#include "client/shell/StatusBar.h"
#include "mirketdll/MirketDll.h"
#include "solbrin/NetDvr.h"
#include "ui/core/NetDvrList.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

namespace {

// Recorders with more channels than this are not logged out at the close.
constexpr int kMaxLogoutChannels = 25;

}  // namespace

void DevicesFeature::RefreshTimer::Notify() { NET_DVR_Refresh(); }

DevicesFeature::DevicesFeature() = default;

// Repeats the first two steps of Stop, so neither a tick nor an event is left aimed at this object
// when it goes without a Stop.
DevicesFeature::~DevicesFeature() {
  refresh_timer_.Stop();
  InstallSdkEvents(nullptr, nullptr);
}

void DevicesFeature::CreatePanes(CMainFrame& frame) {
  frame_ = &frame;
  PaneRegistry& panes = Panes();
  side_ = new CRightDlg(&frame, frame.SidePaneSize());
  frame.PlaceSidePane(side_);
  CDVRListDlg* device_list = side_->DeviceListPane();
  frame.Lists().side = {CMainFrame::Stretched{side_->Tabs(), true},
                        CMainFrame::Stretched{device_list->Tree(), true}};
  bottom_ = new CBottomDlg(&frame, frame.BottomPaneSize());
  frame.PlaceBottomPane(bottom_);
  // The lists are made: the frame stretches them from now on.
  frame.Lists().bottom = {CMainFrame::Stretched{bottom_->RealInfo()->List(), true},
                          CMainFrame::Stretched{bottom_->AlarmInfo()->List(), true},
                          CMainFrame::Stretched{bottom_->DownloadInfo()->List(), true}};
  lower_side_ = new CRightBottomDlg(&frame, frame.LowerSidePaneSize());
  frame.PlaceLowerSidePane(lower_side_);

  login_ = new CNetLoginDlg(&frame);
  login_->SetTitle(LangUi("IDS_Login_Server"));
  device_list->AttachLoginDialog(login_);

  // One core object is entered under two interfaces, and the bottom pane likewise under its class
  // and as the log rows. Each entry needs its own withdrawal later.
  panes.Provide<IDeviceList>(&device_list->Core());
  panes.Provide<IRecorderAlarms>(&device_list->Core());
  panes.Provide(side_);
  panes.Provide(bottom_);
  panes.Provide<IOperLogRows>(bottom_);
  panes.Provide(lower_side_);
  panes.Provide<IStatusPane>(&lower_side_->StatusPane()->Core());
  panes.Provide(login_);
  frame.AddCommand(kCmdExplore, [this] { OnExplore(); });
}

void DevicesFeature::Start(CMainFrame&) {
  // The recorders of DvrList.ini, once (the frame's start-up reload: the
  // list, and the relay-server pane pulsing); then those that announce
  // themselves or are added on the recorder list page.
  ReloadDvrList();
  // The receiver goes in before the callback is registered and the first refresh is made, so
  // events these calls bring about find it in place.
  InstallSdkEvents(&AppUiPoster(), this);
  NET_DVR_SetExceptionCallBack_V30(0, 0, &OnSdkMessage, nullptr);
  // Called once by hand because the timer first fires only after a full period.
  NET_DVR_Refresh();
  refresh_timer_.Start(kRefreshPeriodMs);
}

void DevicesFeature::Stop() {
  refresh_timer_.Stop();
  InstallSdkEvents(nullptr, nullptr);
  MIRKETDLL_UnInit();
}

void DevicesFeature::ShutDown() {
  PaneRegistry& panes = Panes();
  if (IDeviceList* list = panes.Find<IDeviceList>()) {
    ForEachNode(list, [&](DavirNetNode& node) {
      // A logged-in recorder with 25 channels is logged out here; one with 26, or with 0, is
      // passed over, but its node is still freed below. Logging out unlinks no node, so the walk
      // can go on.
      if (node.loggedIn != 0 && node.channelCount >= 1 && node.channelCount <= kMaxLogoutChannels) {
        list->LogoutDvr(node.dvrId, 0);
      }
    });
    list->FreeNodeList();
  }
  panes.Withdraw<IDeviceList>();
  panes.Withdraw<IRecorderAlarms>();
}

void DevicesFeature::DestroyPanes() {
  PaneRegistry& panes = Panes();
  panes.Withdraw<CRightDlg>();
  panes.Withdraw<CBottomDlg>();
  panes.Withdraw<IOperLogRows>();
  panes.Withdraw<CRightBottomDlg>();
  panes.Withdraw<IStatusPane>();
  panes.Withdraw<CNetLoginDlg>();
  for (wxWindow* pane : {static_cast<wxWindow*>(side_), static_cast<wxWindow*>(lower_side_),
                         static_cast<wxWindow*>(bottom_), static_cast<wxWindow*>(login_)}) {
    if (pane != nullptr) pane->Destroy();
  }
  side_ = nullptr;
  lower_side_ = nullptr;
  bottom_ = nullptr;
  login_ = nullptr;
}

void DevicesFeature::OnExplore() {
  if (PromptIfSessionLocked()) return;  // no window opens before the next login
  IDeviceList* list = DeviceList();
  DavirNetNode* head = list != nullptr ? list->NodeListHead() : nullptr;
  // The head is null when there is no device list or it holds no node.
  MIRKETDLL_Init(0, head);
  SaveNetDvrList(SysConfigFile("NetDvrList.ini"), NetDvrRecords(head));
  std::set<wxWindow*> before;
  // These pointers are only compared, never followed, so a window that closes during the call
  // below does no harm. With three windows before and four after, only the fourth gets the level.
  for (wxWindow* w : wxTopLevelWindows) before.insert(w);
  MIRKETDLL_ShowWindow(static_cast<wxWindow*>(frame_));
  // The windows the explorer made: after a lock only an operator who may
  // open the explorer gets them back (for others they are closed, which
  // hides the explorer and stops its playback).
  if (frame_ == nullptr) return;
  for (wxWindow* w : wxTopLevelWindows) {
    if (before.count(w) == 0) frame_->SetWindowLevels(w, MayExplore);
  }
}

void DevicesFeature::ReloadDvrList() {
  if (IDeviceList* list = DeviceList()) list->LoadDvrList(0);
  if (frame_ == nullptr) return;
  frame_->StatusBarWindow()->SetPaneAnimate(CMainFrame::kServerPane, true);
  frame_->StatusBarWindow()->EnableAnimationTimer(true);
}

// ---- Device-library events -------------------------------------------------------------

IDeviceList* DevicesFeature::DeviceList() { return Panes().Find<IDeviceList>(); }

IStatusPane* DevicesFeature::StatusPane() { return Panes().Find<IStatusPane>(); }

ILiveView* DevicesFeature::LiveView() { return Panes().Find<ILiveView>(); }

// Returns false when no map pane is registered; the position is then discarded, since this
// function already owns it.
bool DevicesFeature::PostGpsPosition(std::unique_ptr<GpsPosition> position) {
  IMapPane* map = Panes().Find<IMapPane>();
  if (map == nullptr) return false;
  map->PostGpsPosition(std::move(position));
  return true;
}

void DevicesFeature::OnServerLinkState(const ServerLinkState& state) {
  IDeviceList* list = DeviceList();
  if (state.state == 1) {
    // With 1 the list adds no nodes for the list file's entries, unlike the 0 that ReloadDvrList
    // passes.
    if (list != nullptr) list->LoadDvrList(1);
  } else if (state.state == 0 && list != nullptr) {
    // State 0 marks every node offline first and redraws the tree once afterwards. Values other
    // than 0 and 1 leave the list alone and reach only the frame.
    ForEachNode(list, [](DavirNetNode& node) { node.online = 0; });
    list->RedrawTree();
  }
  if (frame_ != nullptr) frame_->ShowServerLinkState(state.state);
}
