// The client's start-up, language texts, accounts, login procedure and
// operation-log records, without windows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/devices/DvrPasswd.h"
#include "client/shell/Accounts.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/LanguageChoice.h"
#include "client/shell/LocalLogin.h"
#include "client/shell/OperLog.h"
#include "client/shell/StartUp.h"
#include "platform/IniFile.h"
#include "platform/ProfileIni.h"
#include "platform/Registry.h"
#include "platform/RegistryStore.h"
#include "support/TempFolders.h"
#include "ui/core/Language.h"
#include "ui/core/Resources.h"
#include "support/TestPaths.h"

using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// A private home, configuration folder and program folder for each test.
class ShellTest : public testing::Test {
 protected:
  // Runs before each test. Shell() and the language path outlive a test, so both are put back
  // here; otherwise a test would start with the operator, folders or texts an earlier one left
  // behind.
  void SetUp() override {
    testsupport::UsePrivateUserFolders(env_, dir_);
    Shell() = ShellValues{};
    Shell().program_folder = program();
    Shell().documents_folder = dir_ / "home/";
    // An empty path means that no language is chosen. Tests that expect "Not found" or no bitmap
    // id before selecting a language rely on this.
    SetLanguageFilePath("");
    std::filesystem::create_directories(program());
    // Must come after documents_folder is set, because the SysConfig path is built from that
    // value.
    std::filesystem::create_directories(SysConfigFolder());
  }

  std::string program() const { return dir_ / "program/"; }

  // Only writes the file and chooses nothing. A test must still call SelectClientLanguage before
  // its texts can be looked up.
  void WriteLanguage(const std::string& file, const std::string& contents) {
    write_file(program() + "Language/" + file, contents);
  }

  // Accounts as (name, stored password, level or -1 for none).
  struct Account {
    std::string name, password;
    int level;
  };
  // Stores the list as numbered values counted from 1, so the first account becomes User1, Passwd1
  // and Level1. Passwords go in exactly as given, which lets a test store plain text, a hash or a
  // damaged hash. Values of an earlier, longer list are not removed. A failed ASSERT leaves only
  // this helper, not the calling test.
  void WriteAccounts(const std::vector<Account>& accounts) {
    CRegistry reg;
    reg.SetRootKey(RegKey::LocalMachine());
    ASSERT_TRUE(reg.Open(kAccountKey, true));
    reg.WriteDword("UserCount", static_cast<uint32_t>(accounts.size()));
    for (size_t i = 0; i < accounts.size(); ++i) {
      const std::string n = std::to_string(i + 1);
      reg.WriteString("User" + n, accounts[i].name);
      reg.WriteString("Passwd" + n, accounts[i].password);
      // Level -1 writes no LevelN value at all, which is how a test gets an account without a
      // stored level.
      if (accounts[i].level >= 0) reg.WriteDword("Level" + n, static_cast<uint32_t>(accounts[i].level));
    }
  }
  // Opens the key anew on each call, so it shows what a login has just written back and not an
  // earlier state.
  std::string StoredPassword(int n) {
    CRegistry reg;
    reg.SetRootKey(RegKey::LocalMachine());
    reg.Open(kAccountKey, false);
    return reg.ReadString("Passwd" + std::to_string(n));
  }

  // The fields of operation-log record n.
  std::vector<std::string> LogRecord(int n) {
    // A missing record reads as empty text and gives no fields, without failing here. Callers
    // therefore check the number of fields before they index them.
    const std::string value = CIniFile(OperLogFile()).GetString("OPERATE LOG", std::to_string(n), "");
    std::vector<std::string> fields;
    size_t pos = 0, end;
    // The marker ends a field and does not separate two, so the last field needs one too. Two
    // markers in a row give an empty field, which keeps the later fields at their fixed positions.
    while ((end = value.find(kOperLogFieldEnd, pos)) != std::string::npos) {
      fields.push_back(value.substr(pos, end - pos));
      pos = end + kOperLogFieldEnd.size();
    }
    EXPECT_EQ(pos, value.size()) << "every field ends with A1 EC";
    return fields;
  }

  // Members are destroyed in reverse order, so env_ goes before the folder its variables point
  // into. Keep this order.
  TempFolder dir_;
  ScopedEnv env_;
};

// Stands in for the login windows: a test sets the answers beforehand, passes the object to
// LocalUserLogin or StartUpBeforeWindows, and then reads what was asked and shown.
class FakeLoginUi : public LoginUi {
 public:
  // A cancelled dialog is counted too, but leaves name and password untouched, so the caller must
  // go by the return value alone.
  bool RunLoginDialog(int mode, std::string& name, std::string& password) override {
    ++dialogs;
    last_mode = mode;
    if (cancel) return false;
    name = typed_name;
    password = typed_password;
    return true;
  }
  // Caption and text are joined into one string, so comparing with "OMRA: Wrong" checks both at
  // once. The text is converted to UTF-8, whatever code page its language file has.
  void ShowMessage(const LangText& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text.Utf8());
  }
  bool AcquireSingleInstance() override { return instance_free; }
  void PostQuit() override { quit = true; }

  bool cancel = false;
  bool instance_free = true;
  std::string typed_name, typed_password;
  // last_mode stays -1 until a dialog has been run; the modes used here are 0 and 1.
  int dialogs = 0, last_mode = -1;
  bool quit = false;
  std::vector<std::string> messages;
};

