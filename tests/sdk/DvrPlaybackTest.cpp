// Playback and record searches through the exports: record files played
// into a memory target on a hand-moved clock, steered by the control codes;
// the searches of a record-folder login. The same exports over a recorder's
// share run in DvrShareTest.cpp against a real smbd.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sdk/LoopbackNet.h"
#include "sdk/device/DvrPlayback.h"
#include "sdk/frame/SdkState.h"
#include "sdk/record/aviinfo.h"
#include "sdk/util/TimeScale.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "support/ManualTime.h"
#include "support/MemoryVideoTarget.h"
#include "tests/sdk/PlayerTestUtil.h"

namespace {

namespace fs = std::filesystem;
using namespace record_test;
using namespace player_test;
using testsupport::eventually;

constexpr SolWindowHandle kWindow = 0x7401;
constexpr int32_t kUntouched = 3;  // a last error nothing sets

class DvrPlayback : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    ASSERT_EQ(NET_DVR_Init(), 1);
    sol::playback_set_media_time(&time_);
    target_.on_present([this] {
      const MemoryVideoTarget::Picture p = target_.last();
      std::lock_guard<std::mutex> guard(lock_);
      sums_.push_back(checksum(reinterpret_cast<const uint8_t*>(p.pixels.data()), p.pixels.size() * 4));
    });
  }
  void TearDown() override {
    NET_DVR_Cleanup();
    sol::playback_set_media_time(nullptr);
    ScratchDir::TearDown();
  }

  int32_t play(const std::string& file, const PlayBackOption* option = nullptr) {
    return NET_DVR_PlayBackByName(0, file.c_str(), kWindow, option);
  }

  // The code's result, with its output in `out` (-1 when not written).
  int32_t control(int32_t handle, int32_t code, int32_t input = 0) {
    out = -1;
    return NET_DVR_PlayBackControl(handle, code, input, &out);
  }

  std::vector<uint64_t> sums() {
    std::lock_guard<std::mutex> guard(lock_);
    return sums_;
  }
  void clear_sums() {
    std::lock_guard<std::mutex> guard(lock_);
    sums_.clear();
  }

  LoopbackNet net_;
  // The engines' waits for their stages' answers are lengthened, so that a
  // loaded machine does not make them time out.
  sol::ScopedTimeScale lenient_{20.0};
  ManualTime time_;
  MemoryVideoTarget target_{kWindow, 88, 72};
  std::mutex lock_;
  std::vector<uint64_t> sums_;
  int32_t out = -1;
};

TEST_F(DvrPlayback, ControlCodesReadAndMoveThePosition) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec(10));  // 2 s, key frames every 0.4 s
  const int32_t h = play(file.path);
  ASSERT_GT(h, 0);
  // Paced on a clock that stands still: the first picture only.
  ASSERT_TRUE(target_.wait_for_count(1));
  EXPECT_EQ(control(h, PLAYBACK_GET_TOTAL_MS), 1);
  EXPECT_EQ(out, 2000);
  // The display holds the first picture or the next, due at 40 ms.
  EXPECT_EQ(control(h, PLAYBACK_GET_PLAYED_MS), 1);
  EXPECT_LE(out, 40);
  EXPECT_EQ(control(h, PLAYBACK_GET_PERCENT), 0) << "answers 0 while it writes the percentage";
  EXPECT_LE(out, 2);
  EXPECT_EQ(NET_DVR_PlayBackControl(h, PLAYBACK_GET_TOTAL_MS, 0, nullptr), 1) << "the output may be null";

  EXPECT_EQ(control(h, PLAYBACK_SEEK_MS, 2000), 0) << "not below the total";
  EXPECT_EQ(control(h, PLAYBACK_SEEK_MS, 2500), 0);
  for (int32_t code : {0, 2, 11, 15, 16, 18, 25, 29, 100}) EXPECT_EQ(control(h, code, 1), 0) << code;
  EXPECT_EQ(control(h, PLAYBACK_GET_PLAYED_MS), 1);
  EXPECT_LE(out, 40) << "nothing above moved the position";
  EXPECT_EQ(target_.count(), 1u);

  // Half of 2000 ms: the pictures after the seek come from its key frame
  // (within 400 ms of 1000) and run to the end without the clock moving.
  ASSERT_EQ(control(h, PLAYBACK_SEEK_PERCENT, 50), 1);
  ASSERT_TRUE(eventually([&] { return control(h, PLAYBACK_GET_PLAYED_MS) == 2 && out == 1960; }));
  EXPECT_EQ(control(h, PLAYBACK_GET_PERCENT), 0);
  EXPECT_EQ(out, 100) << "the end was reached";
  // From the key frame at 0.8 s or 1.2 s (and at most the four pictures
  // decoded before the seek).
  EXPECT_TRUE(target_.wait_for_count(1 + 20));
  const size_t shown = target_.count();
  EXPECT_LE(shown, 1u + 4u + 30u);

  ASSERT_EQ(control(h, PLAYBACK_SEEK_MS, 0), 1);
  ASSERT_TRUE(target_.wait_for_count(shown + 50)) << "played again from the start";

  EXPECT_EQ(NET_DVR_StopPlayBack(h), 1);
  EXPECT_EQ(NET_DVR_StopPlayBack(h), 0);
  EXPECT_EQ(control(h, PLAYBACK_GET_TOTAL_MS), 0);
  EXPECT_EQ(out, -1) << "nothing written for an invalid handle";
  EXPECT_EQ(sol::playback_count(), 0u);
}

