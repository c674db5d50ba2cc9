/*
 * Makes the one set of shell values on first use and builds the settings and profile paths from
 * it, with a fallback while a value is empty.
 */
#include "client/shell/AppValues.h"

#include "platform/UserFolders.h"

ShellValues& Shell() {
  static ShellValues values;
  return values;
}

std::string SysConfigFolder() {
  const std::string& docs = Shell().documents_folder;
  return (docs.empty() ? plat::documents_folder() : docs) + "SDFile/SysConfig/";
}

std::string SysConfigFile(std::string_view name) { return SysConfigFolder() + std::string(name); }

std::string ProfileKeyPath() {
  const std::string& key = Shell().profile_key;
  return key.empty() ? std::string("Software\\Pelmora") : "Software\\" + key + "\\Pelmora";
}
