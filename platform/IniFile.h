// CIniFile: an INI settings file bound to one path (see ProfileIni.h for the
// file rules). Texts are 8-bit, in the file's own code page, and every
// result is returned whole, by value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIniFile {
 public:
  CIniFile() = default;
  // A null path binds nothing.
  explicit CIniFile(const char* path) { SetFileName(path); }
  explicit CIniFile(const std::string& path) : path_(path) {}
  virtual ~CIniFile() = default;

  // A null path keeps the old binding.
  void SetFileName(const char* path) {
    if (path != nullptr) path_ = path;
  }
  void SetFileName(const std::string& path) { path_ = path; }
  // The bound path ("" while unbound).
  std::string GetFileName() const { return path_.value_or(std::string()); }
  bool IsBound() const { return path_.has_value(); }

  // The key's number, or the default when it is missing or unbound.
  int GetInt(std::string_view section, std::string_view key, int default_value) const;
  // The key's text, or the default; "" while unbound.
  std::string GetString(std::string_view section, std::string_view key, std::string_view default_value) const;
  // False when unbound or the file cannot be written.
  bool WriteString(std::string_view section, std::string_view key, std::string_view text) const;
  bool WriteInt(std::string_view section, std::string_view key, int value) const;

  std::vector<std::string> GetSectionNames() const;
  std::vector<std::string> GetKeyNames(std::string_view section) const;
  // The value of each key of the section, in file order.
  std::vector<std::string> GetSectionValues(std::string_view section) const;
  int GetKeyCount(std::string_view section) const;
  // Exact (case-sensitive) comparison with the names and values as listed.
  bool KeyExists(std::string_view section, std::string_view key) const;
  bool ValueExists(std::string_view section, std::string_view value) const;

  bool DeleteKey(std::string_view section, std::string_view key) const;
  bool DeleteSection(std::string_view section) const;

 private:
  std::optional<std::string> path_;
};
