// Maintenance against the simulated recorder: configuration export and
// import, firmware upgrade and disk format (workers polled to the end,
// stopped mid-way, refused, unanswered, cut off by a restart) and the log
// fetch. The recorder's share is a FolderShare on the simulator's disk
// folder, and a real smbd serving that folder where the file server
// matters (tests/support/SmbServer.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileLayer.h"
#include "sdk/DvrFixture.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrMaintenance.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/frame/SdkState.h"
#include "sdk/util/Container.h"
#include "sdk/util/Thread.h"
#include "sdk/util/TimeScale.h"
#include "sdk/util/Util.h"
#include "support/FolderShare.h"
#include "support/FtpServer.h"
#include "support/GatedShare.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"
#include "tests/sdk/RecordTestUtil.h"
#include "testbed/ConfigStore.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using record_test::Bytes;
using record_test::read_bytes;
using record_test::write_bytes;
using soltest::CommandReply;
using soltest::ReplyMode;

constexpr char kShare[] = "\\\\127.0.0.2\\share";
constexpr CommandReply kRefuse{ReplyMode::kRefuse, {}};
constexpr CommandReply kSilent{ReplyMode::kSilent, {}};

Bytes pattern(size_t size, uint32_t seed = 1) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(seed >> 16);
  }
  return b;
}

// An enciphered firmware file of the plain bytes: the header (with the
// given sum, else the true one), then the bytes in enciphered blocks.
Bytes firmware_file(const Bytes& plain, uint32_t device_type, std::optional<uint32_t> sum = std::nullopt,
                    std::optional<uint32_t> length = std::nullopt) {
  const sol::DesKey key = sol::record_key();
  Bytes file(2048);
  sol::encode_firmware_header({device_type, 8, length.value_or(uint32_t(plain.size())),
                               sum.value_or(sol::byte_sum32(plain.data(), plain.size()))},
                              file.data());
  sol::encipher_block(key.data(), file.data());
  for (size_t at = 0; at < plain.size(); at += 2048) {
    Bytes block(2048, 0);
    std::copy(plain.begin() + long(at), plain.begin() + long(std::min(at + 2048, plain.size())), block.begin());
    sol::encipher_block(key.data(), block.data());
    file.insert(file.end(), block.begin(), block.end());
  }
  return file;
}

// The plain content of a configuration container, or nothing.
std::optional<std::string> config_text(const fs::path& container, const fs::path& scratch) {
  const sol::DesKey key = sol::record_key();
  if (sol::file_decipher(container.c_str(), scratch.c_str(), key.data(), "UB KMPL CONFIG") != 0) return std::nullopt;
  const Bytes b = read_bytes(scratch);
  return std::string(b.begin(), b.end());
}

// Polls a worker until its state leaves `running`; the states and
// progresses seen on the way.
struct Polled {
  int32_t state = 0;
  std::vector<int32_t> progress;
};
Polled poll_upgrade(int32_t upgrade) {
  Polled p;
  testsupport::eventually(
      [&] {
        const int32_t progress = NET_DVR_GetUpgradeProgress(upgrade);
        p.state = NET_DVR_GetUpgradeState(upgrade);
        if (p.progress.empty() || p.progress.back() != progress) p.progress.push_back(progress);
        return p.state != NET_DVR_UPGRADE_RUNNING;
      },
      60s);
  return p;
}

int32_t poll_format(int32_t format) {
  int32_t state = NET_DVR_FORMAT_RUNNING;
  testsupport::eventually([&] { return (state = NET_DVR_GetFormatState(format)) != NET_DVR_FORMAT_RUNNING; }, 60s);
  return state;
}

class Maintenance : public DvrFixture {
 protected:
  void SetUp() override {
    DvrFixture::SetUp();
    recorder->set_share_folder(disk.path());
    handle = login();
    ASSERT_GT(handle, 0);
  }

  // The last packet of a type the recorder received.
  Bytes last(uint16_t type) {
    auto p = recorder->wait_for(type, recorder->count(type), 0ms);
    return p ? p->bytes : Bytes{};
  }

