/*
 * Keeps the process-wide settings: keys, check numbers, share and FTP accounts, the receive buffer
 * size and the copy split size. Each value sits in an optional that stays empty until its getter
 * is first called. That call fills it from an environment variable, or from the built-in default
 * when the variable is unset, empty or unusable, and later calls return the kept value. A setter
 * overrides whatever is there, and a reset empties the optional, so the next read looks at the
 * environment again. All values share g_lock, and getters return copies.
 */
#include "sdk/frame/SdkSettings.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "platform/DebugLog.h"
#include "platform/Immortal.h"

namespace sol {
namespace {

struct KeyEntry {
  KeySetting id;
  const char* name;
  const char* environment;
  const char* default_value;
};

// Rows are found by using the enumerator's number as index, so a new key needs its row at that
// position and its own term in the assertion below. A default must have exactly kDesKeySize
// characters, because initial_value dereferences its conversion without a test.
constexpr KeyEntry kKeys[] = {
    {KeySetting::kRecordKey, "record key", "SOLBRIN_RECORD_KEY", "kv7_mrql"},
    {KeySetting::kLoginKey, "login key", "SOLBRIN_LOGIN_KEY", "71948065"},
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
static_assert(kKeys[0].id == KeySetting::kRecordKey && kKeys[1].id == KeySetting::kLoginKey, "table in enum order");

std::mutex g_lock;
// Also holds what a getter took from the environment or the default. Guarded by g_lock.
std::optional<DesKey> g_values[kKeyCount];  // set values

// The characters themselves are the key bytes: no hexadecimal is read, and nothing is padded or
// cut. A text one character too short or too long gives no key.
std::optional<DesKey> to_key(std::string_view text) {
  if (text.size() != kDesKeySize) return std::nullopt;
  DesKey key;
  std::memcpy(key.data(), text.data(), kDesKeySize);
  return key;
}

size_t slot(KeySetting which) { return static_cast<size_t>(which); }
size_t slot(CheckSetting which) { return static_cast<size_t>(which); }
const KeyEntry& entry(KeySetting which) { return kKeys[slot(which)]; }

DesKey initial_value(const KeyEntry& e) {
  if (const char* env = std::getenv(e.environment); env != nullptr && *env != '\0') {
    if (auto key = to_key(env)) return *key;
    // Names the setting and the variable but not the text found, so a mistyped key does not end up
    // in the log.
    plat::debug_log("%s from %s ignored: a key has 8 bytes\n", e.name, e.environment);
  }
  return *to_key(e.default_value);
}

struct CheckEntry {
  CheckSetting id;
  const char* name;
  const char* environment;
  uint32_t default_value;
};

constexpr CheckEntry kChecks[] = {
    {CheckSetting::kStartValue, "check start value", "SOLBRIN_CHECK_START", 0x52A0C3E1u},
    {CheckSetting::kMixValue, "check mixing constant", "SOLBRIN_CHECK_MIX", 0x9E3779B9u},
};
constexpr size_t kCheckCount = sizeof kChecks / sizeof kChecks[0];
static_assert(kChecks[0].id == CheckSetting::kStartValue && kChecks[1].id == CheckSetting::kMixValue,
              "table in enum order");

std::optional<uint32_t> g_checks[kCheckCount];  // set values, under g_lock

// A 32-bit number of the environment (decimal or 0x-prefixed hexadecimal),
// or nothing.
std::optional<uint32_t> number_from(const char* text) {
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it on success, so an old error would
  // otherwise make a good number look bad.
  errno = 0;
  // Base 0 lets the prefix choose: "16" and "0x10" both give 16, while "010" is read as octal and
  // gives 8.
  const unsigned long long v = std::strtoull(text, &end, 0);
  // An end equal to the start means no digits were found, and a character left at the end refuses
  // texts such as "12k". The minus is tested because strtoull accepts it and wraps the result.
  // 0xFFFFFFFF still passes; 0x100000000 does not.
  if (errno == 0 && end != text && *end == '\0' && text[0] != '-' && v <= 0xFFFFFFFFull) {
    return static_cast<uint32_t>(v);
  }
  return std::nullopt;
}

uint32_t initial_value(const CheckEntry& e) {
  if (const char* env = std::getenv(e.environment); env != nullptr && *env != '\0') {
    if (auto v = number_from(env)) return *v;
    plat::debug_log("%s from %s ignored: not a 32-bit number\n", e.name, e.environment);
  }
  return e.default_value;
}

struct AccountEntry {
  AccountSetting id;
  const char* environment;
  // A function rather than a text, so that the table can be constexpr while the defaults stay
  // those of the platform structs.
  std::string (*default_value)();
};

constexpr AccountEntry kAccounts[] = {
    {AccountSetting::kShareUser, "SOLBRIN_SHARE_USER", [] { return plat::ShareCredentials{}.user; }},
    {AccountSetting::kSharePassword, "SOLBRIN_SHARE_PASSWORD", [] { return plat::ShareCredentials{}.password; }},
    {AccountSetting::kFtpUser, "SOLBRIN_FTP_USER", [] { return plat::FtpSettings{}.user; }},
    {AccountSetting::kFtpPassword, "SOLBRIN_FTP_PASSWORD", [] { return plat::FtpSettings{}.password; }},
};
constexpr size_t kAccountCount = sizeof kAccounts / sizeof kAccounts[0];
static_assert(kAccounts[0].id == AccountSetting::kShareUser && kAccounts[1].id == AccountSetting::kSharePassword &&
                  kAccounts[2].id == AccountSetting::kFtpUser && kAccounts[3].id == AccountSetting::kFtpPassword,
              "table in enum order");

// Values in use, under g_lock; never destroyed (see Immortal.h).
plat::Immortal<std::array<std::optional<std::string>, kAccountCount>> g_accounts;

size_t slot(AccountSetting which) { return static_cast<size_t>(which); }

constexpr const char* kReceiveBufferEnvironment = "SOLBRIN_RECEIVE_BUFFER";
std::optional<uint32_t> g_receive_buffer;  // set value, under g_lock

uint32_t initial_receive_buffer() {
  if (const char* env = std::getenv(kReceiveBufferEnvironment); env != nullptr && *env != '\0') {
    // Only the upper bound is tested, as in the setter, so 0 is accepted.
    if (auto v = number_from(env); v && *v <= kReceiveBufferMax) return *v;
    plat::debug_log("receive buffer size from %s ignored: not a number of bytes up to %u\n",
                    kReceiveBufferEnvironment, kReceiveBufferMax);
  }
  return kReceiveBufferDefault;
}

}  // namespace

std::string account_setting(AccountSetting which) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::optional<std::string>& value = (*g_accounts)[slot(which)];
  // Tests whether a value is present, not whether the text is empty, so an empty text given to the
  // setter is kept and does not bring back the default.
  if (!value) {
    const AccountEntry& e = kAccounts[slot(which)];
    const char* env = std::getenv(e.environment);
    value = env != nullptr && *env != '\0' ? std::string(env) : e.default_value();
  }
  return *value;
}

void set_account_setting(AccountSetting which, std::string_view value) {
  std::lock_guard<std::mutex> guard(g_lock);
  (*g_accounts)[slot(which)] = std::string(value);
}

void reset_account_settings() {
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto& v : *g_accounts) v.reset();
}

