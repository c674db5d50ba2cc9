// The client opens the recording explorer over a recorder it logged in: a
// simulated recorder whose file share a real smbd serves, holding three
// days of recordings. Real X input: the recorder's login by a double click,
// then the tree menu's "Explore"; the explorer lists the recorder as its
// source and the share's days. An operator of level 2 is refused. After the
// session lock, an operator of level 2 or 3 does not get back the explorer
// an administrator left playing: it stays hidden and its playback stops.
//
// Linked like the client: the explorer and device libraries are the shared
// ones, so the explorer keeps its own language and windows.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <optional>

#include "client/OperatorSteps.h"
#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/DvrPasswd.h"
#include "client/live/LiveFeature.h"
#include "client/live/RealImage.h"
#include "client/panes/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "solbrin/NetDvr.h"
#include "support/ChildProcess.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"
#include "support/XInput.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/core/NetDvrList.h"
#include "ui/widgets/UiText.h"
#include "support/TestPaths.h"
#include "support/OfflineNote.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

constexpr int kExplorerDialog = 8000, kSourceList = 1021, kDateList = 1020, kFileList = 1018, kPlayLabel = 8022;

class ExplorerOpenWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    offline_note_.emplace(ExplorerOfflineNote());  // the map's note at the first position played
    if (!testsupport::SmbServer::available()) GTEST_SKIP() << "no smbd";
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    write_file(dir_ / "program/PlayerLanguage/English.ini",
               read_file(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini"));
    env_.set("SOLBRIN_BIND_ADDRESS", "127.0.0.1");
    env_.set("SOLBRIN_BROADCAST_ADDRESS", "127.255.255.255");
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    for (wxWindow* w : wxTopLevelWindows) before_.insert(w);
  }
  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    CloseMessageBoxes();
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    // The explorer's window lives while its host does; this host goes on.
    if (wxDialog* explorer = Explorer()) explorer->Destroy();
    PumpFor(20ms);
    recorder_.reset();
    if (initialised_) NET_DVR_Cleanup();
    smb_.reset();
    SetLanguageFilePath("");
  }

  wxDialog* Explorer() const {
    for (wxWindow* w : wxTopLevelWindows) {
      if (before_.count(w) == 0 && w->GetId() == kExplorerDialog) return dynamic_cast<wxDialog*>(w);
    }
    return nullptr;
  }
  template <class T>
  T* ExplorerControl(int id) const {
    wxDialog* explorer = Explorer();
    return explorer != nullptr ? dynamic_cast<T*>(explorer->FindWindow(id)) : nullptr;
  }
  std::vector<std::string> Days() const {
    std::vector<std::string> days;
    if (auto* dates = ExplorerControl<wxChoice>(kDateList)) {
      for (unsigned i = 0; i < dates->GetCount(); ++i) days.push_back(dates->GetString(i).utf8_string());
    }
    std::sort(days.begin(), days.end());
    return days;
  }
  wxPoint ItemPoint(CNetTreeCtrl* tree, TreeItemHandle item) const {
    const wxRect text = tree->TextRect(item);
    return tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2));
  }
  // The tree's menu on the recorder, and its "Explore": the second item a
  // logged-in recorder's menu lets one choose.
  void ExploreFromTheTree(CNetTreeCtrl* tree, TreeItemHandle item) {
    const wxPoint at = ItemPoint(tree, item);
    input_.FocusTopLevelAt(at);  // as a window manager gives the clicked window the focus
    input_.HoverOver(tree, at);
    PumpFor(500ms);  // the pointer rests on the item (a menu closed just before takes its time to let go)
    PopupAnswer menu(input_, {"Down", "Down", "Return"});
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
    ASSERT_TRUE(PumpUntil([&] { return input_.Popup().IsEmpty(); })) << "the menu is gone";
  }

  // The recorder's share served by smbd and filled by mkrecord with the
  // arguments, the simulated recorder, and the frame with the recorder
  // logged in (by a double click, without its dialog: the saved pair) and
  // selected.
  void StartWithRecorder(std::vector<std::string> mkrecord) {
    smb_ = std::make_unique<testsupport::SmbServer>();
    ASSERT_TRUE(smb_->start()) << smb_->failure();
    mkrecord.push_back(smb_->folder());
    const auto made = testsupport::run_child(SOL_MKRECORD, mkrecord, dir_ / "mkrecord.log", 120s);
    ASSERT_TRUE(made.clean()) << made.describe();
    ASSERT_EQ(NET_DVR_Init(), 1);
    initialised_ = true;
    recorder_ = soltest::RecorderSim::start({});
    ASSERT_TRUE(recorder_);
    write_file(SysConfigFile("DvrList.ini"),
               "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
    ASSERT_TRUE(SaveLoginPair("127.0.0.2", "admin", "12345"));
    SetShowLoginDialogOption(0);
    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    frame_->Show();
    IDeviceList* list = Panes().Find<IDeviceList>();
    CDVRListDlg* pane = Panes().Find<CRightDlg>()->DeviceListPane();
    tree_ = pane->Tree();
    node_ = list->NodeListHead();
    ASSERT_NE(node_, nullptr);
    item_ = pane->Core().ViewOf(*node_)->treeItem;
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen() && !tree_->TextRect(item_).IsEmpty(); }));
    input_.DoubleClick(ItemPoint(tree_, item_));
    ASSERT_TRUE(PumpUntil([&] { return node_->loggedIn != 0; }, 10s));
    input_.Click(ItemPoint(tree_, item_));
    ASSERT_TRUE(PumpUntil([&] { return list->IsSelectedNode(*node_); }));
  }
  std::string PlayLabel() const {
    wxWindow* label = Explorer() != nullptr ? Explorer()->FindWindow(kPlayLabel) : nullptr;
    return label != nullptr ? label->GetLabel().utf8_string() : std::string();
  }
  // A double click on the first row of the explorer's file list.
  void PlayFirstRow() {
    auto* rows = ExplorerControl<wxListCtrl>(kFileList);
    ASSERT_TRUE(PumpUntil([&] { return rows != nullptr && rows->GetItemCount() > 0; }, 30s));
    wxRect r;
    ASSERT_TRUE(rows->GetItemRect(0, r));
    const wxPoint at = rows->ClientToScreen(wxPoint(r.x + 60, r.y + r.height / 2));
    input_.FocusTopLevelAt(at);
    input_.HoverOver(rows, at);
    input_.DoubleClick(at);
    ASSERT_TRUE(PumpUntil([&] { return PlayLabel() == "Pause"; }, 30s)) << "playing";
  }
  // A recorder with one 30 s recording, the explorer opened from the tree
  // over it, and its first row playing.
  void PlayInTheExplorer() {
    StartWithRecorder({"--tree", "--channel-types", "--whole", "--seconds", "30", "--date", "20240530", "--days",
                       "1", "--channels", "1", "--hours", "1", "--files-per-hour", "1"});
    if (HasFatalFailure()) return;
    ExploreFromTheTree(tree_, item_);
    ASSERT_TRUE(PumpUntil([&] { return Explorer() != nullptr && Explorer()->IsShownOnScreen(); }));
    PlayFirstRow();
  }
  void ExpectTheExplorerClosedFor(const std::string& name, const std::string& password, int level);
  // The lock prompt from a double click on a live pane, and the login.
  // The test stops where it stalled (still locked, its next log-out would
  // run a login no one answers).
  void LogInAtThePrompt(const std::string& name, const std::string& password) {
    ASSERT_TRUE(locktest::PromptAndLogIn(input_, [this] {
      input_.MoveTo(input_.Spot(LivePane(1)));
      PumpFor(30ms);
      input_.DoubleClick(LivePane(1));
    }, name, password));
    EXPECT_EQ(Shell().operator_name, name);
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

TEST_F(ExplorerOpenWindow, TheTreeMenuOpensTheExplorerOverALoggedInRecorderAndItsShare) {
  StartWithRecorder({"--tree", "--date", "20240530", "--days", "3"});
  if (HasFatalFailure()) return;

  ExploreFromTheTree(tree_, item_);
  ASSERT_TRUE(PumpUntil([&] { return Explorer() != nullptr && Explorer()->IsShownOnScreen(); }));
  EXPECT_EQ(Explorer()->GetTitle(), "Recording Explorer") << "the explorer's own language file";
  // The recorder is the explorer's source (its key, then its address), its
  // share's days in the date list.
  ASSERT_TRUE(PumpUntil([&] {
    auto* source = ExplorerControl<wxComboBox>(kSourceList);
    return source != nullptr && source->GetCount() == 1;
  }));
  EXPECT_EQ(ExplorerControl<wxComboBox>(kSourceList)->GetString(0), "127.0.0.2(127.0.0.2)");
  ASSERT_TRUE(PumpUntil([&] { return Days().size() == 3; }, 20s)) << Days().size();
  EXPECT_EQ(Days(), (std::vector<std::string>{"2024-05-30", "2024-05-31", "2024-06-01"}));
  const std::vector<NetDvrRecord> handed = ReadNetDvrList(SysConfigFile("NetDvrList.ini"));
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].loginHandle, node_->loginHandle);

  // Closed with its window's close and opened again: the same window.
  wxDialog* explorer = Explorer();
  explorer->Close();
  ASSERT_TRUE(PumpUntil([&] { return !explorer->IsShown(); }));
  ExploreFromTheTree(tree_, item_);
  ASSERT_TRUE(PumpUntil([&] { return explorer->IsShown(); }));
  EXPECT_EQ(Explorer(), explorer);

  // An operator of level 2 may not open it.
  explorer->Close();
  ASSERT_TRUE(PumpUntil([&] { return !explorer->IsShown(); }));
  Shell().operator_level = 2;
  InputScript script(input_);  // answers the refusal, which shows inside the menu's command
  script.AnswerMessage();
  script.Run();
  ExploreFromTheTree(tree_, item_);
  ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 40s));
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  ASSERT_EQ(script.messages().size(), 1u);
  EXPECT_EQ(script.messages()[0], LangUi("IDS_Invalidfunction").utf8_string());
  EXPECT_FALSE(explorer->IsShown());
}

