// A recorder's file share and FTP service at the device layer: the share
// thread of a login (restart commands to the simulated recorder while the
// share cannot be reached), the log file name, the tree copy and the fetch
// by name with its prepare request, and the FTP branches in FTP mode.
//
// The share is played by a FolderShare where the file server's own
// behaviour does not matter, and by a real smbd on the simulator's address
// (tests/support/SmbServer.h) where it does: search, fetch, tree copy and
// playback through it, and its repair after it stopped or stopped
// answering. The FTP branches run against a real FTP server there
// (tests/support/FtpServer.h). Tests of a server skip when it is not
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileLayer.h"
#include "platform/ShareBackend.h"
#include "sdk/device/DvrShare.h"
#include "sdk/frame/SdkState.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/player/player.h"
#include "sdk/record/RecordFetch.h"
#include "sdk/record/RecordSearch.h"
#include "sdk/record/aviinfo.h"
#include "sdk/util/Thread.h"
#include "sdk/util/TimeScale.h"
#include "solbrin/FileShare.h"
#include "support/FolderShare.h"
#include "support/FtpServer.h"
#include "support/MemoryVideoTarget.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"
#include "tests/sdk/DvrFixture.h"
#include "tests/sdk/PlayerTestUtil.h"
#include "tests/sdk/RecordTestUtil.h"
#include "testbed/Patience.h"

namespace {

namespace fs = std::filesystem;
using record_test::Bytes;
using record_test::read_bytes;
using record_test::write_bytes;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kShare[] = "\\\\127.0.0.2\\share";
const std::vector<std::string> kRestart(std::begin(sol::kShareRestartCommands), std::end(sol::kShareRestartCommands));

std::map<std::string, Bytes> tree_of(const fs::path& root) {
  std::map<std::string, Bytes> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = read_bytes(e.path());
  }
  return out;
}

// Runs a fetch to its end and frees it.
bool fetched(int32_t fetch) {
  const bool done = testsupport::eventually([&] { return NET_DVR_GetDownloadPos(fetch) == 100; }, seconds(30));
  NET_DVR_StopGetFile(fetch);
  return done;
}

// Runs a tree copy to its end and frees it.
bool copied(int32_t copy) {
  TreeCopyStatus status{};
  const bool done = testsupport::eventually(
      [&] { return NET_DVR_CopyTreeStatus(copy, &status) == 1 && status.done == 1; }, seconds(60));
  NET_DVR_StopCopyTree(copy);
  return done;
}

// The system commands the recorder got, as long as they keep coming in the
// restart's order.
// Once a session the library opens now is accepted, the simulated recorder
// has handled every datagram the library sent it before: it handles them
// in the order they came (at the real scale: the connect waits its whole
// time).
bool recorder_heard_all_sent_before() {
  sol::ScopedTimeScale real(1.0);
  const sol::SessionHandle marker = sol::session_connect(to_net(soltest::endpoint("127.0.0.2", soltest::kSdkPort)));
  if (marker == sol::kNoSession) return false;
  sol::session_close(marker);
  return true;
}

bool restart_order(const std::vector<std::string>& commands) {
  for (size_t i = 0; i < commands.size(); ++i) {
    if (commands[i] != kRestart[i % kRestart.size()]) return false;
  }
  return true;
}

class DvrShare : public DvrFixture {
 protected:
  void TearDown() override {
    set_ftp_off();
    DvrFixture::TearDown();
  }
  static void set_ftp_off() { sol::set_ftp_mode(false); }

  testsupport::TempFolder folder;
  fs::path dir = fs::path(folder.path()).parent_path();
};

// ---- Without a file server ----------------------------------------------------------

TEST_F(DvrShare, LogFileNameFitsTheCapacityOrIsRefused) {
  const int32_t h = login();
  ASSERT_GT(h, 0);
  const std::string path = std::string(kShare) + "\\dvr.log";
  struct Case {
    int32_t capacity;
    int32_t result;
  };
  for (const Case c : {Case{64, 0}, Case{int32_t(path.size()), 0}, Case{int32_t(path.size()) - 1, -1}, Case{0, -1},
                       Case{-5, -1}}) {
    char buffer[80];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(NET_DVR_GetLogFileName(h, buffer, c.capacity), c.result) << c.capacity;
    if (c.result == 0) {
      EXPECT_EQ(std::string(buffer, path.size()), path);
      // Zeros to the capacity, and no terminator when the path fills it.
      for (int32_t i = int32_t(path.size()); i < c.capacity; ++i) EXPECT_EQ(buffer[i], 0) << i;
      EXPECT_EQ(buffer[c.capacity], 'x') << c.capacity;
    } else {
      EXPECT_TRUE(std::all_of(buffer, buffer + sizeof buffer, [](char b) { return b == 'x'; })) << c.capacity;
    }
  }
  EXPECT_EQ(NET_DVR_GetLogFileName(h, nullptr, 64), -1);
  NET_DVR_Logout(h);

  char buffer[64];
  EXPECT_EQ(NET_DVR_GetLogFileName(h, buffer, sizeof buffer), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);

  // A record folder's log lies in its root.
  const int32_t f = NET_DVR_Login_Path(dir.c_str());
  ASSERT_GT(f, 0);
  EXPECT_EQ(NET_DVR_GetLogFileName(f, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), (dir / "dvr.log").string());
  NET_DVR_Logout(f);
}

