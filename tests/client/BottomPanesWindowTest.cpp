// The bottom pane, the lower side pane and the recorder status pane in the
// running client under Xvfb, driven by real X input and read back from the
// screen: an operator logs a simulated recorder in, whose alarm inputs then
// switch on and off: the alarm entries appear in red in the real-time list
// and in the alarm list (its tab clicked), the recorder blinks in the tree
// and the status pane's alarm line shows in red, until the inputs go off.
// The download page lists the task tables that a worker thread filled, by
// the group clicked in its tree, and a double click on a finished task
// opens the downloaded file with the desktop's default application. A list
// with a bound drops its oldest rows and keeps the red on the alarm entry.
// The editions' tab titles, column headings and vehicle group texts.
#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/ScreenPixels.h"
#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/NetLoginDlg.h"
#include "client/panes/BottomDlg.h"
#include "client/panes/DownloadList.h"
#include "client/panes/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "sdk/LoopbackNet.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

bool Red(uint32_t c) { return (c >> 16) > 0xA0 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60; }
bool Dark(uint32_t c) { return (c >> 16) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60; }

// Pixels of a screen rectangle that pass the test.
template <class Test>
int CountPixels(const ScreenPixels& screen, const wxRect& r, Test test) {
  const std::vector<uint32_t> pixels = screen.Area(r.x, r.y, r.width, r.height);
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), test));
}

// The screen rectangle of a list's row, as wide as its first columns.
wxRect RowOnScreen(wxListCtrl* list, long row) {
  wxRect r;
  if (!list->GetItemRect(row, r)) return {};
  r.width = std::min(r.width, list->GetClientSize().x);
  return wxRect(list->ClientToScreen(r.GetPosition()), r.GetSize());
}

std::vector<std::string> ColumnOf(const CSortListCtrl* list, int column) {
  std::vector<std::string> out;
  for (long i = 0; i < list->GetItemCount(); ++i) out.push_back(list->CellText(i, column).utf8_string());
  return out;
}

class BottomPanesWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok() && screen_.ok(), "cannot be opened or has no XTest extension");
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    ClientDownloadTasks().Clear();
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    ClientDownloadTasks().Clear();
    SetLanguageFilePath("");
  }
  void MakeFrame() {
    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    bottom_ = Panes().Find<CBottomDlg>();
    ASSERT_NE(bottom_, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return bottom_->IsShownOnScreen(); }));
  }
  // A real click on a tab of the bottom pane, until its page shows.
  void ClickTab(int index) {
    CXPTabCtrl* tabs = bottom_->Tabs();
    const wxPoint at = TabPoint(tabs, index);
    ASSERT_NE(at, wxPoint(-1, -1));
    input_.MoveTo(at);
    input_.Click(at);
    ASSERT_TRUE(PumpUntil([&] { return tabs->GetSelection() == index && tabs->PageWindow(index)->IsShownOnScreen(); }));
  }
  // A real click on an item of a tree control.
  void ClickTreeItem(wxTreeCtrl* tree, const wxTreeItemId& item) {
    wxRect r;
    ASSERT_TRUE(tree->GetBoundingRect(item, r, true));
    const wxPoint at = tree->ClientToScreen(wxPoint(r.x + r.width / 2, r.y + r.height / 2));
    input_.MoveTo(at);
    input_.Click(at);
    ASSERT_TRUE(PumpUntil([&] { return tree->GetSelection() == item; }));
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  ScreenPixels screen_;
  CMainFrame* frame_ = nullptr;
  CBottomDlg* bottom_ = nullptr;
};

