// The recorder status pane's logic without windows: the status of the
// selected recorder drives the alarm state (alarm entries of kind 1 in the
// operation log and their rows coloured red, the blink timer, the alarm
// line), every status sets the recorders' alarm-input flags and blinking;
// the same against a simulated recorder whose alarm inputs switch on and
// off, through the device library and its events. And the download page's
// row texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "client/DeviceListFakes.h"
#include "client/ShellFolders.h"
#include "client/devices/DownloadList.h"
#include "client/devices/SdkEvents.h"
#include "client/devices/StatusPane.h"
#include "client/shell/AppValues.h"
#include "client/shell/OperLog.h"
#include "sdk/LoopbackNet.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/core/OperLogFile.h"

using namespace std::chrono_literals;
using devtest::TestDeviceList;
using testsupport::TempFolder;

namespace {

class FakeStatusUi : public StatusPaneUi {
 public:
  FakeStatusUi(IRecorderAlarms* alarms, IOperLogRows* rows) : alarms_(alarms), rows_(rows) {}
  void ShowAlarmLine(const std::string& text) override { line = text; }
  void ShowVehicle(const std::string& bus_number, const std::string& gps_line) override {
    bus = bus_number;
    gps = gps_line;
  }
  void ClearTexts() override {
    line.clear();
    bus.clear();
    gps.clear();
    ++clears;
  }
  IRecorderAlarms* RecorderAlarms() override { return alarms_; }
  IOperLogRows* OperLogRows() override { return rows_; }

  std::string line;
  std::string bus;
  std::string gps;
  int clears = 0;

 private:
  IRecorderAlarms* alarms_;
  IOperLogRows* rows_;
};

// The device events' target: the list, the pane; nothing else.
class Target : public SdkEventTarget {
 public:
  Target(IDeviceList* list, IStatusPane* pane) : list_(list), pane_(pane) {}
  IDeviceList* DeviceList() override { return list_; }
  IStatusPane* StatusPane() override { return pane_; }
  ILiveView* LiveView() override { return nullptr; }
  bool PostGpsPosition(std::unique_ptr<GpsPosition>) override { return false; }
  void OnServerLinkState(const ServerLinkState&) override {}

 private:
  IDeviceList* list_;
  IStatusPane* pane_;
};

std::vector<uint8_t> Status(uint32_t inputs, uint8_t alarm, uint8_t more = 0, const std::string& gps = "") {
  std::vector<uint8_t> record(NET_DVR_STATUS_SIZE, 0);
  for (int i = 0; i < 4; ++i) record[static_cast<size_t>(i)] = static_cast<uint8_t>(inputs >> (8 * i));
  record[4] = alarm;
  record[5] = more;
  std::memcpy(record.data() + 8, gps.data(), std::min<size_t>(gps.size(), 128));
  return record;
}

// The list's writer is the operation-log writer, as in the client: entries
// become rows and records of OperLog.ini.
class StatusPane : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().computer_name = "PC";
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    SetOperLogWriter(&list_.core);
  }
  void TearDown() override {
    InstallSdkEvents(nullptr, nullptr);
    SetOperLogWriter(nullptr);
    SetLanguageFilePath("");
  }
  void Report(int32_t handle, const std::vector<uint8_t>& status) {
    auto event = CopySdkEvent(MSG_DVR_STATUS, handle, 0, status.data());
    ASSERT_TRUE(event);
    HandleSdkEvent(target_, *event);
  }
  int Image(const DavirNetNode& node) { return list_.tree.ItemImage(list_.View(node).treeItem); }
  bool BlinkTimerRuns() { return list_.ui.timers.count(kTimerBlink) == 1; }
  static std::vector<std::string> AlarmRecords() {
    std::vector<std::string> out;
    for (const OperLogRecord& r : ReadOperLog(OperLogFile(), true).records) out.push_back(r.recorder + "|" + r.text);
    return out;
  }

  TempFolder dir_;
  TestDeviceList list_;
  FakeStatusUi ui_{&list_.core, &list_.ui.rows};
  StatusPaneCore pane_{ui_};
  Target target_{&list_.core, &pane_};
};

