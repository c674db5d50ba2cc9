// The window-free parts of the explorer's downloads, copies and backups:
// the backup's time checks, range and names, BackUp.ini notes, the
// conversion by the system's ffmpeg (paths with blanks and quotes, a
// failure with its reason), disc burning on xorriso to an image file read
// back, and the download run and polls against a scripted device library
// and the real one over a record folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "explorer/core/ExplorerApp.h"
#include "explorer/backup/BackupPlan.h"
#include "explorer/backup/ChildProgram.h"
#include "explorer/backup/DiscBurner.h"
#include "explorer/backup/ExplorerDownloads.h"
#include "explorer/backup/FileListDownloads.h"
#include "explorer/backup/FormatConverter.h"
#include "platform/IniFile.h"
#include "support/Eventually.h"
#include "support/FaultyFolders.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"

using testsupport::read_file;
using testsupport::TempFolder;
using testsupport::write_file;
namespace fs = std::filesystem;

namespace {

// ---- Times, range and names of a backup ----------------------------------------------

TEST(BackupPlan, TypedTimesAreCheckedAgainstTheClip) {
  // A null key means the times must be accepted. Otherwise key is the expected message and focus
  // the number the check must return with it.
  struct Case {
    TimeOfDay clip_start, clip_end, start, end;
    const char* key;
    int focus;
  };
  // The clip from 23:50 to 00:20 reads small hours as the next day: 00:05 is 15 minutes in, and
  // 23:55 to 00:10 is a valid 15-minute range. A reversed range there, such as 00:10 to 00:05, is
  // reported as out of range, whereas the clip within one day has its own message for it.
  const Case cases[] = {
      {{9, 0, 0}, {9, 30, 0}, {9, 10, 0}, {9, 20, 0}, nullptr, 0},
      {{9, 0, 0}, {9, 30, 0}, {9, 10, 0}, {9, 10, 0}, nullptr, 0},  // start equal to end
      {{9, 0, 0}, {9, 30, 0}, {24, 0, 0}, {9, 20, 0}, "IDS_023", 1020},
      {{9, 0, 0}, {9, 30, 0}, {9, 60, 0}, {9, 20, 0}, "IDS_059", 1021},
      {{9, 0, 0}, {9, 30, 0}, {9, 10, 0}, {9, 20, 60}, "IDS_059", 1022},
      {{9, 0, 0}, {9, 30, 0}, {8, 59, 59}, {9, 20, 0}, "IDS_OutRange", 1020},
      {{9, 0, 0}, {9, 30, 0}, {9, 10, 0}, {9, 30, 1}, "IDS_OutRange", 1020},
      {{9, 0, 0}, {9, 30, 0}, {9, 20, 0}, {9, 10, 0}, "IDS_BgnGTEnd", 1020},
      // Across midnight: 23:50 to 00:20.
      {{23, 50, 0}, {0, 20, 0}, {23, 55, 0}, {23, 58, 0}, nullptr, 0},
      {{23, 50, 0}, {0, 20, 0}, {23, 45, 0}, {23, 58, 0}, "IDS_OutRange", 1021},
      {{23, 50, 0}, {0, 20, 0}, {23, 55, 0}, {0, 10, 0}, nullptr, 0},
      {{23, 50, 0}, {0, 20, 0}, {23, 55, 0}, {0, 25, 0}, "IDS_OutRange", 1021},
      {{23, 50, 0}, {0, 20, 0}, {0, 5, 0}, {0, 10, 0}, nullptr, 0},
      {{23, 50, 0}, {0, 20, 0}, {0, 10, 0}, {0, 5, 0}, "IDS_OutRange", 1021},
      {{23, 50, 0}, {0, 20, 0}, {0, 5, 0}, {23, 55, 0}, "IDS_OutRange", 1021},
  };
  for (const Case& c : cases) {
    const BackupTimeCheck check = CheckBackupTimes(c.clip_start, c.clip_end, c.start, c.end);
    // Names the failing row in the output, since the loop runs all rows inside one test.
    const std::string label = std::to_string(c.start.hour) + ":" + std::to_string(c.start.minute) + "-" +
                              std::to_string(c.end.hour) + ":" + std::to_string(c.end.minute);
    if (c.key == nullptr) {
      EXPECT_TRUE(check.ok()) << label << " refused with " << check.key;
    } else {
      ASSERT_FALSE(check.ok()) << label;
      EXPECT_STREQ(check.key, c.key) << label;
      EXPECT_EQ(check.focus, c.focus) << label;
    }
  }
}

TEST(BackupPlan, RangeAndNamesFollowTheStart) {
  // 09:40:00 to 09:45:00 of a clip from 09:30:00: the stamp's hour is not
  // zero-padded.
  BackupRange r = BackupRangeOf({2024, 5, 1}, {9, 30, 0}, {9, 50, 0}, {9, 40, 0}, {9, 45, 0});
  // Offsets count from the clip's start, not from midnight: 09:40 is 10 minutes after 09:30, which
  // is 600000 ms, and 09:45 is 15 minutes, 900000 ms.
  EXPECT_EQ(r.start_ms, 600000);
  EXPECT_EQ(r.end_ms, 900000);
  // Only the time part of the stamp changes here; the text before and after the stamp is kept.
  // Hour 9 makes it five digits long, 94000.
  EXPECT_EQ(BackupFileName("1_20240501-093000_BUS.avi", r.start_day, {9, 40, 0}), "1_20240501-94000_BUS.avi");
  EXPECT_EQ(BackupDayFolder("/b", r.start_day), "/b/20240501");
  // Across midnight, hour 0 lies on the following day (and the month's end).
  r = BackupRangeOf({2024, 12, 31}, {23, 50, 0}, {0, 20, 0}, {0, 5, 0}, {0, 10, 0});
  // From 23:50 to 00:05 is 10 minutes up to midnight plus 5 after it, so 900000 ms; 00:10 is 5
  // minutes later, 1200000 ms. The start day rolls over day, month and year together.
  EXPECT_EQ(r.start_ms, 900000);
  EXPECT_EQ(r.end_ms, 1200000);
  EXPECT_EQ(BackupDayFolder("/b", r.start_day), "/b/20250101");
  // Both at the clip start: 0 to 0, the whole file.
  r = BackupRangeOf({2024, 5, 1}, {9, 30, 0}, {9, 50, 0}, {9, 30, 0}, {9, 30, 0});
  EXPECT_EQ(r.start_ms, 0);
  EXPECT_EQ(r.end_ms, 0);
  // Names shorter than the stamp, folders, extensions.
  EXPECT_EQ(BackupFileName("ab", {2024, 5, 1}, {0, 0, 5}), "ab20240501-00005");
  // Both separators must be understood, since record paths come as network shares with backslashes
  // as well as with forward slashes.
  EXPECT_EQ(FileNameOf("\\\\10.0.0.1\\share\\a\\x.avi"), "x.avi");
  EXPECT_EQ(FileNameOf("/r/2024/y.avi"), "y.avi");
  // The dot in the folder a.b must not be taken for an extension; only a dot in the last path part
  // counts.
  EXPECT_EQ(WithoutExtension("/r/a.b/name"), "/r/a.b/name");
  EXPECT_EQ(WithoutExtension("/r/a.b/name.avi"), "/r/a.b/name");
  const TimeOfDay t = TimeOfColumn("09:41:07");
  EXPECT_EQ(t.Seconds(), 9 * 3600 + 41 * 60 + 7);
  // The date text has no zero padding. Folding the three fields into one number, 2024 * 10000 + 5
  // * 100 + 1, checks them in a single comparison.
  const CalendarDay d = DayOfDateText("2024-5-1");
  EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20240501);
}

