// The day's search, the file list and the calendar under Xvfb with real X
// input: a record folder (made by mkrecord, names as the explorer reads
// them) is the source, a day chosen on the calendar fills the list and
// draws each window's clips as bars in its row, a click on the ruler zooms
// in, a click in a row plays every window from that time, and a double
// click on a row of the list plays from its start. This program links the
// explorer statically, so that it can look at the main dialog's play time
// and play lists; the synchronised playback itself is tested with it.
#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/datectrl.h>
#include <wx/timectrl.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>
#include <optional>

#include "mirketdll/MirketDll.h"
#include "explorer/backup/BackupTimeDlg.h"
#include "explorer/backup/CopyDialogs.h"
#include "explorer/backup/FileListDownloads.h"
#include "explorer/main/CalendarModel.h"
#include "explorer/main/FileCheckDlg.h"
#include "explorer/main/MainDialog.h"
#include "explorer/pages/TaxShowDlg.h"
#include "platform/IniFile.h"
#include "support/BetweenEvents.h"
#include "support/ChildProcess.h"
#include "support/ScreenPixels.h"
#include "support/TempFolders.h"
#include "support/WholeTexts.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/UiText.h"
#include "support/TestPaths.h"
#include "support/OfflineNote.h"

using namespace std::chrono_literals;
using testsupport::read_file;
using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

constexpr uint32_t kRowBackground = 0x202020;

bool Bluish(uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16 & 0xFF), b = static_cast<int>(rgb & 0xFF);
  return b >= 0xC0 && r < b;
}

// The pop-up menus that come up one after the other, counted; every one
// after the first (which the test answers) is closed with Escape (a menu
// that one click opened twice).
class MenusCounted : public wxTimer {
 public:
  explicit MenusCounted(XInput& input) : input_(input) { Start(10); }
  int count() const { return count_; }
  void Notify() override {
    const bool shown = !input_.Popup().IsEmpty();
    if (shown && !was_shown_ && ++count_ > 1) input_.Key("Escape");
    was_shown_ = shown;
  }

 private:
  XInput& input_;
  bool was_shown_ = false;
  int count_ = 0;
};

