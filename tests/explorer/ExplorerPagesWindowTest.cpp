// The explorer's log page, file check and snapshot preview in their main
// dialog, which this test program hosts (its own frame; the explorer and
// device libraries linked in statically, so the test reaches the main
// dialog's entry points). Under Xvfb with real X input: the log page of a
// record folder reads the folder's two logs when its tab is clicked,
// filters them and plays from an entry's time; beside the client it reads
// a logged-in recorder's logs from its share (smbd) and exports them; an
// imported log; the check of a sound and of a damaged record file; the
// snapshot preview's picture, Save As and Close; and printing on the
// default printer of a private CUPS server, or the message that there is
// none.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <arpa/inet.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <optional>

#include "explorer/main/FileCheckDlg.h"
#include "explorer/main/MainDialog.h"
#include "explorer/main/SnapshotPreviewDlg.h"
#include "explorer/pages/LogDlg.h"
#include "mirketdll/MirketDll.h"
#include "platform/IniFile.h"
#include "solbrin/NetDvr.h"
#include "support/ChildProcess.h"
#include "support/ScreenPixels.h"
#include "support/ServerProcess.h"
#include "support/FaultyFolders.h"
#include "support/SmbServer.h"
#include "support/TempFolders.h"
#include "support/WholeTexts.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "ui/widgets/UiText.h"
#include "ui/widgets/SnapshotPrint.h"
#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"
#include "ui/widgets/RecordChoiceDlgs.h"
#include "ui/core/NetDvrList.h"
#include "ui/core/OperLogFile.h"
#include "ui/widgets/SortListCtrl.h"
#include "support/TestPaths.h"
#include "support/OfflineNote.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

namespace fs = std::filesystem;

// kTabs is the window id under which ClickTab looks for the explorer's notebook. Tab indexes count
// from 0, so kLogTab is the second tab, and a test leaves the log page by clicking index 0.
constexpr int kTabs = 8007, kLogTab = 1;

// GetItemRect answers in the list's client coordinates, while the X input needs screen ones. The
// width is cut to the client area because a row can be wider than the list shows. A row without a
// rectangle gives an empty one, which callers test by its height or IsEmpty.
wxRect RowOnScreen(wxListCtrl* list, long row) {
  wxRect r;
  if (!list->GetItemRect(row, r)) return {};
  r.width = std::min(r.width, list->GetClientSize().x);
  return wxRect(list->ClientToScreen(r.GetPosition()), r.GetSize());
}

// Reads the cells from the top row down, so a comparison with a literal vector checks the row
// order as well as the texts.
std::vector<std::string> Column(const CSortListCtrl* list, int column) {
  std::vector<std::string> out;
  for (long i = 0; i < list->GetItemCount(); ++i) out.push_back(list->CellText(i, column).utf8_string());
  return out;
}

std::vector<std::string> Items(const wxChoice* choice) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < choice->GetCount(); ++i) out.push_back(choice->GetString(i).utf8_string());
  return out;
}

// Takes the month as people write it: 2024, 5, 1 becomes tm_year 124 and tm_mon 4. The -1 in
// tm_isdst lets mktime decide about summer time itself, so the result follows the time zone the
// test runs in.
std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// A recorder's two logs.
const std::string kDvrLog = fixture::log_line("Alarm", 2024, 5, 1, 8, 10, 0, "motion on camera 2") + "\r\n" +
                            fixture::log_line("Error", 2024, 5, 2, 9, 0, 0, "disk slow") + "\r\n" +
                            fixture::log_line("System", 2024, 5, 7, 10, 0, 0, "restart") + "\r\n";
// This entry is earlier than the ones in kDvrLog but stands in the second log. A list sorted by
// time therefore begins with it, while a list in the logs' order puts it last, and the tests tell
// the two apart by that.
const std::string kBackupLog = fixture::log_line("Operation", 2024, 5, 1, 7, 0, 0, "login admin") + "\r\n";

