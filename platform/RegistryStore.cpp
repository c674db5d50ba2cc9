/*
 * Holds a whole registry file in memory as a sorted map of keys and answers from that copy. A read
 * calls refresh, which loads the file through parse when its signature has changed. A write hands
 * modify a function that edits keys_; modify reloads under a file lock, runs it and writes the
 * result of serialise. The public methods that touch keys_ hold lock_ throughout, and refresh and
 * modify count on that, as they do not take it themselves.
 */
#include "platform/RegistryStore.h"


#include <algorithm>
#include <cstdlib>

#include "platform/DebugLog.h"
#include "platform/FileIo.h"
#include "platform/TextCode.h"
#include "platform/UserFolders.h"

namespace plat::reg {

namespace {

constexpr std::string_view kHeader = "PelmoraRegistry 1";

// Steps by whole GBK characters, because the second byte of a pair can look like a capital letter:
// in 81 41 the 41 is no "A" and must stay.
std::string fold(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size();) {
    const size_t n = char_length(TextCode::Gbk, out, i);
    if (n == 1) out[i] = ascii_lower(out[i]);
    i += n;
  }
  return out;
}

std::string join_path(const std::vector<std::string>& parts, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  return out;
}

// The leading ':' keeps an empty text from becoming an empty field, and escaping blanks and line
// ends lets parse split on them: "a b%" becomes ":a%20b%25".
std::string escape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = ":";
  for (unsigned char c : s) {
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> unescape(std::string_view s) {
  if (s.empty() || s.front() != ':') return std::nullopt;
  std::string out;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    const int hi = hex_digit(s[i + 1]), lo = hex_digit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

// The value named name (ASCII letters in either case) among the values, or
// their end.
template <class Values>
auto find_value(Values& values, std::string_view name) {
  return std::find_if(values.begin(), values.end(),
                      [&](const auto& v) { return equal_nocase(TextCode::Gbk, v.first, name); });
}

// Keeps empty fields, so a doubled space in a record changes the field count and parse rejects the
// line. At least one field comes back, so f[0] exists in parse.
std::vector<std::string_view> split_spaces(std::string_view line) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos <= line.size()) {
    size_t sp = line.find(' ', pos);
    if (sp == std::string_view::npos) sp = line.size();
    out.push_back(line.substr(pos, sp - pos));
    pos = sp + 1;
  }
  return out;
}

}  // namespace

std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t b = path.find('\\', pos);
    if (b == std::string_view::npos) b = path.size();
    if (b > pos) out.emplace_back(path.substr(pos, b - pos));
    pos = b + 1;
  }
  return out;
}

Store::Store(std::string file) : file_(std::move(file)) {}

std::string Store::default_file() { return config_folder() + "pelmora/registry"; }

Store& Store::user() {
  static std::mutex m;
  static std::map<std::string, std::unique_ptr<Store>> stores;
  std::lock_guard<std::mutex> guard(m);
  const std::string file = default_file();
  // One Store per file name, held by pointer and not erased, so references handed out stay good
  // when the environment changes, and callers on one file share one mutex.
  auto& s = stores[file];
  if (!s) s = std::make_unique<Store>(file);
  return *s;
}

// CurrentUser with "\Soft\\App" gives "CU\soft\app". A root itself gives just its three-character
// prefix, which serialise reads back to tell the roots apart.
std::string Store::fold_key(Root root, std::string_view path) {
  const auto parts = split_path(path);
  return std::string(root == Root::CurrentUser ? "CU\\" : "LM\\") + fold(join_path(parts, parts.size()));
}


bool Store::parse(const std::string& text, Keys& out) const {
  out.clear();
  std::string_view all(text);
  size_t pos = 0;
  bool first = true;
  Key* current = nullptr;
  while (pos < all.size()) {
    size_t nl = all.find('\n', pos);
    if (nl == std::string_view::npos) nl = all.size();
    const std::string_view line = all.substr(pos, nl - pos);
    pos = nl + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    const auto f = split_spaces(line);
    if (f[0] == "K" && f.size() == 3 && (f[1] == "CU" || f[1] == "LM")) {
      const auto path = unescape(f[2]);
      if (path) {
        const Root root = f[1] == "CU" ? Root::CurrentUser : Root::LocalMachine;
        const auto parts = split_path(*path);
        Key& k = out[fold_key(root, *path)];
        if (k.path.empty()) k.path = join_path(parts, parts.size());
        current = &k;
        continue;
      }
    } else if (f[0] == "V" && f.size() == 4 && current != nullptr) {
      const auto name = unescape(f[1]);
      const auto data = unescape(f[3]);
      char* end = nullptr;
      const std::string type_text(f[2]);
      const unsigned long type = std::strtoul(type_text.c_str(), &end, 10);
      if (name && data && !type_text.empty() && *end == '\0' && type <= 0xFFFFFFFFul) {
        current->values.emplace_back(*name, Value{static_cast<uint32_t>(type), *data});
        continue;
      }
    }
    debug_log("registry: ignoring a malformed line of %s", file_.c_str());
  }
  return !first || text.empty();
}

// The current user's key "A B" with a value "n" of type 4 and bytes 05 00 00 00 comes out as "K CU
// :A%20B" and "V :n 4 :%05%00%00%00".
std::string Store::serialise() const {
  std::string out = std::string(kHeader) + "\n";
  for (const auto& [folded, key] : keys_) {
    out += std::string("K ") + (folded.compare(0, 3, "CU\\") == 0 ? "CU " : "LM ") + escape(key.path) + "\n";
    for (const auto& [name, value] : key.values) {
      out += "V " + escape(name) + " " + std::to_string(value.type) + " " + escape(value.data) + "\n";
    }
  }
  return out;
}

