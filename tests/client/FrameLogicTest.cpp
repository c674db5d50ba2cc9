// The main frame's logic without windows: pane rectangles of every layout,
// the session lock with a fake clock, the menus of each edition, the
// recorder list for the explorer, the status bar's pulsing, the $GPRMC parse
// and the device-library events, fired from foreign threads and handled on
// the thread that stands for the user-interface thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/DeviceListFakes.h"
#include "client/devices/DeviceList.h"
#include "client/devices/SdkEvents.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainMenu.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneFade.h"
#include "client/shell/PaneLayout.h"
#include "client/shell/SessionLock.h"
#include "platform/IniFile.h"
#include "sdk/record/RecordFetch.h"
#include "support/TempFolders.h"
#include "ui/core/Language.h"

using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// ---- Layout ---------------------------------------------------------------------------

TEST(PaneLayout, LayoutValuesFromTheScreen) {
  // sw and sh are the screen's size, the other four the values expected for it. GW and GH part
  // from W and H in the 800 x 600 case, so a mix-up of the two pairs fails there.
  struct Case {
    int sw, sh, W, H, GW, GH;
  };
  for (const Case& c : {Case{1024, 768, 705, 540, 705, 540}, Case{800, 600, 490, 400, 549, 421},
                        Case{1280, 1024, 940, 720, 940, 720}}) {
    SCOPED_TRACE(c.sw);
    const LayoutValues v = ComputeLayoutValues(c.sw, c.sh);
    EXPECT_EQ(v.W, c.W);
    EXPECT_EQ(v.H, c.H);
    EXPECT_EQ(v.GW, c.GW);
    EXPECT_EQ(v.GH, c.GH);
  }
  const LayoutValues v = ComputeLayoutValues(1024, 768);
  // The video area starts at (2, 2) and the full map at (0, 0). With W = 705 and H = 540 the map's
  // far corner is (707, 542), two past each, which covers the grid and its margin.
  EXPECT_EQ(VideoAreaRect(v), (PaneRect{2, 2, 705, 540}));
  EXPECT_EQ(MapRect(DisplayMode::MapMax, v), (PaneRect{0, 0, 707, 542}));
  EXPECT_EQ(MapRect(DisplayMode::ClassicFour1, v), RectAt(0, 137, 707, 407));
  EXPECT_EQ(MapRect(DisplayMode::ClassicFour2, v), RectAt(178, 0, 530, 542));
}