class SearchWindow : public testing::Test {
 protected:
  // The edition key of the host folder (none: the standard edition), and
  // further mkrecord arguments of a second tree in the same folder.
  virtual std::string Edition() const { return ""; }
  virtual std::vector<std::string> SecondTree() const { return {}; }
  // Whole record files (a second of video each) instead of headers only.
  virtual bool WholeRecords() const { return false; }
  // The records' length in seconds (0: mkrecord's own).
  virtual int RecordSeconds() const { return 0; }

  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    offline_note_.emplace(ExplorerOfflineNote());  // the map's note at the first position played
    env_.set("HOME", dir_ / "home");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    env_.set("PELMORA_PROGRAM_DIR", dir_ / "host");
    env_.set("GSETTINGS_BACKEND", "memory");
    write_file(dir_ / "host/Language.ini", "[Language]\r\nLanguage=English\r\n");
    write_file(dir_ / "host/PlayerLanguage/English.ini",
               read_file(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini"));
    std::filesystem::create_directories(dir_ / "home/SDFile/SysConfig");
    // Two days of four channels, two records an hour from 08:00 and 09:00.
    std::vector<std::string> tree = {"--tree", "--channel-types", "--date", "20240530", "--days", "2", "--channels",
                                     "4", "--hours", "2", "--files-per-hour", "2"};
    if (WholeRecords()) tree.push_back("--whole");
    if (RecordSeconds() > 0) {
      tree.push_back("--seconds");
      tree.push_back(std::to_string(RecordSeconds()));
    }
    tree.push_back(dir_ / "records");
    const auto made = testsupport::run_child(SOL_MKRECORD, tree, dir_ / "mkrecord.log", 120s);
    ASSERT_TRUE(made.clean()) << made.describe();
    if (!SecondTree().empty()) {
      std::vector<std::string> args = SecondTree();
      args.push_back(dir_ / "records");
      const auto again = testsupport::run_child(SOL_MKRECORD, args, dir_ / "mkrecord2.log", 60s);
      ASSERT_TRUE(again.clean()) << again.describe();
    }
    if (!Edition().empty()) write_file(dir_ / "host/Copyright.ini", "[Setting]\r\nCopyright=" + Edition() + "\r\n");
    // The library-wide refill flag as the library is loaded (the tests share
    // one process).
    SearchRefillFlag() = true;
    // The folder remembered as the source.
    CIniFile(dir_ / "home/SDFile/SysConfig/Display.ini").WriteString("Setting", "Browse Path", dir_ / "records");

    host_ = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1100, 760));
    new wxPanel(host_);
    host_->Show();
    ASSERT_TRUE(PumpUntil([&] { return host_->IsShownOnScreen(); }));
    for (wxWindow* w : wxTopLevelWindows) before_.insert(w);
  }
  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    CloseMessageBoxes();
    for (wxWindow* w : wxTopLevelWindows) {
      if (before_.count(w) == 0 && w->GetId() == CMainDialog::kTemplate) w->Destroy();
    }
    if (host_ != nullptr) host_->Destroy();
    PumpFor(50ms);
  }

  CMainDialog* Dialog() const {
    CMainDialog* found = nullptr;
    for (wxWindow* w : wxTopLevelWindows) {
      if (before_.count(w) == 0 && w->GetId() == CMainDialog::kTemplate) found = dynamic_cast<CMainDialog*>(w);
    }
    return found;
  }
  CSortListCtrl* List() const {
    return Dialog() != nullptr && Dialog()->FileListPage() != nullptr ? Dialog()->FileListPage()->List() : nullptr;
  }
  // The status line's text (as one line).
  wxString Status() const {
    return Unwrapped(dynamic_cast<wxStaticText*>(Dialog()->FileListPage()->FindWindow(CTabFileListDlg::kStatus))->GetLabel());
  }
  // A point of the calendar's client area on the screen.
  wxPoint OnCalendar(int x, int y) const { return Dialog()->Calendar()->ClientToScreen(wxPoint(x, y)); }
  uint32_t CalendarPixel(int x, int y) const {
    const wxPoint p = OnCalendar(x, y);
    return screen_.Pixel(p.x, p.y);
  }
  // Shown, and its first day listed with that many rows.
  void WaitForRows(int rows) {
    ASSERT_EQ(MIRKETDLL_Init(1, nullptr), 1);
    ASSERT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)), 1);
    ASSERT_TRUE(PumpUntil([&] { return List() != nullptr && List()->GetItemCount() == rows; }, 20s));
    ASSERT_TRUE(PumpUntil([&] { return Dialog()->Calendar()->IsShownOnScreen() && List()->IsShownOnScreen(); }));
  }
  // Day 30 chosen on the calendar, unless it is the day shown.
  void ChooseThe30th(int rows) {
    CCalendarWnd* calendar = Dialog()->Calendar();
    if (calendar->SelectedDay() == 30) return;
    const CalendarLayout l = calendar->Layout();
    ClickCalendar(l.strip.left + 29 * l.cell + l.cell / 2, l.strip.top + 24);
    ASSERT_TRUE(PumpUntil([&] { return calendar->SelectedDay() == 30 && List()->GetItemCount() == rows; }));
  }
  // The screen point of a row of the list, and the window that draws the
  // rows (a child of the list; its header is another).
  wxPoint RowPoint(long row) const {
    wxRect item;
    List()->GetItemRect(row, item);
    return List()->ClientToScreen(item.GetPosition() + wxPoint(20, item.height / 2));
  }
  wxWindow* RowsWindow(const wxPoint& p) const { return XInput::ListPartAt(List(), p); }
  // A click on a row, taken when `taken` holds.
  bool ClickRow(long row, const std::function<bool()>& taken) {
    return input_.ClickItemUntil(List(), [&] { return RowPoint(row); }, taken);
  }
  // A click marks the row (unless `click_first` is false: the right click
  // alone), then a right click's menu chooses its entry (`downs` presses of
  // Down); the row's result.
  void RowMenu(long row, int downs, FileFindRecord* marked, bool click_first = true) {
    if (click_first) {
      ASSERT_TRUE(ClickRow(row, [&] { return Dialog()->FileListPage()->MarkedRow() == row; }));
    }
    const wxPoint at = RowPoint(row);
    ASSERT_TRUE(input_.HoverOver(RowsWindow(at), at, 30s));
    if (!click_first) input_.FocusTopLevelAt(at);  // the window's keys, which its menu takes
    PumpFor(300ms);
    ASSERT_TRUE(Dialog()->FileListPage()->RowRecord(static_cast<int>(row), marked));
    std::vector<std::string> keys(static_cast<size_t>(downs), "Down");
    keys.push_back("Return");
    PopupAnswer menu(input_, keys);
    input_.Click(at, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  }
  wxString Label(int id) const {
    return Unwrapped(dynamic_cast<wxStaticText*>(Dialog()->FileListPage()->FindWindow(id))->GetLabel());
  }
  // The map page takes the file list's place at the first position played;
  // the file list's tab brings the list back.
  void ShowFileList() {
    auto* tabs = dynamic_cast<wxNotebook*>(Dialog()->FindWindow(CMainDialog::kTabs));
    ASSERT_NE(tabs, nullptr);
    if (tabs->GetSelection() == 0) return;
    const wxPoint tab = TabPoint(tabs, 0);
    ASSERT_NE(tab, wxPoint(-1, -1));
    input_.FocusTopLevelAt(tab);
    input_.MoveTo(tab);
    input_.Click(tab);
    ASSERT_TRUE(PumpUntil([&] { return tabs->GetSelection() == 0 && List()->IsShownOnScreen(); }));
  }
  // A double click on a row of the list, shown again first.
  void DoubleClickRow(long row) {
    ASSERT_NO_FATAL_FAILURE(ShowFileList());
    const wxPoint p = RowPoint(row);
    ASSERT_TRUE(input_.HoverOver(RowsWindow(p), p, 30s));
    input_.DoubleClick(p);
  }
  void ClickCalendar(int x, int y) {
    const wxPoint p = OnCalendar(x, y);
    ASSERT_TRUE(input_.HoverOver(Dialog()->Calendar(), p, 30s));
    input_.Click(p);
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  std::optional<PassingNote> offline_note_;
  ScreenPixels screen_;
  wxFrame* host_ = nullptr;
  std::set<wxWindow*> before_;
};

TEST_F(SearchWindow, ADayChosenOnTheCalendarListsItsRecordingsDrawsTheirBarsAndAClickPlaysFromThere) {
  ASSERT_EQ(MIRKETDLL_Init(1, nullptr), 1);
  ASSERT_EQ(MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host_)), 1);
  // The remembered folder is searched on its first day at once.
  ASSERT_TRUE(PumpUntil([&] { return List() != nullptr && List()->GetItemCount() == 16; }, 20s));
  CMainDialog* dialog = Dialog();
  CCalendarWnd* calendar = dialog->Calendar();
  ASSERT_TRUE(PumpUntil([&] { return calendar->IsShownOnScreen(); }));
  const int first = calendar->SelectedDay();
  ASSERT_TRUE(first == 30 || first == 31) << first;
  const int other = first == 30 ? 31 : 30;

  // The other day, chosen on the calendar's strip.
  const CalendarLayout l = calendar->Layout();
  ClickCalendar(l.strip.left + (other - 1) * l.cell + l.cell / 2, l.strip.top + 24);
  ASSERT_TRUE(PumpUntil([&] { return calendar->SelectedDay() == other && dialog->SearchCount() >= 2; }));
  ASSERT_TRUE(PumpUntil([&] { return List()->GetItemCount() == 16; }));
  EXPECT_EQ(dialog->FileListPage()->SelectedDateText(), wxString::Format("2024-05-%d", other).utf8_string());
  EXPECT_EQ(Status(), "16 recordings found");
  // Window 0's clips first, oldest first; channel 2's clips start a second later.
  EXPECT_EQ(List()->CellText(0, 0), "BUS1");
  EXPECT_EQ(List()->CellText(0, 1), "1");
  EXPECT_EQ(List()->CellText(0, 2), "08:00:00");
  EXPECT_EQ(List()->CellText(0, 3), "08:05:00");
  EXPECT_EQ(List()->CellText(4, 1), "2");
  EXPECT_EQ(List()->CellText(4, 2), "08:00:01");
  for (int w = 0; w < 4; ++w) EXPECT_EQ(dialog->FoundClips(w).size(), 4u) << w;
  EXPECT_EQ(dialog->DayTime(), DayStart(2024, 5, other));

  // A click on the ruler's fifth slot shows 08:00 to 10:00.
  ClickCalendar(l.x0 + 4 * 3 * l.cell + l.cell, l.ruler.top + 10);
  ASSERT_TRUE(PumpUntil([&] { return calendar->ZoomLevel() == kZoomTwoHours; }));
  EXPECT_EQ(calendar->ZoomOffset(), 8 * 3600);
  const TimeWindow window = calendar->Window();
  EXPECT_EQ(window.start, DayStart(2024, 5, other) + 8 * 3600);

  // Each row shows its window's clips: a bar where a clip is, the row's
  // background between two clips.
  for (int r = 0; r < 4; ++r) {
    const CalBox& row = l.rows[static_cast<size_t>(r)];
    const ClipInfoInDisk& clip = dialog->FoundClips(r)[1];  // 08:10:0r to 08:15:0r
    const auto bar = ClipBarOf(clip, 2024, 5, other, window, l.x0, l.x1);
    ASSERT_TRUE(bar) << r;
    const int mid_y = (row.top + row.bottom) / 2;
    EXPECT_TRUE(PumpUntil([&] { return Bluish(CalendarPixel((bar->left + bar->right) / 2, mid_y)); }))
        << "row " << r << ": " << std::hex << CalendarPixel((bar->left + bar->right) / 2, mid_y);
    const int gap = TimeToX(window, l.x0, l.x1, window.start + 7 * 60);  // 08:07
    EXPECT_EQ(CalendarPixel(gap, mid_y), kRowBackground) << "row " << r;
  }

  // A click in channel 3's row inside its second clip plays every window
  // from that time, with every window's clips in its play list.
  const int x = TimeToX(window, l.x0, l.x1, window.start + 12 * 60);
  ClickCalendar(x, (l.rows[2].top + l.rows[2].bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return dialog->Armed() && dialog->PlayTime() != 0; }));
  const std::time_t played = dialog->PlayTime();
  EXPECT_EQ(played, XToTime(window, l.x0, l.x1, x));
  EXPECT_GE(played, window.start + 10 * 60 + 2);
  EXPECT_LE(played, window.start + 15 * 60 + 2);
  // The playback's one-second tick may already have drawn the cursor at the
  // play time, a pixel's rounding away from the click.
  EXPECT_NEAR(calendar->TimeCursorX(), x, 1);
  EXPECT_EQ(dialog->PlayStartDay(), DayStart(2024, 5, other));
  for (int w = 0; w < 4; ++w) {
    ASSERT_EQ(dialog->PlayList(w).size(), 4u) << w;
    EXPECT_EQ(dialog->PlayList(w)[1].path, dialog->FoundClips(w)[1].path);
  }

  // The playback's second: the cursor follows on the selected day.
  dialog->ShowPlayTime(DayStart(2000, 1, 1) + 8 * 3600 + 30 * 60);
  EXPECT_EQ(calendar->CurrentTime(), window.start + 30 * 60);
  EXPECT_EQ(calendar->TimeCursorX(), TimeToX(window, l.x0, l.x1, window.start + 30 * 60));

  // A double click on the list's fifth row plays from its start.
  const wxPoint row_point = RowPoint(4);
  ASSERT_TRUE(input_.HoverOver(RowsWindow(row_point), row_point, 30s));
  input_.DoubleClick(row_point);
  EXPECT_TRUE(PumpUntil([&] { return dialog->PlayTime() == DayStart(2024, 5, other) + 8 * 3600 + 1; }));
}

