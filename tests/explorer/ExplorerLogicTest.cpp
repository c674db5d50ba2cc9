// The explorer's window-free rules: log.log, the library's settings and
// editions, its language choice, the operation-log entries, the drives,
// the record source's date list, the pane layout and the mark rectangles.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "explorer/core/Edition.h"
#include "explorer/core/ExplorerApp.h"
#include "explorer/core/ExplorerLog.h"
#include "explorer/core/ExplorerNodes.h"
#include "explorer/main/ExplorerOperLog.h"
#include "explorer/main/PlayPaneLayout.h"
#include "explorer/play/MarkRects.h"
#include "explorer/source/Drives.h"
#include "explorer/source/RecordSource.h"
#include "platform/IniFile.h"
#include "platform/ProfileIni.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"
#include "ui/core/Language.h"
#include "ui/core/OperLogFile.h"
#include "support/TestPaths.h"

using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// Ends in a slash, so callers append a relative path directly.
std::string SourceDir() { return std::string(SolSourceDir()) + "/"; }

// The user's and the host's folders inside the test's folder.
class ExplorerFolders : public testing::Test {
 protected:
  // The variables point the user's and the host's folders into the test's own folder, so the real
  // settings are neither read nor changed. They have to be set before anything under test looks
  // for a folder. The host folder is not created here; a test that needs files there writes them.
  void SetUp() override {
    env_.set("HOME", dir_ / "home");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    env_.set("PELMORA_PROGRAM_DIR", dir_ / "host");
    std::filesystem::create_directories(dir_ / "home");
    Explorer() = ExplorerSettings{};
  }
  // The settings, the language file and the log name belong to the process, not to the fixture.
  // Left as they are, a later test would go on using paths inside a folder that is gone.
  void TearDown() override {
    Explorer() = ExplorerSettings{};
    SetLanguageFilePath("");
    SetLogFileName(nullptr);
  }

  // Members are destroyed in reverse order, so env_ goes while the folder its variables point into
  // still exists.
  TempFolder dir_;
  ScopedEnv env_;
};

// ---- log.log -----------------------------------------------------------------------------

TEST(ExplorerLog, RecordsAndFileNames) {
  std::tm t{};
  // tm_mon counts from 0, so 6 has to be printed as 7.
  t.tm_mon = 6;  // July
  t.tm_mday = 3;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  // Numbers are padded with spaces, not zeros: two places for the date and time parts, three for
  // the milliseconds.
  EXPECT_EQ(LogRecord(t, 42, "debug", "-----PlayBack 2 windows"), "[ 7- 3 14: 5: 9_ 42][debug]-----PlayBack 2 windows");
  EXPECT_EQ(LogRecord(t, 42, "", "x"), "[ 7- 3 14: 5: 9_ 42]x") << "no second bracket without a category";

  const std::string folder = LibraryFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // A bare name is placed in the library's folder and an absolute path is taken as it is. Empty
  // and null both bring back log.log there.
  SetLogFileName("trace.txt");
  EXPECT_EQ(LogFilePath(), folder + "trace.txt");
  SetLogFileName("/var/tmp/x.log");
  EXPECT_EQ(LogFilePath(), "/var/tmp/x.log");
  SetLogFileName("");
  EXPECT_EQ(LogFilePath(), folder + "log.log");
  SetLogFileName(nullptr);
  EXPECT_EQ(LogFilePath(), folder + "log.log");
}

TEST(ExplorerLog, EachWriteAppendsALineBreakAndARecord) {
  TempFolder dir;
  SetLogFileName((dir / "log.log").c_str());
  EXPECT_EQ(WriteLog("debug", "-----PlayBack %d windows", 2), 1);
  EXPECT_EQ(WriteLog("", "In CMainDialog::IsAllPlayEnd"), 1);
  const std::string text = read_file(dir / "log.log");
  // The line break comes before a record, not after it, so the file starts with one and ends
  // without. The digit classes allow a space because of the padding.
  const std::regex form("\r\n\\[[ 0-9]{2}-[ 0-9]{2} [ 0-9]{2}:[ 0-9]{2}:[ 0-9]{2}_[ 0-9]{3}\\]\\[debug\\]"
                        "-----PlayBack 2 windows"
                        "\r\n\\[[ 0-9]{2}-[ 0-9]{2} [ 0-9]{2}:[ 0-9]{2}:[ 0-9]{2}_[ 0-9]{3}\\]"
                        "In CMainDialog::IsAllPlayEnd");
  EXPECT_TRUE(std::regex_match(text, form)) << text;

  // The result is 1 here as well, so a caller cannot learn from it whether the line was written.
  SetLogFileName((dir / "no/such/folder/log.log").c_str());
  EXPECT_EQ(WriteLog("debug", "lost"), 1) << "a file that cannot be opened loses the line silently";
  SetLogFileName(nullptr);
}

