// CSubDlgDeviceCfg: the device page of the remote configuration window
// (template 411). Shows the recorder's device information read-only and
// changes its system settings, clock and network settings; exchanges
// DeviceInfoCfg, SystemCfg, SystemTimeCfg, NetworkCfg and PasswordCfg with
// the page pattern of the window (RemoteCfgPage.h, ConfigExchange.h), with
// these exceptions:
// - the records are read over their previous contents, in the order device
//   information, system, time, network; the first failed read ends the
//   load's reads;
// - the time record takes the computer's local date and time once read,
//   keeps no snapshot and is sent first by every Set, changed or not;
// - the device information is never sent; the device name edit is
//   disabled;
// - the security section (password verification and change) stays hidden;
//   the network group is hidden in the Tessan edition;
// - a Set that changes the TV standard or the record mode (against the
//   positions of the last load) asks to restart (CResetDVRDlg) and, on OK,
//   reboots the recorder (NET_DVR_RebootDVR) in the restart-and-disconnect
//   sequence;
// - the Set's operation-log entry uses the channel page's key,
//   "IDS_SetChannelCFG_OK".
#pragma once

#include <array>

#include "client/remote/ConfigExchange.h"
#include "client/remote/RemoteCfgPage.h"

class CIPAddressCtrl;
class wxCheckBox;
class wxChoice;
class wxDatePickerCtrl;
class wxTextCtrl;
class wxTimePickerCtrl;

class CSubDlgDeviceCfg : public CRemoteCfgPage {
 public:
  static constexpr int kTemplate = 411;
  enum ControlId {
    kIdName = 1010,
    kIdChannels = 1012,
    kIdDisks = 1013,
    kIdDiskSize = 1014,
    kIdAlarmIns = 1015,
    kIdAlarmOuts = 1016,
    kIdSoftware = 1017,
    kIdMcu = 1018,
    kIdRecycle = 1019,
    kIdShowOsd = 1020,
    kIdOsdAttribute = 1021,
    kIdToggleInterval = 1022,
    kIdPackTime = 1023,
    kIdTvStandard = 1024,
    kIdRecordMode = 1025,
    kIdLanguage = 1026,
    kIdDaylightSaving = 1027,
    kIdTimeZone = 1028,
    kIdDate = 1029,
    kIdTime = 1030,
    kIdAddressMode = 1031,
    kIdVerify = 1032,
    kIdDeviceType = 1035,
    kIdDns = 1036,
    kIdAddress = 1064,
    kIdGateway = 1604,
    kIdMask = 1605,
    kIdSet = 1154,
    kIdRestart = 1155,
    kIdOldPassword = 1233,
    kIdChangePassword = 1234,
    kIdConfirmPassword = 1235,
    kIdNewPassword = 1236,
    // Group boxes and labels.
    kIdDeviceBox = 1100,
    kIdNameLabel = 1101,
    kIdToggleLabel = 1102,
    kIdTypeLabel = 1103,
    kIdChannelsLabel = 1104,
    kIdDisksLabel = 1105,
    kIdDiskSizeLabel = 1106,
    kIdAlarmInsLabel = 1107,
    kIdAlarmOutsLabel = 1108,
    kIdSystemBox = 1110,
    kIdNetworkBox = 1111,
    kIdAddressModeLabel = 1112,
    kIdAddressLabel = 1113,
    kIdMaskLabel = 1114,
    kIdGatewayLabel = 1115,
    kIdDnsLabel = 1116,
    kIdOldPasswordLabel = 1117,
    kIdVerifyLabel = 1118,
    kIdNewPasswordLabel = 1119,
    kIdConfirmPasswordLabel = 1120,
    kIdSoftwareLabel = 1121,
    kIdMcuLabel = 1122,
    kIdRecycleLabel = 1123,
    kIdShowOsdLabel = 1124,
    kIdOsdAttributeLabel = 1125,
    kIdPackTimeLabel = 1126,
    kIdTvStandardLabel = 1127,
    kIdRecordModeLabel = 1128,
    kIdLanguageLabel = 1129,
    kIdDaylightSavingLabel = 1130,
    kIdTimeZoneLabel = 1131,
    kIdDateLabel = 1132,
    kIdTimeLabel = 1133,
    kIdSecurityBox = 1237,
  };

  CSubDlgDeviceCfg(wxWindow* parent, int id, IRemoteCfgWindow& window);

  // LoadDevicePage.
  void LoadPage() override;
  // The Set button; its records go out on the window's worker. The
  // operation-log entry follows a Set that worked (none when a record
  // failed or the passwords did not agree).
  void SetConfig();
  // The restart button: the application restarts, without a prompt.
  void RestartApplication();
  // Rebuilds the records from the controls and compares them with the
  // snapshots; when one differs, the page is marked modified (its loader
  // then reads nothing) and the operator told to press Set. Nothing calls
  // it.
  bool CheckModified();

  // The records as the page holds them.
  const ConfigSlot<DeviceInfoCfg>& DeviceInfo() const { return info_; }
  const ConfigSlot<SystemCfg>& System() const { return system_; }
  const ConfigSlot<NetworkCfg>& Network() const { return network_; }
  const ConfigSlot<PasswordCfg>& Password() const { return password_; }
  const SystemTimeCfg::Bytes& Time() const { return time_; }

 private:
  void FillLists();
  void ShowRecords();
  // Step 5 of the load: the clock, the network controls and the remembered
  // positions, when the time record holds a date; false otherwise.
  bool ShowClockAndNetwork();
  SystemCfg SystemFromControls() const;
  NetworkCfg NetworkFromControls() const;
  SystemTimeCfg TimeFromControls() const;
  void EnablePasswordEdits();

  ConfigSlot<DeviceInfoCfg> info_;
  ConfigSlot<SystemCfg> system_;
  ConfigSlot<NetworkCfg> network_;
  ConfigSlot<PasswordCfg> password_;
  SystemTimeCfg::Bytes time_{};
  int tv_standard_at_load_ = 0;
  int record_mode_at_load_ = 0;
  bool modified_ = false;

  wxTextCtrl* name_ = nullptr;
  wxChoice* device_type_ = nullptr;
  std::array<wxTextCtrl*, 7> info_edits_{};  // channels, disks, disk size, alarm ins, outs, software, MCU
  wxChoice* recycle_ = nullptr;
  wxChoice* show_osd_ = nullptr;
  wxChoice* osd_attribute_ = nullptr;
  wxChoice* toggle_interval_ = nullptr;
  wxChoice* pack_time_ = nullptr;
  wxChoice* tv_standard_ = nullptr;
  wxChoice* record_mode_ = nullptr;
  wxChoice* language_ = nullptr;
  wxChoice* daylight_saving_ = nullptr;
  wxChoice* time_zone_ = nullptr;
  wxDatePickerCtrl* date_ = nullptr;
  wxTimePickerCtrl* clock_ = nullptr;
  wxChoice* address_mode_ = nullptr;
  std::array<CIPAddressCtrl*, 4> addresses_{};  // address, mask, gateway, DNS
  wxChoice* verify_ = nullptr;
  wxCheckBox* change_password_ = nullptr;
  wxTextCtrl* old_password_ = nullptr;
  wxTextCtrl* new_password_ = nullptr;
  wxTextCtrl* confirm_password_ = nullptr;
};
