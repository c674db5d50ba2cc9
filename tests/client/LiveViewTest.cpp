// The live panes' logic without windows: the double-click rule, the pane
// menu's states, the PTZ dialog's values, and opening, closing and watching
// channels of a simulated recorder (slots, node fields, tree images,
// operation-log entries, what the recorder receives).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/DeviceListFakes.h"
#include "client/ShellFolders.h"
#include "client/live/LiveView.h"
#include "client/shell/AppValues.h"
#include "client/shell/OperLog.h"
#include "sdk/LoopbackNet.h"
#include "sdk/device/DvrCommand.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

using Slots = std::array<VideoPaneSlot, kLivePaneCount>;

TEST(LivePanes, DoubleClickRule) {
  struct Case {
    std::vector<int> busy;
    int pane;
  };
  std::vector<int> all;
  for (int p = 0; p < kLivePaneCount; ++p) all.push_back(p);
  const Case cases[] = {
      {{}, 0},        {{1, 2}, 0},        {{0, 1}, 2}, {{0, 2}, 1},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 15}, {all, -1},
      {{0, 1, 3}, 2},  // the lowest free pane after a busy one
  };
  for (const Case& c : cases) {
    Slots slots{};
    for (int p : c.busy) slots[static_cast<size_t>(p)].inUse = 1;
    EXPECT_EQ(LiveViewCore::DoubleClickPane(slots), c.pane) << c.busy.size();
  }
}

TEST(LivePanes, PtzValuesFromTheControlsTexts) {
  const PtzSettings d = PtzSettingsFromTexts(0, "9600", "1", "10");
  EXPECT_EQ(d.protocol, 0);
  EXPECT_EQ(d.baud, 9600);
  EXPECT_EQ(d.address, 1);
  EXPECT_EQ(d.speed, 10);
  const PtzSettings odd = PtzSettingsFromTexts(1, "57600", " 12ab", "");
  EXPECT_EQ(odd.protocol, 1);
  EXPECT_EQ(odd.address, 12);
  EXPECT_EQ(odd.speed, 0);
  EXPECT_EQ(PtzSettingsFromTexts(0, "x", "99999999999", "-3").address, INT32_MAX);
}

// A node list with the tree's channel images recorded.
class FakeList : public IDeviceList {
 public:
  DavirNetNode& Add(const std::string& key, int32_t handle, uint8_t kind = kNodeByAddress) {
    auto node = std::make_unique<DavirNetNode>();
    node->dvrId = key;
    node->busName = "bus " + key;
    node->loginHandle = handle;
    node->loggedIn = 1;
    node->kind = kind;
    node->ipAddress = 0x0200007F;
    if (!nodes.empty()) nodes.back()->next = node.get();
    nodes.push_back(std::move(node));
    return *nodes.back();
  }
  DavirNetNode* NodeListHead() override { return nodes.empty() ? nullptr : nodes.front().get(); }
  void AddDvrNode(std::string_view, std::string_view, std::string_view, int, uint32_t, uint16_t, int,
                  int) override {}
  void DropDvrItem(std::string_view) override {}
  void LoadDvrList(int) override {}
  int LogoutDvr(const std::string&, int) override { return 0; }
  void FreeNodeList() override {}
  bool IsSelectedNode(const DavirNetNode&) const override { return false; }
  void SetNodeText(DavirNetNode&, const std::string&) override {}
  void DeleteChannelItems(DavirNetNode&) override {}
  void SetChannelItemImage(DavirNetNode& node, int channel, int image) override {
    images[node.dvrId + "/" + std::to_string(channel)] = image;
  }
  void RedrawTree() override {}
  void StopFolderCopy(DavirNetNode&) override {}

  std::vector<std::unique_ptr<DavirNetNode>> nodes;
  std::map<std::string, int> images;
};

class FakePanes : public LivePanesUi {
 public:
  IDeviceList* LiveDeviceList() override { return &list; }
  SolWindowHandle PaneWindowHandle(int pane) override { return 0x5000 + static_cast<SolWindowHandle>(pane); }
  void RedrawPane(int pane) override { redrawn.push_back(pane); }
  int SelectedLivePane() override { return selected; }
  void ShowLiveMessage(const char* key) override { messages.push_back(key); }
  void ShowPaneConnecting(int pane, bool connecting) override {
    connecting_changes.push_back(std::to_string(pane) + (connecting ? "+" : "-"));
  }