// Gives each test a temporary folder as home, an English interface, a host frame and real X input.
// A test first puts its files in place and then calls OpenExplorer, which tells the new main
// dialog from older windows by the set before_. TearDown uses the same set to find the dialog
// again.
class ExplorerPagesWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok() && screen_.ok(), "cannot be opened or has no XTest extension");
    offline_note_.emplace(ExplorerOfflineNote());  // the map's note at the first position played
    // Home, settings and program folder all lie under dir_, so what a test prepares in home/SDFile
    // is what the explorer finds, and OperLog reads the log back from the same place.
    env_.set("HOME", dir_.path() + "home");
    env_.set("XDG_CONFIG_HOME", dir_.path() + "config");
    env_.set("PELMORA_PROGRAM_DIR", dir_.path() + "host");
    env_.set("GSETTINGS_BACKEND", "memory");  // the file chooser's settings stay in the process
    env_.set("SOLBRIN_BIND_ADDRESS", "127.0.0.1");  // beside the simulated recorder on 127.0.0.2
    fs::create_directories(dir_.path() + "host/PlayerLanguage");
    // The tests compare literal English texts such as "4 entries listed", so the language is fixed
    // here and its text file is copied from the source tree before an explorer is opened.
    write_file(dir_.path() + "host/Language.ini", "[Language]\r\nLanguage=English\r\n");
    write_file(dir_.path() + "host/PlayerLanguage/English.ini",
               read_file(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini"));
    // Display.ini and NetDvrList.ini are put in this folder by the tests before the explorer
    // opens, and OperLog.ini is read from it afterwards.
    fs::create_directories(dir_.path() + "home/SDFile/SysConfig");
    host_ = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1100, 760));
    // As the only child of a wxFrame the panel is stretched over the whole client area. The frame
    // owns it and deletes it.
    new wxPanel(host_);
    host_->Show();
    ASSERT_TRUE(PumpUntil([&] { return host_->IsShownOnScreen(); }));
    // Taken once the host is shown, so that the host itself is in the set and only windows opened
    // later count as new.
    for (wxWindow* w : wxTopLevelWindows) before_.insert(w);
  }
  // Runs even when SetUp was skipped or failed, as gtest calls it in both cases. The pointer goes
  // to the corner and open message boxes are closed first; then the explorer goes before the host
  // it was shown over.
  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    CloseMessageBoxes();
    // Destroy on a top-level window only queues it for deletion in idle time, so the list being
    // walked here keeps its entries during the loop.
    for (wxWindow* w : wxTopLevelWindows) {
      if (before_.count(w) == 0 && dynamic_cast<CMainDialog*>(w) != nullptr) w->Destroy();
    }
    // Still null when SetUp ended before the frame was made.
    if (host_ != nullptr) host_->Destroy();
    // Lets the event loop go idle, which is when the queued windows are really deleted, before the
    // next test records its own set of windows.
    PumpFor(50ms);
  }

  // The explorer shown over the host in the mode, set up with its pages.
  CMainDialog* OpenExplorer(int mode) {
    // The tests over a folder pass mode 1, the one beside the client passes 0. A null result means
    // that no new main dialog appeared before the wait ran out.
    MIRKETDLL_Init(mode, nullptr);
    MIRKETDLL_ShowWindow(host_);
    CMainDialog* found = nullptr;
    // The window list is searched anew on every poll, since the dialog may appear later than the
    // call above returns. Being on screen is not enough: SetUpDone must hold too, because the
    // tests go straight to the pages.
    PumpUntil([&] {
      for (wxWindow* w : wxTopLevelWindows) {
        if (before_.count(w) == 0 && dynamic_cast<CMainDialog*>(w) != nullptr) found = static_cast<CMainDialog*>(w);
      }
      return found != nullptr && found->IsShownOnScreen() && found->SetUpDone();
    });
    return found;
  }
  // Clicks the tab with the real pointer instead of calling SetSelection, so the page change runs
  // through the same events as for a user. A failed ASSERT in a helper like this ends the helper
  // only; the test goes on after the call.
  void ClickTab(CMainDialog* explorer, int index) {
    auto* tabs = dynamic_cast<wxNotebook*>(explorer->FindWindow(kTabs));
    ASSERT_NE(tabs, nullptr);
    // TabPoint answers (-1, -1) when it has no point for the tab, and that must not be clicked.
    const wxPoint at = TabPoint(tabs, index);
    ASSERT_NE(at, wxPoint(-1, -1));
    input_.FocusTopLevelAt(at);
    input_.MoveTo(at);
    input_.Click(at);
    ASSERT_TRUE(PumpUntil([&] { return tabs->GetSelection() == index; }));
  }
  // Chooses an item of a drop-down list by keys in its pop-up.
  void ChooseItem(wxChoice* choice, std::vector<std::string> keys) {
    // The keys move from the item now chosen, not from the top: "Down", "Down", "Return" on the
    // first item takes the third, and the same number of "Up" keys leads back.
    const wxPoint at = choice->ClientToScreen(wxPoint(choice->GetSize().x / 2, choice->GetSize().y / 2));
    input_.HoverOver(choice, at);
    // Made before the click, so that it is already waiting with its keys when the pop-up opens.
    PopupAnswer menu(input_, std::move(keys));
    input_.Click(at);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
    // The keys being sent does not mean the pop-up has gone. Further input while it is still open
    // would land in it instead of in the page.
    ASSERT_TRUE(PumpUntil([&] { return input_.Popup().IsEmpty(); }));
  }
  // Clicks 60 pixels from the row's left edge at half its height. An empty rectangle means the row
  // has no place in the list, and then nothing is clicked.
  void DoubleClickRow(CSortListCtrl* list, long row) {
    const wxRect r = RowOnScreen(list, row);
    ASSERT_FALSE(r.IsEmpty());
    const wxPoint at(r.x + 60, r.y + r.height / 2);
    input_.HoverOver(list, at);
    input_.DoubleClick(at);
  }
  // Answers the toolkit's save chooser with a name typed over the one it
  // proposes (the chooser starts in the folder the dialog gave it).
  void SaveUnderName(InputScript& script, const std::string& name) {
    // The steps below run long after this function has returned, so what they share is held by
    // shared pointers and the name is captured by value. A local captured by reference would be
    // gone by then. The counter makes one step wait for 30 polls between the typed name and the
    // press of the button.
    auto where = std::make_shared<wxRect>();
    auto waited = std::make_shared<int>(0);
    script
        .Then([where] { return ShownFileChooser(where.get()); },
              [this, where] { input_.FocusTopLevelAt(wxPoint(where->x + where->width / 2, where->y + 8)); })
        .Then(
            [] {
              // Waits until the chooser has the focus and its entry can be read; keys sent earlier
              // would go to another window.
              bool focused = false;
              std::string text;
              return ShownFileChooser(nullptr, &focused) && focused && FileChooserEntryText(&text);
            },
            [this, name] {
              // End and 48 BackSpaces clear the proposed name, which must not be longer than that.
              // A name such as 20240501081500_.jpg has 19 characters; the surplus BackSpaces do
              // nothing in an empty entry.
              input_.Key("End");
              for (int i = 0; i < 48; ++i) input_.Key("BackSpace");
              input_.Type(name);
            })
        .Then(
            [name] {
              // Goes on only when the entry holds exactly the name, so that the button is not
              // pressed with half of it typed.
              std::string typed;
              return FileChooserEntryText(&typed) && typed == name;
            },
            [] {})
        .Then([waited] { return ++*waited >= 30; }, [] {})
        .Then(
            [] {
              wxPoint at;
              return FileChooserButton(true, &at);
            },
            [this] {
              // The button's place is asked for again, because the point found by the condition
              // was local to it.
              wxPoint at;
              FileChooserButton(true, &at);
              input_.MoveTo(at);
              input_.Click(at);
            })
        .Then([] { return !ShownFileChooser(nullptr); }, [] {});
  }
  static CSortListCtrl* List(CLogDlg* page) { return dynamic_cast<CSortListCtrl*>(page->FindWindow(CLogDlg::kList)); }
  // The status line's text (as one line).
  static wxString Status(CLogDlg* page) { return Unwrapped(page->FindWindow(CLogDlg::kStatus)->GetLabel()); }
  std::string OperLog() const { return read_file(dir_.path() + "home/SDFile/SysConfig/OperLog.ini"); }

  // Members are destroyed in reverse order, so the folder outlives the environment, the input and
  // the note declared after it.
  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  // Optional because it is made inside SetUp, after the checks for the toolkit and the X display,
  // and not together with the fixture.
  std::optional<PassingNote> offline_note_;
  ScreenPixels screen_;
  wxFrame* host_ = nullptr;
  // Holds bare addresses that are only compared, so a window in it may be long gone without harm.
  std::set<wxWindow*> before_;
};

