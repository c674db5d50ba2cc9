/*
 * Binds the plat::ini functions to an optional path; the object holds that path and no parsed
 * content. While unbound, readers return the default, an empty text or an empty list, and writers
 * return false. The counting and existence checks are built on the listing methods, so each
 * fetches a whole list.
 */
#include "platform/IniFile.h"

#include <algorithm>

#include "platform/ProfileIni.h"

int CIniFile::GetInt(std::string_view section, std::string_view key, int default_value) const {
  return path_ ? plat::ini::get_int(*path_, section, key, default_value) : default_value;
}

std::string CIniFile::GetString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
  return path_ ? plat::ini::get_string(*path_, section, key, default_value) : std::string();
}

bool CIniFile::WriteString(std::string_view section, std::string_view key, std::string_view text) const {
  return path_ && plat::ini::write_string(*path_, section, key, text);
}

bool CIniFile::WriteInt(std::string_view section, std::string_view key, int value) const {
  return WriteString(section, key, std::to_string(value));
}

std::vector<std::string> CIniFile::GetSectionNames() const {
  return path_ ? plat::ini::section_names(*path_) : std::vector<std::string>{};
}

std::vector<std::string> CIniFile::GetKeyNames(std::string_view section) const {
  return path_ ? plat::ini::key_names(*path_, section) : std::vector<std::string>{};
}

std::vector<std::string> CIniFile::GetSectionValues(std::string_view section) const {
  std::vector<std::string> values;
  if (!path_) return values;
  // Names and values come from one loaded document, so they agree even if the file changes
  // meanwhile. A key without a value still adds "", which keeps one entry per listed key.
  const plat::ini::Document doc = plat::ini::load(*path_);
  for (const std::string& key : doc.key_names(section)) values.push_back(doc.find(section, key).value_or(""));
  return values;
}

int CIniFile::GetKeyCount(std::string_view section) const { return static_cast<int>(GetKeyNames(section).size()); }

bool CIniFile::KeyExists(std::string_view section, std::string_view key) const {
  const auto names = GetKeyNames(section);
  return std::find(names.begin(), names.end(), key) != names.end();
}

bool CIniFile::ValueExists(std::string_view section, std::string_view value) const {
  const auto values = GetSectionValues(section);
  return std::find(values.begin(), values.end(), value) != values.end();
}

bool CIniFile::DeleteKey(std::string_view section, std::string_view key) const {
  // nullopt asks for removal, unlike the empty text that WriteString can pass.
  return path_ && plat::ini::write_string(*path_, section, key, std::nullopt);
}

bool CIniFile::DeleteSection(std::string_view section) const {
  // Without a key, the request covers the whole section.
  return path_ && plat::ini::write_string(*path_, section, std::nullopt, std::nullopt);
}
