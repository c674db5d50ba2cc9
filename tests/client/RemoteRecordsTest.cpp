// The remote file list's rules without windows: row texts, search
// conditions, where downloads go, played-time texts; the download worker and
// the progress tick against a record folder logged in through the device
// library (its fetches are real), with a fake of what the worker asks of
// the user-interface thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/unreached/RemoteRecords.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"

namespace fs = std::filesystem;
using testsupport::eventually;
using testsupport::TempFolder;

namespace {

// Zeroes the whole struct first, so that a field the caller does not set (times, protection, bus
// number) reads as zero and not as stack garbage. Only the path and the start day are filled;
// snprintf cuts a path too long for the field and still terminates it.
FileFindRecord Record(const std::string& path, int year, int month, int day) {
  FileFindRecord r;
  std::memset(&r, 0, sizeof r);
  std::snprintf(r.path, sizeof r.path, "%s", path.c_str());
  r.start[0] = year;
  r.start[1] = month;
  r.start[2] = day;
  return r;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a comparison of two results means little unless the files are known to exist.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(RemoteRecords, RowTextsConditionsTargetsAndTimes) {
  FileFindRecord r = Record("\\\\127.0.0.2\\share\\video\\2012030510\\5_20120305-101500.avi", 2012, 3, 5);
  r.start[3] = 10;
  r.start[4] = 15;
  r.end[3] = 10;
  r.end[4] = 25;
  r.end[5] = 7;
  r.fileSize = 1048576;
  r.channelMask = 2;  // channel 2
  r.fileType = kAlarmFileType;
  // The literal has 33 characters: "BUS-" and 29 digits. Copying 32 leaves out the last 9 and the
  // terminator, so the row text must stop at the field's size; it ends in ...5678.
  std::memcpy(r.busNumber, "BUS-12345678901234567890123456789", 32);  // 32 bytes, not terminated
  EXPECT_EQ(RemoteFileRowTexts(r), (std::vector<std::string>{"BUS-1234567890123456789012345678", "2", "10:15:00",
                                                              "10:25:07", "1.0 M"}));
  // The unit is 1048576 bytes, shown with one decimal: 1572864 / 1048576 = 1.5.
  EXPECT_EQ(RemoteFileSizeText(1572864), "1.5 M");
  EXPECT_EQ(RecordAlarmType(r), 1);
  r.channelMask = 1;
  r.fileType = 1;
  EXPECT_EQ(RecordChannel(r), 1);
  EXPECT_EQ(RecordAlarmType(r), 0);

  const FileFindCond cond = DaySearchCond(2012, 3, 5, 1);
  EXPECT_EQ(cond.fileType, kAlarmFileType) << "alarm records only";
  EXPECT_EQ(DaySearchCond(2012, 3, 5, 0).fileType, 0) << "every record";
  EXPECT_EQ(std::vector<int>(cond.start, cond.start + 6), (std::vector<int>{2012, 3, 5, 0, 0, 0}));
  // The last second of the day belongs to the search, so the range runs from 00:00:00 to 23:59:59
  // of the same date.
  EXPECT_EQ(std::vector<int>(cond.end, cond.end + 6), (std::vector<int>{2012, 3, 5, 23, 59, 59}));

  // A recording that starts on 2012-03-05 goes to that day's folder, under
  // its own name or, deciphered, with "_d.avi".
  EXPECT_EQ(RecordFileName(r.path), "5_20120305-101500.avi");
  const DownloadTarget plain = RemoteDownloadTarget("/backup", r, false);
  EXPECT_EQ(plain.folder, "/backup/SDFile/Record/20120305");
  EXPECT_EQ(plain.path, "/backup/SDFile/Record/20120305/5_20120305-101500.avi");
  EXPECT_EQ(RemoteDownloadTarget("/backup", r, true).path, "/backup/SDFile/Record/20120305/5_20120305-101500_d.avi");

  int y = 0, m = 0, d = 0;
  EXPECT_TRUE(ParseDayText("2024-05-01", &y, &m, &d));
  // Packs the three parts into one number, so that a single comparison checks them all: 2024 *
  // 10000 + 5 * 100 + 1.
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240501);
  EXPECT_FALSE(ParseDayText("", &y, &m, &d));

  // The argument is in milliseconds: 125000 is 125 s, or 2 min 5 s.
  EXPECT_EQ(PlayTimeText(125000), "02:05");
  EXPECT_EQ(PlayTimeText(0), "00:00");
  // One millisecond short of an hour. The fraction is dropped, not rounded up, or this would read
  // as a full 60 minutes.
  EXPECT_EQ(PlayTimeText(3599999), "59:59");
}

// What the worker asks of the user-interface thread, kept.
class FakeUi final : public RemoteDownloadUi {
 public:
  // Left empty, it stands for a prompt the user cancelled; a test sets it beforehand to answer.
  std::optional<SaveChoiceAnswer> answer;
  int asked = 0;
  std::vector<std::string> messages, logs;
  std::vector<int> groups;