TEST_F(StatusPane, TheSelectedRecordersAlarmInputsWriteEntriesBlinkAndShowTheAlarmLine) {
  DavirNetNode& a = list_.AddNode("10.0.0.1", "BUS-A", 5, true);
  DavirNetNode& b = list_.AddNode("10.0.0.2", "BUS-B", 6, true);
  DavirNetNode& off = list_.AddNode("10.0.0.3", "BUS-C", 7, false);
  list_.tree.SetItemImage(list_.View(a).treeItem, kImageLoggedIn);
  list_.tree.SetItemImage(list_.View(b).treeItem, kImageLoggedIn);
  list_.Select(a);
  const devtest::FakeRows& rows = list_.ui.rows;

  // Inputs 1 and 3 of the selected recorder: two alarm entries in order.
  Report(5, Status(0x05, 0x05));
  const std::vector<std::string> entries = {"BUS-A|Alarm input 1", "BUS-A|Alarm input 3"};
  EXPECT_EQ(rows.realtime, entries);
  EXPECT_EQ(rows.alarms, entries);
  EXPECT_EQ(rows.coloured, (std::vector<std::string>{"0:ff0000", "1:ff0000"})) << "each entry's row is red";
  EXPECT_EQ(AlarmRecords(), entries) << "kind 1 in OperLog.ini";
  EXPECT_EQ(list_.ui.timers[kTimerBlink], 200);
  EXPECT_EQ(ui_.line, "Alarm input active");
  EXPECT_EQ(a.alarmInput, (std::array<uint8_t, 4>{1, 0, 1, 0}));
  EXPECT_EQ(list_.View(a).alarmBlink, 1);
  EXPECT_EQ(list_.View(a).shownAlarm, (std::array<uint8_t, 3>{5, 0, 0}));
  EXPECT_EQ(pane_.CurrentAlarmState(), 5u);
  EXPECT_EQ(pane_.PreviousAlarmState(), 5u);

  // Another recorder's status only sets its own flags.
  Report(6, Status(0x0A, 0x00, 0x01));
  EXPECT_EQ(rows.realtime.size(), 2u);
  EXPECT_EQ(b.alarmInput, (std::array<uint8_t, 4>{0, 1, 0, 1}));
  EXPECT_EQ(list_.View(b).alarmBlink, 1) << "bytes 4 to 6 make it blink";
  EXPECT_EQ(pane_.CurrentAlarmState(), 5u);
  EXPECT_TRUE(BlinkTimerRuns());

  // The timer flips the blinking logged-in recorders; others stay.
  list_.core.OnTimer(kTimerBlink);
  EXPECT_EQ(Image(a), kImageBlink);
  EXPECT_EQ(Image(b), kImageBlink);
  EXPECT_EQ(Image(off), kImageLoggedOut);
  list_.core.OnTimer(kTimerBlink);
  EXPECT_EQ(Image(a), kImageLoggedIn);

  // The same state again writes nothing; an unchanged timer runs on.
  list_.ui.timers[kTimerBlink] = 999;  // as if started long ago
  Report(5, Status(0x05, 0x05));
  EXPECT_EQ(rows.realtime.size(), 2u);
  EXPECT_EQ(list_.ui.timers[kTimerBlink], 999) << "a running blink timer is not started again";

  // The alarm ends: the timer stops and the recorder shows logged in.
  list_.core.OnTimer(kTimerBlink);
  ASSERT_EQ(Image(a), kImageBlink);
  Report(5, Status(0, 0));
  EXPECT_FALSE(BlinkTimerRuns());
  EXPECT_EQ(Image(a), kImageLoggedIn);
  EXPECT_EQ(a.alarmInput, (std::array<uint8_t, 4>{}));
  EXPECT_EQ(list_.View(a).alarmBlink, 0);
  EXPECT_EQ(pane_.PreviousAlarmState(), 0u);
  EXPECT_EQ(ui_.line, "Alarm input active") << "only ClearStatus empties the line";

  // On again: new entries (the state changed), the timer starts again.
  Report(5, Status(0x02, 0x02));
  EXPECT_EQ(rows.alarms.back(), "BUS-A|Alarm input 2");
  EXPECT_EQ(rows.coloured.back(), "2:ff0000");
  EXPECT_TRUE(BlinkTimerRuns());

  // Selecting another recorder empties the pane's texts.
  list_.Select(off);
  list_.core.OnSelectionChanged(list_.View(off).treeItem);
  EXPECT_GT(list_.ui.status_clears, 0);
  pane_.ClearStatus();
  EXPECT_EQ(ui_.line, "");
}

TEST_F(StatusPane, AnAlarmOfARecorderNotLoggedInShowsNoAlarmLineAndProcessZeroDoesNothing) {
  DavirNetNode& a = list_.AddNode("10.0.0.1", "BUS-A", 5, false);
  a.status[4] = 0x01;
  pane_.ShowDvrStatus(a, 0);
  EXPECT_EQ(pane_.CurrentAlarmState(), 0u);
  EXPECT_TRUE(list_.ui.rows.realtime.empty());
  pane_.ShowDvrStatus(a, 1);
  EXPECT_EQ(list_.ui.rows.alarms, std::vector<std::string>{"BUS-A|Alarm input 1"});
  EXPECT_EQ(ui_.line, "") << "the alarm line only for a logged-in recorder";
  // Bits above input 4 count for the state but write no entry.
  a.status[4] = 0x30;
  pane_.ShowDvrStatus(a, 1);
  EXPECT_EQ(list_.ui.rows.alarms.size(), 1u);
  EXPECT_EQ(pane_.CurrentAlarmState(), 0x30u);
  EXPECT_TRUE(BlinkTimerRuns());
}

