#include "client/devices/DvrPasswd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client/shell/AppValues.h"
#include "client/shell/Language.h"
#include "platform/IniFile.h"

namespace {

// The file exists and only its owner may read it.
bool MakePrivate(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  return ok;
}

CIniFile PrivateFile() {
  const std::string path = DvrPasswdFile();
  MakePrivate(path);  // a failure shows as a failed write
  return CIniFile(path);
}

std::string OtherSetFile() { return SysConfigFile("OtherSet.ini"); }

}  // namespace

std::string DvrPasswdFile() { return SysConfigFile("DvrPasswd.ini"); }

SavedLogin ReadSavedLogin(std::string_view key) {
  const CIniFile file(DvrPasswdFile());
  SavedLogin saved;
  saved.user = file.GetString("UserName", key, LoadLangString("IDS_Administrator").Gbk());
  saved.password = file.GetString("Passwd", key, "");
  saved.lan = file.GetInt("NetType", key, 1) != 0;
  saved.remember = file.GetInt("IsSavePwd", key, 0) != 0;
  saved.stop_record = file.GetInt("IsStopRecord", key, 1) != 0;
  return saved;
}

bool SaveLoginPair(std::string_view key, std::string_view user, std::string_view password) {
  const CIniFile file = PrivateFile();
  const bool user_ok = file.WriteString("UserName", key, user);
  return file.WriteString("Passwd", key, password) && user_ok;
}

bool DeleteLoginPair(std::string_view key) {
  const CIniFile file = PrivateFile();
  const bool user_ok = file.DeleteKey("UserName", key);
  return file.DeleteKey("Passwd", key) && user_ok;
}

bool WriteLoginOption(std::string_view section, std::string_view key, int value) {
  return PrivateFile().WriteInt(section, key, value);
}

bool ShowLoginDialogOption() { return CIniFile(OtherSetFile()).GetInt("Setting", "IsShowLoginDialog", 1) != 0; }

void SetShowLoginDialogOption(int value) { CIniFile(OtherSetFile()).WriteInt("Setting", "IsShowLoginDialog", value); }
