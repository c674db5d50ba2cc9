// The device tree's maintenance commands without windows: refusals by
// operator level, what the commands hand the maintenance windows, the
// backup root and the exported configuration's name, and, against a
// simulated recorder whose share is a folder, restart, configuration export
// and import, and the automatic copy of recordings. Also the LAN upgrade
// dialog's request, recorder list and UpgradeLog.ini.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/DeviceListFakes.h"
#include "client/ShellFolders.h"
#include "client/devices/DeviceCommands.h"
#include "client/devices/DvrListFile.h"
#include "client/devices/DvrPasswd.h"
#include "client/devices/SdkEvents.h"
#include "client/devices/TreeMenu.h"
#include "client/shell/AppValues.h"
#include "client/shell/BackupFolder.h"
#include "client/shell/MainMenu.h"
#include "client/unreached/LanUpgrade.h"
#include "platform/IniFile.h"
#include "platform/ProfileIni.h"
#include "sdk/LoopbackNet.h"
#include "sdk/util/TimeScale.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "support/FolderShare.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"

using namespace std::chrono_literals;
using devtest::RecordingLog;
using devtest::TestDeviceList;
using testsupport::read_file;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

namespace fs = std::filesystem;

// Expected texts are looked up by key in the language file SetUp installs and taken through Gbk(),
// so the comparisons with tree items and log entries are made on those bytes.
std::string Text(const char* key) { return LoadLangString(key).Gbk(); }

// Shell() and the operation log writer are shared by the whole process, so the fixture sets
// operator, level and writer before each test. A test may change operator_level without putting it
// back.
class DeviceCommands : public testing::Test {
 protected:
  // A fatal failure in here makes GoogleTest skip the test's body, but TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    SetOperLogWriter(&log_);
  }
  void TearDown() override {
    // The writer is a raw pointer to log_, a member that dies with the fixture after TearDown. It
    // has to be taken back first, or a later log entry would go to a destroyed object.
    SetOperLogWriter(nullptr);
    SetLanguageFilePath("");
  }
  // The menu opened on the node's item.
  void MenuOn(TestDeviceList& list, const DavirNetNode& node) {
    // A failed ASSERT in this helper returns from the helper only; the calling test goes on with
    // its next statement. The node must already have a tree item, since the menu is prepared by
    // item and not by node.
    ASSERT_TRUE(list.core.PrepareTreeMenu(list.View(node).treeItem, true));
  }
  // The folder BackupRoot() falls back to when the configured backup path is empty or does not
  // exist.
  std::string Docs() const { return dir_ / "home"; }

  TempFolder dir_;
  RecordingLog log_;
};

// ---- Refusals and what the commands hand on ---------------------------------------------

