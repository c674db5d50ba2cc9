// A typed registry of keys and values, kept in one file of the user's
// configuration folder ($XDG_CONFIG_HOME/pelmora/registry, mode 0600, in a
// folder of mode 0700).
//
// Two roots, the current user's and the machine's; both live in the user's
// file. Key paths are backslash-separated; key and value names are compared
// without regard to ASCII case and keep the case they were created with.
// Values are typed byte strings (type numbers as the registry's: 1 text,
// 2 expandable text, 3 binary, 4 32-bit number). Names and data are 8-bit
// bytes kept as they are.
//
// The file is read again whenever it changed on disk, so that every process
// sees the others' writes; a write takes an exclusive lock on a lock file
// beside it, reads the file afresh, applies the change and replaces the file
// atomically.
//
// File format (text, one record a line, LF line ends):
//   PelmoraRegistry 1
//   K <root> <path>
//   V <name> <type> <data>
// Each of <path>, <name> and <data> is written as ':' followed by its bytes,
// where every byte outside '!'..'~' and every '%' is written as %XX. A V line
// belongs to the K line before it; <root> is CU or LM.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileIo.h"

namespace plat::reg {

enum class Root : uint8_t { CurrentUser, LocalMachine };

enum ValueType : uint32_t {
  kTypeNone = 0,
  kTypeString = 1,
  kTypeExpandString = 2,
  kTypeBinary = 3,
  kTypeDword = 4,
};

struct Value {
  uint32_t type = kTypeNone;
  std::string data;
};

class Store {
 public:
  explicit Store(std::string file);

  // The store of the current configuration folder ($XDG_CONFIG_HOME or
  // ~/.config, then "pelmora/registry"), looked up each call so that a
  // changed environment names another store.
  static Store& user();
  static std::string default_file();

  const std::string& file() const { return file_; }

  bool key_exists(Root root, std::string_view path);
  // Creates the key and every missing key above it; true when it exists
  // afterwards.
  bool create_key(Root root, std::string_view path);
  std::optional<Value> get_value(Root root, std::string_view path, std::string_view name);
  // False when the key does not exist or the store cannot be written.
  bool set_value(Root root, std::string_view path, std::string_view name, uint32_t type, std::string_view data);
  bool delete_value(Root root, std::string_view path, std::string_view name);
  // Names of the values of a key, in the order they were created.
  std::vector<std::string> value_names(Root root, std::string_view path);
  // Every value of a key with its name, in the order they were created, from
  // one read of the store: empty for a missing key; nullopt when the store's
  // file exists but cannot be read or is not a store.
  using Values = std::vector<std::pair<std::string, Value>>;
  std::optional<Values> read_values(Root root, std::string_view path);

 private:
  struct Key {
    std::string path;  // as created
    std::vector<std::pair<std::string, Value>> values;
  };
  using Keys = std::map<std::string, Key>;  // by folded "<root>\<path>"

  static std::string fold_key(Root root, std::string_view path);
  bool refresh();  // re-reads the file when it changed; false when unreadable
  bool parse(const std::string& text, Keys& out) const;
  std::string serialise() const;
  template <class Change>
  bool modify(Change change);

  const std::string file_;
  std::mutex lock_;
  Keys keys_;
  FileSignature loaded_;
  bool foreign_ = false;  // the file is not a store: never overwritten
};

// Splits a key path at backslashes, dropping empty parts.
std::vector<std::string> split_path(std::string_view path);

}  // namespace plat::reg
