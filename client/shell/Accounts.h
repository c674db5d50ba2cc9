// The local operators' accounts, in the registry store's machine root under
// SoftWare\YRB\OMRACL: UserCount (number), then for n = 1 to UserCount
// User<n> (text), Passwd<n> (text) and Level<n> (number; 3 when missing).
// Level 1 is the administrator, 3 the most restricted.
//
// Passwords are stored as salted hashes (see HashPassword). A value that is
// not a hash is an old password stored as typed: it is still accepted, and
// replaced by its hash at the first login that gives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kAccountKey = "\\SoftWare\\YRB\\OMRACL";

// Limits of an operator's name and password, in bytes of code page 936, for
// every dialog that creates, changes or logs in an account, so that every
// account that can be made can log in. An edit limited to this many
// characters takes every text of at most this many bytes; dialogs that
// create accounts also check the bytes.
inline constexpr size_t kAccountNameMax = 12;
inline constexpr size_t kAccountPasswordMax = 20;

inline constexpr uint32_t kPasswordHashIterations = 600000;

// "$pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>": PBKDF2 with
// HMAC-SHA-256 over the 8-bit password and 16 random bytes of salt.
std::string HashPassword(std::string_view password, uint32_t iterations = kPasswordHashIterations);
bool IsPasswordHash(std::string_view stored);
// Whether a typed password matches a stored value (hash or old plain text).
bool PasswordMatches(std::string_view stored, std::string_view typed);

// The accounts as the store holds them, from one read of the store.
struct OperatorAccount {
  uint32_t number = 0;  // n of User<n>
  std::string name;
  std::string password;  // as stored (a hash, or an old password as typed)
  uint32_t level = 3;
};
struct AccountList {
  // The store could be read, UserCount (when present) is a number, and
  // User<n> and Passwd<n> are texts for every n from 1 to UserCount.
  bool whole = false;
  uint32_t count = 0;  // UserCount
  // The accounts among 1 to UserCount that are there, by number. Only the
  // values present are looked at, whatever UserCount says.
  std::vector<OperatorAccount> accounts;
};
AccountList ReadAccounts();

// CheckLocalUser's answer when the store cannot be read whole.
inline constexpr int32_t kAccountsUnreadable = -2;

// The level of the first account whose name and password both match
// exactly (case-sensitive); 1 when there are no accounts and both texts are
// empty; -1 otherwise. A matching password stored as typed is replaced by
// its hash. A store that cannot be read whole (see AccountList) lets nobody
// in and is not written: kAccountsUnreadable.
int32_t CheckLocalUser(std::string_view name, std::string_view password);

// Imports a legacy account file ([Administrator] and [Normal User], each
// with `name` and `password`) into AdminName, AdminPwd, OperatorName and
// OperatorPwd of the account key (the passwords hashed) and deletes it. A
// folder of that name is left alone. True when a file was imported.
bool ImportLegacyPasswordFile(const std::string& path);
