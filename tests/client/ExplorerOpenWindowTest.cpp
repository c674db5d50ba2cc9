// The client opens the recording explorer over a recorder it logged in: a
// simulated recorder whose file share a real smbd serves, holding three
// days of recordings. Real X input: the recorder's login by a double click,
// then the tree menu's "Explore"; the explorer lists the recorder as its
// source and the share's days. An operator of level 2 is refused.
//
// Linked like the client: the explorer and device libraries are the shared
// ones, so the explorer keeps its own language and windows.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/DvrPasswd.h"
#include "client/devices/SidePanes.h"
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

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

constexpr int kExplorerDialog = 8000, kSourceList = 1021, kDateList = 1020;

class ExplorerOpenWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!WxReady()) GTEST_SKIP() << "no X display (run under scripts/with-xvfb.sh)";
    if (!input_.ok()) GTEST_SKIP() << "the X server has no XTest extension";
    if (!testsupport::SmbServer::available()) GTEST_SKIP() << "no smbd";
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    write_file(dir_ / "program/PlayerLanguage/English.ini",
               read_file(std::string(SOL_SOURCE_DIR) + "/resources/PlayerLanguage/English.ini"));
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

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  CMainFrame* frame_ = nullptr;
  std::set<wxWindow*> before_;
};

TEST_F(ExplorerOpenWindow, TheTreeMenuOpensTheExplorerOverALoggedInRecorderAndItsShare) {
  testsupport::SmbServer smb;
  ASSERT_TRUE(smb.start()) << smb.failure();
  const auto made = testsupport::run_child(SOL_MKRECORD, {"--tree", "--date", "20240530", "--days", "3", smb.folder()},
                                           dir_ / "mkrecord.log", 60s);
  ASSERT_TRUE(made.clean()) << made.describe();
  ASSERT_EQ(NET_DVR_Init(), 1);
  struct Cleanup {
    ~Cleanup() { NET_DVR_Cleanup(); }
  } cleanup;
  auto recorder = soltest::RecorderSim::start({});
  ASSERT_TRUE(recorder);
  write_file(SysConfigFile("DvrList.ini"),
             "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
  // The login runs without its dialog, with the saved pair.
  ASSERT_TRUE(SaveLoginPair("127.0.0.2", "admin", "12345"));
  SetShowLoginDialogOption(0);

  frame_ = new CMainFrame(MakeClientFeatures());
  ASSERT_TRUE(frame_->CreateFrame());
  SetAppMainWindow(frame_);
  frame_->Show();
  IDeviceList* list = Panes().Find<IDeviceList>();
  CDVRListDlg* pane = Panes().Find<CRightDlg>()->DeviceListPane();
  CNetTreeCtrl* tree = pane->Tree();
  DavirNetNode* node = list->NodeListHead();
  ASSERT_NE(node, nullptr);
  const NodeViewState& view = *pane->Core().ViewOf(*node);
  ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen() && !tree->TextRect(view.treeItem).IsEmpty(); }));

  input_.DoubleClick(ItemPoint(tree, view.treeItem));
  ASSERT_TRUE(PumpUntil([&] { return node->loggedIn != 0; }, 10s));
  input_.Click(ItemPoint(tree, view.treeItem));
  ASSERT_TRUE(PumpUntil([&] { return list->IsSelectedNode(*node); }));

  ExploreFromTheTree(tree, view.treeItem);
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
  EXPECT_EQ(handed[0].loginHandle, node->loginHandle);

  // Closed with its window's close and opened again: the same window.
  wxDialog* explorer = Explorer();
  explorer->Close();
  ASSERT_TRUE(PumpUntil([&] { return !explorer->IsShown(); }));
  ExploreFromTheTree(tree, view.treeItem);
  ASSERT_TRUE(PumpUntil([&] { return explorer->IsShown(); }));
  EXPECT_EQ(Explorer(), explorer);

  // An operator of level 2 may not open it.
  explorer->Close();
  ASSERT_TRUE(PumpUntil([&] { return !explorer->IsShown(); }));
  Shell().operator_level = 2;
  InputScript script(input_);  // answers the refusal, which shows inside the menu's command
  script.AnswerMessage();
  script.Run();
  ExploreFromTheTree(tree, view.treeItem);
  ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 40s));
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  ASSERT_EQ(script.messages().size(), 1u);
  EXPECT_EQ(script.messages()[0], LangUi("IDS_Invalidfunction").utf8_string());
  EXPECT_FALSE(explorer->IsShown());
}

}  // namespace