TEST(BackupPlan, BackupNotesReuseTheFilesSection) {
  // Two files share one BackUp.ini in their folder. Each gets a numbered section, and sum in
  // FILENUM holds the number of sections.
  TempFolder dir;
  const std::string a = dir / "20240501/a_d.avi";
  const std::string b = dir / "20240501/b.avi";
  fs::create_directories(dir / "20240501");
  WriteBackupNote(a, "first");
  WriteBackupNote(b, "\xB1\xB8\xD7\xA2");  // 8-bit note
  // The second note for the same file must overwrite FILE01 instead of adding FILE03, so the sum
  // below stays at 2.
  WriteBackupNote(a, "again");
  // This object is also used after the later write and must then report 3, so reading through it
  // has to reflect the file's current state.
  const CIniFile ini(dir / "20240501/BackUp.ini");
  EXPECT_EQ(ini.GetInt("FILENUM", "sum", 0), 2);
  EXPECT_EQ(ini.GetString("FILE01", "FILENAME", ""), "a_d.avi");
  EXPECT_EQ(ini.GetString("FILE01", "FILEBACKUPINFO", ""), "again");
  EXPECT_EQ(ini.GetString("FILE02", "FILENAME", ""), "b.avi");
  EXPECT_EQ(ini.GetString("FILE02", "FILEBACKUPINFO", ""), "\xB1\xB8\xD7\xA2");
  // Names are compared exactly.
  WriteBackupNote(dir / "20240501/A_d.avi", "upper");
  EXPECT_EQ(ini.GetInt("FILENUM", "sum", 0), 3);
}

TEST(BackupPlan, EditionsChooseWhatTheDownloadCommandDoes) {
  // The three flags stand for different ways to run the download command, and no row sets more
  // than one of them. The layout decides where the files go.
  struct Case {
    const char* key;
    bool copy_dialog, batch, by_time;
    DownloadLayout layout;
  };
  // A key that matches no edition falls back to no flags and hour folders, which is what the last
  // row, differing only in case, checks.
  const Case cases[] = {
      {"Harnwell", false, false, false, DownloadLayout::kHourFolders},
      {"Tessan", true, false, false, DownloadLayout::kHourFolders},
      {"Velstad", false, true, false, DownloadLayout::kHourFolders},
      {"Rezize_Diz", false, true, false, DownloadLayout::kHourFolders},
      {"G-Sensor", false, true, false, DownloadLayout::kHourFolders},
      {"Redarerodiz", false, false, true, DownloadLayout::kChosenFile},
      {"Rozeruvozev1", false, false, false, DownloadLayout::kFlat},
      {"velstad", false, false, false, DownloadLayout::kHourFolders},  // compared exactly
  };
  for (const Case& c : cases) {
    // The lookup takes the key alone, so the rows need no settings and can run in any order.
    const DownloadEdition e = DownloadEditionOf(c.key);
    EXPECT_EQ(e.copy_dialog, c.copy_dialog) << c.key;
    EXPECT_EQ(e.clip_backup_batch, c.batch) << c.key;
    EXPECT_EQ(e.copy_by_time, c.by_time) << c.key;
    EXPECT_EQ(e.layout, c.layout) << c.key;
  }
}

