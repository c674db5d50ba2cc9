// The main frame as a real window under Xvfb: its features made in order
// and closed the other way round, creation with the settings of
// Net_Display.ini, the pane outlines read back from the screen, selection,
// zoom, the 1-pane layout and full screen without a pane changing its
// parent, clicks, double clicks and right clicks (real X input) reaching the
// panes in every layout, in zoom and in full screen, the frame resized
// through X, the status bar's pulsing pane, the display modes (and a layout
// chosen from the menu in a mode that shows the map), the idle lock
// with a fake idle time and the session-lock prompt, the device library's
// events arriving from a simulated recorder on loopback up to the device
// list and the map pane, and a recorder's login with its name on the title
// strip.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/MapTestNet.h"
#include "client/ScreenPixels.h"
#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/NetLoginDlg.h"
#include "client/devices/SdkEvents.h"
#include "client/live/LiveFeature.h"
#include "client/live/RealImage.h"
#include "client/map/MapDlg.h"
#include "client/panes/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "client/shell/StatusBar.h"
#include "platform/IniFile.h"
#include "sdk/LoopbackNet.h"
#include "sdk/relay/RelayClient.h"
#include "sdk/util/TimeScale.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "testbed/RelayPeer.h"
#include "ui/widgets/BmpShow.h"
#include "ui/widgets/ImgFrameWnd.h"
#include "ui/widgets/TabSheet.h"
#include "ui/core/Language.h"
#include "ui/widgets/UiText.h"
#include "support/TestPaths.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kLightBlue = 0xAFC8EB;  // RGB 175, 200, 235
constexpr uint32_t kBlack = 0x000000;

// The colours just outside a window, at the middle of each side (where its
// outline lies; between two panes the outlines meet, and the selection
// outline lies above the others).
std::vector<uint32_t> AroundOf(const ScreenPixels& screen, const wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  return {screen.Pixel(r.x - 1, r.y + r.height / 2), screen.Pixel(r.GetRight() + 1, r.y + r.height / 2),
          screen.Pixel(r.x + r.width / 2, r.y - 1), screen.Pixel(r.x + r.width / 2, r.GetBottom() + 1)};
}

uint32_t Inside(const ScreenPixels& screen, const wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  return screen.Pixel(r.x + r.width / 2, r.y + r.height / 2);
}

// The selected pane is framed in red all round; every other visible pane
// shows its light blue outline on some side.
bool FramedAsSelected(const ScreenPixels& screen, const wxWindow* w) {
  for (uint32_t c : AroundOf(screen, w)) {
    if (c != kRed) return false;
  }
  return true;
}

bool FramedAsOther(const ScreenPixels& screen, const wxWindow* w) {
  for (uint32_t c : AroundOf(screen, w)) {
    if (c == kLightBlue) return true;
  }
  return false;
}

// The screen shows the pane where it is now: black, framed all round (in
// light blue or, where it meets the selected pane, red).
bool ShownInPlace(const ScreenPixels& screen, const wxWindow* w) {
  for (uint32_t c : AroundOf(screen, w)) {
    if (c != kLightBlue && c != kRed) return false;
  }
  return Inside(screen, w) == kBlack;
}

// A right click on the window, once the pointer rests on it and the window
// has seen it there, brings up a menu at the pointer (below or above it, to
// its right or left), which Escape closes again. Right after a layout change
// the toolkit may still route a press by the old geometry, and a loaded
// machine delivers the motion late: the clicks on panes wait long for the
// hover (kRest). The menu is watched for only once the hover was seen, so
// nothing the resting pointer brings up is taken for it.
constexpr auto kRest = 30s;

bool RightClickShowsMenu(XInput& input, wxWindow* w) {
  const wxPoint at = input.Spot(w);
  if (!input.HoverOver(w, at, kRest)) return false;
  PopupAnswer menu(input, {"Escape"});
  input.Click(at, 3);
  PumpUntil([&] { return menu.answered(); });
  PumpUntil([&] { return input.Popup().IsEmpty(); });
  return menu.answered() && wxRect(menu.rect()).Inflate(2).Contains(at);
}

PaneRect RectOf(const wxWindow* w) {
  const wxRect r = w->GetRect();
  return RectAt(r.x, r.y, r.width, r.height);
}

class MainFrameWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
  }

  void TearDown() override {
    if (frame_ != nullptr) CloseFrame();
    SetLanguageFilePath("");
  }

  CMainFrame* MakeFrame() {
    frame_ = new CMainFrame(MakeClientFeatures());
    EXPECT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    return frame_;
  }

  void CloseFrame() {
    frame_->Close(true);
    frame_ = nullptr;
    PumpFor(20ms);  // the frame is destroyed when idle
  }

  CRealImage1* Pane(int i) const { return LivePane(i); }
  int Shown() const {
    int n = 0;
    for (int i = 0; i < kLivePaneCount; ++i) n += LivePane(i)->IsShown() ? 1 : 0;
    return n;
  }
  void Command(int command) {
    wxCommandEvent event(wxEVT_MENU, MenuItemId(command));
    frame_->GetEventHandler()->ProcessEvent(event);
  }
  std::vector<PaneRect> Grid(int count) const {
    const LayoutValues& v = frame_->Layout();
    return GridRects(count, 2, 2, v.GW, v.GH);
  }

  TempFolder dir_;
  ScopedEnv env_;
  CMainFrame* frame_ = nullptr;
};

// A feature that notes the frame's calls and what it finds of the other
// features at each.
class NotingFeature : public ClientFeature {
 public:
  static constexpr int kCommand = 40123;
  explicit NotingFeature(std::vector<std::string>& notes) : notes_(notes) {}
  void CreateVideoPanes(CMainFrame&) override { notes_.push_back("video panes"); }
  void CreatePanes(CMainFrame& frame) override {
    notes_.push_back(std::string("panes, live panes ") + (LivePane(15) != nullptr ? "there" : "missing"));
    frame.AddCommand(kCommand, [this] { notes_.push_back("command"); });
  }
  void Start(CMainFrame&) override { notes_.push_back("start, device list " + Found<IDeviceList>()); }
  void Stop() override { notes_.push_back("stop"); }
  void ShutDown() override { notes_.push_back("shut down, device list " + Found<IDeviceList>()); }
  void DestroyPanes() override { notes_.push_back("destroy, side pane " + Found<CRightDlg>()); }

