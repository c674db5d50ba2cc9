// The other-settings page and the storage page as an operator uses them,
// under Xvfb with real X input: the options loaded from the files when the
// frame is made, each control writing its key and setting what it governs
// (the automatic login and copy flags, the live view's protocol, the port
// start-up reads, the backup root, the idle time that locks the session),
// the refused texts and port, a stored AlarmRecordTime out of its range;
// the storage page's file systems and the backup choice. What the automatic
// login does with an added recorder is in RecorderListWindowTest.cpp.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/app/ClientFeatures.h"
#include "client/settings/LocalSetDlg.h"
#include "client/settings/LocalTabOtherDlg.h"
#include "client/shell/AppValues.h"
#include "client/shell/BackupFolder.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"
#include "client/unreached/BackupDrives.h"
#include "client/unreached/LocalTabImageStorageDlg.h"
#include "platform/IniFile.h"
#include "support/FaultyFolders.h"
#include "support/TempFolders.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

using Page = CLocalTabOtherDlg;

std::string Utf8(const wxString& s) { return s.utf8_string(); }

// The toolkit's folder chooser (the folder browser) on the screen.
GtkWidget* ShownFolderChooser() {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) found = widget;
  }
  g_list_free(windows);
  return found;
}

// Cancels a folder chooser still open when the time is up, so that a
// failing test does not wait in it.
class ChooserGuard : public wxTimer {
 public:
  explicit ChooserGuard(std::chrono::milliseconds limit) { StartOnce(static_cast<int>(limit.count())); }
  void Notify() override {
    if (GtkWidget* chooser = ShownFolderChooser()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  }
};

int OtherSetInt(const char* key, int default_value = -1) {
  return CIniFile(OtherSetPath()).GetInt(key, key, default_value);
}

class OtherSettingsWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    ASSERT_TRUE(input_.ok());
    testsupport::UsePrivateUserFolders(env_, dir_);
    // The folder chooser keeps its own settings in memory (no desktop
    // settings service here).
    env_.set("GSETTINGS_BACKEND", "memory");
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    Shell().net_display_path = SysConfigFile("Net_Display.ini");
    Shell().operator_name = "admin";
    Shell().operator_level = 1;
  }
  void TearDown() override {
    if (frame_ != nullptr) {
      frame_->Close(true);
      frame_ = nullptr;
      PumpFor(20ms);
    }
    SetLanguageFilePath("");
  }

  // The frame (which loads the options), and the other-settings tab shown
  // by a click.
  Page* OpenOtherPage() {
    frame_ = new CMainFrame(MakeClientFeatures());
    EXPECT_TRUE(frame_->CreateFrame());
    SetAppMainWindow(frame_);
    auto* settings = Panes().Find<CLocalSetDlg>();
    if (settings == nullptr || settings->OtherPage() == nullptr) return nullptr;
    wxCommandEvent command(wxEVT_MENU, MenuItemId(kCmdLocalSet));
    frame_->GetEventHandler()->ProcessEvent(command);
    EXPECT_TRUE(PumpUntil([&] { return settings->IsShownOnScreen(); }));
    CTabSheet* tabs = settings->Tabs();
    const int last = static_cast<int>(tabs->GetPageCount()) - 1;
    EXPECT_EQ(tabs->PageWindow(last), settings->OtherPage());
    ClickAt(TabPoint(tabs, last));
    EXPECT_TRUE(PumpUntil([&] { return settings->OtherPage()->IsShownOnScreen(); }));
    PumpFor(50ms);
    return settings->OtherPage();
  }

  void ClickAt(const wxPoint& at) {
    input_.MoveTo(at + wxPoint(1, 0));
    PumpFor(30ms);
    input_.Click(at);
  }
  void Run(InputScript& script) {
    script.Run();
    ASSERT_TRUE(PumpUntil([&] { return script.done(); }, 40s));
    ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  }

  // Steps: a click into the edit, then a triple click that selects its
  // whole text, replaced by the text; waits until the edit holds it.
  static void Replace(InputScript& script, XInput& input, wxTextCtrl* edit, const std::string& text) {
    script.Click([edit] { return edit; })
        .Then([edit] { return edit->HasFocus(); },
              [&input, edit] {
                const wxPoint at = input.Spot(edit);
                input.DoubleClick(at);
                input.Click(at);
              })
        .Then([edit] { return edit->GetStringSelection() == edit->GetValue(); },
              [&input, text] { input.Type(text); })
        .Then([edit, text] { return Utf8(edit->GetValue()) == text; }, [] {});
  }

  static wxTextCtrl* Edit(Page* page, int id) { return static_cast<wxTextCtrl*>(page->FindWindow(id)); }
  static wxCheckBox* Check(Page* page, int id) { return static_cast<wxCheckBox*>(page->FindWindow(id)); }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  CMainFrame* frame_ = nullptr;
  int waits_ = 0;  // ticks of a script's waits
};

