// The local settings without windows: OtherSet.ini and the backup root read
// into the process-wide options, the pages' integer fields and spin rule,
// DvrList.ini rows written back, the recorder editor's device-id checks,
// and the storage page's mount table, BackupSetup.ini text and space rows.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/devices/DvrListFile.h"
#include "client/settings/RecorderListRows.h"
#include "client/shell/AppValues.h"
#include "client/shell/ClientSettings.h"
#include "client/unreached/BackupDrives.h"
#include "platform/IniFile.h"
#include "platform/ProfileIni.h"
#include "support/TempFolders.h"

using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// Runs the settings code against real files in a private temporary folder, with no window created.
// The tests write or save an ini file or mount table, call the reading functions, and compare the
// returned fields and, for the options, the process-wide Shell() values. Since Shell() outlives a
// single test, SetUp resets it before each one. The redirected user folders must be in place
// before any SysConfigFile or OtherSetPath call, so that the paths lead into the temporary folder.
class LocalSettings : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::UsePrivateUserFolders(env_, dir_);
    Shell() = ShellValues{};
    // The trailing slash is deliberate input: the backup root test expects the same folder back
    // without it.
    Shell().documents_folder = dir_ / "home/";
    std::filesystem::create_directories(SysConfigFolder());
  }
  // Declared before env_, so it is destroyed after it: the folder outlives the environment
  // settings that point into it.
  TempFolder dir_;
  ScopedEnv env_;
};

TEST_F(LocalSettings, OtherSetIniGivesTheProcessWideOptions) {
  // No file: the defaults, published.
  Shell().auto_logout_time = 1;
  // Values other than the defaults, so that the checks below prove publishing overwrites them even
  // when no file exists.
  Shell().comm_protocol = 1;
  Shell().check_auto_login = true;
  Shell().auto_backup = 1;
  OtherSettings fields;
  ReadOtherSettings(OtherSetPath(), fields);
  PublishOtherSettings(fields);
  EXPECT_EQ(Shell().auto_logout_time, 600);
  EXPECT_EQ(Shell().comm_protocol, 0);
  EXPECT_FALSE(Shell().check_auto_backup);
  EXPECT_FALSE(Shell().check_auto_login);
  EXPECT_EQ(Shell().auto_backup, 0);
  EXPECT_EQ(fields.comm_port, 9999);
  EXPECT_EQ(fields.is_show_login_dialog, 1);
  EXPECT_EQ(fields.osd, 5);
  EXPECT_EQ(fields.alarm_record_time, 5);
  EXPECT_EQ(fields.alarm_time, 10);
  EXPECT_EQ(fields.time_interval, 5);
  EXPECT_EQ(fields.capture_path, "C:\\Picture");
  // ReadCommPort takes no path or fields: it finds the settings by itself and must agree with
  // fields.comm_port, here and after the file is written.
  EXPECT_EQ(ReadCommPort(), 9999);

  // Names written by hand in capitals, the port's key as "Commport", the
  // capture path's as "path"; any value but 0 sets a flag.
  write_file(OtherSetPath(),
             "[AUTOLOGOUTTIME]\r\nAUTOLOGOUTTIME=45\r\n[commport]\r\nCommport=7000\r\n"
             "[COMMPROTOCOL]\r\nCOMMPROTOCOL=1\r\n[CheckAutoBackup]\r\nCheckAutoBackup=2\r\n"
             "[CAPTUREPATH]\r\npath=/pictures\r\n[SETTING]\r\nISSHOWLOGINDIALOG=0\r\n[autobackup]\r\nautobackup=3\r\n");
  ReadOtherSettings(OtherSetPath(), fields);
  PublishOtherSettings(fields);
  EXPECT_EQ(Shell().auto_logout_time, 45);
  EXPECT_EQ(Shell().comm_protocol, 1);
  // The flag was written as 2 and comes out as true, while autobackup=3 below keeps its number.
  EXPECT_TRUE(Shell().check_auto_backup);
  EXPECT_FALSE(Shell().check_auto_login);
  EXPECT_EQ(Shell().auto_backup, 3);
  EXPECT_EQ(fields.comm_port, 7000);
  EXPECT_EQ(fields.capture_path, "/pictures");
  EXPECT_EQ(fields.is_show_login_dialog, 0);
  EXPECT_EQ(ReadCommPort(), 7000);
}

// Each step changes only Net_Display.ini; the documents folder set in SetUp stays the fallback. A
// key present with no value counts the same as no file.
TEST_F(LocalSettings, TheBackupRootIsNetDisplaysBackupPathElseTheDocumentsFolder) {
  const std::string path = SysConfigFile("Net_Display.ini");
  EXPECT_EQ(ReadBackupRoot(path), dir_ / "home") << "no file";
  write_file(path, "[Setting]\r\nBackupPath=\r\n");
  EXPECT_EQ(ReadBackupRoot(path), dir_ / "home") << "empty";
  write_file(path, "[SETTING]\r\nBACKUPPATH=/srv/backup\r\n");
  EXPECT_EQ(ReadBackupRoot(path), "/srv/backup");
}

