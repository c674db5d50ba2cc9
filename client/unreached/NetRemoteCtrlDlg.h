// CNetRemoteCtrlDlg: the legacy remote settings window (dialog 148,
// "远程控制"): a tab control (1048) for fifteen settings pages, each of which
// reads and changes one short record of the recorder by its legacy command
// word (LegacyRecords.h) through the legacy command link (LegacyLink.h).
//
// Nothing in the client makes this window, and the link the pages use is
// the empty one, so the window is inert. The window's own initialisation
// adds no page: whoever opens it adds the pages (AddPages, in the window's
// member order, under titles of this program's choosing), sets the two load
// flags and the recorder number. A tab change loads the page now shown once
// both load flags are set.
//
// Every page follows one pattern:
// - loader: a request of one byte 0 (two bytes for the alarm-linkage page
//   and the quality change), LegacyGet into the page's answer buffer (kept
//   between loads: the empty link leaves it as it was), the answer's fields
//   shown in the controls;
// - Set: the controls read with their range checks (a number edit outside
//   its range, or not a number, shows a message and sends nothing; one-byte
//   fields take 0 to 255), the record 1 + body sent with LegacySet;
// - lists hold the 0-based positions; a list with no selection sends 255.
// The pages do not look at what the link did.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/shell/FormGrid.h"
#include "client/unreached/LegacyRecords.h"

class CIPAddressCtrl;
class CSortListCtrl;
class CTabSheet;
class wxButton;
class wxChoice;
class wxTextCtrl;
class wxTimePickerCtrl;

// A page of the window: a child dialog of the tab control with a loader and
// a set button.
class CLegacyPage : public wxPanel {
 public:
  CLegacyPage(wxWindow* parent, int id);

  // The loader (runs on a tab change once both load flags are set).
  virtual void Load() {}
  virtual bool HasLoader() const { return true; }

  // The dialog data exchange of a number edit: false, after a message box
  // naming the range and with the edit focused, when the text is no whole
  // number within it.
  bool TakeNumber(int id, int low, int high, int* value);

 protected:
  // The page's controls in a grid of labels and controls. List items that
  // begin with "IDS_" are language keys, looked up when the page is made;
  // others are shown as written.
  wxChoice* AddChoice(int id, const char* label, std::initializer_list<const char*> items);
  wxTextCtrl* AddEdit(int id, const char* label, long style = 0);
  CIPAddressCtrl* AddAddress(int id, const char* label);
  wxButton* AddButton(int id, const char* label);
  // Lays the page out and translates it with its template.
  void Finish(int template_id);

  void ShowNumber(int id, long value);
  wxString EditText(int id) const;
  void ShowText(int id, const std::string& gbk);
  // A list's selection as the byte a record holds (255 for none).
  uint8_t Position(int id) const;
  // Selects a record's position (none for one the list lacks).
  void SelectPosition(int id, int position);
  template <class W>
  W* Control(int id) const {
    return dynamic_cast<W*>(FindWindow(id));
  }

  FormGrid form_;
};

// ---- Pages of the system, network, power, PTZ and configuration file ------

class CTabSystemSetDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 404;
  enum { kIdTvStandard = 1085, kIdAutoLogout = 1003, kIdStatusRecord = 1086, kIdRecordChannel = 1087,
         kIdSerialDevice = 1088, kIdSet = 1095 };
  CTabSystemSetDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  LegacySystemSet::Body answer{};
};

class CTabPowerManageDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 237;
  enum { kIdOnHour = 1003, kIdOnMinute = 1004, kIdOffHour = 1005, kIdOffMinute = 1006, kIdDelay = 1007,
         kIdIgnition = 1050, kIdSet = 1303 };
  CTabPowerManageDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  LegacyPowerManage::Body answer{};
};

class CTabSystemTimeDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 238;
  enum { kIdYear = 1003, kIdMonth = 1004, kIdDay = 1005, kIdHour = 1006, kIdMinute = 1007, kIdSecond = 1008,
         kIdTimeZone = 1099, kIdDaylight = 1098, kIdDateFormat = 1100, kIdGpsSync = 1097, kIdSet = 1096,
         kIdPcTime = 1170 };
  CTabSystemTimeDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  // The PC's local time sent, then the record read again and the six date
  // and time edits refreshed.
  void SendPcTime();
  LegacySystemTime::Body answer{};
};

class CTabPanParaDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 239;
  enum { kIdProtocol = 1042, kIdBaudRate = 1046, kIdPanSpeed = 1003, kIdTiltSpeed = 1004, kIdSet = 1039 };
  CTabPanParaDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  LegacyPanPara::Body answer{};
};

class CTabNetParaSetDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 240;
  enum { kIdAddress = 1064, kIdMask = 1032, kIdGateway = 1031, kIdServer = 1034, kIdPort = 1004,
         kIdCompression = 1006, kIdSet = 1033 };
  CTabNetParaSetDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  LegacyNetPara::Body answer{};
};

class CTabSystemInfoDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 241;
  enum { kIdRefresh = 1065, kIdList = 1132 };
  CTabSystemInfoDlg(wxWindow* parent, int id);
  // Also the refresh button.
  void Load() override;
  CSortListCtrl* List() const { return list_; }
  LegacySystemInfo::Body answer{};

 private:
  CSortListCtrl* list_ = nullptr;
};

class CTabGprsSetDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 401;
  enum { kIdApn = 1261, kIdDial = 1260, kIdUser = 1259, kIdPassword = 1258, kIdDns = 1201, kIdGprsOn = 1236,
         kIdServer = 1257, kIdPort = 1254, kIdCompression = 1255, kIdSet = 1271 };
  CTabGprsSetDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  LegacyGprs::Body answer{};
};

class CNetRemoteCtrlDlg;

// The configuration file's export and import (no loader).
class CTabInOutPutSetupDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 402;
  enum { kIdExportFolder = 1272, kIdImportFile = 1274, kIdExport = 1273, kIdImport = 1275, kIdFolder = 1276,
         kIdFile = 1277 };
  CTabInOutPutSetupDlg(wxWindow* parent, int id, const CNetRemoteCtrlDlg& window);
  bool HasLoader() const override { return false; }
  // Export: "IDS_SetupSelectFilePath" without a folder; else the record
  // asked for and, with a non-zero first byte, its 1024 configuration
  // bytes written to "<folder>/YYMMDDhhmmss_<recorder number>.cfg" and the
  // path shown, with a zero first byte no file left behind.
  void Export();
  // Import: the file's first 1024 bytes sent as the import record.
  void Import();
  LegacyConfigFile::Body answer{};

 private:
  const CNetRemoteCtrlDlg& window_;
};

// ---- Recording, alarm and vehicle pages -------------------------------------

class CTabRecSetDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 233;
  enum { kIdDiskPack = 1003, kIdDiskOverwrite = 1060, kIdCardMode = 1059, kIdCardOverwrite = 1057,
         kIdCardPack = 1004, kIdSet = 1051 };
  CTabRecSetDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  LegacyRecSet::Body answer{};
};

class CTabRecParaDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 234;
  enum { kIdQuality = 1016, kIdResolution = 1015, kIdAudioRate = 1017, kIdVideoRate = 1028, kIdChannels = 1018,
         kIdDiskUse = 1029, kIdSet = 1014 };
  CTabRecParaDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  // The quality list's change: the record of that quality asked for.
  void OnQualityChange();
  LegacyRecPara::Body answer{};

 private:
  void ShowRecord(const LegacyRecPara& record);
  void EnableDetails(bool enable);
  int AudioNumber() const;
  int ChannelNumber() const;
  void RecomputeDiskUse();
  void RecomputeVideo();
};

class CTabScheduleRecordDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 403;
  enum { kIdDayMode = 1226, kIdRecordType = 1227, kIdStart = 1228, kIdEnd = 1229, kIdList = 1230,
         kIdAdd = 1170, kIdDelete = 1171, kIdSet = 1235 };
  CTabScheduleRecordDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  void Add();
  void Delete();
  CSortListCtrl* List() const { return list_; }
  LegacySchedule::Body answer{};

 private:
  void OnDayMode();
  std::vector<LegacyScheduleRow> Rows() const;
  CSortListCtrl* list_ = nullptr;
};

class CTabAlarmSetDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 235;
  enum { kIdPre1 = 1003, kIdPre2 = 1004, kIdPost1 = 1006, kIdPost2 = 1007, kIdOverspeed = 1009,
         kIdSensitivity = 1236, kIdSet = 999 };
  CTabAlarmSetDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  LegacyAlarmSet::Body answer{};
};

class CTabAlarmContact : public CLegacyPage {
 public:
  static constexpr int kTemplate = 399;
  enum { kIdCategory = 1236, kIdRecord = 1237, kIdBuzzer = 1240, kIdOutput1 = 1238, kIdOutput2 = 1241,
         kIdVideoSwitch = 1239, kIdText = 1243, kIdActiveLevel = 1242, kIdSet = 1253 };
  CTabAlarmContact(wxWindow* parent, int id);
  // Also the category's change.
  void Load() override;
  void Set();
  LegacyAlarmContact::Body answer{};
};

class CTabAutoPlayDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 236;
  enum { kIdAutoPlay = 1013, kIdResume = 1014, kIdSet = 1010 };
  CTabAutoPlayDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  LegacyAutoPlay::Body answer{};
};

class CTabCarManageDlg : public CLegacyPage {
 public:
  static constexpr int kTemplate = 316;
  enum { kIdPlatePrefix = 1106, kIdPlate = 1003, kIdRoute = 1004, kIdSpeedSource = 1110, kIdPulses = 1006,
         kIdUnit = 1112, kIdSet = 1105 };
  CTabCarManageDlg(wxWindow* parent, int id);
  void Load() override;
  void Set();
  LegacyCarManage::Body answer{};
};

// ---- The window ---------------------------------------------------------------

class CNetRemoteCtrlDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 148;
  static constexpr int kIdTabs = 1048;
  // The pages in the window's member order.
  enum Page {
    kAlarmSet, kAutoPlay, kNetParaSet, kPanPara, kPowerManage, kRecPara, kRecSet, kSystemInfo, kSystemSet,
    kSystemTime, kCarManage, kScheduleRecord, kAlarmContact, kGprsSet, kInOutPutSetup, kPageCount
  };

  explicit CNetRemoteCtrlDlg(wxWindow* parent);

  // Adds the fifteen pages to the tab control in member order (their
  // windows are made now) and shows the first. Once only.
  void AddPages();
  CLegacyPage* PageAt(int index) const { return pages_[static_cast<size_t>(index)]; }
  CTabSheet* Tabs() const { return tabs_; }

  void SetLoadFlags(int first, int second) {
    load_flag_first_ = first;
    load_flag_second_ = second;
  }
  void SetRecorderNumber(int number) { recorder_number_ = number; }
  int RecorderNumber() const { return recorder_number_; }
  void SetShowFlag(int flag) { show_flag_ = flag; }
  int ShowFlag() const { return show_flag_; }
  wxWindow* ParentWindow() const { return parent_; }
  // The parent opens: the window shows itself when its show flag is set.
  void OnParentOpening();

 private:
  void OnPageChanged(int index);

  CTabSheet* tabs_ = nullptr;
  std::array<CLegacyPage*, kPageCount> pages_{};
  int recorder_number_ = 0;
  int load_flag_first_ = 0;
  int load_flag_second_ = 0;
  int show_flag_ = 0;
  wxWindow* parent_ = nullptr;
};