TEST_F(OtherSettingsWindow, TheOptionsComeFromTheFilesAndEachControlWritesItsKey) {
  // Keys written by hand in capitals; no backup root yet.
  write_file(OtherSetPath(),
             "[AUTOLOGOUTTIME]\r\nAUTOLOGOUTTIME=900\r\n[COMMPROTOCOL]\r\nCOMMPROTOCOL=1\r\n"
             "[CHECKAUTOLOGIN]\r\nCHECKAUTOLOGIN=1\r\n[COMMPORT]\r\nCOMMPORT=9100\r\n");
  Page* page = OpenOtherPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Shell().auto_logout_time, 900);
  EXPECT_EQ(Shell().comm_protocol, 1);
  EXPECT_TRUE(Shell().check_auto_login);
  EXPECT_FALSE(Shell().check_auto_backup);
  EXPECT_EQ(Shell().backup_path, dir_ / "home") << "the documents folder";
  EXPECT_EQ(Utf8(Edit(page, Page::kIdBackupPath)->GetValue()), dir_ / "home");
  EXPECT_EQ(Utf8(Edit(page, Page::kIdAutoLogoutTime)->GetValue()), "900");
  EXPECT_EQ(Utf8(Edit(page, Page::kIdCommPort)->GetValue()), "9100");
  auto* protocol = static_cast<wxChoice*>(page->FindWindow(Page::kIdCommProtocol));
  EXPECT_EQ(protocol->GetSelection(), 1);
  EXPECT_TRUE(Check(page, Page::kIdCheckAutoLogin)->GetValue());
  EXPECT_TRUE(Check(page, Page::kIdShowLoginDialog)->GetValue()) << "IsShowLoginDialog's default";
  for (int hidden : {Page::kIdOsd, Page::kIdCapturePath, Page::kIdAutoBackup, Page::kIdTimeInterval,
                     Page::kIdAlarmRecordTime, Page::kIdAlarmOpenImage}) {
    EXPECT_FALSE(page->FindWindow(hidden)->IsShown()) << hidden;
  }

  // The check boxes: each click writes its key and sets its option.
  input_.Click(Check(page, Page::kIdCheckAutoBackup));
  ASSERT_TRUE(PumpUntil([] { return OtherSetInt("CheckAutoBackup") == 1; }));
  EXPECT_TRUE(Shell().check_auto_backup);
  input_.Click(Check(page, Page::kIdCheckAutoLogin));
  ASSERT_TRUE(PumpUntil([] { return OtherSetInt("CheckAutoLogin") == 0; }));
  EXPECT_FALSE(Shell().check_auto_login);
  input_.Click(Check(page, Page::kIdShowLoginDialog));
  ASSERT_TRUE(PumpUntil([] { return CIniFile(OtherSetPath()).GetInt("Setting", "IsShowLoginDialog", -1) == 0; }));

  // The protocol: UDP from the drop-down list; the next live channel opens
  // with its link mode (LiveView.h).
  {
    PopupAnswer menu(input_, {"Up", "Return"});
    input_.Click(protocol);
    ASSERT_TRUE(PumpUntil([&] { return protocol->GetSelection() == 0; }));
  }
  ASSERT_TRUE(PumpUntil([] { return OtherSetInt("CommProtocol") == 0; }));
  EXPECT_EQ(Shell().comm_protocol, 0);

  // The port: outside 1 to 65535 refused with a message and not written;
  // 7000 written, with the message that it counts from the next start.
  InputScript port(input_);
  Replace(port, input_, Edit(page, Page::kIdCommPort), "70000");
  port.Click([page] { return page->FindWindow(Page::kIdCommPortApply); }).AnswerMessage();
  Replace(port, input_, Edit(page, Page::kIdCommPort), "7000");
  port.Click([page] { return page->FindWindow(Page::kIdCommPortApply); }).AnswerMessage();
  Run(port);
  EXPECT_EQ(port.messages(),
            (std::vector<std::string>{Utf8(ToUi(FormatLangText(LoadLangString("IDS_CommPort_Range"), {1, 65535}))),
                                      Utf8(LangUi("IDS_ResetSoftware"))}));
  EXPECT_EQ(OtherSetInt("CommPort"), 7000);
  EXPECT_EQ(ReadCommPort(), 7000) << "what start-up hands the library";

  // The server address: written, taken at the next start.
  InputScript server(input_);
  server.TypeInto([page] { return page->FindWindow(Page::kIdServer); }, "relay.example")
      .Click([page] { return page->FindWindow(Page::kIdServerApply); });
  Run(server);
  ASSERT_TRUE(PumpUntil([] { return CIniFile(OtherSetPath()).GetString("ServerIP", "ServerIP", "") == "relay.example"; }));

  // The backup folder, chosen in the folder browser by typing its path.
  const std::string backup = dir_ / "Backup_Root";
  std::filesystem::create_directories(backup);
  ChooserGuard guard(30s);
  InputScript browse(input_);
  browse.Click([page] { return page->FindWindow(Page::kIdBackupBrowse); })
      .Then([] { return ShownFolderChooser() != nullptr; },
            [this] {
              // The keyboard goes to the chooser, as a window manager gives
              // it a new window's focus.
              GtkWidget* chooser = ShownFolderChooser();
              gint x = 0, y = 0;
              gdk_window_get_origin(gtk_widget_get_window(chooser), &x, &y);
              input_.FocusTopLevelAt(wxPoint(x + gtk_widget_get_allocated_width(chooser) / 2,
                                             y + gtk_widget_get_allocated_height(chooser) / 2));
            })
      // A "/" opens the chooser's location field; the path goes there.
      .Then([this] { return ++waits_ > 20; }, [this] { input_.Type("/"); })
      .Then([this] { return ++waits_ > 50; }, [this, backup] { input_.Type(backup.substr(1) + "/"); })
      .Then([this] { return ++waits_ > 80; }, [this] { input_.Key("Return"); })
      .Then([] { return ShownFolderChooser() == nullptr; }, [] {});
  Run(browse);
  EXPECT_EQ(Shell().backup_path, backup);
  EXPECT_EQ(Utf8(Edit(page, Page::kIdBackupPath)->GetValue()), backup);
  EXPECT_EQ(CIniFile(Shell().net_display_path).GetString("Setting", "BackupPath", ""), backup);

  // The idle time: the whole text replaced by 3, then 30 typed; emptied, it
  // is refused and keeps 30; then 2, and two idle seconds lock the session.
  wxTextCtrl* idle = Edit(page, Page::kIdAutoLogoutTime);
  InputScript logout(input_);
  Replace(logout, input_, idle, "3");
  logout.Then([] { return OtherSetInt("AutoLogoutTime") == 3 && Shell().auto_logout_time == 3; },
              [this] { input_.Type("0"); })
      .Then([idle] { return idle->GetValue() == "30"; }, [] {})
      .Then([] { return OtherSetInt("AutoLogoutTime") == 30 && Shell().auto_logout_time == 30; },
            [this] { input_.Key("BackSpace"); })
      .Then([idle] { return idle->GetValue() == "3"; }, [this] { input_.Key("BackSpace"); })
      .AnswerMessage()
      .Then([idle] { return idle->GetValue().empty(); }, [] {});
  Run(logout);
  EXPECT_EQ(logout.messages(), (std::vector<std::string>{Utf8(LangUi("IDS_EnterInteger"))}));
  EXPECT_EQ(OtherSetInt("AutoLogoutTime"), 3) << "the last value written again";
  EXPECT_EQ(Shell().auto_logout_time, 3);
  EXPECT_EQ(Shell().session_locked, 0);
  InputScript two(input_);
  two.TypeInto([idle] { return idle; }, "2");
  Run(two);
  EXPECT_EQ(OtherSetInt("AutoLogoutTime"), 2);
  ASSERT_TRUE(PumpUntil([] { return Shell().session_locked == 1; }, 20s)) << "the idle lock";
  EXPECT_FALSE(frame_->GetMenuBar()->FindItem(MenuItemId(kCmdLocalSet))->IsEnabled());
}