// The administrator plays a recording in the explorer and logs out, and an
// operator who may not open the explorer logs in: the explorer stays
// hidden and its playback has stopped; for the administrator again it
// stays hidden too (it was closed, not put away).
void ExplorerOpenWindow::ExpectTheExplorerClosedFor(const std::string& name, const std::string& password, int level) {
  locktest::WriteAccounts({{"admin", "adminpw", 1}, {name, password, level}});
  Shell().operator_name = "admin";
  Shell().operator_password = "adminpw";
  PlayInTheExplorer();
  if (HasFatalFailure()) return;
  frame_->ToggleLogin();  // in the same turn: logged out while it plays
  ASSERT_EQ(Shell().session_locked, 1);
  ASSERT_TRUE(PumpUntil([&] { return !Explorer()->IsShown(); })) << "put away while locked";

  ASSERT_NO_FATAL_FAILURE(LogInAtThePrompt(name, password));
  EXPECT_EQ(Shell().operator_level, level);
  PumpFor(300ms);
  EXPECT_FALSE(Explorer()->IsShown());
  EXPECT_EQ(PlayLabel(), "Play") << "the playback stopped";

  frame_->ToggleLogin();
  ASSERT_EQ(Shell().session_locked, 1);
  ASSERT_NO_FATAL_FAILURE(LogInAtThePrompt("admin", "adminpw"));
  PumpFor(300ms);
  EXPECT_FALSE(Explorer()->IsShown());
}

// The explorer's message boxes bear the client's main window title, as the
// client's own do: the map's note at the first position played offline.
TEST_F(ExplorerOpenWindow, TheExplorersMessageBoxesBearTheClientsTitle) {
  PlayInTheExplorer();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(PumpUntil([&] { return offline_note_->shown() > 0; }, 60s)) << "the map's note";
  EXPECT_FALSE(frame_->GetTitle().empty());
  EXPECT_EQ(offline_note_->titles().front(), frame_->GetTitle().utf8_string());
  // Closed again, as the other tests leave the process's explorer.
  Explorer()->Close();
  EXPECT_TRUE(PumpUntil([&] { return !Explorer()->IsShown(); }));
}

TEST_F(ExplorerOpenWindow, AfterTheLockAnOperatorDoesNotGetThePlayingExplorerBack) {
  ExpectTheExplorerClosedFor("op", "oppw", 2);
}

TEST_F(ExplorerOpenWindow, AfterTheLockAGuestDoesNotGetThePlayingExplorerBack) {
  ExpectTheExplorerClosedFor("guest", "guestpw", 3);
}

}  // namespace
