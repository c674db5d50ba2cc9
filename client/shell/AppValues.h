// The client's process-wide values: filled by start-up and the operator's
// login, read by every part of the client on the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct ShellValues {
  std::string edition_key = "OEM";
  std::string program_folder;     // the program's data folder, with its trailing '/'
  std::string documents_folder;   // the user's documents folder, with its trailing '/'
  std::string net_display_path;   // SDFile/SysConfig/Net_Display.ini in the documents folder
  std::string computer_name;
  std::string operator_name;      // 8-bit (code page 936); empty before the first login
  std::string operator_password;  // as typed at the last login; kept in memory only
  int32_t operator_level = 0;     // 1 administrator to 3; 0 before the first login
  int32_t session_locked = 0;     // 1 while the idle lock or a logout holds the client
  bool locked_by_logout = false;  // the lock came from a log-out, not from the idle time
  int32_t auto_logout_time = 600; // seconds of idle time before the session locks (OtherSet.ini)
  // The options below are loaded from OtherSet.ini and Net_Display.ini by
  // the other-settings page when the main frame is made, and set again by
  // its controls (client/shell/ClientSettings.h).
  // OtherSet.ini's AutoBackup (nothing reads it).
  int32_t auto_backup = 0;
  // The backup root under which the client puts its output (folders under
  // its SDFile subfolder): Net_Display.ini's BackupPath, else the documents
  // folder; no trailing '/'. Empty until the page loads it.
  std::string backup_path;
  // OtherSet.ini's CheckAutoBackup and CheckAutoLogin (loaded by the other
  // settings page): either starts the login of a recorder as it is added.
  bool check_auto_backup = false;
  bool check_auto_login = false;
  // OtherSet.ini's CommProtocol: the link mode of live view (0 the
  // recorder's own stream, 1 RTSP).
  int32_t comm_protocol = 0;
  std::string profile_key;        // the application's profile key in the registry store
  // The status server's dotted IPv4 address (FrameUpkeep.h), read only by
  // the status sender, which nothing calls; the environment's
  // PELMORA_STATUS_SERVER at start-up, else the loopback address.
  std::string default_server_address = "127.0.0.1";
};

ShellValues& Shell();

// The application profile in the registry store (current user's root):
// Software\<profile key>\Pelmora, where lists keep their column widths
// (section ListCtrls, CSortListCtrl).
std::string ProfileKeyPath();

// The client's settings folder, SDFile/SysConfig/ in the documents folder,
// and a file in it.
std::string SysConfigFolder();
std::string SysConfigFile(std::string_view name);

// The language keys of the device log viewer's type and sub-type lists.
inline constexpr std::array<const char*, 7> kDeviceLogTypeKeys = {
    "IDS_ALL_LOG", "IDS_LOG_ALARM", "IDS_LOG_ERROR", "IDS_LOG_SYSTEM",
    "IDS_LOG_OPERATION", "IDS_LOG_ACCESS", "IDS_LOG_TECHNICIAN"};
inline constexpr std::array<const char*, 6> kDeviceLogSubTypeKeys = {
    "IDS_LOG_DIA", "IDS_LOG_ACCESS", "IDS_LOG_TECHNICIAN", "IDS_LOG_ALARM", "IDS_LOG_EVENT", "IDS_LOG_NEW"};