// ---- Language choice and lookup ------------------------------------------

TEST_F(ShellTest, LanguageChoiceFollowsLanguageIniAndFileNames) {
  // The file that sorts second is written first, so the expected "first" can only come from
  // ordering by name, not from the order of creation.
  WriteLanguage("b_second.ini", "[Language]\r\nLanguage=English\r\n[String]\r\nK=second\r\n");
  // The extension, the section and the key are in another letter case here and must still be
  // recognised. Only the language name itself, the value, is compared with case.
  WriteLanguage("A_first.INI", "[language]\r\nlanguage=English\r\n[String]\r\nK=first\r\n");
  WriteLanguage("lower.ini", "[Language]\r\nLanguage=english\r\n[String]\r\nK=lower\r\n");
  WriteLanguage("nameless.ini", "[String]\r\nK=nameless\r\n");
  WriteLanguage("other.txt", "[Language]\r\nLanguage=English\r\n");
  // A folder whose name ends in .ini must be passed over and not read as a language file.
  std::filesystem::create_directories(program() + "Language/dir.ini");

  // No Language.ini: "English"; of two files of that name the first by file name.
  ASSERT_TRUE(SelectClientLanguage(""));
  EXPECT_EQ(LoadLangString("K").bytes, "first");
  // A name in another letter case is another name.
  ASSERT_TRUE(SelectClientLanguage("english"));
  EXPECT_EQ(LoadLangString("K").bytes, "lower");
  // No match keeps the choice.
  EXPECT_FALSE(SelectClientLanguage("Klingon"));
  EXPECT_EQ(LoadLangString("K").bytes, "lower");

  // The file name differs in case from Language.ini and is still found, while its value "english"
  // is returned exactly as written.
  write_file(program() + "language.INI", "[Language]\r\nLanguage=english\r\n");
  EXPECT_EQ(WantedClientLanguage(), "english");
  std::vector<std::string> names;
  for (const LanguageFile& f : ClientLanguageFiles()) names.push_back(f.name);
  // The order follows the file names A_first, b_second, lower. The file without a name, the .txt
  // file and the folder are absent from the list.
  EXPECT_EQ(names, (std::vector<std::string>{"English", "English", "english"}));
}

TEST_F(ShellTest, LoadLangStringAndDialogTexts) {
  EXPECT_EQ(LoadLangString("IDS_Any").bytes, "Not found");  // nothing chosen yet
  // Long enough to overrun a 256-byte buffer, so a lookup with a fixed buffer would show up as a
  // cut text.
  const std::string long_text(300, 'z');
  // In the file, \n is a backslash and a letter. Only LoadLangString turns the pair into a line
  // break.
  WriteLanguage("en.ini", "[Language]\r\nLanguage=English\r\n[String]\r\nIDS_Lines=one\\ntwo\r\nIDS_Empty=\r\n"
                          "IDS_Long=" + long_text + "\r\nIDD129_Title=Log\\nin\r\nIDD129_1116=\r\n"
                          "IDS_Dbcs=\x81\\n\r\n");
  ASSERT_TRUE(SelectClientLanguage(""));
  EXPECT_EQ(LoadLangString("IDS_Lines").bytes, "one\ntwo");
  EXPECT_EQ(LoadLangString("ids_lines").bytes, "one\ntwo");
  EXPECT_EQ(LoadLangString("IDS_Empty").bytes, "");
  EXPECT_EQ(LoadLangString("IDS_Missing").bytes, "Not found");
  EXPECT_EQ(LoadLangString("IDS_Long").bytes, long_text);  // whole, never cut
  // In GBK the second byte of a character may be 0x5C, the code of the backslash. Replacing \n
  // byte by byte would split this character and leave a lone 0x81, so the lookup has to step over
  // whole characters.
  EXPECT_EQ(LoadLangString("IDS_Dbcs").bytes, "\x81\\n");  // 0x81 0x5C is one character
  // Control id -1 asks for the dialog's own title, IDD129_Title. Other ids name the control, as in
  // IDD129_1116.
  ASSERT_TRUE(LoadDialogText(129, -1));
  EXPECT_EQ(LoadDialogText(129, -1)->bytes, "Log\\nin");  // dialog texts as written
  EXPECT_FALSE(LoadDialogText(129, 1116));  // empty: the built-in text stays
  EXPECT_FALSE(LoadDialogText(129, 1000));

  // Pointing at a file that does not exist must drop the texts read before, not go on serving
  // them.
  SetLanguageFilePath(program() + "Language/gone.ini");
  EXPECT_EQ(LoadLangString("IDS_Lines").bytes, "Not found");
}

