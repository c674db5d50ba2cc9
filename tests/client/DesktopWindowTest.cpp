// The client and its explorer on a desktop: under a window manager that
// honours full screen and transient windows (this program runs under
// scripts/with-xvfb.sh --window-manager), with real X input. A simulated
// recorder streams live video and a real smbd serves its disk of
// recordings; the operator logs it in and opens the explorer from the
// recorder tree, in the edition with the clip backup.
//
// The same on a screen without a window manager: the explorer's full screen
// in explorer_play_window_test, a live pane's in client_live_test.
//
// What the manager does is read back from it: its stacking order, the
// window it calls active, the keyboard focus and where the X windows stand
// on the screen.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "client/OperatorSteps.h"
#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/DvrPasswd.h"
#include "client/live/LiveFeature.h"
#include "client/live/RealImage.h"
#include "client/panes/SidePanes.h"
#include "client/settings/LocalTabAddDvr.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/LocalLogin.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "explorer/backup/BackupTimeDlg.h"
#include "explorer/main/MainDialog.h"
#include "explorer/main/SnapshotPreviewDlg.h"
#include "explorer/pages/TabFileListDlg.h"
#include "solbrin/NetDvr.h"
#include "support/ChildProcess.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/widgets/SortListCtrl.h"
#include "support/OfflineNote.h"
#include "support/TestPaths.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

std::string Describe(const wxRect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) + "+" +
         std::to_string(r.y);
}

// Above: the manager stacks `top` over `below`.
bool Above(const wxWindow* top, const wxWindow* below) {
  const int t = ManagedStackingPlace(top), b = ManagedStackingPlace(below);
  return t >= 0 && b >= 0 && t > b;
}

// The manager's active window is the top-level window, and the keyboard
// focus is inside it.
bool HasTheKeys(const wxWindow* top_level) {
  const unsigned long mine = XWindowOf(top_level);
  if (mine == 0 || ActiveXWindow() != mine || !HoldsXFocus(top_level)) return false;
  wxWindow* focus = wxWindow::FindFocus();
  return focus != nullptr && wxGetTopLevelParent(focus) == top_level;
}

class DesktopWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    offline_note_.emplace(ExplorerOfflineNote());  // the map's note at the first position played
    ASSERT_TRUE(WindowManagerRuns()) << "these tests run under scripts/with-xvfb.sh --window-manager";
    ASSERT_TRUE(testsupport::SmbServer::available()) << "no smbd";
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    write_file(dir_ / "program/PlayerLanguage/English.ini",
               read_file(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini"));
    write_file(dir_ / "program/Copyright.ini", "[Setting]\r\nCopyright=G-Sensor\r\n");
    env_.set("SOLBRIN_BIND_ADDRESS", "127.0.0.1");
    env_.set("SOLBRIN_BROADCAST_ADDRESS", "127.255.255.255");
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    for (wxWindow* w : wxTopLevelWindows) before_.insert(w);

    // The recorder's disk: a recording of 30 seconds on each of four
    // channels.
    smb_ = std::make_unique<testsupport::SmbServer>();
    ASSERT_TRUE(smb_->start()) << smb_->failure();
    const auto made = testsupport::run_child(
        SOL_MKRECORD,
        {"--tree", "--channel-types", "--whole", "--seconds", "30", "--date", "20240530", "--days", "1", "--hours", "1",
         "--files-per-hour", "1", smb_->folder()},
        dir_ / "mkrecord.log", 120s);
    ASSERT_TRUE(made.clean()) << made.describe();
    ASSERT_EQ(NET_DVR_Init(), 1);
    initialised_ = true;
    recorder_ = soltest::RecorderSim::start({});
    ASSERT_TRUE(recorder_);
    auto frames = std::make_shared<std::vector<soltest::StreamFrame>>();
    for (const auto& f : fixture::load_clip(fixture::ClipSpec::cif(25))) frames->push_back({f.data, f.key});
    soltest::StreamSpec clip;
    clip.frames = frames;
    clip.interval = 40ms;
    recorder_->set_stream(clip);

    // The client, with the recorder logged in (its saved pair, no dialog)
    // by a double click and selected.
    write_file(SysConfigFile("DvrList.ini"),
               "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
    ASSERT_TRUE(SaveLoginPair("127.0.0.2", "admin", "12345"));
    SetShowLoginDialogOption(0);
    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    frame_->Show();
    IDeviceList* list = Panes().Find<IDeviceList>();
    tree_ = Panes().Find<CRightDlg>()->DeviceListPane()->Tree();
    node_ = list->NodeListHead();
    ASSERT_NE(node_, nullptr);
    item_ = Panes().Find<CRightDlg>()->DeviceListPane()->Core().ViewOf(*node_)->treeItem;
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen() && !tree_->TextRect(item_).IsEmpty(); }));
    ASSERT_TRUE(PumpUntil([&] { return ScreenGeometryOf(frame_).width > 0 && HasTheKeys(frame_); }, 20s))
        << "active: " << (ActiveXWindow() == XWindowOf(frame_)) << ", focus: " << HoldsXFocus(frame_);
    input_.DoubleClick(ItemPoint(item_));
    ASSERT_TRUE(PumpUntil([&] { return node_->loggedIn != 0; }, 10s));
  }
  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    CloseMessageBoxes();
    if (CMainDialog* explorer = Explorer()) {
      explorer->LeaveFullScreen();
      explorer->OnStopButton();
    }
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    // The explorer's window lives while its host does; this host goes on.
    if (CMainDialog* explorer = Explorer()) explorer->Destroy();
    PumpFor(20ms);
    recorder_.reset();
    if (initialised_) NET_DVR_Cleanup();
    smb_.reset();
    SetLanguageFilePath("");
  }

  CMainDialog* Explorer() const {
    for (wxWindow* w : wxTopLevelWindows) {
      if (before_.count(w) == 0) {
        if (auto* d = dynamic_cast<CMainDialog*>(w)) return d;
      }
    }
    return nullptr;
  }
  wxPoint ItemPoint(TreeItemHandle item) const {
    const wxRect text = tree_->TextRect(item);
    return tree_->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2));
  }
  // The tree's menu on an item: a click on it first (the manager raises
  // the frame and gives it the keys), then a right click and the keys.
  void TreeMenu(TreeItemHandle item, std::vector<std::string> keys) {
    const wxPoint at = ItemPoint(item);
    input_.Click(at);
    ASSERT_TRUE(PumpUntil([&] { return HasTheKeys(frame_); }, 20s)) << "the frame comes in front when clicked";
    input_.HoverOver(tree_, at, 30s);
    PumpFor(300ms);  // a menu closed just before takes its time to let go
    PopupAnswer menu(input_, std::move(keys));
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
    ASSERT_TRUE(PumpUntil([&] { return input_.Popup().IsEmpty(); })) << "the menu is gone";
  }
  // The explorer from the recorder's menu ("Video explorer"), in front of
  // the frame with the keys, its file list filled.
  void OpenTheExplorer() {
    ASSERT_NO_FATAL_FAILURE(TreeMenu(item_, {"Down", "Down", "Return"}));
    ASSERT_TRUE(PumpUntil([&] { return Explorer() != nullptr && Explorer()->IsShownOnScreen(); }, 20s));
    ASSERT_TRUE(PumpUntil([&] { return Above(Explorer(), frame_) && HasTheKeys(Explorer()); }, 20s))
        << "explorer " << ManagedStackingPlace(Explorer()) << ", frame " << ManagedStackingPlace(frame_);
    ASSERT_TRUE(PumpUntil([&] { return Rows() != nullptr && Rows()->GetItemCount() > 0 && !Explorer()->SourceWorkRunning(); }, 60s));
  }
  CSortListCtrl* Rows() const {
    CTabFileListDlg* page = Explorer() != nullptr ? Explorer()->FileListPage() : nullptr;
    return page != nullptr ? page->List() : nullptr;
  }
  wxPoint RowPoint(long row) const {
    wxRect r;
    Rows()->GetItemRect(row, r);
    return Rows()->ClientToScreen(wxPoint(r.x + 60, r.y + r.height / 2));
  }
  wxWindow* RowsWindow(const wxPoint& p) const {
    wxWindow* rows = Rows();
    for (wxWindow* child : Rows()->GetChildren()) {
      if (child->GetScreenRect().Contains(p)) rows = child;
    }
    return rows;
  }
  // A double click on the first row plays the channels from there (the
  // first one at once), until the map's offline note at the first position
  // has come and gone; then Pause, so that the recordings (30 s) do not end
  // while a loaded machine runs the rest of the test, and no note comes up
  // in its middle.
  void PlayTheFirstRow() {
    const wxPoint at = RowPoint(0);
    ASSERT_TRUE(input_.HoverOver(RowsWindow(at), at, 30s));
    input_.DoubleClick(at);
    ASSERT_TRUE(PumpUntil([&] {
      return Explorer()->PlayHandle(0) > 0 && Explorer()->FindWindow(CMainDialog::kFullScreen)->IsEnabled();
    }, 30s));
    ASSERT_TRUE(PumpUntil([&] { return offline_note_->shown() > 0; }, 30s))
        << "the map's offline note at the first position played";
    InputScript pause(input_);
    pause.Click([&] { return Explorer()->FindWindow(CMainDialog::kPlay); });
    pause.Run();
    ASSERT_TRUE(PumpUntil([&] { return pause.done() && Explorer()->Paused(); }, 20s)) << "paused";
    ASSERT_TRUE(Explorer()->FindWindow(CMainDialog::kFullScreen)->IsEnabled());
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  std::optional<PassingNote> offline_note_;
  std::unique_ptr<testsupport::SmbServer> smb_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
  bool initialised_ = false;
  CMainFrame* frame_ = nullptr;
  CNetTreeCtrl* tree_ = nullptr;
  DavirNetNode* node_ = nullptr;
  TreeItemHandle item_ = nullptr;
  std::set<wxWindow*> before_;
};

