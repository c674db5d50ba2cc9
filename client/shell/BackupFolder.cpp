#include "client/shell/BackupFolder.h"

#include <filesystem>
#include <system_error>

#include "client/shell/AppValues.h"
#include "platform/IniFile.h"
#include "platform/UserFolders.h"

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string BackupRoot() {
  const ShellValues& shell = Shell();
  // The root the other-settings page holds; before the page exists, the
  // file's value.
  std::string set = shell.backup_path;
  if (set.empty()) set = CIniFile(shell.net_display_path).GetString("Setting", "BackupPath", "");
  std::error_code error;
  if (!set.empty() && std::filesystem::is_directory(set, error)) return WithoutTrailingSlash(set);
  return WithoutTrailingSlash(shell.documents_folder.empty() ? plat::documents_folder() : shell.documents_folder);
}

std::string MakeBackupFolder(std::string_view name) {
  const std::string sdfile = BackupRoot() + "/SDFile";
  const std::string folder = sdfile + "/" + std::string(name);
  std::error_code error;
  std::filesystem::create_directory(sdfile, error);
  std::filesystem::create_directory(folder, error);
  return folder;
}
