// The local settings window as an operator uses it, under Xvfb with real X
// input: made hidden with the main frame and shown by the local settings
// command; an administrator adds an account (a refused try first), changes
// only its level and deletes it (asked first), and the new account logs in
// with its password through the menu; the only administrator is neither
// deleted nor made an operator; an operator changes his own password; the
// session lock against another operator (windows put away and brought back
// or closed, the page rebuilt for the operator logged in, a refused login
// changing nobody's password, an editor left open ended unsaved, the lock
// prompt's text, each login logged once); the log page lists what the
// operation log's writer wrote, all entries or alarms, and sorts on a header
// click; the edition without the user page.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/OperatorSteps.h"
#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/NetTreeCtrl.h"
#include "client/live/LiveFeature.h"
#include "client/live/RealImage.h"
#include "client/panes/SidePanes.h"
#include "client/settings/EditUserDlg.h"
#include "client/settings/LocalSetDlg.h"
#include "client/settings/LocalTabAddDvr.h"
#include "client/settings/LocalTabLogDlg.h"
#include "client/settings/LocalTabOtherDlg.h"
#include "client/settings/LocalTabUserManageDlg.h"
#include "client/settings/ModifyPasswdDlg.h"
#include "client/settings/OwnPasswordForm.h"
#include "client/shell/Accounts.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/OperLog.h"
#include "client/shell/PaneRegistry.h"
#include "platform/Registry.h"
#include "support/TempFolders.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

using Messages = std::vector<std::string>;

std::string Utf8(const wxString& s) { return s.utf8_string(); }

wxPoint RowPoint(wxListCtrl* list, long row) {
  wxRect r;
  list->GetItemRect(row, r);
  return list->ClientToScreen(wxPoint(r.x + 40, r.y + r.height / 2));
}

// The generic list's header window lies above the window of its rows.
wxPoint HeaderPoint(wxListCtrl* list, int column) {
  wxWindow* header = nullptr;
  for (wxWindow* child : list->GetChildren()) {
    if (header == nullptr || child->GetPosition().y < header->GetPosition().y) header = child;
  }
  int x = 0;
  for (int i = 0; i < column; ++i) x += list->GetColumnWidth(i);
  return header->ClientToScreen(wxPoint(x + list->GetColumnWidth(column) / 2, header->GetClientSize().y / 2));
}

std::vector<std::string> Rows(wxListCtrl* list) {
  std::vector<std::string> out;
  for (long i = 0; i < list->GetItemCount(); ++i) {
    out.push_back(Utf8(list->GetItemText(i, 0)) + "/" + Utf8(list->GetItemText(i, 1)));
  }
  return out;
}

// The operation log's entries with the text.
size_t LogEntries(const std::string& text) {
  size_t n = 0;
  for (const OperLogRecord& r : ReadOperLog(OperLogFile(), false).records) n += r.text == text ? 1 : 0;
  return n;
}

std::vector<std::string> LogColumn(CSortListCtrl* list, int column) {
  std::vector<std::string> out;
  for (long i = 0; i < list->GetItemCount(); ++i) out.push_back(Utf8(list->CellText(i, column)));
  return out;
}

class SettingsWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    testsupport::UsePrivateUserFolders(env_, dir_);
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    Shell().computer_name = "desk";
    ASSERT_TRUE(input_.ok());
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    SetLanguageFilePath("");
  }

  void Accounts(const locktest::AccountList& accounts) { locktest::WriteAccounts(accounts); }
  void LoggedIn(const std::string& name, const std::string& password, int level) {
    Shell().operator_name = name;
    Shell().operator_password = password;
    Shell().operator_level = level;
  }
  static std::string Stored(const std::string& value) {
    CRegistry reg;
    reg.SetRootKey(RegKey::LocalMachine());
    reg.Open(kAccountKey, false);
    if (value.rfind("Level", 0) == 0 || value == "UserCount") return std::to_string(reg.ReadDword(value, 0));
    return reg.ReadString(value);
  }

  // The frame, and the local settings window shown by its command.
  CLocalSetDlg* OpenSettings() {
    MakeFrame();
    return ShowSettings();
  }
  void MakeFrame() {
    frame_ = new CMainFrame(MakeClientFeatures());
    EXPECT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
  }
  CLocalSetDlg* ShowSettings() {
    auto* settings = Panes().Find<CLocalSetDlg>();
    EXPECT_NE(settings, nullptr);
    if (settings == nullptr) return nullptr;
    EXPECT_FALSE(settings->IsShown()) << "made hidden with the frame";
    wxCommandEvent command(wxEVT_MENU, MenuItemId(kCmdLocalSet));
    frame_->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(PumpUntil([&] { return settings->IsShownOnScreen(); }));
    PumpFor(100ms);
    EXPECT_EQ(settings->GetTitle(), LangUi("IDS_Local_Setup"));
    return settings;
  }

  // Clicks a window of the page (not a modal one) and runs the script
  // until it is through (callers stop where it stalled).
  void ClickAndRun(wxWindow* w, InputScript& script) {
    script.Run();
    input_.Click(w);
    ASSERT_TRUE(script.Finish()) << "stalled at step " << script.stalled_at();
  }
  void ClickAt(const wxPoint& at) {
    input_.MoveTo(at + wxPoint(1, 0));
    PumpFor(30ms);
    input_.Click(at);
  }

  static wxWindow* InEditor(int id) {
    auto* editor = ShownModal<CEditUserDlg>();
    return editor != nullptr ? editor->FindWindow(id) : nullptr;
  }

  // The own-password form of the window (the user page, the password
  // dialog) filled afresh as an operator types it, and Save: the messages
  // it answered; nothing when the steps stalled.
  std::optional<Messages> SaveOwnPassword(wxWindow* window, const std::string& old_password,
                                          const std::string& new_password) {
    const auto edit = [window](int id) { return static_cast<wxTextCtrl*>(window->FindWindow(id)); };
    for (int id : {OwnPasswordForm::kIdOld, OwnPasswordForm::kIdNew, OwnPasswordForm::kIdConfirm}) {
      edit(id)->ChangeValue("");
    }
    InputScript form(input_);
    form.TypeInto([&] { return edit(OwnPasswordForm::kIdOld); }, old_password)
        .TypeInto([&] { return edit(OwnPasswordForm::kIdNew); }, new_password)
        .TypeInto([&] { return edit(OwnPasswordForm::kIdConfirm); }, new_password)
        .Click([&] { return window->FindWindow(OwnPasswordForm::kIdSave); })
        .AnswerMessage();
    form.Run();
    if (!form.Finish()) {
      ADD_FAILURE() << "stalled at step " << form.stalled_at();
      return std::nullopt;
    }
    return form.messages();
  }

  // The frame's menu at the index; the keys go to the menu it opens. A
  // command that runs a modal dialog returns after it.
  void ChooseFromMenu(int menu, std::vector<std::string> keys) {
    ASSERT_TRUE(ChooseFromMenuBar(input_, frame_, menu, std::move(keys)));
  }
  // The System menu's first item: log out, or log in again.
  void LogOut() {
    ChooseFromMenu(0, {"Down", "Return"});
    ASSERT_TRUE(PumpUntil([] { return Shell().session_locked == 1; }));
  }
  // Logs in again through the System menu; the messages shown, nothing
  // when the steps stalled. Callers stop at a result they did not expect:
  // still locked, the next log-out would run a login no one answers.
  std::optional<Messages> LogIn(const std::string& name, const std::string& password, bool refused = false) {
    InputScript login(input_, 30s);  // its first step waits while the menu is worked through
    locktest::TypeLogin(login, name, password, refused);
    login.Run();
    ChooseFromMenu(0, {"Down", "Return"});
    if (!login.Finish()) {
      ADD_FAILURE() << "the login stalled at step " << login.stalled_at();
      return std::nullopt;
    }
    EXPECT_EQ(Shell().session_locked, refused ? 1 : 0);
    return login.messages();
  }

  // The recorder list window, from the device tree's menu (its last item).
  CLocalTabAddDvr* OpenRecorderList() {
    CNetTreeCtrl* tree = Panes().Find<CRightDlg>()->DeviceListPane()->Tree();
    const TreeItemHandle root = Panes().Find<CRightDlg>()->DeviceListPane()->Core().RootItem();
    EXPECT_TRUE(PumpUntil([&] { return !tree->TextRect(root).IsEmpty(); }));
    const wxRect text = tree->TextRect(root);
    const wxPoint at = tree->ClientToScreen(text.GetPosition() + wxPoint(4, text.height / 2));
    input_.HoverOver(tree, at);
    PopupAnswer menu(input_, {"Up", "Return"});
    input_.Click(at, 3);
    EXPECT_TRUE(PumpUntil([&] { return menu.answered(); }));
    auto* window = Panes().Find<CLocalTabAddDvr>();
    EXPECT_TRUE(PumpUntil([&] { return window->IsShownOnScreen(); }));
    return window;
  }

  // A double click on a live pane while the session is locked: the lock
  // prompt's text (nothing when the steps stalled); its "log in" button,
  // then the login.
  std::optional<std::string> PromptAndLogIn(const std::string& name, const std::string& password) {
    std::string text;
    if (!locktest::PromptAndLogIn(input_, [this] {
          input_.MoveTo(input_.Spot(LivePane(1)));
          PumpFor(30ms);
          input_.DoubleClick(LivePane(1));
        }, name, password, &text)) {
      return std::nullopt;
    }
    return text;
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  CMainFrame* frame_ = nullptr;
};