TEST_F(BottomPanesWindow, AlarmInputsSwitchingOnAndOffReachTheListsTheTreeAndTheStatusPane) {
  LoopbackNet net;
  ASSERT_EQ(NET_DVR_Init(), 1);
  struct Cleanup {
    ~Cleanup() { NET_DVR_Cleanup(); }
  } cleanup;
  auto recorder = soltest::RecorderSim::start({});
  ASSERT_TRUE(recorder);
  write_file(SysConfigFile("DvrList.ini"),
             "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
  MakeFrame();
  CDVRListDlg* pane = Panes().Find<CRightDlg>()->DeviceListPane();
  CNetTreeCtrl* tree = pane->Tree();
  DavirNetNode* node = Panes().Find<IDeviceList>()->NodeListHead();
  ASSERT_NE(node, nullptr);
  const NodeViewState& view = *pane->Core().ViewOf(*node);
  CSortListCtrl* realtime = bottom_->RealInfo()->List();
  CSortListCtrl* alarms = bottom_->AlarmInfo()->List();
  EXPECT_EQ(frame_->Lists().bottom[0].control, realtime);
  EXPECT_EQ(frame_->Lists().bottom[1].control, alarms);
  EXPECT_EQ(frame_->Lists().bottom[2].control, bottom_->DownloadInfo()->List());
  EXPECT_EQ(realtime->GetColumnCount(), 3);
  EXPECT_EQ(realtime->GetColumnWidth(2), 642);
  ASSERT_TRUE(PumpUntil([&] { return !tree->TextRect(view.treeItem).IsEmpty(); }));

  // The operator logs the recorder in through the dialog: the login's entry
  // is the real-time list's last row, on the screen.
  const wxRect text = tree->TextRect(view.treeItem);
  input_.DoubleClick(tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2)));
  auto* login = Panes().Find<CNetLoginDlg>();
  ASSERT_TRUE(PumpUntil([&] { return login->IsShownOnScreen(); }));
  auto* password = dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdPassword));
  ASSERT_NE(password, nullptr);
  input_.Click(password);
  ASSERT_TRUE(PumpUntil([&] { return password->HasFocus(); }));
  password->SelectAll();
  input_.Type("12345");
  ASSERT_TRUE(PumpUntil([&] { return password->GetValue() == "12345"; }));
  input_.Click(login->FindWindow(wxID_OK));
  ASSERT_TRUE(PumpUntil([&] { return node->loggedIn != 0 && !login->IsShown(); }));
  ASSERT_EQ(tree->Selection(), view.treeItem) << "the double click selected the recorder";
  ASSERT_GE(realtime->GetItemCount(), 1);
  const long login_row = realtime->GetItemCount() - 1;
  EXPECT_EQ(realtime->CellText(login_row, 0), "bus");
  EXPECT_EQ(realtime->CellText(login_row, 2), "Logged in to bus(127.0.0.2)");
  ASSERT_TRUE(PumpUntil([&] { return CountPixels(screen_, RowOnScreen(realtime, login_row), Dark) > 20; }));
  EXPECT_EQ(CountPixels(screen_, RowOnScreen(realtime, login_row), Red), 0);
  EXPECT_EQ(alarms->GetItemCount(), 0);

  // Inputs 1 and 3 go on: two alarm entries, drawn in red.
  recorder->set_status({0x05, 0x05, ""});
  recorder->set_status_period(20ms);
  ASSERT_TRUE(PumpUntil([&] { return realtime->GetItemCount() == login_row + 3; }));
  const std::vector<std::string> entries = {"Alarm input 1", "Alarm input 3"};
  EXPECT_EQ(ColumnOf(alarms, 2), entries);
  for (long row : {login_row + 1, login_row + 2}) {
    EXPECT_EQ(realtime->CellText(row, 0), "bus");
    ASSERT_TRUE(PumpUntil([&] { return CountPixels(screen_, RowOnScreen(realtime, row), Red) > 20; })) << row;
  }
  EXPECT_EQ(CountPixels(screen_, RowOnScreen(realtime, login_row), Red), 0);

  // The recorder blinks in the tree: its image (in the 20 pixels left of
  // its text) turns red and back.
  const wxRect image(tree->ClientToScreen(wxPoint(text.x - 20, text.y)),
                     wxSize(kTreeImageSize, text.height));
  ASSERT_TRUE(PumpUntil([&] { return CountPixels(screen_, image, Red) > 10; })) << "the blinking phase";
  ASSERT_TRUE(PumpUntil([&] { return CountPixels(screen_, image, Red) == 0; })) << "and back";

  // The status pane's alarm line, in red.
  CStatusDlg* status = Panes().Find<CRightBottomDlg>()->StatusPane();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->AlarmLine()->GetLabel(), "Alarm input active");
  ASSERT_TRUE(PumpUntil([&] { return CountPixels(screen_, status->AlarmLine()->GetScreenRect(), Red) > 20; }));

  // The operator opens the alarm list: the two entries, on the screen.
  ClickTab(1);
  for (long row : {0L, 1L}) {
    ASSERT_TRUE(PumpUntil([&] { return CountPixels(screen_, RowOnScreen(alarms, row), Dark) > 20; })) << row;
  }

  // The inputs go off: the blinking ends with the logged-in image; no entry.
  recorder->set_status({0, 0, ""});
  ASSERT_TRUE(PumpUntil([&] { return !pane->TimerRunning(kTimerBlink); }));
  EXPECT_EQ(tree->ItemImage(view.treeItem), kImageLoggedIn);
  EXPECT_TRUE(PumpUntil([&] { return CountPixels(screen_, image, Red) == 0; }));
  EXPECT_EQ(alarms->GetItemCount(), 2);

  // Input 4 goes on: a third entry, shown in the alarm list at once.
  recorder->set_status({0x08, 0x08, ""});
  ASSERT_TRUE(PumpUntil([&] { return alarms->GetItemCount() == 3; }));
  recorder->set_status_period(0ms);
  EXPECT_EQ(alarms->CellText(2, 2), "Alarm input 4");
  ASSERT_TRUE(PumpUntil([&] { return CountPixels(screen_, RowOnScreen(alarms, 2), Dark) > 20; }));
  EXPECT_TRUE(pane->TimerRunning(kTimerBlink));
  EXPECT_EQ(realtime->GetItemCount(), login_row + 4);
}