TEST_F(DeviceCommands, OperatorLevelsRefuseWhatTheyMayNotUse) {
  struct Case {
    int command;
    int level;
    bool refused;
  };
  // Of the levels 1 to 3, a lower number may do more: level 1 explores, level 2 may still add a
  // recorder, level 3 gets none of these commands. That level 2 may restart is shown by the
  // restart test on the simulated recorder.
  const Case cases[] = {
      {kCmdTreeExplore, 1, false},        {kCmdTreeExplore, 2, true},        {kCmdTreeExplore, 3, true},
      {kCmdTreeExploreWindows, 1, false}, {kCmdTreeExploreWindows, 2, true}, {kCmdTreeExploreWindows, 3, true},
      {kCmdTreeAddDvr, 2, false},         {kCmdTreeAddDvr, 3, true},         {kCmdTreeRestart, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.command) + " level " + std::to_string(c.level));
    // A new list for each case, so the recorded messages, commands and opened addresses start
    // empty and the counts below belong to this one command.
    TestDeviceList list;
    list.core.AddDvrNode("bus", "10.0.0.7", "bus", 15, DottedToIpv4("10.0.0.7").value(), 9999, 1, 1);
    DavirNetNode& node = *list.Nodes().back();
    // The node is marked as logged in by hand; no login runs and nothing goes over the network.
    node.loggedIn = 1;
    MenuOn(list, node);
    // The level changes only once the menu is open, so the level that decides is the one in force
    // when the command is carried out.
    Shell().operator_level = c.level;
    // A refused command still returns true: it was handled, and the refusal is told by a message
    // instead of by the return value.
    EXPECT_TRUE(list.core.OnTreeCommand(c.command));
    EXPECT_EQ(list.ui.messages.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      EXPECT_EQ(list.ui.messages[0], "IDS_Invalidfunction");
      EXPECT_TRUE(list.ui.main_commands.empty());
      EXPECT_TRUE(list.ui.opened.empty());
    }
  }
  // Drops what the cases logged, so that the check at the end of the test covers only the commands
  // that follow.
  log_.entries.clear();

  // What the allowed ones do: the explorer's and the recorder list's
  // commands of the main window; the recorder's file server opened by the
  // desktop.
  Shell().operator_level = 1;
  TestDeviceList list;
  list.core.AddDvrNode("bus", "10.0.0.7", "bus", 15, DottedToIpv4("10.0.0.7").value(), 9999, 1, 1);
  // This node has a device id where the other has an address, and 0 as its IPv4 number, so there
  // is nothing to build an smb address from.
  list.core.AddDvrNode("far", "001122334455", "far", 15, 0, 9999, 1, kNodeByDeviceId);
  const std::vector<DavirNetNode*> nodes = list.Nodes();
  MenuOn(list, *nodes[0]);
  list.core.OnTreeCommand(kCmdTreeExplore);
  list.core.OnTreeCommand(kCmdTreeExploreWindows);
  list.core.OnTreeCommand(kCmdTreeAddDvr);
  // Explore goes to the main window under that window's own command number, while adding a
  // recorder keeps the tree's number. The second command is absent here because it opens an
  // address instead.
  EXPECT_EQ(list.ui.main_commands, (std::vector<int>{kCmdExplore, kCmdTreeAddDvr}));
  EXPECT_EQ(list.ui.opened, std::vector<std::string>{"smb://10.0.0.7/"});
  // A recorder reached by device id has no file server to open.
  MenuOn(list, *nodes[1]);
  list.core.OnTreeCommand(kCmdTreeExploreWindows);
  EXPECT_EQ(list.ui.opened.size(), 1u);
  EXPECT_TRUE(log_.entries.empty());
}

TEST_F(DeviceCommands, UpgradeAndSendCommandGetTheRecordersLoginHandle) {
  TestDeviceList list;
  // 42 is the login handle, which must turn up in the calls recorded below.
  DavirNetNode& node = list.AddNode("10.0.0.7", "bus 7", 42, true);
  MenuOn(list, node);
  EXPECT_TRUE(list.core.OnTreeCommand(kCmdTreeUpgrade));
  EXPECT_TRUE(list.core.OnTreeCommand(kCmdTreeSendCommand));
  // The root's menu has no recorder: the dialog opens for none.
  ASSERT_TRUE(list.core.PrepareTreeMenu(list.core.RootItem(), true));
  // A tree command acts on the item of the last prepared menu. With the root's menu the dialog
  // gets handle 0 and an empty name, hence the blank at the end of "upgrade 0 ".
  list.core.OnTreeCommand(kCmdTreeUpgrade);
  EXPECT_EQ(list.ui.maintenance.calls,
            (std::vector<std::string>{"upgrade 42 bus 7", "send 42", "upgrade 0 "}));
  // The return value tells whether the device list took the command; false leaves it to the
  // caller.
  EXPECT_TRUE(list.core.OnTreeCommand(kCmdTreeRefresh));
  EXPECT_FALSE(list.core.OnTreeCommand(kCmdTreeControl)) << "the main window's command";
}

// ---- Backup root and the exported configuration's name ------------------------------------