// ---- Conversion --------------------------------------------------------------------------

class Conversion : public testing::Test {
 protected:
  // The folder and file names hold blanks and both kinds of quotes, so a path that was split or
  // reinterpreted on its way to the converter would fail the conversion tests.
  void SetUp() override {
    staging_ = dir_ / "st'age \"x\"";
    fs::create_directories(staging_);
    fs::create_directories(dir_ / "back up");
    fixture::RecordSpec spec;
    spec.clip = fixture::ClipSpec::cif(25);
    fixture::write_record(staging_ + "/1_rec 'q'.avi", spec);
  }
  TempFolder dir_;
  std::string staging_;
};

TEST_F(Conversion, TheConverterGetsEachPathAsOneArgument) {
  // No file of these names has to exist, because only the argument list is built and nothing is
  // run.
  ConversionJob job{kFormatMpeg4Avi, "/a b/c \"d\".avi", "/f/g.avi", "/w", "ffmpeg"};
  const std::vector<std::string> argv = ConverterArguments(job);
  ASSERT_GE(argv.size(), 4u);
  EXPECT_EQ(argv[0], "ffmpeg");
  EXPECT_NE(std::find(argv.begin(), argv.end(), "/a b/c \"d\".avi"), argv.end());
  // The converter writes beside its input, under the input's name with _tp before the extension,
  // so a half-written result never carries the final name.
  EXPECT_EQ(argv.back(), "/a b/c \"d\"_tp.avi");
  job.format = kFormatMpegProgram;
  EXPECT_EQ(ConverterArguments(job).back(), "/a b/c \"d\"_tp.mpg");
  // The format decides the extension: the job still names /f/g.avi, yet the final path becomes
  // /f/g.mpg.
  EXPECT_EQ(ConversionFinalPath(job), "/f/g.mpg");
}

TEST_F(Conversion, BothFormatsEndUnderTheFinalNameAndTheStagedCopyGoes) {
  for (int format : {kFormatMpeg4Avi, kFormatMpegProgram}) {
    const std::string staged = staging_ + "/1_rec 'q'.avi";
    // The first conversion deletes the staged recording, so the second format needs it written
    // again.
    if (!fs::exists(staged)) {
      fixture::RecordSpec spec;
      spec.clip = fixture::ClipSpec::cif(25);
      fixture::write_record(staged, spec);
    }
    // The final path ends in .avi for both formats. For the program stream the conversion must
    // swap the extension itself, and the outcome reports the name really used.
    ConversionJob job{format, staged, dir_ / "back up/1_rec 'q'_d.avi", dir_.path(), "ffmpeg"};
    const ConversionOutcome outcome = RunConversion(job);
    ASSERT_EQ(outcome.result, kConversionDone) << outcome.reason;
    const std::string expected = format == kFormatMpegProgram ? dir_ / "back up/1_rec 'q'_d.mpg"
                                                              : dir_ / "back up/1_rec 'q'_d.avi";
    EXPECT_EQ(outcome.final_path, expected);
    EXPECT_GT(fs::file_size(expected), 1000u);
    EXPECT_FALSE(fs::exists(staged));
    // The _tp file must be gone as well, having become the final file.
    EXPECT_FALSE(fs::exists(ConversionOutput(job)));
    // The converter's output is a video file of that kind.
    const ProgramResult probe = RunProgram({"ffmpeg", "-nostdin", "-i", expected, "-f", "null", "-"});
    EXPECT_TRUE(probe.ok()) << probe.Reason();
  }
}

TEST_F(Conversion, AFailedConversionLeavesNothingNewAndSaysWhy) {
  const std::string staged = staging_ + "/broken.avi";
  write_file(staged, "not a recording");
  // An earlier backup already has the final name. A failed conversion must not overwrite or delete
  // it, so the final file may only be touched once the converter has delivered.
  write_file(dir_ / "back up/broken.avi", "an older file of that name");
  ConversionJob job{kFormatMpeg4Avi, staged, dir_ / "back up/broken.avi", dir_.path(), "ffmpeg"};
  const ConversionOutcome outcome = RunConversion(job);
  EXPECT_EQ(outcome.result, kConversionNoOutput);
  EXPECT_FALSE(outcome.reason.empty());
  // The staged copy is removed on failure too, which is why it is written again before the second
  // attempt.
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_FALSE(fs::exists(ConversionOutput(job)));
  EXPECT_EQ(read_file(dir_ / "back up/broken.avi"), "an older file of that name") << "an earlier backup stays";
  // A converter missing from the path.
  write_file(staged, "x");
  job.program = "no-such-converter-here";
  // With no converter process there is no converter output to quote, so the reason is a fixed
  // text.
  const ConversionOutcome missing = RunConversion(job);
  EXPECT_EQ(missing.result, kConversionNoOutput);
  EXPECT_EQ(missing.reason, "the program could not be started");
}

// ---- Disc burning ------------------------------------------------------------------------

class Burning : public testing::Test {
 protected:
  // Settings and burn state are global to the process. Both are reset before and after each test,
  // so that no staged file or drive setting leaks into the next one.
  void SetUp() override {
    Explorer() = ExplorerSettings{};
    Explorer().documents = dir_ / "docs";
    Explorer().settings_file = dir_ / "docs/Display.ini";
    fs::create_directories(dir_ / "docs");
    BurnRelease();
  }
  void TearDown() override {
    // Released while the settings still name this test's documents folder, under which the staging
    // folder lies.
    BurnRelease();
    Explorer() = ExplorerSettings{};
  }
  TempFolder dir_;
};