TEST_F(BottomPanesWindow, TheSelectedRecordersStatusesShowItsVehicleAndPositionInTheStatusPane) {
  LoopbackNet net;
  ASSERT_EQ(NET_DVR_Init(), 1);
  struct Cleanup {
    ~Cleanup() { NET_DVR_Cleanup(); }
  } cleanup;
  auto recorder = soltest::RecorderSim::start({});
  ASSERT_TRUE(recorder);
  write_file(SysConfigFile("DvrList.ini"),
             "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
  MakeFrame();
  CDVRListDlg* pane = Panes().Find<CRightDlg>()->DeviceListPane();
  CNetTreeCtrl* tree = pane->Tree();
  DavirNetNode* node = Panes().Find<IDeviceList>()->NodeListHead();
  ASSERT_NE(node, nullptr);
  const NodeViewState& view = *pane->Core().ViewOf(*node);
  CStatusDlg* status = Panes().Find<CRightBottomDlg>()->StatusPane();
  ASSERT_NE(status, nullptr);
  auto* bus = dynamic_cast<wxStaticText*>(status->FindWindow(CStatusDlg::kBusNumber));
  auto* gps = dynamic_cast<wxStaticText*>(status->FindWindow(CStatusDlg::kGps));
  ASSERT_TRUE(bus != nullptr && gps != nullptr);
  EXPECT_EQ(gps->GetLabel(), "");
  const auto drawn = [&](wxStaticText* value) {
    return CountPixels(screen_, value->GetScreenRect(), Dark) > 20;
  };

  // The recorder reports its position every few milliseconds; logged in
  // through the dialog (which selects it), its statuses show its name and
  // position in the pane.
  recorder->set_status({0, 0, "$GPRMC,081836,A,3751.65,S,14507.36,E,010.0,360.0,130998,011.3,E*62"});
  recorder->set_status_period(20ms);
  ASSERT_TRUE(PumpUntil([&] { return !tree->TextRect(view.treeItem).IsEmpty(); }));
  const wxRect text = tree->TextRect(view.treeItem);
  input_.DoubleClick(tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2)));
  auto* login = Panes().Find<CNetLoginDlg>();
  ASSERT_TRUE(PumpUntil([&] { return login->IsShownOnScreen(); }));
  auto* password = dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdPassword));
  input_.Click(password);
  ASSERT_TRUE(PumpUntil([&] { return password->HasFocus(); }));
  password->SelectAll();
  input_.Type("12345");
  ASSERT_TRUE(PumpUntil([&] { return password->GetValue() == "12345"; }));
  input_.Click(login->FindWindow(wxID_OK));
  ASSERT_TRUE(PumpUntil([&] { return node->loggedIn != 0 && !login->IsShown(); }));
  ASSERT_TRUE(PumpUntil([&] { return gps->GetLabel() == "-37.51650, 145.07360  18.5 km/h"; }));
  EXPECT_EQ(bus->GetLabel(), "bus");
  ASSERT_TRUE(PumpUntil([&] { return drawn(bus) && drawn(gps); }));
  // The pane's texts all show whole, inside the pane.
  const wxRect pane_rect = status->GetScreenRect();
  for (int id : {CStatusDlg::kBusNumberLabel, CStatusDlg::kBusNumber, 1095, CStatusDlg::kGpsLabel, CStatusDlg::kGps}) {
    wxWindow* text_window = status->FindWindow(id);
    const wxRect r = text_window->GetScreenRect();
    EXPECT_TRUE(pane_rect.Contains(r)) << id;
    EXPECT_LE(text_window->GetBestSize().x, r.width) << id;
  }

  // The vehicle moves; then it loses its fix: the line follows.
  recorder->set_status({0, 0, "$GPRMC,081846,A,3751.70,S,14507.40,E,000.0,360.0,130998,011.3,E*62"});
  ASSERT_TRUE(PumpUntil([&] { return gps->GetLabel() == "-37.51700, 145.07400  0.0 km/h"; }));
  recorder->set_status({0, 0, "$GPRMC,081856,V,,,,,,,130998,,*62"});
  ASSERT_TRUE(PumpUntil([&] { return gps->GetLabel().empty(); }));
  EXPECT_EQ(bus->GetLabel(), "bus");
  EXPECT_TRUE(PumpUntil([&] { return !drawn(gps); }));
  recorder->set_status_period(0ms);
}