// A record-folder login copies and fetches from its root and never asks a
// recorder.
TEST_F(DvrShare, RecordFolderLoginCopiesFromItsRootAndFetchesWithoutARequest) {
  const fs::path card = dir / "card";
  fixture::TreeSpec spec;
  spec.days = 1;
  spec.header_only = false;  // whole records: the copy by time reads them
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(card, spec);
  const int32_t f = NET_DVR_Login_Path(card.c_str());
  ASSERT_GT(f, 0);

  ASSERT_TRUE(copied(NET_DVR_CopyTree(f, (dir / "backup").c_str())));
  EXPECT_EQ(tree_of(dir / "backup"), tree_of(card));

  ASSERT_TRUE(fetched(NET_DVR_GetFileByName(f, files[0].path.c_str(), (dir / "one.avi").c_str())));
  EXPECT_EQ(read_bytes(dir / "one.avi"), read_bytes(files[0].path));
  EXPECT_EQ(recorder->count(soltest::kSimPrepareFile), 0u);

  // The copy by time searches the root too: the first file's channel and
  // minute give one output record.
  const fixture::TreeFile& first = files[0];
  const CopyByTimeCond cond{first.year, first.month, first.day, first.channel + 1, first.hour, first.minute, 0,
                            first.hour, first.minute + 1, 0};
  const int32_t by_time = NET_DVR_CopyAviFileByTime(f, (dir / "bytime.avi").c_str(), &cond);
  ASSERT_GT(by_time, 0);
  testsupport::eventually([&] { return NET_DVR_GetCopyAviFileByTimeProgress(by_time) >= 100; }, seconds(30));
  EXPECT_EQ(NET_DVR_GetCopyAviFileByTimeProgress(by_time), 100);
  NET_DVR_StopCopyAviFileByTime(by_time);
  EXPECT_TRUE(fs::exists(dir / "bytime.avi"));
  NET_DVR_Logout(f);

  const int32_t missing = NET_DVR_Login_Path((dir / "missing").c_str());
  EXPECT_EQ(NET_DVR_CopyTree(missing, (dir / "backup2").c_str()), 0) << "an unreachable source";
  EXPECT_EQ(NET_DVR_CopyAviFileByTime(missing, (dir / "b2.avi").c_str(), &cond), 0);
  NET_DVR_Logout(missing);
  EXPECT_EQ(NET_DVR_CopyTree(missing, (dir / "backup2").c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
  EXPECT_EQ(NET_DVR_CopyAviFileByTime(missing, (dir / "b2.avi").c_str(), &cond), 0);
}

// The prepare request names the file and the recording's times read from
// its header on the share; the recorder's answer decides the fetch.
TEST_F(DvrShare, FetchByNameAsksTheRecorderFirst) {
  testsupport::ScopedFolderShare share(kShare, dir.string());
  fixture::RecordSpec spec = player_test::record_spec();
  spec.start_time = 1714550400 + 3723;  // 2024-05-01 09:02:03
  fs::create_directories(dir / "video");
  const fixture::RecordFile file = fixture::write_record(dir / "video" / "1_20240501-090203_1101n0_B.avi", spec);
  write_bytes(dir / "video" / "plain.bin", Bytes(3000, 7));
  const int32_t h = login();
  ASSERT_GT(h, 0);
  const std::string remote = std::string(kShare) + "\\video\\1_20240501-090203_1101n0_B.avi";

  ASSERT_TRUE(fetched(NET_DVR_GetFileByName(h, remote.c_str(), (dir / "copy.avi").c_str())));
  EXPECT_EQ(read_bytes(dir / "copy.avi"), read_bytes(file.path));
  ASSERT_EQ(recorder->prepare_requests().size(), 1u);
  const soltest::PrepareRequest asked = recorder->prepare_requests()[0];
  EXPECT_EQ(asked.name, "1_20240501-090203_1101n0_B.avi");
  const sol::RecordDateTime end = sol::record_time_fields(file.header.end_time);
  const std::array<uint8_t, 12> times = {24, 5, 1, 9, 2, 3,
                                         uint8_t(end.year - 2000), uint8_t(end.month), uint8_t(end.day),
                                         uint8_t(end.hour), uint8_t(end.minute), uint8_t(end.second)};
  EXPECT_EQ(asked.times, times);
  const soltest::ReceivedPacket packet = *recorder->wait_for(soltest::kSimPrepareFile, 1, seconds(1));
  EXPECT_EQ(packet.bytes.size(), sol::kPrepareFileSize);
  EXPECT_EQ(packet.length_field, 0);

  // No header to read: zero times. A path without a backslash goes whole.
  const std::string forward = "//127.0.0.2/share/video/plain.bin";
  ASSERT_TRUE(fetched(NET_DVR_GetFileByName(h, forward.c_str(), (dir / "plain.bin").c_str())));
  EXPECT_EQ(read_bytes(dir / "plain.bin"), Bytes(3000, 7));
  ASSERT_EQ(recorder->prepare_requests().size(), 2u);
  EXPECT_EQ(recorder->prepare_requests()[1].name, forward);
  EXPECT_EQ(recorder->prepare_requests()[1].times, (std::array<uint8_t, 12>{}));

  // An answer of another type lets the fetch go on, whatever its status
  // byte says.
  recorder->set_prepare_answer(1);
  soltest::RecorderSwitches other_type;
  other_type.answer_type = 0x8010;
  recorder->set_switches(other_type);
  ASSERT_TRUE(fetched(NET_DVR_GetFileByName(h, remote.c_str(), (dir / "other.avi").c_str())));
  EXPECT_EQ(read_bytes(dir / "other.avi"), read_bytes(file.path));
  recorder->set_switches({});

  // Refused: nothing is fetched.
  EXPECT_EQ(NET_DVR_GetFileByName(h, remote.c_str(), (dir / "refused.avi").c_str()), -1);
  EXPECT_FALSE(fs::exists(dir / "refused.avi"));

  // No answer, or one too short to hold the status: last error 5.
  sol::ScopedTimeScale fast(0.01);
  recorder->set_prepare_answer(std::nullopt);
  EXPECT_EQ(NET_DVR_GetFileByName(h, remote.c_str(), (dir / "silent.avi").c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  recorder->set_prepare_answer(0);
  soltest::RecorderSwitches cut;
  cut.answer_size = 6;
  recorder->set_switches(cut);
  EXPECT_EQ(NET_DVR_GetFileByName(h, remote.c_str(), (dir / "short.avi").c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  EXPECT_FALSE(fs::exists(dir / "silent.avi"));
  EXPECT_FALSE(fs::exists(dir / "short.avi"));
  NET_DVR_Logout(h);
}

TEST(PrepareRequest, NamesTheFileAfterTheLastBackslashCutTo256Bytes) {
  EXPECT_EQ(sol::prepare_file_name("\\\\1.2.3.4\\share\\video\\a.avi"), "a.avi");
  EXPECT_EQ(sol::prepare_file_name("video/a.avi"), "video/a.avi");
  EXPECT_EQ(sol::prepare_file_name("a\\"), "");
  const std::string long_name(300, 'n');
  const sol::PrepareFileRequest p = sol::build_prepare_file("x\\" + long_name, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 6), 256), std::string(256, 'n'));
  EXPECT_TRUE(std::all_of(p.begin() + 262, p.end(), [](uint8_t b) { return b == 0; }));
}

// While the share cannot be reached, every check restarts the recorder's
// file server; the thread's failures are no caller's last error; the logout
// ends it.
TEST_F(DvrShare, AnUnreachableShareIsRestartedAtEveryCheck) {
  NET_DVR_SetConnectTime(0, 20);  // a login's answer wait is 50 ms at the scale below
  // Logged in at the real scale (the session's connect waits its whole
  // time, however busy the machine), then the share thread's waits shrink.
  const int32_t h = login();
  ASSERT_GT(h, 0);
  sol::ScopedTimeScale fast(0.01);
  ASSERT_TRUE(eventually([&] { return recorder->system_commands().size() >= 2 * kRestart.size(); }, seconds(60)));
  EXPECT_TRUE(restart_order(recorder->system_commands()));

  // Commands the recorder does not answer fail quietly.
  soltest::RecorderSwitches silent;
  silent.silent = true;
  recorder->set_switches(silent);
  const int32_t untouched = NET_DVR_GetLastError();
  const size_t before = recorder->system_commands().size();
  ASSERT_TRUE(eventually([&] { return recorder->system_commands().size() >= before + kRestart.size(); },
                         seconds(60)));
  EXPECT_EQ(NET_DVR_GetLastError(), untouched);

  NET_DVR_Logout(h);
  ASSERT_TRUE(recorder_heard_all_sent_before()) << "a command sent at the logout arrived";
  const size_t at_logout = recorder->system_commands().size();
  std::this_thread::sleep_for(milliseconds(500));  // several check periods at this scale
  EXPECT_EQ(recorder->system_commands().size(), at_logout);
  EXPECT_TRUE(restart_order(recorder->system_commands()));
}

// A share that answers is left alone; the tree copy reads it.
TEST_F(DvrShare, AReachableShareIsLeftAloneAndCopied) {
  testsupport::ScopedFolderShare share(kShare, (dir / "card").string());
  fixture::TreeSpec spec;
  spec.days = 1;
  fixture::write_record_tree(dir / "card", spec);
  NET_DVR_SetConnectTime(0, 20);  // a login's answer wait is 50 ms at the scale below
  const int32_t h = login();  // at the real scale, as above
  ASSERT_GT(h, 0);
  sol::ScopedTimeScale fast(0.01);
  ASSERT_TRUE(eventually([&] { return share.share().calls.load() >= 3; }, seconds(60))) << "a few checks";
  EXPECT_TRUE(recorder->system_commands().empty());
  ASSERT_TRUE(copied(NET_DVR_CopyTree(h, (dir / "backup").c_str())));
  EXPECT_EQ(tree_of(dir / "backup"), tree_of(dir / "card"));
  NET_DVR_Logout(h);
}

// A record folder is never connected, tested or restarted.
TEST_F(DvrShare, RecordFoldersAreNeverConnectedOrRestarted) {
  sol::ScopedTimeScale fast(0.01);
  const int32_t f = NET_DVR_Login_Path(dir.c_str());
  ASSERT_GT(f, 0);
  EXPECT_EQ(sol::dvr_check_share(f), 0) << "a record folder is never restarted";
  EXPECT_EQ(sol::dvr_connect_share(f), 0);
  NET_DVR_Logout(f);
  EXPECT_EQ(sol::dvr_check_share(f), 0) << "nor an invalid handle";
  EXPECT_TRUE(sol::dvr_wait_share_threads(milliseconds(0)));
}

// ---- The library's share for the programs that use it ---------------------------------

TEST(LibraryShare, TheRunningLibraryHandsOutItsShareBackend) {
  LoopbackNet net;
  std::shared_ptr<plat::FileBackend> share;
  EXPECT_EQ(NET_DVR_GetShareBackend(&share), 0);
  EXPECT_FALSE(share);
  ASSERT_EQ(NET_DVR_Init(), 1);
  EXPECT_EQ(NET_DVR_GetShareBackend(nullptr), 0);
  EXPECT_EQ(NET_DVR_GetShareBackend(&share), 1);
  EXPECT_TRUE(share);
  NET_DVR_Cleanup();
  std::shared_ptr<plat::FileBackend> after;
  EXPECT_EQ(NET_DVR_GetShareBackend(&after), 0);
  EXPECT_FALSE(after);
}

// ---- Against a real smbd on the recorder's address --------------------------------------

class DvrShareServer : public DvrShare {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::SmbServer::available()) return;
    server_ = new testsupport::SmbServer();
    started_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
    ASSERT_TRUE(started_) << server_->failure();
    if (!smb().running()) {
      ASSERT_TRUE(smb().start()) << smb().failure();
    }
    smb().resume();
    DvrShare::SetUp();
  }
  void TearDown() override {
    DvrShare::TearDown();  // the recorder (and its file-server hook) goes first
    smb().resume();
  }

  static testsupport::SmbServer& smb() { return *server_; }
  static fs::path shared() { return fs::path(smb().folder()).parent_path(); }
  static void clear_share() {
    for (const auto& e : fs::directory_iterator(shared())) fs::remove_all(e.path());
  }

 private:
  static inline testsupport::SmbServer* server_ = nullptr;
  static inline bool started_ = false;
};

TEST_F(DvrShareServer, SearchFetchAndTreeCopyGoThroughTheShare) {
  clear_share();
  fixture::TreeSpec spec;
  spec.days = 1;
  spec.channels = 2;
  spec.alarm = true;
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(shared(), spec);
  const int32_t h = login();
  ASSERT_GT(h, 0);

  // The search over the login's share finds every record, named by its
  // share path.
  FileFindCond cond{};
  const int32_t until[6] = {2030, 1, 1, 0, 0, 0};
  std::memcpy(cond.end, until, sizeof until);
  const int32_t s = NET_DVR_FindFile_V30(h, &cond);
  ASSERT_GT(s, 0);
  std::vector<std::string> found;
  FileFindRecord r{};
  while (NET_DVR_FindNextFile_V30(s, &r) == NET_DVR_FIND_ITEM) found.emplace_back(r.path);
  NET_DVR_FindClose_V30(s);
  std::vector<std::string> expected;
  for (const fixture::TreeFile& f : files) {
    std::string rel = fs::relative(f.path, shared()).string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    expected.push_back(std::string(kShare) + "\\" + rel);
  }
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);

  // The dates of the share, and the record that holds a moment: the alarm
  // folder's, of the channel that starts a second later.
  const int32_t d = NET_DVR_FindDate(h, nullptr);
  ASSERT_GT(d, 0);
  RecordDateEntry date{};
  EXPECT_EQ(NET_DVR_FindNextDate(d, &date), NET_DVR_FIND_ITEM);
  EXPECT_EQ(date.day, 1);
  EXPECT_EQ(NET_DVR_FindNextDate(d, &date), NET_DVR_FIND_END);
  NET_DVR_FindDateClose(d);
  const FileFindTimeCond moment{0, 2024, 5, 1, 8, 1, 0};
  FileFindTimeResult at{};
  ASSERT_EQ(NET_DVR_FindFileByTime(h, &moment, &at), 1);
  EXPECT_EQ(std::string(at.path), std::string(kShare) + "\\alarm\\2024050108\\" +
                                      fixture::record_name(2, 2024, 5, 1, 8, 0, 1, 2, false, "BUS1"));
  EXPECT_EQ(at.offset, 64);

  const std::string remote = std::string(kShare) + "\\" +
                             fs::relative(files[1].path, shared()).string();  // either separator serves
  ASSERT_TRUE(fetched(NET_DVR_GetFileByName(h, remote.c_str(), (dir / "one.avi").c_str())));
  EXPECT_EQ(read_bytes(dir / "one.avi"), read_bytes(files[1].path));
  ASSERT_EQ(recorder->prepare_requests().size(), 1u);
  EXPECT_EQ(recorder->prepare_requests()[0].times[0], 24) << "the header was read through the share";

  ASSERT_TRUE(copied(NET_DVR_CopyTree(h, (dir / "backup").c_str())));
  EXPECT_EQ(tree_of(dir / "backup"), tree_of(shared()));
  EXPECT_TRUE(recorder->system_commands().empty()) << "the share answered every check";
  NET_DVR_Logout(h);
}

TEST_F(DvrShareServer, ARecordOnTheSharePlays) {
  clear_share();
  fixture::write_record(shared() / "r.avi", player_test::record_spec());
  constexpr SolWindowHandle kWindow = 0x7302;
  MemoryVideoTarget target(kWindow, 88, 72);
  const std::string remote = std::string(kShare) + "\\r.avi";
  const int32_t h = NET_DVR_PlayBackByName(0, remote.c_str(), kWindow, nullptr);
  ASSERT_GT(h, 0);
  // The reader answers in its 10 ms, or the total reads 0 this time: on a
  // busy machine it may be still reading from the share.
  int32_t total = 0;
  EXPECT_TRUE(eventually([&] {
    EXPECT_EQ(NET_DVR_PlayBackControl(h, PLAYBACK_GET_TOTAL_MS, 0, &total), 1);
    return total == 2000;
  }, seconds(30))) << total;
  EXPECT_TRUE(target.wait_for_count(50)) << "every picture of the record";
  EXPECT_EQ(NET_DVR_StopPlayBack(h), 1);
}

// The file server stopped: the restart commands reach the recorder, whose
// file server starts again, and the checks find the share again.
TEST_F(DvrShareServer, AStoppedFileServerIsRestartedAndReached) {
  clear_share();
  write_bytes(shared() / "x.bin", Bytes(100, 1));
  recorder->set_file_server_hook([](bool start) {
    if (!start) smb().stop();
    if (start && !smb().running()) smb().start();
  });
  smb().stop();
  // A check every 5 s, the restart's waits in 3.5 s: a server that a busy
  // machine starts slowly is up by the next check (with checks that come
  // sooner than the server can start, every restart would stop it again).
  sol::ScopedTimeScale fast(0.5);
  const int32_t h = login();
  ASSERT_GT(h, 0);
  ASSERT_TRUE(recorder->wait_for(soltest::kSimSystemCommand, kRestart.size(), seconds(60)));
  // The hook starts the server (the test leaves it alone meanwhile); once
  // the share answers again, the checks leave it alone: a quiet time of
  // more than two checks after whole restarts. (A busy machine may make a
  // check find the server not yet started and restart it once more.)
  std::vector<std::string> commands;
  EXPECT_TRUE(eventually(
      [&] {
        const std::vector<std::string> now = recorder->system_commands();
        if (now != commands) {
          commands = now;
          return false;
        }
        if (commands.size() % kRestart.size() != 0) return false;  // a restart still on its way
        std::this_thread::sleep_for(milliseconds(11000));  // more than two checks
        return recorder->system_commands() == commands;
      },
      seconds(120)));
  EXPECT_TRUE(restart_order(commands));
  EXPECT_EQ(commands.size() % kRestart.size(), 0u);
  EXPECT_TRUE(eventually([&] { return plat::file_info(std::string(kShare) + "\\x.bin").size == 100u; }, seconds(60)));
  NET_DVR_Logout(h);
}

// The file server stops answering (its processes stopped): the check's
// call fails after the share's time-out, the restart reaches the recorder,
// which lets its file server go on, and the share answers again.
TEST_F(DvrShareServer, AFileServerThatStopsAnsweringIsRepaired) {
  clear_share();
  write_bytes(shared() / "x.bin", Bytes(100, 1));
  recorder->set_file_server_hook([](bool start) {
    if (start) smb().resume();
  });
  sol::ScopedTimeScale fast(0.1);
  const int32_t h = login();
  ASSERT_GT(h, 0);
  ASSERT_EQ(plat::file_info(std::string(kShare) + "\\x.bin").size, 100u);
  ASSERT_TRUE(smb().pause());
  ASSERT_TRUE(recorder->wait_for(soltest::kSimSystemCommand, kRestart.size(), seconds(60)));
  EXPECT_TRUE(restart_order(recorder->system_commands()));
  EXPECT_TRUE(eventually([&] { return plat::file_info(std::string(kShare) + "\\x.bin").size == 100u; }, seconds(60)));
  NET_DVR_Logout(h);
}

// The record tools' stops while their worker waits on a share that stopped
// answering (its backend's time-out far away): each stop returns while the
// worker's request still waits at the paused server, the worker is left to
// end by itself, and it does once the server goes on, leaving nothing
// under the destination's name.
TEST_F(DvrShareServer, StopsReturnWhileTheirWorkerWaitsOnASilentShare) {
  clear_share();
  fixture::write_record(shared() / "r.avi", player_test::record_spec());
  plat::ShareOptions options;
  options.timeout = std::chrono::minutes(10);
  ASSERT_TRUE(plat::install_share_backend(options));  // in place of the library's until its cleanup
  const std::string source = std::string(kShare) + "\\r.avi";
  ASSERT_EQ(plat::file_info(source).kind, plat::EntryKind::kFile);
  struct Tool {
    const char* name;
    std::function<int32_t()> start;
    void (*stop)(int32_t);
    fs::path output;
    const char* partial_suffix;
  };
  const CopyAviRange whole{};
  const Tool tools[] = {
      {"fetch", [&] { return sol::getFile_start(source, (dir / "f.avi").string(), {}); }, NET_DVR_StopGetFile,
       dir / "f.avi", ".ub"},
      {"tree copy", [&] { return sol::copyTree_start(kShare, (dir / "tree").string()); }, NET_DVR_StopCopyTree,
       dir / "tree" / "r.avi", ".ub"},
      {"record copy", [&] { return NET_DVR_CopyAviFile(source.c_str(), (dir / "c.avi").c_str(), &whole); },
       NET_DVR_StopCopyAviFile, dir / "c.avi", ".part"},
  };
  for (const Tool& tool : tools) {
    SCOPED_TRACE(tool.name);
    ASSERT_TRUE(smb().pause());
    const int32_t h = tool.start();
    ASSERT_GT(h, 0);
    ASSERT_TRUE(eventually([&] { return smb().request_waiting(); }, seconds(60)));
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
      tool.stop(h);
      stopped = true;
    });
    EXPECT_TRUE(eventually([&] { return stopped.load(); }, seconds(60))) << "the stop waited for its worker";
    EXPECT_TRUE(smb().request_waiting()) << "the worker's request was answered meanwhile";
    EXPECT_FALSE(sol::wait_left_threads(milliseconds(0))) << "the worker was not left to end by itself";
    ASSERT_TRUE(smb().resume());
    stopper.join();
    EXPECT_TRUE(sol::wait_left_threads(seconds(60)));
    EXPECT_FALSE(fs::exists(tool.output));
    EXPECT_FALSE(fs::exists(tool.output.string() + tool.partial_suffix));
  }
}