TEST(PaneLayout, RectanglesOfEveryLayout) {
  // A 705 x 540 grid at the origin (2, 2).
  struct Case {
    int count;
    int pane;
    PaneRect rect;
  };
  // A left edge is the origin plus whole cells, a right edge whole cells without the origin, which
  // leaves a gap of 2 between neighbours. With 4 panes a cell is 705 / 2 = 352 wide: pane 0 ends
  // at 352, pane 3 starts at 2 + 352 = 354 and ends at 704. With 7, 10, 13 and 16 panes the cell
  // is 705 / 4 = 176 by 540 / 4 = 135, and a large pane spans two cells each way, such as pane 5
  // of 13.
  const Case cases[] = {
      {1, 0, {2, 2, 705, 540}},      {4, 3, {354, 272, 704, 540}},   {6, 0, {2, 2, 470, 360}},
      {6, 1, {472, 2, 705, 180}},    {6, 5, {472, 362, 705, 540}},   {7, 0, {2, 2, 352, 270}},
      {7, 2, {530, 2, 704, 135}},    {7, 4, {530, 137, 704, 270}},   {7, 5, {2, 272, 352, 540}},
      {7, 6, {354, 272, 704, 540}},  {9, 8, {472, 362, 705, 540}},   {10, 1, {354, 2, 704, 270}},
      {10, 2, {2, 272, 176, 405}},   {10, 9, {530, 407, 704, 540}},  {13, 4, {2, 137, 176, 270}},
      {13, 5, {178, 137, 528, 405}}, {13, 6, {530, 137, 704, 270}},  {13, 8, {530, 272, 704, 405}},
      {13, 12, {530, 407, 704, 540}}, {16, 15, {530, 407, 704, 540}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " panes, pane " << c.pane);
    const std::vector<PaneRect> rects = GridRects(c.count, 2, 2, 705, 540);
    // Asserted before the indexing below, since a shorter result would be read past its end.
    ASSERT_EQ(rects.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(rects[static_cast<size_t>(c.pane)], c.rect);
  }
  // Every layout keeps its panes inside the grid and apart from each other.
  for (int count : kLayoutCounts) {
    SCOPED_TRACE(count);
    const std::vector<PaneRect> rects = GridRects(count, 2, 2, 705, 540);
    ASSERT_EQ(rects.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_GE(rects[i].left, 2);
      EXPECT_GE(rects[i].top, 2);
      // 707 and 542 are the origin plus the grid's size, 2 + 705 and 2 + 540.
      EXPECT_LE(rects[i].right, 707);
      EXPECT_LE(rects[i].bottom, 542);
      for (size_t j = i + 1; j < rects.size(); ++j) {
        // Two rectangles are apart when one ends at or before the other's start on either axis, so
        // panes that merely touch would pass too.
        const bool apart = rects[i].right <= rects[j].left || rects[j].right <= rects[i].left ||
                           rects[i].bottom <= rects[j].top || rects[j].bottom <= rects[i].top;
        EXPECT_TRUE(apart) << i << " and " << j;
      }
    }
  }
  // A count that is no layout yields no rectangles rather than a guess; PaneCountOrDefault turns
  // such a count into 4, which is a layout.
  for (int count : {0, 2, 5, 17, -1}) {
    EXPECT_TRUE(GridRects(count, 2, 2, 705, 540).empty()) << count;
    EXPECT_EQ(PaneCountOrDefault(count), 4) << count;
  }
}

// ---- A private program and documents folder ----------------------------------------

using devtest::RecordingLog;

// Gives a test fresh shell values, a private program and documents folder, a small English
// language file and an operation log kept in memory. The shell values, the language path and the
// log writer are shared by the whole process, so SetUp sets them all and TearDown detaches the log
// and the language file before the members they refer to are destroyed.
class FrameLogic : public testing::Test {
 protected:
  void SetUp() override {
    Shell() = ShellValues{};
    Shell().program_folder = dir_ / "program/";
    Shell().documents_folder = dir_ / "home/";
    // The texts are short so that expectations can spell them out: "idle %s" with the operator ann
    // becomes the log text "idle ann", and "gone" is what a lost recorder shows in the list.
    write_file(dir_ / "program/Language/en.ini",
               "[Language]\r\nLanguage=English\r\n[String]\r\nIDS_User_AutoLogoutOK=idle %s\r\n"
               "IDS_User_LogoutOK=out %s\r\nIDS_User_LoginOK=in %s\r\nIDS_DisConnecting=gone\r\n"
               "IDS_Menu_View=View\r\nIDS_Menu_Layout=Layout\r\nIDS_1Picture=One\r\nIDS_4Picture=Four\r\n"
               "IDS_Menu_Explore=Explore\r\nIDS_Menu_LocalSet=Local\r\nIDS_Menu_RemoteSet=Remote\r\n");
    SetLanguageFilePath(dir_ / "program/Language/en.ini");
    SetOperLogWriter(&log_);
  }
  void TearDown() override {
    SetOperLogWriter(nullptr);
    SetLanguageFilePath("");
  }

  TempFolder dir_;
  RecordingLog log_;
};

// ---- Session lock -----------------------------------------------------------------------

class FakeClock : public IdleSource {
 public:
  // Idle time is the distance between two values the test sets, so a test passes time by moving
  // now and feigns input by moving last_input.
  int64_t IdleMilliseconds() override { return now - last_input; }
  int64_t now = 0;
  int64_t last_input = 0;
};

// Keeps what the lock tells its window and answers the login as the test chose; a login fails
// until login_succeeds is set.
class FakeLockUi : public SessionLockUi {
 public:
  void ShowSessionLocked(bool locked) override { shown.push_back(locked); }
  bool LogInAgain() override {
    // Taken while the login is running, since the lock changes the flag around this call and its
    // value afterwards would not show that.
    locked_during_login.push_back(Shell().session_locked);
    return login_succeeds;
  }
  std::vector<bool> shown;
  std::vector<int> locked_during_login;
  bool login_succeeds = false;
};

// The limit is in seconds, the clock in milliseconds: 60 means 60,000. The comparison includes the
// limit itself, as the steps one millisecond short of it and exactly on it show.
TEST_F(FrameLogic, IdleLockAfterTheIdleTime) {
  Shell().operator_name = "ann";
  Shell().auto_logout_time = 60;
  FakeClock clock;
  FakeLockUi ui;
  SessionLock lock(ui, clock);
  clock.now = 59'999;
  EXPECT_FALSE(lock.CheckIdle());
  clock.last_input = 30'000;  // input again
  // Counted from the input at 30,000, this is 59,999 idle, one short, although the clock is well
  // past the first limit.
  clock.now = 89'999;
  EXPECT_FALSE(lock.CheckIdle());
  clock.now = 90'000;
  EXPECT_TRUE(lock.CheckIdle());
  EXPECT_EQ(Shell().session_locked, 1);
  EXPECT_FALSE(Shell().locked_by_logout) << "the prompt says the time ran out";
  EXPECT_EQ(ui.shown, std::vector<bool>{true});
  // One entry is written at the moment of locking, under the operator's name and with the language
  // file's auto-logout text.
  EXPECT_EQ(log_.entries, std::vector<std::string>{"ann||idle ann|0"});
  clock.now = 500'000;
  EXPECT_FALSE(lock.CheckIdle()) << "a locked session is not locked again";
  EXPECT_EQ(log_.entries.size(), 1u);

  // An idle time of 0 locks at the next tick; a negative one never does.
  Shell().session_locked = 0;
  Shell().auto_logout_time = 0;
  // Makes the idle time exactly 0, which already reaches a limit of 0.
  clock.last_input = clock.now;
  EXPECT_TRUE(lock.CheckIdle());
  Shell().session_locked = 0;
  Shell().auto_logout_time = -1;
  // Far beyond any limit in use here, so a negative limit compared as a plain number would lock.
  clock.now += 1'000'000'000;
  EXPECT_FALSE(lock.CheckIdle());
}

// One method serves both ways: on an open session it locks, on a locked one it asks for a login. A
// failed login has to put back both session_locked and locked_by_logout, because the session is
// opened for the time of the dialog.
TEST_F(FrameLogic, ToggleLoginLocksAndOnlyASuccessfulLoginUnlocks) {
  Shell().operator_name = "ann";
  FakeClock clock;
  FakeLockUi ui;
  SessionLock lock(ui, clock);
  lock.ToggleLogin();
  EXPECT_EQ(Shell().session_locked, 1);
  EXPECT_TRUE(Shell().locked_by_logout);
  lock.ToggleLogin();  // the login fails
  EXPECT_EQ(Shell().session_locked, 1);
  EXPECT_TRUE(Shell().locked_by_logout);
  ui.login_succeeds = true;
  Shell().operator_name = "bob";  // whoever logs in
  lock.ToggleLogin();
  EXPECT_EQ(Shell().session_locked, 0);
  EXPECT_FALSE(Shell().locked_by_logout);
  EXPECT_EQ(ui.locked_during_login, (std::vector<int>{0, 0})) << "unlocked while the login dialog is open";
  // The window is told of real changes only: the failed login between the two adds no entry,
  // although the flag went to 0 and back.
  EXPECT_EQ(ui.shown, (std::vector<bool>{true, false}));
  // The login writes its own entry; the lock adds none.
  EXPECT_EQ(log_.entries, (std::vector<std::string>{"ann||out ann|0"}));
}

// ---- Menus -------------------------------------------------------------------------------

std::vector<int> Ids(const std::vector<MenuEntry>& items) {
  std::vector<int> ids;
  // A popup is written as -1, so the expected lists show where a submenu stands without depending
  // on its id.
  for (const MenuEntry& e : items) ids.push_back(e.popup() ? -1 : e.id);
  return ids;
}

// Checks the menus by their command ids and order, then the texts that differ by edition. The View
// menu's third entry is the layout submenu in all four editions, so it is reached by index.
TEST_F(FrameLogic, MenusOfEachEdition) {
  const std::vector<int> all_layouts = {32782, 32783, 32784, 32785, 32786, 32787, 32788, 32789};
  for (Edition edition : {Edition::Default, Edition::Ferncot, Edition::Tessan, Edition::Marrowby}) {
    SCOPED_TRACE(static_cast<int>(edition));
    const std::vector<MenuEntry> menu = MainMenuSpec(edition);
    ASSERT_EQ(menu.size(), 4u);
    EXPECT_EQ(menu[1].text, "View");
    // These commands exist but belong in no edition's main menu; the search has to come back with
    // nullptr.
    for (int never : {kCmdSaveCurStatus, kCmdImageFullScreen, kCmdMapFullScreen}) {
      EXPECT_EQ(FindMenuEntry(menu, never), nullptr) << never;
    }
    EXPECT_EQ(Ids(menu[0].children), (std::vector<int>{32779, 0, 57665}));
    const std::vector<MenuEntry>& view = menu[1].children;
    ASSERT_GE(view.size(), 3u);
    EXPECT_EQ(view[2].text, "Layout");
    // This edition is cut down: two layouts instead of eight, no entries after the layout
    // submenu's 0, and one command instead of two in the third menu.
    if (edition == Edition::Marrowby) {
      EXPECT_EQ(Ids(view), (std::vector<int>{32804, 0, -1, 0}));
      EXPECT_EQ(Ids(view[2].children), (std::vector<int>{32782, 32783}));
      EXPECT_EQ(view[2].children[1].text, "Four");
      EXPECT_EQ(Ids(menu[2].children), (std::vector<int>{32780}));
    } else {
      EXPECT_EQ(Ids(view), (std::vector<int>{32804, 0, -1, 0, 32773, 32774, 32775, 32796, 0}));
      EXPECT_EQ(Ids(view[2].children), all_layouts);
      EXPECT_TRUE(FindMenuEntry(menu, kCmdMapMax)->check);
      EXPECT_EQ(Ids(menu[2].children), (std::vector<int>{32780, 32781}));
    }
    if (edition == Edition::Tessan) {
      EXPECT_EQ(Ids(menu[3].children), (std::vector<int>{40010, 57664}));
      EXPECT_EQ(menu[3].children[0].text, "TAL-OREN Guide");
      EXPECT_EQ(FindMenuEntry(menu, kCmdExplore)->text, "TAL-OREN Video Explorer");
      EXPECT_EQ(FindMenuEntry(menu, kCmdLocalSet)->text, "TAL-OREN Setup");
      EXPECT_EQ(FindMenuEntry(menu, kCmdRemoteSet)->text, "Remote DVR Setup");
    } else {
      EXPECT_EQ(Ids(menu[3].children), (std::vector<int>{57664}));
      EXPECT_EQ(FindMenuEntry(menu, kCmdExplore)->text, "Explore");
    }
  }
  // The argument decides whether 40002 is enabled: 2 enables it, 3 does not. The menu is a
  // temporary that lives to the end of the statement, so the entry found is read right here.
  EXPECT_TRUE(FindMenuEntry(SpareMenuSpec(2), 40002)->enabled);
  EXPECT_FALSE(FindMenuEntry(SpareMenuSpec(3), 40002)->enabled);
  EXPECT_EQ(FindMenuEntry(SpareMenuSpec(3), 40001)->text, "Local");
}

// ---- NetDvrList.ini ----------------------------------------------------------------------

TEST_F(FrameLogic, NetDvrListKeepsTheSectionsOfALongerList) {
  // Sized at once because the nodes are chained by address; a vector that grew while being filled
  // would move them and leave the next pointers dangling.
  std::vector<DavirNetNode> list(5);
  for (int i = 0; i < 5; ++i) {
    DavirNetNode& node = list[static_cast<size_t>(i)];
    node.busName = "bus" + std::to_string(i);
    node.dvrName = "name" + std::to_string(i);
    node.dvrId = "10.0.0." + std::to_string(i);
    const uint8_t ip[4] = {10, 0, 0, static_cast<uint8_t>(i)};
    std::memcpy(&node.ipAddress, ip, 4);
    node.port = 9999;
    node.loginHandle = 77 + i;
    // Node 1 alone is logged in, though every node has a handle, so the file must show that the
    // handle is written by login state.
    node.loggedIn = i == 1 ? 1 : 0;
    if (i > 0) list[static_cast<size_t>(i - 1)].next = &node;
  }
  const std::string path = dir_ / "NetDvrList.ini";
  ASSERT_TRUE(SaveNetDvrList(path, NetDvrRecords(&list[0])));
  const CIniFile file(path);
  EXPECT_EQ(file.GetInt("NUMBER", "sum", 0), 5);
  // Sections count from 1, so DVR02 is the node with index 1, and its handle is 77 + 1 = 78. DVR03
  // has the handle 79 in memory but is written as 0.
  EXPECT_EQ(file.GetString("DVR02", "DVRBUSNAME", ""), "bus1");
  EXPECT_EQ(file.GetString("DVR02", "DVRNAME", ""), "name1");
  EXPECT_EQ(file.GetString("DVR02", "DVRIPORDOMAIN", ""), "10.0.0.1");
  EXPECT_EQ(file.GetString("DVR02", "DVRID", ""), "10.0.0.1");
  EXPECT_EQ(file.GetInt("DVR02", "DVRPORT", 0), 9999);
  EXPECT_EQ(file.GetInt("DVR02", "DVRISLOGIN", -1), 1);
  EXPECT_EQ(file.GetInt("DVR02", "DVRLOGINHANDLE", -1), 78);
  EXPECT_EQ(file.GetInt("DVR03", "DVRLOGINHANDLE", -1), 0) << "not logged in";

  // Cuts the chain after the third node; the nodes behind it still exist but are no longer reached
  // from the head.
  list[2].next = nullptr;
  ASSERT_TRUE(SaveNetDvrList(path, NetDvrRecords(&list[0])));
  // The same CIniFile object sees the second save. The sum drops to 3 while the section DVR05
  // stays, so a reader has to go by the sum and not by the sections it finds.
  EXPECT_EQ(file.GetInt("NUMBER", "sum", 0), 3);
  EXPECT_EQ(file.GetString("DVR05", "DVRBUSNAME", ""), "bus4");
}

// ---- Status bar pulsing ------------------------------------------------------------------

TEST(PaneFade, OpacityBouncesBetweenItsLimits) {
  PaneFade fade;
  std::vector<int> seen;
  for (int i = 0; i < 24; ++i) {
    StepFade(fade);
    seen.push_back(fade.opacity);
  }
  // A step is 25. One that would pass a limit turns round and keeps the value for that step, which
  // is why 5 and 255 appear twice in a row: 5 - 25 would be -20, so 5 is held and 30 follows.
  const std::vector<int> expected = {255, 230, 205, 180, 155, 130, 105, 80, 55, 30, 5,   5,
                                     30,  55,  80,  105, 130, 155, 180, 205, 230, 255, 255, 230};
  EXPECT_EQ(seen, expected);
  PaneFade still;
  // Without bounce a step leaves the opacity where it is.
  still.bounce = false;
  still.opacity = 100;
  StepFade(still);
  EXPECT_EQ(still.opacity, 100);
  // The third argument is the first colour's share of 255: 255 gives the first value whole, 0 the
  // second. A share of 128 of 255 over 0 gives 128; counted out of 256 it would be 127.5.
  EXPECT_EQ(BlendChannel(200, 100, 255), 200);
  EXPECT_EQ(BlendChannel(200, 100, 0), 100);
  EXPECT_EQ(BlendChannel(255, 0, 128), 128);
}

// ---- Device-library events ---------------------------------------------------------------

class FakeStatusPane : public IStatusPane {
 public:
  void ShowDvrStatus(DavirNetNode& node, int flag) override {
    shown.push_back(node.busName + ":" + std::to_string(flag));
  }
  void UnpackStatus(DavirNetNode& node) override { unpacked.push_back(node.busName); }
  void ClearStatus() override {}
  std::vector<std::string> shown, unpacked;
};

// Receives the handled events in place of the client's window and keeps them for the test. The
// device list, position and link state methods also count calls made on another thread than the
// one the fixture was built on.
class FakeTarget : public SdkEventTarget {
 public:
  IDeviceList* DeviceList() override {
    CheckThread();
    return &list.core;
  }
  IStatusPane* StatusPane() override { return &status; }
  ILiveView* LiveView() override { return &live; }
  bool PostGpsPosition(std::unique_ptr<GpsPosition> position) override {
    CheckThread();
    // Copied, since the owned position is destroyed when this returns.
    positions.push_back(*position);
    return true;
  }
  void OnServerLinkState(const ServerLinkState& state) override {
    CheckThread();
    links.push_back(std::string(state.serverName) + "=" + std::to_string(state.state));
  }
  void CheckThread() {
    if (std::this_thread::get_id() != ui_thread) ++foreign_calls;
  }

  std::thread::id ui_thread = std::this_thread::get_id();
  int foreign_calls = 0;
  devtest::TestDeviceList list;
  FakeStatusPane status;
  devtest::FakeLiveView live;
  std::vector<GpsPosition> positions;
  std::vector<std::string> links;
};

// Builds a status record that can be told apart by its first byte. The rising pattern survives in
// bytes 0 to 7 only, as bytes 8 to 135 are cleared for the sentence; first = 0x40 leaves 0x40 to
// 0x47 there. A sentence longer than 128 bytes is cut, and one of 128 has no terminator.
std::vector<uint8_t> StatusRecord(const std::string& sentence, uint8_t first = 0x11) {
  std::vector<uint8_t> record(NET_DVR_STATUS_SIZE, 0);
  for (size_t i = 0; i < 136; ++i) record[i] = static_cast<uint8_t>(first + i);
  std::memset(record.data() + 8, 0, 128);
  std::memcpy(record.data() + 8, sentence.data(), std::min<size_t>(sentence.size(), 128));
  return record;
}

// South and west, so that both coordinates must come out negative.
const char* const kFix = "$GPRMC,123519,A,4807.038,S,01131.000,W,022.4,084.4,230394,003.1,W*6A";

// Adds a recording target to the private folders. Handle copies an event and handles it at once on
// the calling thread, without a poster; a test that wants the queue installs one. TearDown removes
// poster and target first, since target_ is destroyed with the fixture.
class Events : public FrameLogic {
 protected:
  void TearDown() override {
    InstallSdkEvents(nullptr, nullptr);
    FrameLogic::TearDown();
  }
  DavirNetNode& AddNode(const std::string& key, const std::string& display, int32_t handle, bool logged_in,
                           int32_t index = 0) {
    DavirNetNode& node = target_.list.AddNode(key, display, handle, logged_in, index);
    // Marks a copy as running so that a test can see which nodes' copies an event ended.
    node.copyRunning = 1;
    return node;
  }
  void Handle(uint32_t message, int32_t value, const void* data) {
    // Value stands for both numbers of the message. The event owns a copy of the record, so data
    // need not outlive this line.
    auto event = CopySdkEvent(message, value, value, data);
    ASSERT_TRUE(event);
    HandleSdkEvent(target_, *event);
  }
  FakeTarget target_;
};

// A and B share the handle 5 but B is not logged in, and C is logged in under another handle: a
// match needs both the handle and the login.
TEST_F(Events, LinkLostTouchesOnlyLoggedInNodesOfTheHandle) {
  DavirNetNode& a = AddNode("10.0.0.1", "A", 5, true);
  DavirNetNode& b = AddNode("10.0.0.2", "B", 5, false);
  DavirNetNode& c = AddNode("10.0.0.3", "C", 6, true);
  // Each node copies its recorder's folder (an empty one: the handle lives until stopped).
  const TempFolder source, copies;
  for (DavirNetNode* node : {&a, &b, &c}) {
    node->copyHandle = sol::copyTree_start(source.path(), copies.path() + "/" + node->busName);
    ASSERT_GT(node->copyHandle, 0);
  }
  TreeCopyStatus state{};
  Handle(MSG_DVR_LINK_LOST, 5, nullptr);
  EXPECT_EQ(a.loggedIn, 0);
  EXPECT_EQ(a.copyRunning, 0);
  // The status call answers 0 for a handle that was stopped and 1 for one still alive, as B's and
  // C's below are.
  EXPECT_EQ(NET_DVR_CopyTreeStatus(a.copyHandle, &state), 0) << "the lost recorder's copy is stopped";
  EXPECT_EQ(b.copyRunning, 1) << "a node that is not logged in is left alone";
  for (DavirNetNode* node : {&b, &c}) {
    EXPECT_EQ(NET_DVR_CopyTreeStatus(node->copyHandle, &state), 1);
    // These copies outlive the event, so they are stopped here, before their temporary folders go.
    NET_DVR_StopCopyTree(node->copyHandle);
  }
  EXPECT_EQ(c.loggedIn, 1);
  EXPECT_EQ(target_.live.calls, (std::vector<std::string>{"close panes 10.0.0.1"}));
  EXPECT_EQ(target_.list.Texts(),
            (std::vector<std::string>{"10.0.0.1(gone)", "10.0.0.2(10.0.0.2)", "10.0.0.3(10.0.0.3)"}));
}

// Two nodes share the handle 7: both get the status block and are unpacked, but one position is
// posted, and the selected node alone is shown in the status pane.
TEST_F(Events, StatusesFillNodesAndPostPositions) {
  DavirNetNode& first = AddNode("k1", "FIRST-BUS-1", 7, true, 3);
  DavirNetNode& last = AddNode("k2", "\xB9\xAB\xBD\xBB\xB3\xB5\xB3\xB5X", 7, true, 4);  // GBK, 9 bytes
  DavirNetNode& other = AddNode("k3", "OTHER", 8, true, 5);
  target_.list.Select(last);
  const std::vector<uint8_t> record = StatusRecord(kFix);
  Handle(MSG_DVR_STATUS, 7, record.data());
  EXPECT_TRUE(std::equal(first.status.begin(), first.status.end(), record.begin()));
  EXPECT_TRUE(std::equal(last.status.begin(), last.status.end(), record.begin()));
  EXPECT_EQ(other.status[0], 0);
  EXPECT_EQ(target_.status.shown, std::vector<std::string>{last.busName + ":1"});
  EXPECT_EQ(target_.status.unpacked, (std::vector<std::string>{"FIRST-BUS-1", last.busName}));
  ASSERT_EQ(target_.positions.size(), 1u);
  const GpsPosition& p = target_.positions[0];
  // The field 4807.038 is divided by 100 and signed by its letter: S gives -48.07038. The
  // longitude 01131.000 with W gives -11.31 in the same way.
  EXPECT_DOUBLE_EQ(p.latitude, -48.07038);
  EXPECT_DOUBLE_EQ(p.longitude, -11.31);
  EXPECT_FLOAT_EQ(p.speed, 22.4f);
  // The bus name has 9 bytes; cutting at 8 drops the X and keeps the four two-byte characters
  // whole.
  EXPECT_EQ(p.vehicle_name, "\xB9\xAB\xBD\xBB\xB3\xB5\xB3\xB5") << "the last node's name, 8 bytes";
  EXPECT_EQ(p.node_index, 4);
  EXPECT_EQ(p.node_count, 2);

  // No node with the handle: still a position, without a vehicle.
  const std::vector<uint8_t> north = StatusRecord("$GPRMC,1,A,4807,N,01131.000,E,5,,,,");
  Handle(MSG_DVR_STATUS, 99, north.data());
  ASSERT_EQ(target_.positions.size(), 2u);
  EXPECT_DOUBLE_EQ(target_.positions[1].latitude, 4807) << "a field without a point is read as it stands";
  EXPECT_DOUBLE_EQ(target_.positions[1].longitude, 11.31);
  EXPECT_EQ(target_.positions[1].node_index, -1);
  EXPECT_EQ(target_.positions[1].node_count, 0);
  EXPECT_EQ(target_.positions[1].vehicle_name, "");

  // No position from another sentence, a cut one, one without a fix or one
  // whose coordinates are not numbers; the status block is copied all the
  // same.
  for (const char* sentence : {"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                               "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1",
                               "$GPRMC,123519,V,,,,,,,230394,,", "$GPRMC,123519,A,4807.038,N,,,1,2,3,4,",
                               "$GPRMC,123519,A,48x7.038,N,01131.000,E,022.4,084.4,230394,003.1,W",
                               "$GPRMC,123519,A,4807.038,N,011-31.000,E,022.4,084.4,230394,003.1,W"}) {
    SCOPED_TRACE(sentence);
    // Starts with 0x40 so that the first status byte proves this record was copied, even though
    // its sentence is refused.
    const std::vector<uint8_t> r = StatusRecord(sentence, 0x40);
    Handle(MSG_DVR_STATUS, 8, r.data());
    EXPECT_EQ(other.status[0], 0x40);
    // Cleared so that the next sentence's check cannot pass on this round's value.
    other.status[0] = 0;
  }
  EXPECT_EQ(target_.positions.size(), 2u);
}

TEST_F(Events, AnnouncementsAddRecordersAndOnlineListsMarkNodes) {
  DeviceFoundInfo info{};
  std::memcpy(info.deviceId, "AB1\0\0\0", 6);
  const uint8_t ip[4] = {127, 0, 0, 9};
  std::memcpy(&info.ip, ip, 4);
  info.port = 9999;
  std::memcpy(info.name, "SIXTEEN-LETTERS!", 16);  // not terminated
  // Kind decides what an announcement does: 2 is a viewer and is ignored, 1 is a recorder and is
  // added.
  info.kind = 2;
  Handle(MSG_DEVICE_FOUND, 0, &info);
  EXPECT_EQ(target_.list.size(), 0u) << "a viewer adds nothing";
  info.kind = 1;
  Handle(MSG_DEVICE_FOUND, 0, &info);
  Handle(MSG_DEVICE_FOUND, 0, &info);
  ASSERT_EQ(target_.list.size(), 1u) << "a recorder is added once";
  const DavirNetNode& found = *target_.list.core.NodeListHead();
  EXPECT_EQ(found.dvrName, "SIXTEEN-LETTERS!");
  // The same 16 letters fill dvrName whole but leave 15 in busName.
  EXPECT_EQ(found.busName, "SIXTEEN-LETTERS") << "cut to its field";
  EXPECT_EQ(found.dvrId, "127.0.0.9") << "a recorder with an address is keyed by it";
  // The list shows the announced device id in the brackets although the node is keyed by its
  // address.
  EXPECT_EQ(target_.list.Texts()[0], "SIXTEEN-LETTERS!(AB1)");
  EXPECT_EQ(found.ipAddress, info.ip);
  EXPECT_EQ(found.port, 9999);

  // A device id typed in capitals is one recorder with its lower-case
  // form, keeps its letters and matches the list's lower-case ids.
  DavirNetNode& upper = AddNode("001A2B3C4D5E", "U", 0, false);
  const size_t nodes = target_.list.size();
  EXPECT_EQ(&AddNode("001a2b3c4d5e", "L", 0, false), &upper);
  EXPECT_EQ(target_.list.size(), nodes);
  EXPECT_EQ(upper.dvrId, "001A2B3C4D5E");
  DavirNetNode& gone = AddNode("0102030405ff", "G", 0, false);
  // Both nodes start opposite to what the notice says, so either mark left unchanged is noticed.
  upper.online = 0;
  gone.online = 1;
  std::vector<uint8_t> payload(NET_DVR_NOTICE_SIZE, 0);
  // An entry is six id bytes, then the online flag and a zero. The bytes 00 1A 2B 3C 4D 5E match
  // the node 001A2B3C4D5E; the third entry matches no node in the list.
  const uint8_t entries[][8] = {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 1, 0},
                                {0x01, 0x02, 0x03, 0x04, 0x05, 0xFF, 0, 0},
                                {0x09, 0x09, 0x09, 0x09, 0x09, 0x09, 1, 0}};
  payload[0] = 3;
  // Entries start at byte 58 and are 8 long, so these three lie at 58, 66 and 74.
  for (size_t i = 0; i < 3; ++i) std::memcpy(payload.data() + 58 + 8 * i, entries[i], 8);
  Handle(MSG_SERVER_NOTICE, 0, payload.data());
  EXPECT_EQ(upper.online, 1);
  EXPECT_EQ(gone.online, 0);

  // A count beyond the record reads only what the record holds.
  payload[0] = 0xFF;
  // With both bytes at 0xFF the count claims far more entries than the record has room for; the
  // copy still has the record's fixed size, and the handler must stop at its end.
  payload[1] = 0xFF;
  auto event = CopySdkEvent(MSG_SERVER_NOTICE, 0, 0, payload.data());
  ASSERT_TRUE(event);
  EXPECT_EQ(event->record.size(), static_cast<size_t>(NET_DVR_NOTICE_SIZE));
  HandleSdkEvent(target_, *event);

  ServerLinkState link{};
  std::strcpy(link.serverName, "relay");
  link.state = 0;
  Handle(MSG_SERVER_LINK, 0, &link);
  EXPECT_EQ(target_.links, std::vector<std::string>{"relay=0"});
  // A status needs its record, unlike a lost link, which is handled with a null one. An unknown
  // message gives no event even with data.
  EXPECT_FALSE(CopySdkEvent(MSG_DVR_STATUS, 1, 1, nullptr)) << "no record, no event";
  EXPECT_FALSE(CopySdkEvent(0x9999, 1, 1, payload.data()));
}