// Under a window manager Return in the local login's password field
// presses OK: at the start (the program's own login, here over the frame)
// and at the login after the lock.
TEST_F(DesktopWindow, ReturnInThePasswordFieldLogsInAtTheStartAndAfterTheLock) {
  locktest::WriteAccounts({{"ann", "annpw", 1}, {"bob", "bobpw", 2}});
  const auto type_then_return = [](InputScript& script, const std::string& name, const std::string& password) {
    script.TypeInto([] { return locktest::InLogin(CLoginDlg::kIdName); }, name)
        .TypeInto([] { return locktest::InLogin(CLoginDlg::kIdPassword); }, password)
        .Keys({"Return"})
        .Then([] { return ShownModal<CLoginDlg>() == nullptr; }, [] {});
  };
  // The start's login (no other instance to look for here).
  struct StartLogin : WxLoginUi {
    bool AcquireSingleInstance() override { return true; }
    void PostQuit() override {}
  } start_ui;
  InputScript start(input_);
  type_then_return(start, "bob", "bobpw");
  start.Run();
  // (Not logged in, the lock below would ask with no one to answer.)
  ASSERT_EQ(LocalUserLogin(0, start_ui), 1) << "stalled at step " << start.stalled_at();
  // The script's last step sees the dialog gone once the login returned.
  ASSERT_TRUE(start.Finish()) << "stalled at step " << start.stalled_at();
  EXPECT_EQ(Shell().operator_name, "bob");

  // Locked, a double click on the tree asks; "log in", then the login.
  frame_->ToggleLogin();
  ASSERT_EQ(Shell().session_locked, 1);
  InputScript again(input_);
  again.Click([] {
    auto* prompt = ShownModal<CExitMessageBoxDlg>();
    return prompt != nullptr ? prompt->FindWindow(wxID_CANCEL) : nullptr;
  });
  type_then_return(again, "ann", "annpw");
  again.Run();
  input_.DoubleClick(ItemPoint(item_));
  ASSERT_TRUE(again.Finish()) << "stalled at step " << again.stalled_at();
  EXPECT_EQ(Shell().operator_name, "ann");
  EXPECT_EQ(Shell().session_locked, 0);
}

// The explorer is a window of its own beside the main window: a click on
// the main window brings that in front, and the explorer asked for again
// comes back in front of it.
TEST_F(DesktopWindow, TheMainWindowCanCoverTheExplorerAndTheExplorerComesBack) {
  ASSERT_NO_FATAL_FAILURE(OpenTheExplorer());
  CMainDialog* explorer = Explorer();
  // A spot of the recorder tree that the explorer does not cover.
  const wxRect tree = tree_->GetScreenRect();
  const wxPoint beside(tree.GetRight() - 10, tree.GetBottom() - 10);
  ASSERT_FALSE(ScreenGeometryOf(explorer).Contains(beside)) << Describe(ScreenGeometryOf(explorer));
  ASSERT_TRUE(input_.HoverOver(tree_, beside, 30s));
  input_.Click(beside);
  EXPECT_TRUE(PumpUntil([&] { return Above(frame_, explorer) && HasTheKeys(frame_); }, 20s))
      << "frame " << ManagedStackingPlace(frame_) << ", explorer " << ManagedStackingPlace(explorer);

  ASSERT_NO_FATAL_FAILURE(TreeMenu(item_, {"Down", "Down", "Return"}));
  EXPECT_TRUE(PumpUntil([&] { return Above(explorer, frame_) && HasTheKeys(explorer); }, 20s));
  EXPECT_EQ(Explorer(), explorer) << "the same window";
}