TEST_F(SearchWindow, ARowShowsItsNoteTheMenuPlaysItAndGoToTimePlaysFromADateAndTime) {
  // A note of channel 1's 08:00 recording of the 30th, as a backup leaves it.
  const std::filesystem::path hour = dir_ / "records/video/2024053008";
  std::string name;
  for (const auto& entry : std::filesystem::directory_iterator(hour)) {
    if (entry.path().filename().string().rfind("1_20240530-080000", 0) == 0) name = entry.path().filename();
  }
  ASSERT_FALSE(name.empty());
  write_file(hour / "BackUp.ini", "[FILENUM]\r\nsum=1\r\n[FILE01]\r\nFILENAME=" + name +
                                      "\r\nFILEBACKUPINFO=spare wheel\r\n");
  WaitForRows(16);
  ChooseThe30th(16);
  CMainDialog* dialog = Dialog();
  const std::time_t day = DayStart(2024, 5, 30);

  // A click on the first row shows its note.
  ASSERT_TRUE(ClickRow(0, [&] { return Label(CTabFileListDlg::kClipNote) == "spare wheel"; }));
  EXPECT_EQ(Label(CTabFileListDlg::kStatus), "spare wheel");
  // Another row: no note.
  ASSERT_TRUE(ClickRow(1, [&] { return Label(CTabFileListDlg::kClipNote) == ""; }));
  const wxPoint second = RowPoint(1);

  // The menu's first entry, Play, plays every window from the marked row.
  PumpFor(300ms);
  {
    PopupAnswer menu(input_, {"Down", "Return"});
    input_.Click(second, 3);
    ASSERT_TRUE(PumpUntil([&] { return menu.answered(); }));
  }
  ASSERT_TRUE(PumpUntil([&] { return dialog->PlayTime() == day + 8 * 3600 + 10 * 60; }))
      << dialog->PlayTime() - day;
  EXPECT_TRUE(dialog->Armed());
  for (int w = 0; w < 4; ++w) EXPECT_EQ(dialog->PlayList(w).size(), 4u);

  // Go to time: a day the list does not hold changes nothing.
  auto* go_date = dynamic_cast<wxDatePickerCtrl*>(dialog->FileListPage()->FindWindow(CTabFileListDlg::kGoDate));
  auto* go_time = dynamic_cast<wxTimePickerCtrl*>(dialog->FileListPage()->FindWindow(CTabFileListDlg::kGoTime));
  ASSERT_NE(go_date, nullptr);
  ASSERT_NE(go_time, nullptr);
  go_date->SetValue(wxDateTime(5, wxDateTime::Jun, 2024));
  go_time->SetValue(wxDateTime(5, wxDateTime::Jun, 2024, 9, 12, 30));
  wxWindow* go = dialog->FileListPage()->FindWindow(CTabFileListDlg::kGoToTime);
  input_.Click(go);
  ASSERT_TRUE(PumpUntil([&] { return Label(CTabFileListDlg::kStatus) == "No recordings on that day"; }));
  EXPECT_EQ(dialog->PlayTime(), day + 8 * 3600 + 10 * 60);
  // The 30th at 09:12:30: every window plays from there.
  go_date->SetValue(wxDateTime(30, wxDateTime::May, 2024));
  go_time->SetValue(wxDateTime(30, wxDateTime::May, 2024, 9, 12, 30));
  input_.Click(go);
  ASSERT_TRUE(PumpUntil([&] { return dialog->PlayTime() == day + 9 * 3600 + 12 * 60 + 30; }));
  EXPECT_EQ(Label(CTabFileListDlg::kStatus), "16 recordings found");

  // The type list's alarm recordings: the day holds none, the play lists
  // are empty.
  auto* types = dynamic_cast<wxChoice*>(dialog->FileListPage()->FindWindow(CTabFileListDlg::kTypeList));
  InputScript script(input_);
  script.Click([&] { return types; }).Keys({"Down", "Return"});
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 35s));
  ASSERT_TRUE(PumpUntil([&] { return dialog->AlarmOnly() && Label(CTabFileListDlg::kStatus) == "No recordings found"; }));
  EXPECT_EQ(List()->GetItemCount(), 0);
  input_.Click(go);
  ASSERT_TRUE(PumpUntil([&] { return dialog->Armed(); }));
  for (int w = 0; w < 4; ++w) EXPECT_TRUE(dialog->PlayList(w).empty());
}

