// The client's two settings files in SDFile/SysConfig of the documents
// folder, and the process-wide options the other-settings page loads from
// them (Shell(), AppValues.h). Both are INI files (platform/ProfileIni.h:
// names compared without regard to case; integers as decimal text, texts
// as they are); nothing creates them until a value is written, and a
// missing file or key reads as the default below.
//
// OtherSet.ini, in the order the page reads it at start:
//
//   section          key               default       control  used by
//   OSD              OSD               5             1181 *   the page only
//   AutoBackup       AutoBackup        0             1194 *   Shell().auto_backup (nothing reads it)
//   CapturePath      Path (written "path") "C:\Picture" 1183 * the page only
//   RealMapTime Set  TimeInterval      5 (seconds)   1207 *   the page only
//   ServerIP         ServerIP          ""            1210     NET_DVR_Add_Server at start (does nothing)
//   AutoLogoutTime   AutoLogoutTime    600 (seconds) 1187     Shell().auto_logout_time: the idle lock
//   CommPort         CommPort          9999          1238     the library's UDP port at start-up
//                                                             (StartUp.h); the port of every recorder
//                                                             added on the recorder list page
//   CommProtocol     CommProtocol      0 (0 UDP, 1 RTSP) 1239 Shell().comm_protocol: live view's link mode
//   CheckAutoBackup  CheckAutoBackup   0             1113     Shell().check_auto_backup: automatic copy
//                                                             and automatic login of added recorders
//   CheckAutoLogin   CheckAutoLogin    0             1114     Shell().check_auto_login: automatic login
//                                                             of added recorders
//   Setting          IsShowLoginDialog 1             1115     the device list at every login start; the
//                                                             login dialog writes 0 (DvrPasswd.h)
//   AlarmOpenImage   AlarmOpenImage    0             1217 *   the page only
//   AlarmRecord      AlarmRecord       0             1215 *   the page only
//   AlarmRecordTime  AlarmRecordTime   5 (minutes, 0 to 60) 1213 * the page only
//   AlarmMap         AlarmMap          0             1216 *   the page only
//   AlarmTime        AlarmTime         10 (seconds)  1220 *   the page only
//   (* a control the page never shows)
//
// Net_Display.ini:
//
//   SHOWTYPE  ShowType  1 (display mode 1 to 6)  the main frame's view commands
//   OUTNUM    OutNum    4 (live panes shown)     the main frame's layout commands
//   Setting   BackupPath "" (the documents folder) the other-settings page's browse
//             button; the backup root, Shell().backup_path
//   G-Sensor  SwitchX, SwitchY, SwitchZ  0 (check boxes)  the remote vehicle page
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct IniKey {
  const char* section;
  const char* key;
};

namespace other_set {
inline constexpr IniKey kOsd{"OSD", "OSD"};
inline constexpr IniKey kAutoBackup{"AutoBackup", "AutoBackup"};
inline constexpr IniKey kCapturePath{"CapturePath", "Path"};
inline constexpr IniKey kCapturePathWritten{"CapturePath", "path"};
inline constexpr IniKey kTimeInterval{"RealMapTime Set", "TimeInterval"};
inline constexpr IniKey kServerIp{"ServerIP", "ServerIP"};
inline constexpr IniKey kAutoLogoutTime{"AutoLogoutTime", "AutoLogoutTime"};
inline constexpr IniKey kCommPortRead{"CommPort", "Commport"};
inline constexpr IniKey kCommPort{"CommPort", "CommPort"};
inline constexpr IniKey kCommProtocol{"CommProtocol", "CommProtocol"};
inline constexpr IniKey kCheckAutoBackup{"CheckAutoBackup", "CheckAutoBackup"};
inline constexpr IniKey kCheckAutoLogin{"CheckAutoLogin", "CheckAutoLogin"};
inline constexpr IniKey kIsShowLoginDialog{"Setting", "IsShowLoginDialog"};
inline constexpr IniKey kAlarmOpenImage{"AlarmOpenImage", "AlarmOpenImage"};
inline constexpr IniKey kAlarmRecord{"AlarmRecord", "AlarmRecord"};
inline constexpr IniKey kAlarmRecordTime{"AlarmRecordTime", "AlarmRecordTime"};
inline constexpr IniKey kAlarmMap{"AlarmMap", "AlarmMap"};
inline constexpr IniKey kAlarmTime{"AlarmTime", "AlarmTime"};

inline constexpr int kDefaultCommPort = 9999;
inline constexpr int kDefaultAutoLogoutTime = 600;
// The range of AlarmRecordTime the page accepts.
inline constexpr int kAlarmRecordTimeMin = 0;
inline constexpr int kAlarmRecordTimeMax = 60;
// The ports the page accepts (the library takes a 16-bit port; 0 is none).
inline constexpr int kCommPortMin = 1;
inline constexpr int kCommPortMax = 65535;
}  // namespace other_set

namespace net_display {
inline constexpr IniKey kShowType{"SHOWTYPE", "ShowType"};
inline constexpr IniKey kOutNum{"OUTNUM", "OutNum"};
inline constexpr IniKey kBackupPath{"Setting", "BackupPath"};
inline constexpr IniKey kSwitchX{"G-Sensor", "SwitchX"};
inline constexpr IniKey kSwitchY{"G-Sensor", "SwitchY"};
inline constexpr IniKey kSwitchZ{"G-Sensor", "SwitchZ"};
}  // namespace net_display

std::string OtherSetPath();

// What the other-settings page keeps of OtherSet.ini (its fields), with
// the values they have before the file is read.
struct OtherSettings {
  int osd = 1;
  std::string capture_path = "C:\\Picture";
  int auto_backup = 0;
  int time_interval = 5;
  std::string server_address;
  int alarm_open_image = 0;
  int alarm_record = 0;
  int alarm_map = 0;
  int alarm_record_time = 0;
  int post_record_minutes = 0;  // kept in no file
  int alarm_time = 0;
  int auto_logout_time = 0;
  int comm_port = 0;
  int comm_protocol = 0;
  int check_auto_backup = 0;
  int check_auto_login = 0;
  int is_show_login_dialog = 0;
};

// Reads OtherSet.ini in the table's order (the defaults where a key is
// missing). The post-record minutes keep their value.
void ReadOtherSettings(const std::string& path, OtherSettings& settings);

// The process-wide options of the settings: AutoBackup, CommProtocol,
// AutoLogoutTime, CheckAutoBackup and CheckAutoLogin.
void PublishOtherSettings(const OtherSettings& settings);

// The backup root: [Setting] BackupPath of Net_Display.ini when it is not
// empty, else the documents folder (without its trailing '/').
std::string ReadBackupRoot(const std::string& net_display_path);

// [CommPort] CommPort of OtherSet.ini (9999 when missing); start-up hands
// its low 16 bits to the library.
int ReadCommPort();

// The text of an integer field as the page reads it: blanks around an
// optional sign and decimal digits that fit 32 bits; nullopt otherwise
// (also for an empty text).
std::optional<int> ParseFieldInt(std::string_view text);

// The spin rule of the page's spin buttons: the up arrow adds 1 (no upper
// limit), the down arrow subtracts 1 while the value is above 1.
int SpinStep(int value, bool up);
