// The login dialog as a real window (run under Xvfb): translated texts, the
// language choice, and the start-up's login refusing a wrong password and
// taking the right one.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/app/ClientFeatures.h"
#include "client/shell/AboutDlg.h"
#include "client/shell/Accounts.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/LanguageChoice.h"
#include "client/shell/LoginDlg.h"
#include "client/shell/MainFrame.h"
#include "client/shell/OperLog.h"
#include "client/shell/StartUp.h"
#include "platform/IdleTime.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "ui/core/Language.h"
#include "ui/widgets/UiText.h"

using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// "登录" and "中文" in code page 936.
const std::string kGbkTitle = "\xB5\xC7\xC2\xBC";
const std::string kGbkName = "\xD6\xD0\xCE\xC4";

// Each test gets a fresh temporary folder holding a small program folder with two language files,
// so texts and settings come from what SetUp writes and not from the machine's own files.
class LoginWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    testsupport::UsePrivateUserFolders(env_, dir_);
    // The shell values are shared by the whole process. Without this reset, an operator name or
    // level left by one test would break the checks for 0 and an empty name in the next.
    Shell() = ShellValues{};
    Shell().program_folder = dir_ / "program/";
    SetLanguageFilePath("");
    write_file(dir_ / "program/Language.ini", "[Language]\r\nLanguage=Testish\r\n");
    write_file(dir_ / "program/Language/testish.ini",
               "[Language]\r\nLanguage=Testish\r\n[String]\r\nIDD129_Title=Anmeldung\r\nIDD129_1116=Benutzer:\r\n"
               "IDD129_1117=Kennwort:\r\nIDD129_1118=Sprache:\r\nIDD129_1=Weiter\r\nIDD129_2=Abbrechen\r\n"
               "IDS_User_PasswordError=Falsch\r\nIDS_System_StartOK=Start\r\nIDS_User_LoginOK=Hallo %s\r\n");
    // Only the title is given here, in code page 936. The missing keys let a test see that a label
    // without a translation keeps its former text.
    write_file(dir_ / "program/Language/zh.ini",
               "[Language]\r\nLanguage=" + kGbkName + "\r\n[String]\r\nIDD129_Title=" + kGbkTitle + "\r\n");
  }

  static wxString Label(wxWindow* dialog, int id) {
    wxWindow* w = dialog->FindWindow(id);
    return w != nullptr ? w->GetLabel() : wxString("<none>");
  }

  TempFolder dir_;
  // Declared after dir_ and therefore destroyed before it, while the folder still exists.
  ScopedEnv env_;
};

TEST_F(LoginWindowTest, ShowsTranslatedTextsAndFollowsTheLanguageChoice) {
  SelectClientLanguage("");
  auto* dialog = new CLoginDlg(nullptr, 0);
  dialog->Show();
  EXPECT_EQ(dialog->GetTitle(), "Anmeldung");
  EXPECT_EQ(Label(dialog, CLoginDlg::kIdNameLabel), "Benutzer:");
  EXPECT_EQ(Label(dialog, CLoginDlg::kIdPasswordLabel), "Kennwort:");
  EXPECT_EQ(Label(dialog, wxID_OK), "Weiter");
  EXPECT_EQ(Label(dialog, wxID_CANCEL), "Abbrechen");

  auto* choice = dynamic_cast<wxChoice*>(dialog->FindWindow(CLoginDlg::kIdLanguage));
  ASSERT_NE(choice, nullptr);
  EXPECT_TRUE(choice->IsShown());
  ASSERT_EQ(choice->GetCount(), 2u);
  EXPECT_EQ(choice->GetStringSelection(), "Testish");
  // The same two characters as kGbkName, here in UTF-8: finding them shows that the name was
  // converted from code page 936 on its way into the list.
  const int chinese = choice->FindString(wxString::FromUTF8("\xE4\xB8\xAD\xE6\x96\x87"));
  ASSERT_NE(chinese, wxNOT_FOUND);
  choice->SetSelection(chinese);
  // SetSelection sends no event in wxWidgets, so the test builds the one a user's pick would
  // cause. The dialog's texts would not change without it.
  wxCommandEvent picked(wxEVT_CHOICE, choice->GetId());
  picked.SetEventObject(choice);
  picked.SetInt(chinese);
  choice->GetEventHandler()->ProcessEvent(picked);
  EXPECT_EQ(dialog->GetTitle(), wxString::FromUTF8("\xE7\x99\xBB\xE5\xBD\x95"));
  EXPECT_EQ(LanguageFilePath(), dir_ / "program/Language/zh.ini");
  EXPECT_EQ(Label(dialog, CLoginDlg::kIdNameLabel), "Benutzer:");  // no key: the text stays
  dialog->Destroy();

  SelectClientLanguage("");
  // With 1 as the second argument the language controls still exist but are hidden; with 0 above,
  // the choice was shown.
  auto* quiet = new CLoginDlg(nullptr, 1);
  EXPECT_FALSE(quiet->FindWindow(CLoginDlg::kIdLanguage)->IsShown());
  EXPECT_FALSE(quiet->FindWindow(CLoginDlg::kIdLanguageLabel)->IsShown());
  quiet->Destroy();
}

