// The client keeps answering while a recorder is stalled: two simulated
// recorders as processes of their own, the second one's channel 1 watched
// in pane 0 throughout, the first one stopped (SIGSTOP) while the operator,
// through real X input, logs in to it from the login dialog, opens one of
// its channels, or presses and releases a PTZ button. Each time, while the
// operation waits on the stopped recorder, the user-interface thread must
// answer and the second recorder's pictures must keep coming. And two
// logins from the one login dialog side by side, both recorders stopped:
// each answer reaches only its own recorder's dialog.
#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <signal.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/DvrPasswd.h"
#include "client/devices/NetLoginDlg.h"
#include "client/live/LiveFeature.h"
#include "client/live/LiveView.h"
#include "client/live/PTZControlDlg.h"
#include "client/live/RealImage.h"
#include "client/panes/BottomDlg.h"
#include "client/panes/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "solbrin/NetDvr.h"
#include "support/ServerProcess.h"
#include "support/TempFolders.h"
#include "support/UiGaps.h"
#include "ui/core/Language.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

constexpr const char* kStalled = "127.0.0.2";
constexpr const char* kWatched = "127.0.0.3";

// Pictures of the watched pane that must come while an operation waits on
// the stopped recorder (its clip runs at 25 pictures a second).
constexpr uint64_t kPicturesMeanwhile = 10;

// What the test saw while an operation waited on the stopped recorder.
struct Stall {
  bool answered = false;  // the user-interface thread answered a few times meanwhile
  uint64_t pictures = 0;  // the watched pane's pictures meanwhile
  bool waiting = false;   // the operation still waited once both were seen
};

class StalledRecorderWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    env_.set("SOLBRIN_BIND_ADDRESS", "127.0.0.1");
    env_.set("SOLBRIN_BROADCAST_ADDRESS", "127.255.255.255");
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    StartRecorder(stalled_, kStalled, {});
    StartRecorder(watched_, kWatched, {"--stream", "clip"});
    ASSERT_EQ(NET_DVR_Init(), 1);
    write_file(SysConfigFile("DvrList.ini"),
               "[NUMBER]\r\nsum=2\r\n[DVR01]\r\nDVRNAME=stalled\r\nDVRIPORDOMAIN=127.0.0.2\r\n"
               "[DVR02]\r\nDVRNAME=watched\r\nDVRIPORDOMAIN=127.0.0.3\r\n");
    ASSERT_TRUE(SaveLoginPair(kStalled, "admin", "12345"));
    ASSERT_TRUE(SaveLoginPair(kWatched, "admin", "12345"));
    SetShowLoginDialogOption(0);

    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    pane_ = Panes().Find<CRightDlg>()->DeviceListPane();
    live_ = Panes().Find<LiveViewCore>();
    ASSERT_TRUE(PumpUntil([&] { return Node(kStalled) != nullptr && Node(kWatched) != nullptr; }));
    ASSERT_TRUE(PumpUntil([&] { return !pane_->Tree()->TextRect(View(kWatched).treeItem).IsEmpty(); }));

    // The watched recorder's channel 1 in pane 0, showing its clip.
    LogIn(kWatched);
    DoubleClickItem(View(kWatched).channelItems[0]);
    ASSERT_TRUE(PumpUntil([&] { return LivePane(0)->Video().PicturesShown() > 2; }, 60s));
  }
  void TearDown() override {
    stalled_.signal_group(SIGCONT);
    watched_.signal_group(SIGCONT);
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    NET_DVR_Cleanup();
    stalled_.stop();
    watched_.stop();
    SetLanguageFilePath("");
  }

  void StartRecorder(testsupport::ServerProcess& process, const char* address, std::vector<std::string> options) {
    testsupport::ProcessSpec spec;
    spec.program = SOL_RECORDER_SIM;
    spec.args = {"--address", address, "--quiet"};
    spec.args.insert(spec.args.end(), options.begin(), options.end());
    spec.log_path = dir_ / (std::string(address) + ".log");
    std::string error;
    ASSERT_TRUE(process.start(spec, &error)) << error;
    ASSERT_TRUE(testsupport::wait_for_udp_port(address, 9999, 120s, &process))
        << testsupport::file_text(spec.log_path);
  }

  DavirNetNode* Node(const char* key) { return FindNode(Panes().Find<IDeviceList>(), key); }
  const NodeViewState& View(const char* key) { return *pane_->Core().ViewOf(*Node(key)); }
  wxPoint TextPoint(TreeItemHandle item) {
    const wxRect text = pane_->Tree()->TextRect(item);
    return pane_->Tree()->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2));
  }
  void DoubleClickItem(TreeItemHandle item) {
    pane_->Tree()->Refresh();
    PumpFor(50ms);
    const wxPoint at = TextPoint(item);
    input_.FocusTopLevelAt(at);
    input_.HoverOver(pane_->Tree(), at);
    input_.DoubleClick(at);
  }
  // A login without the dialog (the saved pair), by a double click.
  void LogIn(const char* key) {
    DoubleClickItem(View(key).treeItem);
    ASSERT_TRUE(PumpUntil([&] { return Node(key)->loggedIn != 0 && View(key).channelItems[0] != nullptr; }, 30s));
  }
  // The last row of the bottom pane's real-time list.
  std::string LastInfoRow() {
    CSortListCtrl* list = Panes().Find<CBottomDlg>()->RealInfo()->List();
    const long rows = list->GetItemCount();
    return rows > 0 ? list->CellText(rows - 1, 2).utf8_string() : std::string();
  }

  // Stops the first recorder and gives the operator's input. Once the
  // operation is on its way (`in_flight`), the test waits until the
  // user-interface thread has answered a few times and the watched pane
  // has shown kPicturesMeanwhile more pictures, and notes whether the
  // operation still waited on the stopped recorder then; then it waits
  // until `ended` holds (at most `limit`) and lets the recorder go on.
  // `while_stalled` looks at the windows meanwhile.
  Stall WhileStalled(const std::function<void()>& input, const std::function<bool()>& in_flight,
                     const std::function<bool()>& ended, std::chrono::seconds limit,
                     const std::function<void()>& while_stalled = {}) {
    Stall stall;
    EXPECT_TRUE(stalled_.signal_group(SIGSTOP));
    // Should the user-interface thread wait on the stopped recorder, the
    // recorder goes on, so that the test fails instead of waiting.
    testsupport::LetGoLater let_go(60s, [this] { stalled_.signal_group(SIGCONT); });
    testsupport::UiGaps gaps(in_flight);
    std::optional<Sampler> look;
    if (while_stalled) look.emplace([&] {
      while_stalled();
      return false;
    });
    input();
    EXPECT_TRUE(PumpUntil(in_flight)) << "the operation started";
    const int ticks = gaps.Ticks();
    const uint64_t pictures = LivePane(0)->Video().PicturesShown();
    const auto pictures_meanwhile = [&] { return LivePane(0)->Video().PicturesShown() - pictures; };
    PumpUntil([&] {
      return !in_flight() || (gaps.Ticks() >= ticks + 3 && pictures_meanwhile() >= kPicturesMeanwhile);
    });
    stall.waiting = in_flight();
    stall.answered = gaps.Ticks() >= ticks + 3;
    stall.pictures = pictures_meanwhile();
    EXPECT_TRUE(PumpUntil(ended, limit));
    RecordProperty("longest_gap_ms", static_cast<int>(gaps.Longest().count()));
    EXPECT_TRUE(stalled_.signal_group(SIGCONT));
    return stall;
  }
  static void ExpectAnswering(const Stall& stall) {
    EXPECT_TRUE(stall.waiting) << "the library waited for the stopped recorder";
    EXPECT_TRUE(stall.answered) << "the user-interface thread answered while the library waited";
    EXPECT_GE(stall.pictures, kPicturesMeanwhile) << "the watched recorder's pictures kept coming meanwhile";
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  testsupport::ServerProcess stalled_, watched_;
  CMainFrame* frame_ = nullptr;
  CDVRListDlg* pane_ = nullptr;
  LiveViewCore* live_ = nullptr;
};