TEST_F(BottomPanesWindow, TheDownloadPageListsTheTablesAndOpensAFinishedFile) {
  // The desktop's opener: a script that notes what it was asked to open.
  const std::string bin = dir_ / "bin";
  std::filesystem::create_directories(bin);
  const std::string opened = dir_ / "opened.txt";
  write_file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
  ::chmod((bin + "/xdg-open").c_str(), 0755);
  const char* path = std::getenv("PATH");
  env_.set("PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  const std::string file = dir_ / "5_20120305-101500.avi";
  write_file(file, "RIFF");

  // A download worker's tasks: three claimed, the second finished.
  std::thread([&] {
    DownloadTaskTables& tables = ClientDownloadTasks();
    for (int n = 1; n <= 3; ++n) {
      DownloadTask t;
      t.loginHandle = 1;
      t.busNumber = "BUS" + std::to_string(n);
      t.channel = n;
      t.startTime = 1330942500;
      t.stopTime = 1330942500 + 60 * n;
      t.size = 1572864 * static_cast<uint32_t>(n);
      t.type = n == 3 ? 1 : 0;
      t.recordPath = "\\\\127.0.0.2\\share\\" + std::to_string(n) + ".avi";
      t.localPath = n == 2 ? file : "";
      const int index = tables.Claim(t);
      tables.SetDownloadHandle(index, 100 + n);
      if (n == 2) tables.Complete(index);
    }
  }).join();

  MakeFrame();
  CDownloadInfo* page = bottom_->DownloadInfo();
  CSortListCtrl* list = page->List();
  wxTreeCtrl* tree = page->Tree();
  EXPECT_EQ(list->GetColumnCount(), 9);
  ClickTab(CBottomDlg::kDownloadPage);
  EXPECT_EQ(tree->GetSelection(), page->GroupItem(kGroupInProgress));
  EXPECT_EQ(list->GetItemCount(), 0) << "nothing is listed before a group is chosen";
  EXPECT_EQ(page->ListMode(), 0);

  // The completed group: the finished task, done at 100%.
  ClickTreeItem(tree, page->GroupItem(kGroupCompleted));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
  EXPECT_EQ(page->ListMode(), kGroupCompleted);
  EXPECT_EQ(ColumnOf(list, kColumnBusNumber), std::vector<std::string>{"BUS2"});
  EXPECT_EQ(list->CellText(0, kColumnStatus), "Done");
  EXPECT_EQ(list->CellText(0, kColumnSize), "3.0M");
  EXPECT_EQ(list->CellText(0, kColumnProgress), "100%");
  ASSERT_TRUE(PumpUntil([&] { return CountPixels(screen_, RowOnScreen(list, 0), Dark) > 20; }));

  // A double click opens the downloaded file.
  const wxRect row = RowOnScreen(list, 0);
  input_.DoubleClick(wxPoint(row.x + 40, row.y + row.height / 2));
  ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(opened) && read_file(opened) == file; }, 10s));

  // The in-progress group: the two others in table order.
  ClickTreeItem(tree, page->GroupItem(kGroupInProgress));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 2; }));
  EXPECT_EQ(page->ListMode(), kGroupInProgress);
  EXPECT_EQ(ColumnOf(list, kColumnBusNumber), (std::vector<std::string>{"BUS1", "BUS3"}));
  EXPECT_EQ(ColumnOf(list, kColumnProgress), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ColumnOf(list, kColumnType), (std::vector<std::string>{"Normal", "Alarm"}));
  EXPECT_EQ(page->RowOfTask(1), 1) << "BUS3 took the entry the finished download freed";
  EXPECT_EQ(page->RowOfTask(2), -1);

  // The root lists nothing and keeps the mode.
  ClickTreeItem(tree, page->RootItem());
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 0; }));
  EXPECT_EQ(page->ListMode(), kGroupInProgress);

  // The worker shows its group: the tree follows.
  page->ShowGroup(kGroupCompleted);
  EXPECT_EQ(tree->GetSelection(), page->GroupItem(kGroupCompleted));
  EXPECT_EQ(list->GetItemCount(), 1);
  EXPECT_EQ(page->ListMode(), kGroupCompleted);
}