TEST_F(OtherSettingsWindow, AStoredAlarmRecordTimeAbove60IsRefusedAtTheFirstAction) {
  write_file(OtherSetPath(), "[AlarmRecordTime]\r\nAlarmRecordTime=75\r\n[CommPort]\r\nCommPort=9100\r\n");
  Shell().auto_logout_time = 1;  // loaded again from the file
  Page* page = OpenOtherPage();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(ShownMessageBox(nullptr, nullptr)) << "shown without complaint at start";
  EXPECT_EQ(page->Fields().alarm_record_time, 75);
  EXPECT_EQ(Shell().auto_logout_time, 600) << "the default, with no key";

  // Ticking automatic login: the range message; the fields bound after it
  // keep their values, so the click writes the old value of its key.
  InputScript tick(input_);
  tick.Click([page] { return page->FindWindow(Page::kIdCheckAutoLogin); }).AnswerMessage();
  Run(tick);
  EXPECT_EQ(tick.messages(),
            (std::vector<std::string>{Utf8(ToUi(FormatLangText(LoadLangString("IDS_EnterIntegerRange"), {0, 60})))}));
  EXPECT_TRUE(Check(page, Page::kIdCheckAutoLogin)->GetValue());
  EXPECT_EQ(OtherSetInt("CheckAutoLogin"), 0);
  EXPECT_FALSE(Shell().check_auto_login);

  // The same with a new idle time: its old value is written again, and
  // the idle lock keeps it.
  InputScript idle(input_);
  Replace(idle, input_, Edit(page, Page::kIdAutoLogoutTime), "5");
  idle.AnswerMessage();
  Run(idle);
  ASSERT_EQ(idle.messages().size(), 1u);
  EXPECT_EQ(OtherSetInt("AutoLogoutTime"), 600);
  EXPECT_EQ(Shell().auto_logout_time, 600);
  EXPECT_EQ(page->Fields().comm_port, 9100) << "the port's field was not read either";
}