  testsupport::TempFolder disk;   // the recorder's disk
  testsupport::TempFolder local;  // the caller's files
  testsupport::ScopedFolderShare share{kShare, disk.path()};
  int32_t handle = 0;
};

// ---- Requests -------------------------------------------------------------------------------

TEST(MaintenanceRequests, BytesAndProgress) {
  const sol::MaintenanceRequest install = sol::build_maintenance_request(sol::kCmdInstallFirmware);
  EXPECT_EQ(Bytes(install.begin(), install.end()), (Bytes{'u', 'b', 0x0D, 0, 0, 0}));
  const sol::FormatRequest format = sol::build_format_request(0x0102);
  EXPECT_EQ(Bytes(format.begin(), format.end()), (Bytes{'u', 'b', 0x14, 0, 2, 0, 2, 1}));
  EXPECT_EQ(sol::upgrade_progress(0, 1000), 1);
  EXPECT_EQ(sol::upgrade_progress(500, 1000), 50);
  EXPECT_EQ(sol::upgrade_progress(999, 1000), 98);
  EXPECT_EQ(sol::upgrade_progress(1000, 1000), 99);
  EXPECT_EQ(sol::upgrade_progress(0, 0), 1) << "an empty firmware";
}

// ---- Configuration export and import -----------------------------------------------------

TEST_F(Maintenance, AnExportedConfigurationImportsBack) {
  const Bytes time(24, 7);
  ASSERT_TRUE(recorder->set_config_record(soltest::kCfgSetTime, 0, time));
  const soltest::ConfigStore exported = recorder->config();
  ASSERT_EQ(NET_DVR_GetConfigFile(handle, (local / "cfg.bin").c_str()), 0);
  EXPECT_EQ(last(soltest::kSimExportConfig), (Bytes{'u', 'b', 0x0B, 0, 0, 0}));
  EXPECT_EQ(config_text(local / "cfg.bin", local / "plain.xml"), exported.to_xml()) << "the share's file, enciphered";
  EXPECT_EQ(fs::file_size(local / "cfg.bin") % 2048, 0u);

  recorder->set_config(soltest::ConfigStore(exported.defaults()));
  fs::remove(disk / "qo_config.xml");
  ASSERT_EQ(NET_DVR_SetConfigFile(handle, (local / "cfg.bin").c_str()), 0);
  EXPECT_EQ(last(soltest::kSimImportConfig), (Bytes{'u', 'b', 0x0C, 0, 0, 0}));
  EXPECT_EQ(recorder->config(), exported);
  EXPECT_EQ(recorder->config_record(soltest::kCfgGetTime), time);
}