TEST_F(StatusPane, TheSelectedRecordersStatusShowsItsBusNumberAndGpsLine) {
  DavirNetNode& a = list_.AddNode("10.0.0.1", "BUS-A", 5, true);
  DavirNetNode& b = list_.AddNode("10.0.0.2", "BUS-B", 6, true);
  list_.Select(a);
  const struct {
    const char* sentence;
    const char* shown;
  } cases[] = {
      {"$GPRMC,081836,A,3751.65,S,14507.36,E,010.0,360.0,130998,011.3,E*62", "-37.51650, 145.07360  18.5 km/h"},
      {"$GPRMC,081836,A,3751.65,N,14507.36,W,000.0,360.0,130998,011.3,E*62", "37.51650, -145.07360  0.0 km/h"},
      {"$GPRMC,081836,V,,,,,,,130998,,*62", ""},                              // no fix
      {"$GPRMC,081836,A,37x1.65,S,14507.36,E,000.0,360.0,130998,,*62", ""},  // garbled
      {"$GPGGA,081836,3751.65,S,14507.36,E,1,05,1.5,280.2,M,,,,*62", ""},     // another sentence
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    Report(5, Status(0, 0, 0, c.sentence));
    EXPECT_EQ(ui_.bus, "BUS-A");
    EXPECT_EQ(ui_.gps, c.shown);
  }
  // A recorder that is not the selected one changes nothing shown; the
  // selected one logged out shows nothing new.
  Report(6, Status(0, 0, 0, cases[0].sentence));
  EXPECT_EQ(ui_.bus, "BUS-A");
  EXPECT_EQ(ui_.gps, "");
  a.loggedIn = 0;
  Report(5, Status(0, 0, 0, cases[0].sentence));
  EXPECT_EQ(ui_.gps, "");
  (void)b;
}

TEST(DownloadRows, CellsOfATaskByGroup) {
  TempFolder dir;
  ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir));
  std::tm tm{};
  tm.tm_year = 2012 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 10;
  tm.tm_min = 15;
  tm.tm_isdst = -1;
  DownloadTask t;
  t.busNumber = "\xB9\xAB\xBD\xBB";  // GBK
  t.channel = 3;
  t.startTime = std::mktime(&tm);
  t.stopTime = t.startTime + 3599;
  t.size = 1572864;
  t.type = 1;
  EXPECT_EQ(DownloadRowTexts(t, kGroupInProgress),
            (std::vector<std::string>{"Downloading", "\xE5\x85\xAC\xE4\xBA\xA4", "3", "2012-03-05", "10:15:00",
                                      "11:14:59", "1.5M", "", "Alarm"}));
  t.type = 0;
  EXPECT_EQ(DownloadRowTexts(t, kGroupCompleted)[kColumnStatus], "Done");
  EXPECT_EQ(DownloadRowTexts(t, kGroupCompleted)[kColumnProgress], "100%");
  EXPECT_EQ(DownloadRowTexts(t, kGroupCompleted)[kColumnType], "Normal");
  t.type = 2;
  EXPECT_EQ(DownloadRowTexts(t, kGroupCompleted)[kColumnType], "") << "a type of 2 or more shows nothing";
  struct Case {
    uint32_t size;
    const char* text;
  };
  for (const Case& c : {Case{1572864, "1.5M"}, Case{52428, "0.0M"}, Case{52429, "0.1M"}, Case{0, "0.0M"},
                        Case{UINT32_MAX, "4096.0M"}}) {
    EXPECT_EQ(DownloadSizeText(c.size), c.text) << c.size;
  }
  SetLanguageFilePath("");
}

TEST(DownloadRows, AFinishedDownloadOpensTheDownloadedFileElseTheRecordingsOwn) {
  TempFolder dir;
  const std::string local = dir / "downloaded.avi";
  const std::string source = dir / "source.avi";
  DownloadTask t;
  t.localPath = local;
  t.recordPath = source;
  EXPECT_EQ(FinishedDownloadFile(t), "") << "neither exists";
  testsupport::write_file(source, "x");
  EXPECT_EQ(FinishedDownloadFile(t), source);
  testsupport::write_file(local, "x");
  EXPECT_EQ(FinishedDownloadFile(t), local);
  t.localPath = dir.path();  // a folder is no file
  EXPECT_EQ(FinishedDownloadFile(t), source);
}

// ---- Against a simulated recorder -----------------------------------------------------------