TEST_F(ShellTest, LanguageTextsFollowEditsOfTheChosenFile) {
  const std::string path = program() + "Language/en.ini";
  WriteLanguage("en.ini", "[Language]\r\nLanguage=English\r\n[String]\r\nIDS_A=old\r\n");
  ASSERT_TRUE(SelectClientLanguage(""));
  EXPECT_EQ(LoadLangString("IDS_A").bytes, "old");
  // Rewritten in place with the same size: only the times tell (set apart
  // here, as file times advance in coarse steps).
  const auto written = std::filesystem::last_write_time(path);
  // "old" and "new" have the same length, so a check of the file size alone would miss this edit.
  WriteLanguage("en.ini", "[Language]\r\nLanguage=English\r\n[String]\r\nIDS_A=new\r\n");
  std::filesystem::last_write_time(path, written + std::chrono::seconds(1));
  EXPECT_EQ(LoadLangString("IDS_A").bytes, "new");
  // Replaced by another file.
  write_file(path + ".tmp", "[String]\r\nIDD1_Title=T\r\n");
  // The new file has no [Language] section. The choice is held as a path, so the file is still
  // read although it no longer names a language.
  std::filesystem::rename(path + ".tmp", path);
  EXPECT_EQ(LoadLangString("IDS_A").bytes, "Not found");
  ASSERT_TRUE(LoadDialogText(1, -1));
  EXPECT_EQ(LoadDialogText(1, -1)->bytes, "T");
  std::filesystem::remove(path);
  // With the file gone, no text comes from an earlier reading.
  EXPECT_FALSE(LoadDialogText(1, -1));
}

TEST_F(ShellTest, LanguageFilesKeepTheirCodePage) {
  // A GBK file and a UTF-8 file naming themselves in Chinese ("中文").
  WriteLanguage("gbk.ini", "[Language]\r\nLanguage=\xD6\xD0\xCE\xC4\r\n[String]\r\nIDS_T=\xB0\xA1\r\n");
  // The leading EF BB BF is the UTF-8 byte order mark; the GBK file above has none.
  WriteLanguage("utf8.ini", "\xEF\xBB\xBF[Language]\r\nLanguage=Deutsch\r\n[String]\r\nIDS_T=Gr\xC3\xBC\xC3\x9F\r\n");
  // The wanted name is given in UTF-8 while the file stores it as the GBK bytes D6 D0 CE C4. The
  // match works only if both are brought to one code page first.
  ASSERT_TRUE(SelectClientLanguage("\xE4\xB8\xAD\xE6\x96\x87"));
  LangText t = LoadLangString("IDS_T");
  // bytes holds the text as it stands in the file, and Utf8() and Gbk() convert from there. The
  // GBK pair B0 A1 becomes the three bytes E5 95 8A.
  EXPECT_EQ(t.bytes, "\xB0\xA1");
  EXPECT_EQ(t.Utf8(), "\xE5\x95\x8A");
  EXPECT_EQ(t.Gbk(), "\xB0\xA1");
  ASSERT_TRUE(SelectClientLanguage("Deutsch"));
  t = LoadLangString("IDS_T");
  EXPECT_EQ(t.Utf8(), "Gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(t.Gbk(), "Gr\xA8\xB9?");  // 936 holds u-umlaut but not sharp s
}

TEST_F(ShellTest, BitmapIdsByName) {
  EXPECT_EQ(BitmapIdOf("Logo"), std::nullopt) << "no language file chosen";
  // Logo is also set to 7 under [String], so an answer of 7 would mean that the wrong section was
  // read.
  WriteLanguage("en.ini", "[Language]\r\nLanguage=English\r\n[String]\r\nLogo=7\r\n"
                          "[BitmapID]\r\nLogo=131\r\nWord=abc\r\nGone=Not found\r\n");
  ASSERT_TRUE(SelectClientLanguage(""));
  EXPECT_EQ(BitmapIdOf("Logo"), 131);
  EXPECT_EQ(BitmapIdOf("logo"), 131) << "names without case, as every key";
  // A value that is no number gives 0, which callers must tell apart from the empty result for a
  // missing name.
  EXPECT_EQ(BitmapIdOf("Word"), 0);
  // The stored text equals the lookup's own answer for a missing key, so it counts as missing and
  // not as 0.
  EXPECT_EQ(BitmapIdOf("Gone"), std::nullopt);
  EXPECT_EQ(BitmapIdOf("Missing"), std::nullopt);
}

TEST_F(ShellTest, OwnerDataIsWrittenOverTheTargetFile) {
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty.
  const std::string data("\x00\x01\xFFowner\r\n", 10);
  write_file(program() + "OWNER_DATA/7", data);
  const std::string target = dir_ / "out.bin";
  // The old contents are longer than the 10 new bytes, so a target that was not emptied first
  // would keep 90 of its x characters.
  write_file(target, std::string(100, 'x'));
  EXPECT_TRUE(ExtractOwnerData(program(), 7, target));
  EXPECT_EQ(read_file(target), data) << "emptied, then written";
  EXPECT_TRUE(ExtractOwnerData(program(), 7, dir_ / "new.bin"));
  EXPECT_EQ(read_file(dir_ / "new.bin"), data);
  write_file(program() + "OWNER_DATA/8", "");
  // An empty resource is a success and empties the target. A missing one fails and must leave the
  // target alone, so the source has to be found before the target is opened for writing.
  EXPECT_TRUE(ExtractOwnerData(program(), 8, target));
  EXPECT_EQ(read_file(target), "");
  write_file(target, "kept");
  EXPECT_FALSE(ExtractOwnerData(program(), 9, target)) << "no such resource";
  EXPECT_EQ(read_file(target), "kept");
  EXPECT_EQ(ResourceFile(program(), "OWNER_DATA", 7), program() + "OWNER_DATA/7");
  // A resource type with a path in it and a negative number both give an empty path instead of one
  // outside the resource folder.
  EXPECT_EQ(ResourceFile(program(), "../OWNER_DATA", 7), "");
  EXPECT_EQ(ResourceFile(program(), "OWNER_DATA", -1), "");
}

// A directive is replaced only when an argument of a fitting kind is there for it; otherwise it
// stays in the text as written. "%s" also takes a number, but "%d" takes no text. An empty
// argument removes one neighbouring blank: "a  %s b" has three around the gap and keeps two.
TEST(SafeFormat, OnlyPercentSDAndPercentPercent) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
  };
  const Case cases[] = {
      {"Operator %s logged in", {"admin"}, "Operator admin logged in"},
      {"%d%% of %s", {42, "disk"}, "42% of disk"},
      {"%s and %s", {"one"}, "one and %s"},
      {"%d", {"text"}, "%d"},
      {"%s", {7}, "7"},
      {"%x %n %5d %ls %", {1}, "%x %n %5d %ls %"},
      {"100%", {}, "100%"},
      {"%s", {std::string("a%sb")}, "a%sb"},  // arguments are not formats
      // An empty text leaves no doubled, leading or trailing blank.
      {"Operator %s logged in", {""}, "Operator logged in"},
      {"%s logged in", {""}, "logged in"},
      {"Hello %s", {""}, "Hello"},
      {"%s", {""}, ""},
      {"(%s) x", {""}, "() x"},
      {"a  %s b", {""}, "a  b"},  // blanks that were there stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(SafeFormat(c.format, plat::TextCode::Gbk, c.args), c.expected);
  }
  // A GBK argument in a UTF-8 format is converted to the format's code page.
  const LangText utf8_format{"\xE2\x86\x92%s", plat::TextCode::Utf8};
  EXPECT_EQ(FormatLangText(utf8_format, {"\xB0\xA1"}).bytes, "\xE2\x86\x92\xE5\x95\x8A");
}