  std::optional<SaveChoiceAnswer> AskBackupPassword(std::stop_token) override {
    ++asked;
    return answer;
  }
  void ShowMessage(const char* key) override { messages.emplace_back(key); }
  void ShowDownloadGroup(int group) override { groups.push_back(group); }
  void WriteLog(const std::string&, const std::string& text) override { logs.push_back(text); }
  // Returns at once, so a run in these tests never waits here.
  bool Pause(int, std::stop_token) override { return true; }
};

// Stands in for the download page. Filling or showing a group both change the mode that ListMode
// reports back to the next tick, so after the ticks the mode tells which group was shown last.
class ProgressView final : public DownloadProgressView {
 public:
  int mode = kGroupInProgress;
  std::map<int, std::string> texts;
  int ListMode() const override { return mode; }
  void FillList(int group) override { mode = group; }
  void ShowGroup(int group) override { mode = group; }
  void SetProgressText(int index, const std::string& text) override { texts[index] = text; }
  void SetAllProgressTexts(const std::string&) override {}
};

class RemoteDownload : public testing::Test {
 protected:
  // The order matters: the record tree must exist before the login opens its folder, and the
  // search needs the login. A failed ASSERT leaves SetUp early and gtest then skips the test body,
  // so the tests can rely on two plain records and one protected.
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    ASSERT_EQ(NET_DVR_Init(), 1);
    fixture::TreeSpec spec;
    spec.year = 2024;
    spec.month = 5;
    spec.day = 1;
    spec.days = 1;
    spec.channels = 1;
    spec.hours = 1;
    // One day, one channel and one hour of three files gives the three files checked below.
    spec.files_per_hour = 3;
    spec.header_only = false;
    spec.protect_every = 3;  // the third is protected
    spec.record.password = "pw123456";
    files_ = fixture::write_record_tree(dir_ / "records", spec);
    ASSERT_EQ(files_.size(), 3u);
    login_ = NET_DVR_Login_Path((dir_ / "records").c_str());
    ASSERT_GT(login_, 0);
    for (const FileFindRecord& r : SearchDay(login_, 2024, 5, 1, 0)) (r.protection != 0 ? locked_ : found_).push_back(r);
    ASSERT_EQ(found_.size(), 2u);
    ASSERT_EQ(locked_.size(), 1u);
  }
  void TearDown() override {
    // TearDown also runs after a SetUp that stopped early, when there may be no login to end.
    if (login_ > 0) NET_DVR_Logout(login_);
  }

  // Ticks until no entry is downloading.
  void RunTicks(ProgressView* view, std::vector<std::string>* logs) {
    // The tick comes before the check, so at least one runs even if nothing is active by then.
    // Running out of time is reported, but the test goes on to its own checks.
    EXPECT_TRUE(eventually([&] {
      DownloadProgressTick(tables_, view, [&](const std::string&, const std::string& t) { logs->push_back(t); });
      return tables_.ActiveCount() == 0;
    }));
  }

  RemoteDownloadJob Job(std::vector<FileFindRecord> records) {
    RemoteDownloadJob job;
    job.login = login_;
    job.bus_name = "BUS1";
    job.backup_root = dir_ / "backup";
    job.records = std::move(records);
    return job;
  }

  TempFolder dir_;
  int32_t login_ = 0;
  std::vector<fixture::TreeFile> files_;
  std::vector<FileFindRecord> found_;   // plain records
  std::vector<FileFindRecord> locked_;  // the protected one
  // gtest builds a new fixture for each test, so every test starts with empty tables.
  DownloadTaskTables tables_;
};

TEST_F(RemoteDownload, TwoFilesArriveWholeInTheirDayFolderAndCompleteTheirTasks) {
  FakeUi ui;
  RunRemoteDownload(Job({found_[0], found_[1]}), ui, tables_, {});
  EXPECT_EQ(ui.asked, 0) << "no protected record";
  EXPECT_EQ(ui.groups, (std::vector<int>{kGroupInProgress, kGroupInProgress}));
  ASSERT_EQ(ui.logs.size(), 2u);
  EXPECT_NE(ui.logs[0].find(found_[0].path), std::string::npos);
  ProgressView view;
  std::vector<std::string> logs;
  RunTicks(&view, &logs);
  EXPECT_EQ(tables_.CompletedCount(), 2);
  EXPECT_EQ(view.mode, kGroupCompleted) << "the last one done shows the completed group";
  EXPECT_EQ(logs.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const fs::path copy = fs::path(dir_ / "backup/SDFile/Record/20240501") / RecordFileName(found_[i].path);
    // Checked before the contents, since two unreadable files would compare as equal.
    ASSERT_TRUE(fs::exists(copy)) << copy;
    EXPECT_EQ(ReadAll(copy), ReadAll(found_[i].path)) << "byte for byte";
    const std::vector<IndexedTask> done = tables_.Snapshot(kGroupCompleted);
    // Searches the whole group, so the order in which the two fetches finish does not matter.
    EXPECT_TRUE(std::any_of(done.begin(), done.end(), [&](const IndexedTask& t) {
      return t.task.localPath == copy.string() && t.task.recordPath == found_[i].path;
    })) << "the task knows where its file went";
  }
}

