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

#include <string>
#include <vector>

#include "client/RemoteWindowFixture.h"
#include "client/remote/IpAddressCtrl.h"
#include "client/remote/ResetDVRDlg.h"
#include "client/remote/SubDlgDeviceCfg.h"

using testsupport::write_file;

namespace {

using Page = CSubDlgDeviceCfg;
using namespace remotetest;

// The device page of the window.
class RemoteConfigWindow : public RemoteWindowFixture {
 protected:
  void SetUp() override {
    RemoteWindowFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Store(*recorder_, SystemCfg{"BUS 17", 1, 1, 1, 1, 2, 1, 0, 0, 0, 17});
    Store(*recorder_, NetworkCfg{"10.1.2.3", "255.255.255.0", "10.1.2.1", "10.1.2.1", 0});
  }

  Page* DevicePage() const { return PageAt<Page>(CRemoteSetDlg::kDevicePage); }
  template <class W>
  W* Control(int id) const {
    return ControlOn<W>(CRemoteSetDlg::kDevicePage, id);
  }
  InputScript::Find Find(int id) const { return FindOn(CRemoteSetDlg::kDevicePage, id); }
  void Pick(InputScript& script, int id, std::vector<std::string> keys, int expected) {
    PickOn(script, CRemoteSetDlg::kDevicePage, id, std::move(keys), expected);
  }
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