TEST_F(DeviceCommands, ExportProposesADatedFileInTheConfigFolderOfTheBackupRoot) {
  // tm counts years from 1900 and months from 0, so tm_mon = 2 is March and the stamp reads
  // 20240307-090503.
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(ConfigFileName(t, "bus 7"), "20240307-090503_bus 7");
  // Each slash becomes an underscore while the dots stay, so a recorder's name cannot lead into
  // another folder.
  EXPECT_EQ(ConfigFileName(t, "a/../b"), "20240307-090503_a_.._b") << "one file of the folder";
  // Bytes above 0x7F pass through unchanged; a double-byte name is not altered.
  EXPECT_EQ(ConfigFileName(t, "\xB3\xB5"), "20240307-090503_\xB3\xB5");

  // BackupPath empty, then naming a missing folder: the documents folder.
  TestDeviceList list;
  DavirNetNode& node = list.AddNode("10.0.0.7", "bus", 42, true);
  for (const char* backup : {"", "/nonexistent/backup"}) {
    SCOPED_TRACE(backup);
    // The path is written to the ini file while the list already exists; BackupRoot() must pick up
    // the new value on its next call.
    CIniFile(Shell().net_display_path).WriteString("Setting", "BackupPath", backup);
    EXPECT_EQ(BackupRoot(), Docs());
    list.ui.file_dialogs.clear();
    MenuOn(list, node);
    // No file has been chosen in the fake UI, so its file dialog counts as cancelled; what it was
    // offered is still recorded, as "save " and the proposed path.
    list.core.OnTreeCommand(kCmdTreeExportConfig);
    ASSERT_EQ(list.ui.file_dialogs.size(), 1u);
    const std::string& dialog = list.ui.file_dialogs[0];
    const std::string prefix = "save " + Docs() + "/SDFile/Config/";
    ASSERT_EQ(dialog.rfind(prefix, 0), 0u) << dialog;
    const std::string name = dialog.substr(prefix.size());
    // The stamp comes from the current time, so only its shape can be checked: 8 digits of date, a
    // dash and 6 digits of time make 15 characters, and "_bus" adds 4, giving 19.
    ASSERT_EQ(name.size(), 19u) << name;
    EXPECT_EQ(name[8], '-');
    EXPECT_EQ(name.substr(15), "_bus");
    // The folder is made before the dialog opens, so it exists even though the export was
    // cancelled.
    EXPECT_TRUE(fs::is_directory(Docs() + "/SDFile/Config"));
  }
  EXPECT_TRUE(log_.entries.empty()) << "a cancelled export writes nothing";

  // An existing backup folder takes the folders; import offers the same.
  fs::create_directories(dir_ / "backup");
  // The path ends in a slash here; the paths expected below contain it once, so joining must not
  // double it.
  CIniFile(Shell().net_display_path).WriteString("Setting", "BackupPath", dir_ / "backup/");
  list.ui.file_dialogs.clear();
  // The menu prepared in the loop's last round is still in force, so this import is for the same
  // node.
  list.core.OnTreeCommand(kCmdTreeImportConfig);
  ASSERT_EQ(list.ui.file_dialogs.size(), 1u);
  EXPECT_EQ(list.ui.file_dialogs[0].rfind("open " + (dir_ / "backup/SDFile/Config/"), 0), 0u);
  EXPECT_TRUE(list.ui.maintenance.calls.empty());
  // The call returns the folder's path and also creates the folder, along with the missing ones
  // above it.
  EXPECT_EQ(MakeBackupFolder("FW"), dir_ / "backup/SDFile/FW");
  EXPECT_TRUE(fs::is_directory(dir_ / "backup/SDFile/FW"));
}

// ---- Against a simulated recorder ---------------------------------------------------------

constexpr char kShare[] = "\\\\127.0.0.2\\share";

// The device events' target: the list and the live panes.
class LinkTarget : public SdkEventTarget {
 public:
  // Both are kept as references, so the list and the live view must outlive the target. The status
  // pane is null and GPS positions are refused, as the link events sent here need neither.
  LinkTarget(IDeviceList& list, ILiveView& live) : list_(list), live_(live) {}
  IDeviceList* DeviceList() override { return &list_; }
  IStatusPane* StatusPane() override { return nullptr; }
  ILiveView* LiveView() override { return &live_; }
  bool PostGpsPosition(std::unique_ptr<GpsPosition>) override { return false; }
  void OnServerLinkState(const ServerLinkState&) override {}

 private:
  IDeviceList& list_;
  ILiveView& live_;
};