TEST_F(SearchWindow, TheMenusCheckChecksTheMarkedRecordingInTheCheckDialog) {
  WaitForRows(16);
  ChooseThe30th(16);
  FileFindRecord marked{};
  // Play, Download, Check: the third entry.
  ASSERT_NO_FATAL_FAILURE(RowMenu(1, 3, &marked));
  CFileCheckDlg* check = Dialog()->FileCheckDialog();
  ASSERT_TRUE(PumpUntil([&] { return check->IsShown(); }));
  EXPECT_EQ(check->FileName(), std::string(marked.path));
  check->Hide();
}

// The menu's Burn shows the burn dialog with the marked row, in the
// language of the interface: its caption and buttons from the language file.
TEST_F(SearchWindow, TheMenusBurnListsTheMarkedRowInTheBurnDialogInTheInterfacesLanguage) {
  WaitForRows(16);
  ChooseThe30th(16);
  FileFindRecord marked{};
  // Play, Download, Check, Burn: the fourth entry.
  ASSERT_NO_FATAL_FAILURE(RowMenu(2, 4, &marked));
  CBurnDVDDlg* burn = Dialog()->Find<DownloadsHost>()->BurnDialog();
  ASSERT_TRUE(PumpUntil([&] { return burn->IsShownOnScreen() && burn->List()->GetItemCount() == 1; }));
  EXPECT_EQ(burn->List()->CellText(0, 5), wxString::FromUTF8(marked.path));
  EXPECT_EQ(burn->GetTitle(), "Burn");
  EXPECT_EQ(burn->FindWindow(CBurnDVDDlg::kBurn)->GetLabel(), "Burn");
  EXPECT_EQ(burn->FindWindow(CBurnDVDDlg::kDelete)->GetLabel(), "Delete");
  EXPECT_EQ(burn->FindWindow(CBurnDVDDlg::kClose)->GetLabel(), "Close");
  // Every text of the row whole, its file's path too, in the dialog as it
  // opens; the dialog and its buttons on the screen.
  for (int column = 0; column < burn->List()->GetColumnCount(); ++column) {
    EXPECT_EQ(CutCells(burn->List(), column), std::vector<std::string>{}) << "column " << column;
  }
  const wxRect screen(wxPoint(0, 0), wxGetDisplaySize());
  EXPECT_TRUE(screen.Contains(burn->GetScreenRect()));
  EXPECT_TRUE(burn->GetScreenRect().Contains(burn->FindWindow(CBurnDVDDlg::kClose)->GetScreenRect()));
  burn->Hide();
}

// On a list just filled (no row current yet), a right click alone selects
// the row under the pointer before the menu opens: Burn lists that row.
TEST_F(SearchWindow, ARightClickOnAFreshlyFilledListSelectsTheRowTheMenuActsOn) {
  WaitForRows(16);
  ChooseThe30th(16);
  ASSERT_EQ(Dialog()->FileListPage()->SelectedRows(), std::vector<int>{});
  // Without a row the command says so (a message box), which ends the test.
  InputScript refused(input_);
  refused.AnswerMessage();
  refused.Run();
  MenusCounted menus(input_);
  FileFindRecord marked{};
  ASSERT_NO_FATAL_FAILURE(RowMenu(3, 4, &marked, false));
  CBurnDVDDlg* burn = Dialog()->Find<DownloadsHost>()->BurnDialog();
  ASSERT_TRUE(PumpUntil([&] { return refused.done() || (burn->IsShownOnScreen() && burn->List()->GetItemCount() == 1); }));
  ASSERT_EQ(refused.messages(), std::vector<std::string>{});
  EXPECT_EQ(burn->List()->CellText(0, 5), wxString::FromUTF8(marked.path));
  EXPECT_EQ(Dialog()->FileListPage()->MarkedRow(), 3);
  PumpFor(500ms);
  EXPECT_EQ(menus.count(), 1) << "one click, one menu";
  burn->Hide();
}

