// The remote configuration window as an operator uses it, under Xvfb with
// real X input, against a simulated recorder: logged in through the device
// tree, the window opened from the tree's menu shows the device page read
// from the recorder's configuration store; the operator changes lists and
// an address and sets them, and the store holds the new records; a change
// of the TV standard asks to restart, and the accepted prompt reboots the
// recorder and leaves it logged out in the tree; the restart button
// restarts the application; a refused write; the Tessan edition.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/datectrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timectrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/NetLoginDlg.h"
#include "client/devices/SidePanes.h"
#include "client/remote/IpAddressCtrl.h"
#include "client/remote/RemoteSetDlg.h"
#include "client/remote/ResetDVRDlg.h"
#include "client/remote/SubDlgDeviceCfg.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "sdk/LoopbackNet.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/Language.h"
#include "ui/TabSheet.h"
#include "ui/UiText.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

using Page = CSubDlgDeviceCfg;

std::string Utf8(const wxString& s) { return s.utf8_string(); }
std::string Lang(const char* key) { return Utf8(LangUi(key)); }

template <class Record>
Record Stored(soltest::RecorderSim& recorder, uint16_t code) {
  typename Record::Bytes raw{};
  const auto bytes = recorder.config_record(code);
  if (bytes && bytes->size() == raw.size()) std::memcpy(raw.data(), bytes->data(), raw.size());
  return Record::Decode(raw);
}
template <class Record>
void Store(soltest::RecorderSim& recorder, const Record& record) {
  const auto bytes = record.Encode();
  ASSERT_TRUE(recorder.set_config_record(Record::kSetCode, 0, soltest::ConfigBytes(bytes.begin(), bytes.end())));
}

// A screen point of the notebook where its hit test finds the tab.
wxPoint TabPoint(wxNotebook* tabs, int index) {
  const wxSize size = tabs->GetClientSize();
  for (int y = 1; y < size.y; y += 3) {
    for (int x = 1; x < size.x; x += 3) {
      if (tabs->HitTest(wxPoint(x, y)) == index) return tabs->ClientToScreen(wxPoint(x + 2, y + 2));
    }
  }
  return wxPoint(-1, -1);
}

class RemoteConfigWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!WxReady()) GTEST_SKIP() << "no X display (run under scripts/with-xvfb.sh)";
    if (!input_.ok()) GTEST_SKIP() << "the X server has no XTest extension";
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    ASSERT_EQ(NET_DVR_Init(), 1);
    soltest::RecorderSim::Options options;
    options.restart_time = 300ms;
    recorder_ = soltest::RecorderSim::start(options);
    ASSERT_TRUE(recorder_);
    Store(*recorder_, SystemCfg{"BUS 17", 1, 1, 1, 1, 2, 1, 0, 0, 0, 17});
    Store(*recorder_, NetworkCfg{"10.1.2.3", "255.255.255.0", "10.1.2.1", "10.1.2.1", 0});
    write_file(SysConfigFile("DvrList.ini"),
               "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    NET_DVR_Cleanup();
    recorder_.reset();
    SetLanguageFilePath("");
  }

  // The frame with the recorder listed, logged in through the tree and the
  // login dialog as the operator does it.
  void StartAndLogIn() {
    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    list_ = Panes().Find<IDeviceList>();
    pane_ = Panes().Find<CRightDlg>()->DeviceListPane();
    window_ = Panes().Find<CRemoteSetDlg>();
    ASSERT_TRUE(list_ != nullptr && pane_ != nullptr && window_ != nullptr);
    EXPECT_FALSE(window_->IsShown()) << "made hidden with the frame";
    node_ = list_->NodeListHead();
    ASSERT_NE(node_, nullptr);
    CNetTreeCtrl* tree = pane_->Tree();
    const TreeItemHandle item = pane_->Core().ViewOf(*node_)->treeItem;
    ASSERT_TRUE(PumpUntil([&] { return !tree->TextRect(item).IsEmpty(); }));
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
    // The recorder's item selected.
    input_.Click(ItemPoint());
    ASSERT_TRUE(PumpUntil([&] { return list_->IsSelectedNode(*node_); }));
  }

  wxPoint ItemPoint() {
    CNetTreeCtrl* tree = pane_->Tree();
    const wxRect text = tree->TextRect(pane_->Core().ViewOf(*node_)->treeItem);
    return tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2));
  }

  // The tree's menu on the recorder, and its "Remote settings" (the third
  // item a logged-in recorder's menu lets one choose, the fourth in the
  // Tessan edition, which has "Open in Windows Explore" before it).
  void OpenFromTheTree() {
    const wxPoint at = ItemPoint();
    input_.HoverOver(pane_->Tree(), at);
    std::vector<std::string> keys(Shell().edition_key == "Tessan" ? 4 : 3, "Down");
    keys.push_back("Return");
    PopupAnswer menu(input_, keys);
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
    ASSERT_TRUE(PumpUntil([&] { return window_->IsShownOnScreen(); }));
    PumpFor(100ms);
  }

  // The main menu's remote settings, run by the script's steps where it
  // shows messages.
  void RunRemoteCommand() {
    wxCommandEvent command(wxEVT_MENU, MenuItemId(kCmdRemoteSet));
    frame_->GetEventHandler()->ProcessEvent(command);
  }

  Page* DevicePage() const { return dynamic_cast<Page*>(window_->PageAt(CRemoteSetDlg::kDevicePage)); }
  template <class W>
  W* Control(int id) const {
    return dynamic_cast<W*>(DevicePage()->FindWindow(id));
  }
  InputScript::Find Find(int id) const {
    return [this, id] { return DevicePage()->FindWindow(id); };
  }
  // Picks from the drop-down list with keys; the step waits for the pick.
  void Pick(InputScript& script, int id, std::vector<std::string> keys, int expected) {
    script.Click(Find(id))
        .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
        .Keys(std::move(keys))
        .Then([this, id, expected] { return Control<wxChoice>(id)->GetSelection() == expected; }, [] {});
  }
  // A click in the middle of a narrow window (an address field), after the
  // pointer rested there a few ticks; its window gets the focus.
  void ClickMiddle(InputScript& script, wxWindow* w) {
    const auto middle = [w] {
      const wxRect r = w->GetScreenRect();
      return wxPoint(r.x + r.width / 2, r.y + r.height / 2);
    };
    script.Then([w] { return w->IsShownOnScreen(); }, [this, middle] { input_.MoveTo(middle()); });
    for (int i = 0; i < 3; ++i) script.Then([] { return true; }, [] {});
    script.Then([] { return true; }, [this, middle] {
      input_.FocusTopLevelAt(middle());
      input_.Click(middle());
    });
    script.Then([w] { return w->HasFocus(); }, [] {});
  }
  void RunScript(InputScript& script) {
    script.Run();
    ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
    ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  }

  // The operation log's texts, in order.
  static std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    for (const OperLogRecord& r : ReadOperLog(OperLogFile(), false).records) texts.push_back(r.text);
    return texts;
  }
  static bool Logged(const char* key) {
    const std::string text = LoadLangString(key).Gbk();
    for (const std::string& t : LogTexts()) {
      if (t == text) return true;
    }
    return false;
  }

  // The configuration codes written to the recorder, in order.
  std::vector<uint16_t> SetCodes() const {
    std::vector<uint16_t> codes;
    for (const auto& p : recorder_->received()) {
      if (p.type == soltest::kSimSetConfig && p.bytes.size() >= 8) codes.push_back(uint16_t(p.bytes[6] | p.bytes[7] << 8));
    }
    return codes;
  }
  // The device-control sub-codes the recorder was sent.
  std::vector<uint16_t> ControlCodes() const {
    std::vector<uint16_t> codes;
    for (const auto& p : recorder_->received()) {
      if (p.type == soltest::kSimDeviceControl && p.bytes.size() >= 8) {
        codes.push_back(uint16_t(p.bytes[6] | p.bytes[7] << 8));
      }
    }
    return codes;
  }

  // The recorder is logged out and marked as disconnecting in the tree.
  void ExpectLoggedOutAsRestarting() {
    EXPECT_TRUE(PumpUntil([&] { return node_->loggedIn == 0; }));
    const TreeItemHandle item = pane_->Core().ViewOf(*node_)->treeItem;
    EXPECT_EQ(pane_->Tree()->ItemText(item), "127.0.0.2(" + LoadLangString("IDS_DisConnecting").Gbk() + ")");
    EXPECT_FALSE(window_->IsShown());
    EXPECT_TRUE(Logged("IDS_ResetDVR"));
  }

  LoopbackNet net_;
  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
  CMainFrame* frame_ = nullptr;
  IDeviceList* list_ = nullptr;
  CDVRListDlg* pane_ = nullptr;
  CRemoteSetDlg* window_ = nullptr;
  DavirNetNode* node_ = nullptr;
};

