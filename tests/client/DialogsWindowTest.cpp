// Every dialog an operator meets in the client, on a screen without a
// window manager (Xvfb): each opens as the client opens it, above its
// parent and transient for it (GTK's own record, read through GTK), and
// closes with Escape and again with its own close button, pressed with
// real X input, and is no longer shown by the X server.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/NetLoginDlg.h"
#include "client/live/LiveFeature.h"
#include "client/live/PTZControlDlg.h"
#include "client/live/RealImage.h"
#include "client/panes/SidePanes.h"
#include "client/remote/RemoteSetDlg.h"
#include "client/remote/ResetDVRDlg.h"
#include "client/remote/UpgradeDlg.h"
#include "client/settings/DvrModify.h"
#include "client/settings/EditUserDlg.h"
#include "client/settings/LocalSetDlg.h"
#include "client/settings/LocalTabAddDvr.h"
#include "client/settings/LocalTabUserManageDlg.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/JPGShowDlg.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"
#include "sdk/LoopbackNet.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/core/MenuEntry.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// A dialog of the table: how the client opens it (this may run its modal
// loop, in which the script goes on), the dialog while it shows (null
// otherwise) and its own close button.
struct DialogCase {
  const char* name;
  // With a modal dialog this call returns only after the script has closed the dialog; with a
  // modeless one it may return while the dialog still shows.
  std::function<void()> open;
  // Asked anew at each step instead of keeping a pointer, because a modal dialog is destroyed once
  // its loop ends.
  std::function<wxDialog*()> shown;
  // Looked up with FindWindow inside the dialog, so it is either a standard id such as wxID_CANCEL
  // or the dialog's own kIdClose.
  int close_button;
};

// A registered pane can exist while hidden, so being found is not enough: it counts as shown only
// when it and its parents are visible.
template <class Dialog>
std::function<wxDialog*()> ShownModeless() {
  return []() -> wxDialog* {
    Dialog* d = Panes().Find<Dialog>();
    return d != nullptr && d->IsShownOnScreen() ? d : nullptr;
  };
}
template <class Dialog>
std::function<wxDialog*()> ShownModalOf() {
  return []() -> wxDialog* { return ShownModal<Dialog>(); };
}