TEST_F(SettingsWindow, AnAdministratorAddsChangesAndDeletesAnAccountAndTheNewOneLogsIn) {
  Accounts({{"admin", "adminpw", 1}});
  LoggedIn("admin", "adminpw", 1);
  CLocalSetDlg* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  CTabSheet* tabs = settings->Tabs();
  ASSERT_EQ(tabs->GetPageCount(), 3u) << "users, log and other settings";
  EXPECT_EQ(tabs->GetPageText(0), LangUi("IDS_LocalTab_UserManage"));
  EXPECT_EQ(tabs->GetPageText(1), LangUi("IDS_LocalTab_Log"));
  EXPECT_EQ(tabs->GetPageText(2), LangUi("IDS_LocalTab_Other"));
  CLocalTabUserManageDlg* page = settings->UserPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->IsShownOnScreen()) << "the first page shows";
  wxListCtrl* list = page->List();
  EXPECT_TRUE(list->IsShownOnScreen());
  EXPECT_FALSE(page->FindWindow(OwnPasswordForm::kIdUserBox)->IsShown()) << "no own-password form";
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"admin/Administrator"}));

  // Add: a confirmation that differs is refused and the dialog stays; then
  // the right one. A new account is a guest (level 3) unless chosen.
  InputScript add(input_);
  add.TypeInto([] { return InEditor(CEditUserDlg::kIdName); }, "bob")
      .TypeInto([] { return InEditor(CEditUserDlg::kIdPassword); }, "pw1")
      .TypeInto([] { return InEditor(CEditUserDlg::kIdConfirm); }, "pw2")
      .Click([] { return InEditor(wxID_OK); })
      .AnswerMessage()
      .Click([] { return InEditor(CEditUserDlg::kIdConfirm); })
      .Keys({"End", "BackSpace"})
      .Then([] { return static_cast<wxTextCtrl*>(InEditor(CEditUserDlg::kIdConfirm))->GetValue() == "pw"; },
            [this] { input_.Type("1"); })
      .Click([] { return InEditor(wxID_OK); })
      .Then([] { return ShownModal<CEditUserDlg>() == nullptr; }, [] {});
  ASSERT_NO_FATAL_FAILURE(ClickAndRun(page->FindWindow(CLocalTabUserManageDlg::kIdAdd), add));
  EXPECT_EQ(add.messages(), (std::vector<std::string>{Utf8(LangUi("lDS_TabEditUser_Pass_Disaccord"))}));
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"admin/Administrator", "bob/Guest"}));
  EXPECT_EQ(Stored("UserCount"), "2");
  EXPECT_EQ(Stored("User2"), "bob");
  EXPECT_EQ(Stored("Level2"), "3");
  const std::string bob_hash = Stored("Passwd2");
  EXPECT_TRUE(IsPasswordHash(bob_hash)) << "never stored as typed";
  EXPECT_TRUE(PasswordMatches(bob_hash, "pw1"));

  // Change only the level: the dialog shows the name and empty password
  // fields; the level is picked from the drop-down list.
  ClickAt(RowPoint(list, 1));
  ASSERT_TRUE(PumpUntil([&] { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 1; }));
  std::vector<std::string> shown;
  InputScript change(input_);
  change
      .Then([] { return InEditor(CEditUserDlg::kIdName) != nullptr; },
            [&] {
              for (int id : {CEditUserDlg::kIdName, CEditUserDlg::kIdPassword, CEditUserDlg::kIdConfirm}) {
                shown.push_back(Utf8(static_cast<wxTextCtrl*>(InEditor(id))->GetValue()));
              }
              shown.push_back(Utf8(ShownModal<CEditUserDlg>()->GetTitle()));
            })
      .Click([] { return InEditor(CEditUserDlg::kIdLevel); })
      .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
      .Keys({"Up", "Return"})
      .Then([] { return static_cast<wxChoice*>(InEditor(CEditUserDlg::kIdLevel))->GetSelection() == 1; }, [] {})
      .Click([] { return InEditor(wxID_OK); })
      .Then([] { return ShownModal<CEditUserDlg>() == nullptr; }, [] {});
  ASSERT_NO_FATAL_FAILURE(ClickAndRun(page->FindWindow(CLocalTabUserManageDlg::kIdModify), change));
  EXPECT_EQ(shown, (std::vector<std::string>{"bob", "", "", Utf8(LangUi("lDS_EditUser_ModifyUser"))}));
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"admin/Administrator", "bob/Operator"}));
  EXPECT_EQ(Stored("Level2"), "2");
  EXPECT_EQ(Stored("Passwd2"), bob_hash) << "empty fields keep the stored password";

  // A double click on the list below its rows, with no row there: the last
  // row is selected and opened in the editor (cancelled here).
  std::string opened;
  InputScript cancel(input_);
  cancel
      .Then([] { return InEditor(CEditUserDlg::kIdName) != nullptr; },
            [&] { opened = Utf8(static_cast<wxTextCtrl*>(InEditor(CEditUserDlg::kIdName))->GetValue()); })
      .Click([] { return InEditor(wxID_CANCEL); })
      .Then([] { return ShownModal<CEditUserDlg>() == nullptr; }, [] {});
  ClickAt(RowPoint(list, 0));
  ASSERT_TRUE(PumpUntil([&] { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 0; }));
  cancel.Run();
  wxRect last;
  list->GetItemRect(1, last);
  const wxPoint below = RowPoint(list, 1) + wxPoint(0, 3 * last.height);
  input_.MoveTo(below);
  PumpFor(30ms);
  input_.DoubleClick(below);
  ASSERT_TRUE(PumpUntil([&] { return cancel.done(); }, 40s));
  ASSERT_FALSE(cancel.timed_out()) << "stalled at step " << cancel.stalled_at();
  EXPECT_EQ(opened, "bob");
  EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
  EXPECT_EQ(Stored("Level2"), "2") << "cancel changes nothing";

  // The new account logs in with its password (log out, log in again):
  // the page is his own-password form now.
  LogOut();
  ASSERT_EQ(LogIn("bob", "pw1"), Messages{});
  EXPECT_EQ(Shell().operator_name, "bob");
  EXPECT_EQ(Shell().operator_level, 2);
  ASSERT_TRUE(PumpUntil([&] { return settings->IsShownOnScreen(); }));
  EXPECT_FALSE(list->IsShown());
  EXPECT_TRUE(page->FindWindow(OwnPasswordForm::kIdUserBox)->IsShown());

  // The administrator again deletes the account, answering the question.
  LogOut();
  ASSERT_EQ(LogIn("admin", "adminpw"), Messages{});
  ASSERT_TRUE(PumpUntil([&] { return list->IsShownOnScreen(); }));
  ClickAt(RowPoint(list, 1));
  ASSERT_TRUE(PumpUntil([&] { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 1; }));
  InputScript remove(input_);
  remove.AnswerQuestion(true);
  ASSERT_NO_FATAL_FAILURE(ClickAndRun(page->FindWindow(CLocalTabUserManageDlg::kIdDelete), remove));
  EXPECT_EQ(remove.messages(), (std::vector<std::string>{"Delete the account bob?"}));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"admin/Administrator"}));
  EXPECT_EQ(Stored("UserCount"), "1");
  EXPECT_EQ(Stored("User2"), "");
  EXPECT_EQ(CheckLocalUser("bob", "pw1"), -1);
  EXPECT_EQ(CheckLocalUser("admin", "adminpw"), 1);

  // Closing the window only hides it.
  settings->Close();
  ASSERT_TRUE(PumpUntil([&] { return !settings->IsShown(); }));
  EXPECT_EQ(Panes().Find<CLocalSetDlg>(), settings);
}