 private:
  template <class T>
  static std::string Found() {
    return Panes().Find<T>() != nullptr ? "there" : "gone";
  }
  std::vector<std::string>& notes_;
};

TEST_F(MainFrameWindow, FeaturesAreMadeInOrderAndClosedTheOtherWayRound) {
  std::vector<std::string> notes;
  ClientFeatures features = MakeClientFeatures();
  features.push_back(std::make_unique<NotingFeature>(notes));
  frame_ = new CMainFrame(std::move(features));
  ASSERT_TRUE(frame_->CreateFrame());
  SetAppMainWindow(frame_);
  // Made last: the others' panes exist before its own.
  EXPECT_EQ(notes, (std::vector<std::string>{"video panes", "panes, live panes there", "start, device list there"}));
  Command(NotingFeature::kCommand);
  Command(NotingFeature::kCommand + 1);  // nobody's: skipped
  EXPECT_EQ(notes.back(), "command");
  notes.clear();
  // Closed first: the others' panes are still there at each step.
  CloseFrame();
  EXPECT_EQ(notes, (std::vector<std::string>{"stop", "shut down, device list there", "destroy, side pane there"}));
  EXPECT_EQ(Panes().Find<IDeviceList>(), nullptr) << "the close empties the registry";
}

TEST_F(MainFrameWindow, CreationLaysOutFourPanesAndDrawsTheirOutlines) {
  write_file(SysConfigFile("Net_Display.ini"), "[SHOWTYPE]\r\nShowType=1\r\n[OUTNUM]\r\nOutNum=9\r\n");
  MakeFrame();
  EXPECT_EQ(frame_->GetTitle(), "Sandrel");
  const LayoutValues& v = frame_->Layout();
  EXPECT_EQ(v.W, 940);  // the test display is 1280 x 1024
  EXPECT_EQ(v.H, 720);
  // ShowType 1 lays out four panes whatever OutNum held, and writes 4 back.
  EXPECT_EQ(frame_->CurrentCount(), 4);
  EXPECT_EQ(CIniFile(SysConfigFile("Net_Display.ini")).GetInt("OUTNUM", "OutNum", 0), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(Pane(i)->IsShown());
    EXPECT_EQ(RectOf(Pane(i)), Grid(4)[static_cast<size_t>(i)]) << i;
  }
  EXPECT_EQ(Shown(), 4);
  EXPECT_EQ(frame_->SelectedPane(), 0);
  EXPECT_EQ(frame_->DisplayModeFlag(), 1);

  // Menus and status bar.
  wxMenuBar* bar = frame_->GetMenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetMenuCount(), 4u);
  EXPECT_EQ(bar->FindItem(MenuItemId(kCmdSaveCurStatus)), nullptr);
  EXPECT_EQ(bar->FindItem(MenuItemId(kCmdImageFullScreen)), nullptr);
  EXPECT_TRUE(bar->FindItem(MenuItemId(kCmdImageMax))->IsChecked());
  EXPECT_FALSE(bar->FindItem(MenuItemId(kCmdMapMax))->IsChecked());
  EXPECT_EQ(bar->FindItem(MenuItemId(kCmdToggleLogin))->GetItemLabel(), LangUi("IDS_Menu_System_Logout"));
  CCustomStatusBar* status = frame_->StatusBarWindow();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetFieldsCount(), 5);
  EXPECT_EQ(frame_->SpareMenu()->FindItem(MenuItemId(40002))->IsEnabled(), true);
  EXPECT_EQ(Panes().Find<CNetLoginDlg>()->GetTitle(), LangUi("IDS_Login_Server"));

  // The screen: red around the selected pane, light blue around the others.
  ScreenPixels screen;
  ASSERT_TRUE(screen.ok());
  const auto framed = [&](int selected, int count) {
    return PumpUntil([&] {
      for (int i = 0; i < count; ++i) {
        if (i == selected ? !FramedAsSelected(screen, Pane(i)) : !FramedAsOther(screen, Pane(i))) return false;
      }
      return Inside(screen, Pane(0)) == kBlack;
    });
  };
  EXPECT_TRUE(framed(0, 4)) << std::hex << AroundOf(screen, Pane(0))[0] << " " << AroundOf(screen, Pane(1))[1]
                            << " " << Inside(screen, Pane(0));
  XInput input;
  ASSERT_TRUE(input.ok());
  input.Click(Pane(2));
  EXPECT_TRUE(PumpUntil([&] { return frame_->SelectedPane() == 2; }));
  EXPECT_TRUE(framed(2, 4));

  // Nine panes: every visible pane has its outline; then one pane: only the
  // selected pane shows, over the whole grid, and the other outlines go.
  const wxRect old_pane0 = Pane(0)->GetScreenRect();
  Command(kCmdLayout1 + 4);
  EXPECT_EQ(Shown(), 9);
  EXPECT_TRUE(framed(2, 9));
  Command(kCmdLayout1);
  EXPECT_EQ(Shown(), 1);
  EXPECT_TRUE(Pane(2)->IsShown());
  EXPECT_EQ(RectOf(Pane(2)), RectAt(2, 2, v.GW - 2, v.GH - 2));
  EXPECT_EQ(CIniFile(SysConfigFile("Net_Display.ini")).GetInt("OUTNUM", "OutNum", 0), 1);
  EXPECT_TRUE(PumpUntil([&] { return FramedAsSelected(screen, Pane(2)); }));
  EXPECT_NE(screen.Pixel(old_pane0.x - 1, old_pane0.y + old_pane0.height / 2), kLightBlue);
}