// The login's user interface with message boxes recorded instead of shown.
class RecordingLoginUi : public WxLoginUi {
 public:
  void ShowMessage(const LangText& text, const std::string& caption) override {
    // Recorded as caption, colon and text, for example "OMRA: Falsch". Nothing waits here for a
    // click, so the start-up runs on by itself.
    messages.push_back(caption + ": " + text.Utf8());
  }
  std::vector<std::string> messages;
};

// Once the login dialog is on screen: checks it, types into it, presses
// Enter in the name edit (which must not close it) and then OK.
void TypeIntoLoginDialog(const wxString& name, const wxString& password, std::vector<wxString>* seen_titles,
                         int tries = 200) {
  // Queued, not run at once: the caller goes on to the start-up, whose modal dialog runs the event
  // loop that calls this. Everything is captured by value because the function has returned by
  // then; only the vector behind seen_titles must outlive the call.
  wxTheApp->CallAfter([=] {
    CLoginDlg* dialog = nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
      // The modal test skips login dialogs that are merely shown or that still await their
      // deletion after Destroy.
      if (auto* d = dynamic_cast<CLoginDlg*>(w); d != nullptr && d->IsModal()) dialog = d;
    }
    if (dialog == nullptr) {
      // Looks again on a later round of the event loop. Counting down from 200 to 0 gives at most
      // 201 looks, so a dialog that never comes cannot keep this going forever.
      if (tries > 0) TypeIntoLoginDialog(name, password, seen_titles, tries - 1);
      return;
    }
    seen_titles->push_back(dialog->GetTitle());
    auto* name_edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CLoginDlg::kIdName));
    auto* password_edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(CLoginDlg::kIdPassword));
    name_edit->ChangeValue(name);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, name_edit->GetId());
    enter.SetEventObject(name_edit);
    name_edit->GetEventHandler()->ProcessEvent(enter);
    if (!dialog->IsModal()) return;  // Enter closed it: the test fails below
    password_edit->ChangeValue(password);
    PressButton(dialog, wxID_OK);
  });
}

TEST_F(LoginWindowTest, StartUpRefusesAWrongPasswordAndTakesTheRightOne) {
  {
    CRegistry reg;
    reg.SetRootKey(RegKey::LocalMachine());
    ASSERT_TRUE(reg.Open(kAccountKey, true));
    // Accounts are numbered from 1, so a count of 1 goes with User1, Passwd1 and Level1.
    reg.WriteDword("UserCount", 1);
    reg.WriteString("User1", "admin");
    reg.WriteString("Passwd1", HashPassword("s3cret", 1000));
    reg.WriteDword("Level1", 2);
  }
  const std::string no_legacy = dir_ / "none.ini";
  std::vector<wxString> titles;

  RecordingLoginUi wrong;
  // Must come before the start-up call, which does not return until the dialog has been answered.
  TypeIntoLoginDialog("admin", "guess", &titles);
  EXPECT_FALSE(StartUpBeforeWindows(wrong, no_legacy));
  // One wrong password gives exactly one message and ends the start-up; the dialog is not offered
  // a second time.
  EXPECT_EQ(wrong.messages, (std::vector<std::string>{"OMRA: Falsch"}));
  EXPECT_EQ(Shell().operator_level, 0) << "nobody logged in";
  EXPECT_EQ(Shell().operator_name, "");

  RecordingLoginUi right;
  TypeIntoLoginDialog("admin", "s3cret", &titles);
  EXPECT_TRUE(StartUpBeforeWindows(right, no_legacy));
  // A successful login opens no message box, although the language file has a greeting for it.
  EXPECT_TRUE(right.messages.empty());
  EXPECT_EQ(Shell().operator_name, "admin");
  EXPECT_EQ(Shell().operator_level, 2);
  // A title is added only when a modal login dialog was found, so two entries prove that both runs
  // really showed one.
  EXPECT_EQ(titles, (std::vector<wxString>{"Anmeldung", "Anmeldung"}));

}