TEST_F(SearchWindow, ASingleFileOpenedIsFoundOnItsDayAndPlaysFromItsStart) {
  WaitForRows(16);
  CMainDialog* dialog = Dialog();
  // Channel 3's 09:10:02 recording of the 31st.
  const std::filesystem::path hour = dir_ / "records/video/2024053109";
  std::string file;
  for (const auto& entry : std::filesystem::directory_iterator(hour)) {
    if (entry.path().filename().string().rfind("3_20240531-091002", 0) == 0) file = entry.path();
  }
  ASSERT_FALSE(file.empty());
  InputScript script(input_);
  script.AnswerFileChooser(file, true);
  script.Run();
  MIRKETDLL_OpenSingleFile();  // returns once the chooser is answered
  ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 35s));
  ASSERT_FALSE(script.timed_out()) << "stalled at step " << script.stalled_at();
  ASSERT_TRUE(PumpUntil([&] { return dialog->Armed() && dialog->PlayTime() != 0; }));
  const std::time_t day = DayStart(2024, 5, 31);
  EXPECT_EQ(dialog->PlayTime(), day + 9 * 3600 + 10 * 60 + 2);
  ASSERT_EQ(List()->GetItemCount(), 1);
  EXPECT_EQ(List()->CellText(0, 1), "3");
  EXPECT_EQ(List()->CellText(0, 2), "09:10:02");
  EXPECT_EQ(dialog->FoundClips(2).size(), 1u);
  EXPECT_EQ(dialog->PlayList(2).size(), 1u);
  EXPECT_EQ(dialog->FoundClips(2)[0].path, file);
  // The calendar on the day, at the two hours that hold the start.
  EXPECT_EQ(dialog->Calendar()->SelectedDay(), 31);
  EXPECT_EQ(dialog->Calendar()->ZoomLevel(), kZoomTwoHours);
  EXPECT_EQ(dialog->Calendar()->ZoomOffset(), 8 * 3600);
}

// The Tessan edition: one timeline row, four columns, the unit lists.
class TessanSearchWindow : public SearchWindow {
 protected:
  std::string Edition() const override { return "Tessan"; }
  std::vector<std::string> SecondTree() const override {
    return {"--tree", "--channel-types", "--date", "20240530", "--days", "2", "--channels", "4", "--hours", "2",
            "--files-per-hour", "2", "--bus", "BUS2"};
  }
};

TEST_F(TessanSearchWindow, OneTimelineRowFourColumnsAndTheUnitFilter) {
  WaitForRows(32);
  CMainDialog* dialog = Dialog();
  EXPECT_EQ(List()->GetColumnCount(), 4);
  EXPECT_EQ(List()->CellText(0, 1), "08:00:00");
  CCalendarWnd* calendar = dialog->Calendar();
  const CalendarLayout l = calendar->Layout();
  EXPECT_EQ(l.row_count, 1);
  auto* units = dynamic_cast<wxComboBox*>(dialog->FileListPage()->FindWindow(CTabFileListDlg::kUnitList));
  ASSERT_NE(units, nullptr);
  EXPECT_TRUE(units->IsShown());
  ASSERT_EQ(units->GetCount(), 3u);
  EXPECT_EQ(units->GetString(0), "All");
  EXPECT_EQ(units->GetString(2), "BUS2");

  // BUS2 chosen in the unit list: only its recordings.
  InputScript script(input_);
  script.Click([&] { return units; }).Keys({"Down", "Down", "Return"});
  script.Run();
  ASSERT_TRUE(PumpUntil([&] { return script.done() || script.timed_out(); }, 35s));
  ASSERT_TRUE(PumpUntil([&] { return List()->GetItemCount() == 16; }));
  for (long i = 0; i < 16; ++i) EXPECT_EQ(List()->CellText(i, 0), "BUS2");
  EXPECT_EQ(units->GetCount(), 3u) << "the units stay";

  // Window 0's row: a click plays from its time.
  const TimeWindow window = calendar->Window();
  const int x = TimeToX(window, l.x0, l.x1, window.start + 8 * 3600 + 2 * 60);
  ClickCalendar(x, (l.rows[0].top + l.rows[0].bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return dialog->Armed() && dialog->PlayTime() == XToTime(window, l.x0, l.x1, x); }));

  // The progress bar of window 0's clip: the time it asks lies in the clip
  // window 0 plays (none, -1, while no clip plays).
  ASSERT_FALSE(l.progress.Contains(x, l.rows[0].top));
  const int searches = dialog->SearchCount();
  ClickCalendar(l.x0 + 100, (l.progress.top + l.progress.bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return calendar->CurrentTime() != XToTime(window, l.x0, l.x1, x); }));
  const ClipInfoInDisk* playing = dialog->PlayingClip();
  if (playing == nullptr) {
    EXPECT_EQ(calendar->CurrentTime(), -1);
  } else {
    EXPECT_GE(calendar->CurrentTime(), OnDay(calendar->DayStartTime(), LocalTimeOfFields(playing->start)));
    EXPECT_LE(calendar->CurrentTime(), OnDay(calendar->DayStartTime(), LocalTimeOfFields(playing->end)));
  }
  EXPECT_EQ(dialog->SearchCount(), searches);
}

// In the Tessan edition the menu's Download opens the copy dialog: a right
// click alone on a list just filled gives it the row under the pointer.
TEST_F(TessanSearchWindow, ARightClickAloneGivesTheCopyDialogTheRowUnderThePointer) {
  WaitForRows(32);
  ASSERT_EQ(Dialog()->FileListPage()->SelectedRows(), std::vector<int>{});
  InputScript refused(input_);
  refused.AnswerMessage();
  refused.Run();
  FileFindRecord marked{};
  ASSERT_NO_FATAL_FAILURE(RowMenu(1, 2, &marked, false));
  CFilesToCopyDlg* copy = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<CFilesToCopyDlg*>(w); d != nullptr && d->IsShownOnScreen()) copy = d;
    }
    return refused.done() || (copy != nullptr && copy->List()->GetItemCount() == 1);
  }));
  ASSERT_EQ(refused.messages(), std::vector<std::string>{});
  EXPECT_EQ(copy->List()->CellText(0, 1), wxString(RecordTimeText(marked.start))) << marked.path;
  copy->Hide();
}

// The editions whose menu holds only Download.
class DownloadOnlySearchWindow : public SearchWindow {
 protected:
  std::string Edition() const override { return "Redarerodiz"; }
};