TEST_F(StalledRecorderWindow, ALoginFromTheDialogWaitsOnAWorkerWhileTheDialogShowsBusy) {
  SetShowLoginDialogOption(1);
  DoubleClickItem(View(kStalled).treeItem);
  auto* login = Panes().Find<CNetLoginDlg>();
  ASSERT_TRUE(PumpUntil([&] { return login->IsShownOnScreen(); }));
  auto* info = dynamic_cast<wxStaticText*>(login->FindWindow(CNetLoginDlg::kIdInfo));
  wxWindow* button = login->FindWindow(wxID_OK);
  const std::string failed = LangUi("IDS_Login_Error").utf8_string();
  const auto shows_failure = [&] { return info->GetLabel().utf8_string().rfind(failed, 0) == 0; };
  bool busy_look = false;
  const Stall stall = WhileStalled(
      [&] { input_.Click(button); }, [&] { return pane_->Core().LoginRunning(kStalled); }, shows_failure, 30s, [&] {
        busy_look = busy_look || (!button->IsEnabled() && login->FindWindow(wxID_CANCEL)->IsEnabled() && wxIsBusy());
      });
  ExpectAnswering(stall);
  EXPECT_TRUE(busy_look) << "the busy cursor, the login button disabled, leave still enabled";
  EXPECT_TRUE(button->IsEnabled());
  EXPECT_EQ(Node(kStalled)->loggedIn, 0);
  EXPECT_TRUE(login->IsShown()) << "a failed login keeps the dialog";

  // The recorder answers again: the next click logs in.
  input_.Click(button);
  EXPECT_TRUE(PumpUntil([&] { return Node(kStalled)->loggedIn != 0 && !login->IsShown(); }, 30s));
}

// Two logins from the one dialog side by side, both recorders stopped: the
// first one's login runs while the operator double-clicks the second
// recorder and logs it in from the dialog, which now shows it. Each answer
// reaches the dialog only while it shows the answer's recorder; the second
// login starts at once.
TEST_F(StalledRecorderWindow, TwoLoginsFromTheDialogEachAnswerReachesItsOwnRecorder) {
  ASSERT_EQ(Panes().Find<IDeviceList>()->LogoutDvr(kWatched, 0), 1);
  SetShowLoginDialogOption(1);
  auto* login = Panes().Find<CNetLoginDlg>();
  auto* info = dynamic_cast<wxStaticText*>(login->FindWindow(CNetLoginDlg::kIdInfo));
  wxWindow* button = login->FindWindow(wxID_OK);
  const wxString first = "127.0.0.2(stalled)", second = "127.0.0.3(watched)";
  const auto info_text = [&] {
    wxString text = info->GetLabel();
    text.Replace("\n", " ");
    return text;
  };
  const auto running = [&](const char* key) { return pane_->Core().LoginRunning(key); };
  ASSERT_TRUE(stalled_.signal_group(SIGSTOP));
  ASSERT_TRUE(watched_.signal_group(SIGSTOP));
  testsupport::LetGoLater let_go(120s, [this] {
    stalled_.signal_group(SIGCONT);
    watched_.signal_group(SIGCONT);
  });

  DoubleClickItem(View(kStalled).treeItem);
  ASSERT_TRUE(PumpUntil([&] { return login->IsShownOnScreen() && login->GetTitle() == first; }));
  input_.Click(button);
  ASSERT_TRUE(PumpUntil([&] { return running(kStalled) && !button->IsEnabled(); }));

  // While the dialog shows the second recorder it stays shown and never
  // holds the first one's answer.
  bool mixed = false;
  Sampler look([&] {
    mixed = mixed || (login->GetTitle() == second && (!login->IsShown() || info_text().Contains(first)));
    return false;
  });
  DoubleClickItem(View(kWatched).treeItem);
  ASSERT_TRUE(PumpUntil([&] { return login->GetTitle() == second; }));
  EXPECT_EQ(info_text(), LangUi("IDS_NotLogin"));
  ASSERT_TRUE(PumpUntil([&] { return button->IsEnabled(); })) << "the second recorder's login is not running";
  input_.Click(button);
  EXPECT_TRUE(PumpUntil([&] { return running(kWatched) && !button->IsEnabled(); }))
      << "the second login started beside the first";

  ASSERT_TRUE(PumpUntil([&] { return !running(kStalled) && !running(kWatched); }, 60s));
  look.Stop();
  EXPECT_FALSE(mixed) << "the first recorder's answer reached the second one's dialog";
  EXPECT_TRUE(login->IsShown());
  EXPECT_TRUE(info_text().StartsWith(LangUi("IDS_Login_Error") + " " + second)) << info_text();
  EXPECT_TRUE(button->IsEnabled());
  EXPECT_EQ(Node(kStalled)->loggedIn, 0);

  // Both answer again: the second recorder logs in from its dialog.
  ASSERT_TRUE(stalled_.signal_group(SIGCONT));
  ASSERT_TRUE(watched_.signal_group(SIGCONT));
  input_.Click(button);
  EXPECT_TRUE(PumpUntil([&] { return Node(kWatched)->loggedIn != 0 && !login->IsShown(); }, 30s));
  EXPECT_EQ(Node(kStalled)->loggedIn, 0);
}