TEST_F(BottomPanesWindow, ABoundedListDropsItsOldestRowsAndTheRedStaysOnTheAlarmEntry) {
  MakeFrame();
  CRealInfo* info = bottom_->RealInfo();
  CSortListCtrl* list = info->List();
  list->DeleteAllItems();
  info->SetRowLimit(6, 3);
  IOperLogRows* rows = Panes().Find<IOperLogRows>();
  ASSERT_EQ(rows, bottom_);
  for (int i = 0; i < 4; ++i) rows->AddOperLogRow("bus", "2024-01-02 03:04:05", "entry " + std::to_string(i), 0);
  rows->AddOperLogRow("bus", "2024-01-02 03:04:05", "alarm", 1);
  rows->ColourLastRealTimeRow(0xFF0000);
  EXPECT_EQ(list->CellText(4, 2), "alarm");
  rows->AddOperLogRow("bus", "2024-01-02 03:04:05", "entry 5", 0);
  EXPECT_EQ(list->GetItemCount(), 6);
  rows->AddOperLogRow("bus", "2024-01-02 03:04:05", "entry 6", 0);  // the seventh: the three oldest go
  ASSERT_EQ(ColumnOf(list, 2), (std::vector<std::string>{"entry 3", "alarm", "entry 5", "entry 6"}));
  EXPECT_EQ(bottom_->AlarmInfo()->List()->GetItemCount(), 1);
  // On the screen: the alarm entry red, the others black.
  for (long row = 0; row < 4; ++row) {
    EXPECT_TRUE(PumpUntil([&] {
      const wxRect r = RowOnScreen(list, row);
      const int red = CountPixels(screen_, r, Red);
      return row == 1 ? red > 20 : red == 0 && CountPixels(screen_, r, Dark) > 20;
    })) << row;
  }
}

