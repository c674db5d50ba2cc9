// CSubDlgVehicleCfg: the vehicle page of the remote configuration window
// (template 412). Sets the recorder's vehicle data (plate, route, speed
// measurement, ignition and power behaviour) in VehicleCfg and, in the
// G-sensor editions (Edition.h, HasGSensor), the alarm thresholds of the
// three-axis acceleration sensor in GSensorCfg, on the page pattern of the
// window (RemoteCfgPage.h, ConfigExchange.h):
// - both records are read into cleared working copies, each failure shown,
//   the load going on; a Set sends VehicleCfg, then (G-sensor editions)
//   GSensorCfg, each when changed, and a new plate (against the plate last
//   read) asks to restart the recorder's application;
// - G-sensor editions: the load shows the thresholds and readings in g at
//   two decimals and starts the refresh: every 3 s (timer 4453) while this
//   is the page last loaded, the readings are read again, off the
//   user-interface thread (GSensor.h), and shown; failed refresh reads are
//   silent. StopRefresh (a tab change, the window's close, a restart) ends
//   it, and a read still on its way then shows nothing;
// - the axis switches ("关"/"开" per axis) live in Net_Display.ini
//   [G-Sensor] SwitchX/Y/Z, read when the page is made and written on
//   click; "关" sets the axis's threshold to 0, shows the page's values in
//   every edit and disables the axis's up-down control; a Set sends 0 for
//   an axis switched off; the up-down controls step a threshold by 0.01 g,
//   never below 0 going down;
// - the sleep delays show only in the Marrowby edition, whose labels read
//   "Fleet" and "Cab No." and which hides the plate prefix; the prefix is
//   hidden too when Language.ini names "English"; the timed power-on and
//   power-off controls never show (their values are written back).
// Integer edits take digits only, threshold edits digits and a point.
#pragma once

#include <wx/timer.h>

#include <array>
#include <memory>
#include <string>

#include "client/remote/ConfigExchange.h"
#include "client/remote/RemoteCfgPage.h"
#include "platform/IniFile.h"

class GSensorReader;
class wxChoice;
class wxRadioButton;
class wxSpinButton;
class wxTextCtrl;
class wxTimePickerCtrl;

class CSubDlgVehicleCfg : public CRemoteCfgPage {
 public:
  static constexpr int kTemplate = 412;
  static constexpr int kRefreshTimer = 4453;
  static constexpr int kRefreshMs = 3000;
  enum ControlId {
    kIdPlatePrefix = 1036,
    kIdPlate = 1037,
    kIdOverspeed = 1038,
    kIdSpeedSource = 1039,
    kIdPulseCount = 1040,
    kIdPulseUnit = 1041,
    kIdIgnitionLevel = 1042,
    kIdRoute = 1043,
    kIdPowerOn = 1045,
    kIdPowerOff = 1046,
    kIdPowerOffDelay = 1047,
    kIdAccSleep = 1048,
    kIdAlarmSleep = 1049,
    kIdCurrentX = 1050,
    kIdCurrentY = 1051,
    kIdCurrentZ = 1052,
    kIdThresholdX = 1053,
    kIdThresholdY = 1054,
    kIdThresholdZ = 1055,
    kIdXOff = 1241,
    kIdXOn = 1242,
    kIdXStep = 1243,
    kIdYOff = 1244,
    kIdYOn = 1245,
    kIdYStep = 1246,
    kIdZOff = 1247,
    kIdZOn = 1248,
    kIdZStep = 1249,
    kIdSet = 1155,
    kIdRestart = 1156,
    // Labels and the group.
    kIdPlatePrefixLabel = 1065,
    kIdPlateLabel = 1066,
    kIdOverspeedLabel = 1067,
    kIdSpeedSourceLabel = 1068,
    kIdPulseCountLabel = 1069,
    kIdPulseUnitLabel = 1070,
    kIdPowerOnLabel = 1072,
    kIdPowerOffLabel = 1073,
    kIdPowerOffDelayLabel = 1074,
    kIdIgnitionLevelLabel = 1075,
    kIdRouteLabel = 1076,
    kIdAccSleepLabel = 1077,
    kIdAlarmSleepLabel = 1078,
    kIdGSensorBox = 1079,
    kIdThresholdXLabel = 1080,
    kIdThresholdYLabel = 1081,
    kIdThresholdZLabel = 1082,
    kIdCurrentXLabel = 1083,
    kIdCurrentYLabel = 1084,
    kIdCurrentZLabel = 1085,
    kIdXSwitchLabel = 1086,
    kIdYSwitchLabel = 1087,
    kIdZSwitchLabel = 1088,
  };
  // The plate prefix list (position = the record's prefix index).
  static const std::array<const char*, 44> kPlatePrefixes;

