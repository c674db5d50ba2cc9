// The channel, alarm and vehicle pages of the remote configuration window
// as an operator uses them, under Xvfb with real X input, against a
// simulated recorder: each page read from the recorder's configuration
// store, changed and set, the store holding the new records; a renamed
// channel and a new plate ask to restart the recorder's application; the
// G-sensor edition's thresholds, axis switches and live readings refreshed
// off the user-interface thread until the page or the window goes; the
// editions' relabels.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <optional>
#include <string>
#include <vector>

#include "client/RemoteWindowFixture.h"
#include "client/remote/GSensor.h"
#include "client/remote/ResetDVRDlg.h"
#include "client/remote/SubDlgAlarmCfg1.h"
#include "client/remote/SubDlgChanCfg.h"
#include "client/remote/SubDlgVehicleCfg.h"
#include "platform/IniFile.h"
#include "sdk/util/TimeScale.h"

namespace {

using namespace remotetest;
using testsupport::write_file;
using Chan = CSubDlgChanCfg;
using Alarm = CSubDlgAlarmCfg1;
using Vehicle = CSubDlgVehicleCfg;

constexpr int kChanPage = CRemoteSetDlg::kChannelPage;
constexpr int kAlarmPage = CRemoteSetDlg::kAlarmPage;
constexpr int kVehiclePage = CRemoteSetDlg::kVehiclePage;

class RemoteConfigPages : public RemoteWindowFixture {
 protected:
  // The prompt's button clicked once it shows.
  static InputScript::Find PromptButton(int id) {
    return [id] { return ShownModal<CResetDVRDlg>() ? ShownModal<CResetDVRDlg>()->FindWindow(id) : nullptr; };
  }
  std::string Text(int page, int id) const { return Utf8(ControlOn<wxTextCtrl>(page, id)->GetValue()); }
  std::string Chosen(int page, int id) const { return Utf8(ControlOn<wxChoice>(page, id)->GetStringSelection()); }
  bool Showing(int page, int id) const { return window_->PageAt(page)->FindWindow(id)->IsShownOnScreen(); }
  size_t GSensorReads() const {
    size_t n = 0;
    for (const ConfigRequest& r : Requests(soltest::kSimGetConfig)) n += r.code == GSensorCfg::kGetCode ? 1 : 0;
    return n;
  }
  // A click on the up or down arrow of an up-down control (GTK draws them
  // side by side: down on the left, up on the right).
  void ClickStep(InputScript& script, wxSpinButton* step, bool up) {
    const auto at = [step, up] {
      const wxRect r = step->GetScreenRect();
      return wxPoint(up ? r.x + r.width * 3 / 4 : r.x + r.width / 4, r.y + r.height / 2);
    };
    script.Then([step] { return step->IsShownOnScreen(); }, [this, at] { input_.MoveTo(at()); });
    for (int i = 0; i < 3; ++i) script.Then([] { return true; }, [] {});
    script.Then([] { return true; }, [this, at] {
      input_.FocusTopLevelAt(at());
      input_.Click(at());
    });
  }
  void UseLanguageName(const char* name) {
    write_file(dir_ / "program/Language.ini", std::string("[Language]\r\nLanguage=") + name + "\r\n");
  }
  void UseEdition(const char* key) {
    write_file(dir_ / "program/Copyright.ini", std::string("[Setting]\r\nCopyright=") + key + "\r\n");
  }
};

// ---- Channel page ---------------------------------------------------------

TEST_F(RemoteConfigPages, TheChannelPageShowsAChannelAtATimeAndARenameAsksToRestart) {
  ChannelCfg front{"FRONT", 3, 1, 0x12, 0, 1, {3600, 0, 0}, {7200, 0, 0}};
  Store(*recorder_, front, 0);
  StartAndLogIn();
  OpenFromTheTree();
  ClickTab(kChanPage);

  // Channel 1 as read: the record mode 0x12 shows as off; the PTZ and
  // timed-recording groups are hidden; the load writes no log entry.
  auto* channels = ControlOn<wxChoice>(kChanPage, Chan::kIdChannel);
  ASSERT_TRUE(PumpUntil([&] { return Text(kChanPage, Chan::kIdName) == "FRONT"; }));
  ASSERT_EQ(channels->GetCount(), 4u);
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(Utf8(channels->GetString(i)), "Channel " + std::to_string(i + 1));
  EXPECT_EQ(channels->GetSelection(), 0);
  EXPECT_EQ(ControlOn<wxChoice>(kChanPage, Chan::kIdQuality)->GetSelection(), 3);
  EXPECT_EQ(Chosen(kChanPage, Chan::kIdFrameRate), "12");
  EXPECT_EQ(Chosen(kChanPage, Chan::kIdRecordMode), Lang("IDS_ChanCfg_OFF"));
  EXPECT_EQ(Chosen(kChanPage, Chan::kIdAudio), Lang("IDS_ChanCfg_OFF"));
  EXPECT_EQ(Chosen(kChanPage, Chan::kIdNetTransfer), Lang("IDS_ChanCfg_ON"));
  EXPECT_FALSE(Showing(kChanPage, Chan::kIdPtzBox));
  EXPECT_FALSE(Showing(kChanPage, Chan::kIdPtzAddress));
  EXPECT_FALSE(Showing(kChanPage, Chan::kIdPeriod1Start));
  EXPECT_FALSE(Logged("IDS_GetChannelCFG_OK"));
  EXPECT_EQ(Requests(soltest::kSimGetConfig).back(), (ConfigRequest{PtzCfg::kGetCode, 0}));

  // A Set without a change sends nothing (the snapshot holds record mode
  // 2); a changed audio sends channel 1's record with record mode 2 and the
  // hidden schedule and PTZ values as they were.
  recorder_->clear_log();
  InputScript unchanged(input_);
  unchanged.Click(FindOn(kChanPage, Chan::kIdSet)).AnswerMessage();
  RunScript(unchanged);
  EXPECT_EQ(unchanged.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_TRUE(SetCodes().empty());
  EXPECT_TRUE(Logged("IDS_SetChannelCFG_OK"));
  InputScript audio(input_);
  PickOn(audio, kChanPage, Chan::kIdAudio, {"Down", "Return"}, 1);
  audio.Click(FindOn(kChanPage, Chan::kIdSet)).AnswerMessage();
  RunScript(audio);
  EXPECT_EQ(audio.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_EQ(Requests(soltest::kSimSetConfig), (std::vector<ConfigRequest>{{ChannelCfg::kSetCode, 0}}));
  const auto raw = *recorder_->config_record(ChannelCfg::kGetCode, 0);
  EXPECT_EQ((std::vector<uint8_t>(raw.begin() + 40, raw.begin() + 44)), (std::vector<uint8_t>{2, 0, 0, 0}));
  front.recordMode = 2;
  front.audio = 1;
  EXPECT_EQ(Stored<ChannelCfg>(*recorder_, ChannelCfg::kGetCode, 0), front);
  EXPECT_EQ(Stored<PtzCfg>(*recorder_, PtzCfg::kGetCode, 0), (PtzCfg{0, 3, 1, 32}));

  // Channel 3 picked: read and shown, with a log entry; its new quality is
  // set on channel 3 alone.
  recorder_->clear_log();
  InputScript third(input_);
  PickOn(third, kChanPage, Chan::kIdChannel, {"Down", "Down", "Return"}, 2);
  third.Then([this] { return Text(kChanPage, Chan::kIdName) == "CH03"; }, [] {});
  PickOn(third, kChanPage, Chan::kIdQuality, {"Down", "Return"}, 3);
  third.Click(FindOn(kChanPage, Chan::kIdSet)).AnswerMessage();
  RunScript(third);
  EXPECT_EQ(third.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_TRUE(Logged("IDS_GetChannelCFG_OK"));
  EXPECT_EQ(Requests(soltest::kSimGetConfig),
            (std::vector<ConfigRequest>{{ChannelCfg::kGetCode, 2}, {PtzCfg::kGetCode, 2}}));
  EXPECT_EQ(Requests(soltest::kSimSetConfig), (std::vector<ConfigRequest>{{ChannelCfg::kSetCode, 2}}));
  EXPECT_EQ(Stored<ChannelCfg>(*recorder_, ChannelCfg::kGetCode, 2).quality, 3u);
  EXPECT_EQ(Stored<ChannelCfg>(*recorder_, ChannelCfg::kGetCode, 1).quality, 2u);

  // Back to this tab after another: channel 1 again.
  ClickTab(kAlarmPage);
  ClickTab(kChanPage);
  EXPECT_TRUE(PumpUntil([&] { return channels->GetSelection() == 0 && Text(kChanPage, Chan::kIdName) == "FRONT"; }));

  // Channel 2 renamed: its record goes, then the prompt; declined, the
  // name stays on the recorder and no success box follows.
  recorder_->clear_log();
  InputScript rename(input_);
  PickOn(rename, kChanPage, Chan::kIdChannel, {"Down", "Return"}, 1);
  rename.Then([this] { return Text(kChanPage, Chan::kIdName) == "CH02"; }, [] {});
  Retype(rename, kChanPage, Chan::kIdName, "rear");
  rename.Click(FindOn(kChanPage, Chan::kIdSet))
      .Click(PromptButton(wxID_CANCEL))
      .Then([] { return ShownModal<CResetDVRDlg>() == nullptr; }, [] {});
  RunScript(rename);
  PumpFor(100ms);
  EXPECT_FALSE(ShownMessageBox(nullptr, nullptr));
  EXPECT_EQ(Stored<ChannelCfg>(*recorder_, ChannelCfg::kGetCode, 1).name, "rear");
  EXPECT_EQ(Requests(soltest::kSimSetConfig), (std::vector<ConfigRequest>{{ChannelCfg::kSetCode, 1}}));
  EXPECT_TRUE(ControlCodes().empty());
  EXPECT_NE(node_->loggedIn, 0);

  // Set again (the name last read is still the old one): accepted, the
  // recorder's application restarts and the recorder is logged out.
  InputScript accept(input_);
  accept.Click(FindOn(kChanPage, Chan::kIdSet)).Click(PromptButton(wxID_OK)).AnswerMessage();
  RunScript(accept);
  EXPECT_EQ(accept.messages(), std::vector<std::string>{Lang("IDS_ResetDVR")});
  EXPECT_EQ(ControlCodes(), std::vector<uint16_t>{soltest::kSimRestartApplication});
  ExpectLoggedOutAsRestarting();
}

// ---- Alarm page -----------------------------------------------------------

TEST_F(RemoteConfigPages, TheAlarmPageShowsItsRowsAndSetsTheAlarmRecord) {
  AlarmCfg alarms = Stored<AlarmCfg>(*recorder_, AlarmCfg::kGetCode);
  alarms.postRecord = 4;
  alarms.linkedRecord = {0x31, 5, 4, 8, 15, 3};
  alarms.text[5] = "ROW6";
  Store(*recorder_, alarms);
  StartAndLogIn();
  OpenFromTheTree();
  ClickTab(kAlarmPage);

  // As read: masks by their bits 0 to 3, five rows (the sixth hidden).
  const auto& rows = Alarm::kRowIds;
  ASSERT_TRUE(PumpUntil([&] { return Text(kAlarmPage, rows[0].text) == "ALARM1"; }));
  EXPECT_EQ(Chosen(kAlarmPage, rows[0].linked), "CH 01");
  EXPECT_EQ(Chosen(kAlarmPage, rows[1].linked), "CH 01+03");
  EXPECT_EQ(Chosen(kAlarmPage, rows[4].linked), Lang("IDS_AlarmCfg_ALL"));
  EXPECT_EQ(Chosen(kAlarmPage, rows[0].level), Lang("IDS_AlarmCfg_High"));
  EXPECT_EQ(Chosen(kAlarmPage, rows[4].buzzer), Lang("IDS_AlarmCfg_ON"));
  EXPECT_EQ(Chosen(kAlarmPage, rows[0].output), Lang("IDS_AlarmCfg_OFF"));
  EXPECT_EQ(Chosen(kAlarmPage, Alarm::kIdPostRecord), Lang("IDS_AlarmCfg_20Second"));
  EXPECT_EQ(Text(kAlarmPage, rows[3].text), "OVERSPEED");
  EXPECT_TRUE(Showing(kAlarmPage, rows[4].text));
  for (int id : {rows[5].label, rows[5].linked, rows[5].text, rows[5].buzzer}) EXPECT_FALSE(Showing(kAlarmPage, id));
  EXPECT_EQ(Utf8(window_->PageAt(kAlarmPage)->FindWindow(rows[3].label)->GetLabel()), "Speed") << "translated";
  EXPECT_TRUE(Logged("IDS_GetAlarmCFG_OK"));

  // A Set without a change: row 1's mask goes back as its bits 0 to 3, so
  // the record differs from the one read and is sent; the next Set sends
  // nothing, with success all the same.
  recorder_->clear_log();
  InputScript first(input_);
  first.Click(FindOn(kAlarmPage, Alarm::kIdSet)).AnswerMessage();
  RunScript(first);
  EXPECT_EQ(SetCodes(), std::vector<uint16_t>{AlarmCfg::kSetCode});
  alarms.linkedRecord[0] = 1;
  EXPECT_EQ(Stored<AlarmCfg>(*recorder_, AlarmCfg::kGetCode), alarms);
  recorder_->clear_log();
  InputScript unchanged(input_);
  unchanged.Click(FindOn(kAlarmPage, Alarm::kIdSet)).AnswerMessage();
  RunScript(unchanged);
  EXPECT_EQ(unchanged.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_TRUE(SetCodes().empty());

  // Refused: only the failure, no log entry.
  recorder_->set_reply(soltest::kSimSetConfig, {soltest::ReplyMode::kRefuse, {}}, AlarmCfg::kSetCode);
  const size_t entries = LogTexts().size();
  InputScript refused(input_);
  PickOn(refused, kAlarmPage, rows[2].level, {"Up", "Return"}, 0);
  refused.Click(FindOn(kAlarmPage, Alarm::kIdSet)).AnswerMessage();
  RunScript(refused);
  EXPECT_EQ(refused.messages(), std::vector<std::string>{Lang("IDS_SetCFGFail")});
  EXPECT_EQ(LogTexts().size(), entries);
  EXPECT_EQ(Stored<AlarmCfg>(*recorder_, AlarmCfg::kGetCode), alarms);

  // Taken: the level, a new display text and post-alarm time; row 6
  // unchanged.
  recorder_->clear_replies();
  recorder_->clear_log();
  InputScript change(input_);
  Retype(change, kAlarmPage, rows[0].text, "door");
  PickOn(change, kAlarmPage, Alarm::kIdPostRecord, {"Down", "Return"}, 5);
  change.Click(FindOn(kAlarmPage, Alarm::kIdSet)).AnswerMessage();
  RunScript(change);
  EXPECT_EQ(change.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_EQ(SetCodes(), std::vector<uint16_t>{AlarmCfg::kSetCode});
  alarms.postRecord = 5;
  alarms.triggerLevel[2] = 0;
  alarms.text[0] = "door";
  EXPECT_EQ(Stored<AlarmCfg>(*recorder_, AlarmCfg::kGetCode), alarms);
  EXPECT_TRUE(Logged("IDS_SetAlarmCFG_OK"));
}

// ---- Vehicle page ---------------------------------------------------------

TEST_F(RemoteConfigPages, TheVehiclePageSetsTheVehicleRecordAndANewPlateRestartsTheApplication) {
  const VehicleCfg stored = Stored<VehicleCfg>(*recorder_, VehicleCfg::kGetCode);
  StartAndLogIn();
  OpenFromTheTree();
  ClickTab(kVehiclePage);

  // As read; the language is "English": no plate prefix; no sleep delays,
  // no G-sensor in this edition, and no refresh.
  ASSERT_TRUE(PumpUntil([&] { return Text(kVehiclePage, Vehicle::kIdPlate) == "A12345"; }));
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdRoute), "Route 17");
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdOverspeed), "80");
  EXPECT_EQ(Chosen(kVehiclePage, Vehicle::kIdSpeedSource), Lang("IDS_VehicleCfg_FromGPS"));
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdPulseCount), "8000");
  EXPECT_EQ(Chosen(kVehiclePage, Vehicle::kIdPulseUnit), Lang("IDS_VehicleCfg_KiloMetre"));
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdPowerOffDelay), "300");
  EXPECT_EQ(Chosen(kVehiclePage, Vehicle::kIdIgnitionLevel), Lang("IDS_VehicleCfg_HighLevel"));
  for (int id : {Vehicle::kIdPlatePrefix, Vehicle::kIdPlatePrefixLabel, Vehicle::kIdAccSleep, Vehicle::kIdAlarmSleep,
                 Vehicle::kIdPowerOn, Vehicle::kIdGSensorBox, Vehicle::kIdThresholdX}) {
    EXPECT_FALSE(Showing(kVehiclePage, id)) << id;
  }
  auto* page = PageAt<Vehicle>(kVehiclePage);
  EXPECT_FALSE(page->Refreshing());
  EXPECT_EQ(GSensorReads(), 0u);
  EXPECT_TRUE(Logged("IDS_GetVehicleCFG_OK"));

  // New overspeed and pulse unit: the vehicle record alone; the hidden
  // fields go back as read.
  recorder_->clear_log();
  InputScript change(input_);
  Retype(change, kVehiclePage, Vehicle::kIdOverspeed, "95");
  PickOn(change, kVehiclePage, Vehicle::kIdPulseUnit, {"Down", "Return"}, 1);
  change.Click(FindOn(kVehiclePage, Vehicle::kIdSet)).AnswerMessage();
  RunScript(change);
  EXPECT_EQ(change.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_EQ(SetCodes(), std::vector<uint16_t>{VehicleCfg::kSetCode});
  VehicleCfg expected = stored;
  expected.overspeed = 95;
  expected.pulseUnit = 1;
  EXPECT_EQ(Stored<VehicleCfg>(*recorder_, VehicleCfg::kGetCode), expected);
  EXPECT_TRUE(Logged("IDS_SetVehicleCFG_OK"));

  // A new plate: sent, then the prompt; OK restarts the application.
  recorder_->clear_log();
  InputScript plate(input_);
  Retype(plate, kVehiclePage, Vehicle::kIdPlate, "b777");
  plate.Click(FindOn(kVehiclePage, Vehicle::kIdSet)).Click(PromptButton(wxID_OK)).AnswerMessage();
  RunScript(plate);
  EXPECT_EQ(plate.messages(), std::vector<std::string>{Lang("IDS_ResetDVR")});
  EXPECT_EQ(Stored<VehicleCfg>(*recorder_, VehicleCfg::kGetCode).plateNumber, "b777");
  EXPECT_EQ(ControlCodes(), std::vector<uint16_t>{soltest::kSimRestartApplication});
  ExpectLoggedOutAsRestarting();
}

