// The operator accounts as the local settings' user page keeps them: the
// page's list is the working copy of the account store (Accounts.h), one
// UserRecord per row, written to the store at each add, change and delete;
// the checks of the add/modify dialog; and the own-password change of
// operators who are not administrators. Window-free: the pages
// (LocalTabUserManageDlg.h, EditUserDlg.h, OwnPasswordForm.h) call it.
//
// Passwords are stored as hashes (HashPassword): a record carries the
// stored value whole, never cut and never shown. The add/modify dialog
// starts with empty password fields when it changes an account, and empty
// fields keep the stored password.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/shell/Edition.h"

// One row of the account list. Texts 8-bit (code page 936).
struct UserRecord {
  std::string name;      // at most kUserNameShownMax bytes
  std::string password;  // as stored: a hash, or an old password as typed
  int32_t level = 3;     // 1 administrator to 3
};

// A stored name longer than this shows (and is saved back) cut to it.
inline constexpr size_t kUserNameShownMax = 20;

// The language keys of the level names 1 to 3 of the edition.
std::array<const char*, 3> LevelNameKeys(Edition edition);

// The accounts of the store, in number order, each level outside 1 to 3
// read as 3. whole is false when the store cannot be read whole (see
// AccountList): the page then shows what could be read and writes nothing.
struct UserRecords {
  std::vector<UserRecord> rows;
  bool whole = false;
};
UserRecords LoadUserRecords();

// Writes the list to the store: row -1 all rows (numbered from 1 in list
// order, with UserCount the number of rows, and the values of the numbers
// past it removed), a row 0 or above that row's values and UserCount. The
// rows are written before UserCount and the values past it removed last, so
// the store stays whole at every step. False, writing nothing, when the
// store cannot be read whole; false when a value could not be written.
bool SaveUsers(const std::vector<UserRecord>& rows, int row);

// The add/modify dialog's fields when OK is pressed.
struct EditUserForm {
  bool adding = true;
  int edited_row = -1;    // the row being changed
  std::string name;       // 8-bit
  std::string password;   // 8-bit, as typed
  std::string confirm;
  int level = 3;          // 1 to 3 (the combo index + 1)
};

// True when another row than the one being changed has that name (exact,
// case-sensitive comparison).
bool UserExists(const std::vector<UserRecord>& rows, const std::string& name, bool adding, int edited_row);
// The rows of level 1, not counting the row being changed.
int CountOtherAdministrators(const std::vector<UserRecord>& rows, bool adding, int edited_row);

// The language key of the first check that fails, in order: empty name,
// a name or password longer than the account limits (bytes), a name that
// exists, password and confirmation different, no administrator left;
// nullopt when the form is accepted.
std::optional<const char*> CheckEditUser(const std::vector<UserRecord>& rows, const EditUserForm& form);

// The record an accepted form gives: a new password is hashed; when the
// form changes a row and both password fields are empty, the stored
// password stays.
UserRecord RecordOfForm(const std::vector<UserRecord>& rows, const EditUserForm& form);

// The own-password change (the user page's form, and the password dialog):
// the login name must not be empty, the old password must be the one given
// at the login (Shell().operator_password), new and confirmation must agree
// and fit the account limit; then the first account with the operator's
// name gets the new password's hash.
enum class OwnPasswordResult { Changed, NameEmpty, OldWrong, Mismatch, TooLong, NotStored };
OwnPasswordResult ChangeOwnPassword(const std::string& login_name, const std::string& old_password,
                                    const std::string& new_password, const std::string& confirm);