// ---- Accounts ------------------------------------------------------------

TEST_F(ShellTest, CheckLocalUserRules) {
  // No accounts: only empty name and password, as administrator.
  EXPECT_EQ(CheckLocalUser("", ""), 1);
  EXPECT_EQ(CheckLocalUser("admin", ""), -1);
  EXPECT_EQ(CheckLocalUser("", "x"), -1);

  // Level -1 leaves "ops" without a stored level, for the default of 3. The two "twin" entries
  // share a password and differ only in level, so the result shows which of them was used.
  WriteAccounts({{"admin", HashPassword("Secret1", 1000), 1},
                 {"ops", HashPassword("pw", 1000), -1},
                 {"twin", HashPassword("same", 1000), 2},
                 {"twin", HashPassword("same", 1000), 3},
                 {"\xD5\xC5", HashPassword("\xC3\xDC", 1000), 2}});
  struct Case {
    const char* name;
    const char* password;
    int level;
  };
  const Case cases[] = {
      {"admin", "Secret1", 1},
      {"Admin", "Secret1", -1},    // names compare with case
      {"admin", "secret1", -1},    // and passwords too
      {"", "", -1},                // empty texts refused once accounts exist
      {"ops", "pw", 3},            // no level stored: 3
      {"twin", "same", 2},         // the lower number decides
      {"\xD5\xC5", "\xC3\xDC", 2}, // 8-bit names and passwords
      {"nobody", "pw", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // CheckLocalUser returns the account's level when the login is good and -1 when no account
    // matches.
    EXPECT_EQ(CheckLocalUser(c.name, c.password), c.level);
  }
}

TEST_F(ShellTest, PlainPasswordsStillLogInAndAreHashedThen) {
  // A stored password is one of three kinds here: plain text, an empty plain text, and text that
  // begins like a hash but cannot be read as one.
  WriteAccounts({{"old", "typed", 2}, {"empty", "", 3}, {"broken", "$pbkdf2-sha256$1000$zz$zz", 1}});
  EXPECT_EQ(CheckLocalUser("old", "wrong"), -1);
  EXPECT_EQ(StoredPassword(1), "typed");  // a refused login changes nothing
  EXPECT_EQ(CheckLocalUser("old", "typed"), 2);
  const std::string hashed = StoredPassword(1);
  EXPECT_TRUE(IsPasswordHash(hashed));
  EXPECT_EQ(hashed.find("typed"), std::string::npos);
  EXPECT_EQ(CheckLocalUser("old", "typed"), 2);  // the hash logs in
  // Hashing again would draw a new salt and change the text, so an unchanged value shows that the
  // second login wrote nothing new.
  EXPECT_EQ(StoredPassword(1), hashed);
  EXPECT_EQ(CheckLocalUser("old", hashed), -1);  // the stored text is no password
  EXPECT_EQ(CheckLocalUser("empty", ""), 3);
  EXPECT_TRUE(IsPasswordHash(StoredPassword(2)));
  // A damaged hash matches nothing, not even its own text.
  EXPECT_EQ(CheckLocalUser("broken", "$pbkdf2-sha256$1000$zz$zz"), -1);
  // Salts differ: the same password gives another hash.
  EXPECT_NE(HashPassword("x", 1000), HashPassword("x", 1000));
  EXPECT_TRUE(PasswordMatches(HashPassword("x", 1000), "x"));
}

// Raw values of the account key, for stores the client would never write.
void PutAccountValue(const std::string& name, uint32_t type, const std::string& data) {
  // Works below CRegistry, so the type and the bytes can disagree with what the client expects,
  // such as a name stored as a number. It can follow WriteAccounts, since creating a key that
  // already exists succeeds.
  plat::reg::Store& store = plat::reg::Store::user();
  ASSERT_TRUE(store.create_key(plat::reg::Root::LocalMachine, kAccountKey));
  ASSERT_TRUE(store.set_value(plat::reg::Root::LocalMachine, kAccountKey, name, type, data));
}
// Gives the four bytes of a registry number, lowest first: 3 becomes 03 00 00 00.
std::string Dword(uint32_t n) {
  return std::string{static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 24)};
}
// Registry texts are stored with their closing zero byte, so "a" takes two bytes.
std::string Text(const std::string& s) { return s + std::string(1, '\0'); }

