// The panes around the video area: the side pane (dialog 130) with its tab
// control whose one page is the device list, the bottom pane (133,
// BottomDlg.h) and the lower side pane (151) with its tab control whose one
// page is the recorder status pane (152). Their tab controls follow the
// session lock's rule (UseSessionLockRule).
#pragma once

#include <wx/panel.h>

#include "client/devices/BottomDlg.h"
#include "client/devices/StatusPane.h"

class CDVRListDlg;
class CXPTabCtrl;
class wxStaticText;

class CRightDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 130;
  static constexpr int kTabId = 1008;

  CRightDlg(wxWindow* parent, const wxSize& size);

  CDVRListDlg* DeviceListPane() const { return list_; }
  CXPTabCtrl* Tabs() const { return tabs_; }

 private:
  CXPTabCtrl* tabs_ = nullptr;
  CDVRListDlg* list_ = nullptr;
};

// The recorder status pane: groups for the vehicle, the device and the
// alarm state. The client fills only the alarm line (1103); the other
// values are only ever emptied. Its logic is StatusPaneCore (the client's
// IStatusPane).
class CStatusDlg : public wxPanel, private StatusPaneUi {
 public:
  static constexpr int kTemplate = 152;
  static constexpr int kVehicleBox = 1134;
  static constexpr int kBusNumberLabel = 1094;
  static constexpr int kFirstValue = 1096;  // 1096 to 1102: values of the vehicle and device groups
  static constexpr int kAlarmLine = 1103;
  static constexpr int kSecondAlarmLine = 1104;
  static constexpr int kBusNumber = 1096;
  // The vehicle group's GPS row: its label and the position and speed.
  static constexpr int kGpsLabel = 1140;
  static constexpr int kGps = 1141;

  explicit CStatusDlg(wxWindow* parent);

  StatusPaneCore& Core() { return core_; }
  wxStaticText* AlarmLine() const { return alarm_line_; }

 private:
  // StatusPaneUi.
  void ShowAlarmLine(const std::string& text) override;
  void ShowVehicle(const std::string& bus_number, const std::string& gps) override;
  void ClearTexts() override;
  IRecorderAlarms* RecorderAlarms() override;
  IOperLogRows* OperLogRows() override;

  wxStaticText* alarm_line_ = nullptr;
  StatusPaneCore core_{*this};
};

class CRightBottomDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 151;
  static constexpr int kTabId = 1092;

  CRightBottomDlg(wxWindow* parent, const wxSize& size);

  CStatusDlg* StatusPane() const { return status_; }
  CXPTabCtrl* Tabs() const { return tabs_; }

 private:
  CXPTabCtrl* tabs_ = nullptr;
  CStatusDlg* status_ = nullptr;
};