  CSubDlgVehicleCfg(wxWindow* parent, int id, IRemoteCfgWindow& window);
  ~CSubDlgVehicleCfg() override;

  // LoadVehiclePage.
  void LoadPage() override;
  // Stops the G-sensor refresh.
  void StopRefresh() override;
  // The Set button; its records go out on the window's worker. The
  // operation-log entry follows a Set that worked.
  void SetConfig();
  // The restart button: the application restarts, without a prompt.
  void RestartApplication();
  // Rebuilds the records from the controls and compares them with the
  // snapshots; when one differs, the page is marked modified and the
  // operator told to press Set. Nothing calls it.
  bool CheckModified();

  bool Refreshing() const { return refresh_.IsRunning(); }
  // A refresh read is on its way.
  bool RefreshReading() const;
  const ConfigSlot<VehicleCfg>& Vehicle() const { return vehicle_; }
  const ConfigSlot<GSensorCfg>& GSensor() const { return gsensor_; }

 private:
  // The edits' values (the page's members), taken from the edits and shown
  // in them; the lists, radio buttons and pickers are read and set
  // directly.
  void TakeControls();
  void ShowMembers();
  // The rest of a load once its reads came back (`read`: all worked).
  void ShowRead(bool with_gsensor, bool read);
  void OnRefreshTick();
  void ShowReadings(const GSensorCfg& record);
  void OnStep(size_t axis, bool up);
  void OnSwitch(size_t axis, bool on);
  VehicleCfg VehicleFromControls() const;
  GSensorCfg GSensorFromControls() const;

  ConfigSlot<VehicleCfg> vehicle_;
  ConfigSlot<GSensorCfg> gsensor_;
  std::string plate_last_read_;  // 8-bit
  bool modified_ = false;

  // Members of the edits.
  wxString plate_;
  wxString route_;
  int32_t overspeed_ = 0;
  int32_t pulse_count_ = 0;
  int32_t power_off_delay_ = 0;
  int32_t acc_sleep_ = 0;
  int32_t alarm_sleep_ = 0;
  std::array<double, 3> threshold_{};  // g
  std::array<double, 3> current_{};    // g

  CIniFile display_ini_;  // Net_Display.ini: the axis switches
  wxTimer refresh_;
  std::unique_ptr<GSensorReader> reader_;

  wxChoice* plate_prefix_ = nullptr;
  wxTextCtrl* plate_edit_ = nullptr;
  wxTextCtrl* route_edit_ = nullptr;
  wxTextCtrl* overspeed_edit_ = nullptr;
  wxChoice* speed_source_ = nullptr;
  wxTextCtrl* pulse_count_edit_ = nullptr;
  wxChoice* pulse_unit_ = nullptr;
  wxTimePickerCtrl* power_on_ = nullptr;
  wxTimePickerCtrl* power_off_ = nullptr;
  wxTextCtrl* power_off_delay_edit_ = nullptr;
  wxChoice* ignition_level_ = nullptr;
  wxTextCtrl* acc_sleep_edit_ = nullptr;
  wxTextCtrl* alarm_sleep_edit_ = nullptr;
  std::array<wxTextCtrl*, 3> current_edits_{};
  std::array<wxTextCtrl*, 3> threshold_edits_{};
  std::array<wxRadioButton*, 3> off_{};
  std::array<wxRadioButton*, 3> on_{};
  std::array<wxSpinButton*, 3> steps_{};
};