// ---- The log page ----------------------------------------------------------------------------

TEST_F(ExplorerPagesWindow, TheLogTabListsTheFoldersLogsFiltersThemAndPlaysFromAnEntry) {
  // Two days of recordings with the card's two logs, remembered as the
  // source folder.
  const std::string records = dir_.path() + "records";
  // Two days give recordings on 2024-05-01 and 2024-05-02. The log's entry of 2024-05-07 thus
  // falls on a day without any, which the double click further down needs.
  fixture::TreeSpec spec;
  spec.days = 2;
  fixture::write_record_tree(records, spec);
  write_file(records + "/dvr.log", kDvrLog);
  write_file(records + "/dvrbak.log", kBackupLog);
  // Has to be there before OpenExplorer: the test chooses no folder by hand, yet expects the dates
  // and both log paths to come from this one.
  write_file(dir_.path() + "home/SDFile/SysConfig/Display.ini", "[Setting]\r\nBrowse Path=" + records + "\r\n");

  // The explorer over the host at its own size.
  host_->SetClientSize(CMainDialog::kClientWidth, CMainDialog::kClientHeight);
  CMainDialog* explorer = OpenExplorer(1);
  ASSERT_NE(explorer, nullptr);
  ASSERT_EQ(explorer->GetClientSize(), wxSize(CMainDialog::kClientWidth, CMainDialog::kClientHeight));
  auto* dates = dynamic_cast<wxChoice*>(explorer->FileListPage()->FindWindow(CTabFileListDlg::kDateList));
  ASSERT_TRUE(PumpUntil([&] { return dates->GetCount() == 2; }, 10s));
  CLogDlg* page = explorer->LogPage();
  ASSERT_NE(page, nullptr);
  // The paths are already set before the tab has been clicked; the entries are waited for only
  // after the click.
  EXPECT_EQ(page->LogPath1(), records + "/dvr.log");
  EXPECT_EQ(page->LogPath2(), records + "/dvrbak.log");

  ClickTab(explorer, kLogTab);
  CSortListCtrl* list = List(page);
  // Four rows are the three entries of dvr.log and the one of dvrbak.log. Busy is asked as well,
  // so that the checks below do not start while the logs are still being read.
  ASSERT_TRUE(PumpUntil([&] { return !page->Busy() && list->GetItemCount() == 4; }, 10s)) << list->GetItemCount();
  EXPECT_FALSE(page->FindWindow(CLogDlg::kHostList)->IsShown()) << "no host list over a folder";
  // Both logs, sorted by time.
  EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"2024-05-01 07:00:00", "2024-05-01 08:10:00",
                                                       "2024-05-02 09:00:00", "2024-05-07 10:00:00"}));
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Operation", "Alarm", "Error", "System"}));
  EXPECT_EQ(list->CellText(1, 2), "motion on camera 2");
  EXPECT_EQ(Status(page), "4 entries listed");
  auto* log_dates = dynamic_cast<wxChoice*>(page->FindWindow(CLogDlg::kDateList));
  // The order matters further down: two steps down from "All dates" must land on 2024-05-01.
  EXPECT_EQ(Items(log_dates), (std::vector<std::string>{"All dates", "2024-05-07", "2024-05-01", "2024-05-02"}));
  // The fourth row needs a place on the screen before its cells are measured and rows are clicked.
  ASSERT_TRUE(PumpUntil([&] { return RowOnScreen(list, 3).height > 0 && list->IsShownOnScreen(); }));
  // Each entry's type and time whole in their columns.
  EXPECT_EQ(CutCells(list, 0), std::vector<std::string>{});
  EXPECT_EQ(CutCells(list, 1), std::vector<std::string>{});
  // A click on an entry tells what a double click does, whole, in the page.
  const wxRect first = RowOnScreen(list, 0);
  input_.HoverOver(list, wxPoint(first.x + 60, first.y + first.height / 2));
  input_.Click(wxPoint(first.x + 60, first.y + first.height / 2));
  wxWindow* status = page->FindWindow(CLogDlg::kStatus);
  ASSERT_TRUE(PumpUntil([&] { return Status(page) == LangUi("IDS_DCLICK_TO_SEARCH_BY_LOG_TIME"); }))
      << Status(page);
  EXPECT_EQ(CutReason(status, page->GetScreenRect()), "");

  // The type "Alarm" (the second item), then all again.
  auto* types = dynamic_cast<wxChoice*>(page->FindWindow(CLogDlg::kTypeList));
  ChooseItem(types, {"Down", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 1; }));
  EXPECT_EQ(types->GetStringSelection(), "Alarm");
  EXPECT_EQ(Column(list, 2), std::vector<std::string>{"motion on camera 2"});
  EXPECT_EQ(Status(page), "1 entries listed");
  ChooseItem(types, {"Up", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 4; }));
  // A date: the entries of 2024-05-01.
  ChooseItem(log_dates, {"Down", "Down", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 2; }));
  // The filtered list is not sorted by time: the 08:10 alarm from dvr.log stands before the 07:00
  // login from dvrbak.log. With all dates shown again, row numbers therefore cannot be taken from
  // the first, sorted list.
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Alarm", "Operation"})) << "in the logs' order";
  ChooseItem(log_dates, {"Up", "Up", "Return"});
  ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() == 4; }));
  // Finds the row by the text of its time column, whatever the present order. A time that is not
  // listed gives the item count, one past the last row.
  const auto row_of = [&](const std::string& time) {
    const std::vector<std::string> times = Column(list, 1);
    return static_cast<long>(std::find(times.begin(), times.end(), time) - times.begin());
  };

  // An entry of a day without recordings plays nothing.
  DoubleClickRow(list, row_of("2024-05-07 10:00:00"));
  ASSERT_TRUE(PumpUntil([&] { return Status(page) == "No recordings on that day"; })) << Status(page);
  EXPECT_FALSE(explorer->Armed());
  // An entry of the other day with recordings: that day searched and
  // chosen, every window played from the entry's time (08:10 lies between
  // the 08:00 and 09:00 recordings, so playback goes on at 09:00).
  const bool second_chosen = dates->GetStringSelection() == "2024-05-02";
  DoubleClickRow(list, row_of(second_chosen ? "2024-05-01 08:10:00" : "2024-05-02 09:00:00"));
  ASSERT_TRUE(PumpUntil([&] { return explorer->Armed(); }));
  EXPECT_EQ(dates->GetStringSelection(), second_chosen ? "2024-05-01" : "2024-05-02");
  // Both cases expect 09:00 of their day: on 2024-05-01 the entry's 08:10 is moved on to the next
  // recording, on 2024-05-02 the entry is itself at 09:00.
  EXPECT_EQ(explorer->PlayTime(),
            second_chosen ? LocalTime(2024, 5, 1, 9, 0, 0) : LocalTime(2024, 5, 2, 9, 0, 0));
  EXPECT_FALSE(explorer->FoundClips(0).empty()) << "the day was searched";

  // Clicked again, the tab reads the logs again.
  write_file(records + "/dvrbak.log", "");
  // The log tab is still the chosen one here, so another tab is clicked first; only then is the
  // click on it a change of page.
  ClickTab(explorer, 0);
  ClickTab(explorer, kLogTab);
  // The second log is now empty, and 4 - 1 = 3 rows show that the files were read afresh and the
  // old rows not kept.
  ASSERT_TRUE(PumpUntil([&] { return !page->Busy() && list->GetItemCount() == 3; }, 10s)) << list->GetItemCount();
}