bool Store::refresh() {
  const FileSignature sig = file_signature(file_);
  // Without a file the copy is good only if it is empty: modify resets loaded_ while keys_ may
  // still hold keys of a file since removed, and those must not return.
  if (sig == loaded_ && (sig.exists || keys_.empty())) return !foreign_;
  keys_.clear();
  foreign_ = false;
  // Taken before the read, so a file replaced in between differs from it at the next call and is
  // read again.
  loaded_ = sig;
  if (!sig.exists) return true;
  std::string text;
  if (read_whole_file(file_, text) != ReadResult::Read) {
    // Forgets the signature so that the next call tries the read again.
    loaded_ = FileSignature{};
    return false;
  }
  if (!parse(text, keys_)) {
    debug_log("registry: %s is not a registry store; it is left alone", file_.c_str());
    keys_.clear();
    foreign_ = true;
    return false;
  }
  return true;
}

// Runs change on freshly read keys and writes only when it returns true, so change must look keys
// up itself and leave keys_ untouched before returning false. The mutex keeps out this Store's
// other threads, the file lock other processes.
template <class Change>
bool Store::modify(Change change) {
  const size_t slash = file_.find_last_of('/');
  if (slash != std::string::npos && !make_folders(file_.substr(0, slash), 0700)) return false;
  // The lock sits on a file of its own because a write replaces the store file, and a lock on that
  // would stay with the old one.
  const FileLock lock(file_ + ".lock", 0600);
  if (!lock.locked()) return false;
  bool ok = false;
  loaded_ = FileSignature{};  // read afresh under the lock
  if (refresh() && change()) {
    ok = replace_file_contents(file_, serialise(), 0600);
    if (ok) {
      loaded_ = file_signature(file_);
    } else {
      debug_log("registry: cannot write %s", file_.c_str());
      // Memory now holds a change the disk lacks; dropping both makes the next call load the file
      // again.
      loaded_ = FileSignature{};
      keys_.clear();
    }
  }
  return ok;
}

bool Store::key_exists(Root root, std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  if (split_path(path).empty()) return true;
  refresh();
  return keys_.count(fold_key(root, path)) != 0;
}

bool Store::create_key(Root root, std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto parts = split_path(path);
  if (parts.empty()) return true;
  refresh();
  if (keys_.count(fold_key(root, path)) != 0) return true;
  return modify([&] {
    // For "A\B\C" this makes "A", "A\B" and "A\B\C"; keys already there keep their spelling and
    // values.
    for (size_t n = 1; n <= parts.size(); ++n) {
      const std::string sub = join_path(parts, n);
      Key& k = keys_[fold_key(root, sub)];
      if (k.path.empty()) k.path = sub;
    }
    return true;
  });
}

std::optional<Value> Store::get_value(Root root, std::string_view path, std::string_view name) {
  std::lock_guard<std::mutex> guard(lock_);
  // The result can be ignored: a failed load leaves keys_ empty, so the value reads as missing.
  refresh();
  const auto it = keys_.find(fold_key(root, path));
  if (it == keys_.end()) return std::nullopt;
  const auto v = find_value(it->second.values, name);
  if (v == it->second.values.end()) return std::nullopt;
  return v->second;
}

bool Store::set_value(Root root, std::string_view path, std::string_view name, uint32_t type,
                      std::string_view data) {
  std::lock_guard<std::mutex> guard(lock_);
  const std::string folded = fold_key(root, path);
  return modify([&] {
    auto it = keys_.find(folded);
    if (it == keys_.end()) {
      // Writing a value does not create its key; only a root may be added here, saved as "K CU :"
      // or "K LM :" and read back with an empty path.
      if (!split_path(path).empty()) return false;
      it = keys_.emplace(folded, Key{}).first;  // a root's own values
    }
    auto& values = it->second.values;
    const auto v = find_value(values, name);
    if (v != values.end()) {
      v->second = Value{type, std::string(data)};
    } else {
      values.emplace_back(std::string(name), Value{type, std::string(data)});
    }
    return true;
  });
}

bool Store::delete_value(Root root, std::string_view path, std::string_view name) {
  std::lock_guard<std::mutex> guard(lock_);
  refresh();
  const std::string folded = fold_key(root, path);
  // Checked first to spare a locked rewrite for a missing value, and again inside modify, since
  // another process may have removed it before the lock was taken.
  auto has = [&] {
    const auto it = keys_.find(folded);
    return it != keys_.end() && find_value(it->second.values, name) != it->second.values.end();
  };
  if (!has()) return false;
  return modify([&] {
    const auto it = keys_.find(folded);
    if (it == keys_.end()) return false;
    auto& values = it->second.values;
    const auto v = find_value(values, name);
    if (v == values.end()) return false;
    values.erase(v);
    return true;
  });
}

std::vector<std::string> Store::value_names(Root root, std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  refresh();
  std::vector<std::string> out;
  const auto it = keys_.find(fold_key(root, path));
  if (it != keys_.end()) {
    for (const auto& [n, v] : it->second.values) out.push_back(n);
  }
  return out;
}

std::optional<Store::Values> Store::read_values(Root root, std::string_view path) {
  std::lock_guard<std::mutex> guard(lock_);
  // Tells a store that cannot be loaded from a missing key, which value_names reports alike as an
  // empty list.
  if (!refresh()) return std::nullopt;
  const auto it = keys_.find(fold_key(root, path));
  if (it == keys_.end()) return Values{};
  return it->second.values;
}

}  // namespace plat::reg