  FakeList list;
  int selected = 0;
  std::vector<int> redrawn;
  std::vector<std::string> messages;
  std::vector<std::string> connecting_changes;  // "<pane>+" shown connecting, "<pane>-" no more
};

class RecordingLog : public IOperLogWriter {
 public:
  void WriteOperLog(std::string_view, std::string_view recorder, std::string_view text, int) override {
    entries.push_back(std::string(recorder) + "|" + std::string(text));
  }
  std::vector<std::string> entries;
};

class LiveViewLogic : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    SetOperLogWriter(&log_);
  }
  void TearDown() override {
    SetOperLogWriter(nullptr);
    SetLanguageFilePath("");
  }

  TempFolder dir_;
  RecordingLog log_;
};

TEST_F(LiveViewLogic, PaneMenuStatesAndTheTessanMenu) {
  const auto ids = [](const std::vector<MenuEntry>& menu) {
    std::vector<int> out;
    for (const MenuEntry& e : menu) out.push_back(e.id);
    return out;
  };
  const auto free_menu = PaneMenuSpec(Edition::Default, false, false);
  EXPECT_EQ(ids(free_menu), (std::vector<int>{32792, 0, 32793, 32794, 32810, 0, 32795}));
  for (const MenuEntry& e : free_menu) {
    if (e.id != 0) {
      EXPECT_FALSE(e.enabled) << e.id;
    }
  }
  for (const MenuEntry& e : PaneMenuSpec(Edition::Default, true, false)) {
    if (e.id != 0) {
      EXPECT_EQ(e.enabled, e.id != kCmdPaneLocalRecord) << e.id;
    }
  }
  EXPECT_EQ(FindMenuEntry(free_menu, kCmdPaneFullScreen)->text, LoadLangString("IDS_FullScreen").Utf8());
  EXPECT_EQ(FindMenuEntry(PaneMenuSpec(Edition::Default, true, true), kCmdPaneFullScreen)->text,
            LoadLangString("IDS_NoFullScreen").Utf8());
  EXPECT_EQ(ids(PaneMenuSpec(Edition::Tessan, true, false)), (std::vector<int>{32792, 32793, 32794, 0, 32795}));
}

class LiveViewWithRecorder : public LiveViewLogic {
 protected:
  void SetUp() override {
    LiveViewLogic::SetUp();
    ASSERT_EQ(NET_DVR_Init(), 1);
    recorder_ = soltest::RecorderSim::start({});
    ASSERT_TRUE(recorder_);
    DvrDeviceInfo info{};
    handle_ = NET_DVR_Login("127.0.0.2", 9999, "admin", "12345", &info, 0);
    ASSERT_GT(handle_, 0);
  }
  void TearDown() override {
    recorder_.reset();
    NET_DVR_Cleanup();
    LiveViewLogic::TearDown();
  }
  // The transfer commands the recorder received: {action (1 start, 2 stop),
  // channel 0-based}.
  std::vector<std::pair<int, int>> Transfers() {
    std::vector<std::pair<int, int>> out;
    for (const auto& p : recorder_->received()) {
      if (p.type == sol::kCmdAvTransfer) out.emplace_back(p.bytes[6], p.bytes[7]);
    }
    return out;
  }

  // Hands the library's answers over until no open, close or PTZ command
  // runs or waits.
  void Settle() { ASSERT_TRUE(poster_.RunUntil([this] { return !live_.Busy(); })); }

  LoopbackNet net_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
  int32_t handle_ = 0;
  FakePanes ui_;
  devtest::QueuePoster poster_;
  LiveViewCore live_{ui_, poster_};
};

