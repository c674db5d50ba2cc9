/*
 * Moves the accounts between the store and the user page's rows, and holds the checks a change
 * must pass. CheckEditUser judges a filled-in form against the rows, RecordOfForm turns an
 * accepted form into a row, and SaveUsers writes rows back. Row index i is account number i + 1 in
 * a whole store. SaveUsers and ChangeOwnPassword both read the store again first and write nothing
 * when it is not whole; the second works without the rows and changes a single Passwd value.
 */
#include "client/settings/UserAccounts.h"

#include "client/shell/Accounts.h"
#include "client/shell/AppValues.h"
#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "platform/TextCode.h"

namespace {

std::string numbered(const char* name, size_t n) { return name + std::to_string(n); }

// n of a value named <prefix><n> in either letter case; 0 for another name.
uint64_t number_of(std::string_view name, std::string_view prefix) {
  // At most ten digits may follow the prefix, which keeps n far inside 64 bits. With the prefix
  // "User", "user12" gives 12, and "UserCount" gives 0 because C is no digit.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 10 ||
      !plat::equal_nocase(plat::TextCode::Gbk, name.substr(0, prefix.size()), prefix)) {
    return 0;
  }
  uint64_t n = 0;
  for (char c : name.substr(prefix.size())) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  return n;
}

bool open_store(CRegistry& reg) {
  reg.SetRootKey(RegKey::LocalMachine());
  return reg.Open(kAccountKey, true);
}

bool write_row(CRegistry& reg, const UserRecord& record, size_t number) {
  bool ok = reg.WriteString(numbered("User", number), record.name);
  // The write stands before "&& ok", so one failed value does not keep the later ones from being
  // written, and the result still turns false.
  ok = reg.WriteString(numbered("Passwd", number), record.password) && ok;
  ok = reg.WriteDword(numbered("Level", number), static_cast<uint32_t>(record.level)) && ok;
  return ok;
}

}  // namespace

std::array<const char*, 3> LevelNameKeys(Edition edition) {
  // The keys stand in level order: index 0 is level 1.
  if (edition == Edition::Marrowby) {
    return {"lDS_TabUser_UserLevel3", "lDS_TabUser_UserLevel4", "lDS_TabUser_UserLevel5"};
  }
  return {"lDS_TabUser_UserLevel0", "lDS_TabUser_UserLevel1", "lDS_TabUser_UserLevel2"};
}

UserRecords LoadUserRecords() {
  const AccountList list = ReadAccounts();
  UserRecords out;
  out.whole = list.whole;
  for (const OperatorAccount& account : list.accounts) {
    UserRecord record;
    record.name = std::string(plat::cut_to_bytes(plat::TextCode::Gbk, account.name, kUserNameShownMax));
    record.password = account.password;
    record.level = account.level >= 1 && account.level <= 3 ? static_cast<int32_t>(account.level) : 3;
    out.rows.push_back(std::move(record));
  }
  return out;
}

bool SaveUsers(const std::vector<UserRecord>& rows, int row) {
  const AccountList before = ReadAccounts();
  if (!before.whole) return false;  // a damaged store is never written
  CRegistry reg;
  if (!open_store(reg)) return false;
  bool ok = true;
  if (row < 0) {
    for (size_t i = 0; i < rows.size(); ++i) ok = write_row(reg, rows[i], i + 1) && ok;
    ok = reg.WriteDword("UserCount", static_cast<uint32_t>(rows.size())) && ok;
    // The values of the numbers that are gone (up to the old count).
    for (const std::string& name : plat::reg::Store::user().value_names(plat::reg::Root::LocalMachine, kAccountKey)) {
      for (const char* prefix : {"User", "Passwd", "Level"}) {
        const uint64_t n = number_of(name, prefix);
        // With an old count of 5 and 4 rows left, User5, Passwd5 and Level5 are deleted. Numbers
        // above the old count stay, and so do other names, whose 0 is never above the row count.
        if (n > rows.size() && n <= before.count) ok = reg.DeleteValue(name) && ok;
      }
    }
    return ok;
  }
  // A row past the end writes no account values, yet UserCount is still set to the length of the
  // list.
  if (static_cast<size_t>(row) < rows.size()) ok = write_row(reg, rows[static_cast<size_t>(row)], row + 1);
  return reg.WriteDword("UserCount", static_cast<uint32_t>(rows.size())) && ok;
}

bool UserExists(const std::vector<UserRecord>& rows, const std::string& name, bool adding, int edited_row) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!adding && static_cast<int>(i) == edited_row) continue;
    if (rows[i].name == name) return true;
  }
  return false;
}

int CountOtherAdministrators(const std::vector<UserRecord>& rows, bool adding, int edited_row) {
  int n = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!adding && static_cast<int>(i) == edited_row) continue;
    if (rows[i].level == 1) ++n;
  }
  return n;
}

std::optional<const char*> CheckEditUser(const std::vector<UserRecord>& rows, const EditUserForm& form) {
  if (form.name.empty()) return "lDS_TabEditUser_User_Empty";
  if (form.name.size() > kAccountNameMax || form.password.size() > kAccountPasswordMax ||
      form.confirm.size() > kAccountPasswordMax) {
    return "IDS_User_TextTooLong";
  }
  if (UserExists(rows, form.name, form.adding, form.edited_row)) return "lDS_TabEditUser_User_Exists";
  if (form.confirm != form.password) return "lDS_TabEditUser_Pass_Disaccord";
  // The row being changed is left out of the count, so moving the sole administrator to level 2
  // finds 0 others and is refused. So is a first account added with a level other than 1.
  if (CountOtherAdministrators(rows, form.adding, form.edited_row) == 0 && form.level != 1) {
    return "lDS_TabEditUser_First_User";
  }
  return std::nullopt;
}

UserRecord RecordOfForm(const std::vector<UserRecord>& rows, const EditUserForm& form) {
  UserRecord record;
  record.name = form.name;
  record.level = form.level;
  // An account added with both fields empty gets the hash of the empty text instead. The range
  // test guards the index used below.
  const bool keep = !form.adding && form.password.empty() && form.confirm.empty() && form.edited_row >= 0 &&
                    static_cast<size_t>(form.edited_row) < rows.size();
  record.password = keep ? rows[static_cast<size_t>(form.edited_row)].password : HashPassword(form.password);
  return record;
}

OwnPasswordResult ChangeOwnPassword(const std::string& login_name, const std::string& old_password,
                                    const std::string& new_password, const std::string& confirm) {
  if (login_name.empty()) return OwnPasswordResult::NameEmpty;
  if (old_password != Shell().operator_password) return OwnPasswordResult::OldWrong;
  if (new_password != confirm) return OwnPasswordResult::Mismatch;
  if (new_password.size() > kAccountPasswordMax) return OwnPasswordResult::TooLong;
  const AccountList list = ReadAccounts();
  if (!list.whole) return OwnPasswordResult::NotStored;
  for (const OperatorAccount& account : list.accounts) {
    // The account is looked up by the shell's operator name; login_name is only tested for being
    // empty. The value to write is named by the account's stored number, not by its place in the
    // list.
    if (account.name != Shell().operator_name) continue;
    CRegistry reg;
    if (!open_store(reg) || !reg.WriteString(numbered("Passwd", account.number), HashPassword(new_password))) {
      return OwnPasswordResult::NotStored;
    }
    return OwnPasswordResult::Changed;
  }
  return OwnPasswordResult::NotStored;
}