// Runs the whole client against a simulated recorder on loopback. SetUp brings up the SDK, the
// recorder, the recorder list file and then the main frame; TearDown takes them down from the
// frame backwards, because the frame uses the rest.
class DialogsWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().operator_name = "admin";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    ASSERT_EQ(NET_DVR_Init(), 1);
    recorder_ = soltest::RecorderSim::start({});
    ASSERT_TRUE(recorder_);
    // Written before the frame is created, so that the client starts with one listed recorder,
    // shown as "bus" at 127.0.0.2. The list head checked below depends on it.
    write_file(SysConfigFile("DvrList.ini"),
               "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");
    frame_ = new CMainFrame(MakeClientFeatures());
    ASSERT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    pane_ = Panes().Find<CRightDlg>()->DeviceListPane();
    node_ = Panes().Find<IDeviceList>()->NodeListHead();
    ASSERT_NE(node_, nullptr);
    // The item has an empty text rectangle until the tree is laid out, and every click point on
    // the tree is derived from that rectangle.
    ASSERT_TRUE(PumpUntil([&] { return !Tree()->TextRect(Item()).IsEmpty(); }));
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and then there may be no frame. Otherwise the
    // events are pumped after Close, since wx deletes top-level windows later from the event loop,
    // and this has to happen before the SDK is shut down.
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    NET_DVR_Cleanup();
    recorder_.reset();
    SetLanguageFilePath("");
  }

  CNetTreeCtrl* Tree() const { return pane_->Tree(); }
  TreeItemHandle Item() const { return pane_->Core().ViewOf(*node_)->treeItem; }
  wxPoint TextPoint(TreeItemHandle item) {
    const wxRect text = Tree()->TextRect(item);
    // Successive calls step through x offsets 4, 20, 36 and then 4 again, so two single clicks in
    // a row on an item land 16 or more pixels apart and are not taken for one double click. The
    // item's text must be wider than 36 pixels.
    return Tree()->ClientToScreen(text.GetPosition() + wxPoint(4 + 16 * (spot_++ % 3), text.height / 2));
  }
  // ProcessEvent runs the handler at once, so a command that opens a modal dialog does not return
  // until that dialog is closed.
  void Command(int id) {
    wxCommandEvent command(wxEVT_MENU, MenuItemId(id));
    frame_->GetEventHandler()->ProcessEvent(command);
  }
  // The tree's menu on an item, `downs` items down, chosen.
  void TreeMenu(TreeItemHandle item, std::vector<std::string> keys) {
    const wxPoint at = TextPoint(item);
    input_.HoverOver(Tree(), at);
    // Prepared before the right click (button 3) that raises the menu, so the keys are ready when
    // the popup appears.
    PopupAnswer menu(input_, std::move(keys));
    input_.Click(at, 3);
    PumpUntil([&] { return menu.answered(); });
    // An open popup holds the pointer grab, so the next click could go to the menu instead of its
    // target.
    PumpUntil([&] { return input_.Popup().IsEmpty(); });
  }
  // The recorder logged in through the login dialog, and selected.
  void LogIn() {
    input_.DoubleClick(TextPoint(Item()));
    auto* login = Panes().Find<CNetLoginDlg>();
    auto* box = dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdPassword));
    ASSERT_TRUE(PumpUntil([&] { return login->IsShownOnScreen(); }));
    input_.Click(box);
    ASSERT_TRUE(PumpUntil([&] { return box->HasFocus(); }));
    // Typing then replaces whatever the box holds instead of adding to it.
    box->SelectAll();
    input_.Type("12345");
    ASSERT_TRUE(PumpUntil([&] { return box->GetValue() == "12345"; }));
    input_.Click(login->FindWindow(wxID_OK));
    ASSERT_TRUE(PumpUntil([&] { return node_->loggedIn != 0 && !login->IsShown(); }));
    input_.Click(TextPoint(Item()));
    ASSERT_TRUE(PumpUntil([&] { return Panes().Find<IDeviceList>()->IsSelectedNode(*node_); }));
  }

  // Opens the dialog, checks its parent, and closes it with Escape (or its
  // close button).
  void OpenAndClose(const DialogCase& c, bool escape) {
    SCOPED_TRACE(std::string(c.name) + (escape ? ", Escape" : ", its button"));
    wxDialog* dialog = nullptr;
    wxRect place;
    unsigned long x_window = 0;
    // The steps capture this function's locals by reference, which holds because the script
    // finishes or times out before the function returns.
    InputScript script(input_);
    script.Then([&] { return (dialog = c.shown()) != nullptr && XWindowViewable(x_window = XWindowOf(dialog)); },
                [&] {
                  // The dialog's parent may be an inner pane, while transient hints and stacking
                  // concern top-level windows, so the check climbs to the pane's top-level window.
                  wxWindow* parent = dialog->GetParent() != nullptr ? wxGetTopLevelParent(dialog->GetParent()) : nullptr;
                  EXPECT_NE(parent, nullptr) << "a dialog with a parent";
                  if (parent != nullptr) {
                    EXPECT_TRUE(TransientFor(dialog, parent)) << "transient for its parent";
                    EXPECT_GT(StackingPlace(dialog), StackingPlace(parent)) << "above its parent";
                  }
                  EXPECT_GT(StackingPlace(dialog), StackingPlace(frame_)) << "above the main window";
                  place = dialog->GetScreenRect();
                });
    if (escape) {
      // Without a window manager nothing hands the new dialog the keyboard, so it is focused
      // first. The point is at the middle of its top edge, 6 pixels down: a 400 pixel wide dialog
      // at (100, 50) gives (300, 56).
      script.Then([] { return true; },
                  [&] { input_.FocusTopLevelAt(place.GetPosition() + wxPoint(place.width / 2, 6)); })
          .Keys({"Escape"});
    } else {
      script.Click([&]() -> wxWindow* {
        wxDialog* d = c.shown();
        return d != nullptr ? d->FindWindow(c.close_button) : nullptr;
      });
    }
    script.Then([&] { return c.shown() == nullptr; }, [] {});
    // Started before open(), because a modal dialog blocks in there and only the script can end
    // it.
    script.Run();
    c.open();
    // A failed assertion leaves only this function, so the remaining cases still run.
    ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
    ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
    // Checked by the saved X window id, since the dialog object itself may already be gone.
    EXPECT_TRUE(PumpUntil([&] { return !XWindowViewable(x_window); })) << "gone from the screen";
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  // As a member it exists before NET_DVR_Init in SetUp and outlives the cleanup in TearDown.
  LoopbackNet net_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
  CMainFrame* frame_ = nullptr;
  CDVRListDlg* pane_ = nullptr;
  DavirNetNode* node_ = nullptr;
  int spot_ = 0;
};