TEST_F(LiveViewWithRecorder, OpenAndCloseKeepSlotsNodesTreeAndLogInStep) {
  DavirNetNode& node = ui_.list.Add("127.0.0.2", handle_);
  live_.OpenByDoubleClick("127.0.0.2", 2);
  EXPECT_TRUE(live_.Connecting(0));
  EXPECT_EQ(live_.Slot(0).inUse, 0) << "filled once the library answered";
  live_.OpenByDoubleClick("127.0.0.2", 2);  // being opened: not in a second pane
  Settle();
  EXPECT_FALSE(live_.Connecting(0));
  EXPECT_EQ(ui_.connecting_changes, (std::vector<std::string>{"0+", "0-"}));
  EXPECT_EQ(live_.Slot(1).inUse, 0);
  const VideoPaneSlot& slot = live_.Slot(0);
  EXPECT_EQ(slot.inUse, 1);
  EXPECT_EQ(slot.dvrKey, "127.0.0.2");
  EXPECT_EQ(slot.channel, 2);
  EXPECT_EQ(slot.dvrAddress, 0x0200007Fu);
  EXPECT_GT(node.realPlayHandle[1], 0);
  EXPECT_EQ(node.channelOpen[1], 1);
  EXPECT_EQ(ui_.list.images["127.0.0.2/2"], 1);
  ASSERT_TRUE(recorder_->wait_for(sol::kCmdAvTransfer, 1, 30s));

  // A channel the recorder does not have (it has 4) fails: no slot.
  live_.OpenByDoubleClick("127.0.0.2", 5);
  Settle();
  EXPECT_EQ(live_.Slot(1).inUse, 0);

  live_.CloseVideo("127.0.0.2", 2, 1);
  Settle();
  EXPECT_EQ(live_.Slot(0).inUse, 0);
  EXPECT_EQ(live_.Slot(0).dvrKey, "");
  EXPECT_EQ(ui_.redrawn, (std::vector<int>{0}));
  EXPECT_EQ(ui_.list.images["127.0.0.2/2"], 0);
  EXPECT_GT(node.realPlayHandle[1], 0) << "the node keeps its handle";
  ASSERT_TRUE(recorder_->wait_for(sol::kCmdAvTransfer, 2, 30s));
  EXPECT_EQ(Transfers(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
  // A close of what no pane shows still logs its success.
  live_.CloseVideo("127.0.0.2", 3, 1);
  Settle();
  EXPECT_EQ(ui_.redrawn.size(), 1u);

  EXPECT_EQ(log_.entries, (std::vector<std::string>{
                              "bus 127.0.0.2|Opened live view of 127.0.0.2 channel 2",
                              "bus 127.0.0.2|Opening live view of 127.0.0.2 channel 5 failed",
                              "bus 127.0.0.2|Closed live view of 127.0.0.2 channel 2",
                              "bus 127.0.0.2|Closed live view of 127.0.0.2 channel 3",
                          }));
}

TEST_F(LiveViewWithRecorder, WatchReplacesTheSelectedPaneAndFollowsKindAndLevel) {
  DavirNetNode& node = ui_.list.Add("127.0.0.2", handle_);
  ui_.selected = 3;
  TreeMenuState menu;
  menu.kind = 3;
  menu.channel = 0;
  menu.node = &node;
  live_.OnWatch(menu);
  Settle();
  EXPECT_EQ(live_.Slot(3).channel, 1);
  menu.channel = 1;
  live_.OnWatch(menu);
  Settle();
  EXPECT_EQ(live_.Slot(3).channel, 2) << "the pane's channel was closed, the new one opened";
  EXPECT_EQ(ui_.list.images["127.0.0.2/1"], 0);

  // A recorder reached by device id: the pane is only closed.
  node.kind = kNodeByDeviceId;
  live_.OnWatch(menu);
  Settle();
  EXPECT_EQ(live_.Slot(3).inUse, 0);

  // A recorder item (kind 1) does nothing; level 3 is refused.
  menu.kind = 1;
  node.kind = kNodeByAddress;
  live_.OnWatch(menu);
  EXPECT_EQ(live_.Slot(3).inUse, 0);
  Shell().operator_level = 3;
  menu.kind = 3;
  live_.OnWatch(menu);
  EXPECT_EQ(ui_.messages, (std::vector<std::string>{"IDS_Invalidfunction"}));
  EXPECT_EQ(live_.Slot(3).inUse, 0);

  // A logout frees every pane of the recorder.
  Shell().operator_level = 1;
  live_.OpenVideo(0, "127.0.0.2", 1);
  live_.OpenVideo(5, "127.0.0.2", 4);
  Settle();
  ui_.redrawn.clear();
  live_.ClearPanesOf("127.0.0.2");
  EXPECT_EQ(ui_.redrawn, (std::vector<int>{0, 5}));
  for (const VideoPaneSlot& s : live_.Slots()) EXPECT_EQ(s.inUse, 0);

  // A lost link closes every pane of the recorder, stopping its live views.
  live_.OpenVideo(2, "127.0.0.2", 2);
  live_.OpenVideo(7, "127.0.0.2", 3);
  Settle();
  ASSERT_EQ(live_.Slot(7).inUse, 1);
  recorder_->clear_log();
  live_.ClosePanesOf("127.0.0.2");
  Settle();
  for (const VideoPaneSlot& s : live_.Slots()) EXPECT_EQ(s.inUse, 0);
  ASSERT_TRUE(recorder_->wait_for(sol::kCmdAvTransfer, 2, 30s));
  auto stops = Transfers();  // the panes' closes run side by side
  std::sort(stops.begin(), stops.end());
  EXPECT_EQ(stops, (std::vector<std::pair<int, int>>{{2, 1}, {2, 2}}));
}

// The recorder answers late, so each call waits on it: what is asked of a
// pane meanwhile follows its open in the order asked, and a recorder's PTZ
// commands go out in the order pressed.
TEST_F(LiveViewWithRecorder, ALatePaneKeepsTheOrderOfItsOpensClosesAndPtzCommands) {
  DavirNetNode& node = ui_.list.Add("127.0.0.2", handle_);
  soltest::RecorderSwitches late;
  late.answer_delay = 300ms;
  recorder_->set_switches(late);

  // Opened, closed from the tree and opened again with another channel by
  // the watch command, all before the first answer.
  live_.OpenVideo(0, "127.0.0.2", 1);
  live_.CloseVideo("127.0.0.2", 1, 1);
  TreeMenuState menu;
  menu.kind = 3;
  menu.channel = 2;
  menu.node = &node;
  live_.OnWatch(menu);
  EXPECT_TRUE(live_.Connecting(0));
  Settle();
  EXPECT_EQ(live_.Slot(0).inUse, 1);
  EXPECT_EQ(live_.Slot(0).channel, 3);
  ASSERT_TRUE(recorder_->wait_for(sol::kCmdAvTransfer, 3, 30s));
  EXPECT_EQ(Transfers(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 2}}));
  EXPECT_EQ(ui_.list.images["127.0.0.2/1"], 0);
  EXPECT_EQ(ui_.list.images["127.0.0.2/3"], 1);

  // A logout while a pane connects: the view that comes back is stopped and
  // the pane stays free.
  recorder_->clear_log();
  live_.OpenVideo(4, "127.0.0.2", 2);
  node.loggedIn = 0;
  live_.ClearPanesOf("127.0.0.2");
  Settle();
  EXPECT_EQ(live_.Slot(4).inUse, 0);
  EXPECT_EQ(live_.Slot(0).inUse, 0);
  ASSERT_TRUE(recorder_->wait_for(sol::kCmdAvTransfer, 2, 30s));
  EXPECT_EQ(Transfers(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
  node.loggedIn = 1;

  // PTZ: press and release of "up", then of "down", each waiting on the
  // recorder; they reach it in that order.
  live_.OpenVideo(0, "127.0.0.2", 1);
  Settle();
  for (const auto& [command, stop] : std::vector<std::pair<int, int>>{{21, 0}, {21, 1}, {22, 0}, {22, 1}}) {
    EXPECT_TRUE(live_.SendPtz(1, command, stop, PtzSettings{}));
  }
  EXPECT_TRUE(live_.Busy());
  Settle();
  std::vector<std::vector<uint8_t>> frames;
  for (const soltest::PtzCommand& c : recorder_->ptz_commands()) frames.push_back(c.frame);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0][3], 0x08) << "up";
  EXPECT_EQ(frames[1][3], 0x00) << "its release";
  EXPECT_EQ(frames[2][3], 0x10) << "down";
  EXPECT_EQ(frames[3][3], 0x00);
}

