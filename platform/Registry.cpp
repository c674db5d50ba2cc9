/*
 * Gives typed access to the values of one open key at a time, on top of a plat::reg::Store. Open
 * works out a full key from the root key or the key already open, asks the store for it and
 * remembers only its name. Reads then pass through Get and writes through WriteValue, both of
 * which give up when no key is open. The statics convert type codes and decode stored bytes
 * without needing an object.
 */
#include "platform/Registry.h"

#include <cstring>

#include "platform/TextCode.h"

namespace {

// An empty side adds no backslash, so a path below the root itself comes out as "A" and not "\A".
std::string join(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  return std::string(a) + "\\" + std::string(b);
}

std::string normal(std::string_view path) {
  std::string out;
  for (const std::string& part : plat::reg::split_path(path)) out = join(out, part);
  return out;
}

}  // namespace

// Both paths are normalised first, so "\Soft\\App" equals "soft\app" under the same root.
bool RegKey::operator==(const RegKey& other) const {
  return root == other.root && plat::equal_nocase(plat::TextCode::Gbk, normal(path), normal(other.path));
}

RegKey RegKey::Sub(std::string_view sub) const { return RegKey{root, join(normal(path), normal(sub))}; }

CRegistry::CRegistry() : store_(plat::reg::Store::user()) {}

CRegistry::CRegistry(plat::reg::Store& store) : store_(store) {}

CRegistry::~CRegistry() { Close(); }

void CRegistry::SetRootKey(const RegKey& root) {
  if (root == root_) return;
  root_ = root;
  Close();
}

bool CRegistry::Connect(const std::string&) { return false; }

bool CRegistry::Open(std::string_view path, bool create) {
  // With root path "A" and "A\B" open, "C" leads to "A\B\C" and "\C" to "A\C".
  const bool relative = path.empty() || path.front() != '\\';
  if (!relative) path.remove_prefix(1);
  const bool from_open = open_.has_value() && relative;
  const RegKey base = from_open ? *open_ : root_;
  const RegKey key = base.Sub(path);
  const bool ok = (create && !path.empty()) ? store_.create_key(key.root, key.path)
                                             : store_.key_exists(key.root, key.path);
  // A failed open leaves the key that was open before in place.
  if (!ok) return false;
  // Worked out before Close() clears open_path_. It leaves out the root key's own path: with root
  // path "A", opening "B" gives open_->path "A\B" but open_path_ "B".
  std::string new_path = from_open ? join(open_path_, normal(path)) : normal(path);
  Close();
  open_ = key;
  open_path_ = std::move(new_path);
  return true;
}

void CRegistry::Close() {
  open_.reset();
  open_path_.clear();
}

uint32_t CRegistry::TypeOfCode(int code) {
  switch (code) {
    case kCodeString: return plat::reg::kTypeString;
    case kCodeExpandString: return plat::reg::kTypeExpandString;
    case kCodeDword: return plat::reg::kTypeDword;
    case kCodeBinary: return plat::reg::kTypeBinary;
    default: return plat::reg::kTypeNone;
  }
}

// Searches TypeOfCode for the inverse, so the pairs are listed in one place. The two numberings
// differ: code 3 is store type 4, and code 4 is store type 3.
int CRegistry::CodeOfType(uint32_t type) {
  for (int code = kCodeString; code <= kCodeBinary; ++code) {
    if (TypeOfCode(code) == type) return code;
  }
  return kCodeOther;
}

std::optional<plat::reg::Value> CRegistry::Get(std::string_view name) {
  if (!open_) return std::nullopt;
  return store_.get_value(open_->root, open_->path, name);
}

bool CRegistry::WriteString(std::string_view name, std::string_view text) {
  std::string data(text);
  data.push_back('\0');
  return WriteValue(name, data.data(), data.size(), kCodeString);
}

bool CRegistry::WriteDword(std::string_view name, uint32_t value) {
  // Lowest byte first whatever the machine's order, as NumberOf reads it back: 0x01020304 is
  // stored as 04 03 02 01.
  const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                  static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
  return WriteValue(name, bytes, sizeof bytes, kCodeDword);
}

bool CRegistry::WriteValue(std::string_view name, const void* data, size_t size, int code) {
  if (!open_) return false;
  return store_.set_value(open_->root, open_->path, name, TypeOfCode(code),
                          std::string_view(static_cast<const char*>(data), size));
}

bool CRegistry::GetValueInfo(std::string_view name, int& code, int& size) {
  const auto v = Get(name);
  if (!v) return false;
  code = CodeOfType(v->type);
  size = static_cast<int>(v->data.size());
  return true;
}

int CRegistry::GetValueSize(std::string_view name) {
  const auto v = Get(name);
  return v ? static_cast<int>(v->data.size()) : -1;
}

std::optional<std::string> CRegistry::TextOf(const plat::reg::Value& v) {
  if (v.type != plat::reg::kTypeString && v.type != plat::reg::kTypeExpandString) return std::nullopt;
  // Without a zero, find gives npos and substr takes the whole data.
  return v.data.substr(0, v.data.find('\0'));
}

std::optional<uint32_t> CRegistry::NumberOf(const plat::reg::Value& v) {
  if (v.type != plat::reg::kTypeDword || v.data.size() < 4) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(v.data.data());
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

std::string CRegistry::ReadString(std::string_view name) {
  const auto v = Get(name);
  return v ? TextOf(*v).value_or("") : std::string();
}

uint32_t CRegistry::ReadDword(std::string_view name, uint32_t default_value) {
  const auto v = Get(name);
  return v ? NumberOf(*v).value_or(default_value) : default_value;
}

int CRegistry::ReadValue(std::string_view name, void* buffer, size_t size, int& code) {
  const auto v = Get(name);
  if (!v) return -1;
  code = CodeOfType(v->type);
  // A result above size tells the caller that the copy was cut: 10 stored bytes and a size of 4
  // copy 4 and return 10.
  std::memcpy(buffer, v->data.data(), v->data.size() < size ? v->data.size() : size);
  return static_cast<int>(v->data.size());
}

bool CRegistry::DeleteValue(std::string_view name) {
  return open_ && store_.delete_value(open_->root, open_->path, name);
}