TEST(ExplorerLog, TwoProcessesWritingAtOnceLeaveWholeRecords) {
  TempFolder dir;
  const std::string path = dir / "log.log";
  constexpr int kLines = 400;
  // Long messages, so that a record is written in more than one piece if
  // nothing kept the writers apart.
  const std::string a(3000, 'a'), b(3000, 'b');
  std::vector<pid_t> children;
  for (const std::string* fill : {&a, &b}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child has its own copy of the log name, so setting it does not touch the parent. It
    // leaves through _exit, which skips the exit handlers and the buffers inherited from the
    // parent and keeps the child from running on into the rest of the test.
    if (pid == 0) {
      SetLogFileName(path.c_str());
      for (int i = 0; i < kLines; ++i) WriteLog("debug", "%s", fill->c_str());
      ::_exit(0);
    }
    children.push_back(pid);
  }
  // Both writers must have finished before the file is read, and an abnormal end of either fails
  // here instead of as a puzzling count below.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = read_file(path);
  std::map<char, int> records;
  size_t at = 0;
  // Walks from break to break: at stands on the line break that opens a record, and the next
  // search starts two bytes on so as not to find the same one again.
  while (at < text.size()) {
    ASSERT_EQ(text.compare(at, 2, "\r\n"), 0) << "at " << at;
    // The last record has no break after it; find then gives npos, the largest size_t, and the
    // minimum turns it into the end of the text.
    const size_t end = std::min(text.find("\r\n", at + 2), text.size());
    const std::string record = text.substr(at + 2, end - at - 2);
    const std::string body = record.substr(record.find("[debug]") + 7);
    // The whole body is compared, so a record cut short fails just like one with letters of both
    // writers. The counts after the loop show that none was lost.
    ASSERT_TRUE(body == a || body == b) << "a record mixed with another one at " << at;
    ++records[body[0]];
    at = end;
  }
  EXPECT_EQ(records['a'], kLines);
  EXPECT_EQ(records['b'], kLines);
}

// ---- Settings, editions, language ---------------------------------------------------------

TEST_F(ExplorerFolders, InitReadsTheSettingsAndTheEditionAndWritesTheStartLine) {
  // The start-up puts the log name back to the default, so this one no longer holds once
  // InitExplorer has returned.
  SetLogFileName((dir_ / "first.log").c_str());
  InitExplorer(0);
  // A reference to the process-wide settings: the values of the second InitExplorer below show
  // through it without being fetched again.
  const ExplorerSettings& s = Explorer();
  EXPECT_EQ(s.window_mode, 0);
  EXPECT_TRUE(std::filesystem::is_directory(dir_ / "home/SDFile/SysConfig"));
  EXPECT_EQ(s.settings_file, dir_ / "home/SDFile/SysConfig/Display.ini");
  EXPECT_EQ(s.host_folder, dir_ / "host/");
  EXPECT_EQ(s.speed_unit, "");
  EXPECT_EQ(s.snapshot_root, dir_ / "home") << "the documents folder by default";
  EXPECT_EQ(s.backup_root, dir_ / "home");
  EXPECT_EQ(s.edition_key, "Harnwell") << "no Copyright.ini";
  EXPECT_EQ(LogFilePath(), LibraryFolder() + "log.log") << "the start line goes beside the library";

  // SnapshotsPath is present but empty, unlike the first run, where the whole file was missing;
  // both must lead to the documents folder. SpeedUnit has no such default and is taken as found.
  write_file(dir_ / "home/SDFile/SysConfig/Display.ini",
             "[Setting]\r\nSpeedUnit=0\r\nSnapshotsPath=\r\nBackupPath=/data/backup\r\n");
  write_file(dir_ / "host/Copyright.ini", "[Setting]\r\nCopyright=Marrowby\r\n");
  InitExplorer(1);
  EXPECT_EQ(s.window_mode, 1);
  EXPECT_EQ(s.speed_unit, "0");
  EXPECT_EQ(s.snapshot_root, dir_ / "home") << "an empty value takes the default";
  EXPECT_EQ(s.backup_root, "/data/backup");
  EXPECT_EQ(s.edition_key, "Marrowby");
  EXPECT_TRUE(s.edition().marrowby);
}