// With the settings folder read-only, a control's key cannot be written:
// the page says so, naming the file, for a check box and for a text alike.
TEST_F(OtherSettingsWindow, AKeyThatCannotBeWrittenIsShownWithItsFile) {
  Page* page = OpenOtherPage();
  ASSERT_NE(page, nullptr);
  const std::string file = OtherSetPath();
  const bool automatic = Check(page, Page::kIdCheckAutoLogin)->GetValue();
  testsupport::ReadOnlyFolder read_only(std::filesystem::path(file).parent_path().string());
  ASSERT_TRUE(read_only.ok()) << read_only.failure();
  InputScript script(input_);
  script.Click([page] { return page->FindWindow(Page::kIdCheckAutoLogin); })
      .AnswerMessage()
      .Click([page] { return page->FindWindow(Page::kIdServerApply); })
      .AnswerMessage();
  Run(script);
  const std::string message = Utf8(LangUi("IDS_Other_NotSaved")) + "\n" + file;
  EXPECT_EQ(script.messages(), (std::vector<std::string>{message, message}));
  EXPECT_EQ(OtherSetInt("CheckAutoLogin", automatic ? 1 : 0), automatic ? 1 : 0) << "the file as it was";
}

// A backup folder that is set but missing: the documents folder serves,
// and the operator is told once.
TEST_F(OtherSettingsWindow, AMissingBackupFolderIsToldOnce) {
  ASSERT_NE(OpenOtherPage(), nullptr);
  const std::string missing = dir_.path() + "unplugged/backup";
  Shell().backup_path = missing;
  const std::string used = BackupRoot();
  EXPECT_NE(used, missing);
  EXPECT_EQ(BackupRoot(), used);
  InputScript script(input_);
  script.AnswerMessage();
  Run(script);
  const LangText told = FormatLangText(LoadLangString("IDS_Other_BackupPathMissing"),
                                       {LangText{missing, plat::TextCode::Utf8}, LangText{used, plat::TextCode::Utf8}});
  EXPECT_EQ(script.messages(), std::vector<std::string>{Utf8(ToUi(told))});
  MakeBackupFolder("Image");
  PumpFor(200ms);
  EXPECT_FALSE(ShownMessageBox(nullptr, nullptr)) << "told once";
}