// Ties the device list to a simulated recorder through the real SDK calls. Logins and requests run
// on workers whose results wait in the list's poster, so a test has to call Until or Settle before
// it looks at their effects.
class DeviceCommandsOnRecorder : public DeviceCommands {
 protected:
  void SetUp() override {
    DeviceCommands::SetUp();
    ASSERT_EQ(NET_DVR_Init(), 1);
    soltest::RecorderSim::Options options;
    options.accounts = {{"admin", "12345"}};
    options.restart_time = 200ms;
    recorder_ = soltest::RecorderSim::start(options);
    ASSERT_TRUE(recorder_);
    // The recorder and the share_ member serve the same folder, so files written to disk_ are what
    // a copy from the share finds.
    recorder_->set_share_folder(disk_.path());
    SetShowLoginDialogOption(0);
    // The pair must match the account given to the recorder above. With the login dialog switched
    // off, the login takes it from here and nobody has to answer.
    ASSERT_TRUE(SaveLoginPair("127.0.0.2", "admin", "12345"));
    list_->core.AddDvrNode("bus", "127.0.0.2", "bus", 15, DottedToIpv4("127.0.0.2").value(), 9999, 1, 1);
    node_ = list_->Nodes().back();
  }
  void TearDown() override {
    // The list goes first, while the SDK, the recorder and the log writer are still there for
    // anything it does on its way out. The base class comes last because it takes the log writer
    // away.
    list_.reset();
    NET_DVR_Cleanup();
    recorder_.reset();
    DeviceCommands::TearDown();
  }
  // Hands the workers' results over until the condition holds (a bound of
  // time that counts, testbed/Patience.h, through eventually).
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    return testsupport::eventually(
        [&] {
          // Results are delivered on the test's own thread, and only here. If the condition were
          // polled without this call, a finished login would never show in node_->loggedIn.
          list_->poster.RunAll();
          return done();
        },
        timeout);
  }
  void LogIn() {
    list_->core.StartDvrLogin(*node_);
    ASSERT_TRUE(Until([&] { return node_->loggedIn != 0; }));
  }
  // Lists the device control codes in the order they arrived. The code sits in bytes 6 and 7, low
  // byte first: 0x34 then 0x12 gives 0x1234. Packets under 8 bytes are skipped, as they have no
  // such bytes. Nothing is cleared between calls, so the result covers the whole test so far.
  std::vector<uint16_t> ControlCodes() const {
    std::vector<uint16_t> codes;
    for (const auto& p : recorder_->received()) {
      if (p.type == soltest::kSimDeviceControl && p.bytes.size() >= 8) {
        codes.push_back(uint16_t(p.bytes[6] | p.bytes[7] << 8));
      }
    }
    return codes;
  }
  std::string ItemText() { return list_->tree.ItemText(list_->View(*node_).treeItem); }

  LoopbackNet net_;
  TempFolder disk_;  // the recorder's disk, served as its share
  // Built from disk_.path(), so disk_ must stay declared before it: members are constructed in
  // order of declaration and destroyed in reverse.
  testsupport::ScopedFolderShare share_{kShare, disk_.path()};
  std::unique_ptr<soltest::RecorderSim> recorder_;
  std::unique_ptr<TestDeviceList> list_ = std::make_unique<TestDeviceList>();
  DavirNetNode* node_ = nullptr;
};

TEST_F(DeviceCommandsOnRecorder, RestartRebootsLogsOutAndWaits) {
  LogIn();
  log_.entries.clear();
  Shell().operator_level = 2;  // allowed
  MenuOn(*list_, *node_);
  list_->core.OnTreeCommand(kCmdTreeRestart);
  // Checked before Settle: the list turns busy at once, and the worker's result has not been
  // delivered yet.
  EXPECT_EQ(list_->ui.busy_changes, std::vector<bool>{true}) << "the request runs on the worker";
  ASSERT_TRUE(list_->Settle());
  EXPECT_EQ(ControlCodes(), std::vector<uint16_t>{soltest::kSimReboot});
  EXPECT_EQ(node_->loggedIn, 0);
  EXPECT_EQ(ItemText(), "127.0.0.2(" + Text("IDS_DisConnecting") + ")");
  EXPECT_TRUE(list_->tree.Children(list_->View(*node_).treeItem).empty()) << "logged out";
  EXPECT_EQ(list_->ui.busy_changes, (std::vector<bool>{true, false, true, false}))
      << "busy through the request, then through the pause";
  ASSERT_EQ(log_.entries.size(), 2u);
  // The restart's own entry comes last. Without a login, as in the second half of the test, it is
  // the only one.
  EXPECT_EQ(log_.entries[1], "ann|bus|" + Text("IDS_RebootDVR") + "|0");

  // A recorder that is not logged in: the request is tried, nothing waits.
  log_.entries.clear();
  list_->core.OnTreeCommand(kCmdTreeRestart);
  ASSERT_TRUE(list_->Settle());
  // Four changes from the first restart and two for this request; a pause would have added another
  // two.
  EXPECT_EQ(list_->ui.busy_changes.size(), 6u) << "no pause";
  EXPECT_EQ(log_.entries, std::vector<std::string>{"ann|bus|" + Text("IDS_RebootDVR") + "|0"});
}