TEST_F(SettingsWindow, TheOnlyAdministratorStaysAndADeleteIsAskedFirst) {
  Accounts({{"admin", "adminpw", 1}, {"bob", "bobpw", 3}});
  LoggedIn("admin", "adminpw", 1);
  CLocalSetDlg* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  CLocalTabUserManageDlg* page = settings->UserPage();
  wxListCtrl* list = page->List();
  ASSERT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 0) << "the administrator's row";
  const std::string last_admin = Utf8(LangUi("lDS_TabEditUser_First_User"));

  // The only administrator is not deleted, and not made an operator.
  InputScript remove(input_);
  remove.AnswerMessage();
  ASSERT_NO_FATAL_FAILURE(ClickAndRun(page->FindWindow(CLocalTabUserManageDlg::kIdDelete), remove));
  InputScript demote(input_);
  demote.Click([] { return InEditor(CEditUserDlg::kIdLevel); })
      .Then([this] { return !input_.Popup().IsEmpty(); }, [] {})
      .Keys({"Down", "Return"})
      .Then([] { return static_cast<wxChoice*>(InEditor(CEditUserDlg::kIdLevel))->GetSelection() == 1; }, [] {})
      .Click([] { return InEditor(wxID_OK); })
      .AnswerMessage()
      .Click([] { return InEditor(wxID_CANCEL); })
      .Then([] { return ShownModal<CEditUserDlg>() == nullptr; }, [] {});
  ASSERT_NO_FATAL_FAILURE(ClickAndRun(page->FindWindow(CLocalTabUserManageDlg::kIdModify), demote));
  EXPECT_EQ(remove.messages(), (std::vector<std::string>{last_admin}));
  EXPECT_EQ(demote.messages(), (std::vector<std::string>{last_admin}));
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"admin/Administrator", "bob/Guest"}));
  EXPECT_EQ(Stored("Level1"), "1");

  // Another account: asked first; No keeps it, Yes deletes it.
  ClickAt(RowPoint(list, 1));
  ASSERT_TRUE(PumpUntil([&] { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 1; }));
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    InputScript ask(input_);
    ask.AnswerQuestion(yes);
    ASSERT_NO_FATAL_FAILURE(ClickAndRun(page->FindWindow(CLocalTabUserManageDlg::kIdDelete), ask));
    EXPECT_EQ(ask.messages(), (std::vector<std::string>{"Delete the account bob?"}));
    if (yes) {
      EXPECT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; })) << "the account's row goes";
    } else {
      PumpFor(50ms);  // a row that would go, gone
    }
    EXPECT_EQ(list->GetItemCount(), yes ? 1 : 2);
    EXPECT_EQ(Stored("UserCount"), yes ? "1" : "2");
  }
  EXPECT_EQ(CheckLocalUser("bob", "bobpw"), -1);
}