// A window opened from the main window while the explorer is open comes in
// front of both and takes the keys (Escape closes it).
TEST_F(DesktopWindow, AWindowOpenedFromTheMainWindowComesInFrontOfTheExplorer) {
  ASSERT_NO_FATAL_FAILURE(OpenTheExplorer());
  CMainDialog* explorer = Explorer();
  // The tree's root: its menu's last item adds a recorder.
  ASSERT_NO_FATAL_FAILURE(TreeMenu(tree_->Parent(item_), {"End", "Return"}));
  auto* recorders = Panes().Find<CLocalTabAddDvr>();
  ASSERT_NE(recorders, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return recorders->IsShownOnScreen(); }, 20s));
  EXPECT_TRUE(PumpUntil([&] { return Above(recorders, explorer) && Above(recorders, frame_) && HasTheKeys(recorders); },
                        20s))
      << "recorder list " << ManagedStackingPlace(recorders) << ", explorer " << ManagedStackingPlace(explorer)
      << ", frame " << ManagedStackingPlace(frame_);
  input_.Key("Escape");
  EXPECT_TRUE(PumpUntil([&] { return !recorders->IsShown(); }, 20s)) << "the keys reach it";
}

// The explorer's own dialogs come in front of it and take the keys: the
// backup dialog (typed into) and the snapshot preview (left with Escape).
TEST_F(DesktopWindow, TheExplorersDialogsComeInFrontOfItAndTakeTheKeys) {
  ASSERT_NO_FATAL_FAILURE(OpenTheExplorer());
  CMainDialog* explorer = Explorer();
  const wxPoint first = RowPoint(0);
  ASSERT_TRUE(input_.HoverOver(RowsWindow(first), first, 30s));
  input_.Click(first);
  ASSERT_TRUE(PumpUntil([&] { return explorer->FileListPage()->MarkedRow() == 0; }));
  ASSERT_TRUE(input_.Click(explorer->FileListPage()->FindWindow(CTabFileListDlg::kCopyButton), 1, 30s));
  CBackupTimeDlg* backup = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<CBackupTimeDlg*>(w); d != nullptr && d->IsShownOnScreen()) backup = d;
    }
    return backup != nullptr;
  }, 20s));
  EXPECT_TRUE(PumpUntil([&] { return Above(backup, explorer) && HasTheKeys(backup); }, 20s))
      << "backup " << ManagedStackingPlace(backup) << ", explorer " << ManagedStackingPlace(explorer);
  auto* note = dynamic_cast<wxTextCtrl*>(backup->FindWindow(CBackupTimeDlg::kNote));
  ASSERT_NE(note, nullptr);
  ASSERT_TRUE(input_.Click(note, 1, 30s));
  ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == note; }, 20s));
  input_.Type("bus 7 at the depot");
  EXPECT_TRUE(PumpUntil([&] { return note->GetValue() == "bus 7 at the depot"; }, 20s)) << note->GetValue();
  ASSERT_TRUE(input_.Click(backup->FindWindow(CBackupTimeDlg::kClose), 1, 30s));
  ASSERT_TRUE(PumpUntil([&] { return !backup->IsShown() && HasTheKeys(explorer); }, 20s));

  ASSERT_NO_FATAL_FAILURE(PlayTheFirstRow());
  InputScript snap(input_);
  snap.Click([&] { return explorer->FindWindow(CMainDialog::kSnap); })
      .Then(
          [&] {
            wxWindow* preview = ShownModal<CSnapshotPreviewDlg>();
            return preview != nullptr && Above(preview, explorer) && HasTheKeys(preview);
          },
          [&] { input_.Key("Escape"); })
      .Then([] { return ShownModal<CSnapshotPreviewDlg>() == nullptr; }, [] {});
  snap.Run();
  ASSERT_TRUE(PumpUntil([&] { return snap.done(); }, 60s)) << "the preview in front with the keys, left with Escape";
}

