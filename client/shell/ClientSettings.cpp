/*
 * Loads the options of the two INI files and turns typed field text into numbers.
 * ReadOtherSettings fills an OtherSettings, and PublishOtherSettings then copies the process-wide
 * part into Shell(), so a change in the file reaches Shell() only after both have run.
 */
#include "client/shell/ClientSettings.h"

#include <cctype>
#include <charconv>
#include <limits>

#include "client/shell/AppValues.h"
#include "platform/IniFile.h"
#include "platform/UserFolders.h"

std::string OtherSetPath() { return SysConfigFile("OtherSet.ini"); }

void ReadOtherSettings(const std::string& path, OtherSettings& s) {
  using namespace other_set;
  const CIniFile ini(path);
  const auto get = [&](const IniKey& k, int default_value) { return ini.GetInt(k.section, k.key, default_value); };
  // The defaults given here win over the struct's initial values: osd starts as 1 but becomes 5
  // when the key is missing.
  s.osd = get(kOsd, 5);
  s.auto_backup = get(kAutoBackup, 0);
  s.capture_path = ini.GetString(kCapturePath.section, kCapturePath.key, "C:\\Picture");
  s.time_interval = get(kTimeInterval, 5);
  s.server_address = ini.GetString(kServerIp.section, kServerIp.key, "");
  s.auto_logout_time = get(kAutoLogoutTime, kDefaultAutoLogoutTime);
  s.comm_port = get(kCommPortRead, kDefaultCommPort);
  s.comm_protocol = get(kCommProtocol, 0);
  s.check_auto_backup = get(kCheckAutoBackup, 0);
  s.check_auto_login = get(kCheckAutoLogin, 0);
  s.is_show_login_dialog = get(kIsShowLoginDialog, 1);
  s.alarm_open_image = get(kAlarmOpenImage, 0);
  s.alarm_record = get(kAlarmRecord, 0);
  s.alarm_record_time = get(kAlarmRecordTime, 5);
  s.alarm_map = get(kAlarmMap, 0);
  s.alarm_time = get(kAlarmTime, 10);
}

void PublishOtherSettings(const OtherSettings& s) {
  ShellValues& shell = Shell();
  shell.auto_backup = s.auto_backup;
  shell.comm_protocol = s.comm_protocol;
  shell.auto_logout_time = s.auto_logout_time;
  shell.check_auto_backup = s.check_auto_backup != 0;
  shell.check_auto_login = s.check_auto_login != 0;
}

std::string ReadBackupRoot(const std::string& net_display_path) {
  std::string root = CIniFile(net_display_path).GetString(net_display::kBackupPath.section,
                                                         net_display::kBackupPath.key, "");
  // A configured path is returned as written, so a trailing '/' is trimmed only from the documents
  // folder below, where a lone "/" is kept.
  if (!root.empty()) return root;
  root = Shell().documents_folder.empty() ? plat::documents_folder() : Shell().documents_folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

int ReadCommPort() {
  return CIniFile(OtherSetPath()).GetInt(other_set::kCommPortRead.section, other_set::kCommPortRead.key,
                                          other_set::kDefaultCommPort);
}

std::optional<int> ParseFieldInt(std::string_view text) {
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // from_chars takes '-' but no '+', so one plus is dropped: "+5" gives 5. "+-5" keeps its plus
  // and is refused below.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up: "12a" stops at the 'a', and 2147483648 is out of range.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

int SpinStep(int value, bool up) {
  if (up) return value < std::numeric_limits<int>::max() ? value + 1 : value;
  // 2 becomes 1; 1, 0 and negative values stay.
  return value > 1 ? value - 1 : value;
}