TEST_F(ExplorerPagesWindow, AnImportedLogIsListedAloneAndLogged) {
  const std::string file = dir_.path() + "exported.log";
  // One file with the entries of both logs, 1 + 3 = 4. That is why the page is later expected to
  // name this file as its first log and none as its second.
  write_file(file, kBackupLog + kDvrLog);
  CMainDialog* explorer = OpenExplorer(1);
  ASSERT_NE(explorer, nullptr);
  ClickTab(explorer, kLogTab);
  CLogDlg* page = explorer->LogPage();
  // The click on the tab starts a reading of its own, which has to end before the import;
  // otherwise the rows waited for below might not be the imported ones.
  ASSERT_TRUE(PumpUntil([&] { return !page->Busy(); }, 10s));
  XInput& input = input_;
  InputScript script(input, 60s);
  script.Click([&] { return page->FindWindow(CLogDlg::kImport); }).AnswerFileChooser(file, true);
  script.Run();
  // The wait is 10 s longer than the script's own limit, so a stuck script ends first and can name
  // the step at which it stalled.
  ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 70s));
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  CSortListCtrl* list = List(page);
  ASSERT_TRUE(PumpUntil([&] { return !page->Busy() && list->GetItemCount() == 4; }, 10s));
  EXPECT_EQ(page->LogPath1(), file);
  EXPECT_EQ(page->LogPath2(), "");
  EXPECT_TRUE(fs::is_directory(dir_.path() + "home/SDFile/Log")) << "the dialog starts in SDFile/Log";
  EXPECT_NE(OperLog().find("Log imported: " + file), std::string::npos) << OperLog();
}

// Plays the client's part: it logs in to the simulated recorder, writes the login's handle into
// the recorder list and only then opens the explorer, which is expected to use that same login
// instead of making a new one. The logs themselves come from the share that smbd serves.
TEST_F(ExplorerPagesWindow, BesideTheClientTheLogsOfALoggedInRecordersShareAreListedAndExported) {
  testsupport::SmbServer smb;
  ASSERT_TRUE(smb.start()) << smb.failure();
  write_file(smb.folder() + "/dvr.log", kDvrLog);
  write_file(smb.folder() + "/dvrbak.log", kBackupLog);
  auto recorder = soltest::RecorderSim::start({});
  ASSERT_TRUE(recorder);
  ASSERT_EQ(NET_DVR_Init(), 1);
  // Runs the library's cleanup on every way out, also when an ASSERT leaves the test early.
  // Declared after the recorder, it is destroyed before it, so the library is shut down while the
  // recorder still runs.
  struct Cleanup {
    ~Cleanup() { NET_DVR_Cleanup(); }
  } cleanup;
  DvrDeviceInfo info{};
  const int32_t handle = NET_DVR_Login("127.0.0.2", 9999, "admin", "12345", &info, 0);
  ASSERT_GT(handle, 0);
  NetDvrRecord node{};
  SetRecordText(node.dvrId, "BUS-A");
  SetRecordText(node.busName, "V12");
  SetRecordText(node.dvrName, "bus a");
  // inet_addr gives the address in network byte order, and the record takes it as it is. Address
  // and port are those of the login above.
  node.ipAddress = inet_addr("127.0.0.2");
  node.port = 9999;
  // This is the handle that SourceLogin and HostHandle are compared with below.
  node.loginHandle = handle;
  node.loggedIn = 1;
  ASSERT_TRUE(SaveNetDvrList(dir_.path() + "home/SDFile/SysConfig/NetDvrList.ini", {node}));

  CMainDialog* explorer = OpenExplorer(0);
  ASSERT_NE(explorer, nullptr);
  // Opening the dialog does not yet settle its source; the tab is clicked only when the explorer
  // has taken over the login.
  ASSERT_TRUE(PumpUntil([&] { return explorer->SourceLogin() == handle; }, 10s))
      << explorer->SourceLogin() << " " << explorer->FileListPage()->SourceValue() << " " << handle;
  ClickTab(explorer, kLogTab);
  CLogDlg* page = explorer->LogPage();
  CSortListCtrl* list = List(page);
  ASSERT_TRUE(PumpUntil([&] { return !page->Busy() && list->GetItemCount() == 4; }, 20s)) << list->GetItemCount();
  auto* hosts = dynamic_cast<wxChoice*>(page->FindWindow(CLogDlg::kHostList));
  EXPECT_EQ(Items(hosts), std::vector<std::string>{"BUS-A(127.0.0.2)"});
  EXPECT_EQ(page->HostHandle(), handle);
  EXPECT_EQ(page->LogPath1(), "\\\\127.0.0.2\\share\\dvr.log");
  EXPECT_EQ(page->LogPath2(), "\\\\127.0.0.2\\share\\dvrbak.log");
  // Import belongs to the explorer over a folder, where the test above clicks it; beside the
  // client its button is hidden.
  EXPECT_FALSE(page->FindWindow(CLogDlg::kImport)->IsShown());
  EXPECT_EQ(Column(list, 0), (std::vector<std::string>{"Operation", "Alarm", "Error", "System"}));

  // Export, plain: the recorder's logs in the chosen file.
  const std::string target = dir_.path() + "home/SDFile/Log/saved";  // the chooser starts in SDFile/Log
  InputScript script(input_, 60s);
  // The lookups answer null as long as their dialog is not open, and the script keeps asking until
  // it gets a window to click.
  script.Click([&] { return page->FindWindow(CLogDlg::kExport); })
      .Click([] {
        auto* d = ShownModal<CDecryptLogfileDlg>();
        return d != nullptr ? d->FindWindow(CDecryptLogfileDlg::kIdPlain) : nullptr;
      })
      .Click([] {
        auto* d = ShownModal<CDecryptLogfileDlg>();
        // OK is handed out only when encipher() is 0, so it cannot be clicked before the choice of
        // plain text has taken effect.
        return d != nullptr && d->encipher() == 0 ? d->FindWindow(wxID_OK) : nullptr;
      })
      ;
  SaveUnderName(script, "saved");
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 70s));
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  ASSERT_TRUE(PumpUntil([&] { return Status(page) == "The log was exported"; }, 10s)) << Status(page);
  // The name was typed without an extension, and the dialog is expected to add ".log".
  const std::string exported = read_file(target + ".log");
  EXPECT_NE(exported.find("motion on camera 2"), std::string::npos);
  // This text stands only in dvrbak.log and the one before only in dvr.log, so together they show
  // that both logs went into one file.
  EXPECT_NE(exported.find("login admin"), std::string::npos);
  NET_DVR_Logout(handle);
}