// The explorer's Full covers the screen with the four panes in quarters,
// or with the enlarged pane alone; Escape and a double click give back the
// window's place and size.
TEST_F(DesktopWindow, TheExplorersFullScreenCoversTheScreenAndGivesBackThePlace) {
  ASSERT_NO_FATAL_FAILURE(OpenTheExplorer());
  CMainDialog* explorer = Explorer();
  ASSERT_NO_FATAL_FAILURE(PlayTheFirstRow());
  const wxRect former = ScreenGeometryOf(explorer);
  const wxRect stop_before = explorer->FindWindow(CMainDialog::kStop)->GetScreenRect();
  const wxSize screen = wxGetDisplaySize();
  const auto full = [&] {
    InputScript click(input_);
    click.Click([&] { return explorer->FindWindow(CMainDialog::kFullScreen); });
    click.Run();
    return PumpUntil([&] { return click.done() && explorer->InFullScreen(); }, 20s) &&
           PumpUntil([&] { return ScreenGeometryOf(explorer) == wxRect(wxPoint(0, 0), screen); }, 20s);
  };
  const auto back = [&] {
    return PumpUntil([&] {
      return !explorer->InFullScreen() && ScreenGeometryOf(explorer) == former &&
             explorer->FindWindow(CMainDialog::kStop)->GetScreenRect() == stop_before;
    }, 20s);
  };

  ASSERT_TRUE(full()) << Describe(ScreenGeometryOf(explorer));
  const wxRect last_quarter(screen.x / 2 + 1, screen.y / 2 + 1, screen.x - screen.x / 2 - 1, screen.y - screen.y / 2 - 1);
  EXPECT_TRUE(PumpUntil([&] { return explorer->Pane(3)->GetScreenRect() == last_quarter; }))
      << Describe(explorer->Pane(3)->GetScreenRect());
  EXPECT_EQ(explorer->Pane(0)->GetScreenRect(), wxRect(0, 0, screen.x / 2, screen.y / 2));
  EXPECT_TRUE(PumpUntil([&] { return HasTheKeys(explorer); }, 20s)) << "the full-screen explorer takes the keys";
  input_.Key("Escape");
  EXPECT_TRUE(back()) << Describe(ScreenGeometryOf(explorer)) << " for " << Describe(former) << ", stop "
                      << Describe(explorer->FindWindow(CMainDialog::kStop)->GetScreenRect()) << " for "
                      << Describe(stop_before);

  // A pane enlarged by a double click, then Full: that pane alone over the
  // screen; a double click in it leaves full screen.
  input_.DoubleClick(explorer->Pane(2), 30s);
  ASSERT_TRUE(PumpUntil([&] { return explorer->Panes().Enlarged(); }, 20s));
  ASSERT_TRUE(full()) << Describe(ScreenGeometryOf(explorer));
  EXPECT_TRUE(PumpUntil([&] { return explorer->Pane(2)->GetScreenRect() == wxRect(wxPoint(0, 0), screen); }))
      << Describe(explorer->Pane(2)->GetScreenRect());
  EXPECT_FALSE(explorer->Pane(0)->IsShown());
  input_.DoubleClick(explorer->Pane(2), 30s);
  EXPECT_TRUE(back()) << Describe(ScreenGeometryOf(explorer));
}

// A live pane's Full screen covers the screen with that pane; Escape gives
// the main window back its place and the pane its cell.
TEST_F(DesktopWindow, ALivePanesFullScreenCoversTheScreenAndEscapeGivesItBack) {
  ASSERT_TRUE(PumpUntil([&] { return !tree_->Children(item_).empty() && !tree_->TextRect(tree_->Children(item_).front()).IsEmpty(); }, 20s));
  input_.DoubleClick(ItemPoint(tree_->Children(item_).front()));
  CRealImage1* pane = LivePane(0);
  ASSERT_TRUE(PumpUntil([&] { return pane->Video().HasPicture(); }, 20s)) << "channel 1 shows in pane 0";
  const wxRect former = ScreenGeometryOf(frame_);
  const wxRect cell = pane->GetScreenRect();
  const wxSize screen = wxGetDisplaySize();

  const wxPoint at = input_.Spot(pane);
  input_.HoverOver(pane, at, 30s);
  PopupAnswer menu(input_, {"End", "Return"});
  input_.Click(at, 3);
  ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  EXPECT_TRUE(PumpUntil([&] {
    return pane->FullScreen() && ScreenGeometryOf(frame_) == wxRect(wxPoint(0, 0), screen) &&
           pane->GetScreenRect() == wxRect(wxPoint(0, 0), screen);
  }, 20s)) << Describe(ScreenGeometryOf(frame_)) << ", pane " << Describe(pane->GetScreenRect());
  input_.HoverOver(pane, input_.Spot(pane), 30s);
  input_.Key("Escape");
  EXPECT_TRUE(PumpUntil([&] {
    return !pane->FullScreen() && ScreenGeometryOf(frame_) == former && pane->GetScreenRect() == cell;
  }, 20s)) << Describe(ScreenGeometryOf(frame_)) << ", pane " << Describe(pane->GetScreenRect());
}

}  // namespace
