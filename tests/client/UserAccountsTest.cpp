// The user page's accounts without windows: reading the store into rows,
// writing rows back, the add/modify dialog's checks and records (passwords
// hashed, empty fields keeping the stored one), and the own-password change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/settings/UserAccounts.h"
#include "client/shell/Accounts.h"
#include "client/shell/AppValues.h"
#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "support/TempFolders.h"

using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

// Checks the account functions against a store in a private folder, without opening a window. Put
// and PutNumber write single values by hand to set up a store, LoadUserRecords and SaveUsers carry
// it to editable rows and back, and Stored reads the accounts again to show what was really
// written. The editor's checks and records work on rows in memory alone. The own-password change
// uses both the store and the global Shell() values, which is why SetUp resets them for each test.
class UserAccountsTest : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::UsePrivateUserFolders(env_, dir_);
    Shell() = ShellValues{};
  }

  // Writes one value directly, without SaveUsers, so a test can lay down a store of its own
  // making, such as a level of 0 or a count larger than the accounts present.
  static void Put(const std::string& name, const std::string& text) {
    CRegistry reg;
    reg.SetRootKey(RegKey::LocalMachine());
    ASSERT_TRUE(reg.Open(kAccountKey, true));
    reg.WriteString(name, text);
  }
  static void PutNumber(const std::string& name, uint32_t value) {
    CRegistry reg;
    reg.SetRootKey(RegKey::LocalMachine());
    ASSERT_TRUE(reg.Open(kAccountKey, true));
    reg.WriteDword(name, value);
  }
  // name:level of every account the store holds, and the value names.
  static std::vector<std::string> Stored() {
    // Reads through ReadAccounts and not LoadUserRecords, so levels appear as stored: an account
    // of level 7 is listed with 7, though its row shows 3.
    std::vector<std::string> out;
    for (const OperatorAccount& a : ReadAccounts().accounts) out.push_back(a.name + ":" + std::to_string(a.level));
    return out;
  }
  static std::vector<std::string> ValueNames() {
    return plat::reg::Store::user().value_names(plat::reg::Root::LocalMachine, kAccountKey);
  }
  // The default password "h" is only a filler for tests that look at names and levels; those that
  // check passwords pass a real hash.
  static UserRecord Row(const std::string& name, int level, const std::string& password = "h") {
    return UserRecord{name, password, level};
  }

  // Members are destroyed in reverse order, so env_ goes before the folder it was set up with.
  TempFolder dir_;
  ScopedEnv env_;
};

TEST_F(UserAccountsTest, RowsFromTheStore) {
  // A store without accounts counts as read whole; whole being false is kept for a store whose
  // contents do not add up.
  EXPECT_TRUE(LoadUserRecords().rows.empty());
  EXPECT_TRUE(LoadUserRecords().whole);
  PutNumber("UserCount", 3);
  Put("User1", "admin");
  Put("Passwd1", "$pbkdf2-sha256$1000$stored");
  PutNumber("Level1", 1);
  // Account 2 has both a name of 25 characters and level 0, so loading changes two of its fields;
  // account 3 has only its level changed.
  Put("User2", std::string(25, 'n'));
  Put("Passwd2", "typed");
  PutNumber("Level2", 0);
  Put("User3", "seven");
  Put("Passwd3", "");
  PutNumber("Level3", 7);
  const UserRecords records = LoadUserRecords();
  ASSERT_TRUE(records.whole);
  ASSERT_EQ(records.rows.size(), 3u);
  EXPECT_EQ(records.rows[0].password, "$pbkdf2-sha256$1000$stored") << "kept whole";
  EXPECT_EQ(records.rows[1].name, std::string(20, 'n')) << "a long name shows its first 20 characters";
  EXPECT_EQ(records.rows[1].level, 3) << "level 0 reads as 3";
  EXPECT_EQ(records.rows[2].level, 3) << "level 7 reads as 3";

  // Saved back: the cut name and level 3.
  ASSERT_TRUE(SaveUsers(records.rows, 1));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"admin:1", std::string(20, 'n') + ":3", "seven:7"}));
}