// ---- The file check ------------------------------------------------------------------------

TEST_F(ExplorerPagesWindow, TheFileCheckShowsProgressDamagedStretchesAndItsVerdict) {
  fixture::RecordSpec sound;
  sound.clip = fixture::ClipSpec::cif(100);
  const std::string good = dir_.path() + "good.avi";
  fixture::write_record(good, sound);
  fixture::RecordSpec damaged = sound;
  // Check 2 between the two bad ones stays sound, so the dialog has to list two separate stretches
  // and not one long one.
  damaged.bad_checks = {1, 3};
  const std::string bad = dir_.path() + "bad.avi";
  fixture::write_record(bad, damaged);

  CMainDialog* explorer = OpenExplorer(1);
  ASSERT_NE(explorer, nullptr);
  CFileCheckDlg* check = explorer->FileCheckDialog();
  ASSERT_NE(check, nullptr);
  // The dialog exists from the start together with the explorer and is only shown and hidden, so
  // its controls can be fetched once and used through the whole test.
  EXPECT_FALSE(check->IsShown());
  EXPECT_EQ(check->GetTitle(), "File Integrity Check");
  auto* status = dynamic_cast<wxStaticText*>(check->FindWindow(CFileCheckDlg::kStatus));
  auto* damage = dynamic_cast<wxListBox*>(check->FindWindow(CFileCheckDlg::kDamage));
  auto* slider = dynamic_cast<wxSlider*>(check->FindWindow(CFileCheckDlg::kProgress));

  // As the file list's check command does: the file, shown, started.
  check->SetFileName(bad);
  check->Show();
  check->StartCheck();
  ASSERT_TRUE(PumpUntil([&] { return status->GetLabel() == "check completed, error found"; }, 20s))
      << status->GetLabel();
  ASSERT_EQ(damage->GetCount(), 2u);
  unsigned from = 0, to = 0;
  // sscanf returns the number of values it read, so 2 means that the wording up to the second
  // number matched.
  ASSERT_EQ(std::sscanf(damage->GetString(0).utf8_string().c_str(), "check error, from [%u] to [%u]", &from, &to), 2)
      << damage->GetString(0);
  EXPECT_LT(from, to);
  // What follows the second number does not change sscanf's result, so the blank at the end of the
  // text is checked by itself.
  EXPECT_EQ(damage->GetString(0).Last(), ' ');
  EXPECT_GT(slider->GetValue(), 90) << "the library's last percentage: the movie list read";

  // A second check empties the list; a sound file passes.
  check->SetFileName(good);
  check->StartCheck();
  // No events are handled between StartCheck and this line, so the list must be emptied by the
  // call itself and not by a later report.
  EXPECT_EQ(damage->GetCount(), 0u);
  ASSERT_TRUE(
      PumpUntil([&] { return status->GetLabel() == "File Integrity Check Completed, No Errors Found!"; }, 20s))
      << status->GetLabel();
  EXPECT_EQ(damage->GetCount(), 0u);
  EXPECT_GT(slider->GetValue(), 90);

  // Close: hidden, the check closed, the status cleared.
  ASSERT_TRUE(PumpUntil([&] { return check->IsShownOnScreen(); }));
  InputScript script(input_, 30s);
  script.Click([&] { return check->FindWindow(CFileCheckDlg::kClose); });
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return !check->IsShown(); }, 30s));
  // A handle of 0 stands for no open check, both after Close and after a file that could not be
  // opened.
  EXPECT_EQ(check->CheckHandle(), 0);
  EXPECT_EQ(status->GetLabel(), "");
  // A file the library refuses: no check, no report.
  check->SetFileName(dir_.path() + "missing.avi");
  check->Show();
  check->StartCheck();
  EXPECT_EQ(check->CheckHandle(), 0);
  // Gives timers and posted events time to write a report, which would show in the status; without
  // it the next line could pass too early.
  PumpFor(200ms);
  EXPECT_EQ(status->GetLabel(), "");
  check->Hide();
}

// ---- The snapshot preview --------------------------------------------------------------------