TEST_F(MainFrameWindow, ZoomAndFullScreenMoveButNeverReparentPanes) {
  MakeFrame();
  std::vector<WXWidget> handles;
  for (int i = 0; i < kLivePaneCount; ++i) handles.push_back(Pane(i)->GetHandle());
  const auto unchanged = [&] {
    for (int i = 0; i < kLivePaneCount; ++i) {
      if (Pane(i)->GetParent() != frame_ || Pane(i)->GetHandle() != handles[static_cast<size_t>(i)]) return false;
    }
    return true;
  };
  const PaneRect video = VideoAreaRect(frame_->Layout());

  // A double click zooms the pane (the click before it selected it).
  frame_->OnLivePaneMessage(nullptr, 2);
  frame_->OnLivePaneMessage(Pane(2), 2);
  EXPECT_TRUE(frame_->Zoomed());
  EXPECT_EQ(Shown(), 1);
  EXPECT_EQ(RectOf(Pane(2)), video);
  EXPECT_TRUE(frame_->SelectionOutline()->IsShown());
  // Another double click restores the grid.
  frame_->OnLivePaneMessage(Pane(2), 2);
  EXPECT_FALSE(frame_->Zoomed());
  EXPECT_EQ(Shown(), 4);
  EXPECT_EQ(RectOf(Pane(2)), Grid(4)[2]);
  // Selecting another pane while one is zoomed shows that pane alone.
  frame_->OnLivePaneMessage(Pane(1), 1);
  frame_->OnLivePaneMessage(nullptr, 3);
  EXPECT_EQ(Shown(), 1);
  EXPECT_TRUE(Pane(3)->IsShown());
  EXPECT_EQ(RectOf(Pane(3)), video);
  EXPECT_EQ(RectOf(Pane(1)), Grid(4)[1]) << "the previous pane went back to its cell";
  Command(kCmdLayout1 + 1);  // four panes again

  // Full screen: the side and bottom panes go, the grid covers the client area.
  frame_->ToggleFullScreen(Pane(0), 0);
  EXPECT_TRUE(frame_->FullScreenFlag());
  EXPECT_FALSE(Panes().Find<CRightDlg>()->IsShown());
  EXPECT_FALSE(Panes().Find<CBottomDlg>()->IsShown());
  const wxSize client = frame_->GetClientSize();
  EXPECT_EQ(RectOf(Pane(3)), GridRects(4, 2, 2, client.x - 2, client.y - 2)[3]);
  frame_->OnLivePaneMessage(nullptr, 3);
  frame_->OnLivePaneMessage(Pane(3), 3);
  EXPECT_EQ(RectOf(Pane(3)), RectAt(2, 2, client.x - 6, client.y - 6));
  frame_->OnLivePaneMessage(Pane(3), 3);
  frame_->ToggleFullScreen(Pane(3), 3);
  EXPECT_FALSE(frame_->FullScreenFlag());
  EXPECT_TRUE(Panes().Find<CRightDlg>()->IsShown());
  EXPECT_EQ(RectOf(Pane(3)), Grid(4)[3]);
  EXPECT_TRUE(unchanged());
}

// The outlines lie around the panes, never over them: clicks, double
// clicks and right clicks reach the panes in every layout, zoomed and in
// full screen.
TEST_F(MainFrameWindow, ClicksReachThePanesInEveryLayoutZoomedAndInFullScreen) {
  MakeFrame();
  XInput input;
  ScreenPixels screen;
  ASSERT_TRUE(input.ok() && screen.ok());
  // The clicks come once the screen shows the pane in its place, as a person
  // sees it.
  const auto click_selects = [&](int i) {
    PumpUntil([&] { return ShownInPlace(screen, Pane(i)); });
    input.Click(Pane(i));
    return PumpUntil([&] { return frame_->SelectedPane() == i && FramedAsSelected(screen, Pane(i)); });
  };
  // A double click zooms the pane to `zoomed`; another brings the grid back.
  const auto double_clicks_zoom = [&](int i, const PaneRect& zoomed) {
    const PaneRect cell = RectOf(Pane(i));
    const int shown = Shown();
    const bool rested_in = input.DoubleClick(Pane(i), kRest);
    const bool in = rested_in && PumpUntil([&] {
      return frame_->Zoomed() && frame_->SelectedPane() == i && Shown() == 1 && RectOf(Pane(i)) == zoomed &&
             FramedAsSelected(screen, Pane(i));
    });
    // A right click on the zoomed pane opens its menu.
    const bool menu = RightClickShowsMenu(input, Pane(i));
    const bool rested_out = input.DoubleClick(Pane(i), kRest);
    const bool out = rested_out && PumpUntil([&] {
      return !frame_->Zoomed() && Shown() == shown && RectOf(Pane(i)) == cell && FramedAsSelected(screen, Pane(i));
    });
    return in && menu && out;
  };
  const PaneRect video = VideoAreaRect(frame_->Layout());
  ASSERT_TRUE(PumpUntil([&] { return FramedAsSelected(screen, Pane(0)); }));

  for (int count : {4, 6, 7, 9, 10, 13, 16}) {
    Command(kCmdLayout1 + static_cast<int>(std::find(kLayoutCounts.begin(), kLayoutCounts.end(), count) -
                                           kLayoutCounts.begin()));
    ASSERT_EQ(Shown(), count);
    // The last, a middle and the first pane (large in 6, 7, 10 and 13).
    for (int i : {count - 1, count / 2, 0}) EXPECT_TRUE(click_selects(i)) << count << " panes, pane " << i;
    EXPECT_TRUE(double_clicks_zoom(count / 2, video)) << count << " panes";
    EXPECT_TRUE(RightClickShowsMenu(input, Pane(count - 2))) << count << " panes";
    EXPECT_EQ(frame_->SelectedPane(), count - 2) << "the right click selected the pane";
  }

  // One pane: it takes the clicks; a double click leaves it as it is.
  Command(kCmdLayout1);
  CRealImage1* single = Pane(frame_->SelectedPane());
  EXPECT_TRUE(click_selects(single->PaneIndex()));
  bool double_clicked = false;
  const auto seen = [&](wxMouseEvent& event) {
    event.Skip();
    double_clicked = true;
  };
  single->Bind(wxEVT_LEFT_DCLICK, seen);
  EXPECT_TRUE(input.DoubleClick(single, kRest));
  EXPECT_TRUE(PumpUntil([&] { return double_clicked; }));
  single->Unbind(wxEVT_LEFT_DCLICK, seen);
  EXPECT_FALSE(frame_->Zoomed());
  EXPECT_EQ(RectOf(single), RectAt(2, 2, frame_->Layout().GW - 2, frame_->Layout().GH - 2));

  // Full screen: the grid over the frame's whole client area.
  Command(kCmdLayout1 + 1);
  frame_->ToggleFullScreen(Pane(0), 0);
  ASSERT_TRUE(frame_->FullScreenFlag());
  const wxSize client = frame_->GetClientSize();
  for (int i : {3, 1}) EXPECT_TRUE(click_selects(i)) << "full screen, pane " << i;
  EXPECT_TRUE(double_clicks_zoom(2, RectAt(2, 2, client.x - 6, client.y - 6)));
  frame_->ToggleFullScreen(Pane(2), 2);
  EXPECT_FALSE(frame_->FullScreenFlag());
  EXPECT_TRUE(click_selects(3));
}

