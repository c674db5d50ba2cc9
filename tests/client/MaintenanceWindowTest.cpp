// The maintenance windows as an operator uses them, under Xvfb with real X
// input, against a simulated recorder whose share is a folder: the firmware
// upgrade opened from the device tree's menu runs to the end with its
// progress and restarts the recorder; refused, unanswered, stopped and
// unacceptable upgrades end with a message; a configuration exported and
// imported through the tree's menu and the toolkit's file dialogs restores
// the recorder's store; restart and the recorder's share from the tree;
// the send-command dialog (reached only through its command) and the LAN
// upgrade dialog (which nothing in the client makes).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client/ScreenPixels.h"
#include "client/ShellFolders.h"
#include "client/UiAnswers.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/NetLoginDlg.h"
#include "client/devices/TreeMenu.h"
#include "client/panes/SidePanes.h"
#include "client/remote/RemoteSetDlg.h"
#include "client/remote/ResetDVRDlg.h"
#include "client/remote/SystemCommandDlg.h"
#include "client/remote/UpgradeDlg.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "client/unreached/LanUp.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/util/Container.h"
#include "sdk/util/Util.h"
#include "platform/IniFile.h"
#include "sdk/LoopbackNet.h"
#include "sdk/util/TimeScale.h"
#include "solbrin/NetDvr.h"
#include "support/FolderShare.h"
#include "support/UiGaps.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/core/MenuEntry.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// A tar archive of one file: its header block (with the "ustar" mark and
// the header's check sum), the content padded to whole blocks, and the two
// empty blocks that end an archive.
std::string TarArchive(const std::string& name, const std::string& content) {
  std::string header(512, '\0');
  const auto put = [&header](size_t at, const std::string& text) { header.replace(at, text.size(), text); };
  char field[16];
  put(0, name);
  put(100, "0000644");
  put(108, "0000000");
  put(116, "0000000");
  std::snprintf(field, sizeof field, "%011o", static_cast<unsigned>(content.size()));
  put(124, field);
  put(136, "00000000000");
  put(148, "        ");
  put(156, "0");
  put(257, std::string("ustar\0", 6));
  put(263, "00");
  unsigned sum = 0;
  for (char c : header) sum += static_cast<unsigned char>(c);
  std::snprintf(field, sizeof field, "%06o", sum);
  header.replace(148, 7, std::string(field, 6) + '\0');
  std::string archive = header + content;
  archive.resize((archive.size() + 511) / 512 * 512, '\0');
  return archive + std::string(1024, '\0');
}

// A firmware file of the recorder's device type whose header gives a byte
// sum its bytes do not add up to.
std::string FirmwareWithAWrongSum(uint32_t device_type) {
  std::vector<uint8_t> plain(6000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
  const sol::DesKey key = sol::record_key();
  std::vector<uint8_t> file(2048);
  sol::encode_firmware_header(
      {device_type, 8, static_cast<uint32_t>(plain.size()), sol::byte_sum32(plain.data(), plain.size()) + 1},
      file.data());
  sol::encipher_block(key.data(), file.data());
  for (size_t at = 0; at < plain.size(); at += 2048) {
    std::vector<uint8_t> block(2048, 0);
    std::copy(plain.begin() + long(at), plain.begin() + long(std::min(at + 2048, plain.size())), block.begin());
    sol::encipher_block(key.data(), block.data());
    file.insert(file.end(), block.begin(), block.end());
  }
  return std::string(file.begin(), file.end());
}

namespace fs = std::filesystem;

constexpr char kShare[] = "\\\\127.0.0.2\\share";

std::string Utf8(const wxString& s) { return s.utf8_string(); }
std::string Lang(const char* key) { return Utf8(LangUi(key)); }

// The recorder's share as a folder whose writes of "update.tar" stop after
// the first one while the test holds them (at most 30 s, so a failing test
// never hangs the transfer).
class HeldShare : public testsupport::FolderShare {
 public:
  using FolderShare::FolderShare;

  void hold() {
    std::lock_guard<std::mutex> guard(lock_);
    holding_ = true;
    writes_ = 0;
    waiting_ = false;
  }
  void release() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      holding_ = false;
    }
    changed_.notify_all();
  }
  bool waiting() {
    std::lock_guard<std::mutex> guard(lock_);
    return waiting_;
  }

  std::unique_ptr<plat::LayerFile> open(const std::string& path, plat::OpenMode mode) override {
    auto file = FolderShare::open(path, mode);
    if (!file || mode == plat::OpenMode::kRead || fs::path(plat::slash_path(path)).filename() != "update.tar") {
      return file;
    }
    return std::make_unique<testsupport::WatchedFile>(std::move(file), [this](size_t) { return pass(); });
  }

 private:
  bool pass() {
    std::unique_lock<std::mutex> held(lock_);
    if (!holding_ || ++writes_ < 2) return true;
    waiting_ = true;
    changed_.wait_for(held, 30s, [&] { return !holding_; });
    return true;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool waiting_ = false;
  int writes_ = 0;
};

class MaintenanceWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The toolkit's file chooser keeps its settings in memory, not in a
    // desktop settings service the test's namespace does not have.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
  }
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    fs::create_directories(backup());
    CIniFile(Shell().net_display_path).WriteString("Setting", "BackupPath", backup());
    plat::register_file_backend(kShare, share_);
    ASSERT_EQ(NET_DVR_Init(), 1);
    soltest::RecorderSim::Options options;
    options.restart_time = 300ms;
    recorder_ = soltest::RecorderSim::start(options);
    ASSERT_TRUE(recorder_);
    recorder_->set_share_folder(disk_.path());
    write_file(SysConfigFile("DvrList.ini"),
               "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
  }
  void TearDown() override {
    share_->release();
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    NET_DVR_Cleanup();
    recorder_.reset();
    plat::register_file_backend(kShare, nullptr);
    SetLanguageFilePath("");
  }

  std::string backup() const { return dir_ / "backup"; }

  // The frame with the recorder listed, logged in through the tree and the
  // login dialog as the operator does it, its item selected.
  void StartAndLogIn() {
    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    list_ = Panes().Find<IDeviceList>();
    pane_ = Panes().Find<CRightDlg>()->DeviceListPane();
    upgrade_ = Panes().Find<CUpgradeDlg>();
    ASSERT_TRUE(list_ != nullptr && pane_ != nullptr && upgrade_ != nullptr);
    EXPECT_FALSE(upgrade_->IsShown()) << "made hidden with the frame";
    node_ = list_->NodeListHead();
    ASSERT_NE(node_, nullptr);
    CNetTreeCtrl* tree = pane_->Tree();
    const TreeItemHandle item = pane_->Core().ViewOf(*node_)->treeItem;
    ASSERT_TRUE(PumpUntil([&] { return !tree->TextRect(item).IsEmpty(); }));
    LogIn();
    input_.Click(ItemPoint());
    ASSERT_TRUE(PumpUntil([&] { return list_->IsSelectedNode(*node_); }));
  }
  void LogIn() {
    input_.DoubleClick(ItemPoint());
    auto* login = Panes().Find<CNetLoginDlg>();
    auto* box = dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdPassword));
    ASSERT_TRUE(PumpUntil([&] { return login->IsShownOnScreen(); }));
    input_.Click(box);
    ASSERT_TRUE(PumpUntil([&] { return box->HasFocus(); }));
    box->SelectAll();
    input_.Type("12345");
    ASSERT_TRUE(PumpUntil([&] { return box->GetValue() == "12345"; }));
    input_.Click(login->FindWindow(wxID_OK));
    ASSERT_TRUE(PumpUntil([&] { return node_->loggedIn != 0 && !login->IsShown(); }));
  }

  // A point of the recorder's item text: each call a little to the side of
  // the last, so that two clicks in a row never make a double click.
  wxPoint ItemPoint() {
    CNetTreeCtrl* tree = pane_->Tree();
    const wxRect text = tree->TextRect(pane_->Core().ViewOf(*node_)->treeItem);
    const int x = 4 + 16 * (item_spot_++ % 3);
    return tree->ClientToScreen(text.GetPosition() + wxPoint(x, text.height / 2));
  }
  int item_spot_ = 0;

  // The tree's menu on the recorder, and the command it lets one choose
  // `downs` items down (a logged-in recorder's menu, level 1: close,
  // explore, [the share in the Tessan edition,] remote settings, import,
  // export, upgrade, restart).
  void ChooseFromTheTree(int downs) {
    const wxPoint at = ItemPoint();
    input_.HoverOver(pane_->Tree(), at);
    std::vector<std::string> keys(static_cast<size_t>(downs), "Down");
    keys.push_back("Return");
    PopupAnswer menu(input_, keys);
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  }
  // The same with the steps of a script for the windows the command opens.
  void ChooseFromTheTree(int downs, InputScript& script) {
    script.Run();
    ChooseFromTheTree(downs);
    ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
    ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  }
  static constexpr int kImport = 4, kExport = 5, kUpgrade = 6, kRestart = 7;

  void RunScript(InputScript& script) {
    script.Run();
    ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
    ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  }

  // The upgrade dialog opened from the tree, the firmware path typed.
  void OpenUpgradeWith(const std::string& path) {
    ChooseFromTheTree(kUpgrade);
    ASSERT_TRUE(PumpUntil([&] { return upgrade_->IsShownOnScreen(); }));
    auto* edit = dynamic_cast<wxTextCtrl*>(upgrade_->FindWindow(CUpgradeDlg::kIdPath));
    InputScript type(input_);
    type.Retype([edit] { return edit; }, path);
    RunScript(type);
  }
  InputScript::Find UpgradeButton(int id) const {
    return [this, id] { return upgrade_->FindWindow(id); };
  }
  std::string Result() const {
    return Utf8(dynamic_cast<wxStaticText*>(upgrade_->FindWindow(CUpgradeDlg::kIdResult))->GetLabel());
  }
  wxGauge* Bar() const { return dynamic_cast<wxGauge*>(upgrade_->FindWindow(CUpgradeDlg::kIdProgress)); }
  int Progress() const { return Bar()->GetValue(); }
  // The middle row of the bar on the screen, less its ends.
  std::vector<uint32_t> BarRow() const {
    ScreenPixels screen;
    const wxRect r = Bar()->GetScreenRect();
    return screen.Area(r.x + 4, r.y + r.height / 2, r.width - 8, 1);
  }
  // Its filled part: the columns that differ from the empty trough.
  int FilledColumns(uint32_t trough) const {
    const std::vector<uint32_t> row = BarRow();
    return static_cast<int>(std::count_if(row.begin(), row.end(), [&](uint32_t c) { return c != trough; }));
  }
  // Upgrade pressed; the dialog's result once the poll of the upgrade it
  // started (seen running, or its install request at the recorder) stopped.
  std::string UpgradeToTheEnd() {
    const size_t installs = recorder_->count(soltest::kSimInstallFirmware);
    bool started = false;
    input_.Click(upgrade_->FindWindow(CUpgradeDlg::kIdUpgrade));
    PumpUntil(
        [&] {
          started = started || upgrade_->UpgradeHandle() != 0 || recorder_->count(soltest::kSimInstallFirmware) > installs;
          return started && upgrade_->UpgradeHandle() == 0 && !upgrade_->Polling() && !Result().empty();
        },
        30s);
    return Result();
  }

  static std::vector<OperLogRecord> LogRecords() { return ReadOperLog(OperLogFile(), false).records; }
  static std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    for (const OperLogRecord& r : LogRecords()) texts.push_back(r.text);
    return texts;
  }
  std::vector<uint16_t> ControlCodes() const {
    std::vector<uint16_t> codes;
    for (const auto& p : recorder_->received()) {
      if (p.type == soltest::kSimDeviceControl && p.bytes.size() >= 8) {
        codes.push_back(uint16_t(p.bytes[6] | p.bytes[7] << 8));
      }
    }
    return codes;
  }
  std::string ItemText() { return pane_->Tree()->ItemText(pane_->Core().ViewOf(*node_)->treeItem); }
  void ExpectLoggedOutAsRestarting() {
    EXPECT_TRUE(PumpUntil([&] { return node_->loggedIn == 0; }));
    EXPECT_EQ(ItemText(), "127.0.0.2(" + LoadLangString("IDS_DisConnecting").Gbk() + ")");
  }

  LoopbackNet net_;
  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  TempFolder disk_;  // the recorder's disk, served as its share
  std::shared_ptr<HeldShare> share_ = std::make_shared<HeldShare>(kShare, disk_.path());
  std::unique_ptr<soltest::RecorderSim> recorder_;
  CMainFrame* frame_ = nullptr;
  IDeviceList* list_ = nullptr;
  CDVRListDlg* pane_ = nullptr;
  CUpgradeDlg* upgrade_ = nullptr;
  DavirNetNode* node_ = nullptr;
};