TEST_F(Burning, TheStagedFilesAreWrittenToTheImageAndReadBackUnchanged) {
  // The stdio: prefix makes xorriso treat an ordinary file as the drive, so the burn needs no
  // hardware.
  const std::string image = dir_ / "disc.iso";
  CIniFile(Explorer().settings_file).WriteString("Setting", "BurnDrive", "stdio:" + image);
  fs::create_directories(dir_ / "rec");
  // The large file spans 147 blocks of 2048 bytes, so the read-back covers more than one block.
  // The other name checks that quotes and blanks survive staging and burning.
  std::map<std::string, std::string> files = {
      {"1_20240501080000_BUS.avi", std::string(300000, 'a')},
      {"2 with 'quotes' and \"more\".avi", "second file"},
  };
  for (const auto& [name, contents] : files) write_file(dir_ / ("rec/" + name), contents);

  ASSERT_EQ(BurnInit(), 0);
  EXPECT_EQ(BurnDrive(), "stdio:" + image);
  for (const auto& [name, contents] : files) EXPECT_EQ(BurnAddFile(dir_ / ("rec/" + name)), 0) << name;
  // Refused files must not disturb the two already staged: neither the missing file nor the
  // overlong path may appear in the count below.
  EXPECT_EQ(BurnAddFile(dir_ / "rec/missing.avi"), -1);
  EXPECT_EQ(BurnAddFile(std::string(300, 'p')), -1) << "longer than 260";
  EXPECT_EQ(BurnStagedPaths().size(), 2u);
  ASSERT_EQ(BurnStart(), 0) << BurnLastError();
  EXPECT_TRUE(fs::is_empty(dir_ / "docs/SDFile/BurnArea")) << "the staging folder is emptied";
  EXPECT_EQ(BurnClearStaging(), -1) << "nothing left to delete";
  EXPECT_EQ(BurnRelease(), 0);
  // The second release reports -1 because the first one already dropped the state.
  EXPECT_EQ(BurnRelease(), -1);

  const std::string out = dir_ / "out";
  fs::create_directories(out);
  // Extraction from an image to disk is off by default in xorriso, and -osirrox on permits it.
  const ProgramResult extract =
      RunProgram({"xorriso", "-osirrox", "on", "-indev", "stdio:" + image, "-extract", "/", out});
  ASSERT_TRUE(extract.ok()) << extract.Reason();
  size_t found = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    ++found;
    const std::string name = entry.path().filename().string();
    // Must stop before the lookup below: indexing the map with an unknown name would insert an
    // empty entry and raise the size that the final count is compared with.
    ASSERT_TRUE(files.count(name)) << name;
    EXPECT_EQ(read_file(entry.path().string()), files[name]) << name;
  }
  // The loop only checks files that are on the disc; this count catches one that is missing from
  // it.
  EXPECT_EQ(found, files.size());
}

// Files of one name from two folders stay apart on the disc; the read-back
// compares the disc with what was staged, so a staged file gone from the
// staging folder before the burn fails it.
TEST_F(Burning, FilesOfOneNameStayApartAndTheReadBackComparesWhatWasStaged) {
  CIniFile(Explorer().settings_file).WriteString("Setting", "BurnDrive", "stdio:" + (dir_ / "disc.iso"));
  const std::string first = dir_ / "day 1/1_x.avi";
  const std::string second = dir_ / "day 2/1_x.avi";
  write_file(first, "first day");
  write_file(second, "the second day");
  // BurnInit was not called and the set-up released any state, so adding a file has to create the
  // state by itself.
  ASSERT_EQ(BurnAddFile(first), 0);
  ASSERT_EQ(BurnAddFile(second), 0);
  ASSERT_EQ(BurnStart(), 0) << BurnLastError();
  const std::string out = dir_ / "out";
  fs::create_directories(out);
  ASSERT_TRUE(RunProgram({"xorriso", "-osirrox", "on", "-indev", "stdio:" + (dir_ / "disc.iso"), "-extract", "/", out})
                  .ok());
  std::map<std::string, std::string> burnt;
  for (const auto& entry : fs::directory_iterator(out)) {
    burnt[entry.path().filename().string()] = read_file(entry.path().string());
  }
  // The second file gets (2) before its extension. Comparing whole maps checks names, contents and
  // the number of files at once.
  EXPECT_EQ(burnt, (std::map<std::string, std::string>{{"1_x.avi", "first day"}, {"1_x(2).avi", "the second day"}}));

  // Drops the first burn's state before the setting names a second image, so the failing burn
  // starts with neither old staged files nor the old disc.
  ASSERT_EQ(BurnRelease(), 0);
  CIniFile(Explorer().settings_file).WriteString("Setting", "BurnDrive", "stdio:" + (dir_ / "disc2.iso"));
  ASSERT_EQ(BurnAddFile(first), 0);
  write_file(dir_ / "rec/2.avi", "two");
  ASSERT_EQ(BurnAddFile(dir_ / "rec/2.avi"), 0);
  ASSERT_EQ(BurnStagedPaths().size(), 2u);
  // Removes the staged copy, not its source rec/2.avi, which stays in place. The burn must
  // therefore notice the gap in the staging folder itself.
  fs::remove(BurnStagedPaths()[1]);
  EXPECT_EQ(BurnStart(), -1);
  EXPECT_FALSE(BurnLastError().empty());
}