TEST_F(SettingsWindow, TheLockPutsTheWindowsAwayAndALoginShowsWhatThatOperatorMayUse) {
  Accounts({{"admin", "adminpw", 1}, {"guest", "guestpw", 3}});
  LoggedIn("admin", "adminpw", 1);
  MakeFrame();
  CLocalTabAddDvr* recorders = OpenRecorderList();
  ASSERT_NE(recorders, nullptr);
  CLocalSetDlg* settings = ShowSettings();
  ASSERT_NE(settings, nullptr);
  CLocalTabUserManageDlg* page = settings->UserPage();
  wxWindow* form = page->FindWindow(OwnPasswordForm::kIdUserBox);
  const auto login_name = [page] {
    return Utf8(static_cast<wxTextCtrl*>(page->FindWindow(OwnPasswordForm::kIdLoginName))->GetValue());
  };

  // Logged out, the windows are put away; the same operator gets them back.
  LogOut();
  EXPECT_TRUE(PumpUntil([&] { return !settings->IsShownOnScreen() && !recorders->IsShownOnScreen(); }))
      << "the windows put away";
  EXPECT_FALSE(settings->IsShownOnScreen());
  EXPECT_FALSE(recorders->IsShownOnScreen());
  EXPECT_FALSE(frame_->GetMenuBar()->FindItem(MenuItemId(kCmdExplore))->IsEnabled());
  ASSERT_EQ(LogIn("admin", "adminpw"), Messages{});
  EXPECT_TRUE(PumpUntil([&] { return settings->IsShownOnScreen() && recorders->IsShownOnScreen(); }));

  // A guest: the page is his own-password form; the recorder list, which
  // he may not use, stays closed.
  LogOut();
  ASSERT_EQ(LogIn("guest", "guestpw"), Messages{});
  EXPECT_TRUE(PumpUntil([&] { return settings->IsShownOnScreen(); }));
  EXPECT_FALSE(page->List()->IsShown());
  EXPECT_TRUE(form->IsShownOnScreen());
  EXPECT_EQ(login_name(), "guest");
  PumpFor(100ms);
  EXPECT_FALSE(recorders->IsShown());

  // The administrator again: the account list, read again from the store.
  LogOut();
  ASSERT_EQ(LogIn("admin", "adminpw"), Messages{});
  EXPECT_TRUE(PumpUntil([&] { return page->List()->IsShownOnScreen(); }));
  EXPECT_FALSE(form->IsShown());
  EXPECT_EQ(login_name(), "admin");
  EXPECT_EQ(Rows(page->List()), (std::vector<std::string>{"admin/Administrator", "guest/Guest"}));
  EXPECT_FALSE(recorders->IsShown()) << "closed, not put away";

  // Each login is one entry of the operation log.
  EXPECT_EQ(LogEntries("Operator admin logged in"), 2u);
  EXPECT_EQ(LogEntries("Operator guest logged in"), 1u);
  EXPECT_EQ(LogEntries("Operator admin logged out"), 2u);
}

