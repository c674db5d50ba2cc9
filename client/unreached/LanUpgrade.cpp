/*
 * Builds the fixed-size upgrade request, collects the logged-in recorders for the dialog's combo
 * and writes the upgrade log. BuildLanUpgradeRequest gets its name field from LanUpgradeName; the
 * list and the log work independently of it, and nothing is kept between calls.
 */
#include "client/unreached/LanUpgrade.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "client/devices/DeviceList.h"
#include "client/shell/AppValues.h"
#include "platform/LittleEndian.h"
#include "platform/ProfileIni.h"
#include "platform/TextCode.h"
#include "ui/core/Language.h"

std::string LanUpgradeName(std::string_view path) {
  if (path.size() <= kLanUpgradeNameMax) return std::string(path);
  const size_t first = path.size() - kLanUpgradeNameMax;
  // Steps from the start of the path, since a GBK trail byte can't be told from a lead byte in
  // mid-text. For 30 bytes first is 6; if a double-byte character covers bytes 5 and 6, at moves
  // from 5 to 7 and 23 bytes are kept.
  size_t at = 0;
  while (at < first) at += plat::char_length(plat::TextCode::Gbk, path, at);
  return std::string(path.substr(at));
}

LanUpgradeRequest BuildLanUpgradeRequest(uint32_t file_size, std::string_view path) {
  LanUpgradeRequest request{};
  plat::put_u32(request.data() + 4, file_size);
  const std::string name = LanUpgradeName(path);
  // At most 24 bytes are copied, so the name ends by byte 55 and the zeros after it remain.
  std::copy(name.begin(), name.end(), request.begin() + kLanUpgradeNameAt);
  return request;
}

std::vector<LanUpgradeTarget> LanUpgradeTargets(IDeviceList* list) {
  std::vector<LanUpgradeTarget> targets;
  ForEachNode(list, [&](const DavirNetNode& node) {
    if (node.loggedIn == 0) return;
    targets.push_back({std::to_string(node.sequence) + "(" + node.busName + ")", node.ipAddress});
  });
  return targets;
}

std::string UpgradeLogFile() { return SysConfigFile("UpgradeLog.ini"); }

bool AppendUpgradeLog(const std::string& log_path, const std::string& firmware_path, std::time_t now) {
  // Opening the file proves that it is readable, which stat alone would not.
  if (!std::ifstream(firmware_path, std::ios::binary).is_open()) return false;
  struct stat info {};
  if (::stat(firmware_path.c_str(), &info) != 0) return false;
  std::tm local{};
  localtime_r(&now, &local);
  char section[32];
  std::strftime(section, sizeof section, "%Y/%m/%d %H:%M:%S", &local);
  std::tm written{};
  gmtime_r(&info.st_mtime, &written);
  char time[96];
  std::snprintf(time, sizeof time, "%04d/%02d/%02d %02d:%02d:%02d", written.tm_year + 1900, written.tm_mon + 1,
                written.tm_mday, written.tm_hour, written.tm_min, written.tm_sec);
  const std::string size =
      std::to_string(static_cast<uint32_t>(info.st_size)) + " " + LoadLangString("IDS_UpFileByte").Gbk();
  const std::string path = plat::utf8_to_gbk(firmware_path);
  return plat::ini::update(log_path, [&](plat::ini::Document& file) {
    // A failed write skips the keys after it, and the false goes back to update.
    return file.write(section, LoadLangString("IDS_UpFileName").Gbk(), path) &&
           file.write(section, LoadLangString("IDS_UpFileSize").Gbk(), size) &&
           file.write(section, LoadLangString("IDS_UpFileTime").Gbk(), std::string(time));
  });
}
