// Recorder logins in the running client under Xvfb, driven by real X input:
// a listed recorder is logged in through the login dialog without
// remembering its password; at the second attempt, which runs without the
// dialog, nothing is saved for the recorder, and the double click brings the
// dialog back with the reason instead of a login bound to fail; its
// messages, also a refused password's, show whole.
#include <gtest/gtest.h>
#include <wx/dcclient.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>

#include "client/ScreenPixels.h"
#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DeviceList.h"
#include "client/devices/DvrPasswd.h"
#include "client/devices/NetLoginDlg.h"
#include "client/panes/SidePanes.h"
#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "platform/IniFile.h"
#include "sdk/LoopbackNet.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "testbed/RecorderSim.h"
#include "ui/core/Language.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

class DeviceLoginWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().operator_name = "ann";
    Shell().operator_level = 1;
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    SetLanguageFilePath("");
  }

  // A real double click on the recorder's text in the tree.
  void DoubleClickItem(CNetTreeCtrl* tree, TreeItemHandle item) {
    const wxRect text = tree->TextRect(item);
    const wxPoint at = tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2));
    input_.DoubleClick(wxPoint(at.x, at.y));
  }
  // Types the password into the dialog's password box and presses its login
  // button, as the operator does.
  void LogInThroughTheDialog(CNetLoginDlg* login, const std::string& password) {
    auto* box = dynamic_cast<wxTextCtrl*>(login->FindWindow(CNetLoginDlg::kIdPassword));
    ASSERT_NE(box, nullptr);
    input_.Click(box);
    ASSERT_TRUE(PumpUntil([&] { return box->HasFocus(); }));
    box->SelectAll();
    input_.Type(password);
    ASSERT_TRUE(PumpUntil([&] { return box->GetValue() == password; })) << box->GetValue();
    input_.Click(login->FindWindow(wxID_OK));
  }
  // The information line's text, its line breaks (of the wrap) as spaces.
  static std::string InfoText(wxStaticText* info) {
    wxString text = info->GetLabel();
    text.Replace("\n", " ");
    return text.utf8_string();
  }
  // The information line shows its text whole: the text, measured in the
  // line's font, fits the line, and the line fits the dialog.
  static void ExpectShownWhole(CNetLoginDlg* login, wxStaticText* info) {
    wxClientDC dc(info);
    dc.SetFont(info->GetFont());
    wxCoord width = 0, height = 0;
    dc.GetMultiLineTextExtent(info->GetLabel(), &width, &height);
    const wxSize line = info->GetSize();
    EXPECT_LE(width, line.x) << InfoText(info);
    EXPECT_LE(height, line.y) << InfoText(info);
    EXPECT_TRUE(wxRect(login->GetClientSize()).Contains(info->GetRect())) << InfoText(info);
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(DeviceLoginWindow, TheSecondLoginOfARecorderWhosePasswordWasNotRememberedOpensTheDialog) {
  LoopbackNet net;
  ASSERT_EQ(NET_DVR_Init(), 1);
  struct Cleanup {
    ~Cleanup() { NET_DVR_Cleanup(); }
  } cleanup;
  auto recorder = soltest::RecorderSim::start({});
  ASSERT_TRUE(recorder);
  write_file(SysConfigFile("DvrList.ini"),
             "[NUMBER]\r\nsum=1\r\n[DVR01]\r\nDVRNAME=bus\r\nDVRIPORDOMAIN=127.0.0.2\r\n");

  frame_ = new CMainFrame(MakeClientFeatures());
  ASSERT_TRUE(frame_->CreateFrame());
  SetAppMainWindow(frame_);
  IDeviceList* list = Panes().Find<IDeviceList>();
  CDVRListDlg* pane = Panes().Find<CRightDlg>()->DeviceListPane();
  CNetTreeCtrl* tree = pane->Tree();
  auto* login = Panes().Find<CNetLoginDlg>();
  ASSERT_TRUE(list != nullptr && tree != nullptr && login != nullptr);
  DavirNetNode* node = list->NodeListHead();
  ASSERT_NE(node, nullptr);
  const NodeViewState& view = *pane->Core().ViewOf(*node);
  auto* info = dynamic_cast<wxStaticText*>(login->FindWindow(CNetLoginDlg::kIdInfo));
  ASSERT_NE(info, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !tree->TextRect(view.treeItem).IsEmpty(); }));

  // The dialog is on the screen: its caution line is drawn in blue.
  ScreenPixels screen;
  ASSERT_TRUE(screen.ok());
  const auto dialog_on_screen = [&] {
    const wxRect caution = login->FindWindow(CNetLoginDlg::kIdCaution)->GetScreenRect();
    const auto pixels = screen.Area(caution.x, caution.y, caution.width, caution.height);
    return login->IsShown() && std::any_of(pixels.begin(), pixels.end(), [](uint32_t c) {
             return (c & 0xFF) > 0xC0 && (c >> 16) < 0x60 && ((c >> 8) & 0xFF) < 0x60;
           });
  };

  // First attempt: the dialog (the option is on at first); "remember" stays off.
  DoubleClickItem(tree, view.treeItem);
  ASSERT_TRUE(PumpUntil(dialog_on_screen));
  EXPECT_EQ(info->GetLabel().utf8_string(), LangUi("IDS_NotLogin").utf8_string());
  LogInThroughTheDialog(login, "12345");
  ASSERT_TRUE(PumpUntil([&] { return node->loggedIn != 0 && !login->IsShown(); }));
  EXPECT_EQ(CIniFile(SysConfigFile("OtherSet.ini")).GetInt("Setting", "IsShowLoginDialog", 1), 0);
  EXPECT_FALSE(CIniFile(DvrPasswdFile()).KeyExists("Passwd", "127.0.0.2")) << "not remembered";
  ASSERT_EQ(list->LogoutDvr("127.0.0.2", 0), 1);
  ASSERT_TRUE(recorder->wait_for(soltest::kSimLogout, 1, 2s));
  const size_t logins = recorder->logins().size();

  // Second attempt: without saved credentials the double click brings the
  // dialog back, with the reason, and tries no login.
  DoubleClickItem(tree, view.treeItem);
  ASSERT_TRUE(PumpUntil(dialog_on_screen)) << "the operator can reach the dialog again";
  EXPECT_EQ(InfoText(info), LangUi("IDS_NoSavedLogin").utf8_string());
  ExpectShownWhole(login, info);
  EXPECT_EQ(recorder->logins().size(), logins);
  // A wrong password: the recorder's refusal, whole.
  LogInThroughTheDialog(login, "wrong");
  const std::string refused =
      LangUi("IDS_Login_Error").utf8_string() + " 127.0.0.2(bus) refused the user name or password.";
  ASSERT_TRUE(PumpUntil([&] { return InfoText(info) == refused; })) << InfoText(info);
  ExpectShownWhole(login, info);
  LogInThroughTheDialog(login, "12345");
  ASSERT_TRUE(PumpUntil([&] { return node->loggedIn != 0; }));
  EXPECT_EQ(recorder->logins().back().password, "12345");
  EXPECT_EQ(tree->ItemText(view.treeItem), "bus(127.0.0.2)");
}

}  // namespace