// What the position codes report when the reader answered, and when it did
// not answer within its wait (a machine too busy to run it): the played time
// is the display's and stays known, the end and the total are the reader's.
TEST(PlaybackReport, ThePlayedTimeIsKnownAlsoWithoutTheReadersAnswer) {
  sol::PlaybackInfo info;
  info.total_ms = 2000;
  struct Case {
    int32_t code;
    bool info_ok;
    int32_t at_end, played_ms, result, output;
  };
  const Case cases[] = {
      {PLAYBACK_GET_PLAYED_MS, true, 0, 1960, 1, 1960}, {PLAYBACK_GET_PLAYED_MS, true, 1, 1960, 2, 1960},
      {PLAYBACK_GET_PLAYED_MS, false, 0, 1960, 1, 1960}, {PLAYBACK_GET_PLAYED_MS, false, 0, 0, 0, 0},
      {PLAYBACK_GET_TOTAL_MS, true, 0, 1960, 1, 2000},   {PLAYBACK_GET_TOTAL_MS, false, 0, 1960, 1, 0},
      {PLAYBACK_GET_PERCENT, true, 0, 1000, 0, 50},      {PLAYBACK_GET_PERCENT, false, 0, 1960, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << (c.info_ok ? ", answered" : ", no answer") << ", played "
                                    << c.played_ms);
    info.at_end = c.at_end;
    info.played_ms = c.played_ms;
    const sol::PlaybackReport report = sol::playback_report(c.code, c.info_ok, info);
    EXPECT_EQ(report.result, c.result);
    EXPECT_EQ(report.output, c.output);
  }
}

