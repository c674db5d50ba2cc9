#include "client/devices/DvrPasswd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "client/shell/AppValues.h"
#include "client/shell/Language.h"
#include "platform/IniFile.h"
#include "platform/ProfileIni.h"

namespace {

// The file exists and only its owner may read it.
bool MakePrivate(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

std::string PrivatePath() {
  const std::string path = DvrPasswdFile();
  MakePrivate(path);  // a failure shows as a failed write
  return path;
}

// Both keys of a login pair in one write of the file: false when the file
// cannot be written or either key fails (the other is still written).
bool WriteLoginPair(std::string_view key, std::optional<std::string_view> user,
                    std::optional<std::string_view> password) {
  bool ok = true;
  const bool written = plat::ini::update(PrivatePath(), [&](plat::ini::Document& doc) {
    ok &= doc.write("UserName", key, user);
    ok &= doc.write("Passwd", key, password);
    return true;
  });
  return written && ok;
}

std::string OtherSetFile() { return SysConfigFile("OtherSet.ini"); }

}  // namespace

std::string DvrPasswdFile() { return SysConfigFile("DvrPasswd.ini"); }

SavedLogin ReadSavedLogin(std::string_view key) {
  const plat::ini::Document file = plat::ini::load(DvrPasswdFile());
  const auto number = [&](std::string_view section, int default_value) {
    const auto text = file.find(section, key);
    return text ? plat::ini::parse_int(*text, default_value) : default_value;
  };
  SavedLogin saved;
  saved.user = file.find("UserName", key).value_or(LoadLangString("IDS_Administrator").Gbk());
  saved.password = file.find("Passwd", key).value_or("");
  saved.lan = number("NetType", 1) != 0;
  saved.remember = number("IsSavePwd", 0) != 0;
  saved.stop_record = number("IsStopRecord", 1) != 0;
  return saved;
}

bool SaveLoginPair(std::string_view key, std::string_view user, std::string_view password) {
  return WriteLoginPair(key, user, password);
}

bool DeleteLoginPair(std::string_view key) { return WriteLoginPair(key, std::nullopt, std::nullopt); }

bool WriteLoginOption(std::string_view section, std::string_view key, int value) {
  return CIniFile(PrivatePath()).WriteInt(section, key, value);
}

bool ShowLoginDialogOption() { return CIniFile(OtherSetFile()).GetInt("Setting", "IsShowLoginDialog", 1) != 0; }

void SetShowLoginDialogOption(int value) { CIniFile(OtherSetFile()).WriteInt("Setting", "IsShowLoginDialog", value); }