TEST_F(Burning, WithoutADriveNothingStarts) {
  // No drive set and none that xorriso finds here.
  EXPECT_EQ(BurnInit(), -1);
  // A failed start must leave no half-made state behind, so the calls below find nothing to burn
  // or clear.
  EXPECT_FALSE(BurnStateExists());
  EXPECT_EQ(BurnStart(), -1);
  EXPECT_EQ(BurnClearStaging(), -1);
  // A drive that cannot be written fails the burn, and the state stays.
  CIniFile(Explorer().settings_file).WriteString("Setting", "BurnDrive", "stdio:/proc/no/such/disc.iso");
  write_file(dir_ / "f.avi", "x");
  // Adding succeeds even with an unusable drive, because the failure is only expected once the
  // burn tries to write.
  ASSERT_EQ(BurnAddFile(dir_ / "f.avi"), 0);
  EXPECT_EQ(BurnStart(), -1);
  EXPECT_TRUE(BurnStateExists());
  EXPECT_FALSE(BurnLastError().empty());
  // Unlike a successful burn, which empties the staging folder, a failed one keeps the staged
  // file.
  EXPECT_EQ(BurnStagedPaths().size(), 1u);
}

// ---- Download run -----------------------------------------------------------------------

// A scripted device library: headers by path, the typed password, the
// fetches started and their positions.
struct Script {
  // Holds what the scripted calls answer and what they were given. A path without an entry in
  // headers counts as unreadable.
  std::map<std::string, RecordHeaderInfo> headers;
  std::string password = "pw";
  struct Fetch {
    std::string remote, local;
    std::array<uint8_t, 16> option;
  };
  std::vector<Fetch> fetches;
  std::map<int32_t, int32_t> positions;
  std::vector<int32_t> stopped;
  // Handles run upwards from 10, so a test's first fetch is 10 and its second 11. The poll tests
  // set positions by these numbers.
  int32_t next_handle = 10;
  std::vector<CopyByTimeCond> copies;
};
// The scripted calls capture nothing and find their data through this pointer, so it must be set
// before any of them runs.
Script* script = nullptr;

DownloadCalls ScriptedCalls() {
  DownloadCalls c;
  c.record_header = [](const char* path, RecordHeaderInfo* info) -> int32_t {
    // An unknown path returns 0 and leaves the caller's structure untouched.
    const auto it = script->headers.find(path);
    if (it == script->headers.end()) return 0;
    *info = it->second;
    return 1;
  };
  c.check_password = [](const char*, const char* typed) -> int32_t { return script->password == typed ? 1 : 0; };
  c.get_file = [](int32_t, const char* remote, const char* local, const uint8_t* option) -> int32_t {
    Script::Fetch f{remote, local, {}};
    // The option is read as a block of exactly 16 bytes, so the caller must supply at least that
    // many.
    std::memcpy(f.option.data(), option, 16);
    script->fetches.push_back(f);
    return script->next_handle++;
  };
  // A handle the test did not mention gets a map entry of 0, meaning no progress yet, so it keeps
  // running.
  c.download_pos = [](int32_t h) -> int32_t { return script->positions[h]; };
  c.stop_get_file = [](int32_t h) { script->stopped.push_back(h); };
  c.copy_by_time = [](int32_t, const char*, const CopyByTimeCond* cond) -> int32_t {
    // Copies the condition, because the pointer need not outlive the call. The fixed handle 77
    // cannot be confused with the first fetch handles.
    script->copies.push_back(*cond);
    return 77;
  };
  c.copy_by_time_progress = [](int32_t) -> int32_t { return 100; };
  c.stop_copy_by_time = [](int32_t h) { script->stopped.push_back(h); };
  return c;
}

struct RecordingUi : DownloadRunUi {
  std::vector<std::string> messages;
  int password_questions = 0;
  // By default the question is answered with deciphering on and the password that the script
  // accepts. An empty optional stands for a cancelled question.
  std::optional<BackupPasswordAnswer> answer = BackupPasswordAnswer{true, "pw"};
  int panel_shown = 0;
  void Message(const char* key) override { messages.push_back(key); }
  std::optional<BackupPasswordAnswer> AskBackupPassword() override {
    ++password_questions;
    return answer;
  }
  std::string AskSavePath(const std::string&) override { return {}; }
  void ShowDownloadPanel() override { ++panel_shown; }
  void ShowRunningDownloads() override {}
};

// Keeps the last text for each row, and remembers which group is showing because the poll asks for
// it through PanelMode.
struct RecordingPanel : DownloadPanelView {
  int mode = kGroupInProgress;
  std::map<int, std::string> progress;
  int finished_shown = 0;
  int PanelMode() const override { return mode; }
  void SetProgressText(int row, const std::string& text) override { progress[row] = text; }
  void ShowRunningDownloads() override { mode = kGroupInProgress; }
  void ShowFinishedDownloads() override {
    mode = kGroupCompleted;
    ++finished_shown;
  }
};

