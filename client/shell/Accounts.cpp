/*
 * Reads the operator accounts from the registry store, checks logins against them and makes the
 * password hashes. ReadAccounts gathers the numbered User, Passwd and Level values into a list,
 * which is whole only when it has an account for every number up to UserCount; CheckLocalUser goes
 * no further with a list that is not. A stored password is either a hash text (prefix, iterations,
 * salt, hash) or plain text, which a matching login rewrites as a hash. HashPassword writes the
 * hash text and parse_hash reads it, so the two must change together.
 */
#include "client/shell/Accounts.h"

#include <nettle/pbkdf2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "platform/TextCode.h"

namespace {

constexpr std::string_view kPrefix = "$pbkdf2-sha256$";
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;
constexpr uint32_t kMaxIterations = 10000000;

std::string to_hex(const uint8_t* data, size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

bool from_hex(std::string_view hex, std::vector<uint8_t>& out) {
  if (hex.size() % 2 != 0) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = 0;
    for (size_t j = 0; j < 2; ++j) {
      const char c = hex[i + j];
      // Takes only the lower-case digits that to_hex writes; "af" gives 10 * 16 + 15 = 175.
      const int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

struct ParsedHash {
  uint32_t iterations = 0;
  std::vector<uint8_t> salt, hash;
};

bool parse_hash(std::string_view stored, ParsedHash& p) {
  if (stored.substr(0, kPrefix.size()) != kPrefix) return false;
  stored.remove_prefix(kPrefix.size());
  const size_t a = stored.find('$');
  // Here a is the number of iteration digits. Eight are enough for kMaxIterations and keep n from
  // overflowing; "1000$" gives a = 4 and n = 1000.
  if (a == std::string_view::npos || a == 0 || a > 8) return false;
  const size_t b = stored.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  uint64_t n = 0;
  for (char c : stored.substr(0, a)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  // The time derive takes grows with this number, so a damaged, huge count is refused before it
  // gets there.
  if (n == 0 || n > kMaxIterations) return false;
  p.iterations = static_cast<uint32_t>(n);
  // The exact sizes matter: derive reads kSaltBytes from the salt and PasswordMatches reads
  // kHashBytes from the hash, neither testing the length.
  return from_hex(stored.substr(a + 1, b - a - 1), p.salt) && p.salt.size() == kSaltBytes &&
         from_hex(stored.substr(b + 1), p.hash) && p.hash.size() == kHashBytes;
}

void derive(std::string_view password, uint32_t iterations, const uint8_t* salt, uint8_t* out) {
  pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations, kSaltBytes,
                     salt, kHashBytes, out);
}

std::string numbered(const char* name, uint32_t n) { return name + std::to_string(n); }

// n of a value named <prefix><n> (prefix in either letter case, n written
// as "%d" would write it, 1 or more); nullopt for any other name.
std::optional<uint32_t> account_number(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || !plat::equal_nocase(plat::TextCode::Gbk, name.substr(0, prefix.size()), prefix)) {
    return std::nullopt;
  }
  const std::string_view digits = name.substr(prefix.size());
  // The length test above leaves at least one digit for front(). "User01" is refused, so account 1
  // has one spelling of its number; ten digits can pass 32 bits, hence the limit after the loop.
  if (digits.size() > 10 || digits.front() == '0') return std::nullopt;
  uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > 0xFFFFFFFFu) return std::nullopt;
  return static_cast<uint32_t>(n);
}

bool open_accounts(CRegistry& reg) {
  reg.SetRootKey(RegKey::LocalMachine());
  return reg.Open(kAccountKey, true);
}

}  // namespace

std::string HashPassword(std::string_view password, uint32_t iterations) {
  uint8_t salt[kSaltBytes];
  size_t got = 0;
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop runs
  // until the whole salt is filled. A new salt each time gives equal passwords different hashes.
  while (got < sizeof salt) {
    const ssize_t n = ::getrandom(salt + got, sizeof salt - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
    else if (n < 0 && errno != EINTR) std::abort();  // no randomness: never store a weak hash
  }
  uint8_t hash[kHashBytes];
  derive(password, iterations, salt, hash);
  return std::string(kPrefix) + std::to_string(iterations) + "$" + to_hex(salt, sizeof salt) + "$" +
         to_hex(hash, sizeof hash);
}

bool IsPasswordHash(std::string_view stored) { return stored.substr(0, kPrefix.size()) == kPrefix; }

bool PasswordMatches(std::string_view stored, std::string_view typed) {
  if (!IsPasswordHash(stored)) return stored == typed;
  ParsedHash p;
  if (!parse_hash(stored, p)) return false;  // a damaged hash matches nothing
  uint8_t hash[kHashBytes];
  derive(typed, p.iterations, p.salt.data(), hash);
  uint8_t diff = 0;
  // Gathers the differences of all bytes without an early exit, so the time taken does not depend
  // on where the first one lies.
  for (size_t i = 0; i < kHashBytes; ++i) diff |= static_cast<uint8_t>(hash[i] ^ p.hash[i]);
  return diff == 0;
}

AccountList ReadAccounts() {
  AccountList list;
  const auto values = plat::reg::Store::user().read_values(plat::reg::Root::LocalMachine, kAccountKey);
  if (!values) {
    plat::debug_log("accounts: the registry store %s cannot be read", plat::reg::Store::user().file().c_str());
    return list;
  }
  // Names compare without ASCII case; the first of a name wins (as a lookup
  // by name finds it). The names looked up here are ASCII.
  const auto lower = [](std::string_view name) {
    std::string out(name);
    for (char& c : out) c = plat::ascii_lower(c);
    return out;
  };
  // The pointers lead into *values, which must outlive this map unchanged.
  std::map<std::string, const plat::reg::Value*> by_name;
  for (const auto& [n, v] : *values) by_name.emplace(lower(n), &v);
  const auto value = [&](std::string_view name) -> const plat::reg::Value* {
    const auto it = by_name.find(lower(name));
    return it == by_name.end() ? nullptr : it->second;
  };
  bool count_ok = true;
  // A store without UserCount is not damaged by that alone, as count_ok stays true; a UserCount
  // that is no number makes the list not whole.
  if (const plat::reg::Value* count = value("UserCount")) {
    const auto number = CRegistry::NumberOf(*count);
    count_ok = number.has_value();
    list.count = number.value_or(0);
  }
  std::map<uint32_t, OperatorAccount> found;
  for (const auto& [n, v] : *values) {
    const auto number = account_number(n, "User");
    // Numbers past UserCount are left over and ignored. If both "User1" and "USER1" exist,
    // value(n) finds the first of them, so the other fails the pointer test and is skipped.
    if (!number || *number > list.count || found.count(*number) != 0 || value(n) != &v) continue;
    const plat::reg::Value* password = value(numbered("Passwd", *number));
    const auto name_text = CRegistry::TextOf(v);
    const auto password_text = password != nullptr ? CRegistry::TextOf(*password) : std::nullopt;
    // An account without a readable name or password is left out and shows up as damage below:
    // UserCount 3 with no Passwd2 gives 2 accounts, so whole is false. A missing level only reads
    // as 3.
    if (!name_text || !password_text) continue;
    OperatorAccount& account = found[*number];
    account.number = *number;
    account.name = *name_text;
    account.password = *password_text;
    const plat::reg::Value* level = value(numbered("Level", *number));
    account.level = level != nullptr ? CRegistry::NumberOf(*level).value_or(3) : 3;
  }
  // The map is sorted by key, so the list comes out in number order.
  for (auto& [n, account] : found) list.accounts.push_back(std::move(account));
  list.whole = count_ok && list.accounts.size() == list.count;
  if (!list.whole) {
    plat::debug_log("accounts: UserCount %u, %zu whole accounts: the account store is damaged", list.count,
                    list.accounts.size());
  }
  return list;
}

int32_t CheckLocalUser(std::string_view name, std::string_view password) {
  const AccountList list = ReadAccounts();
  if (!list.whole) return kAccountsUnreadable;  // nothing is written to a damaged store
  CRegistry reg;
  open_accounts(reg);  // a missing key is created
  // With no accounts in the store, the empty name and empty password log in as level 1.
  if (list.count == 0 && name.empty() && password.empty()) return 1;
  for (const OperatorAccount& account : list.accounts) {
    if (account.name != name || !PasswordMatches(account.password, password)) continue;
    // A plain password is replaced by its hash here, where the typed text is known to match it.
    // The login goes on even when this write fails.
    if (!IsPasswordHash(account.password)) reg.WriteString(numbered("Passwd", account.number), HashPassword(password));
    return static_cast<int32_t>(account.level);
  }
  return -1;
}

bool ImportLegacyPasswordFile(const std::string& path) {
  struct stat st {};
  // False means that there is no regular file at the path and nothing was done.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const CIniFile file(path);
  const std::string admin = file.GetString("Administrator", "name", "");
  const std::string admin_pwd = file.GetString("Administrator", "password", "");
  const std::string user = file.GetString("Normal User", "name", "");
  const std::string user_pwd = file.GetString("Normal User", "password", "");
  CRegistry reg;
  // The file's passwords enter the store only as hashes. An entry missing from the file reads as
  // empty text, and an empty password is hashed like any other.
  if (open_accounts(reg)) {
    reg.WriteString("AdminName", admin);
    reg.WriteString("AdminPwd", HashPassword(admin_pwd));
    reg.WriteString("OperatorName", user);
    reg.WriteString("OperatorPwd", HashPassword(user_pwd));
  }
  ::unlink(path.c_str());
  return true;
}