// While the session is locked a click on another tab of the bottom pane
// runs the lock prompt instead of changing the page; its "log in" button
// and the login (the administrator: no accounts are stored) unlock it, and
// only then does a click change the page.
TEST_F(BottomPanesWindow, WhileTheSessionIsLockedATabClickRunsTheLockPromptAndThePageStays) {
  MakeFrame();
  frame_->ToggleLogin();
  ASSERT_EQ(Shell().session_locked, 1);
  CXPTabCtrl* tabs = bottom_->Tabs();
  const wxPoint alarm_tab = TabPoint(tabs, 1);
  ASSERT_NE(alarm_tab, wxPoint(-1, -1));
  InputScript prompt(input_);
  prompt
      .Click([] {
        auto* dialog = ShownModal<CExitMessageBoxDlg>();
        return dialog != nullptr ? dialog->FindWindow(wxID_CANCEL) : nullptr;
      })
      .Click([] {
        auto* login = ShownModal<CLoginDlg>();
        return login != nullptr ? login->FindWindow(wxID_OK) : nullptr;
      })
      .Then([] { return ShownModal<CLoginDlg>() == nullptr; }, [] {});
  prompt.Run();
  input_.MoveTo(alarm_tab);
  input_.Click(alarm_tab);
  ASSERT_TRUE(PumpUntil([&] { return prompt.done(); }, 40s));
  ASSERT_FALSE(prompt.timed_out()) << "stalled at step " << prompt.stalled_at();
  EXPECT_EQ(Shell().session_locked, 0);
  PumpFor(50ms);
  EXPECT_EQ(tabs->GetSelection(), 0);
  EXPECT_EQ(tabs->CurrentPage(), 0);
  EXPECT_TRUE(bottom_->RealInfo()->IsShownOnScreen());
  ClickTab(1);
}

// The editions' titles: English tab titles in one, "Cab No." columns and
// the vehicle group's texts in another.
TEST_F(BottomPanesWindow, EditionsTitleTheTabsColumnsAndTheVehicleGroup) {
  const auto heading = [](wxListCtrl* list, int column) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(column, item);
    return item.GetText().utf8_string();
  };
  struct Case {
    const char* edition;
    std::vector<std::string> tabs, realtime, alarm;
    std::string download_bus, vehicle, bus_label;
  };
  const Case cases[] = {
      {"OEM", {"Real-time", "Alarms", "Download tasks"}, {"Recorder", "Time", "Information"},
       {"Recorder", "Time", "Alarm"}, "Recorder", "Vehicle", "Bus number:"},
      {"Tessan", {"Connection Info", "Alarms", "Downloads"}, {"Unit ID", "Time", "Message"},
       {"Recorder", "Time", "Alarm"}, "Recorder", "Vehicle", "Bus number:"},
      {"Marrowby", {"Real-time", "Alarms", "Download tasks"}, {"Cab No.", "Time", "Message"},
       {"Cab No.", "Time", "Alarm"}, "Cab No.", "Cab Info", "Cab No."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition);
    Shell().edition_key = c.edition;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "panes", wxPoint(0, 0), wxSize(900, 500));
    auto* bottom = new CBottomDlg(frame, wxSize(900, 250));
    auto* status = new CStatusDlg(frame);
    std::vector<std::string> tabs, realtime, alarm;
    for (size_t i = 0; i < bottom->Tabs()->GetPageCount(); ++i) {
      tabs.push_back(bottom->Tabs()->GetPageText(i).utf8_string());
    }
    for (int i = 0; i < 3; ++i) {
      realtime.push_back(heading(bottom->RealInfo()->List(), i));
      alarm.push_back(heading(bottom->AlarmInfo()->List(), i));
    }
    EXPECT_EQ(tabs, c.tabs);
    EXPECT_EQ(realtime, c.realtime);
    EXPECT_EQ(alarm, c.alarm);
    EXPECT_EQ(heading(bottom->DownloadInfo()->List(), kColumnBusNumber), c.download_bus);
    // A whole time fits its column (140 pixels, or more in a wider font),
    // with the list's 4 pixels on either side of a cell's text.
    for (wxListCtrl* list : {static_cast<wxListCtrl*>(bottom->RealInfo()->List()),
                             static_cast<wxListCtrl*>(bottom->AlarmInfo()->List())}) {
      EXPECT_GE(list->GetColumnWidth(1), std::max(140, list->GetTextExtent("2024-05-30 08:00:00").GetWidth() + 8));
    }
    EXPECT_EQ(status->FindWindow(CStatusDlg::kVehicleBox)->GetLabel().utf8_string(), c.vehicle);
    EXPECT_EQ(status->FindWindow(CStatusDlg::kBusNumberLabel)->GetLabel().utf8_string(), c.bus_label);
    frame->Destroy();
  }
  Shell().edition_key = "OEM";
  PumpFor(20ms);
}

}  // namespace