TEST_F(DvrPlayback, PlayPauseSpeedAndSoundCodesAnswerThePlayersResult) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  const int32_t h = play(file.path);
  ASSERT_GT(h, 0);
  struct Case {
    int32_t code, input, result;
  };
  const Case cases[] = {
      {PLAYBACK_PAUSE, 0, 1},     {PLAYBACK_STEP, 0, 1},     {PLAYBACK_PLAY, 0, 1},     {PLAYBACK_FASTER, 3, 1},
      {PLAYBACK_SLOWER, -2, 1},   {PLAYBACK_FASTER, 8, 0},   {PLAYBACK_SLOWER, -5, 0},  {PLAYBACK_NORMAL, 0, 1},
      {PLAYBACK_PLAY_AGAIN, 0, 1}, {PLAYBACK_SOUND_OFF, 0, 1}, {PLAYBACK_SOUND_ON, 0, 1}, {PLAYBACK_AUDIO_STREAM, 0, 1},
      {PLAYBACK_SCALE_MODE, 5, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(control(h, c.code, c.input), c.result) << c.code << " " << c.input;
  EXPECT_EQ(NET_DVR_StopPlayBack(h), 1);
}

TEST_F(DvrPlayback, TheOptionsPasswordIsEncipheredFirstWhenAsked) {
  const PlayBackOption typed{1, {'8', '6', '4', '2'}, 1, 3};
  sol::PlayerOpenParams p = sol::playback_open_params("a.avi", kWindow, &typed);
  const sol::DesKey key = frame_key("8642");
  EXPECT_TRUE(std::equal(key.begin(), key.end(), p.password.begin()));
  EXPECT_EQ(p.encrypted, 1);
  EXPECT_EQ(p.start_position, 3);
  EXPECT_EQ(p.window, kWindow);
  EXPECT_EQ(p.recorder, 0);
  EXPECT_EQ(p.no_wait, 0);
  EXPECT_EQ(p.fixed_streams, 0);
  for (int32_t flag : {0, 2, -1}) {
    PlayBackOption as_stored = typed;
    as_stored.encipherFirst = flag;
    p = sol::playback_open_params("a.avi", kWindow, &as_stored);
    EXPECT_TRUE(std::equal(std::begin(typed.password), std::end(typed.password), p.password.begin())) << flag;
  }
  p = sol::playback_open_params("a.avi", kWindow, nullptr);
  EXPECT_EQ(p.encrypted, 0);
  EXPECT_EQ(p.password, (std::array<uint8_t, 8>{}));
  EXPECT_EQ(p.start_position, 0);

  // The typed password with the flag plays the protected record as the
  // plain one plays: its first picture, a key frame the record enciphers.
  // The clock stands still, so each playback shows that picture only.
  const fixture::RecordFile plain = fixture::write_record(path("plain.avi"), record_spec());
  const fixture::RecordFile locked = fixture::write_record(path("locked.avi"), record_spec(25, "8642"));
  // A picture that must come is waited for; one that may not (a wrong
  // key) a short while.
  const auto first_picture = [&](const std::string& file, const PlayBackOption* option, bool must_show) {
    clear_sums();
    const size_t before = target_.count();
    const int32_t h = play(file, option);
    EXPECT_GT(h, 0);
    if (must_show) {
      EXPECT_TRUE(target_.wait_for_count(before + 1)) << file;
    } else {
      target_.wait_for_count(before + 1, std::chrono::seconds(2));
    }
    NET_DVR_StopPlayBack(h);
    const std::vector<uint64_t> s = sums();
    return s.empty() ? uint64_t{0} : s.front();
  };
  const uint64_t reference = first_picture(plain.path, nullptr, true);
  ASSERT_NE(reference, 0u);
  PlayBackOption option{1, {'8', '6', '4', '2'}, 1, 0};
  EXPECT_EQ(first_picture(locked.path, &option, true), reference);
  option.encipherFirst = 0;  // the typed bytes taken as the stored form
  EXPECT_NE(first_picture(locked.path, &option, false), reference);
}

TEST_F(DvrPlayback, ThinOperationsOnAPlayback) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  const int32_t h = play(file.path);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(target_.wait_for_count(1));
  EXPECT_EQ(NET_DVR_PlayBackCaptureFile(h, path("s.bmp").c_str()), 1);
  EXPECT_EQ(read_bytes(path("s.bmp")).at(0), 'B');
  EXPECT_EQ(NET_DVR_PlayBackCaptureJPEGFile(h, path("s.jpg").c_str()), 1);
  EXPECT_EQ(read_bytes(path("s.jpg")).at(0), 0xFF);
  EXPECT_EQ(NET_DVR_PlayBackCaptureFile(h, (dir.string() + "/" + std::string(260, 'a')).c_str()), 0);
  const int32_t rect[8] = {};
  EXPECT_EQ(NET_DVR_DrawRect(h, rect, 1), 1);
  EXPECT_EQ(NET_DVR_DrawRect(h, rect, 0), 1);

  // The play-data callback gets the playback handle, whatever user value
  // was given.
  static std::atomic<intptr_t> seen{0};
  static std::atomic<int32_t> type{0};
  seen = 0;
  ASSERT_EQ(NET_DVR_SetPlayDataCallBack(
                h,
                [](intptr_t handle, int32_t t, uint8_t*, int32_t, int32_t, int32_t) {
                  type = t;
                  seen = handle;
                },
                777),
            1);
  ASSERT_EQ(control(h, PLAYBACK_SEEK_MS, 0), 1);
  ASSERT_TRUE(time_.run_until_ms(time_.now_ms() + 2100));
  ASSERT_TRUE(eventually([&] { return seen.load() != 0; }));
  EXPECT_EQ(seen.load(), h);
  EXPECT_EQ(type.load(), 6);
  EXPECT_EQ(NET_DVR_SetPlayDataCallBack(h, nullptr, 0), 1);

  // A handle of 0 connects no sound (so disconnects); the test runs on
  // SDL's dummy driver.
  EXPECT_EQ(NET_DVR_ConnectAudio(0), 0);
  EXPECT_EQ(NET_DVR_DisconnectAudio(0), 0);
  EXPECT_EQ(NET_DVR_StopPlayBack(h), 1);

  // An invalid handle: the failure result, no last error.
  sol::set_last_error(kUntouched);
  for (int32_t bad : {0, -1, h, h + 1}) {
    EXPECT_EQ(NET_DVR_PlayBackCaptureFile(bad, path("n.bmp").c_str()), 0);
    EXPECT_EQ(NET_DVR_PlayBackCaptureJPEGFile(bad, path("n.jpg").c_str()), 0);
    EXPECT_EQ(NET_DVR_SetPlayDataCallBack(bad, nullptr, 0), 0);
    EXPECT_EQ(NET_DVR_DrawRect(bad, rect, 1), 1) << "always 1";
    EXPECT_EQ(NET_DVR_PlayBackControl(bad, PLAYBACK_PAUSE, 0, nullptr), 0);
    EXPECT_EQ(NET_DVR_StopPlayBack(bad), 0);
  }
  EXPECT_EQ(NET_DVR_ConnectAudio(h), -1);
  EXPECT_FALSE(fs::exists(path("n.bmp")));
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);

  // Files that do not open.
  EXPECT_EQ(play(path("missing.avi")), -1);
  EXPECT_EQ(play(""), -1);
  EXPECT_EQ(play(dir.string() + "/" + std::string(260, 'r')), -1);
  EXPECT_EQ(NET_DVR_PlayBackByName(0, nullptr, kWindow, nullptr), -1);
  EXPECT_EQ(sol::playback_count(), 0u);
}