TEST_F(RemoteDownload, AProtectedRecordAsksOnceAndAWrongPasswordEndsTheRun) {
  // The choice outlives the fixture, so it is set to a known value before the first run.
  SetRemoteDecipherChoice(0);
  // Cancelled: the run ends before the protected record's task.
  FakeUi cancelled;
  // The protected record comes first, so an ended run shows in the plain one behind it never
  // starting. This run and the next leave the tables empty, which lets the count of 2 further down
  // belong to the last run alone.
  RunRemoteDownload(Job({locked_[0], found_[0]}), cancelled, tables_, {});
  EXPECT_EQ(cancelled.asked, 1);
  EXPECT_EQ(tables_.ActiveCount(), 0);
  EXPECT_TRUE(cancelled.groups.empty());

  // A wrong password with the decipher choice: the message, nothing more.
  FakeUi wrong;
  wrong.answer = SaveChoiceAnswer{1, "nothere"};
  RunRemoteDownload(Job({locked_[0], found_[0]}), wrong, tables_, {});
  EXPECT_EQ(wrong.messages, (std::vector<std::string>{"IDS_Play_Password_Error"}));
  EXPECT_EQ(tables_.ActiveCount(), 0);

  // The right one: the protected record and the plain one after it both
  // deciphered ("_d.avi"): the choice is the process's.
  FakeUi right;
  right.answer = SaveChoiceAnswer{1, "pw123456"};
  RunRemoteDownload(Job({locked_[0], found_[0]}), right, tables_, {});
  EXPECT_EQ(right.asked, 1);
  EXPECT_TRUE(right.messages.empty());
  ProgressView view;
  std::vector<std::string> logs;
  RunTicks(&view, &logs);
  EXPECT_EQ(tables_.CompletedCount(), 2);
  const fs::path day = fs::path(dir_ / "backup/SDFile/Record/20240501");
  for (const FileFindRecord* r : {&locked_[0], &found_[0]}) {
    std::string name = RecordFileName(r->path);
    // Cuts the name at its last dot: "a.avi" becomes "a_d.avi".
    name = name.substr(0, name.rfind('.')) + "_d.avi";
    ASSERT_TRUE(fs::exists(day / name)) << name;
    RecordHeaderInfo header{};
    ASSERT_EQ(NET_DVR_RecordInfoHeader((day / name).c_str(), &header), 1);
    EXPECT_EQ(header.protection, 0) << "deciphered";
  }
  // Put back, or later tests in this process would start with the decipher choice.
  SetRemoteDecipherChoice(0);
}

TEST_F(RemoteDownload, AFetchThatFailsMarksItsTaskFailed) {
  // The backup root is a file: nothing can be written under it.
  std::ofstream(dir_ / "root-file") << "x";
  FakeUi ui;
  RemoteDownloadJob job = Job({found_[0]});
  job.backup_root = dir_ / "root-file";
  RunRemoteDownload(job, ui, tables_, {});
  ASSERT_EQ(ui.groups.size(), 1u) << "the fetch started";
  ProgressView view;
  std::vector<std::string> logs;
  RunTicks(&view, &logs);
  // A failed task no longer counts as active, which is what ends the ticks, yet it keeps its place
  // in the in-progress group with its handle cleared.
  const std::vector<IndexedTask> listed = tables_.Snapshot(kGroupInProgress);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].task.state, kTaskFailed);
  EXPECT_EQ(listed[0].task.downloadHandle, 0);
  EXPECT_EQ(tables_.CompletedCount(), 0);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(logs[0].find(found_[0].path), std::string::npos);

  // A record whose header has no end time is skipped with its message.
  FileFindRecord broken = found_[0];
  // Only the path changes; the day and the other fields stay those of a valid record, so the skip
  // comes from the file, which does not exist.
  std::snprintf(broken.path, sizeof broken.path, "%s", (dir_ / "missing.avi").c_str());
  FakeUi skip;
  RunRemoteDownload(Job({broken}), skip, tables_, {});
  EXPECT_EQ(skip.messages, (std::vector<std::string>{"IDS_FileWrongToBackup"}));
}

TEST_F(RemoteDownload, AFullTableRefusesTheDownload) {
  DownloadTask busy;
  // Takes the slots in order, from 0 up, with no fetch behind them, so the run below finds none
  // free.
  for (int i = 0; i < kDownloadTaskSlots; ++i) ASSERT_EQ(tables_.Claim(busy), i);
  FakeUi ui;
  RunRemoteDownload(Job({found_[0]}), ui, tables_, {});
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"IDS_FileList_Max10FileDownload"}));
}

}  // namespace