TEST_F(ShellTest, AHugeUserCountReadsTheAccountsThatAreThereAndLetsNobodyIn) {
  WriteAccounts({{"admin", "pw", 1}, {"ops", "", 2}});
  // Replaces the count of 2 that WriteAccounts stored. A loop up to this count would try over four
  // thousand million names.
  PutAccountValue("UserCount", plat::reg::kTypeDword, Dword(0xFFFFFFFF));
  // Taken after the damage and before the first read. The passwords are plain, so a login that got
  // through would replace one by its hash and change these bytes.
  const std::string store = read_file(plat::reg::Store::user().file());
  const AccountList list = ReadAccounts();  // returns at once: only the values present are read
  EXPECT_FALSE(list.whole);
  EXPECT_EQ(list.count, 0xFFFFFFFFu);
  ASSERT_EQ(list.accounts.size(), 2u);
  EXPECT_EQ(list.accounts[1].name, "ops");
  EXPECT_EQ(list.accounts[1].level, 2u);
  // Tries a correct pair, the empty pair that logs in when there are no accounts, and an account
  // whose password really is empty. A damaged store must refuse all three.
  for (const auto& [name, password] : std::vector<std::pair<std::string, std::string>>{
           {"admin", "pw"}, {"", ""}, {"ops", ""}}) {
    EXPECT_EQ(CheckLocalUser(name, password), kAccountsUnreadable) << name;
  }
  EXPECT_EQ(read_file(plat::reg::Store::user().file()), store) << "no hash is written to a damaged store";
}