TEST_F(DownloadOnlySearchWindow, TheListsMenuHoldsOnlyDownload) {
  WaitForRows(16);
  EXPECT_EQ(Dialog()->FileListPage()->MenuCommands(), std::vector<int>{CTabFileListDlg::kMenuDownload});
  EXPECT_EQ(List()->GetColumnCount(), 5);

  // The host larger: the page's controls keep their shares of it.
  const wxRect before = List()->GetRect();
  const wxSize page = Dialog()->FileListPage()->GetClientSize();
  const wxSize host = host_->GetClientSize();
  host_->SetClientSize(host.x + 150, host.y + 120);
  ASSERT_TRUE(PumpUntil([&] { return host_->GetClientSize().x == host.x + 150; }));
  MIRKETDLL_ResizeWindow(host_);
  ASSERT_TRUE(PumpUntil([&] { return Dialog()->FileListPage()->GetClientSize().x > page.x; }));
  const wxSize now = Dialog()->FileListPage()->GetClientSize();
  ASSERT_TRUE(PumpUntil([&] { return List()->GetRect().width > before.width; }));
  EXPECT_NEAR(List()->GetRect().width, before.width * now.x / page.x, 3);
  EXPECT_NEAR(List()->GetRect().height, before.height * now.y / page.y, 3);
}

// The railway edition: six columns with an empty train number, and the TAX
// page with its empty fields.
class RelboSearchWindow : public SearchWindow {
 protected:
  std::string Edition() const override { return "Relbo"; }
};

TEST_F(RelboSearchWindow, SixColumnsAndTheEmptyTaxPage) {
  WaitForRows(16);
  ASSERT_EQ(List()->GetColumnCount(), 6);
  EXPECT_EQ(List()->CellText(0, 0), "BUS1");
  EXPECT_EQ(List()->CellText(0, 1), "1");
  EXPECT_EQ(List()->CellText(0, 2), "");
  EXPECT_EQ(List()->CellText(0, 3), "08:00:00");
  wxWindow* tax = Dialog()->FindWindow(CTaxShowDlg::kTemplate);
  ASSERT_NE(tax, nullptr);
  for (int id = 1086; id <= 1100; ++id) {
    auto* field = dynamic_cast<wxTextCtrl*>(tax->FindWindow(id));
    ASSERT_NE(field, nullptr) << id;
    EXPECT_TRUE(field->IsEmpty()) << id;
  }
}

// Whole records: a click on the timeline plays, in each window, the clip
// that holds the time.
class PlayingSearchWindow : public SearchWindow {
 protected:
  bool WholeRecords() const override { return true; }
};

// The operator's selection is the list's, whatever plays: rows chosen by
// clicks (Ctrl held for the further ones), then a click on the timeline
// plays a group of four other recordings. The rows of the playing clips are
// marked by their background; the selection and the row marked for the
// menu stay the operator's, so Download and Burn take the rows chosen.
TEST_F(PlayingSearchWindow, AClickOnTheTimelinePlaysTheClipThatHoldsTheTimeInEachWindowAndMarksItsRows) {
  WaitForRows(16);
  ChooseThe30th(16);
  CMainDialog* dialog = Dialog();
  CCalendarWnd* calendar = dialog->Calendar();
  CTabFileListDlg* page = dialog->FileListPage();
  const auto click_row = [&](long row) {
    const wxPoint p = RowPoint(row);
    ASSERT_TRUE(input_.HoverOver(RowsWindow(p), p, 30s));
    input_.Click(p);
  };
  ASSERT_TRUE(ClickRow(0, [&] { return page->SelectedRows() == std::vector<int>{0}; }));
  input_.KeyDown("Control_L");
  for (long row : {3, 5, 6}) click_row(row);
  input_.KeyUp("Control_L");
  const std::vector<int> chosen = {0, 3, 5, 6};
  ASSERT_TRUE(PumpUntil([&] { return page->SelectedRows() == chosen; }));
  ASSERT_EQ(page->MarkedRow(), 6);

  const CalendarLayout l = calendar->Layout();
  // 08:00 to 10:00, then 08:10 to 08:20.
  ClickCalendar(l.x0 + 4 * 3 * l.cell + l.cell, l.ruler.top + 10);
  ASSERT_TRUE(PumpUntil([&] { return calendar->ZoomLevel() == kZoomTwoHours; }));
  ClickCalendar(l.x0 + 1 * 3 * l.cell + l.cell, l.ruler.top + 10);
  ASSERT_TRUE(PumpUntil([&] { return calendar->ZoomLevel() == kZoomTenMinutes; }));
  const TimeWindow window = calendar->Window();
  ASSERT_EQ(window.start, DayStart(2024, 5, 30) + 8 * 3600 + 10 * 60);
  // Just after 08:10:03: inside each window's second clip (window w's
  // starts at 08:10:0w).
  const int x = TimeToX(window, l.x0, l.x1, window.start + 3) + 1;
  // The clips last a second: the four windows and the list are looked at
  // together, between two events, as soon as all four play their second
  // clip.
  std::set<std::string> marked;
  std::vector<int> selected;
  int marked_row = -1;
  BetweenEvents sample([&] {
    for (int w = 0; w < 4; ++w) {
      if (dialog->WindowState(w).clip != 1 || dialog->PlayHandle(w) == 0) return false;
    }
    for (long i = 0; i < List()->GetItemCount(); ++i) {
      FileFindRecord r{};
      if (List()->RowBackground(i) == CTabFileListDlg::kPlayingRowColour && page->RowRecord(static_cast<int>(i), &r)) {
        marked.insert(r.path);
      }
    }
    selected = page->SelectedRows();
    marked_row = page->MarkedRow();
    return true;
  });
  ClickCalendar(x, (l.rows[0].top + l.rows[0].bottom) / 2);
  ASSERT_TRUE(PumpUntil([&] { return sample.done(); }, 30s))
      << "clips " << dialog->WindowState(0).clip << " " << dialog->WindowState(1).clip << " "
      << dialog->WindowState(2).clip << " " << dialog->WindowState(3).clip;
  std::set<std::string> playing;
  for (int w = 0; w < 4; ++w) {
    EXPECT_EQ(dialog->PlayList(w)[1].start[4], 10) << w;
    playing.insert(dialog->PlayList(w)[1].path);
  }
  EXPECT_EQ(marked, playing) << "the rows of the four playing clips are marked";
  EXPECT_EQ(selected, chosen) << "the operator's selection stays";
  EXPECT_EQ(marked_row, 6);
}

