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
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <filesystem>
#include <set>
#include <string>

#include "mirketdll/MirketDll.h"
#include "explorer/main/CalendarModel.h"
#include "explorer/main/MainDialog.h"
#include "platform/IniFile.h"
#include "support/ChildProcess.h"
#include "support/ScreenPixels.h"
#include "support/TempFolders.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "ui/SortListCtrl.h"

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

class SearchWindow : public testing::Test {
 protected:
  void SetUp() override {
    if (!WxReady()) GTEST_SKIP() << "no X display (run under scripts/with-xvfb.sh)";
    if (!input_.ok()) GTEST_SKIP() << "the X server has no XTest extension";
    env_.set("HOME", dir_ / "home");
    env_.set("XDG_CONFIG_HOME", dir_ / "config");
    env_.set("PELMORA_PROGRAM_DIR", dir_ / "host");
    env_.set("GSETTINGS_BACKEND", "memory");
    write_file(dir_ / "host/Language.ini", "[Language]\r\nLanguage=English\r\n");
    write_file(dir_ / "host/PlayerLanguage/English.ini",
               read_file(std::string(SOL_SOURCE_DIR) + "/resources/PlayerLanguage/English.ini"));
    std::filesystem::create_directories(dir_ / "home/SDFile/SysConfig");
    // Two days of four channels, two records an hour from 08:00 and 09:00.
    const auto made = testsupport::run_child(
        SOL_MKRECORD, {"--tree", "--channel-types", "--date", "20240530", "--days", "2", "--channels", "4", "--hours",
                       "2", "--files-per-hour", "2", dir_ / "records"},
        dir_ / "mkrecord.log", 60s);
    ASSERT_TRUE(made.clean()) << made.describe();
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
  wxString Status() const {
    return dynamic_cast<wxStaticText*>(Dialog()->FileListPage()->FindWindow(CTabFileListDlg::kStatus))->GetLabel();
  }
  // A point of the calendar's client area on the screen.
  wxPoint OnCalendar(int x, int y) const { return Dialog()->Calendar()->ClientToScreen(wxPoint(x, y)); }
  uint32_t CalendarPixel(int x, int y) const {
    const wxPoint p = OnCalendar(x, y);
    return screen_.Pixel(p.x, p.y);
  }
  void ClickCalendar(int x, int y) {
    const wxPoint p = OnCalendar(x, y);
    ASSERT_TRUE(input_.HoverOver(Dialog()->Calendar(), p));
    input_.Click(p);
  }

  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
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
  EXPECT_EQ(calendar->TimeCursorX(), x);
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
  wxRect item;
  ASSERT_TRUE(List()->GetItemRect(4, item));
  const wxPoint row_point = List()->ClientToScreen(item.GetPosition() + wxPoint(20, item.height / 2));
  // The list's rows are drawn by a child window of the list (its header by another).
  wxWindow* rows = List();
  for (wxWindow* child : List()->GetChildren()) {
    if (child->GetScreenRect().Contains(row_point)) rows = child;
  }
  ASSERT_TRUE(input_.HoverOver(rows, row_point));
  input_.DoubleClick(row_point);
  EXPECT_TRUE(PumpUntil([&] { return dialog->PlayTime() == DayStart(2024, 5, other) + 8 * 3600 + 1; }));
}

}  // namespace