TEST_F(UserAccountsTest, SavingAllRenumbersAndRemovesTheValuesPastTheRows) {
  std::vector<UserRecord> rows{Row("a", 1), Row("b", 2), Row("c", 3), Row("d", 3), Row("e", 2)};
  // An index of -1 writes all rows and the count.
  ASSERT_TRUE(SaveUsers(rows, -1));
  PutNumber("Other", 9);  // values of other names stay
  rows.erase(rows.begin() + 1);  // row 2 of 5
  // Four rows now replace five accounts: "c" moves from number 3 to 2, "d" and "e" follow, and the
  // values numbered 5 have to go.
  ASSERT_TRUE(SaveUsers(rows, -1));
  EXPECT_EQ(Stored(), (std::vector<std::string>{"a:1", "c:3", "d:3", "e:2"}));
  for (const std::string& name : ValueNames()) {
    EXPECT_NE(name, "User5");
    EXPECT_NE(name, "Passwd5");
    EXPECT_NE(name, "Level5");
  }
  // UserCount, three values for each of the four accounts, and "Other": 1 + 12 + 1 = 14.
  EXPECT_EQ(ValueNames().size(), 1u + 4u * 3u + 1u);

  // One row: its values and the count.
  rows.push_back(Row("f", 3));
  // The new row has index 4 and becomes account 5. Stored finds it only if the count was raised
  // from 4 to 5 as well.
  ASSERT_TRUE(SaveUsers(rows, static_cast<int>(rows.size()) - 1));
  EXPECT_EQ(Stored().back(), "f:3");

  // A store that cannot be read whole is not written.
  PutNumber("UserCount", 9);
  EXPECT_FALSE(SaveUsers(rows, -1));
  EXPECT_FALSE(ReadAccounts().whole);
}