TEST_F(RemoteConfigWindow, TheDevicePageReadsChangesAndSetsTheRecordersConfiguration) {
  StartAndLogIn();
  OpenFromTheTree();
  CTabSheet* tabs = window_->Tabs();
  ASSERT_EQ(tabs->GetPageCount(), 4u);
  const char* titles[] = {"IDS_CRemoteSet_DeviceInfo", "IDS_CRemoteSet_ChannelInfo", "IDS_CRemoteSet_AlarmInfo",
                          "IDS_CRemoteSet_VehicleInfo"};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(Utf8(tabs->GetPageText(i)), Lang(titles[i]));
  EXPECT_EQ(Utf8(window_->GetTitle()), Lang("IDS_Remote_Control") + " --- 127.0.0.2");
  EXPECT_EQ(window_->LoginHandle(), node_->loginHandle);
  EXPECT_EQ(window_->ChannelCount(), 4);

  // The page as read: the device information (read only), the system
  // lists, the computer's clock, the network addresses; the security
  // section and the toggle interval hidden.
  Page* page = DevicePage();
  ASSERT_TRUE(page->IsShownOnScreen());
  auto* name = Control<wxTextCtrl>(Page::kIdName);
  EXPECT_EQ(name->GetValue(), "BUS 17");
  EXPECT_FALSE(name->IsEnabled());
  EXPECT_EQ(Control<wxTextCtrl>(Page::kIdChannels)->GetValue(), "4");
  EXPECT_EQ(Control<wxTextCtrl>(Page::kIdSoftware)->GetValue(), "V3.2.7 build 240501");
  EXPECT_EQ(Control<wxTextCtrl>(Page::kIdDiskSize)->GetValue(), "476940 MB, 458752 MB free");
  EXPECT_EQ(Control<wxChoice>(Page::kIdDeviceType)->GetStringSelection(), "DVR");
  EXPECT_EQ(Control<wxChoice>(Page::kIdPackTime)->GetSelection(), 2);
  EXPECT_EQ(Control<wxChoice>(Page::kIdTvStandard)->GetStringSelection(), "PAL");
  EXPECT_EQ(Control<wxChoice>(Page::kIdTimeZone)->GetStringSelection(), "UTC +0h");
  EXPECT_EQ(Control<wxChoice>(Page::kIdAddressMode)->GetSelection(), 0);
  EXPECT_EQ(Control<CIPAddressCtrl>(Page::kIdAddress)->GetAddress(), 0x0A010203u);
  EXPECT_EQ(Control<CIPAddressCtrl>(Page::kIdDns)->GetAddress(), 0x0A010201u);
  EXPECT_EQ(Control<wxDatePickerCtrl>(Page::kIdDate)->GetValue().GetYear(), wxDateTime::Now().GetYear());
  EXPECT_FALSE(page->FindWindow(Page::kIdSecurityBox)->IsShown());
  EXPECT_FALSE(page->FindWindow(Page::kIdVerify)->IsShownOnScreen());
  EXPECT_FALSE(Control<wxChoice>(Page::kIdToggleInterval)->IsShownOnScreen());
  EXPECT_TRUE(page->FindWindow(Page::kIdNetworkBox)->IsShownOnScreen());
  EXPECT_TRUE(Logged("IDS_GetDEVICECFG_OK"));

  // A Set right after the load sends the time record alone.
  recorder_->clear_log();
  InputScript unchanged(input_);
  unchanged.Click(Find(Page::kIdSet)).AnswerMessage();
  RunScript(unchanged);
  EXPECT_EQ(unchanged.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_EQ(SetCodes(), std::vector<uint16_t>{SystemTimeCfg::kSetCode});
  EXPECT_TRUE(Logged("IDS_SetChannelCFG_OK")) << "the device page logs with the channel page's key";

  // The operator picks another pack time, time zone and address mode and
  // types the DNS server's last part; Set sends the time, system and
  // network records, in that order.
  recorder_->clear_log();
  InputScript change(input_);
  Pick(change, Page::kIdPackTime, {"Down", "Return"}, 3);
  Pick(change, Page::kIdTimeZone, {"Up", "Return"}, 16);
  Pick(change, Page::kIdAddressMode, {"Down", "Return"}, 1);
  wxTextCtrl* dns_last = Control<CIPAddressCtrl>(Page::kIdDns)->Field(3);
  ClickMiddle(change, dns_last);
  change.Keys({"End", "BackSpace", "BackSpace", "BackSpace"})
      .Then([dns_last] { return dns_last->IsEmpty(); }, [this] { input_.Type("8"); })
      .Then([dns_last] { return dns_last->GetValue() == "8"; }, [] {})
      .Click(Find(Page::kIdSet))
      .AnswerMessage();
  RunScript(change);
  EXPECT_EQ(change.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_EQ(SetCodes(), (std::vector<uint16_t>{SystemTimeCfg::kSetCode, SystemCfg::kSetCode, NetworkCfg::kSetCode}));
  EXPECT_EQ(Stored<SystemCfg>(*recorder_, SystemCfg::kGetCode), (SystemCfg{"BUS 17", 1, 1, 1, 1, 3, 1, 0, 0, 0, 16}));
  EXPECT_EQ(Stored<NetworkCfg>(*recorder_, NetworkCfg::kGetCode),
            (NetworkCfg{"10.1.2.3", "255.255.255.0", "10.1.2.1", "10.1.2.8", 1}));
  // The time as the pickers show it.
  const SystemTimeCfg time = Stored<SystemTimeCfg>(*recorder_, SystemTimeCfg::kGetCode);
  const wxDateTime day = Control<wxDatePickerCtrl>(Page::kIdDate)->GetValue();
  int hour = 0, minute = 0, second = 0;
  Control<wxTimePickerCtrl>(Page::kIdTime)->GetTime(&hour, &minute, &second);
  EXPECT_EQ(time, (SystemTimeCfg{uint32_t(day.GetYear()), uint32_t(day.GetMonth()) + 1, day.GetDay(), uint32_t(hour),
                                 uint32_t(minute), uint32_t(second)}));
  EXPECT_EQ(recorder_->restarts(), 0u);

  // Another tab and back reloads the page from the recorder.
  Store(*recorder_, SystemCfg{"BUS 17", 0, 1, 1, 1, 3, 1, 0, 0, 0, 16});
  const wxPoint alarm_tab = TabPoint(tabs, CRemoteSetDlg::kAlarmPage);
  const wxPoint device_tab = TabPoint(tabs, CRemoteSetDlg::kDevicePage);
  input_.FocusTopLevelAt(alarm_tab);
  input_.MoveTo(alarm_tab);
  PumpFor(30ms);
  input_.Click(alarm_tab);
  ASSERT_TRUE(PumpUntil([&] { return tabs->GetSelection() == CRemoteSetDlg::kAlarmPage; }));
  input_.MoveTo(device_tab);
  PumpFor(30ms);
  input_.Click(device_tab);
  ASSERT_TRUE(PumpUntil([&] { return Control<wxChoice>(Page::kIdRecycle)->GetSelection() == 0; }));

  // Escape hides the window; the login handle stays.
  InputScript escape(input_);
  ClickMiddle(escape, dns_last);
  escape.Keys({"Escape"});
  RunScript(escape);
  EXPECT_TRUE(PumpUntil([&] { return !window_->IsShown(); }));
  EXPECT_EQ(window_->LoginHandle(), node_->loginHandle);
}

TEST_F(RemoteConfigWindow, ANewTvStandardAsksToRestartAndTheRecorderRebootsAndIsLoggedOut) {
  StartAndLogIn();
  OpenFromTheTree();

  // PAL to NTSC; the prompt's Cancel restarts nothing.
  std::string prompt_text;
  InputScript cancel(input_);
  Pick(cancel, Page::kIdTvStandard, {"Up", "Return"}, 0);
  cancel.Click(Find(Page::kIdSet))
      .Then([] { return ShownModal<CResetDVRDlg>() != nullptr; },
            [&] {
              prompt_text =
                  Utf8(dynamic_cast<wxStaticText*>(ShownModal<CResetDVRDlg>()->FindWindow(CResetDVRDlg::kIdText))
                           ->GetLabel());
            })
      .Click([] { return ShownModal<CResetDVRDlg>() ? ShownModal<CResetDVRDlg>()->FindWindow(wxID_CANCEL) : nullptr; })
      .Then([] { return ShownModal<CResetDVRDlg>() == nullptr; }, [] {});
  RunScript(cancel);
  EXPECT_EQ(prompt_text, Lang("IDD177_1183"));
  PumpFor(100ms);
  EXPECT_FALSE(ShownMessageBox(nullptr, nullptr)) << "no success message after the prompt";
  EXPECT_EQ(Stored<SystemCfg>(*recorder_, SystemCfg::kGetCode).tvStandard, 0u);
  EXPECT_TRUE(ControlCodes().empty());
  EXPECT_TRUE(window_->IsShown());
  EXPECT_NE(node_->loggedIn, 0);

  // A second Set asks again (the positions of the load count); OK reboots
  // the recorder, hides the window and logs the recorder out.
  recorder_->clear_log();
  InputScript accept(input_);
  accept.Click(Find(Page::kIdSet))
      .Click([] { return ShownModal<CResetDVRDlg>() ? ShownModal<CResetDVRDlg>()->FindWindow(wxID_OK) : nullptr; })
      .AnswerMessage();
  RunScript(accept);
  EXPECT_EQ(accept.messages(), std::vector<std::string>{Lang("IDS_ResetDVR")});
  EXPECT_EQ(SetCodes(), std::vector<uint16_t>{SystemTimeCfg::kSetCode}) << "the system record was taken before";
  EXPECT_EQ(ControlCodes(), std::vector<uint16_t>{soltest::kSimReboot}) << "a reboot, not an application restart";
  EXPECT_TRUE(PumpUntil([&] { return recorder_->restarts() == 1; }));
  ExpectLoggedOutAsRestarting();
  EXPECT_TRUE(Logged("IDS_SetChannelCFG_OK"));
}

TEST_F(RemoteConfigWindow, TheRestartButtonRestartsTheApplicationAndTheWindowNeedsALoggedInRecorder) {
  StartAndLogIn();
  OpenFromTheTree();
  InputScript restart(input_);
  restart.Click(Find(Page::kIdRestart)).AnswerMessage();
  RunScript(restart);
  EXPECT_EQ(restart.messages(), std::vector<std::string>{Lang("IDS_ResetDVR")});
  EXPECT_EQ(ControlCodes(), std::vector<uint16_t>{soltest::kSimRestartApplication});
  ExpectLoggedOutAsRestarting();
  EXPECT_TRUE(PumpUntil([&] { return recorder_->restarts() == 1; }));

  // The selected recorder is no longer logged in: the window does not open
  // and keeps no login handle.
  InputScript again(input_);
  again.AnswerMessage();
  again.Run();
  RunRemoteCommand();
  ASSERT_TRUE(PumpUntil([&] { return again.done(); }, 40s));
  EXPECT_EQ(again.messages(), std::vector<std::string>{Lang("IDS_SelectLoginedDevice")});
  EXPECT_EQ(window_->LoginHandle(), 0);
  EXPECT_FALSE(window_->IsShown());

  // Operator level 3 is refused before anything else.
  Shell().operator_level = 3;
  InputScript refused(input_);
  refused.AnswerMessage();
  refused.Run();
  RunRemoteCommand();
  ASSERT_TRUE(PumpUntil([&] { return refused.done(); }, 40s));
  EXPECT_EQ(refused.messages(), std::vector<std::string>{Lang("IDS_Invalidfunction")});
}

TEST_F(RemoteConfigWindow, ARefusedTimeRecordEndsTheSetAndTheTessanEditionHidesTheNetwork) {
  write_file(dir_ / "program/Copyright.ini", "[Setting]\r\nCopyright=Tessan\r\n");
  StartAndLogIn();
  ASSERT_EQ(Shell().edition_key, "Tessan");
  OpenFromTheTree();
  EXPECT_FALSE(DevicePage()->FindWindow(Page::kIdNetworkBox)->IsShownOnScreen());
  EXPECT_FALSE(Control<CIPAddressCtrl>(Page::kIdAddress)->IsShownOnScreen());

  // The recorder refuses the time record: only the failure is shown, and
  // the changed system record after it is not sent.
  recorder_->set_reply(soltest::kSimSetConfig, {soltest::ReplyMode::kRefuse, {}}, SystemTimeCfg::kSetCode);
  recorder_->clear_log();
  const size_t entries = LogTexts().size();
  InputScript refused(input_);
  Pick(refused, Page::kIdPackTime, {"Down", "Return"}, 3);
  refused.Click(Find(Page::kIdSet)).AnswerMessage();
  RunScript(refused);
  EXPECT_EQ(refused.messages(), std::vector<std::string>{Lang("IDS_SetCFGFail")});
  for (uint16_t code : SetCodes()) EXPECT_EQ(code, SystemTimeCfg::kSetCode);
  EXPECT_EQ(Stored<SystemCfg>(*recorder_, SystemCfg::kGetCode).packTime, 2u);
  EXPECT_EQ(LogTexts().size(), entries) << "no Set entry";

  // Accepted again: the system record goes, the unchanged (hidden) network
  // record does not.
  recorder_->clear_replies();
  recorder_->clear_log();
  InputScript accepted(input_);
  accepted.Click(Find(Page::kIdSet)).AnswerMessage();
  RunScript(accepted);
  EXPECT_EQ(accepted.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_EQ(SetCodes(), (std::vector<uint16_t>{SystemTimeCfg::kSetCode, SystemCfg::kSetCode}));
  EXPECT_EQ(Stored<SystemCfg>(*recorder_, SystemCfg::kGetCode).packTime, 3u);
}

}  // namespace
