/*
 * Fills and hands out the one process-wide settings object. InitExplorer resolves the folders
 * first, because the settings file, the default paths and the edition file are located from them,
 * then reads the values and starts the log. SelectExplorerLanguage also works before it, since it
 * fills in an empty host folder itself.
 */
#include "explorer/core/ExplorerApp.h"

#include "explorer/core/ExplorerLog.h"
#include "platform/IniFile.h"
#include "platform/UserFolders.h"
#include "ui/core/Language.h"

namespace {

// Stops at one character, so the root "/" survives; "/data/a//" becomes "/data/a".
std::string WithoutSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

ExplorerSettings& Explorer() {
  static ExplorerSettings settings;
  return settings;
}

std::string ExplorerSysConfigFolder() { return plat::documents_folder() + "SDFile/SysConfig/"; }

void InitExplorer(int32_t mode) {
  ExplorerSettings& s = Explorer();
  s.window_mode = mode;
  s.host_folder = plat::program_folder();
  s.documents = WithoutSlash(plat::documents_folder());
  plat::make_folders(ExplorerSysConfigFolder());

  s.settings_file = ExplorerSysConfigFolder() + "Display.ini";
  const CIniFile display(s.settings_file);
  // A missing key or an empty value takes the default.
  const auto setting = [&](const char* key, const std::string& fallback) {
    std::string value = display.GetString("Setting", key, "");
    return value.empty() ? fallback : value;
  };
  s.speed_unit = setting("SpeedUnit", "");
  s.snapshot_root = setting("SnapshotsPath", s.documents);
  s.backup_root = setting("BackupPath", s.documents);

  s.edition_key = CIniFile(s.host_folder + "Copyright.ini").GetString("Setting", "Copyright", kDefaultEditionKey);

  // Null selects the default log file, replacing a path set earlier.
  SetLogFileName(nullptr);
  WriteLog("debug", "==============System Started Successful=================");
}

bool SelectExplorerLanguage(const std::string& name) {
  ExplorerSettings& s = Explorer();
  if (s.host_folder.empty()) s.host_folder = plat::program_folder();
  const std::string choice_file = s.host_folder + "Language.ini";
  // The name is stored before the search, so it stays recorded even when no language file matches.
  s.language_name = name.empty() ? WantedLanguageName(choice_file) : name;
  return SelectLanguageFile(s.host_folder + "PlayerLanguage", choice_file, s.language_name);
}