TEST_F(MainFrameWindow, ResizingStretchesTheRegisteredListsUntilTheClose) {
  MakeFrame();
  CMainFrame::StretchedLists& lists = frame_->Lists();
  const auto list = [](wxWindow* parent, int x, int y) {
    auto* w = new wxWindow(parent, wxID_ANY, wxPoint(x, y), wxSize(50, 40));
    return CMainFrame::Stretched{w, true};
  };
  wxWindow* side = Panes().Find<CRightDlg>();
  wxWindow* bottom = Panes().Find<CBottomDlg>();
  lists.side = {list(side, 0, 0), list(side, 0, 50)};
  lists.bottom = {list(bottom, 0, 0), list(bottom, 10, 50), list(bottom, 0, 100)};
  lists.bottom[1].enabled = false;  // a list whose owner has not set its flag
  frame_->SetSize(1000, 800);
  ASSERT_TRUE(PumpUntil([&] { return lists.bottom[0].control->GetSize().x != 50; }));
  const int width = frame_->GetClientSize().x;
  EXPECT_EQ(lists.side[1].control->GetRect(), wxRect(0, 50, width - frame_->Layout().W, 40));
  EXPECT_EQ(lists.bottom[0].control->GetRect(), wxRect(0, 0, width, 40));
  EXPECT_EQ(lists.bottom[1].control->GetRect(), wxRect(10, 50, 50, 40));
  EXPECT_EQ(lists.bottom[2].control->GetRect(), wxRect(152, 100, width - 152, 40)) << "the download list";
  frame_->Close(true);
  for (const auto& l : lists.side) EXPECT_FALSE(l.enabled);
  for (const auto& l : lists.bottom) EXPECT_FALSE(l.enabled);
  frame_ = nullptr;
  PumpFor(20ms);
}

// What the program writes to its standard error while the object lives
// (the toolkit's warnings go there).
class StderrCapture {
 public:
  StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~StderrCapture() {
    Restore();
    std::fclose(file_);
  }
  std::string Text() {
    Restore();
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  FILE* file_;
  int saved_;
};

// The frame made narrower and wider again by the window manager: the side
// pane's tab control stretches with it but never below what its tabs need,
// and the toolkit has nothing to complain about.
TEST_F(MainFrameWindow, ResizingTheFrameKeepsTheSidePaneTabsWhole) {
  MakeFrame();
  XInput input;
  ASSERT_TRUE(input.ok());
  wxWindow* tabs = Panes().Find<CRightDlg>()->Tabs();
  const int least = tabs->GetMinSize().x;
  ASSERT_GT(least, 100);
  const int W = frame_->Layout().W;
  ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen() && frame_->GetClientSize().x == 1280; }));
  StderrCapture errors;
  for (int width : {1000, W + 40, 1280}) {
    ASSERT_TRUE(input.ResizeTopLevel(frame_->GetScreenRect(), wxSize(width, 1000))) << width;
    ASSERT_TRUE(PumpUntil([&] { return frame_->GetClientSize().x == width; })) << width;
    PumpUntil([&] { return tabs->GetSize().x == std::max(width - W, least); });
    EXPECT_EQ(tabs->GetSize().x, std::max(width - W, least)) << width;
  }
  const std::string text = errors.Text();
  EXPECT_EQ(text.find("CRITICAL"), std::string::npos) << text;
}