// The path and bus number are cut to their fixed arrays and stay terminated. The clip runs ten
// minutes from the given hour on 2024-05-01, so hour 8 leads to the folder 2024050108.
ListedRow Row(const std::string& path, int hour, bool alarm = false) {
  ListedRow row;
  std::snprintf(row.record.path, sizeof row.record.path, "%s", path.c_str());
  const int32_t start[6] = {2024, 5, 1, hour, 0, 0};
  const int32_t end[6] = {2024, 5, 1, hour, 10, 0};
  std::memcpy(row.record.start, start, sizeof start);
  std::memcpy(row.record.end, end, sizeof end);
  row.record.fileSize = 1048576;
  std::snprintf(row.record.busNumber, sizeof row.record.busNumber, "%s", "BUS-0001");
  row.record.fileType = 2;
  row.record.standard = alarm ? 1 : 0;
  return row;
}

// The tests use end flag 2 for a finished record and 0 for one that has to be skipped. The
// remaining fields are zero.
RecordHeaderInfo Header(uint8_t end_flag, bool protected_record) {
  RecordHeaderInfo h{};
  h.endFlag = end_flag;
  h.protection = protected_record ? 1 : 0;
  return h;
}

class DownloadRun : public testing::Test {
 protected:
  // Each test gets a fresh script. The pointer is cleared afterwards so that it does not outlive
  // the fixture it points into.
  void SetUp() override { script = &s_; }
  void TearDown() override { script = nullptr; }
  Script s_;
  TempFolder dir_;
  // Built from dir_, so it has to stay declared after it.
  std::string root_ = dir_ / "bk";
};

TEST_F(DownloadRun, ThePasswordIsAskedOnceAndTheDecipheredNamesEndInD) {
  s_.headers = {{"/r/a.avi", Header(2, false)}, {"/r/b.avi", Header(2, true)}, {"/r/c.avi", Header(2, true)}};
  ExplorerDownloads downloads(ScriptedCalls());
  RecordingUi ui;
  downloads.RunDownload({Row("/r/a.avi", 8), Row("/r/b.avi", 9, true), Row("/r/c.avi", 9)}, nullptr, 5, root_,
                        DownloadLayout::kHourFolders, ui);
  // Two protected rows follow each other but the answer to the first serves both, so the run has
  // to carry the choice and the password along.
  EXPECT_EQ(ui.password_questions, 1);
  ASSERT_EQ(s_.fetches.size(), 3u);
  const std::string base = root_ + "/SDFile/Record";
  EXPECT_EQ(s_.fetches[0].local, base + "/2024050108/a.avi");
  // The mark goes before the extension, and the hour folder comes from the record's start hour: 9
  // on 2024-05-01 gives 2024050109.
  EXPECT_EQ(s_.fetches[1].local, base + "/2024050109/b_d.avi");
  EXPECT_EQ(s_.fetches[2].local, base + "/2024050109/c_d.avi");
  EXPECT_TRUE(fs::is_directory(base + "/2024050109"));
  // The option: decipher flag, the typed password zero-padded, 0.
  const std::array<uint8_t, 16> option{1, 0, 0, 0, 'p', 'w', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(s_.fetches[1].option, option);
  EXPECT_EQ(s_.fetches[0].option[0], 0) << "the first row went before the choice";
  EXPECT_TRUE(downloads.DecryptChoice()) << "kept for the next run";
  // The table's entries.
  const std::vector<IndexedTask> running = downloads.Tables().Snapshot(kGroupInProgress);
  ASSERT_EQ(running.size(), 3u);
  EXPECT_EQ(running[1].task.recordPath, "/r/b.avi");
  EXPECT_EQ(running[1].task.type, 1);
  EXPECT_EQ(running[1].task.channel, 2);
  EXPECT_EQ(running[1].task.busNumber, "BUS-0001");
  // The table keeps the handle that the library returned for this row's fetch, the second one,
  // hence 11.
  EXPECT_EQ(running[1].task.downloadHandle, 11);
  EXPECT_EQ(running[1].task.localPath, base + "/2024050109/b_d.avi");

  // A wrong password ends the next run; a cancelled question too.
  s_.password = "other";
  RecordingUi wrong;
  // The protected record comes first and the plain one second. The fetch count staying at 3 shows
  // that the refusal ends the whole run, not just the row.
  downloads.RunDownload({Row("/r/b.avi", 9), Row("/r/a.avi", 8)}, nullptr, 5, root_, DownloadLayout::kFlat,
                        wrong);
  EXPECT_EQ(wrong.messages, std::vector<std::string>{"IDS_Play_Password_Error"});
  EXPECT_EQ(s_.fetches.size(), 3u);
  RecordingUi cancelled;
  cancelled.answer.reset();
  downloads.RunDownload({Row("/r/c.avi", 9), Row("/r/a.avi", 8)}, nullptr, 5, root_, DownloadLayout::kFlat,
                        cancelled);
  EXPECT_EQ(s_.fetches.size(), 3u);
}

TEST_F(DownloadRun, IncompleteRecordsAreSkippedAndFullTablesRefuse) {
  s_.headers = {{"/r/a.avi", Header(0, false)}, {"/r/b.avi", Header(2, false)}};
  ExplorerDownloads downloads(ScriptedCalls());
  RecordingUi ui;
  // A record without its end time, and one whose header cannot be read.
  downloads.RunDownload({Row("/r/a.avi", 8), Row("/r/none.avi", 8), Row("/r/b.avi", 8)}, nullptr, 5, root_,
                        DownloadLayout::kFlat, ui);
  // Both bad rows produce the same message, one each, and the run still goes on to b.avi.
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"IDS_FileWrongToBackup", "IDS_FileWrongToBackup"}));
  ASSERT_EQ(s_.fetches.size(), 1u);
  EXPECT_EQ(s_.fetches[0].local, root_ + "/b.avi");

  // All 1024 running.
  for (int i = 1; i < kDownloadTaskSlots; ++i) downloads.Tables().Claim(DownloadTask{});
  // The loop above starts at 1 because b.avi still occupies a slot, so 1023 claims fill the 1024.
  RecordingUi full;
  downloads.RunDownload({Row("/r/b.avi", 8)}, nullptr, 5, root_, DownloadLayout::kFlat, full);
  EXPECT_EQ(full.messages, std::vector<std::string>{"IDS_FileList_Max10FileDownload"});
  // The full table is noticed before the library is asked, so no fetch starts without an entry to
  // track it.
  EXPECT_EQ(s_.fetches.size(), 1u);
}