TEST(ExplorerEdition, WhatEachEditionWordChanges) {
  struct Case {
    const char* key;
    int windows;
    bool tessan, marrowby, tax, hide_switches, speed_curve;
  };
  // The last row is Tessan in lower case and gets the same values as Harnwell: edition words are
  // matched with their case, and one that is not known falls back to the ordinary edition instead
  // of failing.
  const Case cases[] = {
      {"Harnwell", 4, false, false, false, false, false}, {"Tessan", 1, true, false, false, true, false},
      {"QT4706", 1, false, false, false, false, false},   {"Relbo", 4, false, false, true, false, false},
      {"Velstad", 4, false, false, false, true, false},   {"Rezize_Diz", 4, false, false, false, true, false},
      {"G-Sensor", 4, false, false, false, false, true},  {"RudEZEzoduv", 4, false, false, false, false, true},
      {"Marrowby", 4, false, true, false, false, false},  {"tessan", 4, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const ExplorerEdition e = ExplorerEditionOf(c.key);
    EXPECT_EQ(e.window_count, c.windows);
    EXPECT_EQ(e.tessan, c.tessan);
    EXPECT_EQ(e.marrowby, c.marrowby);
    EXPECT_EQ(e.tax_page, c.tax);
    EXPECT_EQ(e.hide_panel_switches, c.hide_switches);
    EXPECT_EQ(e.speed_curve_switch, c.speed_curve);
  }
}

TEST_F(ExplorerFolders, TheLanguageFileIsChosenFromTheHostsPlayerLanguageFolder) {
  // b_english.ini is written first, so taking a_english.ini below cannot come from the order in
  // which the files were made.
  write_file(dir_ / "host/PlayerLanguage/b_english.ini", "[Language]\r\nLanguage=English\r\n[String]\r\nIDS_MAP=B\r\n");
  write_file(dir_ / "host/PlayerLanguage/a_english.ini", "[Language]\r\nLanguage=English\r\n[String]\r\nIDS_MAP=A\r\n");
  write_file(dir_ / "host/PlayerLanguage/deutsch.ini", "[Language]\r\nLanguage=Deutsch\r\n[String]\r\nIDS_MAP=Karte\r\n");
  EXPECT_EQ(LoadLangString("IDS_MAP").bytes, "Not found") << "nothing chosen yet";

  // No Language.ini (or one without the key): English; of two files that
  // declare it, the first by name.
  ASSERT_TRUE(SelectExplorerLanguage(""));
  EXPECT_EQ(Explorer().language_name, "English");
  EXPECT_EQ(LoadLangString("IDS_MAP").bytes, "A");
  // The file now exists but lacks the Language key, which must count the same as having no file.
  write_file(dir_ / "host/Language.ini", "[Language]\r\nOther=1\r\n");
  ASSERT_TRUE(SelectExplorerLanguage(""));
  EXPECT_EQ(LoadLangString("IDS_MAP").bytes, "A");

  write_file(dir_ / "host/Language.ini", "[Language]\r\nLanguage=Deutsch\r\n");
  ASSERT_TRUE(SelectExplorerLanguage(""));
  EXPECT_EQ(LoadLangString("IDS_MAP").bytes, "Karte");
  EXPECT_FALSE(SelectExplorerLanguage("Klingon")) << "no file: the choice stays";
  // After a failed choice the name and the texts disagree: language_name already holds the wanted
  // language, while strings still come from the file chosen before. The result of the call is what
  // tells the two cases apart.
  EXPECT_EQ(Explorer().language_name, "Klingon");
  EXPECT_EQ(LoadLangString("IDS_MAP").bytes, "Karte");
}

TEST(ShippedResources, ThePlayerLanguageFileHasEveryKeyTheExplorerUses) {
  const plat::ini::Document english(read_file(SourceDir() + "resources/PlayerLanguage/English.ini"));
  EXPECT_EQ(english.find("Language", "Language"), "English");
  std::set<std::string> used;
  const std::regex key("\"([Il]DS_[A-Za-z0-9_]+)\"");
  // Each regular file below the folder is read, whatever its extension, so a quoted key in a
  // comment counts as used too.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SourceDir() + "explorer")) {
    if (!entry.is_regular_file()) continue;
    const std::string text = read_file(entry.path().string());
    for (std::sregex_iterator it(text.begin(), text.end(), key), end; it != end; ++it) used.insert((*it)[1]);
  }
  // Guards the next loop: if the scan found nothing, for instance because of a wrong folder, that
  // loop would pass without checking a single key.
  EXPECT_GT(used.size(), 10u);
  for (const std::string& k : used) EXPECT_TRUE(english.find("String", k)) << k << " is missing";
  const std::string raw = english.contents();
  // Each line feed must follow a carriage return. Starting the next search at i + 1 steps past the
  // one just checked.
  for (size_t i = raw.find('\n'); i != std::string::npos; i = raw.find('\n', i + 1)) ASSERT_EQ(raw[i - 1], '\r');
}

// ---- Operation log ------------------------------------------------------------------------