TEST_F(OtherSettingsWindow, TheStoragePageListsTheFileSystemsAndKeepsTheChoice) {
  const auto mounted = ListMountedFileSystems();
  ASSERT_TRUE(mounted && !mounted->empty());
  const std::string first = mounted->front().mount_point;
  ASSERT_TRUE(WriteBackupDrives({first}));

  auto* frame = new wxFrame(nullptr, wxID_ANY, "storage", wxPoint(0, 0), wxSize(900, 400));
  auto* page = new CLocalTabImageStorageDlg(frame);
  frame->Show();
  struct Close {
    wxFrame* frame;
    ~Close() { frame->Destroy(); }
  } close{frame};
  wxListCtrl* choice = page->ChoiceList();
  wxListCtrl* space = page->SpaceList();
  ASSERT_TRUE(PumpUntil([&] { return choice->IsShownOnScreen(); }));
  ASSERT_EQ(choice->GetItemCount(), static_cast<int>(page->FileSystems().size()));
  ASSERT_GT(choice->GetItemCount(), 0);
  EXPECT_EQ(Utf8(choice->GetItemText(0)), page->FileSystems()[0].mount_point);
  EXPECT_TRUE(choice->IsItemChecked(0)) << "the stored choice";
  EXPECT_EQ(page->CurrentDrive(), first);
  wxListItem row;
  row.SetId(0);
  row.SetMask(wxLIST_MASK_IMAGE | wxLIST_MASK_TEXT);
  ASSERT_TRUE(space->GetItem(row));
  EXPECT_EQ(row.GetImage(), 0) << "the current backup drive";
  const std::string text = Utf8(row.GetText());
  EXPECT_EQ(text.rfind("   " + first + ": " + Utf8(LangUi("IDS_Rest")) + ":", 0), 0u) << text;
  EXPECT_NE(text.find(Utf8(LangUi("IDS_Total")) + ":"), std::string::npos) << text;

  // Unticked by a click on its box: Set says none is chosen and stores
  // none; ticked again, it is stored.
  const auto box = [&](long index) {
    wxRect r;
    choice->GetItemRect(index, r);
    return choice->ClientToScreen(wxPoint(r.x + 8, r.y + r.height / 2));
  };
  ClickAt(box(0));
  ASSERT_TRUE(PumpUntil([&] { return !choice->IsItemChecked(0); }));
  InputScript none(input_);
  none.Click([page] { return page->FindWindow(CLocalTabImageStorageDlg::kIdSet); }).AnswerMessage();
  Run(none);
  EXPECT_EQ(none.messages(), (std::vector<std::string>{Utf8(LangUi("IDS_NotSelectDrive"))}));
  EXPECT_TRUE(ReadBackupDrives().empty());
  EXPECT_EQ(CIniFile(BackupSetupPath()).GetString("Drive", "BackupDrive", "?"), "");

  ClickAt(box(0));
  ASSERT_TRUE(PumpUntil([&] { return choice->IsItemChecked(0); }));
  input_.Click(page->FindWindow(CLocalTabImageStorageDlg::kIdSet));
  ASSERT_TRUE(PumpUntil([&] { return !ReadBackupDrives().empty(); }));
  EXPECT_EQ(ReadBackupDrives(), (std::vector<std::string>{first}));
}

}  // namespace
