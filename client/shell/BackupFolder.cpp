/*
 * Chooses the folder that holds the client's output and makes named folders under it. BackupRoot
 * decides anew at each call, so a set folder that vanishes or returns counts from the next call
 * on. The report function may be set and used on different threads and is therefore kept under a
 * lock.
 */
#include "client/shell/BackupFolder.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <system_error>

#include "client/shell/AppValues.h"
#include "platform/IniFile.h"
#include "platform/UserFolders.h"

namespace {

// "/data//" becomes "/data", while "/" alone stays as it is.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::mutex& ReportLock() {
  static std::mutex lock;
  return lock;
}

std::function<void(const std::string&, const std::string&)>& Report() {
  static std::function<void(const std::string&, const std::string&)> report;
  return report;
}

// A set backup folder that is missing is told once per folder text.
void ReportMissingBackupFolder(const std::string& set, const std::string& used) {
  static std::string reported;
  std::function<void(const std::string&, const std::string&)> report;
  {
    std::lock_guard<std::mutex> guard(ReportLock());
    // Without a report function the text is not remembered, so the folder can still be told once
    // one is set.
    if (!Report() || reported == set) return;
    reported = set;
    // Copied so that it runs with the lock released; it may then call BackupRoot itself without
    // deadlock.
    report = Report();
  }
  report(set, used);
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
  const std::string documents =
      WithoutTrailingSlash(shell.documents_folder.empty() ? plat::documents_folder() : shell.documents_folder);
  if (!set.empty()) ReportMissingBackupFolder(set, documents);
  return documents;
}

std::string MakeBackupFolder(std::string_view name) {
  const std::string sdfile = BackupRoot() + "/SDFile";
  const std::string folder = sdfile + "/" + std::string(name);
  std::error_code error;
  // create_directory makes a single level, so the parent comes first; a folder that already exists
  // is no error.
  std::filesystem::create_directory(sdfile, error);
  std::filesystem::create_directory(folder, error);
  return folder;
}

void SetMissingBackupFolderReport(std::function<void(const std::string& set, const std::string& used)> report) {
  std::lock_guard<std::mutex> guard(ReportLock());
  Report() = std::move(report);
}