// A playback of a record on the share stopped while the server is silent
// (its processes stopped, its time-out far away): the stop returns while
// the reader's requests still wait at the server, nothing more is shown
// after it, and the close, left to end by itself, ends once the server
// goes on.
TEST_F(DvrShareServer, APlaybackStopsWhileItsReaderWaitsOnASilentShare) {
  clear_share();
  fixture::write_record(shared() / "r.avi", player_test::record_spec());
  plat::ShareOptions options;
  options.timeout = std::chrono::minutes(10);
  ASSERT_TRUE(plat::install_share_backend(options));
  constexpr SolWindowHandle kWindow = 0x7303;
  MemoryVideoTarget target(kWindow, 88, 72);
  const std::string remote = std::string(kShare) + "\\r.avi";
  const int32_t h = NET_DVR_PlayBackByName(0, remote.c_str(), kWindow, nullptr);
  ASSERT_GT(h, 0);
  ASSERT_TRUE(target.wait_for_count(3));
  ASSERT_TRUE(smb().pause());
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    EXPECT_EQ(NET_DVR_StopPlayBack(h), 1);
    stopped = true;
  });
  EXPECT_TRUE(eventually([&] { return stopped.load(); }, seconds(60))) << "the stop waited for the share";
  const size_t shown = target.count();
  EXPECT_TRUE(eventually([&] { return smb().request_waiting(); }, seconds(60))) << "the close reached the server";
  EXPECT_FALSE(sol::wait_left_threads(milliseconds(0))) << "the close was not left to end by itself";
  EXPECT_EQ(NET_DVR_PlayBackControl(h, PLAYBACK_GET_PLAYED_MS, 0, nullptr), 0) << "the handle is gone";
  ASSERT_TRUE(smb().resume());
  stopper.join();
  EXPECT_TRUE(sol::wait_left_threads(seconds(60)));
  EXPECT_EQ(target.count(), shown) << "a picture after the stop";
}

