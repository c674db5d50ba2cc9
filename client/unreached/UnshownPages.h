// Further pages of the remote configuration window that it never shows,
// and the five modal dialogs they open. They read and send nothing and
// keep nothing: they fill their lists, show the values they hold, and
// check or collect what the operator enters into their members, which
// nothing uses yet. None is translated: they show their own texts. Nothing
// in the client makes them; they wait for a recorder protocol for these
// settings (which records they would exchange, and under which tabs the
// window would show them, is still open).
//
// Channel lists ("通道%d") have one entry per channel, 1 to the channel
// count given (the remote configuration window's).
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class wxChoice;
class wxTextCtrl;

// ---- The five dialogs --------------------------------------------------------

// Alarm linkage of one alarm (template 160). OK reads the text and closes.
class CAlarmContactDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 160;
  enum { kIdAlarmType = 1142, kIdChannels = 1143, kIdText = 1144, kIdLevel = 1145, kIdVideoSwitch = 1146,
         kIdOutput = 1147, kIdBuzzer = 1148 };
  explicit CAlarmContactDlg(wxWindow* parent);
  wxString text;
};

// Three daily record periods (template 159), each a start and an end time
// held as seconds of the day; the pickers show hour and minute (their
// seconds show 8). OK reads the six times and closes.
class CScheduleRecDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 159;
  static constexpr std::array<int, 6> kIdPickers = {1141, 1142, 1143, 1144, 1145, 1146};
  CScheduleRecDlg(wxWindow* parent, const std::array<int32_t, 6>& seconds);
  std::array<int32_t, 6> seconds{};
};

// Picture and recording of the channels (template 153). A change of the
// quality or the channel picks the size: "2/3D1" for quality "基本", "D1"
// otherwise. OK reads the selections (into every channel's with the
// all-channels box set) and closes.
class CAVSetDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 153;
  enum { kIdChannel = 1110, kIdAllChannels = 1107, kIdSize = 1108, kIdQuality = 1109, kIdRecordMode = 1044,
         kIdNetwork = 1045, kIdAudio = 1602 };
  struct Channel {
    int size = 0, quality = 0, recordMode = 0, network = 0, audio = 0;
  };
  CAVSetDlg(wxWindow* parent, int channel_count);
  std::vector<Channel> channels;

 private:
  void PickSize();
  void Take();
};

// PTZ of the channels (template 141). A channel change shows that
// channel's address and scan speed; OK reads them and closes.
class CPTZSetDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 141;
  enum { kIdChannel = 1112, kIdProtocol = 1042, kIdBaudRate = 135, kIdAddress = 1044, kIdScanSpeed = 1045,
         kIdAllChannels = 1113 };
  struct Channel {
    wxString address, scanSpeed;
  };
  CPTZSetDlg(wxWindow* parent, int channel_count);
  std::vector<Channel> channels;

 private:
  void ShowChannel();
  void TakeChannel();
  int shown_ = 0;
};

// Picture adjustment of the channels (template 138): brightness, contrast,
// hue and saturation with up-down controls (a step down lowers a value while
// it is above 1, a step up raises it), a default button (all four 50, for
// every channel while the all-channels box is set); a channel change empties
// the four edits when the remote configuration window has a login handle.
class CVideoSetDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 138;
  enum { kIdChannel = 1031, kIdAllChannels = 1124, kIdDefault = 1030, kIdPicture = 1040 };
  static constexpr std::array<int, 4> kIdEdits = {1033, 1035, 1037, 1039};
  static constexpr std::array<int, 4> kIdSpins = {1032, 1034, 1036, 1038};
  CVideoSetDlg(wxWindow* parent, int channel_count, int32_t login_handle);
  // The values per channel: brightness, contrast, hue, saturation.
  std::vector<std::array<int, 4>> values;
  void Step(size_t which, bool up);
  void Defaults();

 private:
  void ShowValues();
  int32_t login_handle_;
};

// ---- The nine pages ----------------------------------------------------------

class CTabDisplaySetDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 400;
  enum { kIdOsd = 1023, kIdChannel = 1197, kIdName = 1105, kIdVideo = 1026, kIdPtz = 1028, kIdReadName = 1122,
         kIdSave = 1029 };
  CTabDisplaySetDlg(wxWindow* parent, int channel_count);
  wxString channelName;
  int osd = 0;
  int32_t loginHandle = 0;  // the remote configuration window's

 private:
  int channel_count_;
};

class CTabRecordSetDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 142;
  enum { kIdPackLength = 1050, kIdChannelMode = 1054, kIdAv = 1048, kIdSchedule = 1051, kIdExport = 1273,
         kIdImport = 1053 };
  CTabRecordSetDlg(wxWindow* parent, int channel_count);
  std::string exportFolder;
  std::string importFile;
  std::array<int32_t, 6> periods{};

 private:
  int channel_count_;
};

class CTabSystem1SetDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 143;
  enum { kIdStandard = 1056, kIdPassword = 1057, kIdRepeat = 1127, kIdLanguage = 1115, kIdDateFormat = 1060,
         kIdDate = 1111, kIdTime = 1112, kIdFirmware = 1065, kIdFactory = 1066, kIdRestartApp = 1067,
         kIdRestartSystem = 1068, kIdSave = 1095 };
  // "Unchanged" in the two password edits.
  static constexpr const char* kPasswordPlaceholder = "wexlatrim";
  static constexpr const char* kRepeatPlaceholder = "wexlatrim7";
  explicit CTabSystem1SetDlg(wxWindow* parent);
  // Shows the page's values: the placeholders, the stored standard.
  void ShowValues();
  // Save: reads the lists and passwords; a new password whose repetition
  // differs shows the mismatch message (false).
  bool Save();
  int standard = 0, language = 0, dateFormat = 0;
  wxString password, repeat;
  std::string firmwareFile;
  std::string pickedTime;  // "%02d-%02d-%02d%02d:%02d:%02d", not used further
};

class CTabNetSetDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 144;
  enum { kIdPort = 1066, kIdType = 1072, kIdAddress = 1067, kIdMask = 1605, kIdGateway = 1604, kIdDns = 1073,
         kIdHost = 1071, kIdSave = 1128 };
  explicit CTabNetSetDlg(wxWindow* parent);
  // Dotted texts split into the address controls, the port into its edit.
  void ShowValues();
  void Save();
  std::string address, mask, gateway;  // dotted
  wxString port, dns, host;
  int type = 0;
};

class CTabStorageSetDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 145;
  enum { kIdOverwrite = 1075, kIdDevice = 1076, kIdTotal = 1077, kIdFree = 1067, kIdFormat = 1074,
         kIdSave = 1130 };
  explicit CTabStorageSetDlg(wxWindow* parent);
  int overwrite = 0;
};

class CTabAlarm1SetDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 146;
  enum { kIdPostRecord = 1078, kIdSensitivity = 1081, kIdContact = 1080, kIdMotionArea = 1075,
         kIdMotionLink = 1076, kIdSave = 1131 };
  explicit CTabAlarm1SetDlg(wxWindow* parent);
};

class CTabMotorSetDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 147;
  enum { kIdPlatePrefix = 1083, kIdPlate = 1084, kIdRoute = 1067, kIdOverspeed = 1068, kIdOverspeedUnit = 1087,
         kIdSpeedDetect = 1085, kIdPulses = 1069, kIdPulseUnit = 1086, kIdSave = 1132 };
  explicit CTabMotorSetDlg(wxWindow* parent);
  void ShowValues();
  void Save();
  int platePrefix = 0, speedDetect = 0;
  wxString plate, route, overspeed, pulses;
};

class CTabGPRSSetDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 149;
  enum { kIdGpsDevice = 1087, kIdBurnIn = 1041, kIdGprsDevice = 1067 };
  explicit CTabGPRSSetDlg(wxWindow* parent);
};

class CTabPowerSetDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 150;
  enum { kIdPowerOn = 1088, kIdPowerOff = 1089, kIdDelay = 1090, kIdLevel = 1091, kIdSave = 1133 };
  explicit CTabPowerSetDlg(wxWindow* parent);
  void ShowValues();
  void Save();
  int onHour = 0, onMinute = 0, offHour = 0, offMinute = 0, level = 0;
  wxString delay;
};

// The alarm linkage dialog's record channel entries (16: off, the four
// channels, the six pairs, the four triples, all).
std::vector<std::string> AlarmContactChannelEntries();