TEST_F(DvrPlayback, MultipleFilesOpenTheEntriesAskedFor) {
  const fixture::RecordFile a = fixture::write_record(path("a.avi"), record_spec());
  const fixture::RecordFile b = fixture::write_record(path("b.avi"), record_spec());
  MultiPlayRequest request{};
  request.open[0] = 1;
  request.open[2] = 1;
  request.paths[0] = a.path.c_str();
  request.paths[1] = a.path.c_str();  // not asked for
  request.paths[2] = b.path.c_str();
  request.windows[0] = kWindow;
  request.windows[2] = kWindow + 1;
  const intptr_t block = NET_DVR_PlayBackMultipleFile(&request);
  ASSERT_NE(block, -1);
  const auto* handles = reinterpret_cast<const int32_t*>(block);
  EXPECT_GT(handles[0], 0);
  EXPECT_EQ(handles[1], 0);
  EXPECT_GT(handles[2], 0);
  EXPECT_EQ(handles[3], 0);
  EXPECT_EQ(sol::playback_count(), 2u);
  EXPECT_EQ(NET_DVR_PlayBackControl(handles[2], PLAYBACK_GET_TOTAL_MS, 0, &out), 1);
  NET_DVR_StopPlayBackMultipleFile(block);
  EXPECT_EQ(sol::playback_count(), 0u);
  NET_DVR_StopPlayBackMultipleFile(block);  // no longer a block: ignored
  int32_t mine[4] = {1, 2, 3, 4};
  NET_DVR_StopPlayBackMultipleFile(reinterpret_cast<intptr_t>(mine));  // not one of ours
  EXPECT_EQ(mine[0], 1);

  // An entry that cannot be opened stops those opened before it.
  request.open[1] = 1;
  request.paths[1] = "/nowhere/x.avi";
  EXPECT_EQ(NET_DVR_PlayBackMultipleFile(&request), -1);
  EXPECT_EQ(sol::playback_count(), 0u);
  EXPECT_EQ(NET_DVR_PlayBackMultipleFile(nullptr), -1);
}