// ---- Automatic copy -------------------------------------------------------------------------

// With the automatic copy on, the recorder logged in through the dialog
// shows the copy of its recordings in its tree text until a tick of the
// copy's timer finds the copy ended; then the login's text, on the screen.
TEST_F(MaintenanceWindow, TheAutomaticCopyShowsInTheTreeUntilItEnds) {
  write_file(SysConfigFile("OtherSet.ini"), "[CheckAutoBackup]\r\nCheckAutoBackup=1\r\n");
  StartAndLogIn();
  ASSERT_TRUE(Shell().check_auto_backup);
  const std::string copying = "127.0.0.2(" + LoadLangString("IDS_ShowDownLoading").Gbk() + ")";
  ASSERT_TRUE(PumpUntil([&] { return ItemText() == copying; }, 30s)) << "a tick of the copy's timer";
  CNetTreeCtrl* tree = pane_->Tree();
  const TreeItemHandle item = pane_->Core().ViewOf(*node_)->treeItem;
  const wxRect long_text = tree->TextRect(item);
  ScreenPixels screen;
  ASSERT_TRUE(screen.ok());
  const auto blue = [&](const wxRect& r) {
    const wxPoint at = tree->ClientToScreen(r.GetPosition());
    const std::vector<uint32_t> pixels = screen.Area(at.x, at.y, r.width, r.height);
    return std::count_if(pixels.begin(), pixels.end(), [](uint32_t c) {
      return (c & 0xFF) > 0xA0 && (c >> 16) < 0x60 && ((c >> 8) & 0xFF) < 0x60;
    });
  };
  ASSERT_TRUE(PumpUntil([&] { return blue(long_text) > 40; })) << "the copying text, drawn";

  ASSERT_TRUE(PumpUntil([&] { return ItemText() == "bus(127.0.0.2)"; }, 30s)) << "the next tick ends the label";
  EXPECT_NE(node_->copyRunning, 0) << "no second copy until the link is lost";
  const wxRect short_text = tree->TextRect(item);
  ASSERT_LT(short_text.GetRight(), long_text.GetRight());
  const wxRect gone(short_text.GetRight() + 4, long_text.y, long_text.GetRight() - short_text.GetRight() - 4,
                    long_text.height);
  EXPECT_TRUE(PumpUntil([&] { return blue(short_text) > 20 && blue(gone) == 0; })) << "the copying text is gone";
}