TEST_F(DeviceCommandsOnRecorder, AnExportedConfigurationImportsBackAndTheRestartIsOffered) {
  LogIn();
  // Kept from before the export, as the state both imports have to bring back.
  const soltest::ConfigStore exported = recorder_->config();
  const std::string file = dir_ / "saved.cfg";
  // The fake UI gives this path to the save dialog and to the open dialog alike, so the import
  // reads the file the export wrote.
  list_->ui.chosen_file = file;
  log_.entries.clear();
  MenuOn(*list_, *node_);
  list_->core.OnTreeCommand(kCmdTreeExportConfig);
  ASSERT_TRUE(list_->Settle());
  EXPECT_EQ(list_->ui.messages,
            std::vector<std::string>{"The configuration was exported to " + file + "."}) << "its end is told";
  EXPECT_GT(fs::file_size(file), 0u);
  EXPECT_EQ(log_.entries, std::vector<std::string>{"ann|bus|" + Text("IDS_ExportConfigFile") + " " + file + "|0"});

  // The store changes; the import, its restart declined, brings it back
  // and restarts nothing.
  recorder_->set_config(soltest::ConfigStore(exported.defaults()));
  ASSERT_TRUE(recorder_->set_config_record(soltest::kCfgSetTime, 0, soltest::ConfigBytes(24, 9)));
  // Makes sure the store really differs, or the comparison after the import would pass even if the
  // import did nothing.
  ASSERT_NE(recorder_->config(), exported);
  log_.entries.clear();
  list_->ui.messages.clear();
  list_->core.OnTreeCommand(kCmdTreeImportConfig);
  ASSERT_TRUE(list_->Settle());
  EXPECT_EQ(recorder_->config(), exported);
  EXPECT_EQ(list_->ui.messages, std::vector<std::string>{"IDS_ImportConfigDone"});
  // The question was put, and confirm is still unset, which counts as declined.
  EXPECT_EQ(list_->ui.maintenance.calls, std::vector<std::string>{"prompt"});
  EXPECT_TRUE(ControlCodes().empty());
  EXPECT_NE(node_->loggedIn, 0);
  EXPECT_EQ(log_.entries, std::vector<std::string>{"ann|bus|" + Text("IDS_ImportConfigFile") + " " + file + "|0"});

  // Confirmed: the application restarts, the remote window is hidden, the
  // recorder is logged out; the restart's entry comes before the import's.
  list_->ui.maintenance.confirm = true;
  list_->ui.maintenance.calls.clear();
  log_.entries.clear();
  list_->ui.messages.clear();
  list_->core.OnTreeCommand(kCmdTreeImportConfig);
  ASSERT_TRUE(list_->Settle());
  EXPECT_EQ(list_->ui.maintenance.calls, (std::vector<std::string>{"prompt", "hide"}));
  // Holds for the whole test, so the declined import sent no control code. The code is the
  // application's restart, not the reboot that the tree's restart command sends.
  EXPECT_EQ(ControlCodes(), std::vector<uint16_t>{soltest::kSimRestartApplication});
  EXPECT_EQ(list_->ui.messages, (std::vector<std::string>{"IDS_ImportConfigDone", "IDS_ResetDVR"}));
  EXPECT_EQ(node_->loggedIn, 0);
  EXPECT_EQ(ItemText(), "127.0.0.2(" + Text("IDS_DisConnecting") + ")");
  ASSERT_EQ(log_.entries.size(), 3u);
  EXPECT_EQ(log_.entries[0], "ann|bus|Logged out of recorder 127.0.0.2|0");
  EXPECT_EQ(log_.entries[1], "ann|bus|" + Text("IDS_ResetDVR") + "|0");
  EXPECT_EQ(log_.entries[2], "ann|bus|" + Text("IDS_ImportConfigFile") + " " + file + "|0");
}