class SnapshotPreview : public ExplorerPagesWindow {
 protected:
  // A blue snapshot as the Snap command leaves it in the snapshot folder.
  std::string Snapshot() {
    // Plain blue of 200 with no red or green, well inside the limits BlueWithin sets, even after
    // the small changes JPEG makes to colours.
    wxImage blue(80, 60);
    blue.SetRGB(wxRect(0, 0, 80, 60), 0, 0, 200);
    const std::string bmp = dir_.path() + "home/20240501-081500.bmp";
    // EXPECT and not ASSERT, as ASSERT can only be used in functions that return nothing.
    EXPECT_TRUE(blue.SaveFile(wxString::FromUTF8(bmp), wxBITMAP_TYPE_BMP));
    return bmp;
  }
  // Looks the preview up at each call, because it exists only while ShowSnapshot runs. Null tells
  // the script to go on waiting.
  static wxWindow* InPreview(int id) {
    auto* p = ShownModal<CSnapshotPreviewDlg>();
    return p != nullptr ? p->FindWindow(id) : nullptr;
  }
  // The preview of the snapshot, driven by the script; should the script
  // run out of time, the preview is ended too, so that the test fails
  // instead of waiting.
  // The preview of the snapshot, driven by the script; a preview still open
  // 3 s after the script ended, or ran out of time, is ended (and the test
  // fails), so that the test never waits.
  static bool ShowDriven(CMainDialog* explorer, const std::string& bmp, InputScript& script) {
    // ShowSnapshot returns only when the preview has been closed, so whatever is to happen
    // meanwhile must come from the preview's own event loop. This timer runs there and is the way
    // out when the script does not close the preview.
    wxTimer guard;
    int after = 0;
    bool left_open = false;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (!script.done() && !script.timed_out()) return;
      auto* p = ShownModal<CSnapshotPreviewDlg>();
      // Ticks are counted only once the script has ended: 15 ticks of 200 ms are the 3 s a preview
      // gets to close by itself.
      if (p == nullptr || ++after < 15) return;
      left_open = true;
      p->EndModal(wxID_CANCEL);
    });
    guard.Start(200);
    // Only starts the script, whose steps follow from the event loop. It has to come first, since
    // the next call does not return until the preview is closed.
    script.Run();
    explorer->ShowSnapshot(bmp);
    guard.Stop();
    return !left_open;
  }
  // Looks at the middle half of the window only, so borders do not count: of a client area of 400
  // x 300 it reads 200 x 150 pixels from (100, 75). The low byte is taken as blue and the bits
  // from 16 up as red. 0x0000C8 counts with 200 and 0, while white fails on its red. More than
  // nine tenths must count, and an empty reading is false.
  static bool BlueWithin(const ScreenPixels& screen, wxWindow* w) {
    if (w == nullptr || !w->IsShownOnScreen()) return false;
    const wxPoint at = w->ClientToScreen(wxPoint(0, 0));
    const wxSize size = w->GetClientSize();
    const std::vector<uint32_t> px = screen.Area(at.x + size.x / 4, at.y + size.y / 4, size.x / 2, size.y / 2);
    size_t blue = 0;
    for (uint32_t p : px) blue += (p & 0xFF) > 150 && (p >> 16) < 40 ? 1 : 0;
    return !px.empty() && blue > px.size() * 9 / 10;
  }
};

TEST_F(SnapshotPreview, ShowsTheSnapshotSavesItByExtensionAndCloseDeletesTheBmp) {
  CMainDialog* explorer = OpenExplorer(1);
  ASSERT_NE(explorer, nullptr);
  const std::string bmp = Snapshot();
  const std::string jpeg = dir_.path() + "home/20240501-081500.jpg";
  const std::string image = dir_.path() + "home/SDFile/Image/";
  bool shown_blue = false;
  InputScript script(input_, 90s);
  // The picture has to be seen before the first click on Save As, because the chooser may cover it
  // afterwards.
  script.Then([&] { return BlueWithin(screen_, InPreview(CSnapshotPreviewDlg::kPicture)); },
              [&] { shown_blue = true; });
  // Saved as BMP and as JPEG by the chosen names' extensions (names typed
  // into the chooser, which starts in SDFile/Image); capitals are another
  // extension: nothing saved.
  for (const char* name : {"copy.bmp", "plain", "upper.BMP"}) {
    // The steps are only queued here and run once ShowDriven starts the script. Of the three
    // names, "copy.bmp" is kept as typed, and "plain" gets the default ".jpg".
    script.Click([] { return InPreview(CSnapshotPreviewDlg::kSaveAs); });
    SaveUnderName(script, name);
  }
  script.Click([] { return InPreview(CSnapshotPreviewDlg::kClose); });
  EXPECT_TRUE(ShowDriven(explorer, bmp, script)) << "the preview stayed open";
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  EXPECT_TRUE(shown_blue) << "the JPEG in the picture frame";
  EXPECT_TRUE(fs::exists(jpeg)) << "made from the BMP";
  // "BM" are the first two bytes of a BMP file, so this checks the format written and not just the
  // name.
  EXPECT_EQ(read_file(image + "copy.bmp").substr(0, 2), "BM");
  // Equal byte for byte: the saved JPEG is the one already made beside the snapshot, not a second
  // encoding of the picture.
  EXPECT_EQ(read_file(image + "plain.jpg"), read_file(jpeg));
  EXPECT_FALSE(fs::exists(image + "upper.BMP"));
  EXPECT_FALSE(fs::exists(bmp)) << "Close deletes the BMP";
  EXPECT_TRUE(fs::exists(jpeg)) << "and keeps the JPEG";
  const std::string log = OperLog();
  // The log names the snapshot that was saved, not the file it was saved to.
  EXPECT_NE(log.find("Snapshot saved: " + bmp), std::string::npos) << log;
  EXPECT_NE(log.find("Snapshot saved: " + jpeg), std::string::npos) << log;
}