// ---- Firmware upgrade ---------------------------------------------------------------------

TEST_F(MaintenanceWindow, AnUpgradeRunsToTheEndWithItsProgressAndTheRestartLogsTheRecorderOut) {
  const std::string firmware = backup() + "/SDFile/FW/fw.tar";
  const std::string bytes = TarArchive("fw", std::string(300 * 1024, 'u'));
  write_file(firmware, bytes);
  StartAndLogIn();
  OpenUpgradeWith(firmware);
  EXPECT_EQ(upgrade_->LoginHandle(), node_->loginHandle);
  EXPECT_EQ(upgrade_->RecorderName(), "bus");
  EXPECT_EQ(Utf8(upgrade_->GetTitle()), Lang("IDD182_Title"));

  // The copy onto the recorder's share is held after its first block: the
  // poll shows the progress in the text and on the bar.
  share_->hold();
  input_.Click(upgrade_->FindWindow(CUpgradeDlg::kIdUpgrade));
  ASSERT_TRUE(PumpUntil([&] { return share_->waiting(); }, 20s));
  ASSERT_TRUE(PumpUntil([&] { return !Result().empty(); }, 10s));
  const int shown = Progress();
  EXPECT_GE(shown, 1);
  EXPECT_LT(shown, 99);
  EXPECT_EQ(Result(), std::to_string(shown) + "%");
  EXPECT_TRUE(upgrade_->Polling());
  // The operator cannot move the bar: a drag along it leaves it where the
  // copy is.
  const wxRect bar = Bar()->GetScreenRect();
  input_.MoveTo(wxPoint(bar.x + 4, bar.y + bar.height / 2));
  PumpFor(30ms);
  input_.Press(wxPoint(bar.x + 4, bar.y + bar.height / 2));
  input_.MoveTo(wxPoint(bar.GetRight() - 4, bar.y + bar.height / 2));
  input_.Release(wxPoint(bar.GetRight() - 4, bar.y + bar.height / 2));
  PumpFor(100ms);
  EXPECT_EQ(Progress(), shown);
  ASSERT_FALSE(BarRow().empty());
  const uint32_t trough = BarRow().back();
  EXPECT_LT(FilledColumns(trough), bar.width / 2) << "the bar, drawn, shows the little that is copied";

  // Let go: the recorder installs it; the restart prompt is accepted.
  std::string result_at_prompt;
  InputScript restart(input_);
  restart.Then([] { return ShownModal<CResetDVRDlg>() != nullptr; }, [&] { result_at_prompt = Result(); })
      .Click([] { return ShownModal<CResetDVRDlg>() ? ShownModal<CResetDVRDlg>()->FindWindow(wxID_OK) : nullptr; })
      .AnswerMessage();
  share_->release();
  RunScript(restart);
  EXPECT_EQ(result_at_prompt, Lang("IDS_UpgradeSucc"));
  EXPECT_EQ(Progress(), 100);
  EXPECT_TRUE(PumpUntil([&] { return FilledColumns(trough) >= Bar()->GetSize().x - 12; })) << "the bar full on the screen";
  EXPECT_EQ(restart.messages(), std::vector<std::string>{Lang("IDS_ResetDVR")});
  EXPECT_EQ(recorder_->installed_firmware(),
            std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(bytes.begin(), bytes.end())});
  EXPECT_EQ(ControlCodes(), std::vector<uint16_t>{soltest::kSimRestartApplication});
  ExpectLoggedOutAsRestarting();
  EXPECT_FALSE(upgrade_->Polling());
  EXPECT_EQ(upgrade_->UpgradeHandle(), 0);
  EXPECT_FALSE(Panes().Find<CRemoteSetDlg>()->IsShown());
  const std::vector<OperLogRecord> log = LogRecords();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2].text, LoadLangString("IDS_ResetDVR").Gbk());
  EXPECT_EQ(log.back().text, LoadLangString("IDS_UpgradeSucc").Gbk() + " [" + firmware + "]");
  EXPECT_EQ(log.back().recorder, "bus");
  EXPECT_EQ(log.back().operator_name, "ann");

  // Close hides the dialog and empties its result.
  InputScript close(input_);
  close.Click(UpgradeButton(CUpgradeDlg::kIdClose));
  RunScript(close);
  EXPECT_TRUE(PumpUntil([&] { return !upgrade_->IsShown(); }));
  EXPECT_EQ(Result(), "");
}