// ---- G-sensor edition -----------------------------------------------------

TEST_F(RemoteConfigPages, TheGSensorEditionRefreshesTheReadingsAndSetsTheThresholds) {
  UseEdition("G-Sensor");
  UseLanguageName("Chinese");  // the texts stay English; the prefix shows
  const std::string ini = SysConfigFile("Net_Display.ini");
  write_file(ini, "[G-Sensor]\r\nSwitchX=1\r\nSwitchY=1\r\nSwitchZ=0\r\n");
  Store(*recorder_, GSensorCfg{{0, 0, 1024}, {512, 300, 768}});
  StartAndLogIn();
  OpenFromTheTree();
  ClickTab(kVehiclePage);
  auto* page = PageAt<Vehicle>(kVehiclePage);

  // As read: the prefix list, thresholds and readings in g, the switches
  // of Net_Display.ini; the refresh runs.
  ASSERT_TRUE(PumpUntil([&] { return Text(kVehiclePage, Vehicle::kIdThresholdX) == "0.5"; }));
  EXPECT_TRUE(Showing(kVehiclePage, Vehicle::kIdPlatePrefix));
  auto* prefix = ControlOn<wxChoice>(kVehiclePage, Vehicle::kIdPlatePrefix);
  EXPECT_EQ(prefix->GetCount(), 44u);
  EXPECT_EQ(Utf8(prefix->GetStringSelection()), "京\t");
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdThresholdY), "0.29");
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdThresholdZ), "0.75");
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdCurrentX), "0.00");
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdCurrentZ), "1.00");
  EXPECT_TRUE(ControlOn<wxRadioButton>(kVehiclePage, Vehicle::kIdXOn)->GetValue());
  EXPECT_TRUE(ControlOn<wxRadioButton>(kVehiclePage, Vehicle::kIdYOn)->GetValue());
  EXPECT_TRUE(ControlOn<wxRadioButton>(kVehiclePage, Vehicle::kIdZOff)->GetValue());
  EXPECT_TRUE(Showing(kVehiclePage, Vehicle::kIdGSensorBox));
  EXPECT_TRUE(Showing(kVehiclePage, Vehicle::kIdXStep));
  EXPECT_TRUE(page->Refreshing());

  // The vehicle moves: the readings follow, every 3 s; once it stops they
  // show what the recorder holds.
  recorder_->set_gsensor_period(500ms);
  ASSERT_TRUE(PumpUntil([&] { return Text(kVehiclePage, Vehicle::kIdCurrentX) != "0.00"; }, 20s));
  recorder_->set_gsensor_period(0ms);
  const GSensorCfg still = Stored<GSensorCfg>(*recorder_, GSensorCfg::kGetCode);
  ASSERT_TRUE(PumpUntil(
      [&] {
        for (size_t axis = 0; axis < 3; ++axis) {
          if (Text(kVehiclePage, Vehicle::kIdCurrentX + int(axis)) != GSensorText(GSensorShownG(still.current[axis]))) {
            return false;
          }
        }
        return true;
      },
      20s));

  // A recorder that does not answer holds only the reader: the page goes on
  // taking input while the read waits, and the failure shows nothing. (The
  // read's answer time-out four times the library's, 12 s, so that the
  // input has ample time to go through while it waits.)
  std::optional<sol::ScopedTimeScale> patient(std::in_place, 4.0);
  ASSERT_TRUE(PumpUntil([&] { return !page->RefreshReading(); })) << "the reads from now on wait 12 s";
  recorder_->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kSilent, {}}, GSensorCfg::kGetCode);
  const size_t reads = GSensorReads();
  ASSERT_TRUE(PumpUntil([&] { return GSensorReads() > reads && page->RefreshReading(); }, 40s));
  const size_t held = GSensorReads();
  InputScript waiting(input_);
  ClickStep(waiting, ControlOn<wxSpinButton>(kVehiclePage, Vehicle::kIdXStep), false);
  waiting.Then([this] { return Text(kVehiclePage, Vehicle::kIdThresholdX) == "0.49"; }, [] {});
  RunScript(waiting);
  EXPECT_TRUE(page->RefreshReading()) << "the read still waits for the recorder";
  patient.reset();
  // One read at a time: the next tick's request shows the held read ended.
  // (The page is between reads only briefly: the refresh period is 3 s,
  // shorter than the answer time-out.)
  ASSERT_TRUE(PumpUntil([&] { return GSensorReads() > held; }, 30s));
  PumpFor(100ms);
  EXPECT_FALSE(ShownMessageBox(nullptr, nullptr)) << "a failed refresh is silent";
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdCurrentX), GSensorText(GSensorShownG(still.current[0])));
  recorder_->clear_replies();

  // Steps: up from 0.49 is 0.5. A typed 0.25 for X, then Y switched off:
  // Y's threshold is 0 and its step disabled, X keeps 0.25, the switch is
  // written.
  InputScript thresholds(input_);
  ClickStep(thresholds, ControlOn<wxSpinButton>(kVehiclePage, Vehicle::kIdXStep), true);
  thresholds.Then([this] { return Text(kVehiclePage, Vehicle::kIdThresholdX) == "0.5"; }, [] {});
  Retype(thresholds, kVehiclePage, Vehicle::kIdThresholdX, "0.25");
  thresholds.Click(FindOn(kVehiclePage, Vehicle::kIdYOff))
      .Then([this] { return Text(kVehiclePage, Vehicle::kIdThresholdY) == "0"; }, [] {});
  RunScript(thresholds);
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdThresholdX), "0.25");
  EXPECT_FALSE(ControlOn<wxSpinButton>(kVehiclePage, Vehicle::kIdYStep)->IsEnabled());
  EXPECT_EQ(CIniFile(ini).GetInt("G-Sensor", "SwitchY", -1), 0);
  EXPECT_EQ(CIniFile(ini).GetInt("G-Sensor", "SwitchX", -1), 1);

  // Set: the unchanged vehicle record stays; the G-sensor record goes with
  // X 0.25 g, Y and Z (switched off) 0 and no readings.
  recorder_->clear_log();
  InputScript set(input_);
  set.Click(FindOn(kVehiclePage, Vehicle::kIdSet)).AnswerMessage();
  RunScript(set);
  EXPECT_EQ(set.messages(), std::vector<std::string>{Lang("IDS_SetCFGSuccess")});
  EXPECT_EQ(SetCodes(), std::vector<uint16_t>{GSensorCfg::kSetCode});
  EXPECT_EQ(Stored<GSensorCfg>(*recorder_, GSensorCfg::kGetCode), (GSensorCfg{{0, 0, 0}, {256, 0, 0}}));

  // Another tab stops the refresh (no read follows); back again it runs.
  ClickTab(kAlarmPage);
  EXPECT_FALSE(page->Refreshing());
  EXPECT_TRUE(Showing(kAlarmPage, Alarm::kRowIds[5].text)) << "the sixth alarm row";
  EXPECT_EQ(Text(kAlarmPage, Alarm::kRowIds[5].text), "GSENSOR");
  // A read on its way when the tab changed ends first; then none follows
  // for longer than the refresh period.
  ASSERT_TRUE(PumpUntil([&] { return !page->RefreshReading(); })) << "the last read ended";
  const size_t stopped = GSensorReads();
  PumpFor(3500ms);
  EXPECT_EQ(GSensorReads(), stopped);
  ClickTab(kVehiclePage);
  EXPECT_TRUE(PumpUntil([&] { return page->Refreshing(); }));

  // Closing the window stops it too.
  InputScript escape(input_);
  ClickMiddle(escape, ControlOn<wxTextCtrl>(kVehiclePage, Vehicle::kIdRoute));
  escape.Keys({"Escape"});
  RunScript(escape);
  EXPECT_TRUE(PumpUntil([&] { return !window_->IsShown(); }));
  EXPECT_FALSE(page->Refreshing());
}