TEST_F(SnapshotPreview, EscapeLeavesTheBmpAndTheDefaultNameIsTheSnapshotsTime) {
  CMainDialog* explorer = OpenExplorer(1);
  ASSERT_NE(explorer, nullptr);
  const std::string bmp = Snapshot();
  std::string name, title;
  InputScript script(input_, 60s);
  // Opens the chooser, reads the proposed name and the title, and cancels. The preview must then
  // be the modal dialog again before it gets the focus and Escape, else the key could still go to
  // the chooser.
  script.Click([] { return InPreview(CSnapshotPreviewDlg::kSaveAs); })
      .Then([&] { return FileChooserEntryText(&name) && !name.empty(); }, [&] { FileChooserTitle(&title); })
      .AnswerFileChooser("", false)
      .Then([] { return InPreview(CSnapshotPreviewDlg::kSaveAs) != nullptr; },
            [&] {
              wxWindow* preview = ShownModal<CSnapshotPreviewDlg>();
              input_.FocusTopLevelAt(preview->ClientToScreen(wxPoint(20, 20)));
            })
      .Then([] { return wxWindow::FindFocus() != nullptr && ShownModal<CSnapshotPreviewDlg>() != nullptr &&
                        wxGetTopLevelParent(wxWindow::FindFocus()) == ShownModal<CSnapshotPreviewDlg>(); },
            [&] { input_.Key("Escape"); });
  EXPECT_TRUE(ShowDriven(explorer, bmp, script)) << "the preview stayed open";
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  // The digits are those of 20240501-081500.bmp without the hyphen. An underscore follows, after
  // which a name text would stand.
  EXPECT_EQ(name, "20240501081500_.jpg") << "no recording played: no name text; the default extension";
  EXPECT_EQ(title, "Save As") << "the chooser's title";
  EXPECT_TRUE(fs::exists(bmp));
  // Nothing was saved and the test did not make this folder, so opening Save As is enough to
  // create it.
  EXPECT_TRUE(fs::is_directory(dir_.path() + "home/SDFile/Image"));
}

// A save into a read-only folder is shown with its path and logged as
// nothing saved; the file already there stays.
TEST_F(SnapshotPreview, ASaveThatFailsIsShownAndNotLogged) {
  CMainDialog* explorer = OpenExplorer(1);
  ASSERT_NE(explorer, nullptr);
  const std::string bmp = Snapshot();
  const std::string image = dir_.path() + "home/SDFile/Image";
  fs::create_directories(image);
  write_file(image + "/old.bmp", "earlier");
  // Made after old.bmp has been written, as the folder takes no new files from here on.
  testsupport::ReadOnlyFolder read_only(image);
  ASSERT_TRUE(read_only.ok()) << read_only.failure();
  InputScript script(input_, 90s);
  script.Click([] { return InPreview(CSnapshotPreviewDlg::kSaveAs); });
  SaveUnderName(script, "copy.bmp");
  script.AnswerMessage().Click([] { return InPreview(CSnapshotPreviewDlg::kClose); });
  EXPECT_TRUE(ShowDriven(explorer, bmp, script)) << "the preview stayed open";
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  // Comparing the whole list also shows that there was exactly one message: the text, a blank and
  // the full path of the file.
  EXPECT_EQ(script.messages(),
            std::vector<std::string>{LangUi("IDS_SaveFileFailed").utf8_string() + " " + image + "/copy.bmp"});
  EXPECT_FALSE(fs::exists(image + "/copy.bmp"));
  EXPECT_EQ(read_file(image + "/old.bmp"), "earlier");
  EXPECT_EQ(OperLog().find("Snapshot saved:"), std::string::npos) << OperLog();
}

// ---- Printing --------------------------------------------------------------------------------