// A file named as a tar archive that is none is refused before anything
// is sent; a firmware file whose bytes do not add up to its sum ends the
// upgrade as failed instead of leaving it polling.
TEST_F(MaintenanceWindow, AFakeArchiveIsRefusedAndAWrongSumEndsAsFailed) {
  StartAndLogIn();
  const std::string fake = backup() + "/SDFile/FW/bad.tar";
  write_file(fake, "not a tar file\n");
  OpenUpgradeWith(fake);
  InputScript refused(input_);
  refused.Click(UpgradeButton(CUpgradeDlg::kIdUpgrade)).AnswerMessage();
  RunScript(refused);
  EXPECT_EQ(refused.messages(),
            std::vector<std::string>{Utf8(ToUi(FormatLangText(LoadLangString("IDS_UpgradeFileNotFirmware"), {fake.c_str()})))});
  EXPECT_EQ(Result(), Lang("IDS_UpgradeFailed"));
  EXPECT_FALSE(upgrade_->Polling());
  EXPECT_EQ(upgrade_->UpgradeHandle(), 0);
  EXPECT_FALSE(fs::exists(disk_ / "update.tar")) << "nothing sent";
  EXPECT_EQ(recorder_->count(soltest::kSimInstallFirmware), 0u);

  const std::string summed = backup() + "/SDFile/FW/summed.fw";
  write_file(summed, FirmwareWithAWrongSum(soltest::RecorderInfo{}.device_type));
  OpenUpgradeWith(summed);
  // The transfer starts (held at its first block, so it is seen to run),
  // then ends in the sum's mismatch.
  share_->hold();
  input_.Click(upgrade_->FindWindow(CUpgradeDlg::kIdUpgrade));
  ASSERT_TRUE(PumpUntil([&] { return share_->waiting(); }, 20s));
  EXPECT_NE(upgrade_->UpgradeHandle(), 0);
  share_->release();
  EXPECT_TRUE(PumpUntil([&] { return upgrade_->UpgradeHandle() == 0 && !upgrade_->Polling(); }, 30s));
  EXPECT_EQ(Result(), Lang("IDS_UpgradeFailed"));
  EXPECT_FALSE(upgrade_->Polling());
  EXPECT_EQ(upgrade_->UpgradeHandle(), 0);
  EXPECT_EQ(recorder_->count(soltest::kSimInstallFirmware), 0u);
  EXPECT_TRUE(recorder_->installed_firmware().empty());
}

TEST_F(MaintenanceWindow, RefusedUnansweredStoppedAndUnacceptableUpgradesEndWithAMessage) {
  const std::string firmware = backup() + "/SDFile/FW/fw.tar";
  write_file(firmware, TarArchive("fw", std::string(10000, 'u')));
  StartAndLogIn();

  // An empty path: the dialog asks for a file and starts nothing.
  ChooseFromTheTree(kUpgrade);
  ASSERT_TRUE(PumpUntil([&] { return upgrade_->IsShownOnScreen(); }));
  InputScript empty(input_);
  empty.Click(UpgradeButton(CUpgradeDlg::kIdUpgrade)).AnswerMessage();
  RunScript(empty);
  EXPECT_EQ(empty.messages(), std::vector<std::string>{Lang("IDS_SelectUpgradeFile")});
  EXPECT_FALSE(upgrade_->Polling());

  // A file that is not a firmware image for this recorder: refused at once,
  // nothing reaches the recorder or its share.
  const std::string bad = backup() + "/SDFile/FW/bad.fw";
  write_file(bad, std::string(4096, 'x'));
  OpenUpgradeWith(bad);
  input_.Click(upgrade_->FindWindow(CUpgradeDlg::kIdUpgrade));
  EXPECT_TRUE(PumpUntil([&] { return Result() == Lang("IDS_UpgradeFailed"); }));
  EXPECT_FALSE(upgrade_->Polling());
  EXPECT_FALSE(fs::exists(disk_ / "update.tar"));

  // The recorder refuses the install.
  OpenUpgradeWith(firmware);
  recorder_->set_reply(soltest::kSimInstallFirmware, {soltest::ReplyMode::kRefuse, {}});
  EXPECT_EQ(UpgradeToTheEnd(), Lang("IDS_UpgradeFailed"));
  EXPECT_EQ(recorder_->count(soltest::kSimInstallFirmware), 1u);

  // Stop while the upgrade waits for a silent recorder: the next tick finds
  // it failed.
  recorder_->set_reply(soltest::kSimInstallFirmware, {soltest::ReplyMode::kSilent, {}});
  input_.Click(upgrade_->FindWindow(CUpgradeDlg::kIdUpgrade));
  ASSERT_TRUE(PumpUntil([&] { return recorder_->count(soltest::kSimInstallFirmware) == 2; }, 20s));
  ASSERT_TRUE(PumpUntil([&] { return Result() == "99%"; }, 10s));
  InputScript stop(input_);
  stop.Click(UpgradeButton(CUpgradeDlg::kIdStop));
  RunScript(stop);
  EXPECT_EQ(upgrade_->UpgradeHandle(), 0);
  EXPECT_TRUE(PumpUntil([&] { return Result() == Lang("IDS_UpgradeFailed") && !upgrade_->Polling(); }));
  EXPECT_TRUE(upgrade_->IsShown()) << "Stop leaves the dialog open";

  // A finished upgrade whose restart is declined writes no log entry.
  recorder_->clear_replies();
  const size_t entries = LogTexts().size();
  InputScript decline(input_);
  decline.Click([] { return ShownModal<CResetDVRDlg>() ? ShownModal<CResetDVRDlg>()->FindWindow(wxID_CANCEL) : nullptr; })
      .Then([] { return ShownModal<CResetDVRDlg>() == nullptr; }, [] {});
  decline.Run();
  input_.Click(upgrade_->FindWindow(CUpgradeDlg::kIdUpgrade));
  ASSERT_TRUE(PumpUntil([&] { return decline.done(); }, 40s));
  EXPECT_EQ(Result(), Lang("IDS_UpgradeSucc"));
  EXPECT_EQ(LogTexts().size(), entries);
  EXPECT_TRUE(ControlCodes().empty());
  EXPECT_NE(node_->loggedIn, 0);
  EXPECT_EQ(recorder_->installed_firmware().size(), 1u);

  // Escape closes the dialog; the upgrade command opens it again.
  InputScript escape(input_);
  escape.Click(UpgradeButton(CUpgradeDlg::kIdPath)).Keys({"Escape"});
  RunScript(escape);
  EXPECT_TRUE(PumpUntil([&] { return !upgrade_->IsShown(); }));
  ChooseFromTheTree(kUpgrade);
  ASSERT_TRUE(PumpUntil([&] { return upgrade_->IsShownOnScreen(); }));

  // A recorder that never answers: the library's wait of 100 s (made 5 s
  // here) ends the upgrade failed. With the library's times this short the
  // login's liveness is half a second and its keepalive may still be
  // seconds away: the recorder's statuses, sent often, keep the login
  // alive until the install request is sent. (Last: the statuses go on.)
  recorder_->set_status_period(20ms);
  sol::ScopedTimeScale fast(0.05);
  recorder_->set_reply(soltest::kSimInstallFirmware, {soltest::ReplyMode::kSilent, {}});
  EXPECT_EQ(UpgradeToTheEnd(), Lang("IDS_UpgradeFailed"));
  EXPECT_EQ(recorder_->count(soltest::kSimInstallFirmware), 4u);
}