TEST_F(DeviceCommandsOnRecorder, RefusedExportsAndImportsShowFailedAndAreStillLogged) {
  LogIn();
  list_->ui.chosen_file = dir_ / "refused.cfg";
  // The recorder now answers each export request with a refusal.
  recorder_->set_reply(soltest::kSimExportConfig, {soltest::ReplyMode::kRefuse, {}});
  MenuOn(*list_, *node_);
  log_.entries.clear();
  list_->core.OnTreeCommand(kCmdTreeExportConfig);
  ASSERT_TRUE(list_->Settle());
  EXPECT_EQ(list_->ui.messages, std::vector<std::string>{"Failed"});
  // A refused export must not leave an empty or partial file under the chosen name.
  EXPECT_FALSE(fs::exists(dir_ / "refused.cfg"));
  EXPECT_EQ(log_.entries.size(), 1u);

  // A file that is not an exported configuration: refused before anything
  // reaches the recorder; no restart is offered.
  write_file(dir_ / "other.cfg", "not a configuration");
  list_->ui.chosen_file = dir_ / "other.cfg";
  list_->ui.messages.clear();
  list_->core.OnTreeCommand(kCmdTreeImportConfig);
  ASSERT_TRUE(list_->Settle());
  EXPECT_EQ(list_->ui.messages, std::vector<std::string>{"Failed"});
  // The file is rejected on this side, so no import request was ever sent.
  EXPECT_EQ(recorder_->count(soltest::kSimImportConfig), 0u);
  EXPECT_TRUE(list_->ui.maintenance.calls.empty());
  EXPECT_EQ(log_.entries.size(), 2u);

  // Cancelled dialogs do nothing.
  list_->ui.chosen_file.reset();
  list_->core.OnTreeCommand(kCmdTreeImportConfig);
  list_->core.OnTreeCommand(kCmdTreeExportConfig);
  // Still the two entries from before: one for the refused export and one for the refused import.
  // A cancelled dialog adds none.
  EXPECT_EQ(log_.entries.size(), 2u);
}