// The simulated recorder on 127.0.0.2, logged in through the device library
// as the selected recorder "BUS-SIM": its statuses come through the
// library's callback thread and are handled on this thread (Until).
class SimulatedRecorderStatus : public StatusPane {
 protected:
  void SetUp() override {
    StatusPane::SetUp();
    ASSERT_EQ(NET_DVR_Init(), 1);
    recorder_ = soltest::RecorderSim::start({});
    ASSERT_TRUE(recorder_);
    list_.core.AddDvrNode("bus", "127.0.0.2", "BUS-SIM", 15, DottedToIpv4("127.0.0.2").value(), 9999, 1, 1);
    node_ = list_.Nodes().back();
    DvrDeviceInfo info{};
    node_->loginHandle = NET_DVR_Login("127.0.0.2", 9999, "admin", "12345", &info, 0);
    ASSERT_GT(node_->loginHandle, 0);
    node_->loggedIn = 1;
    list_.tree.SetItemImage(list_.View(*node_).treeItem, kImageLoggedIn);
    list_.Select(*node_);
    InstallSdkEvents(&list_.poster, &target_);
    NET_DVR_SetExceptionCallBack_V30(0, 0, &OnSdkMessage, nullptr);
  }
  void TearDown() override {
    InstallSdkEvents(nullptr, nullptr);
    if (node_ != nullptr && node_->loginHandle > 0) NET_DVR_Logout(node_->loginHandle);
    recorder_.reset();
    NET_DVR_Cleanup();
    StatusPane::TearDown();
  }
  bool Until(const std::function<bool()>& done) {
    return testsupport::eventually([&] {
      list_.poster.RunAll();
      return done();
    });
  }

  LoopbackNet net_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
  DavirNetNode* node_ = nullptr;
};

// A recorder whose alarm inputs switch on and off.
TEST_F(SimulatedRecorderStatus, AlarmInputsSwitchingOnAndOff) {
  DavirNetNode& node = *node_;
  recorder_->set_status({0x05, 0x05, ""});
  recorder_->set_status_period(20ms);
  ASSERT_TRUE(Until([&] { return list_.ui.rows.alarms.size() == 2; }));
  EXPECT_TRUE(BlinkTimerRuns());
  EXPECT_EQ(node.alarmInput, (std::array<uint8_t, 4>{1, 0, 1, 0}));
  list_.core.OnTimer(kTimerBlink);
  EXPECT_EQ(Image(node), kImageBlink);

  recorder_->set_status({0, 0, ""});
  ASSERT_TRUE(Until([&] { return !BlinkTimerRuns(); }));
  EXPECT_EQ(Image(node), kImageLoggedIn);
  EXPECT_EQ(node.alarmInput, (std::array<uint8_t, 4>{}));

  recorder_->set_status({0x08, 0x08, ""});
  ASSERT_TRUE(Until([&] { return list_.ui.rows.alarms.size() == 3; }));
  recorder_->set_status_period(0ms);
  list_.poster.RunAll();
  const std::vector<std::string> entries = {"BUS-SIM|Alarm input 1", "BUS-SIM|Alarm input 3",
                                            "BUS-SIM|Alarm input 4"};
  EXPECT_EQ(list_.ui.rows.alarms, entries) << "one entry per input each time the state changes";
  EXPECT_EQ(AlarmRecords(), entries);
  EXPECT_EQ(list_.ui.rows.coloured.size(), 3u);
}

// A vehicle driving round a circle of 500 m at 20 knots: the GPS line of
// its statuses moves and stays by the centre (degrees and minutes shown as
// one number: 52 degrees 30.978 minutes north reads 52.30978).
TEST_F(SimulatedRecorderStatus, AVehicleOnTheMoveShowsItsPositionMoving) {
  soltest::GpsDrive drive;
  drive.latitude = 52.5163;
  drive.longitude = -13.3777;
  recorder_->set_drive(drive);
  recorder_->set_status_period(20ms);
  std::vector<std::string> lines;
  ASSERT_TRUE(Until([&] {
    if (!ui_.gps.empty() && (lines.empty() || lines.back() != ui_.gps)) lines.push_back(ui_.gps);
    return lines.size() >= 3;
  })) << (lines.empty() ? "no position" : "the position stays at " + lines.back());
  recorder_->set_status_period(0ms);
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    double latitude = 0, longitude = 0, speed = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf, %lf %lf km/h", &latitude, &longitude, &speed), 3);
    EXPECT_NEAR(latitude, 52.30978, 0.003) << "within 500 m (0.27 minutes) of the centre";
    EXPECT_NEAR(longitude, -13.22662, 0.006) << "west of Greenwich: negative";
    EXPECT_NEAR(speed, 37.0, 0.1);
  }
}

}  // namespace
