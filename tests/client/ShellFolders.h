// The shell's folders for a test, all inside the test's private folder: a
// program folder holding the shipped English texts, a documents folder with
// SDFile/SysConfig, and the user folders the environment names.
#pragma once

#include <filesystem>
#include <string>

#include "client/shell/AppValues.h"
#include "client/shell/LanguageChoice.h"
#include "support/TempFolders.h"
#include "ui/core/Language.h"
#include "support/TestPaths.h"

namespace testsupport {

// Resets the shell's values, points them at the folders and selects the
// English texts; false when they cannot be selected.
inline bool UseShippedEnglishFolders(const TempFolder& dir) {
  Shell() = ShellValues{};
  Shell().program_folder = dir / "program/";
  Shell().documents_folder = dir / "home/";
  std::filesystem::create_directories(SysConfigFolder());
  write_file(dir / "program/Language.ini", "[Language]\r\nLanguage=English\r\n");
  write_file(dir / "program/Language/English.ini",
             read_file(std::string(SolSourceDir()) + "/resources/Language/English.ini"));
  return SelectClientLanguage("");
}

// HOME, XDG_CONFIG_HOME and PELMORA_PROGRAM_DIR inside the folder.
inline void UsePrivateUserFolders(ScopedEnv& env, const TempFolder& dir) {
  env.set("HOME", dir / "home");
  env.set("XDG_CONFIG_HOME", dir / "config");
  env.set("PELMORA_PROGRAM_DIR", dir / "program");
}

}  // namespace testsupport