TEST_F(StalledRecorderWindow, AChannelOfASilentRecorderConnectsOnAWorkerWhileItsPaneSaysSo) {
  LogIn(kStalled);
  const std::string failed = "Opening live view of 127.0.0.2 channel 1 failed";
  bool connecting_look = false;
  const Stall stall = WhileStalled([&] { DoubleClickItem(View(kStalled).channelItems[0]); },
                                   [&] { return live_->Connecting(1); }, [&] { return LastInfoRow() == failed; }, 30s,
                                   [&] { connecting_look = connecting_look || LivePane(1)->ShowsConnecting(); });
  ExpectAnswering(stall);
  EXPECT_TRUE(connecting_look) << "the pane the double click chose said it was connecting";
  EXPECT_FALSE(LivePane(1)->ShowsConnecting());
  EXPECT_EQ(live_->Slot(1).inUse, 0);
  EXPECT_EQ(pane_->Tree()->ItemImage(View(kStalled).channelItems[0]), 0);
  EXPECT_EQ(live_->Slot(0).inUse, 1) << "the watched pane goes on";
}

TEST_F(StalledRecorderWindow, PtzPressAndReleaseForASilentRecorderWaitOnAWorker) {
  LogIn(kStalled);
  DoubleClickItem(View(kStalled).channelItems[0]);
  ASSERT_TRUE(PumpUntil([&] { return live_->Slot(1).inUse == 1; }, 30s));
  // The pane's menu: PTZ, for pane 2.
  CRealImage1* pane = LivePane(1);
  const wxPoint at = input_.Spot(pane);
  input_.HoverOver(pane, at);
  {
    PopupAnswer menu(input_, {"End", "Up", "Return"});
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  }
  auto* ptz = Panes().Find<CPTZControlDlg>();
  ASSERT_TRUE(PumpUntil([&] { return ptz->IsShownOnScreen(); }));
  EXPECT_EQ(ptz->PaneNumber(), 2);
  wxWindow* up = ptz->FindWindow(1204);
  const wxPoint on_up = input_.Spot(up);
  input_.FocusTopLevelAt(on_up);
  input_.HoverOver(up, on_up);

  // Pressed and released while the recorder is stopped: the commands wait
  // on the recorder, one after the other, and end by their answer
  // time-outs while it stays stopped (the client does not look at their
  // answers, so their workers' end is all that shows).
  const Stall stall = WhileStalled(
      [&] {
        input_.Press(on_up);
        PumpFor(100ms);
        input_.Release(on_up);
      },
      [&] { return live_->Busy(); }, [&] { return !live_->Busy(); }, 30s);
  ExpectAnswering(stall);
}

}  // namespace