TEST_F(DvrPlayback, CleanupStopsEveryPlayback) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  const int32_t h = play(file.path);
  ASSERT_GT(h, 0);
  ASSERT_EQ(NET_DVR_Cleanup(), 1);
  EXPECT_EQ(sol::playback_count(), 0u);
  EXPECT_EQ(NET_DVR_StopPlayBack(h), 0);
}

// ---- Searches of a record folder -----------------------------------------------------

class DvrFolderSearch : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    // Records' times are the recorder's local time; the tree's names and
    // write times are made in the zone the search reads them in.
    if (const char* old = std::getenv("TZ")) old_zone_ = old;
    ::setenv("TZ", "UTC0", 1);
    tzset();
    root = dir / "card";
    fixture::TreeSpec spec;
    spec.days = 2;
    spec.channels = 2;
    spec.alarm = true;
    files = fixture::write_record_tree(root, spec);
    login = NET_DVR_Login_Path(root.c_str());
    ASSERT_GT(login, 0);
  }
  void TearDown() override {
    NET_DVR_Logout(login);
    if (old_zone_) {
      ::setenv("TZ", old_zone_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    tzset();
    ScratchDir::TearDown();
  }

  // A header-only record of the given name and times (local seconds).
  fs::path record(const fs::path& relative, int64_t start, int64_t end) {
    const fs::path p = root / relative;
    fs::create_directories(p.parent_path());
    sol::RecordHeader h;
    h.end_flag = 2;
    h.start_time = static_cast<uint32_t>(start);
    h.end_time = static_cast<uint32_t>(end);
    fixture::write_header_only(p, h);
    fixture::set_write_time(p, end);
    return p;
  }

  static std::vector<std::string> listed(int32_t search) {
    std::vector<std::string> out;
    FileFindRecord r{};
    while (NET_DVR_FindNextFile_V30(search, &r) == NET_DVR_FIND_ITEM) out.emplace_back(r.path);
    NET_DVR_FindClose_V30(search);
    return out;
  }

  static std::vector<RecordDateEntry> dates(int32_t search) {
    std::vector<RecordDateEntry> out;
    RecordDateEntry e{};
    while (NET_DVR_FindNextDate(search, &e) == NET_DVR_FIND_ITEM) out.push_back(e);
    NET_DVR_FindDateClose(search);
    return out;
  }

  fs::path root;
  std::vector<fixture::TreeFile> files;
  int32_t login = 0;

 private:
  std::optional<std::string> old_zone_;
};

TEST_F(DvrFolderSearch, FindsTheRecordsOfARangeAndTheDates) {
  // 2024-05-01 08:00 to 08:59:59, any type: both channels' 08:00 records
  // in "video" and "alarm"; type 2 the alarm ones alone.
  FileFindCond cond{};
  const int32_t start[6] = {2024, 5, 1, 8, 0, 0};
  const int32_t end[6] = {2024, 5, 1, 8, 59, 59};
  std::memcpy(cond.start, start, sizeof start);
  std::memcpy(cond.end, end, sizeof end);
  std::set<std::string> expected, alarm;
  for (const fixture::TreeFile& f : files) {
    if (f.day == 1 && f.hour == 8) expected.insert(f.path.string());
    if (f.day == 1 && f.hour == 8 && f.file_type == 2) alarm.insert(f.path.string());
  }
  ASSERT_EQ(expected.size(), 4u);
  std::vector<std::string> found = listed(NET_DVR_FindFile_V30(login, &cond));
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), expected);
  cond.fileType = 2;
  found = listed(NET_DVR_FindFile_V30(login, &cond));
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), alarm);
  // Fields out of range are normalised: day 0 of June is May 31.
  const int32_t june0[6] = {2024, 6, 0, 0, 0, 0};
  std::memcpy(cond.start, june0, sizeof june0);
  cond.fileType = 0;
  EXPECT_TRUE(listed(NET_DVR_FindFile_V30(login, &cond)).empty());
  const int32_t may[6] = {2024, 5, 0, 0, 0, 0};
  const int32_t june[6] = {2024, 6, 0, 23, 59, 59};
  std::memcpy(cond.start, may, sizeof may);
  std::memcpy(cond.end, june, sizeof june);
  EXPECT_EQ(listed(NET_DVR_FindFile_V30(login, &cond)).size(), files.size());

  // A record in "video" alone on a third day: kind 1 reads the alarm
  // folder only.
  record("video/2024050310/1_20240503-100000_1101p0_X.avi", 1714730400, 1714730700);
  const std::vector<RecordDateEntry> all = dates(NET_DVR_FindDate(login, nullptr));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].day, 3);
  EXPECT_EQ(all[2].day, 1);
  FindDateCond of_alarms{0, 1};
  const std::vector<RecordDateEntry> alarms = dates(NET_DVR_FindDate(login, &of_alarms));
  ASSERT_EQ(alarms.size(), 2u);
  EXPECT_EQ(alarms[0].day, 2);
  EXPECT_EQ(alarms[1].day, 1);
  FindDateCond other{0, 2};
  EXPECT_EQ(dates(NET_DVR_FindDate(login, &other)).size(), 3u);
}