TEST_F(SettingsWindow, ARefusedLoginChangesNeitherTheOperatorNorAnotherAccount) {
  Accounts({{"admin", "adminpw", 1}, {"guest", "guestpw", 3}});
  LoggedIn("guest", "guestpw", 3);
  CLocalSetDlg* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  CLocalTabUserManageDlg* page = settings->UserPage();

  // The guest logs out and tries the administrator's name: refused, and the
  // session is still the guest's, locked.
  LogOut();
  ASSERT_EQ(LogIn("admin", "guess", true), (Messages{Utf8(LangUi("IDS_User_PasswordError"))}));
  EXPECT_EQ(Shell().operator_name, "guest");
  EXPECT_EQ(Shell().operator_level, 3);
  EXPECT_FALSE(settings->IsShown());
  ASSERT_EQ(LogIn("guest", "guestpw"), Messages{});
  ASSERT_TRUE(PumpUntil([&] { return settings->IsShownOnScreen(); }));

  // The own-password form takes only the guest's password as the old one,
  // and changes only the guest's account.
  for (const auto& [old_password, message] :
       {std::pair{"guess", "lDS_Orig_PassInvalid"}, std::pair{"guestpw", "lDS_UserSet_OK"}}) {
    ASSERT_EQ(SaveOwnPassword(page, old_password, "taken1"), (Messages{Utf8(LangUi(message))}))
        << old_password;
  }
  EXPECT_EQ(CheckLocalUser("admin", "adminpw"), 1);
  EXPECT_EQ(CheckLocalUser("admin", "taken1"), -1);
  EXPECT_EQ(CheckLocalUser("guest", "taken1"), 3);
}

// The display's idle time as the test sets it.
class SetIdle : public IdleSource {
 public:
  int64_t IdleMilliseconds() override { return idle; }
  int64_t idle = 0;
};

TEST_F(SettingsWindow, TheLockEndsAnOpenEditorAndItsPromptSaysWhy) {
  Accounts({{"admin", "adminpw", 1}});
  LoggedIn("admin", "adminpw", 1);
  CLocalSetDlg* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  CLocalTabUserManageDlg* page = settings->UserPage();
  SetIdle idle;
  frame_->SetIdleSource(&idle);

  // The administrator leaves the add dialog half filled; the idle lock
  // (the frame's timer) ends it as cancelled.
  InputScript left(input_);
  left.TypeInto([] { return InEditor(CEditUserDlg::kIdName); }, "eve")
      .Then([] { return true; }, [&idle] { idle.idle = (int64_t{Shell().auto_logout_time} + 1) * 1000; })
      .Then([] { return Shell().session_locked == 1 && ShownModal<CEditUserDlg>() == nullptr; },
            [&idle] { idle.idle = 0; });
  ASSERT_NO_FATAL_FAILURE(ClickAndRun(page->FindWindow(CLocalTabUserManageDlg::kIdAdd), left));
  EXPECT_FALSE(settings->IsShown());
  EXPECT_EQ(Rows(page->List()), (std::vector<std::string>{"admin/Administrator"}));
  EXPECT_EQ(Stored("UserCount"), "1");

  // The prompt after the idle time, and after a log-out.
  ASSERT_EQ(PromptAndLogIn("admin", "adminpw"), Utf8(LangUi("IDD1224_1225")));
  EXPECT_EQ(Shell().session_locked, 0);
  EXPECT_TRUE(PumpUntil([&] { return settings->IsShownOnScreen(); }));
  LogOut();
  ASSERT_EQ(PromptAndLogIn("admin", "adminpw"), "Operator admin logged out");
  EXPECT_EQ(Shell().session_locked, 0);
}