TEST_F(Maintenance, ExportsThatFailLeaveNoFile) {
  // The recorder says it exported, but its share holds nothing.
  recorder->set_share_folder("");
  fs::remove(disk / "qo_config.xml");
  EXPECT_EQ(NET_DVR_GetConfigFile(handle, (local / "a.bin").c_str()), -1);
  EXPECT_FALSE(fs::exists(local / "a.bin"));
  recorder->set_reply(soltest::kSimExportConfig, kRefuse);
  sol::set_last_error(kUntouched);
  EXPECT_EQ(NET_DVR_GetConfigFile(handle, (local / "a.bin").c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
  // Answers that never come in time, on a shrunk time scale. Each request
  // is one the recorder could still be handling when the next is sent (a
  // loaded machine): so no step is followed by one whose answer a late
  // handling could give instead.
  sol::ScopedTimeScale fast(0.02);
  recorder->clear_replies();
  soltest::RecorderSwitches cut;
  cut.answer_size = 6;
  recorder->set_switches(cut);
  sol::set_last_error(kUntouched);
  EXPECT_EQ(NET_DVR_GetConfigFile(handle, (local / "a.bin").c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT) << "an answer too short to read";
  recorder->set_reply(soltest::kSimExportConfig, kSilent);  // before the cut ends: a late request stays unanswered
  recorder->set_switches({});
  EXPECT_EQ(NET_DVR_GetConfigFile(handle, (local / "a.bin").c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  EXPECT_FALSE(fs::exists(local / "a.bin"));
  EXPECT_EQ(NET_DVR_GetConfigFile(0x7FFF, (local / "a.bin").c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
}

// A file that is not a whole, undamaged configuration container never
// reaches the recorder.
TEST_F(Maintenance, DamagedImportsAreRefusedAndNothingIsSent) {
  ASSERT_EQ(NET_DVR_GetConfigFile(handle, (local / "good.bin").c_str()), 0);
  const Bytes good = read_bytes(local / "good.bin");
  Bytes changed = good;
  changed[2048 + 100] ^= 0x01;
  Bytes cut(good.begin(), good.end() - 2048);
  const sol::DesKey key = sol::record_key();
  write_bytes(local / "plain.xml", Bytes{'<', 'x', '>'});
  ASSERT_EQ(sol::file_encipher((local / "plain.xml").c_str(), (local / "log.bin").c_str(), key.data(), "UB KMPL LOG"),
            0);
  write_bytes(local / "changed.bin", changed);
  write_bytes(local / "cut.bin", cut);
  fs::remove(disk / "qo_config.xml");
  sol::set_last_error(kUntouched);
  for (const char* name : {"changed.bin", "cut.bin", "plain.xml", "log.bin", "missing.bin"}) {
    EXPECT_EQ(NET_DVR_SetConfigFile(handle, (local / name).c_str()), -1) << name;
    EXPECT_FALSE(fs::exists(disk / "qo_config.xml")) << name;
  }
  EXPECT_EQ(NET_DVR_SetConfigFile(handle, ("/" + std::string(261, 'p')).c_str()), -1) << "a path over 260";
  EXPECT_EQ(recorder->count(soltest::kSimImportConfig), 0u);
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
  EXPECT_EQ(std::vector<std::string>(), [&] {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(disk.path())) left.push_back(e.path().filename());
    return left;
  }()) << "no temporary file left on the share";

  // A sound file the recorder refuses (its answer waited for as long as the
  // library waits), or does not answer (the wait shortened; the recorder
  // may see the request after the call has given up).
  recorder->set_reply(soltest::kSimImportConfig, kRefuse);
  EXPECT_EQ(NET_DVR_SetConfigFile(handle, (local / "good.bin").c_str()), -1);
  EXPECT_EQ(recorder->count(soltest::kSimImportConfig), 1u);
  {
    sol::ScopedTimeScale fast(0.01);
    recorder->set_reply(soltest::kSimImportConfig, kSilent);
    EXPECT_EQ(NET_DVR_SetConfigFile(handle, (local / "good.bin").c_str()), -1);
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  }
  EXPECT_TRUE(recorder->wait_for(soltest::kSimImportConfig, 2, 30s));

  // A record folder has no recorder to import into.
  const int32_t folder = NET_DVR_Login_Path(local.path().c_str());
  EXPECT_EQ(NET_DVR_SetConfigFile(folder, (local / "good.bin").c_str()), -1);
  EXPECT_FALSE(fs::exists(local / "qo_config.xml"));
  NET_DVR_Logout(folder);
}

// ---- Firmware upgrade --------------------------------------------------------------------

TEST_F(Maintenance, UpgradesArePolledToTheEnd) {
  // A plain ".tar" file (the extension in any case) is copied unchanged.
  const Bytes tar = pattern(10000, 3);
  write_bytes(local / "fw.TAR", tar);
  const int32_t plain = NET_DVR_Upgrade(handle, (local / "fw.TAR").c_str());
  ASSERT_GT(plain, 0);
  Polled p = poll_upgrade(plain);
  EXPECT_EQ(p.state, NET_DVR_UPGRADE_DONE);
  EXPECT_EQ(p.progress.back(), 100);
  EXPECT_EQ(NET_DVR_CloseUpgradeHandle(plain), 0);
  EXPECT_EQ(NET_DVR_GetUpgradeState(plain), -1);
  EXPECT_EQ(NET_DVR_GetUpgradeProgress(plain), -1);
  EXPECT_EQ(last(soltest::kSimInstallFirmware), (Bytes{'u', 'b', 0x0D, 0, 0, 0}));

  // An enciphered firmware of the login's device type: its plain bytes.
  const Bytes image = pattern(100000, 4);
  write_bytes(local / "fw.bin", firmware_file(image, test_info().device_type));
  const int32_t enciphered = NET_DVR_Upgrade(handle, (local / "fw.bin").c_str());
  ASSERT_GT(enciphered, 0);
  p = poll_upgrade(enciphered);
  EXPECT_EQ(p.state, NET_DVR_UPGRADE_DONE);
  EXPECT_TRUE(std::is_sorted(p.progress.begin(), p.progress.end()));
  EXPECT_GE(p.progress.front(), 1);
  EXPECT_EQ(p.progress.back(), 100);
  NET_DVR_CloseUpgradeHandle(enciphered);
  EXPECT_EQ(read_bytes(disk / "update.tar"), image);

  // One whose file ends with its last plain byte (its last block short)
  // holds all it says.
  const Bytes cut_image = pattern(5000, 5);
  Bytes cut_file = firmware_file(cut_image, test_info().device_type);
  cut_file.resize(2048 + cut_image.size());
  write_bytes(local / "cut.bin", cut_file);
  const int32_t cut = NET_DVR_Upgrade(handle, (local / "cut.bin").c_str());
  ASSERT_GT(cut, 0);
  EXPECT_EQ(poll_upgrade(cut).state, NET_DVR_UPGRADE_DONE);
  NET_DVR_CloseUpgradeHandle(cut);
  EXPECT_EQ(recorder->installed_firmware(), (std::vector<Bytes>{tar, image, cut_image}));
}

TEST_F(Maintenance, FirmwareThatDoesNotFitIsRefusedBeforeTheCopy) {
  const Bytes image = pattern(5000, 5);
  write_bytes(local / "other.bin", firmware_file(image, test_info().device_type + 1));
  write_bytes(local / "foreign.bin", pattern(5000, 6));
  write_bytes(local / "short.bin", pattern(100, 7));
  for (const char* name : {"other.bin", "foreign.bin", "short.bin", "missing.tar", "missing.bin"}) {
    EXPECT_EQ(NET_DVR_Upgrade(handle, (local / name).c_str()), -1) << name;
  }
  EXPECT_FALSE(fs::exists(disk / "update.tar"));
  EXPECT_EQ(NET_DVR_Upgrade(0x7FFF, (local / "other.bin").c_str()), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
  EXPECT_EQ(recorder->count(soltest::kSimInstallFirmware), 0u);
}

TEST_F(Maintenance, UpgradesThatFailEndInTheirState) {
  const Bytes image = pattern(6000, 8);
  const uint32_t type = test_info().device_type;
  write_bytes(local / "sum.bin", firmware_file(image, type, sol::byte_sum32(image.data(), image.size()) + 1));
  write_bytes(local / "long.bin", firmware_file(image, type, std::nullopt, 9000));
  write_bytes(local / "good.bin", firmware_file(image, type));
  struct Case {
    const char* name;
    const char* file;
    std::optional<CommandReply> reply;
    int32_t state;
    size_t installs_sent;
  };
  const Case cases[] = {
      {"bytes that do not add up", "sum.bin", std::nullopt, NET_DVR_UPGRADE_SUM_MISMATCH, 0},
      {"a file shorter than its header says", "long.bin", std::nullopt, NET_DVR_UPGRADE_FAILED, 0},
      {"the recorder refuses", "good.bin", kRefuse, NET_DVR_UPGRADE_FAILED, 1},
      {"the recorder does not answer", "good.bin", kSilent, NET_DVR_UPGRADE_FAILED, 1},
  };
  sol::ScopedTimeScale fast(0.01);  // the recorder's 100 s in one
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder->clear_replies();
    if (c.reply) recorder->set_reply(soltest::kSimInstallFirmware, *c.reply);
    const size_t before = recorder->count(soltest::kSimInstallFirmware);
    const int32_t upgrade = NET_DVR_Upgrade(handle, (local / c.file).c_str());
    ASSERT_GT(upgrade, 0);
    EXPECT_EQ(poll_upgrade(upgrade).state, c.state);
    EXPECT_LT(NET_DVR_GetUpgradeProgress(upgrade), 100);
    NET_DVR_CloseUpgradeHandle(upgrade);
    EXPECT_EQ(recorder->count(soltest::kSimInstallFirmware), before + c.installs_sent);
  }
  EXPECT_TRUE(recorder->installed_firmware().empty());
}

// Closing stops the worker: in the middle of the copy, or while it waits
// for the recorder.
TEST_F(Maintenance, AnUpgradeClosedMidWayStops) {
  auto gate = std::make_shared<testsupport::GatedShare>(kShare, disk.path());
  plat::register_file_backend(kShare, gate);
  struct Release {
    std::shared_ptr<testsupport::GatedShare> gate;
    ~Release() { gate->release(); }  // a writer still held when an assertion ended the test
  } release_at_end{gate};
  write_bytes(local / "big.tar", pattern(64 * 2048, 9));
  gate->arm("update.tar", 5);
  const int32_t copying = NET_DVR_Upgrade(handle, (local / "big.tar").c_str());
  ASSERT_GT(copying, 0);
  ASSERT_TRUE(gate->wait_held());
  EXPECT_EQ(NET_DVR_GetUpgradeState(copying), NET_DVR_UPGRADE_RUNNING);
  const int32_t progress = NET_DVR_GetUpgradeProgress(copying);
  EXPECT_GE(progress, 1);
  EXPECT_LT(progress, 99);
  // The close asks the worker to stop while its write is held, and waits
  // for it; the write goes on once the close waits.
  std::atomic<int32_t> closed{-2};
  std::thread closing([&] { closed = NET_DVR_CloseUpgradeHandle(copying); });
  EXPECT_TRUE(eventually([] { return sol::thread_stop_waiting("dvr-upgrade"); })) << "the close asked for the stop";
  gate->release();
  closing.join();
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(gate->released_by_test());
  EXPECT_EQ(NET_DVR_GetUpgradeState(copying), -1);
  EXPECT_LT(fs::file_size(disk / "update.tar"), 64u * 2048);
  gate->arm("", 0);
  plat::register_file_backend(kShare, nullptr);
  plat::register_file_backend(kShare, std::make_shared<testsupport::FolderShare>(kShare, disk.path()));

  recorder->set_reply(soltest::kSimInstallFirmware, kSilent);  // a wait of 100 s
  const int32_t waiting = NET_DVR_Upgrade(handle, (local / "big.tar").c_str());
  ASSERT_GT(waiting, 0);
  ASSERT_TRUE(recorder->wait_for(soltest::kSimInstallFirmware, 1, 20s));
  EXPECT_EQ(NET_DVR_GetUpgradeProgress(waiting), 99);
  EXPECT_EQ(NET_DVR_CloseUpgradeHandle(waiting), 0);
  EXPECT_EQ(recorder->count(soltest::kSimInstallFirmware), 1u) << "the first copy sent nothing";
  // The login is free for other commands at once.
  recorder->clear_replies();
  EXPECT_EQ(NET_DVR_GetConfigFile(handle, (local / "cfg.bin").c_str()), 0);
}

// ---- Disk format -------------------------------------------------------------------------

TEST_F(Maintenance, FormatsArePolledToTheEnd) {
  write_bytes(disk / "video.avi", pattern(100));
  const int32_t format = NET_DVR_Format(handle, 0);
  ASSERT_GT(format, 0);
  EXPECT_EQ(poll_format(format), NET_DVR_FORMAT_DONE);
  EXPECT_EQ(last(soltest::kSimFormat), (Bytes{'u', 'b', 0x14, 0, 2, 0, 0, 0}));
  EXPECT_EQ(NET_DVR_Close_Format(format), 0);
  EXPECT_EQ(NET_DVR_GetFormatState(format), -1);
  EXPECT_TRUE(fs::is_empty(disk.path()));
  EXPECT_EQ(recorder->formatted_disks(), (std::vector<uint16_t>{0}));

  // A disk the recorder does not have: refused.
  const int32_t second = NET_DVR_Format(handle, 1);
  ASSERT_GT(second, 0);
  EXPECT_EQ(poll_format(second), NET_DVR_FORMAT_FAILED);
  EXPECT_EQ(last(soltest::kSimFormat), (Bytes{'u', 'b', 0x14, 0, 2, 0, 1, 0}));
  NET_DVR_Close_Format(second);
  EXPECT_EQ(NET_DVR_Format(0x7FFF, 0), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_INVALID_LOGIN);
}

TEST_F(Maintenance, UnansweredFormatsFailAfterTheWaitOrStopWhenClosed) {
  recorder->set_reply(soltest::kSimFormat, kSilent);
  // Closed while it waits (100 s at this scale).
  const int32_t closed = NET_DVR_Format(handle, 0);
  ASSERT_GT(closed, 0);
  ASSERT_TRUE(recorder->wait_for(soltest::kSimFormat, 1, 10s));
  EXPECT_EQ(NET_DVR_GetFormatState(closed), NET_DVR_FORMAT_RUNNING);
  EXPECT_EQ(NET_DVR_Close_Format(closed), 0);

  sol::ScopedTimeScale fast(0.01);
  const int32_t silent = NET_DVR_Format(handle, 0);
  ASSERT_GT(silent, 0);
  EXPECT_EQ(poll_format(silent), NET_DVR_FORMAT_FAILED);
  NET_DVR_Close_Format(silent);
  // An answer of another type is not the format's.
  recorder->clear_replies();
  soltest::RecorderSwitches other;
  other.answer_type = 0x8015;
  recorder->set_switches(other);
  const int32_t wrong = NET_DVR_Format(handle, 0);
  ASSERT_GT(wrong, 0);
  EXPECT_EQ(poll_format(wrong), NET_DVR_FORMAT_FAILED);
  NET_DVR_Close_Format(wrong);
  EXPECT_EQ(recorder->formatted_disks().size(), 1u) << "only the last one was done";
}

// The recorder restarts while the workers wait for it: their answers never
// come.
TEST_F(Maintenance, ARestartWhileWorkersWaitFailsThem) {
  sol::ScopedTimeScale fast(0.02);  // waits of 2 s
  // Each answer is held until the test lets it go, after the restart,
  // which drops it: let go without the restart it would come in time.
  constexpr CommandReply kHeld{ReplyMode::kAnswer, 0ms, true};
  recorder->set_reply(soltest::kSimFormat, kHeld);
  const int32_t format = NET_DVR_Format(handle, 0);
  ASSERT_GT(format, 0);
  ASSERT_TRUE(recorder->wait_for(soltest::kSimFormat, 1, 10s));
  recorder->restart(300ms);
  recorder->let_go_answers();
  EXPECT_EQ(poll_format(format), NET_DVR_FORMAT_FAILED);
  NET_DVR_Close_Format(format);

  ASSERT_TRUE(eventually([&] { return !recorder->down(); }));
  NET_DVR_Logout(handle);
  {
    sol::ScopedTimeScale real(1.0);  // the login waits its whole time
    handle = login();
  }
  ASSERT_GT(handle, 0);
  recorder->set_reply(soltest::kSimInstallFirmware, kHeld);
  write_bytes(local / "fw.tar", pattern(3000));
  const int32_t upgrade = NET_DVR_Upgrade(handle, (local / "fw.tar").c_str());
  ASSERT_GT(upgrade, 0);
  ASSERT_TRUE(recorder->wait_for(soltest::kSimInstallFirmware, 1, 10s));
  recorder->restart(300ms);
  recorder->let_go_answers();
  EXPECT_EQ(poll_upgrade(upgrade).state, NET_DVR_UPGRADE_FAILED);
  NET_DVR_CloseUpgradeHandle(upgrade);
}

// ---- Log fetch ---------------------------------------------------------------------------

TEST_F(Maintenance, LogsAreFetchedInBlocksPlainOrEnciphered) {
  // No previous log: the current one and zeros to its block's end.
  const Bytes current = pattern(3000, 11);
  write_bytes(disk / "dvr.log", current);
  ASSERT_EQ(NET_DVR_GetLogFile(handle, (local / "plain.log").c_str(), 0), 0);
  Bytes expected = current;
  expected.resize(4096, 0);
  EXPECT_EQ(read_bytes(local / "plain.log"), expected);

  // With one: after the current log's padded blocks.
  const Bytes previous = pattern(100, 12);
  write_bytes(disk / "dvrbak.log", previous);
  ASSERT_EQ(NET_DVR_GetLogFile(handle, (local / "both.log").c_str(), 0), 0);
  expected.insert(expected.end(), previous.begin(), previous.end());
  expected.resize(4096 + 2048, 0);
  EXPECT_EQ(read_bytes(local / "both.log"), expected);

  // Enciphered: the same blocks behind a header with the bytes read, their
  // sum and the recorder's name.
  ASSERT_EQ(NET_DVR_GetLogFile(handle, (local / "log.bin").c_str(), 1), 0);
  Bytes file = read_bytes(local / "log.bin");
  ASSERT_EQ(file.size(), 2048 + expected.size());
  const sol::DesKey key = sol::record_key();
  for (size_t at = 0; at < file.size(); at += 2048) sol::decipher_block(key.data(), file.data() + at);
  const sol::ContainerHeader header = sol::decode_container_header(file.data());
  EXPECT_TRUE(sol::container_tag_matches(file.data(), sol::kLogTag));
  EXPECT_EQ(header.plain_length, 3100u);
  EXPECT_EQ(header.byte_sum, sol::byte_sum32(expected.data(), expected.size()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.name.data())), "BUS-17");
  EXPECT_EQ(Bytes(file.begin() + 2048, file.end()), expected);

  // No current log: nothing is written.
  fs::remove(disk / "dvr.log");
  EXPECT_EQ(NET_DVR_GetLogFile(handle, (local / "none.log").c_str(), 0), -1);
  EXPECT_FALSE(fs::exists(local / "none.log"));
  EXPECT_EQ(NET_DVR_GetLogFile(0x7FFF, (local / "none.log").c_str(), 0), -1);
}

// The recorder's own log entries, fetched enciphered, read back line by line.
TEST_F(Maintenance, FetchedLogsReadBackLineByLine) {
  ASSERT_EQ(NET_DVR_AddLog(handle, "OPERATE", "disk checked"), 1);
  ASSERT_EQ(NET_DVR_AddLog(handle, "ALARM", "input 2"), 1);
  ASSERT_EQ(NET_DVR_GetLogFile(handle, (local / "log.bin").c_str(), 1), 0);
  const int32_t log = NET_DVR_FindDVRLog((local / "log.bin").c_str());
  ASSERT_GT(log, 0);
  DvrLogEntry entry{};
  std::vector<std::string> lines;
  while (NET_DVR_FindNextLog(log, &entry) == NET_DVR_FIND_ITEM) {
    lines.push_back(std::string(entry.kind, strnlen(entry.kind, 16)) + ":" + entry.message);
  }
  char id[16];
  EXPECT_EQ(NET_DVR_GetCarId(log, id, sizeof id), 0);
  EXPECT_EQ(std::string(id, strnlen(id, 16)), "BUS-17");
  NET_DVR_FindLogClose(log);
  EXPECT_EQ(lines, (std::vector<std::string>{"OPERATE:disk checked", "ALARM:input 2"}));

  // A record folder's log is in its root.
  write_bytes(local / "dvr.log", Bytes{'x'});
  const int32_t folder = NET_DVR_Login_Path(local.path().c_str());
  ASSERT_EQ(NET_DVR_GetLogFile(folder, (disk / "folder.log").c_str(), 0), 0);
  EXPECT_EQ(fs::file_size(disk / "folder.log"), 2048u);
  NET_DVR_Logout(folder);
}

// ---- Through a real file server on the recorder's address ----------------------------------

class MaintenanceServer : public DvrFixture {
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
    DvrFixture::SetUp();
    for (const auto& e : fs::directory_iterator(server_->folder())) fs::remove_all(e.path());
    recorder->set_share_folder(server_->folder());
  }
  void TearDown() override {
    sol::set_ftp_mode(false);
    DvrFixture::TearDown();
  }
  static testsupport::SmbServer& smb() { return *server_; }
  testsupport::TempFolder local;

 private:
  static inline testsupport::SmbServer* server_ = nullptr;
  static inline bool started_ = false;
};

TEST_F(MaintenanceServer, ConfigurationFirmwareAndLogsTravelThroughTheShare) {
  const int32_t h = login();
  ASSERT_GT(h, 0);
  const soltest::ConfigStore exported = recorder->config();
  ASSERT_EQ(NET_DVR_GetConfigFile(h, (local / "cfg.bin").c_str()), 0);
  EXPECT_EQ(config_text(local / "cfg.bin", local / "plain.xml"), exported.to_xml());
  recorder->set_config_record(soltest::kCfgSetTime, 0, Bytes(24, 1));
  fs::remove(fs::path(smb().folder()) / "qo_config.xml");
  ASSERT_EQ(NET_DVR_SetConfigFile(h, (local / "cfg.bin").c_str()), 0);
  EXPECT_EQ(recorder->config(), exported);

  const Bytes image = pattern(50000, 13);
  write_bytes(local / "fw.bin", firmware_file(image, test_info().device_type));
  const int32_t upgrade = NET_DVR_Upgrade(h, (local / "fw.bin").c_str());
  ASSERT_GT(upgrade, 0);
  EXPECT_EQ(poll_upgrade(upgrade).state, NET_DVR_UPGRADE_DONE);
  NET_DVR_CloseUpgradeHandle(upgrade);
  EXPECT_EQ(recorder->installed_firmware(), (std::vector<Bytes>{image}));

  ASSERT_EQ(NET_DVR_AddLog(h, "OPERATE", "through the share"), 1);
  ASSERT_EQ(NET_DVR_GetLogFile(h, (local / "dvr.log").c_str(), 0), 0);
  const Bytes log = read_bytes(local / "dvr.log");
  EXPECT_EQ(log.size(), 2048u);
  EXPECT_NE(std::string(log.begin(), log.end()).find("through the share"), std::string::npos);
  NET_DVR_Logout(h);
}

// ---- FTP mode, through a real FTP server on the recorder's address --------------------------

TEST_F(MaintenanceServer, InFtpModeLogsAndFirmwareTravelByFtp) {
  if (!testsupport::FtpServer::available()) GTEST_SKIP() << "pyftpdlib is not installed (python3-pyftpdlib)";
  testsupport::TempFolder root;
  testsupport::FtpServer::Options options;
  options.address = "127.0.0.2";
  options.folder = root.path();
  testsupport::FtpServer ftp(options);
  ASSERT_TRUE(ftp.start()) << ftp.failure();
  recorder->set_share_folder(root.path());
  write_bytes(root / "dvr.log", pattern(3000, 21));
  write_bytes(root / "dvrbak.log", pattern(10, 22));
  const int32_t h = login();
  ASSERT_GT(h, 0);
  sol::set_ftp_mode(true);

  ASSERT_EQ(NET_DVR_GetLogFile(h, (local / "log").c_str(), 0), 0);
  Bytes expected = pattern(3000, 21);
  expected.resize(4096, 0);
  const Bytes previous = pattern(10, 22);
  expected.insert(expected.end(), previous.begin(), previous.end());
  expected.resize(4096 + 2048, 0);
  EXPECT_EQ(read_bytes(local / "log"), expected);

  const Bytes image = pattern(20000, 23);
  write_bytes(local / "fw.bin", firmware_file(image, test_info().device_type));
  const int32_t upgrade = NET_DVR_Upgrade(h, (local / "fw.bin").c_str());
  ASSERT_GT(upgrade, 0);
  EXPECT_EQ(poll_upgrade(upgrade).state, NET_DVR_UPGRADE_DONE);
  NET_DVR_CloseUpgradeHandle(upgrade);
  EXPECT_EQ(recorder->installed_firmware(), (std::vector<Bytes>{image}));
  EXPECT_TRUE(fs::is_empty(smb().folder())) << "nothing went to the share";

  fs::remove(root / "dvr.log");
  EXPECT_EQ(NET_DVR_GetLogFile(h, (local / "none").c_str(), 0), -1);
  EXPECT_FALSE(fs::exists(local / "none"));
  NET_DVR_Logout(h);
}

}  // namespace