// An integrity check closed while its worker waits on a silent share: the
// close returns, and the worker, left to end by itself, reports nothing
// more (not even its end) once the server goes on.
TEST_F(DvrShareServer, ACheckClosedWhileItsWorkerWaitsOnASilentShareReportsNothingMore) {
  clear_share();
  fixture::write_record(shared() / "r.avi", player_test::record_spec());
  plat::ShareOptions options;
  options.timeout = std::chrono::minutes(10);
  ASSERT_TRUE(plat::install_share_backend(options));
  // The first report holds the worker until the server is paused (a
  // safety of two minutes of time that counts only keeps a test that never
  // lets it go from hanging).
  struct Reports {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool go_on = false;
    bool let_go_by_safety = false;
    std::atomic<int> count{0};
  };
  static Reports* reports = nullptr;
  Reports here;
  reports = &here;
  const RecordCheckCallback callback = [](int32_t, int32_t, intptr_t) {
    ++reports->count;
    std::unique_lock<std::mutex> guard(reports->lock);
    if (reports->held) return;
    reports->held = true;
    reports->changed.notify_all();
    reports->let_go_by_safety =
        !soltest::PatientWait(reports->changed, guard, std::chrono::minutes(2), [] { return reports->go_on; });
  };
  const std::string path = std::string(kShare) + "\\r.avi";
  const int32_t h = NET_DVR_CheckAviFile(path.c_str(), callback);
  ASSERT_GT(h, 0);
  {
    std::unique_lock<std::mutex> guard(here.lock);
    ASSERT_TRUE(soltest::PatientWait(here.changed, guard, std::chrono::seconds(60), [&] { return here.held; }));
  }
  ASSERT_TRUE(smb().pause());
  {
    std::lock_guard<std::mutex> guard(here.lock);
    EXPECT_FALSE(here.let_go_by_safety) << "the report was held until the server was paused";
    here.go_on = true;
  }
  here.changed.notify_all();
  ASSERT_TRUE(eventually([&] { return smb().request_waiting(); }, seconds(60)));
  std::atomic<bool> closed{false};
  int reported = 0;
  std::thread closer([&] {
    NET_DVR_CloseCheckAviFile(h);
    reported = here.count.load();
    closed = true;
  });
  EXPECT_TRUE(eventually([&] { return closed.load(); }, seconds(60))) << "the close waited for its worker";
  EXPECT_TRUE(smb().request_waiting()) << "the worker's read was answered meanwhile";
  ASSERT_TRUE(smb().resume());
  closer.join();
  EXPECT_TRUE(sol::wait_left_threads(seconds(60)));
  EXPECT_EQ(here.count.load(), reported) << "a report after the close";
  reports = nullptr;
}

