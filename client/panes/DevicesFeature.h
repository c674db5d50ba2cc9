// The recorders as a feature of the main frame: the side pane with the
// device list (CRightDlg, CDVRListDlg), the bottom pane with the operation
// log's rows and the downloads (CBottomDlg), the lower side pane with the
// recorder status pane (CRightBottomDlg, CStatusDlg), the recorder login
// dialog (created hidden), the device library's events
// (SdkEvents.h), the LAN search every 5 seconds (timer 32771) and the
// explore command (main menu 32804), which hands the recording explorer
// the recorders in NetDvrList.ini. The device list, its panes and the login
// dialog are in the pane registry while the frame lives; the close ends the
// events and the explorer first and, after the close entry, logs out every
// logged-in recorder and frees the node list.
#pragma once

#include <wx/timer.h>

#include "client/devices/SdkEvents.h"
#include "client/shell/ClientFeature.h"

class CBottomDlg;
class CNetLoginDlg;
class CRightBottomDlg;
class CRightDlg;

class DevicesFeature final : public ClientFeature, private SdkEventTarget {
 public:
  static constexpr int kTimerRefresh = 32771;
  static constexpr int kRefreshPeriodMs = 5000;

  DevicesFeature();
  ~DevicesFeature() override;

  void CreatePanes(CMainFrame& frame) override;
  void Start(CMainFrame& frame) override;
  void Stop() override;
  void ShutDown() override;
  void DestroyPanes() override;

  // The explore command: the explorer with the recorders of the node list.
  void OnExplore();
  // Reads the recorder list (a node per entry) and sets the relay-server
  // pane pulsing; run once when the frame starts.
  void ReloadDvrList();

 private:
  // SdkEventTarget.
  IDeviceList* DeviceList() override;
  IStatusPane* StatusPane() override;
  ILiveView* LiveView() override;
  bool PostGpsPosition(std::unique_ptr<GpsPosition> position) override;
  void OnServerLinkState(const ServerLinkState& state) override;

  // The LAN search.
  class RefreshTimer final : public wxTimer {
   public:
    RefreshTimer() : wxTimer(nullptr, kTimerRefresh) {}
    void Notify() override;
  };

  CMainFrame* frame_ = nullptr;
  CRightDlg* side_ = nullptr;
  CBottomDlg* bottom_ = nullptr;
  CRightBottomDlg* lower_side_ = nullptr;
  CNetLoginDlg* login_ = nullptr;
  RefreshTimer refresh_timer_;
};