TEST_F(DownloadRun, ARefusedDownloadFreesItsEntry) {
  s_.headers = {{"/r/b.avi", Header(2, false)}};
  DownloadCalls calls = ScriptedCalls();
  // Only the fetch is replaced, and its negative handle means that the library refused the
  // download.
  calls.get_file = [](int32_t, const char*, const char*, const uint8_t*) -> int32_t { return -1; };
  ExplorerDownloads downloads(calls);
  RecordingUi ui;
  downloads.RunDownload({Row("/r/b.avi", 8), Row("/r/b.avi", 8)}, nullptr, 5, root_, DownloadLayout::kFlat, ui);
  // The entry must be given back on refusal, otherwise refused downloads would gradually use up
  // the table.
  EXPECT_EQ(downloads.Tables().ActiveCount(), 0);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ui.panel_shown, 1) << "the run ended at the first refusal";
}

TEST_F(DownloadRun, ThePollMovesFinishedDownloadsAndShowsThemAt100) {
  s_.headers = {{"/r/a.avi", Header(2, false)}, {"/r/b.avi", Header(2, false)}};
  ExplorerDownloads downloads(ScriptedCalls());
  RecordingUi ui;
  downloads.RunDownload({Row("/r/a.avi", 8), Row("/r/b.avi", 8)}, nullptr, 5, root_, DownloadLayout::kFlat, ui);
  RecordingPanel panel;
  // Handle 11 stands at 0, and a position of 0 writes no text, so only row 0 appears below.
  s_.positions = {{10, 40}, {11, 0}};
  downloads.PollDownloads(panel);
  EXPECT_EQ(panel.progress, (std::map<int, std::string>{{0, "40%"}}));
  s_.positions = {{10, 100}, {11, 101}};  // above 100: ignored, stays running
  downloads.PollDownloads(panel);
  // A finished download is stopped to release its handle before it moves to the completed group.
  // Handle 11 at 101 is neither stopped nor moved.
  EXPECT_EQ(s_.stopped, std::vector<int32_t>{10});
  EXPECT_EQ(downloads.Tables().CompletedCount(), 1);
  // The view only switches to the finished group once nothing is running any more, and handle 11
  // still is.
  EXPECT_EQ(panel.finished_shown, 0);
  s_.positions = {{11, 100}};
  panel.progress.clear();
  downloads.PollDownloads(panel);
  EXPECT_EQ(downloads.Tables().ActiveCount(), 0);
  EXPECT_EQ(panel.finished_shown, 1);
  // Row numbers now refer to the finished group, where both downloads show 100%, although only the
  // second ended in this poll.
  EXPECT_EQ(panel.progress, (std::map<int, std::string>{{0, "100%"}, {1, "100%"}}));
  const std::vector<IndexedTask> finished = downloads.Tables().Snapshot(kGroupCompleted);
  ASSERT_EQ(finished.size(), 2u);
  EXPECT_EQ(finished[0].task.recordPath, "/r/a.avi");

  // A failed download is stopped and leaves the running entries.
  downloads.RunDownload({Row("/r/a.avi", 8)}, nullptr, 5, root_, DownloadLayout::kFlat, ui);
  ASSERT_EQ(downloads.Tables().ActiveCount(), 1);
  // The third fetch of this script has handle 12, since handles are not reused.
  s_.positions = {{12, NET_DVR_DOWNLOAD_FAILED}};
  // The last poll switched the panel to the finished group, so it is set back to follow the
  // running ones.
  panel.mode = kGroupInProgress;
  downloads.PollDownloads(panel);
  EXPECT_EQ(downloads.Tables().ActiveCount(), 0);
  EXPECT_EQ(s_.stopped.back(), 12);
  // Still 2, so a failed download does not slip in among the completed ones.
  EXPECT_EQ(downloads.Tables().CompletedCount(), 2);
}

TEST_F(DownloadRun, ACopyByTimeIsHandedOnAsChosen) {
  ExplorerDownloads downloads(ScriptedCalls());
  RecordingUi ui;
  const CopyByTimeCond cond{2024, 5, 1, 3, 10, 0, 0, 9, 0, 0};  // start after end
  const ExplorerDownloads::CopyByTimeStart start = downloads.StartCopyByTime(5, root_, cond, ui);
  ASSERT_EQ(s_.copies.size(), 1u);
  // The reversed times, 10:00 to 09:00, must arrive unswapped and unrefused. The destination takes
  // its date folder and its name from the start time alone.
  EXPECT_EQ(s_.copies[0].startHour, 10);
  EXPECT_EQ(s_.copies[0].endHour, 9);
  EXPECT_EQ(start.destination, root_ + "/20240501/20240501-100000.avi");
  EXPECT_TRUE(fs::is_directory(root_ + "/20240501"));
  EXPECT_EQ(downloads.CopyByTimeHandle(), 77);
  RecordingPanel panel;
  downloads.PollCopyByTime(panel);
  EXPECT_EQ(panel.progress[0], "100%");
  // Progress 100 ends the copy, and a handle of 0 marks that none is running.
  EXPECT_EQ(downloads.CopyByTimeHandle(), 0);
  EXPECT_EQ(downloads.Tables().ActiveCount(), 1) << "the entry of a copy by time stays running";
}