TEST_F(ShellTest, AStoreThatCannotBeReadWholeRefusesTheLoginWithAClearMessage) {
  const std::string file = plat::reg::Store::user().file();
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  const Case cases[] = {
      {"a user missing",
       [this] {
         // Two users are written and the count is then raised to 3, so User3 is missing.
         WriteAccounts({{"a", "pw", 1}, {"b", "pw", 2}});
         PutAccountValue("UserCount", plat::reg::kTypeDword, Dword(3));
       }},
      {"a password missing",
       [] {
         // The loop has just removed the store, so User1 is written with no Passwd1 beside it.
         PutAccountValue("UserCount", plat::reg::kTypeDword, Dword(1));
         PutAccountValue("User1", plat::reg::kTypeString, Text("a"));
       }},
      {"a name that is no text",
       [this] {
         WriteAccounts({{"a", "pw", 1}});
         PutAccountValue("User1", plat::reg::kTypeDword, Dword(7));
       }},
      {"a count that is no number",
       [this] {
         // The text "1" would be the right count, but it has the wrong type and must not be
         // converted.
         WriteAccounts({{"a", "pw", 1}});
         PutAccountValue("UserCount", plat::reg::kTypeString, Text("1"));
       }},
      {"no store at all", [file] { write_file(file, "not a registry store\n"); }},
      {"a store that is a FIFO",
       [file] {
         // Opening a FIFO for reading waits until someone writes to it, so a reader that did not
         // look at the kind of file first would hang here.
         std::filesystem::create_directories(std::filesystem::path(file).parent_path());
         ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
       }},
  };
  WriteLanguage("en.ini", "[Language]\r\nLanguage=English\r\n[String]\r\nIDS_User_AccountsDamaged=Damaged\r\n");
  SelectClientLanguage("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a store, so no values carry over from the one before, and mkfifo
    // needs the path to be free. Removing a file that is not there is no error.
    std::filesystem::remove(file);
    c.damage();
    struct stat before {};
    ASSERT_EQ(::lstat(file.c_str(), &before), 0);
    // A FIFO is not read here either, as that would block the test itself.
    const std::string contents = S_ISREG(before.st_mode) ? read_file(file) : "";
    EXPECT_FALSE(ReadAccounts().whole);
    FakeLoginUi empty;  // empty texts would log in where there are no accounts
    EXPECT_EQ(LocalUserLogin(1, empty, dir_ / "none.ini"), 0);
    EXPECT_EQ(empty.messages, (std::vector<std::string>{"OMRA: Damaged"}));
    EXPECT_EQ(Shell().operator_level, 0) << "nobody logged in";
    // This name and password are correct in several of the cases, and the login is still refused:
    // a good account does not count in a store that is not whole.
    FakeLoginUi account;
    account.typed_name = "a";
    account.typed_password = "pw";
    EXPECT_EQ(LocalUserLogin(1, account, dir_ / "none.ini"), 0);
    struct stat after {};
    ASSERT_EQ(::lstat(file.c_str(), &after), 0);
    // The two checks complement each other: a store replaced by a new file shows in its inode
    // number, one overwritten in place shows in its contents.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the store is not rewritten";
    if (S_ISREG(before.st_mode)) {
      EXPECT_EQ(read_file(file), contents);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(OperLogFile())) << "no login entry";

  // Values beyond UserCount are left over from longer lists: the store is whole.
  std::filesystem::remove(file);
  WriteAccounts({{"a", "pw", 1}, {"b", "pw", 2}});
  // User2 and its password are still stored, but a count of 1 puts them outside the list, so "b"
  // can no longer log in.
  PutAccountValue("UserCount", plat::reg::kTypeDword, Dword(1));
  EXPECT_TRUE(ReadAccounts().whole);
  EXPECT_EQ(CheckLocalUser("a", "pw"), 1);
  EXPECT_EQ(CheckLocalUser("b", "pw"), -1);
}

TEST_F(ShellTest, LegacyAccountFileIsImportedOnceAndHashed) {
  const std::string legacy = dir_ / "passwd.ini";
  // [Administrator] is stored as AdminName and AdminPwd, [Normal User] as OperatorName and
  // OperatorPwd. The clerk has no password line, which is imported as the hash of an empty
  // password.
  write_file(legacy, "[Administrator]\r\nname=boss\r\npassword=b0ss\r\n[Normal User]\r\nname=clerk\r\n");
  EXPECT_TRUE(ImportLegacyPasswordFile(legacy));
  // The plain passwords must not stay on disk after the import. The missing file is also what
  // makes the second import below return false.
  EXPECT_FALSE(std::filesystem::exists(legacy));
  CRegistry reg;
  reg.SetRootKey(RegKey::LocalMachine());
  ASSERT_TRUE(reg.Open(kAccountKey, false));
  EXPECT_EQ(reg.ReadString("AdminName"), "boss");
  EXPECT_TRUE(PasswordMatches(reg.ReadString("AdminPwd"), "b0ss"));
  EXPECT_TRUE(IsPasswordHash(reg.ReadString("AdminPwd")));
  EXPECT_EQ(reg.ReadString("OperatorName"), "clerk");
  EXPECT_TRUE(PasswordMatches(reg.ReadString("OperatorPwd"), ""));
  EXPECT_FALSE(ImportLegacyPasswordFile(legacy));

  // A folder at that path is neither imported nor removed.
  std::filesystem::create_directories(dir_ / "folder.ini");
  EXPECT_FALSE(ImportLegacyPasswordFile(dir_ / "folder.ini"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "folder.ini"));
}

// ---- Login procedure and start-up -----------------------------------------

TEST_F(ShellTest, LocalUserLoginOutcomes) {
  WriteLanguage("en.ini", "[Language]\r\nLanguage=English\r\n[String]\r\nIDS_User_LoginOK=In: %s (%d)\r\n"
                          "IDS_User_PasswordError=Wrong\r\nIDS_Program_Running=Running\r\n");
  SelectClientLanguage("");
  Shell().computer_name = "host1";
  WriteAccounts({{"admin", HashPassword("pw", 1000), 1}});
  const std::string no_legacy = dir_ / "none.ini";

  FakeLoginUi cancelled;
  cancelled.cancel = true;
  // Cancelling in mode 1 returns 0 like a refused login, but shows no message and does not quit.
  EXPECT_EQ(LocalUserLogin(1, cancelled, no_legacy), 0);
  EXPECT_TRUE(cancelled.messages.empty());
  EXPECT_FALSE(cancelled.quit);
  EXPECT_EQ(Shell().operator_level, 0);  // unchanged

  // A refused login leaves the session's operator as it was: what it
  // typed stays in the dialog.
  Shell().operator_name = "before";
  Shell().operator_password = "before-pw";
  Shell().operator_level = 3;
  FakeLoginUi wrong;
  wrong.typed_name = "admin";
  wrong.typed_password = "nope";
  EXPECT_EQ(LocalUserLogin(1, wrong, no_legacy), 0);
  EXPECT_EQ(wrong.messages, (std::vector<std::string>{"OMRA: Wrong"}));
  EXPECT_EQ(Shell().operator_level, 3);
  EXPECT_EQ(Shell().operator_name, "before");
  EXPECT_EQ(Shell().operator_password, "before-pw");
  EXPECT_FALSE(std::filesystem::exists(OperLogFile()));

  FakeLoginUi right;
  right.typed_name = "admin";
  right.typed_password = "pw";
  EXPECT_EQ(LocalUserLogin(1, right, no_legacy), 1);
  EXPECT_EQ(right.last_mode, 1);
  EXPECT_TRUE(right.messages.empty());
  EXPECT_EQ(Shell().operator_level, 1);
  EXPECT_EQ(Shell().operator_password, "pw");
  // The cancelled and refused attempts wrote no record, so the first good login gets number 1.
  const auto fields = LogRecord(1);
  ASSERT_EQ(fields.size(), 6u);
  // The fields are kind, computer, operator, recorder, time and text. A login has kind 0 and no
  // recorder.
  EXPECT_EQ(fields[0], "0");
  EXPECT_EQ(fields[1], "host1");
  EXPECT_EQ(fields[2], "admin");
  EXPECT_EQ(fields[3], "");
  EXPECT_TRUE(std::regex_match(fields[4], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << fields[4];
  EXPECT_EQ(fields[5], "In: admin (%d)");  // a directive without its argument stays

  // Mode 0: quits on failure and allows one running instance.
  FakeLoginUi second;
  second.typed_name = "admin";
  second.typed_password = "pw";
  // The name and password are right, yet the login fails with the message about a running program.
  second.instance_free = false;
  EXPECT_EQ(LocalUserLogin(0, second, no_legacy), 0);
  EXPECT_EQ(second.messages, (std::vector<std::string>{"OMRA: Running"}));
  FakeLoginUi refused;
  refused.typed_name = "x";
  // The name matches no account. In mode 0 that also calls PostQuit, which the same failure in
  // mode 1 does not.
  EXPECT_EQ(LocalUserLogin(0, refused, no_legacy), 0);
  EXPECT_TRUE(refused.quit);
}

TEST_F(ShellTest, TheLoginEntryOfAnOperatorWithoutANameHasNoDoubleBlank) {
  // Resets the shell's values a second time after SetUp and selects the shipped English texts, so
  // the login entry is made from the real wording and not from a test's own.
  ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
  FakeLoginUi empty;  // no accounts: the empty name logs in
  ASSERT_EQ(LocalUserLogin(1, empty, dir_ / "none.ini"), 1);
  const auto fields = LogRecord(1);
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[2], "");
  EXPECT_EQ(fields[5], "Operator logged in");
}

TEST_F(ShellTest, StartUpWritesTheStartEntryBeforeTheLogin) {
  write_file(program() + "Copyright.ini", "[Setting]\r\nCopyright=Tessan\r\n");
  write_file(program() + "Language.ini", "[Language]\r\nLanguage=Test\r\n");
  // The file name plays no part in the choice: Language.ini asks for "Test", and this file carries
  // that name inside.
  WriteLanguage("test.ini", "[Language]\r\nLanguage=Test\r\n[String]\r\nIDS_System_StartOK=Started\r\n"
                            "IDS_User_LoginOK=Hello %s\r\n");
  // Clears what SetUp filled in, so the start-up has to find both folders through the environment.
  Shell().program_folder.clear();
  Shell().documents_folder.clear();
  // $HOME stands for the private home folder, so the documents folder becomes home/Docs/ inside
  // the test folder.
  write_file(dir_ / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  // With sum at 5, the next record must be number 6 and sum must follow it.
  write_file(dir_ / "home/Docs/SDFile/SysConfig/OperLog.ini", "[OPERATE LOG]\r\nsum=5\r\n");

  env_.set("PELMORA_STATUS_SERVER", "127.0.0.3");

  const std::string no_legacy = dir_ / "none.ini";
  FakeLoginUi cancelled;
  cancelled.cancel = true;
  // A cancelled login makes the whole start-up return false, but the values set before the dialog
  // and the start entry remain, as the checks below show.
  EXPECT_FALSE(StartUpBeforeWindows(cancelled, no_legacy));
  EXPECT_EQ(Shell().edition_key, "Tessan");
  EXPECT_EQ(Shell().default_server_address, "127.0.0.3");
  EXPECT_EQ(CurrentEdition(), Edition::Tessan);
  EXPECT_EQ(Shell().program_folder, program());
  EXPECT_EQ(Shell().documents_folder, dir_ / "home/Docs/");
  EXPECT_EQ(Shell().net_display_path, dir_ / "home/Docs/SDFile/SysConfig/Net_Display.ini");
  EXPECT_EQ(LanguageFilePath(), program() + "Language/test.ini");
  EXPECT_FALSE(Shell().computer_name.empty());
  EXPECT_EQ(cancelled.dialogs, 1);
  // The start entry is written, numbered after the previous sum, with no operator.
  EXPECT_EQ(CIniFile(OperLogFile()).GetInt("OPERATE LOG", "sum", 0), 6);
  auto start = LogRecord(6);
  ASSERT_EQ(start.size(), 6u);
  EXPECT_EQ(start[1], Shell().computer_name);
  EXPECT_EQ(start[2], "");
  EXPECT_EQ(start[5], "Started");

  FakeLoginUi right;  // no accounts: empty name and password log in
  EXPECT_TRUE(StartUpBeforeWindows(right, no_legacy));
  EXPECT_EQ(Shell().operator_level, 1);
  // The second start-up adds two records, 7 for the start and 8 for the login.
  EXPECT_EQ(CIniFile(OperLogFile()).GetInt("OPERATE LOG", "sum", 0), 8);
  EXPECT_EQ(LogRecord(8)[5], "Hello") << "an empty operator name leaves no blank behind";
}

TEST_F(ShellTest, SavedLoginsAreFoundAndWrittenWhateverTheCaseOfTheirFile) {
  // Where file names are case-sensitive, this is another file than the one DvrPasswdFile() names.
  // Reading and writing must both settle on the file that exists.
  const std::string lower = SysConfigFile("dvrpasswd.ini");
  write_file(lower, "[UserName]\r\nbus7=ops\r\n[Passwd]\r\nbus7=secret\r\n");
  EXPECT_EQ(ReadSavedLogin("bus7").password, "secret");
  // Both calls write to the existing file and must keep its other entries; bus7 still has its user
  // and password below.
  ASSERT_TRUE(WriteLoginOption("IsSavePwd", "bus7", 1));
  ASSERT_TRUE(SaveLoginPair("bus8", "ops", "other"));
  EXPECT_FALSE(std::filesystem::exists(DvrPasswdFile())) << "no second file hides the saved logins";
  const SavedLogin saved = ReadSavedLogin("bus7");
  EXPECT_EQ(saved.user, "ops");
  EXPECT_EQ(saved.password, "secret");
  EXPECT_TRUE(saved.remember);
  EXPECT_EQ(ReadSavedLogin("bus8").password, "other");
  using std::filesystem::perms;
  // The file holds passwords, so after a write only its owner may read or write it.
  EXPECT_EQ(std::filesystem::status(lower).permissions(), perms::owner_read | perms::owner_write);
}

// Checks the exact bytes of a record. The line break in the recorder name becomes two blanks, one
// for each byte, because a record is one line of an INI file and a break would cut it short.
TEST(OperLog, RecordBytes) {
  OperLogRecord r;
  r.kind = 2;
  r.computer = "PC";
  r.operator_name = "\xD5\xC5";
  r.recorder = "bus\r\n7";
  std::tm t{};
  // tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
  t.tm_year = 124;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  r.time = OperLogTime(t);
  r.text = "t";
  EXPECT_EQ(EncodeOperLogRecord(r),
            "2\xA1\xEC" "PC\xA1\xEC\xD5\xC5\xA1\xEC" "bus  7\xA1\xEC" "2024-01-02 03:04:05\xA1\xEC" "t\xA1\xEC");
}

// ---- Shipped resources ----------------------------------------------------

std::string SourceDir() { return std::string(SolSourceDir()) + "/"; }

TEST(ShippedResources, EnglishHasEveryKeyTheClientUses) {
  const plat::ini::Document english(read_file(SourceDir() + "resources/Language/English.ini"));
  EXPECT_EQ(english.code(), plat::TextCode::Gbk);
  EXPECT_EQ(english.find("Language", "Language"), "English");
  std::set<std::string> used;
  const std::regex key("\"([Il]DS_[A-Za-z0-9_]+)\"");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceDir() + "client")) {
    if (!entry.is_regular_file()) continue;
    const std::string text = read_file(entry.path().string());
    // The matches point into text, so it has to be a named variable that lives as long as the
    // loop. The set keeps each key once.
    for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) used.insert((*it)[1]);
  }
  // Guards the loop below, which would pass without checking anything if the folder or the pattern
  // were wrong and no keys were found.
  EXPECT_GT(used.size(), 10u);
  for (const std::string& k : used) EXPECT_TRUE(english.find("String", k)) << k << " is missing in English.ini";
  for (const char* k : {"IDD129_Title", "IDD129_1116", "IDD129_1117", "IDD129_1118", "IDD129_1", "IDD129_2"}) {
    EXPECT_TRUE(english.find("String", k)) << k;
  }
  // The operator's name goes in at %s; without it the login entry would not say who logged in.
  EXPECT_EQ(english.find("String", "IDS_User_LoginOK")->find("%s") != std::string::npos, true);
  // Every line ends with CR LF.
  const std::string raw = english.contents();
  for (size_t i = raw.find('\n'); i != std::string::npos; i = raw.find('\n', i + 1)) ASSERT_EQ(raw[i - 1], '\r');

  // The fallback is empty, so a missing file or key fails here instead of passing as the expected
  // value.
  EXPECT_EQ(plat::ini::get_string(SourceDir() + "resources/Language.ini", "Language", "Language", ""), "English");
  EXPECT_EQ(plat::ini::get_string(SourceDir() + "resources/Copyright.ini", "Setting", "Copyright", ""), "OEM");
}

}  // namespace
