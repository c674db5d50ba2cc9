// CDVRListDlg: the device list pane (template 134), the only page of the
// side pane. It holds the recorder tree (CNetTreeCtrl, control 1009) with
// its context menu 142, the title picture (control 1011, CarTitle.bmp) and
// the device list's logic (DeviceListCore), to which it hands the tree's
// clicks, its menu commands and its timers. While it exists it is the
// client's operation-log writer.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <map>
#include <memory>
#include <optional>

#include "client/devices/DeviceListCore.h"
#include "ui/widgets/BusyLook.h"
#include "client/devices/NetLoginDlg.h"
#include "client/devices/NetTreeCtrl.h"
#include "client/shell/AlarmSoundPlayer.h"

class CBmpShow;
class wxMenu;

class CDVRListDlg : public wxPanel, private DeviceListUi {
 public:
  static constexpr int kTemplate = 134;
  static constexpr int kTitleId = 1011;
  static constexpr int kTitleHeight = 20;

  CDVRListDlg(wxWindow* parent, const wxSize& size);
  ~CDVRListDlg() override;

  DeviceListCore& Core() { return *core_; }
  CNetTreeCtrl* Tree() const { return tree_; }
  // Menu 142 (its items carry their command ids less 32768).
  wxMenu* TreeMenu() const { return menu_.get(); }
  // The login dialog the list shows (the recorders' feature creates it).
  void AttachLoginDialog(CNetLoginDlg* dialog);
  bool TimerRunning(int id) const;
  // The alarm sound, Alarm.WAV of the program folder (nothing plays it yet).
  CAlarmSoundPlayer& AlarmSound() { return alarm_sound_; }

 private:
  // DeviceListUi.
  void ShowLoginDialog() override;
  void LoginFormChanged() override;
  void HideLoginDialogLater() override;
  void ShowLoginBusy(bool busy) override;
  void StartTimer(int id, int period_ms) override;
  void StopTimer(int id) override;
  void ShowTitle(const std::string& name) override;
  void ShowMessage(const char* key) override;
  void RunLockPrompt() override;
  void ClearStatus() override;
  void MapSetPosition(int32_t sequence) override;
  ILiveView* LiveView() override;
  IOperLogRows* OperLogRows() override;
  void ShowText(const std::string& text) override;
  std::optional<std::string> ChooseConfigFile(bool save, const std::string& initial) override;
  void RunMainCommand(int command) override;
  void OpenWithDesktop(const std::string& url) override;
  void ShowBusy(bool busy) override;
  IRecorderMaintenance* Maintenance() override;

  CNetTreeCtrl::ItemLook LookOf(TreeItemHandle item, const wxRect& text_rect);
  void OnRightClick(TreeItemHandle item, const wxPoint& point);
  void OnMenu(wxCommandEvent& event);
  void OnTimer(wxTimerEvent& event);

  CNetTreeCtrl* tree_ = nullptr;
  CBmpShow* title_ = nullptr;
  std::unique_ptr<wxMenu> menu_;
  std::map<int, std::unique_ptr<wxTimer>> timers_;
  wxWeakRef<CNetLoginDlg> login_;
  std::optional<BusyLook> busy_;
  std::unique_ptr<DeviceListCore> core_;
  CAlarmSoundPlayer alarm_sound_;
};