TEST_F(LoginWindowTest, AboutBoxFollowsTheEdition) {
  // Replaces the fixture's file, so the language has to be selected again before the new texts
  // count.
  write_file(dir_ / "program/Language/testish.ini", "[Language]\r\nLanguage=Testish\r\n[String]\r\n"
                                                    "IDS_VERSION=Version 1\r\nIDS_TESSAN_VERSION=Version T\r\n");
  ASSERT_TRUE(SelectClientLanguage(""));
  struct Case {
    const char* key;
    const char* title;
    const char* version;
  };
  // The first two editions share title and version text. Marrowby's version is in neither language
  // key, and Tessan takes its own key, IDS_TESSAN_VERSION.
  for (const Case& c : {Case{"OEM", "About Sandrel", "Version 1"}, Case{"Ferncot", "About Sandrel", "Version 1"},
                        Case{"Marrowby", "About Marrowby 4", "Marrowby 4 V2.21"},
                        Case{"Tessan", "About TAL-OREN", "Version T"}}) {
    SCOPED_TRACE(c.key);
    Shell().edition_key = c.key;
    auto* about = new CAboutDlg(nullptr);
    EXPECT_EQ(about->GetTitle(), c.title);
    EXPECT_EQ(Label(about, CAboutDlg::kIdVersion), c.version);
    EXPECT_EQ(Label(about, CAboutDlg::kIdLibraryVersion), NET_DVR_Get_VersionNumber());
    about->Destroy();
  }
}

TEST_F(LoginWindowTest, IdleTimeGrowsWithoutInput) {
  const int64_t before = plat::idle_milliseconds();
  wxMilliSleep(60);
  const int64_t after = plat::idle_milliseconds();
  EXPECT_GE(before, 0);
  // Asks for only 20 of the 60 ms slept, leaving room for a coarse clock: from 100, a reading of
  // 120 is enough. Real input during the sleep would reset the count and fail the test.
  EXPECT_GE(after, before + 20);
}

TEST_F(LoginWindowTest, MessageCaptionsAndTheFrameClose) {
  write_file(dir_ / "program/Copyright.ini", "[Setting]\r\nCopyright=Tessan\r\n");
  write_file(dir_ / "program/Language/testish.ini",
             "[Language]\r\nLanguage=Testish\r\n[String]\r\nIDS_System_CloseOK=Closed\r\n");
  ASSERT_TRUE(SelectClientLanguage(""));
  Shell().documents_folder = dir_ / "home/";
  Shell().operator_name = "admin";
  Shell().edition_key = "Tessan";
  std::filesystem::create_directories(SysConfigFolder());
  // Before the main window exists a message box has the edition's caption.
  UseEditionCaption();
  EXPECT_EQ(AppMessageCaption(), "TAL-OREN");
  auto* frame = new CMainFrame(MakeClientFeatures());
  ASSERT_TRUE(frame->CreateFrame());
  SetAppMainWindow(frame);
  EXPECT_EQ(AppMessageCaption(), "TAL-OREN");  // the frame's title
  // The edition's caption and the frame's first title are the same text, so only a new title shows
  // that the caption now comes from the frame.
  frame->SetTitle("Renamed");
  EXPECT_EQ(AppMessageCaption(), "Renamed");
  frame->Close();
  // The main window is forgotten as soon as the frame closes, while the frame object itself lives
  // on until idle time.
  EXPECT_EQ(AppMainWindow(), nullptr);
  wxTheApp->ProcessIdle();  // destroys the frame
  const CIniFile log(OperLogFile());
  // The close writes a single entry; "sum" holds the number of entries, and their keys count from
  // 1.
  EXPECT_EQ(log.GetInt("OPERATE LOG", "sum", 0), 1);
  EXPECT_NE(log.GetString("OPERATE LOG", "1", "").find("admin\xA1\xEC\xA1\xEC"), std::string::npos);
  EXPECT_NE(log.GetString("OPERATE LOG", "1", "").find("Closed\xA1\xEC"), std::string::npos);
}

}  // namespace