// The automatic copy: one folder copy per recorder until its link is lost;
// a copy started again after that finds the day's recordings copied and
// leaves them alone.
TEST_F(DeviceCommandsOnRecorder, TheAutomaticCopyCopiesADaysRecordingsOnce) {
  fixture::TreeSpec spec;
  spec.days = 1;
  spec.channels = 2;
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(disk_.path(), spec);
  // Guards against an empty tree, with which every comparison of copied files would hold without
  // showing anything.
  ASSERT_EQ(files.size(), 4u);
  fs::create_directories(dir_ / "backup");
  CIniFile(Shell().net_display_path).WriteString("Setting", "BackupPath", dir_ / "backup");
  const fs::path record = dir_ / "backup/SDFile/Record";
  // Maps each file's path below the record folder to its content. The folder does not exist before
  // the first copy, and iterating over a missing folder throws, so that case returns an empty map.
  const auto copied = [&] {
    std::map<std::string, std::string> out;
    if (!fs::exists(record)) return out;
    for (const auto& e : fs::recursive_directory_iterator(record)) {
      if (e.is_regular_file()) out[fs::relative(e.path(), record).string()] = read_file(e.path().string());
    }
    return out;
  };
  std::map<std::string, std::string> expected;
  for (const fixture::TreeFile& f : files) {
    // The keys are relative to the disk's root, so the comparison also requires the copy to keep
    // the recorder's folder structure.
    expected[fs::relative(f.path, disk_.path()).string()] = read_file(f.path.string());
  }

  // The timer runs from the set-up; with the option off a tick does nothing.
  EXPECT_EQ(list_->ui.timers.at(kTimerAutoCopy), kAutoCopyPeriodMs);
  LogIn();
  // The fake UI only notes the timers; the test makes each tick itself, so nothing happens between
  // these calls.
  list_->core.OnTimer(kTimerAutoCopy);
  EXPECT_EQ(node_->copyRunning, 0);

  Shell().check_auto_backup = true;
  list_->core.OnTimer(kTimerAutoCopy);
  EXPECT_EQ(node_->copyRunning, 1);
  const int32_t first = node_->copyHandle;
  ASSERT_GT(first, 0);
  EXPECT_EQ(ItemText(), "127.0.0.2(" + Text("IDS_ShowDownLoading") + ")");
  TreeCopyStatus status{};
  // Asks the SDK directly and does not go through Until, so nothing is handed to the list
  // meanwhile. That is why the item still shows the download text after the copy has ended.
  ASSERT_TRUE(testsupport::eventually([&] { return NET_DVR_CopyTreeStatus(first, &status) == 1 && status.done; }));
  EXPECT_EQ(copied(), expected);
  EXPECT_EQ(ItemText(), "127.0.0.2(" + Text("IDS_ShowDownLoading") + ")") << "until a tick finds the copy ended";

  // The next tick finds it ended: the login's text again. Further ticks,
  // and a logout and login, start no second copy.
  list_->core.OnTimer(kTimerAutoCopy);
  EXPECT_EQ(ItemText(), "bus(127.0.0.2)");
  // The handle stays on the node after the copy has ended. The checks that follow compare against
  // it: an unchanged handle means that no new copy was started.
  EXPECT_EQ(node_->copyHandle, first);
  ASSERT_EQ(list_->core.LogoutDvr("127.0.0.2", 0), 1);
  LogIn();
  list_->core.OnTimer(kTimerAutoCopy);
  EXPECT_EQ(node_->copyHandle, first);
  EXPECT_EQ(ItemText(), "bus(127.0.0.2)") << "the login's text";

  // The link is lost: the copy stops and its handle is freed; once the
  // recorder is back, the next tick starts a copy that finds every file
  // copied and copies none again.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  for (const auto& e : fs::recursive_directory_iterator(record)) {
    if (e.is_regular_file()) fs::last_write_time(e.path(), old_time);
  }
  LinkTarget target(list_->core, list_->ui.live);
  // The event is handed over directly instead of cutting the connection; the login handle tells
  // which recorder it concerns.
  HandleSdkEvent(target, SdkEvent{MSG_DVR_LINK_LOST, node_->loginHandle, 0, {}});
  EXPECT_EQ(node_->copyRunning, 0);
  // The status call no longer knows the handle, so the copy was released and not merely marked as
  // stopped on the node.
  EXPECT_EQ(NET_DVR_CopyTreeStatus(first, &status), 0) << "stopped and freed";
  LogIn();
  list_->core.OnTimer(kTimerAutoCopy);
  const int32_t second = node_->copyHandle;
  ASSERT_GT(second, 0);
  ASSERT_TRUE(testsupport::eventually([&] { return NET_DVR_CopyTreeStatus(second, &status) == 1 && status.done; }));
  EXPECT_EQ(copied(), expected);
  for (const auto& e : fs::recursive_directory_iterator(record)) {
    if (e.is_regular_file()) {
      EXPECT_EQ(fs::last_write_time(e.path()), old_time) << e.path() << " copied again";
    }
  }
  // No tick follows the end of the second copy, so the test stops it by its handle.
  NET_DVR_StopCopyTree(second);
  Shell().check_auto_backup = false;
}

// ---- LAN upgrade dialog ---------------------------------------------------------------------

TEST(LanUpgrade, TheRequestCarriesTheFileSizeAndTheLast24BytesOfThePath) {
  const std::string short_path = "C:\\fw.mic";
  const std::string long_path = std::string(76, 'x') + "\\folder\\firmware_v2.mic";
  // 76 filler characters and 23 of folder and file name. With the "c" appended below the path has
  // 100 bytes, and its last 24 start at index 76.
  ASSERT_EQ(long_path.size(), 99u);
  struct Case {
    std::string path;
    std::string name;
  };
  // The double-byte case has 3 + 2 + 23 = 28 bytes. Its last 24 would start at index 4, the second
  // byte of the pair, so that byte is dropped too and 23 remain. Paths of up to 24 bytes are
  // carried whole.
  const Case cases[] = {
      {"0123456789", "0123456789"},
      {short_path, short_path},
      {long_path + "c", long_path.substr(76) + "c"},
      // A double-byte character across the cut is left out whole.
      {"abc\xB3\xB5" + std::string(23, 'y'), std::string(23, 'y')},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const LanUpgradeRequest r = BuildLanUpgradeRequest(0x01020304, c.path);
    EXPECT_EQ(r[0], 0);
    // The size is stored low byte first from byte 4 on: 0x01020304 becomes 4, 3, 2, 1.
    EXPECT_EQ((std::vector<uint8_t>(r.begin() + 4, r.begin() + 8)), (std::vector<uint8_t>{4, 3, 2, 1}));
    // Only as many bytes as the expected name has are read. A longer name in the request is caught
    // by the loop below, which wants zero in all other bytes.
    const std::string name(reinterpret_cast<const char*>(r.data()) + kLanUpgradeNameAt, c.name.size());
    EXPECT_EQ(name, c.name);
    for (size_t i = 0; i < r.size(); ++i) {
      if ((i >= 4 && i < 8) || (i >= kLanUpgradeNameAt && i < kLanUpgradeNameAt + c.name.size())) continue;
      EXPECT_EQ(r[i], 0) << "byte " << i;
    }
  }
}