TEST_F(RemoteConfigPages, TheMarrowbyEditionRelabelsTheVehiclePageAndShowsTheSleepDelays) {
  UseEdition("Marrowby");
  UseLanguageName("Chinese");
  StartAndLogIn();
  OpenFromTheTree();
  ClickTab(kVehiclePage);
  ASSERT_TRUE(PumpUntil([&] { return Text(kVehiclePage, Vehicle::kIdAccSleep) == "600"; }));
  auto label = [this](int id) { return Utf8(window_->PageAt(kVehiclePage)->FindWindow(id)->GetLabel()); };
  EXPECT_EQ(label(Vehicle::kIdPlateLabel), "Cab No.");
  EXPECT_EQ(label(Vehicle::kIdRouteLabel), "Fleet");
  EXPECT_TRUE(Showing(kVehiclePage, Vehicle::kIdAccSleep));
  EXPECT_EQ(Text(kVehiclePage, Vehicle::kIdAlarmSleep), "60");
  EXPECT_FALSE(Showing(kVehiclePage, Vehicle::kIdPlatePrefix));
  EXPECT_FALSE(Showing(kVehiclePage, Vehicle::kIdGSensorBox));
  EXPECT_FALSE(PageAt<Vehicle>(kVehiclePage)->Refreshing());

  // The sleep delays are sent; the hidden prefix goes back as read.
  recorder_->clear_log();
  InputScript change(input_);
  Retype(change, kVehiclePage, Vehicle::kIdAlarmSleep, "90");
  change.Click(FindOn(kVehiclePage, Vehicle::kIdSet)).AnswerMessage();
  RunScript(change);
  EXPECT_EQ(SetCodes(), std::vector<uint16_t>{VehicleCfg::kSetCode});
  const VehicleCfg v = Stored<VehicleCfg>(*recorder_, VehicleCfg::kGetCode);
  EXPECT_EQ(v.alarmSleepDelay, 90);
  EXPECT_EQ(v.accSleepDelay, 600);
  EXPECT_EQ(v.platePrefix, 1u);
}

}  // namespace
