// Watching a recorder live, end to end, as real windows under Xvfb: the
// client's frame and a simulated recorder on the test's own loopback
// network (the library's addresses come from the environment, as the run
// script gives them), the recorder found by the client's LAN search, the
// operator's login, the recorder's login through its dialog, channel 1
// opened in pane 0 by a double click, the pane's pixels read back from the
// screen, then the pane's menu (real X input: a right click and its keys)
// for the PTZ dialog, a snapshot, full screen and close.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "client/ScreenPixels.h"
#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/NetLoginDlg.h"
#include "client/live/LiveFeature.h"
#include "client/live/LiveView.h"
#include "client/live/PTZControlDlg.h"
#include "client/live/RealImage.h"
#include "client/panes/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/JPGShowDlg.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "sdk/netTransfer/Net.h"
#include "solbrin/NetDvr.h"
#include "support/ClipBars.h"
#include "support/FaultyFolders.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

using Bytes = std::vector<uint8_t>;

// A CIF fixture clip of colour bars (support/ClipBars.h), one group of
// pictures.
soltest::StreamSpec ClipStream() {
  fixture::ClipSpec clip = fixture::ClipSpec::cif(25);
  clip.bars = true;
  auto frames = std::make_shared<std::vector<soltest::StreamFrame>>();
  for (const auto& f : fixture::load_clip(clip)) frames->push_back({f.data, f.key});
  soltest::StreamSpec spec;
  spec.frames = frames;
  spec.interval = 40ms;
  return spec;
}

// Colours of a 9 x 9 grid of points inside the window, read from the screen.
std::set<uint32_t> ColoursOf(const ScreenPixels& screen, const wxWindow* w) {
  const wxRect r = w->GetScreenRect();
  std::set<uint32_t> colours;
  for (int j = 1; j <= 9; ++j) {
    for (int i = 1; i <= 9; ++i) colours.insert(screen.Pixel(r.x + r.width * i / 10, r.y + r.height * j / 10));
  }
  return colours;
}

bool AllBlack(const ScreenPixels& screen, const wxWindow* w) {
  return ColoursOf(screen, w) == std::set<uint32_t>{0x000000};
}

// A right click on the pane and, in its menu, the keys (the menu's items in
// order: close, snapshot, local record (never enabled), PTZ, full screen).
bool PaneMenu(XInput& input, wxWindow* pane, std::vector<std::string> keys) {
  const wxPoint at = input.Spot(pane);
  input.HoverOver(pane, at);
  PopupAnswer menu(input, std::move(keys));
  input.Click(at, 3);
  return PumpUntil([&] { return menu.answered(); }) && PumpUntil([&] { return input.Popup().IsEmpty(); });
}

class LiveWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    testsupport::UsePrivateUserFolders(env_, dir_);
    // The run script's loopback setting.
    env_.set("SOLBRIN_BIND_ADDRESS", "127.0.0.1");
    env_.set("SOLBRIN_BROADCAST_ADDRESS", "127.255.255.255");
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      PumpFor(20ms);
    }
    SetLanguageFilePath("");
  }

  TempFolder dir_;
  ScopedEnv env_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(LiveWindow, ARecorderFoundOnTheLanIsWatchedAndSteeredInPaneZero) {
  const soltest::StreamSpec clip = ClipStream();  // made before the clock runs
  const sol::NetSettings old_net = sol::net_settings();
  ASSERT_EQ(NET_DVR_Init(), 1);
  struct Cleanup {
    sol::NetSettings net;
    ~Cleanup() {
      NET_DVR_Cleanup();
      sol::set_net_settings(net);
    }
  } cleanup{old_net};
  EXPECT_EQ(sol::net_settings().bind_address, soltest::ipv4("127.0.0.1"));
  soltest::RecorderSim::Options options;
  options.broadcast_port = soltest::kSdkPort;
  options.info.name = "BUS-7";
  auto recorder = soltest::RecorderSim::start(options);
  ASSERT_TRUE(recorder);
  recorder->set_stream(clip);

  // The operator logs in; the frame asks the LAN for recorders.
  {
    ModalAnswer<CLoginDlg> answer(wxID_OK);  // the fields left empty: the administrator
    WxLoginUi ui;
    ASSERT_EQ(LocalUserLogin(1, ui), 1);
  }
  EXPECT_EQ(Shell().operator_level, 1);
  frame_ = new CMainFrame(MakeClientFeatures());
  ASSERT_TRUE(frame_->CreateFrame());
  SetAppMainWindow(frame_);
  IDeviceList* list = Panes().Find<IDeviceList>();
  ASSERT_TRUE(PumpUntil([&] { return list->NodeListHead() != nullptr; })) << "the announcement adds the recorder";
  DavirNetNode& node = *list->NodeListHead();
  EXPECT_EQ(node.dvrId, "127.0.0.2");

  // The recorder's login through its dialog.
  CDVRListDlg* list_pane = Panes().Find<CRightDlg>()->DeviceListPane();
  CNetTreeCtrl* tree = list_pane->Tree();
  const NodeViewState& view = *list_pane->Core().ViewOf(node);
  DoubleClickText(tree, view.treeItem);
  auto* login = Panes().Find<CNetLoginDlg>();
  ASSERT_TRUE(login->IsShown());
  dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdUser))->SetValue("admin");
  dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdPassword))->SetValue("12345");
  PressButton(login, wxID_OK);
  ASSERT_TRUE(PumpUntil([&] { return node.loggedIn == 1; }));
  ASSERT_NE(view.channelItems[0], nullptr);
  EXPECT_TRUE(PumpUntil([&] { return !login->IsShown(); }));

  // A double click on channel 1 opens it in the first free pane, pane 0,
  // and the pane shows the clip's pictures.
  tree->Refresh();
  PumpFor(20ms);
  DoubleClickText(tree, view.channelItems[0]);
  LiveViewCore* live = Panes().Find<LiveViewCore>();
  ASSERT_TRUE(PumpUntil([&] { return live->Slot(0).inUse == 1; }));
  EXPECT_EQ(live->Slot(0).channel, 1);
  EXPECT_EQ(tree->ItemImage(view.channelItems[0]), 1);
  CRealImage1* pane = LivePane(0);
  ScreenPixels screen;
  ASSERT_TRUE(screen.ok());
  EXPECT_TRUE(PumpUntil([&] { return ShowsWholeClipBars(screen, pane); }))
      << "pictures: " << pane->Video().PicturesShown() << ", colours " << ColoursOf(screen, pane).size();
  EXPECT_TRUE(AllBlack(screen, LivePane(1))) << ColoursOf(screen, LivePane(1)).size();

  // PTZ: the pane's menu shows the dialog for pane 1; "up" sends its frame
  // on the press and the stop frame on the release.
  XInput input;
  ASSERT_TRUE(input.ok());
  ASSERT_TRUE(PaneMenu(input, pane, {"End", "Up", "Return"}));
  EXPECT_TRUE(PumpUntil([&] { return Panes().Find<CPTZControlDlg>()->IsShown(); }));
  auto* ptz = Panes().Find<CPTZControlDlg>();
  ASSERT_TRUE(ptz->IsShown());
  EXPECT_EQ(ptz->PaneNumber(), 1);
  wxWindow* up = ptz->FindWindow(1204);
  Mouse(up, wxEVT_LEFT_DOWN);
  Mouse(up, wxEVT_LEFT_UP);
  Mouse(ptz, wxEVT_LEFT_DOWN);  // elsewhere in the dialog: nothing
  const std::vector<soltest::PtzCommand> expected = {
      {9600, Bytes{0xFF, 0x01, 0x00, 0x08, 0x0A, 0x0A, 0x1D}},
      {9600, Bytes{0xFF, 0x01, 0x00, 0x00, 0x0A, 0x0A, 0x15}},
  };
  ASSERT_TRUE(PumpUntil([&] { return !live->Busy(); })) << "the commands went out on the recorder's worker";
  EXPECT_EQ(recorder->ptz_commands(), expected);
  PressButton(ptz, wxID_CANCEL);
  EXPECT_FALSE(ptz->IsShown());

  // A snapshot: the BMP of the live view, the JPEG of the channel, and the
  // JPEG's copy a moment later, then the snapshot viewer showing the JPEG;
  // its Close button deletes the shown file.
  CJPGShowDlg* viewer = nullptr;
  std::vector<std::string> files;
  InputScript snapshot(input);
  snapshot
      .Then([&] { return (viewer = ShownModal<CJPGShowDlg>()) != nullptr; },
            [&] {
              files = {viewer->jpeg_file, viewer->bmp_file, viewer->shown_file};
              EXPECT_EQ(viewer->mode, 1);
              EXPECT_FALSE(viewer->recorder_name.empty());
              EXPECT_TRUE(std::filesystem::file_size(SysConfigFile(kSnapshotBmp)) > 54);
              EXPECT_TRUE(std::filesystem::file_size(SysConfigFile(kSnapshotJpeg)) > 100);
              EXPECT_TRUE(std::filesystem::exists(SysConfigFile(kSnapshotJpegCopy)));
            })
      .Click([] {
        auto* v = ShownModal<CJPGShowDlg>();
        return v != nullptr ? v->FindWindow(CJPGShowDlg::kIdClose) : nullptr;
      })
      .Then([] { return ShownModal<CJPGShowDlg>() == nullptr; }, [] {});
  snapshot.Run();
  ASSERT_TRUE(PaneMenu(input, pane, {"Home", "Down", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return snapshot.done(); }, 30s));
  ASSERT_FALSE(snapshot.timed_out());
  EXPECT_EQ(files, (std::vector<std::string>{SysConfigFile(kSnapshotJpegCopy), SysConfigFile(kSnapshotBmp),
                                             SysConfigFile(kSnapshotJpeg)}));
  EXPECT_FALSE(std::filesystem::exists(SysConfigFile(kSnapshotJpeg))) << "Close deletes the shown file";
  EXPECT_TRUE(std::filesystem::exists(SysConfigFile(kSnapshotJpegCopy)));
  EXPECT_TRUE(std::filesystem::exists(SysConfigFile(kSnapshotBmp)));

  // A settings folder that refuses writes: the picture that could not be
  // written is told with its path, no viewer opens and nothing is logged
  // as taken.
  {
    struct Entries : IOperLogWriter {
      Entries() { SetOperLogWriter(this); }
      ~Entries() override { SetOperLogWriter(nullptr); }
      void WriteOperLog(std::string_view, std::string_view, std::string_view text, int) override {
        texts.emplace_back(text);
      }
      std::vector<std::string> texts;
    } log;
    testsupport::ReadOnlyFolder read_only(std::filesystem::path(SysConfigFile(kSnapshotBmp)).parent_path());
    ASSERT_TRUE(read_only.ok()) << read_only.failure();
    InputScript refused(input);
    refused.AnswerMessage();
    refused.Run();
    ASSERT_TRUE(PaneMenu(input, pane, {"Home", "Down", "Return"}));
    ASSERT_TRUE(PumpUntil([&] { return refused.done(); }, 30s));
    ASSERT_FALSE(refused.timed_out());
    EXPECT_EQ(refused.messages(),
              std::vector<std::string>{LangUi("IDS_SaveFileFailed").utf8_string() + " " + SysConfigFile(kSnapshotBmp)});
    EXPECT_EQ(ShownModal<CJPGShowDlg>(), nullptr);
    EXPECT_EQ(std::count(log.texts.begin(), log.texts.end(), LoadLangString("IDS_SnapRealPlay").Gbk()), 0);
  }

  // Full screen keeps the pane's parent. The full-screen pane takes the
  // clicks: a click keeps it selected, a double click does nothing, and its
  // menu brings it back; so does Escape. The recorder's stream stalls
  // meanwhile: the pane's last picture fills it at each size.
  recorder->hold_streams(true);
  const wxRect cell = pane->GetRect();
  const WXWidget native = pane->GetHandle();
  const auto full_screen = [&] {
    return pane->FullScreen() && pane->GetRect() == wxRect(wxPoint(0, 0), wxGetDisplaySize()) &&
           pane->GetScreenRect().Contains(wxPoint(wxGetDisplaySize().x / 2, wxGetDisplaySize().y / 2));
  };
  const auto in_cell = [&] { return !pane->FullScreen() && pane->GetRect() == cell; };
  ASSERT_TRUE(PaneMenu(input, pane, {"End", "Return"}));
  ASSERT_TRUE(PumpUntil(full_screen));
  EXPECT_TRUE(PumpUntil([&] { return ShowsWholeClipBars(screen, pane); })) << "stalled, full screen";
  bool double_clicked = false;
  const auto seen = [&](wxMouseEvent& event) {
    event.Skip();
    double_clicked = true;
  };
  pane->Bind(wxEVT_LEFT_DCLICK, seen);
  input.Click(pane);
  input.DoubleClick(pane);
  EXPECT_TRUE(PumpUntil([&] { return double_clicked; }));
  pane->Unbind(wxEVT_LEFT_DCLICK, seen);
  EXPECT_EQ(frame_->SelectedPane(), 0);
  EXPECT_FALSE(frame_->Zoomed());
  EXPECT_TRUE(full_screen());
  ASSERT_TRUE(PaneMenu(input, pane, {"End", "Return"}));
  EXPECT_TRUE(PumpUntil(in_cell));
  ASSERT_TRUE(PaneMenu(input, pane, {"End", "Return"}));
  ASSERT_TRUE(PumpUntil(full_screen));
  input.HoverOver(pane, input.Spot(pane));
  input.Key("Escape");
  EXPECT_TRUE(PumpUntil(in_cell));
  EXPECT_TRUE(PumpUntil([&] { return ShowsWholeClipBars(screen, pane); })) << "stalled, back in its cell";
  recorder->hold_streams(false);
  EXPECT_EQ(pane->GetParent(), frame_);
  EXPECT_EQ(pane->GetHandle(), native);
  // Back in the grid, its outline is around it again and a click on another
  // pane selects that one.
  input.Click(LivePane(1));
  EXPECT_TRUE(PumpUntil([&] { return frame_->SelectedPane() == 1; }));

  // Close: the pane is free and black again, the recorder's stream stops.
  ASSERT_TRUE(PaneMenu(input, pane, {"Home", "Return"}));
  EXPECT_TRUE(PumpUntil([&] { return live->Slot(0).inUse == 0; }));
  EXPECT_TRUE(PumpUntil([&] { return AllBlack(screen, pane); }));
  EXPECT_EQ(tree->ItemImage(view.channelItems[0]), 0);
}

}  // namespace