TEST_F(MaintenanceWindow, BrowseMakesTheFirmwareFolderAndCancelKeepsItsPath) {
  StartAndLogIn();
  ChooseFromTheTree(kUpgrade);
  ASSERT_TRUE(PumpUntil([&] { return upgrade_->IsShownOnScreen(); }));
  InputScript browse(input_);
  browse.Click(UpgradeButton(CUpgradeDlg::kIdBrowse)).AnswerFileChooser("", false);
  RunScript(browse);
  EXPECT_TRUE(fs::is_directory(backup() + "/SDFile/FW"));
  EXPECT_EQ(Utf8(dynamic_cast<wxTextCtrl*>(upgrade_->FindWindow(CUpgradeDlg::kIdPath))->GetValue()),
            backup() + "/SDFile/FW");
}

// ---- Device tree commands -----------------------------------------------------------------

TEST_F(MaintenanceWindow, AConfigurationExportedAndImportedThroughTheTreeRestoresTheStore) {
  StartAndLogIn();
  const soltest::ConfigStore exported = recorder_->config();
  const std::string folder = backup() + "/SDFile/Config";

  // Export: the save dialog proposes the dated file in the Config folder;
  // Save takes it (with the default extension). The recorder holds its
  // answer: the export waits on the device commands' worker, the tree
  // disabled, and the user-interface thread is seen answering meanwhile;
  // once the answer goes, a message tells the export's end. (The library's
  // time-outs ten times longer, so that the hold, not the answer time-out,
  // ends the wait.)
  std::optional<sol::ScopedTimeScale> hold_longer(std::in_place, 10.0);
  recorder_->set_reply(soltest::kSimExportConfig, {soltest::ReplyMode::kAnswer, {}, true});
  testsupport::LetGoLater safety(30s, [this] { recorder_->let_go_answers(); });
  const auto running = [this] { return pane_->Core().WorkerRunning(); };
  testsupport::UiGaps gaps(running);
  bool tree_disabled = false;
  InputScript save(input_);
  save.AnswerFileChooser("", true)
      .Then(running, [&] { tree_disabled = !pane_->Tree()->IsEnabled() && wxIsBusy(); })
      .AnswerMessage();
  save.Run();
  ChooseFromTheTree(kExport);
  ASSERT_TRUE(PumpUntil([&] { return recorder_->held_answers() > 0 || save.done(); }, 40s))
      << "the export reached the recorder";
  EXPECT_TRUE(testsupport::AnswersWhileHeld(gaps, running))
      << "the user-interface thread answered while the recorder held the export's answer";
  recorder_->let_go_answers();
  ASSERT_TRUE(PumpUntil([&] { return save.done(); }, 40s));
  ASSERT_FALSE(save.timed_out()) << "stalled at step " << save.stalled_at();
  hold_longer.reset();
  EXPECT_TRUE(tree_disabled);
  EXPECT_TRUE(pane_->Tree()->IsEnabled());
  RecordProperty("export_longest_gap_ms", static_cast<int>(gaps.Longest().count()));
  std::vector<fs::path> files;
  ASSERT_TRUE(PumpUntil([&] {
    files.clear();
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    return !files.empty();
  }));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(save.messages(), std::vector<std::string>{"The configuration was exported to " + files[0].string() + "."});
  recorder_->clear_replies();
  const std::string name = files[0].filename().string();
  EXPECT_EQ(name.size(), 23u) << name;
  EXPECT_EQ(name.substr(8, 1) + name.substr(15), "-_bus.cfg");
  EXPECT_EQ(LogTexts().back(), LoadLangString("IDS_ExportConfigFile").Gbk() + " " + files[0].string());

  // The store changes; import chooses the file in the open dialog (its path
  // typed), and the restart prompt is accepted.
  recorder_->set_config(soltest::ConfigStore(exported.defaults()));
  ASSERT_TRUE(recorder_->set_config_record(soltest::kCfgSetTime, 0, soltest::ConfigBytes(24, 9)));
  ASSERT_NE(recorder_->config(), exported);
  InputScript open(input_);
  open.AnswerFileChooser(files[0].string(), true)
      .AnswerMessage()
      .Then([] { return ShownModal<CResetDVRDlg>() != nullptr; }, [] {})
      .Click([] { return ShownModal<CResetDVRDlg>() ? ShownModal<CResetDVRDlg>()->FindWindow(wxID_OK) : nullptr; })
      .AnswerMessage();
  ChooseFromTheTree(kImport, open);
  EXPECT_EQ(open.messages(), (std::vector<std::string>{Lang("IDS_ImportConfigDone"), Lang("IDS_ResetDVR")}));
  EXPECT_EQ(recorder_->config(), exported);
  EXPECT_EQ(ControlCodes(), std::vector<uint16_t>{soltest::kSimRestartApplication});
  ExpectLoggedOutAsRestarting();
  const std::vector<std::string> texts = LogTexts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], LoadLangString("IDS_ResetDVR").Gbk());
  EXPECT_EQ(texts.back(), LoadLangString("IDS_ImportConfigFile").Gbk() + " " + files[0].string());
}