// Whole records of 12 seconds (window w's from hh:mm:0w), long enough to
// be stopped while they play.
class LongRecordsSearchWindow : public PlayingSearchWindow {
 protected:
  int RecordSeconds() const override { return 12; }

  // The recordings of the rows marked as playing.
  std::set<std::string> MarkedRows() const {
    std::set<std::string> marked;
    for (long i = 0; i < List()->GetItemCount(); ++i) {
      FileFindRecord r{};
      if (List()->RowBackground(i) == CTabFileListDlg::kPlayingRowColour &&
          Dialog()->FileListPage()->RowRecord(static_cast<int>(i), &r)) {
        marked.insert(r.path);
      }
    }
    return marked;
  }
  // Every window plays its clip of that index; the clips' recordings.
  bool AllPlay(int clip) const {
    for (int w = 0; w < 4; ++w) {
      if (Dialog()->WindowState(w).clip != clip || Dialog()->PlayHandle(w) <= 0) return false;
    }
    return true;
  }
  std::set<std::string> Clips(int clip) const {
    std::set<std::string> paths;
    for (int w = 0; w < 4; ++w) paths.insert(Dialog()->PlayList(w)[static_cast<size_t>(clip)].path);
    return paths;
  }
};

// The rows marked as playing are those of the recordings that play and no
// others: gone at Stop; following the group as it moves on to the day's
// next recordings (channel 1's, which starts the group, among them); gone
// once the day's last recordings have played.
TEST_F(LongRecordsSearchWindow, TheRowsMarkedAreThoseOfTheRecordingsThatPlay) {
  WaitForRows(16);
  ChooseThe30th(16);
  CMainDialog* dialog = Dialog();
  // Rows 0 to 3: channel 1's 08:00, 08:10, 09:00 and 09:10 recordings.
  ASSERT_EQ(List()->CellText(2, 2), "09:00:00");

  DoubleClickRow(2);
  ASSERT_TRUE(PumpUntil([&] { return dialog->PlayHandle(0) > 0 && MarkedRows().count(dialog->PlayList(0)[2].path); },
                        30s));
  InputScript stop(input_);
  stop.Click([&] { return dialog->FindWindow(CMainDialog::kStop); });
  stop.Run();
  ASSERT_TRUE(PumpUntil([&] { return stop.done() && !dialog->Armed(); }, 30s));
  EXPECT_TRUE(PumpUntil([&] { return MarkedRows().empty(); })) << MarkedRows().size() << " rows still marked";

  // Played again: the four 09:00 recordings, then the four 09:10 ones,
  // each looked at between two events while all four play.
  std::set<std::string> at_nine, at_ten;
  BetweenEvents nine([&] {
    if (!AllPlay(2)) return false;
    at_nine = MarkedRows();
    return true;
  });
  BetweenEvents ten([&] {
    if (!AllPlay(3)) return false;
    at_ten = MarkedRows();
    return true;
  });
  DoubleClickRow(2);
  ASSERT_TRUE(PumpUntil([&] { return nine.done() && ten.done(); }, 90s));
  EXPECT_EQ(at_nine, Clips(2));
  EXPECT_EQ(at_ten, Clips(3));
  // The day's last recordings have played: nothing is marked.
  ASSERT_TRUE(PumpUntil([&] { return !dialog->Armed(); }, 60s));
  EXPECT_TRUE(PumpUntil([&] { return MarkedRows().empty(); })) << MarkedRows().size() << " rows still marked";
}

// The G-Sensor edition backs up a clip from the copy button; the backup's
// folder is then opened as a record folder.
class BackupReadBackWindow : public PlayingSearchWindow {
 protected:
  std::string Edition() const override { return "G-Sensor"; }
};

// The backup dialog opened by the list's Download is titled with the day
// chosen in the explorer: the day listed first while nothing has played,
// and, after a play of another day, the day chosen since.
TEST_F(BackupReadBackWindow, TheBackupDialogIsTitledWithTheDayChosen) {
  WaitForRows(16);
  CMainDialog* dialog = Dialog();
  CBackupTimeDlg* backup = dialog->Downloads()->BackupDialog();
  const auto title_of_row_backup = [&](long row) -> std::string {
    FileFindRecord marked{};
    // Play, Download: the second entry.
    RowMenu(row, 2, &marked);
    if (HasFatalFailure()) return "(no menu)";
    if (!PumpUntil([&] { return backup->IsShownOnScreen(); })) return "(not shown)";
    const std::string title = backup->GetTitle().utf8_string();
    // Closed, so that the next Download's batch may show it again.
    InputScript close(input_);
    close.Click([&] { return backup->FindWindow(CBackupTimeDlg::kClose); });
    close.Run();
    if (!PumpUntil([&] { return close.done() && !backup->IsShown(); })) return "(not closed)";
    return title;
  };
  ASSERT_EQ(dialog->FileListPage()->SelectedDateText(), "2024-05-31");
  EXPECT_EQ(title_of_row_backup(1), "Backup by time--(2024-05-31)");

  // The 30th played, then the 31st chosen on the calendar.
  ChooseThe30th(16);
  ASSERT_NO_FATAL_FAILURE(DoubleClickRow(0));
  ASSERT_TRUE(PumpUntil([&] { return dialog->PlayHandle(0) > 0; }, 30s));
  ASSERT_EQ(dialog->PlayStartDay(), DayStart(2024, 5, 30));
  const CalendarLayout l = dialog->Calendar()->Layout();
  ClickCalendar(l.strip.left + 30 * l.cell + l.cell / 2, l.strip.top + 24);
  ASSERT_TRUE(PumpUntil([&] { return dialog->Calendar()->SelectedDay() == 31 && List()->GetItemCount() == 16; }));
  ASSERT_EQ(dialog->FileListPage()->SelectedDateText(), "2024-05-31");
  ASSERT_NO_FATAL_FAILURE(ShowFileList());
  EXPECT_EQ(title_of_row_backup(1), "Backup by time--(2024-05-31)");
}