// Four threads send 50 statuses each through the installed callback, which only queues them; this
// thread then runs the queue. Every thread has its own handle and node, so the order within a
// thread can be checked without fixing the order between threads.
TEST_F(Events, CallbacksFromForeignThreadsAreHandledOnTheUserInterfaceThread) {
  devtest::QueuePoster poster;
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  for (int t = 0; t < kThreads; ++t) AddNode("n" + std::to_string(t), "N" + std::to_string(t), 100 + t, true, t);
  InstallSdkEvents(&poster, &target_);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        // The first byte is the round number, so the node's last status tells which event was
        // handled last: 49 when the order holds.
        std::vector<uint8_t> record = StatusRecord(kFix, static_cast<uint8_t>(i));
        OnSdkMessage(MSG_DVR_STATUS, 100 + t, 100 + t, record.data());
        std::fill(record.begin(), record.end(), 0xEE);  // the library's record is gone after the call
      }
    });
  }
  // All senders must be done before the queue is counted and run, or the total of 4 * 50 = 200
  // would not be certain.
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(target_.positions.empty()) << "nothing is handled on the callback's threads";
  EXPECT_EQ(poster.RunAll(), static_cast<size_t>(kThreads * kEach));
  EXPECT_EQ(target_.foreign_calls, 0);
  EXPECT_EQ(target_.positions.size(), static_cast<size_t>(kThreads * kEach));
  for (DavirNetNode* n : target_.list.Nodes()) {
    EXPECT_EQ(n->status[0], kEach - 1) << "each thread's events in its order, with their own copies";
  }

  // Events handled after the target is gone are dropped; none are posted
  // after the poster is gone.
  OnSdkMessage(MSG_DVR_LINK_LOST, 100, 100, nullptr);
  // The event was queued while the target was still there. Running it afterwards counts as 1 but
  // changes nothing, so the first node stays logged in.
  InstallSdkEvents(&poster, nullptr);
  EXPECT_EQ(poster.RunAll(), 1u);
  EXPECT_EQ(target_.list.core.NodeListHead()->loggedIn, 1);
  InstallSdkEvents(nullptr, nullptr);
  OnSdkMessage(MSG_DVR_LINK_LOST, 100, 100, nullptr);
  EXPECT_EQ(poster.RunAll(), 0u);
}

}  // namespace