TEST_F(DvrFolderSearch, FindByTimeLooksInAlarmThenVideoThenTheRootAndTakesTheLatestStart) {
  FileFindTimeResult result{};
  const auto find = [&](int32_t day, int32_t hour, int32_t minute, int32_t second) {
    std::memset(&result, 0, sizeof result);
    const FileFindTimeCond cond{0x5A5A, 2024, 5, day, hour, minute, second};
    return NET_DVR_FindFileByTime(login, &cond, &result);
  };
  // In both folders: the alarm one. Channel 1 starts a second after
  // channel 0, so it is the later start.
  ASSERT_EQ(find(1, 8, 2, 0), 1);
  EXPECT_EQ(std::string(result.path), (root / "alarm" / "2024050108").string() + "/" +
                                          fixture::record_name(2, 2024, 5, 1, 8, 0, 1, 2, false, "BUS1"));
  EXPECT_EQ(result.offset, 120 + 5 - 1);

  // Only in "video", then only in the root: overlapping records, the later
  // start wins.
  record("video/2024050310/1_20240503-100000_1101p0_X.avi", 1714730400, 1714731600);  // 10:00 - 10:20
  record("2024050311/1_20240503-110000_1101p0_A.avi", 1714734000, 1714735200);        // 11:00 - 11:20
  record("2024050311/1_20240503-111000_1101p0_B.avi", 1714734600, 1714735800);        // 11:10 - 11:30
  ASSERT_EQ(find(3, 10, 15, 0), 1);
  EXPECT_EQ(std::string(result.path), (root / "video" / "2024050310" / "1_20240503-100000_1101p0_X.avi").string());
  EXPECT_EQ(result.offset, 905);
  ASSERT_EQ(find(3, 11, 15, 0), 1);
  EXPECT_EQ(std::string(result.path), (root / "2024050311" / "1_20240503-111000_1101p0_B.avi").string());
  EXPECT_EQ(result.offset, 305);
  ASSERT_EQ(find(3, 11, 5, 0), 1);
  EXPECT_EQ(std::string(result.path), (root / "2024050311" / "1_20240503-110000_1101p0_A.avi").string());

  EXPECT_EQ(find(3, 12, 0, 0), 0);
  EXPECT_EQ(result.path[0], 0);
}