// A private CUPS server in the test's folder, listening on a Unix socket:
// with a default raw queue whose backend copies each job into a file, or
// with no printer at all.
class CupsServer {
 public:
  // Builds the server's whole set-up under root, starts it and waits for its socket. On failure it
  // returns false and leaves the reason in *error. CUPS_SERVER is set only at the end, so it names
  // a server that has opened its socket, and it must be set before the explorer asks for printers.
  bool Start(const std::string& root, bool with_printer, std::string* error) {
    root_ = root;
    ::chmod(root.c_str(), 0755);
    for (const char* sub : {"spool", "cache", "state", "log", "tmp", "bin/backend"}) {
      fs::create_directories(root + "/" + sub);
    }
    output_ = root + "/page.out";
    socket_ = root + "/cups.sock";
    write_file(root + "/cupsd.conf", "Listen " + socket_ +
                                         "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                         "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
    // ServerBin below points to root/bin, where cupsd looks for its helper programs. The system's
    // daemon folder is linked in there, while the backend folder holds only the test's own script.
    fs::create_directory_symlink("/usr/lib/cups/daemon", root + "/bin/daemon");
    // CUPS calls a backend without arguments to list its devices and with the job's arguments to
    // print, the sixth being the document's file. The copy is written under another name and then
    // renamed, so a test that sees the output file sees it complete.
    write_file(root + "/bin/backend/copy",
               "#!/bin/sh\nif [ $# -eq 0 ]; then echo 'direct copy \"Unknown\" \"Copy\"'; exit 0; fi\n"
               "cat \"$6\" > " + output_ + ".part && mv " + output_ + ".part " + output_ + "\n");
    ::chmod((root + "/bin/backend/copy").c_str(), 0700);  // run as root
    write_file(root + "/cups-files.conf",
               "ServerRoot " + root + "\nRequestRoot " + root + "/spool\nCacheDir " + root + "/cache\nStateDir " +
                   root + "/state\nTempDir " + root + "/tmp\nErrorLog " + root + "/log/error_log\nAccessLog " +
                   root + "/log/access_log\nPageLog " + root + "/log/page_log\nServerBin " + root +
                   "/bin\nDataDir /usr/share/cups\nUser lp\nGroup lp\nSystemGroup lpadmin\n");
    // The scheme of the device URI chooses the backend by its name, so "copy:/" leads to the
    // script bin/backend/copy.
    write_file(root + "/printers.conf", with_printer ? "<DefaultPrinter FilePrinter>\nInfo File printer\n"
                                                       "DeviceURI copy:/\nState Idle\nType 4\nAccepting Yes\n"
                                                       "Shared No\n</DefaultPrinter>\n"
                                                     : "");
    testsupport::ProcessSpec spec;
    // With -f cupsd stays in the foreground and so remains the process that was started here; -c
    // and -s name the two configuration files written above.
    spec.program = "/usr/sbin/cupsd";
    spec.args = {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"};
    spec.log_path = root + "/log/cupsd.out";
    if (!cupsd_.start(spec, error)) return false;
    // A started process is not yet a listening one. The socket file is the sign that clients can
    // connect; if it does not come, the server's error log becomes the reason.
    if (!PumpUntil([&] { return fs::exists(socket_); }, 10s)) {
      *error = Log();
      return false;
    }
    env_.set("CUPS_SERVER", socket_);
    return true;
  }
  const std::string& Output() const { return output_; }
  std::string Log() const { return read_file(root_ + "/log/error_log"); }
  // The jobs the server tells it has completed (their backend has ended,
  // having put the whole document into the output file).
  size_t JobsCompleted() const {
    // Counts the server's lines of the form "[Job 1] Job completed." in a log read anew at each
    // call. The search goes on one character after the last hit, so a line is not counted twice.
    const std::string log = Log();
    size_t n = 0;
    for (size_t at = log.find("] Job completed."); at != std::string::npos; at = log.find("] Job completed.", at + 1)) {
      ++n;
    }
    return n;
  }

 private:
  std::string root_, output_, socket_;
  testsupport::ServerProcess cupsd_;
  ScopedEnv env_;
};

// Ghostscript is needed to measure the printed page; the test without a printer asks for it too,
// as both share this check.
bool CanRunCups() { return fs::exists("/usr/sbin/cupsd") && fs::exists("/usr/bin/gs"); }

TEST_F(SnapshotPreview, PrintWithoutAPrinterSaysSoAndIsLogged) {
  if (!CanRunCups()) GTEST_SKIP() << "no cupsd (scripts/install-deps.sh installs it)";
  CupsServer cups;
  std::string error;
  // The server runs but has an empty printer list. As CUPS_SERVER points to it, printers set up on
  // the machine itself do not turn up in the test.
  ASSERT_TRUE(cups.Start(dir_.path() + "cups", false, &error)) << error;
  CMainDialog* explorer = OpenExplorer(1);
  ASSERT_NE(explorer, nullptr);
  const std::string bmp = Snapshot();
  InputScript script(input_, 60s);
  script.Click([] { return InPreview(CSnapshotPreviewDlg::kPrint); })
      .AnswerMessage()
      .Click([] { return InPreview(CSnapshotPreviewDlg::kClose); });
  EXPECT_TRUE(ShowDriven(explorer, bmp, script)) << "the preview stayed open";
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  EXPECT_EQ(script.messages(), std::vector<std::string>{"No printer found!"});
  EXPECT_NE(OperLog().find("Snapshot printed: " + bmp), std::string::npos) << "logged before printing";
}

TEST_F(SnapshotPreview, PrintGoesToTheDefaultPrinterWithoutADialogOnePageWide) {
  if (!CanRunCups()) GTEST_SKIP() << "no cupsd or ghostscript (scripts/install-deps.sh installs them)";
  CupsServer cups;
  std::string error;
  ASSERT_TRUE(cups.Start(dir_.path() + "cups", true, &error)) << error;
  // The toolkit lists the server's printer once its queries are answered
  // (later on a loaded machine).
  ASSERT_TRUE(PumpUntil([] { return HasPrinter(); }, 30s)) << cups.Log();
  CMainDialog* explorer = OpenExplorer(1);
  ASSERT_NE(explorer, nullptr);
  const std::string bmp = Snapshot();
  InputScript script(input_, 60s);
  // The preview is closed only when the backend has delivered the file, so it stays open while the
  // job is sent.
  script.Click([] { return InPreview(CSnapshotPreviewDlg::kPrint); })
      .Then([&] { return fs::exists(cups.Output()) && fs::file_size(cups.Output()) > 0; }, [] {})
      .Click([] { return InPreview(CSnapshotPreviewDlg::kClose); });
  EXPECT_TRUE(ShowDriven(explorer, bmp, script)) << "the preview stayed open";
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at() << "\n" << cups.Log();
  // The output file appears before the backend has ended, so the server may count the job as
  // completed a little later than the script saw the file.
  ASSERT_TRUE(PumpUntil([&] { return cups.JobsCompleted() >= 1; }, 60s)) << "the print job completed\n" << cups.Log();
  EXPECT_EQ(cups.JobsCompleted(), 1u) << cups.Log();
  const std::string page = read_file(cups.Output());
  // One page, as PDF or PostScript.
  if (page.rfind("%PDF", 0) == 0) {
    // Each page of a PDF has an object with "/Type /Page", but the page tree has "/Type /Pages".
    // Asking for a line end, a blank or ">" after the word keeps the tree from being counted.
    size_t pages = 0;
    for (const char* mark : {"/Type /Page\n", "/Type /Page ", "/Type /Page>"}) {
      for (size_t at = page.find(mark); at != std::string::npos; at = page.find(mark, at + 1)) ++pages;
    }
    EXPECT_EQ(pages, 1u);
  } else {
    ASSERT_EQ(page.rfind("%!PS", 0), 0u);
  }
  // The picture from the left edge across the printable width, 576/720 of
  // that high.
  testsupport::ProcessSpec gs;
  // The bbox device draws no page but reports the bounds of the marks on it, in points of 1/72
  // inch, and so tells where the picture landed on the paper.
  gs.program = "/usr/bin/gs";
  gs.args = {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=bbox", cups.Output()};
  std::string marks;
  ASSERT_EQ(testsupport::run_to_end(gs, 60s, &marks), 0) << marks;
  double x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  const size_t at = marks.find("%%HiResBoundingBox:");
  ASSERT_NE(at, std::string::npos) << marks;
  // In the format "%%%%" stands for the two percent signs of the line. The four numbers are the
  // left, bottom, right and top edges.
  ASSERT_EQ(std::sscanf(marks.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &x0, &y0, &x1, &y1), 4) << marks;
  EXPECT_NEAR(x0, 0, 1);
  EXPECT_GE(x1, 590);
  // 576/720 is 0.8, so a picture 595 points wide must be about 476 high. The snapshot's own 60/80
  // = 0.75 lies outside the tolerance, so a print that kept the picture's proportions would fail
  // here.
  EXPECT_NEAR((y1 - y0) / (x1 - x0), 576.0 / 720.0, 0.01);
}

}  // namespace
