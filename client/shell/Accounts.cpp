#include "client/shell/Accounts.h"

#include <nettle/pbkdf2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/IniFile.h"
#include "platform/Registry.h"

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
  if (a == std::string_view::npos || a == 0 || a > 8) return false;
  const size_t b = stored.find('$', a + 1);
  if (b == std::string_view::npos) return false;
  uint64_t n = 0;
  for (char c : stored.substr(0, a)) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n == 0 || n > kMaxIterations) return false;
  p.iterations = static_cast<uint32_t>(n);
  return from_hex(stored.substr(a + 1, b - a - 1), p.salt) && p.salt.size() == kSaltBytes &&
         from_hex(stored.substr(b + 1), p.hash) && p.hash.size() == kHashBytes;
}

void derive(std::string_view password, uint32_t iterations, const uint8_t* salt, uint8_t* out) {
  pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations, kSaltBytes,
                     salt, kHashBytes, out);
}

std::string numbered(const char* name, uint32_t n) { return name + std::to_string(n); }

bool open_accounts(CRegistry& reg) {
  reg.SetRootKey(RegKey::LocalMachine());
  return reg.Open(kAccountKey, true);
}

}  // namespace

std::string HashPassword(std::string_view password, uint32_t iterations) {
  uint8_t salt[kSaltBytes];
  size_t got = 0;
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
  for (size_t i = 0; i < kHashBytes; ++i) diff |= static_cast<uint8_t>(hash[i] ^ p.hash[i]);
  return diff == 0;
}

int32_t CheckLocalUser(std::string_view name, std::string_view password) {
  CRegistry reg;
  open_accounts(reg);
  const uint32_t count = reg.ReadDword("UserCount", 0);
  if (count == 0 && name.empty() && password.empty()) return 1;
  for (uint32_t n = 1; n <= count && n != 0; ++n) {
    if (reg.ReadString(numbered("User", n)) != name) continue;
    const std::string stored = reg.ReadString(numbered("Passwd", n));
    if (!PasswordMatches(stored, password)) continue;
    const auto level = static_cast<int32_t>(reg.ReadDword(numbered("Level", n), 3));
    if (!IsPasswordHash(stored)) reg.WriteString(numbered("Passwd", n), HashPassword(password));
    return level;
  }
  return -1;
}

bool ImportLegacyPasswordFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const CIniFile file(path);
  const std::string admin = file.GetString("Administrator", "name", "");
  const std::string admin_pwd = file.GetString("Administrator", "password", "");
  const std::string user = file.GetString("Normal User", "name", "");
  const std::string user_pwd = file.GetString("Normal User", "password", "");
  CRegistry reg;
  if (open_accounts(reg)) {
    reg.WriteString("AdminName", admin);
    reg.WriteString("AdminPwd", HashPassword(admin_pwd));
    reg.WriteString("OperatorName", user);
    reg.WriteString("OperatorPwd", HashPassword(user_pwd));
  }
  ::unlink(path.c_str());
  return true;
}