TEST_F(SettingsWindow, AnOperatorChangesHisOwnPassword) {
  Accounts({{"admin", "adminpw", 1}, {"ops", "login", 3}});
  LoggedIn("ops", "login", 3);
  CLocalSetDlg* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  CLocalTabUserManageDlg* page = settings->UserPage();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->List()->IsShown()) << "no account list below level 1";
  const auto edit = [page](int id) { return static_cast<wxTextCtrl*>(page->FindWindow(id)); };
  ASSERT_TRUE(edit(OwnPasswordForm::kIdOld)->IsShownOnScreen());
  EXPECT_EQ(edit(OwnPasswordForm::kIdLoginName)->GetValue(), "ops");
  EXPECT_FALSE(edit(OwnPasswordForm::kIdLoginName)->IsEnabled());

  // A wrong old password is refused; the right one changes it.
  for (const auto& [old_password, message] :
       {std::pair{"wrong", "lDS_Orig_PassInvalid"}, std::pair{"login", "lDS_UserSet_OK"}}) {
    ASSERT_EQ(SaveOwnPassword(page, old_password, "next1"), (Messages{Utf8(LangUi(message))}))
        << old_password;
  }
  EXPECT_EQ(edit(OwnPasswordForm::kIdOld)->GetValue(), "") << "cleared after the change";
  EXPECT_EQ(CheckLocalUser("ops", "next1"), 3);
  EXPECT_EQ(CheckLocalUser("ops", "login"), -1);
  EXPECT_TRUE(IsPasswordHash(Stored("Passwd2")));

  // The password dialog is made hidden with the frame.
  auto* dialog = Panes().Find<CModifyPasswdDlg>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(dialog->GetTitle(), LangUi("IDS_ModPw_ModPw"));
  EXPECT_EQ(static_cast<wxTextCtrl*>(dialog->FindWindow(OwnPasswordForm::kIdLoginName))->GetValue(), "ops");

  // Shown, its form changes the password as the page's does (the old
  // password is still the one given at the login).
  dialog->Show();
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  ASSERT_EQ(SaveOwnPassword(dialog, "login", "third1"),
            (std::vector<std::string>{Utf8(LangUi("lDS_ModPw_UserSet_OK"))}));
  EXPECT_EQ(static_cast<wxTextCtrl*>(dialog->FindWindow(OwnPasswordForm::kIdOld))->GetValue(), "");
  EXPECT_EQ(CheckLocalUser("ops", "third1"), 3);
  dialog->Hide();
}