TEST_F(DeviceCommands, TheLanUpgradeListsLoggedInRecordersAndLogsUpgradesByTheSecond) {
  TestDeviceList list;
  list.AddNode("10.0.0.7", "bus 7", 42, true, 3);
  list.AddNode("10.0.0.8", "bus 8", 0, false, 4);
  list.core.AddDvrNode("bus 9", "10.0.0.9", "bus 9", 15, DottedToIpv4("10.0.0.9").value(), 9999, 1, 1);
  list.Nodes().back()->loggedIn = 1;
  const std::vector<LanUpgradeTarget> targets = LanUpgradeTargets(&list.core);
  // "bus 8" is not logged in and is left out; the other two keep the order of the list.
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].text, "3(bus 7)");
  EXPECT_EQ(targets[0].ip, 0u);
  EXPECT_EQ(targets[1].text, "2(bus 9)");
  EXPECT_EQ(targets[1].ip, DottedToIpv4("10.0.0.9").value());
  // A missing device list gives an empty choice instead of a crash.
  EXPECT_TRUE(LanUpgradeTargets(nullptr).empty());

  const std::string fw = dir_ / "fw.mic";
  write_file(fw, std::string(3000, 'f'));
  // 2024-02-03 04:05:06 UTC as the file's last write.
  const std::time_t written = 1706933106;
  // The first value is the access time, the second the modification time; the latter is the one
  // the log shows.
  const utimbuf times{written, written};
  ASSERT_EQ(::utime(fw.c_str(), &times), 0);
  std::tm local{};
  // The time of the upgrade is passed in, so the section name is known beforehand and no clock is
  // read.
  const std::time_t now = 1700000000;
  // The section is named in local time but the file's time is logged in UTC. Building this name
  // with localtime_r lets the test pass in whatever time zone it runs.
  localtime_r(&now, &local);
  char section[32];
  std::strftime(section, sizeof section, "%Y/%m/%d %H:%M:%S", &local);

  const std::string log = UpgradeLogFile();
  ASSERT_TRUE(AppendUpgradeLog(log, fw, now));
  const plat::ini::Document file = plat::ini::load(log);
  EXPECT_EQ(file.section_names(), std::vector<std::string>{section});
  EXPECT_EQ(file.find(section, Text("IDS_UpFileName")), fw);
  EXPECT_EQ(file.find(section, Text("IDS_UpFileSize")), "3000 " + Text("IDS_UpFileByte"));
  EXPECT_EQ(file.find(section, Text("IDS_UpFileTime")), "2024/02/03 04:05:06");

  // The same second again: the same section, the second record over the
  // first; a file that cannot be read writes nothing.
  const std::string other = dir_ / "other.mic";
  write_file(other, "x");
  ASSERT_TRUE(AppendUpgradeLog(log, other, now));
  // One second later would mean a section of its own, so the single section found below shows that
  // the failed call wrote nothing.
  EXPECT_FALSE(AppendUpgradeLog(log, dir_ / "missing.mic", now + 1));
  const plat::ini::Document again = plat::ini::load(log);
  EXPECT_EQ(again.section_names(), std::vector<std::string>{section});
  EXPECT_EQ(again.find(section, Text("IDS_UpFileName")), other);
  EXPECT_EQ(again.find(section, Text("IDS_UpFileSize")), "1 " + Text("IDS_UpFileByte"));
}

}  // namespace