// A search that cannot be made answers -1: a date search whose alarm
// folder's path is too long, and searches while every handle of their kind
// is in use.
TEST_F(DvrFolderSearch, SearchesThatCannotBeMadeAnswerMinusOne) {
  fs::path deep = dir;
  while (deep.string().size() < 256) deep /= std::string(std::min<size_t>(40, 256 - deep.string().size()), 'd');
  fs::create_directories(deep);
  ASSERT_LE(deep.string().size(), 260u);
  const int32_t deep_login = NET_DVR_Login_Path(deep.c_str());
  ASSERT_GT(deep_login, 0);
  const FindDateCond of_alarms{0, 1};
  EXPECT_EQ(NET_DVR_FindDate(deep_login, &of_alarms), -1) << "\"" << deep.string() << "/alarm\" is too long";
  const int32_t whole = NET_DVR_FindDate(deep_login, nullptr);
  EXPECT_GT(whole, 0) << "the root itself can be searched";
  NET_DVR_FindDateClose(whole);
  // A root of exactly 260 characters (a login takes it) cannot be walked.
  const fs::path deepest = deep / std::string(260 - deep.string().size() - 1, 'e');
  ASSERT_EQ(deepest.string().size(), 260u);
  fs::create_directories(deepest);
  const int32_t deepest_login = NET_DVR_Login_Path(deepest.c_str());
  ASSERT_GT(deepest_login, 0);
  FileFindCond any{};
  any.end[0] = 2030;
  EXPECT_EQ(NET_DVR_FindDate(deepest_login, nullptr), -1);
  EXPECT_EQ(NET_DVR_FindFile_V30(deepest_login, &any), -1);
  NET_DVR_Logout(deepest_login);

  FileFindCond cond{};
  cond.end[0] = 2030;
  const struct {
    const char* what;
    std::function<int32_t()> open;
    std::function<void(int32_t)> close;
  } kinds[] = {
      {"records", [&] { return NET_DVR_FindFile_V30(deep_login, &cond); }, NET_DVR_FindClose_V30},
      {"dates", [&] { return NET_DVR_FindDate(deep_login, nullptr); }, NET_DVR_FindDateClose},
  };
  for (const auto& kind : kinds) {
    std::vector<int32_t> open;
    int32_t refused = 0;
    for (size_t i = 0; i < 70000 && refused == 0; ++i) {
      const int32_t h = kind.open();
      if (h > 0) open.push_back(h);
      else refused = h;
    }
    EXPECT_EQ(refused, -1) << kind.what << " after " << open.size() << " searches";
    for (const int32_t h : open) kind.close(h);
    const int32_t again = kind.open();
    EXPECT_GT(again, 0) << kind.what;
    kind.close(again);
  }
  NET_DVR_Logout(deep_login);
}

TEST_F(DvrFolderSearch, InvalidLoginsAndUnreachableFoldersSearchNothing) {
  const int32_t missing = NET_DVR_Login_Path((dir / "missing").c_str());
  ASSERT_GT(missing, 0);
  const int32_t stale = NET_DVR_Login_Path(root.c_str());
  NET_DVR_Logout(stale);
  FileFindCond cond{};
  cond.end[0] = 2030;
  const FileFindTimeCond moment{0, 2024, 5, 1, 8, 2, 0};
  FileFindTimeResult result{};
  result.offset = 77;
  sol::set_last_error(kUntouched);
  for (int32_t h : {0, stale, missing}) {
    EXPECT_EQ(NET_DVR_FindFile_V30(h, &cond), -1);
    EXPECT_EQ(NET_DVR_FindDate(h, nullptr), -1);
    EXPECT_EQ(NET_DVR_FindFileByTime(h, &moment, &result), 0);
  }
  EXPECT_EQ(result.offset, 77) << "the result untouched";
  EXPECT_EQ(NET_DVR_FindFile_V30(login, nullptr), -1);
  EXPECT_EQ(NET_DVR_FindFileByTime(login, nullptr, &result), 0);
  EXPECT_EQ(NET_DVR_FindFileByTime(login, &moment, nullptr), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
  NET_DVR_Logout(missing);
}

}  // namespace