TEST_F(UserAccountsTest, TheEditorsChecksInOrder) {
  const std::vector<UserRecord> none;
  const std::vector<UserRecord> rows{Row("admin", 1), Row("Ops", 2)};
  struct Case {
    const char* name;
    // A reference, so the two lists above must outlive the table.
    const std::vector<UserRecord>& rows;
    EditUserForm form;
    const char* refused;  // nullptr: accepted
  };
  // Each form gives, in order: whether the account is new, the index of the edited row (-1 for a
  // new one), name, password, confirmation and level. The expected message names are compared
  // letter by letter, so their spelling, with "lDS" in some and "IDS" in others, has to match
  // exactly.
  const Case cases[] = {
      {"empty name", rows, {true, -1, "", "p", "p", 1}, "lDS_TabEditUser_User_Empty"},
      {"a name over 12 bytes", rows, {true, -1, std::string(7, '\xB0') + std::string(7, '\xA1'), "", "", 1},
       "IDS_User_TextTooLong"},
      {"a password over 20 bytes", rows, {true, -1, "x", std::string(21, 'p'), std::string(21, 'p'), 1},
       "IDS_User_TextTooLong"},
      {"the first account must be an administrator", none, {true, -1, "first", "", "", 3},
       "lDS_TabEditUser_First_User"},
      {"the first administrator", none, {true, -1, "first", "", "", 1}, nullptr},
      {"a name that exists", rows, {true, -1, "Ops", "", "", 3}, "lDS_TabEditUser_User_Exists"},
      {"a name in another letter case", rows, {true, -1, "ops", "", "", 3}, nullptr},
      {"renamed to its own name", rows, {false, 1, "Ops", "", "", 2}, nullptr},
      {"renamed to another row's name", rows, {false, 1, "admin", "", "", 2}, "lDS_TabEditUser_User_Exists"},
      {"confirmation differs", rows, {true, -1, "new", "a", "b", 3}, "lDS_TabEditUser_Pass_Disaccord"},
      {"the only administrator made level 2", rows, {false, 0, "admin", "", "", 2}, "lDS_TabEditUser_First_User"},
      {"another administrator made level 2", rows, {false, 1, "Ops", "", "", 1}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused = CheckEditUser(c.rows, c.form);
    if (c.refused == nullptr) {
      // Dereferencing here is fine: gtest evaluates the message only when the expectation fails,
      // and then refused holds a value.
      EXPECT_FALSE(refused.has_value()) << *refused;
    } else {
      ASSERT_TRUE(refused.has_value());
      EXPECT_STREQ(*refused, c.refused);
    }
  }
}

TEST_F(UserAccountsTest, TheEditorsRecordHashesANewPasswordAndKeepsTheStoredOne) {
  const std::string stored = HashPassword("old", 1000);
  const std::vector<UserRecord> rows{Row("admin", 1, stored)};
  // Changing only the level: both password fields empty keep the stored hash.
  const UserRecord kept = RecordOfForm(rows, EditUserForm{false, 0, "admin", "", "", 2});
  EXPECT_EQ(kept.password, stored);
  EXPECT_EQ(kept.level, 2);
  // A new password is stored as its hash.
  const UserRecord changed = RecordOfForm(rows, EditUserForm{false, 0, "admin", "new", "new", 1});
  EXPECT_TRUE(IsPasswordHash(changed.password));
  EXPECT_TRUE(PasswordMatches(changed.password, "new"));
  // A new account with empty fields gets the hash of the empty password.
  const UserRecord added = RecordOfForm(rows, EditUserForm{true, -1, "bob", "", "", 3});
  EXPECT_TRUE(IsPasswordHash(added.password));
  EXPECT_TRUE(PasswordMatches(added.password, ""));
}

TEST_F(UserAccountsTest, OwnPasswordChange) {
  ASSERT_TRUE(SaveUsers({Row("admin", 1, HashPassword("a", 1000)), Row("ops", 3, HashPassword("login", 1000))}, -1));
  // Stands for a login: the old password is compared with operator_password here, not with the
  // hash in the store.
  Shell().operator_name = "ops";
  Shell().operator_password = "login";
  // Each refused call has one thing wrong and the rest right, so the result tells which check
  // answered.
  EXPECT_EQ(ChangeOwnPassword("", "login", "n", "n"), OwnPasswordResult::NameEmpty);
  EXPECT_EQ(ChangeOwnPassword("ops", "wrong", "n", "n"), OwnPasswordResult::OldWrong);
  EXPECT_EQ(ChangeOwnPassword("ops", "login", "n", "m"), OwnPasswordResult::Mismatch);
  EXPECT_EQ(ChangeOwnPassword("ops", "login", "next", "next"), OwnPasswordResult::Changed);
  // CheckLocalUser gives the account's level when the password fits and -1 when it does not, so
  // this shows that the new password was stored and the old one no longer works there.
  EXPECT_EQ(CheckLocalUser("ops", "next"), 3);
  EXPECT_EQ(CheckLocalUser("ops", "login"), -1);
  // Before the next login the old password is still the one given at login.
  EXPECT_EQ(ChangeOwnPassword("ops", "next", "third", "third"), OwnPasswordResult::OldWrong);
  // The change leaves operator_password at "login", so that is still accepted although the store
  // already holds the hash of "next".
  EXPECT_EQ(ChangeOwnPassword("ops", "login", "third", "third"), OwnPasswordResult::Changed);
  EXPECT_EQ(CheckLocalUser("ops", "third"), 3);
  EXPECT_EQ(CheckLocalUser("admin", "a"), 1) << "the other account is untouched";

  // An operator whose account is gone: nothing is stored, and it says so.
  Shell().operator_name = "gone";
  // The old password and the confirmation are right, so the call gets past those checks and ends
  // only because no account of that name is stored.
  EXPECT_EQ(ChangeOwnPassword("gone", "login", "x", "x"), OwnPasswordResult::NotStored);
}

}  // namespace