TEST_F(LiveViewWithRecorder, LinkModeOneAsksForRtspAndPtzNeedsAShownRecorder) {
  DavirNetNode& node = ui_.list.Add("127.0.0.2", handle_);
  // Without a pane showing the recorder nothing is sent.
  EXPECT_FALSE(live_.SendPtz(1, 21, 0, PtzSettings{}));
  live_.OpenVideo(0, "127.0.0.2", 1);
  Settle();
  EXPECT_TRUE(live_.SendPtz(1, 21, 0, PtzSettings{}));
  EXPECT_FALSE(live_.SendPtz(2, 21, 0, PtzSettings{}));
  Settle();
  EXPECT_EQ(recorder_->ptz_commands().size(), 1u);
  EXPECT_EQ(recorder_->ptz_commands()[0].baud, 9600u);

  // RTSP: the library opens the recorder's RTSP address (nothing answers on
  // loopback, so the open fails) and sends no start of its own stream.
  Shell().comm_protocol = 1;
  recorder_->clear_log();
  live_.OpenVideo(1, "127.0.0.2", 2);
  Settle();
  EXPECT_EQ(live_.Slot(1).inUse, 0);
  EXPECT_TRUE(Transfers().empty());
  EXPECT_EQ(node.channelOpen[1], 0);
}

}  // namespace