TEST_F(MaintenanceWindow, RestartFromTheTreeAndTheRecordersShareInTheTessanEdition) {
  write_file(dir_ / "program/Copyright.ini", "[Setting]\r\nCopyright=Tessan\r\n");
  // The desktop's handler: a stand-in that notes what it was asked to open.
  const std::string bin = dir_ / "bin";
  const std::string opened = dir_ / "opened.txt";
  write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
  ::chmod((bin + "/xdg-open").c_str(), 0755);
  env_.set("PATH", bin + ":" + std::string(getenv("PATH") ? getenv("PATH") : ""));
  StartAndLogIn();
  ASSERT_EQ(Shell().edition_key, "Tessan");

  // Level 2 may not open the share; level 1 opens it with the desktop.
  Shell().operator_level = 2;
  InputScript refused(input_);
  refused.AnswerMessage();
  ChooseFromTheTree(3, refused);
  EXPECT_EQ(refused.messages(), std::vector<std::string>{Lang("IDS_Invalidfunction")});
  Shell().operator_level = 1;
  ChooseFromTheTree(3);
  EXPECT_TRUE(PumpUntil([&] { return read_file(opened) == "smb://127.0.0.2/"; }));

  // Restart (one item further down in this edition): the reboot, the
  // recorder logged out and marked, the log entry after the pause (the
  // request and the pause on the device commands' worker).
  ChooseFromTheTree(kRestart + 1);
  ASSERT_TRUE(PumpUntil([&] { return LogTexts().back() == LoadLangString("IDS_RebootDVR").Gbk(); }, 60s))
      << LogTexts().back();
  EXPECT_FALSE(pane_->Core().WorkerRunning());
  EXPECT_EQ(ControlCodes(), std::vector<uint16_t>{soltest::kSimReboot});
  ExpectLoggedOutAsRestarting();
}

// ---- Send-command and LAN upgrade dialogs ---------------------------------------------------