// ---- FTP mode, against a real FTP server on the recorder's address -------------------------

class DvrFtp : public DvrShare {
 protected:
  static void SetUpTestSuite() {
    if (!testsupport::FtpServer::available()) return;
    testsupport::FtpServer::Options options;
    options.address = "127.0.0.2";
    server_ = new testsupport::FtpServer(options);
    started_ = server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (server_ == nullptr) GTEST_SKIP() << "pyftpdlib is not installed (Debian package python3-pyftpdlib)";
    ASSERT_TRUE(started_) << server_->failure();
    DvrShare::SetUp();
  }
  static testsupport::FtpServer& ftp() { return *server_; }

 private:
  static inline testsupport::FtpServer* server_ = nullptr;
  static inline bool started_ = false;
};

// Only in FTP mode does a login probe the recorder's FTP service; the probe
// that gets through clears the mode.
TEST_F(DvrFtp, ALoginInFtpModeProbesTheFtpServiceAndClearsTheMode) {
  const auto logons = [] {
    const std::string log = ftp().log();
    size_t n = 0;
    for (size_t at = log.find("logged in"); at != std::string::npos; at = log.find("logged in", at + 1)) ++n;
    return n;
  };
  const size_t before = logons();
  const int32_t plain = login();
  ASSERT_GT(plain, 0);
  EXPECT_FALSE(sol::ftp_mode());
  EXPECT_EQ(logons(), before) << "no probe outside FTP mode\n" << ftp().log();
  NET_DVR_Logout(plain);

  sol::set_ftp_mode(true);
  const int32_t h = login();
  ASSERT_GT(h, 0);
  EXPECT_FALSE(sol::ftp_mode());
  EXPECT_TRUE(eventually([&] { return logons() > before; })) << ftp().log();
  NET_DVR_Logout(h);

  // No FTP service there: the mode stays.
  ftp().stop();
  sol::set_ftp_mode(true);
  const int32_t again = login();
  ASSERT_GT(again, 0);
  EXPECT_TRUE(sol::ftp_mode());
  NET_DVR_Logout(again);
  ASSERT_TRUE(ftp().start()) << ftp().failure();
}