// A copy by time whose output does not fit the backup folder (a small full
// tmpfs) ends in a negative progress: it is stopped, its handle freed, its
// entry marked failed, and the poll hands back its destination to tell.
TEST_F(DownloadRun, ACopyByTimeThatFailsIsStoppedAndMarkedFailed) {
  // The default-constructed downloads below use the real library, so the scripted data is
  // detached.
  script = nullptr;
  const std::string folder = dir_ / "records";
  fixture::TreeSpec tree;
  tree.days = 1;
  tree.channels = 1;
  tree.hours = 1;
  // The records need real contents here, because a header alone could fit the small file system.
  tree.header_only = false;
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(folder, tree);
  ASSERT_FALSE(files.empty());
  ASSERT_EQ(NET_DVR_Init(), 1);
  const int32_t login = NET_DVR_Login_Path(folder.c_str());
  ASSERT_GT(login, 0);
  testsupport::SmallTmpfs full(root_, 8192);
  ASSERT_TRUE(full.ok()) << full.failure();
  // Checks the test's own premise: the source must be larger than the 8192 bytes available, or the
  // copy might succeed.
  ASSERT_LT(8192u, fs::file_size(files.front().path));
  ExplorerDownloads downloads;
  RecordingUi ui;
  // Covers midnight to 23:59:59 of the tree's day, so its records fall inside whatever hour they
  // start at.
  const CopyByTimeCond cond{tree.year, tree.month, tree.day, 1, 0, 0, 0, 23, 59, 59};
  const ExplorerDownloads::CopyByTimeStart start = downloads.StartCopyByTime(login, root_, cond, ui);
  ASSERT_GT(start.handle, 0);
  RecordingPanel panel;
  std::optional<std::string> failed;
  // The copy runs on while the test polls, so the failure may show only after several polls.
  ASSERT_TRUE(testsupport::eventually(
      [&] {
        failed = downloads.PollCopyByTime(panel);
        return failed.has_value();
      },
      std::chrono::seconds(60)));
  EXPECT_EQ(*failed, start.destination);
  EXPECT_EQ(downloads.CopyByTimeHandle(), 0);
  EXPECT_EQ(NET_DVR_GetCopyAviFileByTimeProgress(start.handle), -1) << "the handle is freed";
  EXPECT_EQ(downloads.Tables().ActiveCount(), 0);
  // The failed entry can still be looked up by its index although it no longer counts as active.
  const std::optional<DownloadTask> entry = downloads.Tables().InProgress(start.entry);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->state, kTaskFailed);
  // The negative progress is an error code and must not reach the panel as a percentage.
  for (const auto& [row, text] : panel.progress) EXPECT_NE(text.front(), '-') << "row " << row << ": " << text;
  // The handle was already 0 after the failing poll, so a further poll has nothing to report.
  EXPECT_FALSE(downloads.PollCopyByTime(panel)) << "told once";
  // The partial output must be removed, so that it cannot be taken for a finished copy.
  EXPECT_FALSE(fs::exists(start.destination));
  NET_DVR_Logout(login);
}

// The device library's own fetch over a record folder.
TEST_F(DownloadRun, ARecordFolderDownloadsThroughTheLibrary) {
  script = nullptr;
  const std::string folder = dir_ / "records";
  fixture::TreeSpec tree;
  tree.days = 1;
  tree.channels = 1;
  tree.hours = 1;
  tree.header_only = false;
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(folder, tree);
  ASSERT_FALSE(files.empty());
  ASSERT_EQ(NET_DVR_Init(), 1);
  const int32_t login = NET_DVR_Login_Path(folder.c_str());
  ASSERT_GT(login, 0);
  const std::string source = files.front().path.string();
  // The row's times are invented and need not match the record, because the flat layout does not
  // put them in the path.
  ListedRow row = Row(source, 8);
  ExplorerDownloads downloads;
  RecordingUi ui;
  // Deciphering is off so that the copy keeps its plain name and can be compared byte for byte
  // with the source.
  downloads.SetDecryptChoice(false);
  fs::create_directories(dir_ / "backup");
  downloads.RunDownload({row}, nullptr, login, dir_ / "backup", DownloadLayout::kFlat, ui);
  // The first message is only read when the check fails, and then the list is not empty.
  ASSERT_TRUE(ui.messages.empty()) << ui.messages.front();
  ASSERT_EQ(downloads.Tables().ActiveCount(), 1);
  RecordingPanel panel;
  ASSERT_TRUE(testsupport::eventually(
      [&] {
        downloads.PollDownloads(panel);
        return downloads.Tables().ActiveCount() == 0;
      },
      std::chrono::seconds(60)));
  // A failed download would also bring the active count to 0; only the completed count tells
  // success from failure.
  ASSERT_EQ(downloads.Tables().CompletedCount(), 1);
  const std::string copy = dir_ / ("backup/" + FileNameOf(source));
  EXPECT_EQ(read_file(copy), read_file(source));
}

}  // namespace