// Channel 1's recording of 08:10:00 backed up whole (its new name holds
// the start hour as written); the explorer reads the backup back: listed
// at its time in its folder, and played from there.
TEST_F(BackupReadBackWindow, AClipBackedUpIsListedAtItsTimeAndPlaysFromItsFolder) {
  WaitForRows(16);
  ChooseThe30th(16);
  CMainDialog* dialog = Dialog();
  CTabFileListDlg* page = dialog->FileListPage();
  ASSERT_EQ(List()->CellText(1, 1), "1");
  ASSERT_EQ(List()->CellText(1, 2), "08:10:00");
  ASSERT_TRUE(ClickRow(1, [&] { return page->MarkedRow() == 1; }));
  InputScript copy(input_);
  copy.Click([&] { return page->FindWindow(CTabFileListDlg::kCopyButton); });
  copy.Run();
  CBackupTimeDlg* backup = dialog->Downloads()->BackupDialog();
  ASSERT_TRUE(PumpUntil([&] { return copy.done() && backup->IsShownOnScreen(); }));
  // The backup: a file of channel 1 of the 30th under the backup folder
  // (outside its staging folder), once the dialog's copy has ended.
  const auto backed_up = [&]() -> std::filesystem::path {
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_ / "home", error)) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && name.rfind("1_20240530-", 0) == 0 && entry.path().extension() == ".avi" &&
          entry.path().string().find("BackupStaging") == std::string::npos) {
        return entry.path();
      }
    }
    return {};
  };
  InputScript start(input_);
  start.Click([&] { return backup->FindWindow(CBackupTimeDlg::kStart); });
  start.Run();
  ASSERT_TRUE(PumpUntil([&] { return start.done() && !backed_up().empty() && !backup->Copying(); }, 90s));
  const std::filesystem::path file = backed_up();
  RecordProperty("backup_name", file.filename().string());
  backup->Hide();

  // The backup's folder chosen in the folder browser.
  InputScript browse(input_);
  browse.Click([&] { return page->FindWindow(CTabFileListDlg::kBrowse); })
      .AnswerFileChooser(file.parent_path().string() + "/", true);
  browse.Run();
  ASSERT_TRUE(PumpUntil([&] { return browse.done() || browse.timed_out(); }, 95s));
  ASSERT_FALSE(browse.timed_out()) << "stalled at step " << browse.stalled_at();
  ASSERT_TRUE(PumpUntil([&] { return page->SourceValue() == wxString::FromUTF8(file.parent_path().string()); }))
      << page->SourceValue();
  // Listed at its time, on its day.
  ASSERT_TRUE(PumpUntil([&] { return !dialog->SourceWorkRunning() && List()->GetItemCount() == 1; }, 30s))
      << List()->GetItemCount() << " rows, " << Status();
  EXPECT_EQ(page->SelectedDateText(), "2024-05-30");
  EXPECT_EQ(List()->CellText(0, 1), "1");
  EXPECT_EQ(List()->CellText(0, 2), "08:10:00");
  FileFindRecord listed{};
  ASSERT_TRUE(page->RowRecord(0, &listed));
  EXPECT_EQ(std::string(listed.path), file.string());

  // A double click plays it from its start.
  const wxPoint first = RowPoint(0);
  ASSERT_TRUE(input_.HoverOver(RowsWindow(first), first, 30s));
  input_.DoubleClick(first);
  EXPECT_TRUE(PumpUntil([&] { return dialog->PlayHandle(0) > 0; }, 30s));
  EXPECT_EQ(dialog->PlayTime(), DayStart(2024, 5, 30) + 8 * 3600 + 10 * 60);
  EXPECT_EQ(dialog->Group().CurrentFile(0), file.string());
}

// The explorer's language files that ship with the program.
std::vector<std::string> ShippedPlayerLanguages() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(SolSourceDir()) + "/resources/PlayerLanguage")) {
    if (entry.path().extension() == ".ini") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The explorer in the language of one shipped file.
class DayNamesWindow : public SearchWindow, public testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    SearchWindow::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::filesystem::path file = GetParam();
    name_ = CIniFile(file).GetString("Language", "Language", "");
    ASSERT_FALSE(name_.empty()) << file;
    write_file(dir_ / "host/Language.ini", "[Language]\r\nLanguage=" + name_ + "\r\n");
    write_file(dir_ / "host/PlayerLanguage" / file.filename(), read_file(file));
  }
  std::string name_;
};

// At the window's size over the host and at its size as built (a captioned
// window beside the client), each day name and each day number of the
// calendar stands whole in its cell: measured in the calendar's own fonts,
// it ends before the next cell (whose Sunday line and clearing would cut
// it).
TEST_P(DayNamesWindow, EachDayNameAndNumberStandsWholeInItsCell) {
  WaitForRows(16);
  CCalendarWnd* calendar = Dialog()->Calendar();
  const CIniFile texts{std::filesystem::path(GetParam())};
  const wxSize sizes[] = {Dialog()->GetClientSize(), {CMainDialog::kClientWidth, CMainDialog::kClientHeight}};
  for (const wxSize& size : sizes) {
    Dialog()->SetClientSize(size);
    const int paints = calendar->Paints();
    ASSERT_TRUE(PumpUntil([&] { return calendar->Paints() > paints && calendar->GetSize().x > 0; }));
    const CalendarLayout l = calendar->Layout();
    ASSERT_GT(l.cell, 0);
    wxClientDC dc(calendar);
    const auto fits = [&](const wxString& text) {
      const int width = dc.GetTextExtent(text).x;
      return testing::AssertionResult(CCalendarWnd::kDayTextLeft + width <= l.cell - 1)
             << name_ << " \"" << text << "\" is " << width << " pixels wide in a cell of " << l.cell;
    };
    dc.SetFont(calendar->DayNameFont());
    for (size_t k = 0; k < 7; ++k) {
      const wxString& name = CCalendarWnd::DayNames()[k];
      const std::string text = texts.GetString("String", CCalendarWnd::kDayNameKeys[k], "");
      if (!text.empty()) {
        EXPECT_EQ(name, FromGbk(text).Left(3)) << CCalendarWnd::kDayNameKeys[k];
      }
      EXPECT_TRUE(fits(name));
    }
    dc.SetFont(calendar->DayNumberFont());
    for (int day = 1; day <= 31; ++day) EXPECT_TRUE(fits(CCalendarWnd::DayNumberText(day)));
  }
}

INSTANTIATE_TEST_SUITE_P(Shipped, DayNamesWindow, testing::ValuesIn(ShippedPlayerLanguages()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return std::filesystem::path(info.param).stem().string();
                         });

}  // namespace