// In FTP mode the record header comes from the FTP service: the file in the
// path's last folder of the server named by the path. Writing a header is
// refused there.
TEST_F(DvrFtp, InFtpModeRecordHeadersAreReadOverFtp) {
  fixture::RecordSpec spec = player_test::record_spec();
  spec.start_time = 1714550400 + 60;
  fs::create_directories(fs::path(ftp().folder()) / "2024050108");
  const fixture::RecordFile file = fixture::write_record(fs::path(ftp().folder()) / "2024050108" / "h.avi", spec);
  const std::string path = std::string(kShare) + "\\video\\2024050108\\h.avi";

  sol::set_ftp_mode(true);
  sol::RecordHeader header;
  ASSERT_EQ(sol::aviinfo_readheader(path.c_str(), &header), 0);
  EXPECT_EQ(header.start_time, file.header.start_time);
  EXPECT_EQ(header.end_time, file.header.end_time);
  RecordHeaderInfo info{};
  EXPECT_EQ(NET_DVR_RecordInfoHeader(path.c_str(), &info), 1);
  EXPECT_EQ(info.start[4], 1);
  EXPECT_EQ(sol::aviinfo_readheader((std::string(kShare) + "\\video\\2024050108\\missing.avi").c_str(), &header), -1);
  EXPECT_EQ(sol::aviinfo_writeheader(path.c_str(), header), -1);
  EXPECT_EQ(NET_DVR_RecordCheckRect(path.c_str(), std::array<uint8_t, 24>{}.data()), 0);

  // Outside FTP mode the same path is a share path.
  set_ftp_off();
  testsupport::ScopedFolderShare share(kShare, dir.string());
  EXPECT_EQ(sol::aviinfo_readheader(path.c_str(), &header), -1);
  fs::create_directories(dir / "video" / "2024050108");
  fs::copy_file(file.path, dir / "video" / "2024050108" / "h.avi");
  EXPECT_EQ(sol::aviinfo_readheader(path.c_str(), &header), 0);
}

}  // namespace
