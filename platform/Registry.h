// CRegistry: one open key of the registry store (RegistryStore.h) with typed
// value access. Keys are named by their root and path; a key "handle" is
// that name, so a key removed meanwhile simply reads as missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/RegistryStore.h"

// A key of the store: a root and a path below it ("" for the root itself).
struct RegKey {
  plat::reg::Root root = plat::reg::Root::CurrentUser;
  std::string path;

  static RegKey CurrentUser() { return RegKey{plat::reg::Root::CurrentUser, {}}; }
  static RegKey LocalMachine() { return RegKey{plat::reg::Root::LocalMachine, {}}; }
  bool operator==(const RegKey& other) const;
  // The key at a path below this one.
  RegKey Sub(std::string_view sub) const;
};

class CRegistry {
 public:
  // Value type codes of this class.
  enum Code { kCodeOther = 0, kCodeString = 1, kCodeExpandString = 2, kCodeDword = 3, kCodeBinary = 4 };

  // The current user's root, on the user's store (or on the given store).
  CRegistry();
  explicit CRegistry(plat::reg::Store& store);
  virtual ~CRegistry();

  CRegistry(const CRegistry&) = delete;
  CRegistry& operator=(const CRegistry&) = delete;

  // Nothing when the key is the root; otherwise takes it and closes the open key.
  void SetRootKey(const RegKey& root);
  // There is no remote registry here: always false.
  bool Connect(const std::string& computer);

  // Opens (or with create, creates) a key. A path beginning with a backslash
  // is absolute (below the root); any other is relative to the open key
  // when one is open. An empty path with create opens the base key itself.
  bool Open(std::string_view path, bool create);
  void Close();
  bool IsOpen() const { return open_.has_value(); }
  // The open key's path below the root ("" when none is open).
  const std::string& OpenPath() const { return open_path_; }

  // Text stored with its terminating zero (type 1).
  bool WriteString(std::string_view name, std::string_view text);
  bool WriteDword(std::string_view name, uint32_t value);
  bool WriteValue(std::string_view name, const void* data, size_t size, int code);

  // Type code and size of a value; false when it is missing.
  bool GetValueInfo(std::string_view name, int& code, int& size);
  // Size in bytes, -1 when missing.
  int GetValueSize(std::string_view name);
  // "" when missing, empty or not a text; else the text up to its zero.
  std::string ReadString(std::string_view name);
  // The default when missing, empty or not a number.
  uint32_t ReadDword(std::string_view name, uint32_t default_value);
  // Copies at most size bytes; returns the value's whole size (-1 when missing).
  int ReadValue(std::string_view name, void* buffer, size_t size, int& code);
  bool DeleteValue(std::string_view name);

  static uint32_t TypeOfCode(int code);
  static int CodeOfType(uint32_t type);
  // A value as ReadString and ReadDword read it: the text up to its zero
  // (nullopt when the value is not a text) and the number (nullopt when it
  // is not a number).
  static std::optional<std::string> TextOf(const plat::reg::Value& value);
  static std::optional<uint32_t> NumberOf(const plat::reg::Value& value);

 private:
  std::optional<plat::reg::Value> Get(std::string_view name);

  plat::reg::Store& store_;
  RegKey root_ = RegKey::CurrentUser();
  std::optional<RegKey> open_;
  std::string open_path_;
};
