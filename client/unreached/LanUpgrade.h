// The LAN upgrade dialog's window-free parts (CLanUp, LanUp.h): its upgrade
// request, the recorders it offers and the record of each successful
// upgrade in UpgradeLog.ini.
//
// Upgrade request, 288 bytes, zero-filled, little-endian: byte 0 is 0; u32
// at 4 the firmware file's size in bytes; from 32 the last 24 bytes of the
// firmware path (8-bit; the whole path when it is shorter; a double-byte
// character is never cut, so fewer bytes may be taken).
//
// UpgradeLog.ini (SDFile/SysConfig of the documents folder): one section
// per successful upgrade, named by the local time "%Y/%m/%d %H:%M:%S", with
// three keys whose names are the language texts of:
//   IDS_UpFileName  the firmware path (8-bit)
//   IDS_UpFileSize  "<size> <IDS_UpFileByte>"
//   IDS_UpFileTime  the file's last write, "%04d/%02d/%02d %02d:%02d:%02d", UTC
// Two upgrades within the same second write the same section, the second
// over the first.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

class IDeviceList;

inline constexpr size_t kLanUpgradeRequestSize = 288;
inline constexpr size_t kLanUpgradeNameAt = 32;
inline constexpr size_t kLanUpgradeNameMax = 24;
using LanUpgradeRequest = std::array<uint8_t, kLanUpgradeRequestSize>;

// The last kLanUpgradeNameMax bytes of the 8-bit path, from a character
// boundary.
std::string LanUpgradeName(std::string_view path);
LanUpgradeRequest BuildLanUpgradeRequest(uint32_t file_size, std::string_view path);

// An entry of the recorder list: "<sequence>(<display name>)" (8-bit) and
// the recorder's IPv4 address (network byte order).
struct LanUpgradeTarget {
  std::string text;
  uint32_t ip = 0;
};
// One entry per logged-in node of the list, in list order.
std::vector<LanUpgradeTarget> LanUpgradeTargets(IDeviceList* list);

std::string UpgradeLogFile();
// Appends the record of a successful upgrade of the firmware file (its path
// as the file system takes it) at the time `now`. False, writing nothing,
// when the file cannot be opened for reading or the log cannot be written.
bool AppendUpgradeLog(const std::string& log_path, const std::string& firmware_path, std::time_t now);