TEST_F(MaintenanceWindow, TheSendCommandDialogSendsEachRowAndStaysOpen) {
  StartAndLogIn();
  // No menu holds the command: it is sent to the device list after a right
  // click on the recorder chose its item.
  const wxPoint at = ItemPoint();
  input_.HoverOver(pane_->Tree(), at);
  PopupAnswer menu(input_, {"Escape"});
  input_.Click(at, 3);
  ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  PumpFor(50ms);

  const std::string long_line(300, 'k');
  const auto edit = [](size_t row) -> InputScript::Find {
    return [row] {
      auto* d = ShownModal<CSystemCommandDlg>();
      return d != nullptr ? d->FindWindow(CSystemCommandDlg::kIdEdits[row]) : nullptr;
    };
  };
  const auto send = [](size_t row) -> InputScript::Find {
    return [row] {
      auto* d = ShownModal<CSystemCommandDlg>();
      return d != nullptr ? d->FindWindow(CSystemCommandDlg::kIdSends[row]) : nullptr;
    };
  };
  int32_t handle = -1;
  InputScript script(input_);
  script.Then([] { return ShownModal<CSystemCommandDlg>() != nullptr; },
              [&] { handle = ShownModal<CSystemCommandDlg>()->LoginHandle(); })
      .TypeInto(edit(0), "ls -l /mnt")
      .Click(send(0))
      .Then([&] { return recorder_->system_commands().size() == 1; }, [] {})
      .Click(send(2))  // an empty row
      .Then([&] { return recorder_->system_commands().size() == 2; }, [] {})
      .TypeInto(edit(4), long_line)
      .Click(send(4))
      .Then([&] { return recorder_->system_commands().size() == 3; }, [] {})
      .Click([] { return ShownModal<CSystemCommandDlg>() ? ShownModal<CSystemCommandDlg>()->FindWindow(wxID_OK) : nullptr; })
      .Then([] { return ShownModal<CSystemCommandDlg>() == nullptr; }, [] {});
  script.Run();
  wxCommandEvent command(wxEVT_MENU, MenuItemId(kCmdTreeSendCommand));
  pane_->GetEventHandler()->ProcessEvent(command);
  ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  EXPECT_EQ(handle, node_->loginHandle);
  EXPECT_EQ(recorder_->system_commands(), (std::vector<std::string>{"ls -l /mnt", "", long_line.substr(0, 256)}));
}

TEST_F(MaintenanceWindow, TheLanUpgradeDialogListsTheRecordersAndPreparesItsRequest) {
  StartAndLogIn();
  // Nothing in the client makes the dialog: the test does.
  auto* lan = new CLanUp(frame_, list_);
  lan->Show();
  ASSERT_TRUE(PumpUntil([&] { return lan->IsShownOnScreen(); }));
  auto* recorders = dynamic_cast<wxChoice*>(lan->FindWindow(CLanUp::kIdRecorders));
  ASSERT_EQ(recorders->GetCount(), 1u);
  EXPECT_EQ(Utf8(recorders->GetString(0)), std::to_string(node_->sequence) + "(bus)");
  EXPECT_EQ(recorders->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(Utf8(lan->FindWindow(CLanUp::kIdUpgrade)->GetLabel()), Lang("IDS_Upgrade"));

  // No file: refused. A file typed, no recorder chosen: refused. Enter and
  // Escape in the file edit do not close the dialog.
  const auto find = [lan](int id) -> InputScript::Find { return [lan, id] { return lan->FindWindow(id); }; };
  InputScript script(input_);
  script.Click(find(CLanUp::kIdUpgrade))
      .AnswerMessage()
      .TypeInto(find(CLanUp::kIdFile), "fw.mic")
      .Keys({"Return", "Escape"})
      .Click(find(CLanUp::kIdUpgrade))
      .AnswerMessage();
  RunScript(script);
  EXPECT_EQ(script.messages(), (std::vector<std::string>{Lang("IDS_UpgradeFileError"), Lang("IDS_UpgradeIPError")}));
  EXPECT_TRUE(lan->IsShown());
  EXPECT_EQ(Utf8(dynamic_cast<wxStaticText*>(lan->FindWindow(CLanUp::kIdInfo))->GetLabel()),
            Lang("IDS_CurrentFile") + "fw.mic");
  EXPECT_FALSE(lan->Request().has_value());

  // The recorder chosen (the refresh selects the first): the request.
  lan->RefreshRecorders();
  InputScript chosen(input_);
  chosen.Click(find(CLanUp::kIdUpgrade));
  RunScript(chosen);
  ASSERT_TRUE(PumpUntil([&] { return lan->Request().has_value(); }));
  EXPECT_EQ(lan->RecorderAddress(), node_->ipAddress);

  // A successful upgrade's record; Close hides the dialog.
  lan->OnUpgradeSucceeded();
  EXPECT_EQ(Utf8(dynamic_cast<wxStaticText*>(lan->FindWindow(CLanUp::kIdStatus))->GetLabel()),
            Lang("IDS_UpgradeSuccess"));
  EXPECT_FALSE(lan->FindWindow(CLanUp::kIdClose)->IsEnabled());
  EXPECT_FALSE(fs::exists(SysConfigFile("UpgradeLog.ini"))) << "no firmware file was chosen";
  lan->FindWindow(CLanUp::kIdClose)->Enable();
  InputScript close(input_);
  close.Click(find(CLanUp::kIdClose));
  RunScript(close);
  EXPECT_TRUE(PumpUntil([&] { return !lan->IsShown(); }));
  lan->Destroy();
}

}  // namespace