TEST_F(ExplorerFolders, AnOperationLogEntryOfTheExplorerHasNoOperator) {
  const std::string file = dir_ / "home/SDFile/SysConfig/OperLog.ini";
  // The two bytes A1 EC separate the fields. The literal is split after them because a hex escape
  // takes in as many hex digits as follow: the first letter of "ann" or "bus" would otherwise
  // become part of the escape.
  write_file(file, "[OPERATE LOG]\r\nsum=1\r\n1=0\xA1\xEC" "PC\xA1\xEC" "ann\xA1\xEC" "bus\xA1\xEC" "t\xA1\xEC" "x\xA1\xEC\r\n");
  ASSERT_TRUE(WriteExplorerOperLog("PC2", "\xB1\xB8\xB7\xDD", "10.0.0.7"));
  const OperLogContents log = ReadOperLog(file, false);
  // The existing record stays first and the new one is appended. The arguments are computer, text
  // and recorder; the operator field is still written, but empty, so the later fields keep their
  // places.
  ASSERT_EQ(log.records.size(), 2u);
  const OperLogRecord& r = log.records[1];
  EXPECT_EQ(r.kind, 0);
  EXPECT_EQ(r.computer, "PC2");
  EXPECT_EQ(r.operator_name, "");
  EXPECT_EQ(r.recorder, "10.0.0.7");
  EXPECT_EQ(r.text, "\xB1\xB8\xB7\xDD");
  EXPECT_TRUE(std::regex_match(r.time, std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}"))) << r.time;
  // The counter in the file must go up from 1 to 2 along with the new record.
  EXPECT_EQ(CIniFile(file).GetInt("OPERATE LOG", "sum", 0), 2);

  // The folders are made when missing.
  std::filesystem::remove_all(dir_ / "home/SDFile");
  EXPECT_TRUE(WriteExplorerOperLog("PC2", "y", ""));
  EXPECT_EQ(ReadOperLog(file, false).records.size(), 1u);
}

// ---- Drives ---------------------------------------------------------------------------------

TEST(ExplorerDrives, TheRootThenTheRemovableFileSystemsInMountOrder) {
  // Lines in the form of the system's mount table: device, mount point, type, options. A space
  // inside a mount point is written there as the octal escape \040, so CARD\0401 is "CARD 1": the
  // escape ends after three digits and the last 1 is part of the name.
  const std::string table =
      "sysfs /sys sysfs rw 0 0\n"
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/ann/CARD\\0401 vfat rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "/dev/sdc1 /run/media/ann/USB vfat rw 0 0\n"
      "/dev/sdd1 /media/ann/DISC iso9660 ro 0 0\n"
      "tmpfs /media tmpfs rw 0 0\n";
  const std::vector<std::string> drives = ListDrives(table);
  // What lies below /media/ or /run/media/ is kept, with a slash added. /home and the tmpfs
  // mounted on /media itself are left out.
  EXPECT_EQ(drives, (std::vector<std::string>{"/", "/media/ann/CARD 1/", "/run/media/ann/USB/", "/media/ann/DISC/"}));
  EXPECT_EQ(RecorderCardDrive(drives), "/media/ann/DISC/") << "the one mounted last";
  EXPECT_EQ(RecorderCardDrive(ListDrives("/dev/sda1 / ext4 rw 0 0\n")), "/") << "no removable one: the last listed";

  // Mounted again: it counts once, as the latest.
  const std::vector<std::string> again =
      ListDrives("a /media/x vfat rw 0 0\nb /media/y vfat rw 0 0\nc /media/x vfat rw 0 0\n");
  // The root comes first although this table has no line for it. x moves behind y because its
  // second mount is the later one, which matters for RecorderCardDrive, as it takes the last
  // entry.
  EXPECT_EQ(again, (std::vector<std::string>{"/", "/media/y/", "/media/x/"}));
  std::string many;
  for (int i = 0; i < 40; ++i) many += "d /media/d" + std::to_string(i) + " vfat rw 0 0\n";
  // 40 mounts and the root would be 41 entries; the list stops at kMaxDrives.
  EXPECT_EQ(ListDrives(many).size(), kMaxDrives);
}

// ---- Record source ---------------------------------------------------------------------------

// The page's lists as plain data.
struct FakeDateList : DateListView {
  std::vector<std::string> sources;
  std::string text;
  std::vector<std::string> dates;
  // -1 stands for no selection. Clearing the dates brings it back, so a selection cannot outlast
  // the list it pointed into.
  int selected = -1;
  std::vector<std::string> statuses;  // "" for a cleared line

  bool HasSources() const override { return !sources.empty(); }
  std::string SourceText() const override { return text; }
  void ClearDates() override {
    dates.clear();
    selected = -1;
  }
  void AddDate(const std::string& t) override { dates.push_back(t); }
  int DateCount() const override { return static_cast<int>(dates.size()); }
  void SelectDate(int index) override { selected = index; }
  // A null key clears the line. It is recorded as "" so that the tests can check when the line was
  // cleared, not just what it showed last.
  void ShowStatus(const char* key) override { statuses.push_back(key != nullptr ? key : ""); }
};

// A library that answers as the test tells.
struct ScriptedLibrary {
  // The calls below are lambdas without captures and reach nothing but static members. These keep
  // their values from test to test, so a test has to begin with Reset.
  static inline std::vector<std::string> paths;
  static inline std::vector<int32_t> logins;
  static inline std::vector<int32_t> answers;  // of next_date, in order (then the end)
  // The search handle that find_date gives out. A test sets it to -1 to play a search that cannot
  // be opened.
  static inline int32_t find_result = 77;
  static inline int closed = 0;
  static inline int asked = 0;

  static void Reset() {
    paths.clear();
    logins.clear();
    answers.clear();
    find_result = 77;
    closed = asked = 0;
  }
  static DateSearchCalls Calls() {
    DateSearchCalls c;
    c.login_path = [](const char* path) {
      paths.push_back(path);
      // The path is already stored when the handle is made, so the first login is 501, the second
      // 502. The number in logins therefore tells which folder was searched.
      return static_cast<int32_t>(500 + paths.size());
    };
    c.find_date = [](int32_t login, const FindDateCond* cond) {
      logins.push_back(login);
      EXPECT_EQ(cond->kind, 0);
      return find_result;
    };
    c.next_date = [](int32_t search, RecordDateEntry* date) {
      EXPECT_EQ(search, find_result);
      // Once the script is used up the end is reported without raising asked, so asked counts
      // scripted answers and not the closing call.
      if (asked >= static_cast<int>(answers.size())) return static_cast<int32_t>(NET_DVR_FIND_END);
      // asked goes up before the date is filled in, so the first answer is day 1. Busy answers use
      // up day numbers as well, which is why the busy test counts its dates and does not compare
      // them.
      const int32_t answer = answers[static_cast<size_t>(asked++)];
      *date = {2024, 5, asked};
      return answer;
    };
    c.close_date = [](int32_t) { ++closed; };
    return c;
  }
};

TEST_F(ExplorerFolders, AFolderSourceIsOpenedWithoutItsTrailingSlash) {
  ScriptedLibrary::Reset();
  // In window mode 1 the source's text is a folder to log in to; in mode 0 it names one of the
  // host's recorders.
  Explorer().window_mode = 1;
  RecordSource source(ScriptedLibrary::Calls());
  FakeDateList view;
  EXPECT_EQ(source.LoadDateList(view), 0) << "no sources: nothing to do";
  EXPECT_TRUE(ScriptedLibrary::paths.empty());

  // The view reports just whether there are sources, so the entry's value does not matter; the
  // folder comes from text.
  view.sources = {"/"};
  view.text = "/data/records/";
  ScriptedLibrary::answers = {NET_DVR_FIND_ITEM, NET_DVR_FIND_ITEM};
  EXPECT_EQ(source.LoadDateList(view), 0);
  EXPECT_EQ(ScriptedLibrary::paths, std::vector<std::string>{"/data/records"});
  EXPECT_EQ(ScriptedLibrary::logins, std::vector<int32_t>{501});
  EXPECT_EQ(view.dates, (std::vector<std::string>{"2024-05-01", "2024-05-02"}));
  EXPECT_EQ(view.selected, 0);
  // The searching notice is shown first and cleared at the end, also when the search cannot be
  // opened.
  EXPECT_EQ(view.statuses, (std::vector<std::string>{"IDS_FindingFile", ""}));
  EXPECT_EQ(ScriptedLibrary::closed, 1);
  EXPECT_EQ(FolderOf("/"), "/") << "the root stays";

  // A search that cannot be opened: empty list and status line, result 1.
  ScriptedLibrary::find_result = -1;
  view.statuses.clear();
  // The dates of the earlier load must be gone: the list is cleared even though no new days can be
  // read, and 1 tells this case from an empty folder.
  EXPECT_EQ(source.LoadDateList(view), 1);
  EXPECT_TRUE(view.dates.empty());
  EXPECT_EQ(view.statuses, (std::vector<std::string>{"IDS_FindingFile", ""}));

  // No days.
  ScriptedLibrary::Reset();
  view.statuses.clear();
  // A folder without days is no failure: the result is 0, and the status line ends on a message
  // instead of being cleared.
  EXPECT_EQ(source.LoadDateList(view), 0);
  EXPECT_EQ(view.statuses.back(), "IDS_NO_FILE_FOUND");
}

TEST_F(ExplorerFolders, ABusySearchIsAskedAgainAHundredTimesAtMost) {
  ScriptedLibrary::Reset();
  Explorer().window_mode = 1;
  RecordSource source(ScriptedLibrary::Calls());
  FakeDateList view;
  view.sources = {"/"};
  view.text = "/r";
  // A day, then busy answers with one more day among them, then busy for ever.
  ScriptedLibrary::answers = {NET_DVR_FIND_ITEM};
  // 50 busy answers before the second day and 51 after it make 101. The day in between does not
  // start the count afresh, or the listing would go on for 50 more answers.
  for (int i = 0; i < 50; ++i) ScriptedLibrary::answers.push_back(kFindDateBusy);
  ScriptedLibrary::answers.push_back(NET_DVR_FIND_ITEM);
  for (int i = 0; i < 200; ++i) ScriptedLibrary::answers.push_back(kFindDateBusy);
  EXPECT_EQ(source.LoadDateList(view), 0);
  EXPECT_EQ(view.dates.size(), 2u) << "the days found so far";
  EXPECT_EQ(ScriptedLibrary::asked, 1 + 50 + 1 + 51) << "the 101st busy answer ends the listing";
  EXPECT_EQ(ScriptedLibrary::closed, 1);
}

TEST_F(ExplorerFolders, ARecorderSourceUsesTheHostsLoginAndKeepsItWhenNoRecorderMatches) {
  ScriptedLibrary::Reset();
  std::filesystem::create_directories(dir_ / "home/SDFile/SysConfig");
  NetDvrRecord a{}, b{};
  SetRecordText(a.dvrId, "BUS7");
  // The four bytes of the address lie in memory in network order. On a little-endian machine
  // 0x0200007F is stored as 7F 00 00 02, which reads 127.0.0.2.
  a.ipAddress = 0x0200007F;  // 127.0.0.2
  a.loggedIn = 1;
  a.loginHandle = 41;
  SetRecordText(b.dvrId, "BUS8");
  b.loginHandle = 42;
  // The recorders go through the saved file and are loaded back, so the nodes are filled the way
  // the explorer itself gets them.
  ASSERT_TRUE(SaveNetDvrList(NetDvrListFile(), {a, b}));
  LoadNetDvrList();
  EXPECT_EQ(SourceItemOf(ExplorerNodes()[0], false), "BUS7(127.0.0.2)");
  EXPECT_EQ(SourceItemOf(ExplorerNodes()[0], true), "BUS7");

  Explorer().window_mode = 0;
  RecordSource source(ScriptedLibrary::Calls());
  FakeDateList view;
  view.sources = {"BUS7(127.0.0.2)"};
  view.text = "BUS7(127.0.0.2)";
  source.LoadDateList(view);
  EXPECT_EQ(source.Handle(), 41);
  view.text = "/a/folder";  // a single file's folder: no "(", so no recorder
  source.LoadDateList(view);
  view.text = "BUS9(127.0.0.9)";
  source.LoadDateList(view);
  // One search for each of the three loads, all with login 41: neither a text without a bracket
  // nor an unknown recorder replaces the handle found first.
  EXPECT_EQ(ScriptedLibrary::logins, (std::vector<int32_t>{41, 41, 41})) << "the previous recorder's days";
  EXPECT_TRUE(ScriptedLibrary::paths.empty()) << "recorders are never opened as folders";

  // Marrowby: the item is the DVRID alone.
  Explorer().edition_key = "Marrowby";
  view.text = "BUS8";
  source.LoadDateList(view);
  EXPECT_EQ(source.Handle(), 42);
  // Outside Marrowby the key is the text before the bracket, and a text without one gives an empty
  // key. Marrowby's items have no bracket, so the whole text has to serve as the key there.
  EXPECT_EQ(RecorderKeyOf("BUS8(1.2.3.4)", false), "BUS8");
  EXPECT_EQ(RecorderKeyOf("BUS8", false), "");
}

TEST_F(ExplorerFolders, TheDaysOfAGeneratedRecordFolder) {
  fixture::TreeSpec spec;
  spec.year = 2024;
  spec.month = 5;
  spec.day = 30;
  // Three days from 30 May run over the end of the month, so the last one must come out as 1 June.
  spec.days = 3;
  fixture::write_record_tree(dir_ / "records", spec);
  Explorer().window_mode = 1;
  RecordSource source;  // the device library
  FakeDateList view;
  view.sources = {"/"};
  view.text = dir_ / "records/";
  EXPECT_EQ(source.LoadDateList(view), 0);
  std::vector<std::string> days = view.dates;
  // Sorted first, so the set of days is checked and not the order in which the library reports
  // them.
  std::sort(days.begin(), days.end());
  EXPECT_EQ(days, (std::vector<std::string>{"2024-05-30", "2024-05-31", "2024-06-01"}));
  EXPECT_GT(source.Handle(), 0);
}

TEST(SingleFile, TheFolderIsTheTextBeforeTheLastSlash) {
  RecordSource source;
  source.SetSingleFile("/data/rec/ch01_20240501080000.avi");
  EXPECT_EQ(source.SingleFolder(), "/data/rec");
  // Nothing stands before the last slash here; the root is given instead of an empty text.
  source.SetSingleFile("/x.avi");
  EXPECT_EQ(source.SingleFolder(), "/");
}

// ---- Pane layout ------------------------------------------------------------------------------

// The panes and frames as data.
struct FakePaneWindows : PlayPaneLayout::Windows {
  std::array<PaneBox, 4> rects{};
  std::array<bool, 4> shown{true, true, true, true};
  // An empty optional is a hidden frame, which lets the tests tell a hidden frame from one at the
  // origin. The layout hides a frame by passing null.
  std::array<std::optional<PaneBox>, 4> frames;
  std::optional<PaneBox> selection;
  int video_item = -1;
  // Keeps each count in the order written, so the tests can also tell that a step wrote none.
  std::vector<int> counts_written;
  int dialog_shown = 0;

  void MovePane(int i, const PaneBox& b) override { rects[static_cast<size_t>(i)] = b; }
  void ShowPane(int i, bool s) override { shown[static_cast<size_t>(i)] = s; }
  bool PaneShown(int i) const override { return shown[static_cast<size_t>(i)]; }
  PaneBox PaneRect(int i) const override { return rects[static_cast<size_t>(i)]; }
  void ShowPaneFrame(int i, const PaneBox* b) override {
    frames[static_cast<size_t>(i)] = b != nullptr ? std::optional<PaneBox>(*b) : std::nullopt;
  }
  void ShowSelectionFrame(const PaneBox* b) override {
    selection = b != nullptr ? std::optional<PaneBox>(*b) : std::nullopt;
  }
  void SelectVideoItem(int item) override { video_item = item; }
  void WriteWindowCount(int count) override { counts_written.push_back(count); }
  void ShowDialog() override { ++dialog_shown; }
  int ShownCount() const { return static_cast<int>(std::count(shown.begin(), shown.end(), true)); }
};

TEST(PlayPaneLayoutRules, FourPanesInAGridWithTheirFrames) {
  FakePaneWindows w;
  PlayPaneLayout layout(w, ExplorerEditionOf("Harnwell"));
  // The grid leaves 2 pixels at the left and top and 2 between the panes: (652 - 4) / 2 = 324 wide
  // and (492 - 4) / 2 = 244 high. The second column starts at 2 + 324 + 2 = 328 and ends exactly
  // at 652.
  layout.SetVideoArea({0, 0, 652, 492});
  layout.Arrange(4);
  EXPECT_EQ(w.rects[0], (PaneBox{2, 2, 324, 244}));
  EXPECT_EQ(w.rects[1], (PaneBox{328, 2, 324, 244}));
  EXPECT_EQ(w.rects[2], (PaneBox{2, 248, 324, 244}));
  EXPECT_EQ(w.rects[3], (PaneBox{328, 248, 324, 244}));
  EXPECT_EQ(w.ShownCount(), 4);
  EXPECT_EQ(w.counts_written, std::vector<int>{4});
  // Pane 0 is selected: the red frame around it, its own frame hidden.
  EXPECT_EQ(w.selection, (PaneBox{0, 0, 328, 248}));
  EXPECT_FALSE(w.frames[0]);
  EXPECT_EQ(w.frames[3], (PaneBox{326, 246, 328, 248}));

  layout.Click(3);
  EXPECT_EQ(w.dialog_shown, 1);
  EXPECT_EQ(layout.Selected(), 3);
  EXPECT_EQ(w.selection, (PaneBox{326, 246, 328, 248}));
  EXPECT_EQ(w.frames[0], (PaneBox{0, 0, 328, 248}));
  EXPECT_FALSE(w.frames[3]);
  EXPECT_EQ(w.ShownCount(), 4) << "a click only selects";
}

TEST(PlayPaneLayoutRules, ADoubleClickEnlargesAPaneAndAnotherBringsTheGridBack) {
  FakePaneWindows w;
  PlayPaneLayout layout(w, ExplorerEditionOf("Harnwell"));
  layout.SetVideoArea({0, 0, 652, 492});
  layout.Arrange(4);
  layout.Toggle(2);
  EXPECT_TRUE(layout.Enlarged());
  EXPECT_EQ(layout.Selected(), 2);
  EXPECT_EQ(w.ShownCount(), 1);
  EXPECT_TRUE(w.shown[2]);
  EXPECT_EQ(w.rects[2], (PaneBox{2, 2, 650, 490}));
  EXPECT_EQ(w.rects[0], (PaneBox{2, 2, 324, 244})) << "the one selected before is back at its place";
  // The list's item is the pane's index plus one, because item 0 stands for all four.
  EXPECT_EQ(w.video_item, 3) << "\"IDS_CAM3\"";
  EXPECT_EQ(w.selection, (PaneBox{0, 0, 654, 494}));

  // A click on the enlarged pane keeps it; the grid comes back only with a
  // double click, which selects "IDS_QUAD".
  layout.Click(2);
  EXPECT_EQ(w.ShownCount(), 1);
  layout.Toggle(2);
  EXPECT_FALSE(layout.Enlarged());
  EXPECT_EQ(w.ShownCount(), 4);
  EXPECT_EQ(w.rects[2], (PaneBox{2, 248, 324, 244}));
  EXPECT_EQ(w.video_item, 0);
  EXPECT_EQ(layout.Selected(), 2);
  // The count is written when the grid is arranged and again when it comes back. Enlarging in
  // between writes nothing, so the stored count stays at four.
  EXPECT_EQ(w.counts_written, (std::vector<int>{4, 4}));
}

TEST(PlayPaneLayoutRules, OneWindowTakesTheWholeAreaAndASelectionMovesIt) {
  FakePaneWindows w;
  PlayPaneLayout layout(w, ExplorerEditionOf("Harnwell"));
  layout.SetVideoArea({0, 0, 652, 492});
  layout.Arrange(4);
  // Pane 1 is selected before the change to one window, so the test shows that the selected pane
  // is kept and not simply the first.
  layout.Click(1);
  layout.Arrange(1);
  EXPECT_EQ(w.ShownCount(), 1);
  EXPECT_TRUE(w.shown[1]) << "the selected pane";
  EXPECT_EQ(w.rects[1], (PaneBox{2, 2, 650, 490}));
  EXPECT_EQ(w.counts_written.back(), 1);
  // With one window a selection has to bring its pane to the front: pane 3 takes over the full
  // area and pane 1 is hidden.
  layout.Select(3);
  EXPECT_TRUE(w.shown[3]);
  EXPECT_EQ(w.ShownCount(), 1);
  EXPECT_EQ(w.rects[3], (PaneBox{2, 2, 650, 490}));
  layout.Toggle(3);
  EXPECT_FALSE(layout.Enlarged()) << "one window: a double click changes nothing";
  EXPECT_EQ(w.ShownCount(), 1);
}

TEST(PlayPaneLayoutRules, TheOneWindowEditions) {
  {
    FakePaneWindows w;
    PlayPaneLayout layout(w, ExplorerEditionOf("QT4706"));
    layout.SetVideoArea({0, 0, 652, 492});
    // Four are asked for, but the edition's limit of one wins, and it is the limited count that is
    // written.
    layout.Arrange(4);
    EXPECT_EQ(layout.LayoutCount(), 1);
    EXPECT_EQ(w.counts_written, std::vector<int>{1});
    EXPECT_EQ(w.selection, (PaneBox{0, 0, 654, 494}));
  }
  {
    FakePaneWindows w;
    // The fake normally starts with all panes shown. Starting hidden proves that Arrange shows the
    // pane itself.
    w.shown = {false, false, false, false};  // they start hidden
    PlayPaneLayout layout(w, ExplorerEditionOf("Tessan"));
    layout.SetVideoArea({0, 0, 652, 492});
    layout.Arrange(4);
    EXPECT_EQ(layout.LayoutCount(), 1);
    EXPECT_TRUE(w.counts_written.empty()) << "OutNum is not written";
    EXPECT_FALSE(w.selection);
    EXPECT_TRUE(w.shown[0]);
    layout.Click(2);
    EXPECT_EQ(w.ShownCount(), 1);
    EXPECT_TRUE(w.shown[2]);
    EXPECT_EQ(w.rects[2], (PaneBox{2, 2, 650, 490}));
    EXPECT_FALSE(w.selection) << "no frames in this edition";
  }
}

TEST(PlayPaneLayoutRules, ARefitFollowsTheVideoAreaInThePresentLayout) {
  FakePaneWindows w;
  PlayPaneLayout layout(w, ExplorerEditionOf("Harnwell"));
  layout.SetVideoArea({0, 0, 652, 492});
  // A resize may come before the first arrangement; Refit must then leave the panes alone.
  layout.Refit();
  EXPECT_EQ(w.rects[0], PaneBox{}) << "nothing before the first arrangement";
  layout.Arrange(4);
  layout.SetVideoArea({0, 0, 800, 600});
  layout.Refit();
  // The grid's rule at the new size: (800 - 4) / 2 = 398 and (600 - 4) / 2 = 298, with the second
  // column at 402 and the second row at 302.
  EXPECT_EQ(w.rects[3], (PaneBox{402, 302, 398, 298}));
  layout.Toggle(1);
  layout.SetVideoArea({0, 0, 652, 492});
  layout.Refit();
  EXPECT_TRUE(layout.Enlarged());
  EXPECT_EQ(w.rects[1], (PaneBox{2, 2, 650, 490}));
}

// The video list's item is the layout's: a camera chosen alone shows over
// the whole area and stays so when another pane is selected (a group start
// selects the window that opens first); a double click enlarges a pane and
// brings the grid back, and each arrangement shows its own item.
TEST(PlayPaneLayoutRules, TheVideoListShowsTheLayout) {
  FakePaneWindows w;
  PlayPaneLayout layout(w, ExplorerEditionOf("Harnwell"));
  layout.SetVideoArea({0, 0, 652, 492});
  layout.Arrange(4);
  EXPECT_EQ(layout.ShownItem(), 0);
  EXPECT_EQ(w.video_item, 0);
  // Alone and enlarged are two different states with the same picture: one pane over the whole
  // area. They differ in what a selection does and in how the layout gets back to the grid.
  layout.ShowAlone(2);
  EXPECT_FALSE(layout.Enlarged());
  EXPECT_EQ(layout.Alone(), 2);
  EXPECT_EQ(layout.ShownItem(), 3);
  layout.SetVideoArea({0, 0, 800, 600});
  layout.Refit();
  EXPECT_EQ(w.rects[2], (PaneBox{2, 2, 798, 598}));
  EXPECT_EQ(w.ShownCount(), 1);
  // Another pane selected while one is alone: the chosen camera stays.
  layout.Select(0);
  EXPECT_EQ(layout.Selected(), 0);
  EXPECT_TRUE(w.shown[2]);
  EXPECT_EQ(w.ShownCount(), 1);
  EXPECT_EQ(w.rects[2], (PaneBox{2, 2, 798, 598}));
  EXPECT_EQ(layout.ShownItem(), 3);
  // Full screen showed the four; back from it, the camera is alone again.
  for (int i = 0; i < kPlayPaneCount; ++i) w.ShowPane(i, true);
  layout.Refit();
  EXPECT_EQ(w.ShownCount(), 1);
  EXPECT_TRUE(w.shown[2]);
  // A double click on it enlarges it; another brings the grid back.
  layout.Toggle(2);
  EXPECT_TRUE(layout.Enlarged());
  EXPECT_EQ(layout.Alone(), -1);
  EXPECT_EQ(w.video_item, 3);
  layout.Toggle(2);
  EXPECT_EQ(w.ShownCount(), 4);
  EXPECT_EQ(w.video_item, 0);
  // An enlarged pane takes another's place when that one is selected.
  layout.Toggle(1);
  layout.Select(3);
  EXPECT_TRUE(w.shown[3]);
  EXPECT_EQ(w.ShownCount(), 1);
  EXPECT_EQ(w.video_item, 4);
  // Arranged anew (the explorer shown again) while a pane is enlarged.
  layout.Arrange(4);
  EXPECT_EQ(w.video_item, 0);
}

// ---- Mark rectangles ------------------------------------------------------------------------

TEST(MarkRectRules, PackedTwelveBitCoordinates) {
  // Two 12-bit values share three bytes, so a rectangle takes six. 0x123 and 0x456 become 23 16
  // 45: the low byte of the first, then its top digit beside the low digit of the second, then the
  // upper two digits of the second.
  MarkSet set{};
  set[0] = {0x123, 0x456, 0x789, 0xABC};
  set[3] = {4095, 0, 1, 4095};
  const PackedMarks packed = PackMarkRects(set);
  EXPECT_EQ(packed[0], 0x23);
  EXPECT_EQ(packed[1], 0x16);
  EXPECT_EQ(packed[2], 0x45);
  EXPECT_EQ(packed[3], 0x89);
  EXPECT_EQ(packed[4], 0x7C);
  EXPECT_EQ(packed[5], 0xAB);
  EXPECT_EQ(UnpackMarkRects(packed.data()), set);

  // 4096 and above are kept modulo 4096.
  MarkSet big{};
  // The upper bits are dropped without an error: 4096 becomes 0, 4097 becomes 1 and 5000 becomes
  // 904. Callers have to keep coordinates in range, or the rectangle comes back in another place.
  big[1] = {4096, 4097, 5000, 720};
  const MarkSet back = UnpackMarkRects(PackMarkRects(big).data());
  EXPECT_EQ(back[1], (MarkRect{0, 1, 5000 - 4096, 720}));

  const auto words = DrawRectWords(set);
  // Each word holds one corner, y in the upper 16 bits and x in the lower: 0x0456 and 0x0123 give
  // 0x04560123.
  EXPECT_EQ(static_cast<uint32_t>(words[0]), 0x04560123u);
  EXPECT_EQ(static_cast<uint32_t>(words[1]), 0x0ABC0789u);
}

TEST(MarkRectRules, TheBoundsCheck) {
  struct Case {
    MarkRect rect;
    bool passes;
  };
  // The corners may come in either order, as {100, 100, 10, 10} shows. A rectangle reaching from 0
  // to the last column or row fails, while one that ends a pixel short of both passes. A single
  // point passes even in the last corner.
  const Case cases[] = {
      {{0, 0, 0, 0}, true},          {{10, 10, 100, 100}, true},    {{0, 0, 719, 10}, false},
      {{0, 0, 718, 575}, false},     {{1, 1, 718, 574}, true},      {{100, 100, 10, 10}, true},
      {{-1, 0, 10, 10}, false},      {{0, 576, 10, 10}, false},     {{719, 575, 719, 575}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckMarkRect(c.rect, 720, 576), c.passes) << c.rect.x0 << "," << c.rect.y0 << " " << c.rect.x1 << "," << c.rect.y1;
  }
  // Rectangles left at zero pass, so a set that is only partly filled can still be drawn. A single
  // failing one rejects the whole set.
  MarkSet set{};
  EXPECT_TRUE(AllMarkRectsPass(set, 720, 576));
  set[2] = {0, 0, 719, 0};
  EXPECT_FALSE(AllMarkRectsPass(set, 720, 576)) << "one rectangle out of bounds: not drawn";

  // Each axis is scaled by itself: 100 x 720 / 360 = 200 and 50 x 576 / 288 = 100. In the smaller
  // case 1 x 10 / 3 gives 3 and 2 x 10 / 3 gives 6, not 7.
  const VideoPoint p = PaneToVideo(100, 50, 360, 288, 720, 576);
  EXPECT_EQ(p.x, 200);
  EXPECT_EQ(p.y, 100);
  EXPECT_EQ(PaneToVideo(1, 2, 3, 3, 10, 10).x, 3) << "truncated";
  EXPECT_EQ(PaneToVideo(1, 2, 3, 3, 10, 10).y, 6);
}

}  // namespace