TEST_F(LocalSettings, IntegerFieldsAndTheSpinRule) {
  // Blanks around the number are dropped, one sign is allowed, and the rest must be digits to the
  // end. 2147483647 is the largest int; one more gives no value instead of being clamped or
  // wrapped.
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"30", 30},       {" 7 ", 7},          {"-5", -5},         {"+5", 5},           {"0", 0},
      {"", std::nullopt}, {"  ", std::nullopt}, {"3a", std::nullopt}, {"a3", std::nullopt}, {"+-5", std::nullopt},
      {"1 2", std::nullopt}, {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"+", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseFieldInt(text), value) << '"' << text << '"';

  EXPECT_EQ(SpinStep(1, false), 1) << "never below 1";
  EXPECT_EQ(SpinStep(2, false), 1);
  // Stepping down leaves 0 alone; it is not raised to 1.
  EXPECT_EQ(SpinStep(0, false), 0);
  EXPECT_EQ(SpinStep(60, true), 61) << "no upper limit";
  EXPECT_EQ(SpinStep(0, true), 1);
}

TEST_F(LocalSettings, DeletingTheSecondOfThreeRecordersRewritesTheRestAndLeavesTheLastSection) {
  const std::string path = SysConfigFile("DvrList.ini");
  // The columns are name, description, device id, address and port, as the DVR02 checks below show
  // for the third row.
  std::vector<DvrListRow> rows = {{"one", "first", "", "10.0.0.1", "7000"},
                                  {"two", "", "001aFF0Bc399", "", "7000"},
                                  {"three", "third", "", "dvr.example", "8000"}};
  for (int row = 0; row < 3; ++row) ASSERT_TRUE(SaveDvrListRows(path, rows, row));
  rows.erase(rows.begin() + 1);
  // After the erase, "three" is at index 1 and so moves from section DVR03 to DVR02, and sum drops
  // to 2.
  ASSERT_TRUE(SaveDvrListRows(path, rows, -1));

  const plat::ini::Document file = plat::ini::load(path);
  EXPECT_EQ(file.find("NUMBER", "sum"), "2");
  EXPECT_EQ(file.find("DVR02", "DVRNAME"), "three");
  EXPECT_EQ(file.find("DVR02", "DVRDESCRIPTION"), "third");
  // DVR02 held the id 001aFF0Bc399 of "two" before. Unless the empty value is written too, "three"
  // would take over the deleted recorder's id.
  EXPECT_EQ(file.find("DVR02", "DVRMACADDRESS"), "") << "all five keys of each row";
  EXPECT_EQ(file.find("DVR02", "DVRIPORDOMAIN"), "dvr.example");
  EXPECT_EQ(file.find("DVR02", "DVRPORT"), "8000");
  EXPECT_EQ(file.find("DVR03", "DVRNAME"), "three") << "left in the file, unread";

  const DvrListFile read = ReadDvrListFile(path, HostResolver{});
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].description, "first");
  EXPECT_EQ(read.entries[0].port_text, "7000");
  EXPECT_EQ(read.entries[1].address, "dvr.example");
  EXPECT_EQ(read.entries[1].ip, kNoAddress) << "no resolver: no name looked up";
  EXPECT_EQ(read.entries[1].net_type, 1);

  // A file that cannot be written is reported and left as it was.
  const std::string before = read_file(path);
  // A line break inside a name cannot be held by a one-line ini value, so the save returns false
  // before the file is touched.
  EXPECT_FALSE(SaveDvrListRows(path, {{"bad\nname", "", "", "", "1"}}, -1));
  EXPECT_EQ(read_file(path), before);
}

TEST_F(LocalSettings, DeviceIdBoxesAndTheDuplicateTest) {
  using Boxes = std::array<std::string, 6>;
  EXPECT_EQ(CheckDeviceIdBoxes(Boxes{"00", "1a", "FF", "0B", "c3", "99"}), kDeviceIdAccepted);
  EXPECT_EQ(JoinDeviceId(Boxes{"00", "1a", "FF", "0B", "c3", "99"}), "001aFF0Bc399") << "letter case kept";
  // The result numbers the bad box from 1, so 0G at index 0 gives 1 and at index 5 gives 6; 0 is
  // left for a box of the wrong length.
  for (int k = 0; k < 6; ++k) {
    Boxes boxes{"00", "11", "22", "33", "44", "55"};
    boxes[static_cast<size_t>(k)] = "0G";
    EXPECT_EQ(CheckDeviceIdBoxes(boxes), k + 1) << "the box with 0G";
  }
  // Box 1 has a bad digit and box 5 is short, yet the answer is 0, not 1: lengths are checked
  // ahead of digits.
  EXPECT_EQ(CheckDeviceIdBoxes(Boxes{"0G", "11", "22", "33", "4", "55"}), 0) << "a short box first: the first box";
  EXPECT_EQ(CheckDeviceIdBoxes(Boxes{"00", "11", "22", "33", "44", ""}), 0);

  // Row "a" holds the same text as its description, which must not count as an id. That is why
  // leaving out row 1 finds no duplicate.
  const std::vector<DvrListRow> rows = {{"a", "001A2B3C4D5E", "", "10.0.0.1", "1"},
                                        {"b", "", "001A2B3C4D5E", "", "1"}};
  EXPECT_TRUE(DeviceIdListed(rows, "001A2B3C4D5E", -1)) << "the device id column";
  EXPECT_TRUE(DeviceIdListed(rows, "001a2b3c4d5e", -1)) << "letter case does not count";
  EXPECT_FALSE(DeviceIdListed(rows, "001A2B3C4D5E", 1)) << "the row being changed does not count";
}