TEST_F(DialogsWindow, EveryDialogOpensAboveItsParentAndClosesWithEscapeAndItsButton) {
  // The recorder's login dialog first (no login is saved), then logged in.
  const DialogCase login_case{"recorder login", [&] { input_.DoubleClick(TextPoint(Item())); },
                              ShownModeless<CNetLoginDlg>(), wxID_CANCEL};
  // Both rounds must come before LogIn: cancelling leaves the recorder logged out, so the next
  // double click opens the dialog again.
  OpenAndClose(login_case, true);
  OpenAndClose(login_case, false);
  LogIn();

  CLocalSetDlg* settings = Panes().Find<CLocalSetDlg>();
  CLocalTabAddDvr* recorders = Panes().Find<CLocalTabAddDvr>();
  const auto local_settings = [&] {
    // The user editor's first round leaves the settings open, so its second round must not send
    // the command again.
    if (!settings->IsShown()) Command(kCmdLocalSet);
    PumpUntil([&] { return settings->IsShownOnScreen(); });
  };
  const auto recorder_list = [&] {
    // Up in a freshly opened menu starts from the bottom, so Up and Return choose the last entry.
    if (!recorders->IsShown()) TreeMenu(pane_->Core().RootItem(), {"Up", "Return"});
    PumpUntil([&] { return recorders->IsShownOnScreen(); });
  };
  const auto select_recorder = [&] {
    // Earlier cases worked on the root item, so the recorder is selected again before the command.
    input_.Click(TextPoint(Item()));
    PumpUntil([&] { return Panes().Find<IDeviceList>()->IsSelectedNode(*node_); });
  };
  // The order matters: "local settings" and "recorder list" precede the cases that leave those
  // windows open, as a dialog already showing would satisfy shown() before being opened.
  const DialogCase cases[] = {
      {"about", [&] { Command(kCmdAppAbout); }, ShownModalOf<CAboutDlg>(), wxID_OK},
      {"local settings", [&] { Command(kCmdLocalSet); }, ShownModeless<CLocalSetDlg>(), CLocalSetDlg::kIdClose},
      {"add user",
       [&] {
         local_settings();
         input_.Click(settings->UserPage()->FindWindow(CLocalTabUserManageDlg::kIdAdd));
       },
       ShownModalOf<CEditUserDlg>(), wxID_CANCEL},
      {"recorder list", [&] { TreeMenu(pane_->Core().RootItem(), {"Up", "Return"}); }, ShownModeless<CLocalTabAddDvr>(),
       CLocalTabAddDvr::kIdClose},
      {"recorder editor",
       [&] {
         recorder_list();
         input_.Click(recorders->FindWindow(CLocalTabAddDvr::kIdAdd));
       },
       ShownModalOf<CDvrModify>(), wxID_CANCEL},
      {"remote settings",
       [&] {
         select_recorder();
         Command(kCmdRemoteSet);
       },
       ShownModeless<CRemoteSetDlg>(), CRemoteSetDlg::kIdClose},
      {"firmware upgrade", [&] { TreeMenu(Item(), {"Down", "Down", "Down", "Down", "Down", "Down", "Return"}); },
       ShownModeless<CUpgradeDlg>(), CUpgradeDlg::kIdClose},
      {"restart prompt",
       [&] {
         CResetDVRDlg prompt(frame_);
         prompt.ShowModal();
       },
       ShownModalOf<CResetDVRDlg>(), wxID_CANCEL},
      {"PTZ",
       [&] {
         auto* ptz = Panes().Find<CPTZControlDlg>();
         ptz->Show();  // as the live pane's menu does
         ptz->Raise();
       },
       ShownModeless<CPTZControlDlg>(), wxID_CANCEL},
      {"snapshot viewer",
       [&] {
         CJPGShowDlg viewer(LivePane(0));
         viewer.ShowModal();
       },
       ShownModalOf<CJPGShowDlg>(), CJPGShowDlg::kIdClose},
      {"lock prompt",
       [&] {
         CExitMessageBoxDlg prompt;
         prompt.ShowModal();
       },
       ShownModalOf<CExitMessageBoxDlg>(), wxID_CANCEL},
      {"local login again",
       [&] {
         std::string name;
         std::string password;
         WxLoginUi().RunLoginDialog(1, name, password);
       },
       ShownModalOf<CLoginDlg>(), wxID_CANCEL},
  };
  for (const DialogCase& c : cases) {
    OpenAndClose(c, true);
    OpenAndClose(c, false);
  }
}

}  // namespace