// Must be called without g_lock, since account_setting takes it for each value and std::mutex is
// not recursive. The result is a copy: file_share_start passes it on when it installs the backend,
// and an account set afterwards does not change it.
plat::ShareOptions share_options() {
  plat::ShareOptions options;
  options.credentials.user = account_setting(AccountSetting::kShareUser);
  options.credentials.password = account_setting(AccountSetting::kSharePassword);
  return options;
}

plat::FtpSettings ftp_settings() {
  plat::FtpSettings settings;
  settings.user = account_setting(AccountSetting::kFtpUser);
  settings.password = account_setting(AccountSetting::kFtpPassword);
  return settings;
}

namespace {

constexpr const char* kCopySplitEnvironment = "SOLBRIN_COPY_SPLIT_BYTES";
std::optional<uint64_t> g_copy_split;  // under g_lock

uint64_t initial_copy_split() {
  if (const char* env = std::getenv(kCopySplitEnvironment); env != nullptr && *env != '\0') {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(env, &end, 0);
    // Parsed here because number_from stops at 32 bits: 5000000000 is valid as a split size.
    // Without the minus test "-1" would wrap to the largest 64-bit number.
    if (errno == 0 && end != env && *end == '\0' && env[0] != '-' && v > 0) return v;
    plat::debug_log("copy split size from %s ignored: not a number of at least 1\n", kCopySplitEnvironment);
  }
  return kCopySplitBytesDefault;
}

}  // namespace

uint64_t copy_split_bytes() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_copy_split) g_copy_split = initial_copy_split();
  return *g_copy_split;
}

void set_copy_split_bytes(uint64_t bytes) {
  std::lock_guard<std::mutex> guard(g_lock);
  // 0 is raised to 1, so together with the test on the environment value a caller's setting never
  // makes the split size 0.
  g_copy_split = bytes == 0 ? 1 : bytes;
}

void reset_copy_split_bytes() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_copy_split.reset();
}

uint32_t check_setting(CheckSetting which) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::optional<uint32_t>& value = g_checks[slot(which)];
  if (!value) value = initial_value(kChecks[slot(which)]);
  return *value;
}

void set_check_setting(CheckSetting which, uint32_t value) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_checks[slot(which)] = value;
}

void reset_check_settings() {
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto& v : g_checks) v.reset();
}

uint32_t receive_buffer_setting() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (!g_receive_buffer) g_receive_buffer = initial_receive_buffer();
  return *g_receive_buffer;
}

bool set_receive_buffer_setting(uint32_t bytes) {
  // A refused size leaves the value in use unchanged.
  if (bytes > kReceiveBufferMax) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  g_receive_buffer = bytes;
  return true;
}

void reset_receive_buffer_setting() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_receive_buffer.reset();
}

DesKey key_setting(KeySetting which) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::optional<DesKey>& value = g_values[slot(which)];
  if (!value) value = initial_value(entry(which));
  return *value;
}

bool set_key_setting(KeySetting which, std::string_view text) {
  // Converted before the lock is taken; a text of the wrong length returns false and the current
  // key stays.
  auto key = to_key(text);
  if (!key) return false;
  std::lock_guard<std::mutex> guard(g_lock);
  g_values[slot(which)] = key;
  return true;
}

void reset_key_settings() {
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto& v : g_values) v.reset();
}

}  // namespace sol