TEST_F(LocalSettings, TheStoragePagesFileSystemsAndChoice) {
  // A mount table of our own: two folders (one with a blank in its name,
  // one mounted twice), proc (no size) and a folder that is not there.
  std::filesystem::create_directories(dir_ / "disk a");
  std::filesystem::create_directories(dir_ / "diskb");
  const std::string table = dir_ / "mounts";
  // A mount table separates its fields with blanks, so the blank in "disk a" is written as the
  // octal escape \040 and must be decoded before the folder can be found.
  write_file(table, "/dev/sda1 " + dir_.path() + "disk\\040a ext4 rw 0 0\n"
                    "proc /proc proc rw 0 0\n"
                    "/dev/sdb1 " + dir_.path() + "diskb ext4 rw 0 0\n"
                    "/dev/sdc1 " + dir_.path() + "gone ext4 rw 0 0\n"
                    "/dev/sdd1 " + dir_.path() + "disk\\040a ext4 rw 0 0\n");
  const auto found = ListMountedFileSystems(table);
  ASSERT_TRUE(found);
  std::vector<std::string> points;
  for (const MountedFileSystem& fs : *found) {
    points.push_back(fs.mount_point);
    EXPECT_GT(fs.total_bytes, 0u);
    EXPECT_LE(fs.free_bytes, fs.total_bytes);
  }
  // "disk a" is listed once, at the place of its last mount (sdd1), hence after diskb although
  // sda1 came first.
  EXPECT_EQ(points, (std::vector<std::string>{dir_ / "diskb", dir_ / "disk a"}));
  // A table that cannot be read gives no value, which differs from an empty list.
  EXPECT_FALSE(ListMountedFileSystems(dir_ / "no-table"));

  // BackupSetup.ini: mount points in order, escaped so that blanks,
  // backslashes and quotes survive; at most 28.
  const std::vector<std::string> chosen = {"/", "/media/usb disk", "/mnt/a\\b", "\"/q'", "/t\tab"};
  // Blanks separate the entries, so a blank, tab, quote or backslash within one becomes a
  // backslash and three octal digits. The backslash needs it as well, or a name containing \040
  // would be read back as a blank.
  const std::string text = BackupDrivesText(chosen);
  EXPECT_EQ(text, "/ /media/usb\\040disk /mnt/a\\134b \\042/q\\047 /t\\011ab");
  EXPECT_EQ(ParseBackupDrives(text), chosen);
  EXPECT_EQ(ParseBackupDrives("  /a   /b "), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(ParseBackupDrives("").empty());
  std::vector<std::string> many;
  for (int i = 0; i < 30; ++i) many.push_back("/m" + std::to_string(i));
  // Thirty go in and 28 come back from the round trip.
  EXPECT_EQ(ParseBackupDrives(BackupDrivesText(many)).size(), kBackupDrivesMax);
  ASSERT_TRUE(WriteBackupDrives(chosen));
  EXPECT_EQ(CIniFile(BackupSetupPath()).GetString("Drive", "BackupDrive", "?"), text);
  EXPECT_EQ(ReadBackupDrives(), chosen);
  ASSERT_TRUE(WriteBackupDrives({}));
  EXPECT_TRUE(ReadBackupDrives().empty());

  // Space rows: MB below 1024 MB, GB with two decimals above.
  constexpr uint64_t kMb = 1 << 20;
  const struct {
    uint64_t free_mb, total_mb;
    const char* row;
  } rows[] = {
      {512, 900, "   /data: Free:512MB     Total:900MB "},
      {512, 1536, "   /data: Free:512MB     Total:1.50GB "},
      {2048, 4096, "   /data: Free:2.00GB   Total:4.00GB "},
      {1023, 1024, "   /data: Free:1023MB     Total:1.00GB "},
  };
  for (const auto& r : rows) {
    // The 5 extra bytes must not show: 512 MB and 5 bytes still prints 512MB. Free and total
    // choose their units separately, so 1023 and 1024 MB give 1023MB beside 1.00GB, and 1536 /
    // 1024 gives 1.50GB. The gap before the total is five blanks after MB and three after GB.
    EXPECT_EQ(SpaceRowText("/data", r.free_mb * kMb + 5, r.total_mb * kMb, "Free", "Total"), r.row);
  }
}

}  // namespace