TEST_F(SettingsWindow, TheLogPageListsTheWritersEntries) {
  Accounts({{"admin", "adminpw", 1}});
  LoggedIn("admin", "adminpw", 1);
  // Entries of the client's writer and one of the explorer (another
  // computer, the same file and form).
  ASSERT_TRUE(AppendOperLogEntry("carl", "bus7", "first entry", 0, "2024-03-01 10:00:00"));
  ASSERT_TRUE(AppendOperLogEntry("anna", "bus3", "an alarm", 1, "2024-03-01 11:00:00"));
  ASSERT_TRUE(AppendOperLogRecord(OperLogFile(), OperLogRecord{0, "explorer-pc", "bert", "bus5",
                                                                "2024-03-02 09:30:00", "explorer entry"}));
  CLocalSetDlg* settings = OpenSettings();
  ASSERT_NE(settings, nullptr);
  CLocalTabLogDlg* page = settings->LogPage();
  ASSERT_NE(page, nullptr);
  CSortListCtrl* list = page->List();
  EXPECT_EQ(list->GetItemCount(), 0) << "empty until the first refresh";
  const std::vector<int> widths{90, 75, 75, 140, 550};
  const std::vector<const char*> titles{"IDS_Log_ComputerName", "IDS_Log_UserName", "IDS_Log_BusNo", "IDS_Log_Time",
                                        "IDS_Log_Content"};
  for (int i = 0; i < 5; ++i) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(i, column);
    EXPECT_EQ(column.GetText(), LangUi(titles[static_cast<size_t>(i)]));
    if (i != 3) {
      EXPECT_EQ(list->GetColumnWidth(i), widths[static_cast<size_t>(i)]);
    }
  }
  // The time column: 140 pixels, or more where a whole time needs it in the
  // list's font (with the list's 4 pixels on either side of a cell's text).
  EXPECT_GE(list->GetColumnWidth(3), std::max(140, list->GetTextExtent("2024-03-02 09:30:00").GetWidth() + 8));

  // The log tab: all entries, in the file's order.
  const wxPoint log_tab = TabPoint(settings->Tabs(), 1);
  const wxPoint user_tab = TabPoint(settings->Tabs(), 0);
  ClickAt(log_tab);
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 3 && list->IsShownOnScreen(); }));
  EXPECT_EQ(LogColumn(list, 4), (std::vector<std::string>{"first entry", "an alarm", "explorer entry"}));
  EXPECT_EQ(LogColumn(list, 0), (std::vector<std::string>{"desk", "desk", "explorer-pc"}));
  EXPECT_EQ(LogColumn(list, 1), (std::vector<std::string>{"carl", "anna", "bert"}));
  EXPECT_EQ(LogColumn(list, 2), (std::vector<std::string>{"bus7", "bus3", "bus5"}));
  EXPECT_EQ(LogColumn(list, 3)[2], "2024-03-02 09:30:00");

  // A header click sorts (by operator), a second one the other way (16
  // pixels apart: not a double click).
  ClickAt(HeaderPoint(list, 1) - wxPoint(8, 0));
  ASSERT_TRUE(PumpUntil([&] { return LogColumn(list, 1) == std::vector<std::string>{"anna", "bert", "carl"}; }));
  ClickAt(HeaderPoint(list, 1) + wxPoint(8, 0));
  ASSERT_TRUE(PumpUntil([&] { return LogColumn(list, 1) == std::vector<std::string>{"carl", "bert", "anna"}; }));

  // Alarm entries only.
  input_.Click(page->FindWindow(CLocalTabLogDlg::kIdAlarms));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
  EXPECT_EQ(LogColumn(list, 4), (std::vector<std::string>{"an alarm"}));

  // Back to the log tab: all entries again, whichever button is chosen;
  // the refresh button then follows the button (a new entry shows).
  ClickAt(user_tab);
  ASSERT_TRUE(PumpUntil([&] { return settings->Tabs()->CurrentPage() == 0; }));
  ClickAt(log_tab);
  ASSERT_TRUE(PumpUntil([&] { return settings->Tabs()->CurrentPage() == 1 && list->GetItemCount() == 3; }));
  EXPECT_TRUE(static_cast<wxRadioButton*>(page->FindWindow(CLocalTabLogDlg::kIdAlarms))->GetValue());
  ASSERT_TRUE(AppendOperLogEntry("admin", "", "second alarm", 2, "2024-03-03 12:00:00"));
  input_.Click(page->FindWindow(CLocalTabLogDlg::kIdRefresh));
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 2; }));
  EXPECT_EQ(LogColumn(list, 4), (std::vector<std::string>{"an alarm", "second alarm"}));

  // Enter on the page does nothing: the window stays; Escape closes it.
  input_.Click(list);
  input_.Key("Return");
  PumpFor(100ms);
  EXPECT_TRUE(settings->IsShown());
  input_.Key("Escape");
  EXPECT_TRUE(PumpUntil([&] { return !settings->IsShown(); }));
}

TEST_F(SettingsWindow, TheEditionWithoutTheUserPageShowsTheLogFirst) {
  Shell().edition_key = "Marrowby";
  LoggedIn("", "", 1);
  write_file(SysConfigFile("OtherSet.ini"), "[CheckAutoBackup]\r\nCheckAutoBackup=1\r\n[ServerIP]\r\nServerIP=relay\r\n");
  auto* settings = new CLocalSetDlg(nullptr);
  EXPECT_EQ(settings->UserPage(), nullptr);
  ASSERT_EQ(settings->Tabs()->GetPageCount(), 2u);
  EXPECT_EQ(settings->Tabs()->PageWindow(0), settings->LogPage());
  EXPECT_EQ(settings->Tabs()->PageWindow(1), settings->OtherPage());
  EXPECT_EQ(settings->Tabs()->CurrentPage(), 0) << "the log first";
  wxListItem column;
  column.SetMask(wxLIST_MASK_TEXT);
  settings->LogPage()->List()->GetColumn(2, column);
  EXPECT_EQ(column.GetText(), "Cab No.");
  // No automatic download box and no server row; their keys still count.
  CLocalTabOtherDlg* other = settings->OtherPage();
  for (int id : {CLocalTabOtherDlg::kIdCheckAutoBackup, CLocalTabOtherDlg::kIdServerLabel,
                 CLocalTabOtherDlg::kIdServer, CLocalTabOtherDlg::kIdServerApply}) {
    EXPECT_FALSE(other->FindWindow(id)->IsShown()) << id;
  }
  EXPECT_TRUE(other->FindWindow(CLocalTabOtherDlg::kIdCheckAutoLogin)->IsShown());
  EXPECT_TRUE(Shell().check_auto_backup);
  EXPECT_EQ(other->Fields().server_address, "relay");
  settings->Destroy();
}

}  // namespace