TEST_F(MainFrameWindow, DisplayModesPlaceTheMapAndThePanes) {
  write_file(SysConfigFile("Net_Display.ini"), "[SHOWTYPE]\r\nShowType=2\r\n[OUTNUM]\r\nOutNum=9\r\n");
  ASSERT_TRUE(SetLoopbackDefaultRoute(true));  // online: the map loads its page (MapPaneWindowTest.cpp)
  struct Offline {
    ~Offline() { SetLoopbackDefaultRoute(false); }
  } offline;
  MakeFrame();
  CMapDlg* map = Panes().Find<CMapDlg>();
  const LayoutValues& v = frame_->Layout();
  // Map maximised at start.
  EXPECT_TRUE(map->IsShown());
  EXPECT_TRUE(map->MapPageLoaded());
  EXPECT_EQ(RectOf(map), MapRect(DisplayMode::MapMax, v));
  EXPECT_EQ(Shown(), 0);
  EXPECT_FALSE(frame_->SelectionOutline()->IsShown());
  EXPECT_FALSE(frame_->PaneOutline(1)->IsShown());
  EXPECT_TRUE(frame_->GetMenuBar()->FindItem(MenuItemId(kCmdMapMax))->IsChecked());

  Command(kCmdFourImage1);
  EXPECT_EQ(frame_->CurrentCount(), 16);
  EXPECT_EQ(Shown(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(RectOf(Pane(i)), Grid(16)[static_cast<size_t>(i)]);
  EXPECT_TRUE(frame_->PaneOutline(1)->IsShown());
  EXPECT_EQ(RectOf(map), MapRect(DisplayMode::ClassicFour1, v));
  EXPECT_EQ(CIniFile(SysConfigFile("Net_Display.ini")).GetInt("SHOWTYPE", "ShowType", 0), 3);

  Command(kCmdFourImage2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(RectOf(Pane(i)), Grid(16)[static_cast<size_t>(4 * i)]);
  EXPECT_EQ(RectOf(map), MapRect(DisplayMode::ClassicFour2, v));
  // The panes beside the map take their clicks.
  XInput input;
  ScreenPixels screen;
  ASSERT_TRUE(input.ok() && screen.ok());
  ASSERT_TRUE(PumpUntil([&] { return ShownInPlace(screen, Pane(3)); }));
  input.Click(Pane(3));
  EXPECT_TRUE(PumpUntil([&] { return frame_->SelectedPane() == 3 && FramedAsSelected(screen, Pane(3)); }));
  EXPECT_FALSE(frame_->GetMenuBar()->FindItem(MenuItemId(kCmdMapMax))->IsChecked());
  EXPECT_TRUE(frame_->GetMenuBar()->FindItem(MenuItemId(kCmdFourImage2))->IsChecked());

  Command(kCmdImageMax);
  EXPECT_FALSE(map->IsShown());
  EXPECT_EQ(Shown(), 4);
  EXPECT_EQ(RectOf(Pane(3)), Grid(4)[3]);
}

// A layout chosen from the View menu in a mode that shows the map (offline
// here: the map's message answered first) ends that mode: the chosen grid
// shows whole, as pictures maximised shows it, and the menu ticks that mode.
TEST_F(MainFrameWindow, ALayoutChosenInAMapModeShowsItsGridWholeAndEndsTheMapMode) {
  MakeFrame();
  XInput input;
  ScreenPixels screen;
  ASSERT_TRUE(input.ok() && screen.ok());
  CMapDlg* map = Panes().Find<CMapDlg>();
  wxMenuBar* bar = frame_->GetMenuBar();
  const auto ticked = [&](int command) { return bar->FindItem(MenuItemId(command))->IsChecked(); };
  // The View menu: Explore, Layout, then the display modes; the layouts in
  // the order of kLayoutCounts.
  const auto choose = [&](std::vector<std::string> keys) {
    keys.push_back("Return");
    return ChooseFromMenuBar(input, frame_, 1, std::move(keys));
  };
  struct Case {
    int mode;
    int mode_place;  // in the View menu, counted from 1
    int count;
  };
  const Case cases[] = {{kCmdMapMax, 4, 9}, {kCmdFourImage1, 5, 9}, {kCmdFourImage2, 6, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    InputScript offline(input);
    offline.AnswerMessage();
    offline.Run();
    ASSERT_TRUE(choose(std::vector<std::string>(static_cast<size_t>(c.mode_place), "Down")));
    ASSERT_TRUE(PumpUntil([&] { return offline.done(); }));
    ASSERT_TRUE(map->IsShown());
    ASSERT_TRUE(ticked(c.mode));

    std::vector<std::string> keys = {"Down", "Down", "Right"};
    const auto place = std::find(kLayoutCounts.begin(), kLayoutCounts.end(), c.count) - kLayoutCounts.begin();
    keys.insert(keys.end(), static_cast<size_t>(place), "Down");
    ASSERT_TRUE(choose(keys));
    ASSERT_TRUE(PumpUntil([&] { return frame_->CurrentCount() == c.count; }));
    EXPECT_FALSE(map->IsShown());
    EXPECT_EQ(Shown(), c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(RectOf(Pane(i)), Grid(c.count)[static_cast<size_t>(i)]) << i;
    EXPECT_TRUE(PumpUntil([&] {
      for (int i = 0; i < c.count; ++i) {
        if (!ShownInPlace(screen, Pane(i))) return false;
      }
      return true;
    })) << "every pane whole on the screen";
    EXPECT_TRUE(ticked(kCmdImageMax));
    EXPECT_FALSE(ticked(c.mode));
    const CIniFile display(SysConfigFile("Net_Display.ini"));
    EXPECT_EQ(display.GetInt("SHOWTYPE", "ShowType", 0), 1);
    EXPECT_EQ(display.GetInt("OUTNUM", "OutNum", 0), c.count);
  }
}

// The relay-server pane of the status bar: its text, drawn in its own
// colours, and its pulsing, read back from the screen. Each tick of the
// animation timer paints the pane at the opacity it has, then steps it.
TEST_F(MainFrameWindow, StatusBarPaneFadesBetweenItsColours) {
  MakeFrame();
  CCustomStatusBar* bar = frame_->StatusBarWindow();
  EXPECT_EQ(bar->GetStatusText(1), LangUi("IDS_Disconnect_Server"));
  // The frame's start (the recorder list read) sets the pane pulsing; it
  // is stopped here, at full opacity.
  EXPECT_TRUE(bar->AnimationTimerRunning());
  EXPECT_TRUE(bar->Fade(1).animate);
  bar->EnableAnimationTimer(false);
  bar->SetPaneAnimate(1, false);
  wxRect field;
  ASSERT_TRUE(bar->GetFieldRect(1, field));
  field.Deflate(1);
  const wxPoint origin = bar->ClientToScreen(field.GetPosition());
  ScreenPixels screen;
  ASSERT_TRUE(screen.ok());
  const auto pane = [&] { return screen.Area(origin.x, origin.y, field.width, field.height); };
  const auto count = [](const std::vector<uint32_t>& pixels, uint32_t colour) {
    return std::count(pixels.begin(), pixels.end(), colour);
  };

  // Red text on blue; the back copy's text is blue too (invisible).
  EXPECT_FALSE(bar->SetPaneBkColor(5, *wxBLUE)) << "a five-pane bar has no pane 5";
  EXPECT_FALSE(bar->SetPaneTextColor(5, *wxRED));
  EXPECT_FALSE(bar->SetPaneBackTextColor(5, *wxRED));
  EXPECT_TRUE(bar->SetPaneBkColor(1, *wxBLUE));
  EXPECT_TRUE(bar->SetPaneTextColor(1, *wxRED));
  EXPECT_TRUE(bar->SetPaneBackTextColor(1, *wxBLUE));
  std::vector<uint32_t> front;
  ASSERT_TRUE(PumpUntil([&] {
    front = pane();
    return count(front, 0x0000FF) > static_cast<long>(front.size()) / 2 && count(front, 0xFF0000) > 10;
  })) << "the text in red on blue";

  // The timer pulses the pane: from full opacity the first tick only turns
  // the direction, the next paints full opacity and steps to 230, the next
  // paints 230 and steps to 205. The timer stops right there.
  bar->SetPaneAnimate(1, true);
  bar->EnableAnimationTimer(true);
  EXPECT_TRUE(bar->AnimationTimerRunning());
  ASSERT_TRUE(PumpUntil([&] {
    if (bar->Fade(1).opacity != 205) return false;
    bar->EnableAnimationTimer(false);
    return true;
  }));
  EXPECT_FALSE(bar->AnimationTimerRunning());
  std::vector<uint32_t> at_230 = front;
  for (uint32_t& c : at_230) {
    c = static_cast<uint32_t>(BlendChannel(static_cast<uint8_t>(c >> 16), 0x00, 230)) << 16 |
        static_cast<uint32_t>(BlendChannel(static_cast<uint8_t>(c >> 8), 0x00, 230)) << 8 |
        BlendChannel(static_cast<uint8_t>(c), 0xFF, 230);
  }
  EXPECT_TRUE(PumpUntil([&] { return pane() == at_230; })) << "the pane shows opacity 230 while 205 is next";

  // Green back text: near the bottom of the pulse the text shows mostly in
  // it.
  EXPECT_TRUE(bar->SetPaneBackTextColor(1, *wxGREEN));
  bar->EnableAnimationTimer(true);
  ASSERT_TRUE(PumpUntil([&] {
    if (bar->Fade(1).opacity > 30) return false;
    bar->EnableAnimationTimer(false);
    return true;
  }, 10s));
  EXPECT_TRUE(PumpUntil([&] {
    const std::vector<uint32_t> pixels = pane();
    return std::any_of(pixels.begin(), pixels.end(),
                       [](uint32_t c) { return ((c >> 8) & 0xFF) > 180 && (c >> 16) < 80; });
  })) << "green text";
  // Switching the animation off shows the text at full opacity at once.
  bar->SetPaneAnimate(1, false);
  EXPECT_EQ(bar->Fade(1).opacity, 255);
  EXPECT_TRUE(PumpUntil([&] { return pane() == front; }));
}

// The key indicators follow the keyboard's lock keys, pressed through the
// X server: Caps Lock on shows "CAP", off again hides it.
TEST_F(MainFrameWindow, TheCapsIndicatorFollowsTheCapsLockKey) {
  MakeFrame();
  CCustomStatusBar* bar = frame_->StatusBarWindow();
  XInput input;
  ASSERT_TRUE(input.ok());
  const wxString before = bar->GetStatusText(2);
  ASSERT_TRUE(before.empty() || before == "CAP");
  const wxString toggled = before.empty() ? "CAP" : "";
  input.Key("Caps_Lock");
  EXPECT_TRUE(PumpUntil([&] { return bar->GetStatusText(2) == toggled; }));
  input.Key("Caps_Lock");  // the screen's keyboard as it was
  EXPECT_TRUE(PumpUntil([&] { return bar->GetStatusText(2) == before; }));
}

// The relay-server pane against a relay server of the testbed (the library
// never configures one itself; the test does, through its internals): the
// pane says "disconnected" at the start, is empty once the link is up,
// says it again while the server stays silent and the link is lost, and
// is empty again when the link is back; read back from the screen.
TEST_F(MainFrameWindow, TheRelayServerPaneSaysDisconnectedOnlyWhileTheLinkIsDown) {
  LoopbackNet net;
  ASSERT_EQ(NET_DVR_Init(), 1);
  struct Cleanup {
    ~Cleanup() {
      NET_DVR_Cleanup();
      sol::relay_allow_connect(false);
    }
  } cleanup;
  auto relay = soltest::RelayPeer::start(soltest::endpoint("127.0.0.3", soltest::kSdkPort));
  ASSERT_TRUE(relay);
  MakeFrame();
  CCustomStatusBar* bar = frame_->StatusBarWindow();
  wxRect field;
  ASSERT_TRUE(bar->GetFieldRect(CMainFrame::kServerPane, field));
  field.Deflate(1);
  ScreenPixels screen;
  ASSERT_TRUE(screen.ok());
  const wxPoint origin = bar->ClientToScreen(field.GetPosition());
  // Text pixels: darker than the pane's background.
  const auto text_pixels = [&] {
    const std::vector<uint32_t> pixels = screen.Area(origin.x, origin.y, field.width, field.height);
    return std::count_if(pixels.begin(), pixels.end(), [](uint32_t c) {
      return (c >> 16) < 0x80 && ((c >> 8) & 0xFF) < 0x80 && (c & 0xFF) < 0x80;
    });
  };
  const wxString disconnected = LangUi("IDS_Disconnect_Server");
  EXPECT_EQ(bar->GetStatusText(CMainFrame::kServerPane), disconnected);
  ASSERT_TRUE(PumpUntil([&] { return text_pixels() > 20; })) << "the text at the start";

  // The server named while the connect still fails; the client's message
  // thread connects once it works and reports the link.
  sol::relay_client_start();
  EXPECT_EQ(sol::relay_set_server("127.0.0.3"), -1);
  sol::relay_allow_connect(true);
  ASSERT_TRUE(PumpUntil([&] { return bar->GetStatusText(CMainFrame::kServerPane).empty(); }));
  EXPECT_FALSE(bar->Fade(CMainFrame::kServerPane).animate);
  ASSERT_TRUE(PumpUntil([&] { return text_pixels() == 0; })) << "the link is up: no text";

  // The server falls silent: the link is lost once its liveness (30 silent
  // reads, 20 times shorter here) ran out. The library's times are shortened
  // only while the server is silent: with a link that must stay up, reads
  // of 50 ms would lose it on any stall of a second and a half.
  {
    sol::ScopedTimeScale fast(0.05);
    relay->set_silent(true);
    ASSERT_TRUE(PumpUntil([&] { return bar->GetStatusText(CMainFrame::kServerPane) == disconnected; }, 20s));
    EXPECT_TRUE(bar->Fade(CMainFrame::kServerPane).animate);
    ASSERT_TRUE(PumpUntil([&] { return text_pixels() > 20; })) << "the link is lost: the text pulses";
  }

  relay->set_silent(false);
  ASSERT_TRUE(PumpUntil([&] { return bar->GetStatusText(CMainFrame::kServerPane).empty(); }, 20s));
  EXPECT_TRUE(PumpUntil([&] { return text_pixels() == 0; })) << "the link is back: the text is gone";
}

class FakeIdle : public IdleSource {
 public:
  int64_t IdleMilliseconds() override { return idle; }
  int64_t idle = 0;
};

TEST_F(MainFrameWindow, IdleLockGreysTheMenuAndPanesRunTheLockPrompt) {
  MakeFrame();
  FakeIdle idle;
  frame_->SetIdleSource(&idle);
  Shell().auto_logout_time = 5;
  idle.idle = 4999;
  frame_->CheckIdleLock();
  EXPECT_EQ(Shell().session_locked, 0);
  idle.idle = 5000;
  frame_->CheckIdleLock();
  EXPECT_EQ(Shell().session_locked, 1);
  // The operator is back: the frame's own idle timer must not lock again
  // once the test unlocks below.
  idle.idle = 0;
  wxMenuBar* bar = frame_->GetMenuBar();
  EXPECT_EQ(bar->FindItem(MenuItemId(kCmdToggleLogin))->GetItemLabel(), LangUi("IDS_Menu_System_Login"));
  for (int id : {kCmdLayout1, kCmdLayout16, kCmdLocalSet, kCmdRemoteSet, kCmdAppAbout}) {
    EXPECT_FALSE(bar->FindItem(MenuItemId(id))->IsEnabled()) << id;
  }
  EXPECT_TRUE(bar->FindItem(MenuItemId(kCmdAppExit))->IsEnabled());
  EXPECT_TRUE(bar->FindItem(MenuItemId(kCmdToggleLogin))->IsEnabled());

  // While locked, a click on a pane only selects it; a double click asks
  // instead of zooming, and so does a right click instead of the menu.
  // Cancel logs in again, and a cancelled login keeps the session locked.
  XInput input;
  ScreenPixels screen;
  ASSERT_TRUE(input.ok() && screen.ok());
  ASSERT_TRUE(PumpUntil([&] { return ShownInPlace(screen, Pane(1)); }));
  {
    ModalAnswer<CExitMessageBoxDlg> prompt(wxID_CANCEL);
    ModalAnswer<CLoginDlg> login(wxID_CANCEL);
    input.Click(Pane(1));
    EXPECT_TRUE(PumpUntil([&] { return frame_->SelectedPane() == 1; }));
    EXPECT_EQ(prompt.answered(), 0);
    input.DoubleClick(Pane(2));
    EXPECT_TRUE(PumpUntil([&] { return prompt.answered() == 1 && login.answered() == 1; }));
    EXPECT_EQ(frame_->SelectedPane(), 2) << "the double click's first press selected the pane";
    EXPECT_FALSE(frame_->Zoomed());
    EXPECT_EQ(Shell().session_locked, 1);
  }
  {
    ModalAnswer<CExitMessageBoxDlg> prompt(wxID_CANCEL);
    ModalAnswer<CLoginDlg> login(wxID_CANCEL);
    PopupAnswer menu(input, {"Escape"});
    input.Click(Pane(3), 3);
    EXPECT_TRUE(PumpUntil([&] { return prompt.answered() == 1 && login.answered() == 1; }));
    EXPECT_EQ(frame_->SelectedPane(), 2) << "the right click asked instead";
    EXPECT_FALSE(menu.answered()) << "no pane menu";
  }
  // Unlocked, the double click zooms.
  Shell().session_locked = 0;
  input.DoubleClick(Pane(3));
  EXPECT_TRUE(PumpUntil([&] { return frame_->Zoomed() && frame_->SelectedPane() == 3; }));
}

TEST_F(MainFrameWindow, DeviceEventsFromASimulatedRecorderReachTheListAndTheMap) {
  LoopbackNet net;
  ASSERT_EQ(NET_DVR_Init(), 1);
  struct Cleanup {
    ~Cleanup() { NET_DVR_Cleanup(); }
  } cleanup;
  soltest::RecorderSim::Options options;
  options.broadcast_port = soltest::kSdkPort;
  options.info.name = "BUS-17-LONG-NAME";
  options.info.device_id = {'B', 'U', 'S', '0', '1', '7'};
  auto recorder = soltest::RecorderSim::start(options);
  ASSERT_TRUE(recorder);
  recorder->set_status({0, 0, "$GPRMC,081836,A,3751.65,S,14507.36,E,000.0,360.0,130998,011.3,E*62"});

  MakeFrame();  // asks the LAN for recorders
  IDeviceList* list = Panes().Find<IDeviceList>();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return list->NodeListHead() != nullptr; })) << "the announcement adds the recorder";
  DavirNetNode& node = *list->NodeListHead();
  EXPECT_EQ(node.next, nullptr);
  EXPECT_EQ(node.dvrId, "127.0.0.2");
  EXPECT_EQ(node.busName, "BUS-17-LONG-NAM");

  // Logged in (as the device list does it), the recorder's statuses bring
  // its position to the map pane.
  DvrDeviceInfo info{};
  const int32_t handle = NET_DVR_Login("127.0.0.2", 9999, "admin", "12345", &info, 0);
  ASSERT_GT(handle, 0);
  node.loginHandle = handle;
  node.loggedIn = 1;
  node.channelCount = info.counts[4];
  recorder->set_status_period(20ms);
  CMapDlg* map = Panes().Find<CMapDlg>();
  ASSERT_TRUE(PumpUntil([&] { return map->PositionsReceived() > 0; }));
  EXPECT_DOUBLE_EQ(map->LastPosition().latitude, -37.5165);
  EXPECT_DOUBLE_EQ(map->LastPosition().longitude, 145.0736);
  EXPECT_EQ(map->LastPosition().vehicle_name, "BUS-17-L");
  EXPECT_EQ(map->LastPosition().node_count, 1);
  EXPECT_EQ(node.status[8], '$');

  // An event from any thread is handled on this one: a restored link stops
  // the relay-server pane's pulsing (which the frame's start set), a lost
  // one starts it again.
  for (const int state : {1, 0}) {
    SCOPED_TRACE(state);
    const bool pulsing = state == 0;
    std::thread([state] {
      ServerLinkState link{};
      link.state = state;
      OnSdkMessage(MSG_SERVER_LINK, 0, 0, &link);
    }).join();
    EXPECT_EQ(frame_->StatusBarWindow()->Fade(1).animate, !pulsing) << "not yet handled";
    ASSERT_TRUE(PumpUntil([&] { return frame_->StatusBarWindow()->Fade(1).animate == pulsing; }));
  }

  // The close writes its entry, then logs every logged-in recorder out.
  class Writer : public IOperLogWriter {
   public:
    void WriteOperLog(std::string_view, std::string_view, std::string_view text, int) override {
      entries.push_back(std::string(text) + (node->loggedIn != 0 ? " (logged in)" : ""));
    }
    const DavirNetNode* node = nullptr;
    std::vector<std::string> entries;
  } writer;
  writer.node = &node;
  SetOperLogWriter(&writer);
  CloseFrame();
  SetOperLogWriter(nullptr);
  EXPECT_EQ(writer.entries,
            (std::vector<std::string>{"Client closed (logged in)", "Logged out of recorder 127.0.0.2"}));
  EXPECT_TRUE(recorder->wait_for(soltest::kSimLogout, 1, 2s));
}

// Some pixel inside the rectangle (client coordinates of the window) that
// passes the test.
template <class Test>
bool AnyPixel(const ScreenPixels& screen, const wxWindow* w, const wxRect& r, Test test) {
  const wxPoint origin = w->ClientToScreen(r.GetPosition());
  const std::vector<uint32_t> pixels = screen.Area(origin.x, origin.y, r.width, r.height);
  return std::any_of(pixels.begin(), pixels.end(), test);
}

TEST_F(MainFrameWindow, AListedRecorderShowsOnlineAndLogsInThroughTheLoginDialog) {
  LoopbackNet net;
  ASSERT_EQ(NET_DVR_Init(), 1);
  struct Cleanup {
    ~Cleanup() { NET_DVR_Cleanup(); }
  } cleanup;
  auto recorder = soltest::RecorderSim::start({});
  ASSERT_TRUE(recorder);
  write_file(SysConfigFile("DvrList.ini"),
             "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
  write_file(Shell().program_folder + "CarTitle.bmp",
             read_file(std::string(SolSourceDir()) + "/resources/data/CarTitle.bmp"));

  MakeFrame();
  CDVRListDlg* pane = Panes().Find<CRightDlg>()->DeviceListPane();
  CNetTreeCtrl* tree = pane->Tree();
  DavirNetNode* node = Panes().Find<IDeviceList>()->NodeListHead();
  ASSERT_NE(node, nullptr) << "the list file is read at start-up";
  EXPECT_EQ(node->dvrId, "127.0.0.2");
  const NodeViewState& view = *pane->Core().ViewOf(*node);
  EXPECT_EQ(frame_->Lists().side[1].control, tree);

  // An online recorder's name is blue.
  ScreenPixels screen;
  ASSERT_TRUE(screen.ok());
  const wxRect text = tree->TextRect(view.treeItem);
  ASSERT_FALSE(text.IsEmpty());
  const auto blue = [](uint32_t c) { return (c & 0xFF) > 0xC0 && (c >> 16) < 0x60 && ((c >> 8) & 0xFF) < 0x60; };
  EXPECT_TRUE(PumpUntil([&] { return AnyPixel(screen, tree, text, blue); }));

  // A double click opens the login dialog with the saved user name.
  DoubleClickText(tree, view.treeItem);
  auto* login = Panes().Find<CNetLoginDlg>();
  ASSERT_NE(login, nullptr);
  ASSERT_TRUE(login->IsShown());
  auto* user = dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdUser));
  auto* password = dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdPassword));
  ASSERT_TRUE(user != nullptr && password != nullptr);
  EXPECT_EQ(user->GetValue(), "admin");
  EXPECT_EQ(login->GetTitle(), "127.0.0.2(bus)");
  // The selected item stands on light yellow.
  const auto yellow = [](uint32_t c) { return c == 0xFCE9A2; };
  EXPECT_TRUE(PumpUntil([&] { return AnyPixel(screen, tree, tree->TextRect(view.treeItem), yellow); }));

  password->SetValue("12345");
  PressButton(login, wxID_OK);
  ASSERT_TRUE(PumpUntil([&] { return node->loggedIn == 1; }));
  EXPECT_EQ(tree->Children(view.treeItem).size(), 4u);
  EXPECT_EQ(tree->ItemText(view.treeItem), "bus(127.0.0.2)");
  EXPECT_TRUE(PumpUntil([&] { return !login->IsShown(); })) << "the dialog goes after a successful login";

  // The recorder's name on the title strip under the tree: its text box lies
  // whole inside the strip's picture and the letters lie inside the box,
  // none above its dotted top edge.
  auto* title = dynamic_cast<CBmpShow*>(pane->FindWindow(CDVRListDlg::kTitleId));
  ASSERT_NE(title, nullptr);
  const wxRect picture = title->PictureRect();
  const TrackRect box = title->TextBox().rect;
  EXPECT_GE(box.top, picture.y);
  EXPECT_LE(box.bottom, picture.GetBottom() + 1) << "the box's bottom edge shows";
  const auto dark = [](uint32_t c) { return (c >> 16) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60; };
  const wxRect letters(box.left + 7, picture.y, 40, picture.height);  // right of the box's left handles
  const wxRect above(letters.x, letters.y, letters.width, box.top - letters.y);
  const wxRect inside(letters.x, box.top + 1, letters.width, box.bottom - box.top - 2);
  EXPECT_TRUE(PumpUntil([&] { return AnyPixel(screen, title, inside, dark); })) << "the name's letters";
  EXPECT_TRUE(above.height <= 0 || !AnyPixel(screen, title, above, dark)) << "nothing above the box";
  EXPECT_EQ(CIniFile(SysConfigFile("OtherSet.ini")).GetInt("Setting", "IsShowLoginDialog", 1), 0);
  const CIniFile log(OperLogFile());
  EXPECT_EQ(log.GetString("OPERATE LOG", "1", "").find("Logged in to bus(127.0.0.2)") != std::string::npos, true);

  CloseFrame();
  EXPECT_TRUE(recorder->wait_for(soltest::kSimLogout, 1, 2s)) << "the close logs the recorder out";
}

}  // namespace
