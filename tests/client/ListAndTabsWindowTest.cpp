// The wx kit's sortable list and tab hosts as real windows under Xvfb, with
// real X input: header clicks sort by number, date and text and back, a
// coloured row read back from the screen, the column widths saved and
// restored; tabs on each of the four sides switch pages on a click, the
// client's lock rule refuses a change and prompts, the plain sheet tells
// its parent, and the page table's limits.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/dcmemory.h>
#include <wx/imaglist.h>
#include <wx/panel.h>

#include <string>
#include <vector>

#include "client/ScreenPixels.h"
#include "client/ShellFolders.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/shell/AppValues.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "support/TempFolders.h"
#include "ui/widgets/SortListCtrl.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

using namespace std::chrono_literals;
using testsupport::ScopedEnv;
using testsupport::TempFolder;

namespace {

// The header window of a list control (the toolkit's generic list: a
// header window above the window of the rows).
wxWindow* HeaderOf(wxListCtrl* list) {
  // The topmost child wins, and the first of two at the same height. A control without children
  // gives null, which HeaderPoint uses unchecked, so the list must already have its windows.
  wxWindow* header = nullptr;
  for (wxWindow* child : list->GetChildren()) {
    if (header == nullptr || child->GetPosition().y < header->GetPosition().y) header = child;
  }
  return header;
}

// Screen point at the middle of a column's heading: the widths before it plus half its own. With
// widths 120, 80, 110, 80, column 2 gives x = 120 + 80 + 55 = 255. Scrolling is not counted, so
// the list must stand at its left edge.
wxPoint HeaderPoint(wxListCtrl* list, int column) {
  wxWindow* header = HeaderOf(list);
  int x = 0;
  for (int i = 0; i < column; ++i) x += list->GetColumnWidth(i);
  return header->ClientToScreen(wxPoint(x + list->GetColumnWidth(column) / 2, header->GetClientSize().y / 2));
}

// Reads the rows from the top in their present order, so comparing the result with a fixed list
// checks the sort itself.
std::vector<std::string> ColumnOf(const CSortListCtrl* list, int column) {
  std::vector<std::string> out;
  for (long i = 0; i < list->GetItemCount(); ++i) out.push_back(list->CellText(i, column).utf8_string());
  return out;
}

class ListAndTabsWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    testsupport::UsePrivateUserFolders(env_, dir_);
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_));
    SetAppMainWindow(nullptr);
    ASSERT_TRUE(input_.ok() && screen_.ok());
  }
  void TearDown() override {
    // Destroy() on a top-level window only queues the deletion, so events are pumped afterwards to
    // carry it out. The controls go with their frame, which is why no test deletes them.
    for (wxFrame* f : frames_) f->Destroy();
    PumpFor(20ms);
    // The lock flag is shared by the whole process. Resetting it here keeps a test that stopped
    // while locked from locking the next one.
    Shell().session_locked = 0;
  }

  wxFrame* MakeFrame() {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "kit", wxPoint(0, 0), wxSize(640, 480));
    frames_.push_back(frame);
    return frame;
  }
  // Call this before reading any screen coordinate, since positions settle only once the window is
  // shown and laid out. A timeout is recorded as a failure, yet the test goes on.
  void ShowAndWait(wxFrame* frame, wxWindow* inside) {
    frame->Show();
    EXPECT_TRUE(PumpUntil([&] { return inside->IsShownOnScreen() && inside->GetSize().x > 0; }));
    PumpFor(50ms);
  }

  // Declared before env_, so it is destroyed after it: the folder outlives the environment object
  // that SetUp uses with it.
  TempFolder dir_;
  ScopedEnv env_;
  XInput input_;
  ScreenPixels screen_;
  std::vector<wxFrame*> frames_;
};

TEST_F(ListAndTabsWindow, HeaderClicksSortByNumberDateAndTextAndBack) {
  wxFrame* frame = MakeFrame();
  auto* list = new CSortListCtrl(frame, 1243);
  ASSERT_TRUE(list->SetHeadings("Name,120;Size,80;Date,110;Load,80;"));
  ASSERT_EQ(list->GetColumnCount(), 4);
  EXPECT_EQ(list->GetColumnWidth(2), 110);
  // The values are picked so that a plain text sort would fail: as text the sizes run 10, 100, 9,
  // and the dates would put 31/12/2008 last instead of first.
  list->AddItem({"beta", "10", "01/02/2009", "10%"});
  list->AddItem({"alpha", "9", "31/12/2008", "9%"});
  list->AddItem({"gamma", "100", "15/06/2009", "100%"});
  // Row 2 is gamma. The descending click on Size takes it to row 0 and later clicks bring it back,
  // so the 77 read at the end has travelled with the row.
  EXPECT_TRUE(list->SetItemData(2, 77));
  EXPECT_FALSE(list->SetItemData(3, 1)) << "a row at the count";
  ShowAndWait(frame, list);

  struct Click {
    int column;
    std::vector<std::string> expected;
    int column_shown;
  };
  // The order of the entries matters: a click on a new column sorts upwards, and only a second
  // click on the same column turns it round.
  const Click clicks[] = {
      {1, {"9", "10", "100"}, 1},
      {1, {"100", "10", "9"}, 1},  // the same column again: the other way
      {2, {"31/12/2008", "01/02/2009", "15/06/2009"}, 2},
      {3, {"9%", "10%", "100%"}, 3},
      {0, {"alpha", "beta", "gamma"}, 0},
  };
  int turn = 0;
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.column);
    // Two clicks in a row lie 16 pixels apart: never a double click.
    const wxPoint at = HeaderPoint(list, c.column) + wxPoint(turn++ % 2 == 0 ? -8 : 8, 0);
    input_.MoveTo(at);
    input_.Click(at);
    // The click is handled when events are pumped, so the order is polled. Stopping at a failure
    // matters because each further click builds on the sort before it.
    ASSERT_TRUE(PumpUntil([&] { return ColumnOf(list, c.column_shown) == c.expected; }))
        << testing::PrintToString(ColumnOf(list, c.column_shown));
    EXPECT_EQ(list->GetSortIndicator(), c.column);
  }
  EXPECT_TRUE(list->IsAscendingSortIndicator());
  EXPECT_EQ(list->GetItemData(2), 77u) << "gamma's value went with its row";
  EXPECT_EQ(list->CellText(2, 0), "gamma");
}

TEST_F(ListAndTabsWindow, AColouredRowAndSavedColumnWidths) {
  wxFrame* frame = MakeFrame();
  auto* list = new CSortListCtrl(frame, 1243);
  list->SetHeadings("Text,300;More,100");
  for (int i = 0; i < 3; ++i) list->AddItem({"WWWWWWWWWWWW", "x"});
  list->SetItemColor(1, *wxRED);
  ShowAndWait(frame, list);
  // Counts the clearly red pixels in a strip 300 wide, the first column's width. A colour is
  // 0xRRGGBB: 0xFF0000 counts, while white, 0xFFFFFF, fails on green and blue.
  const auto red_pixels = [&](long row) {
    wxRect r;
    list->GetItemRect(row, r);
    const wxPoint at = list->ClientToScreen(r.GetPosition());
    int n = 0;
    for (uint32_t c : screen_.Area(at.x, at.y, 300, r.height)) {
      if ((c >> 16) > 0xA0 && ((c >> 8) & 0xFF) < 0x60 && (c & 0xFF) < 0x60) ++n;
    }
    return n;
  };
  ASSERT_TRUE(PumpUntil([&] { return red_pixels(1) > 10; })) << "row 1 is drawn in red";
  EXPECT_EQ(red_pixels(0), 0);
  EXPECT_EQ(red_pixels(2), 0);

  // Widths saved under the profile and restored into a list with the same
  // id and columns; a list of other columns keeps its own.
  list->SetColumnWidth(0, 222);
  // All three lists share the id 1243, so only the differing headings can keep the saved 222 out
  // of the last one, which stays at 50.
  list->SaveColumnState("Software\\Test");
  auto* again = new CSortListCtrl(frame, 1243);
  again->SetHeadings("Text,300;More,100");
  again->LoadColumnState("Software\\Test");
  EXPECT_EQ(again->GetColumnWidth(0), 222);
  EXPECT_EQ(again->GetColumnWidth(1), 100);
  auto* other = new CSortListCtrl(frame, 1243);
  other->SetHeadings("One,50;Two,60;Three,70");
  other->LoadColumnState("Software\\Test");
  EXPECT_EQ(other->GetColumnWidth(0), 50);
}

TEST_F(ListAndTabsWindow, TabsOnEachSideSwitchPagesOnAClick) {
  for (long style : {wxNB_TOP, wxNB_BOTTOM, wxNB_LEFT, wxNB_RIGHT}) {
    SCOPED_TRACE(style);
    wxFrame* frame = MakeFrame();
    int parent_saw = 0;
    // Book events climb to the parent unless a handler stops them, so a count still at 0 after the
    // switch shows that the control held them back.
    frame->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [&](wxBookCtrlEvent&) { ++parent_saw; });
    auto* tabs = new CXPTabCtrl(frame, 1008, wxDefaultPosition, wxDefaultSize, style);
    auto* images = new wxImageList(16, 16, true);
    for (const wxColour& c : {*wxRED, *wxBLUE}) {
      wxBitmap icon(16, 16);
      {
        // The inner scope ends the DC, and so releases the bitmap, before the image list reads it.
        wxMemoryDC dc(icon);
        dc.SetBackground(wxBrush(c));
        dc.Clear();
      }
      images->Add(icon);
    }
    // Assigning, unlike setting, hands the list to the control, which deletes it.
    tabs->AssignImageList(images);
    std::vector<wxWindow*> pages;
    int template_id = 500;
    for (const char* title : {"First", "Second"}) {
      ASSERT_TRUE(tabs->AddPage(title, [&](wxWindow* parent, int id) {
        pages.push_back(new wxPanel(parent, id));
        return pages.back();
      }, template_id++));
    }
    // Once this returns both factories have run, in the order added: the second page got id 501
    // and, with no image named by the test, image 1.
    tabs->InitPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1]->GetId(), 501);
    EXPECT_EQ(tabs->GetPageImage(1), 1);
    ShowAndWait(frame, pages[0]);

    const wxPoint tab = TabPoint(tabs, 1);
    ASSERT_NE(tab, wxPoint(-1, -1));
    const wxRect page = pages[0]->GetScreenRect();
    // Compares the tab with the visible page's rectangle: the tab must lie beyond the page's edge
    // on the side the style asked for.
    switch (tabs->Orientation()) {
      case 0: EXPECT_LT(tab.y, page.y); break;
      case 1: EXPECT_GT(tab.y, page.GetBottom()); break;
      case 2: EXPECT_LT(tab.x, page.x); break;
      case 3: EXPECT_GT(tab.x, page.GetRight()); break;
    }
    input_.MoveTo(tab);
    input_.Click(tab);
    ASSERT_TRUE(PumpUntil([&] { return tabs->CurrentPage() == 1 && pages[1]->IsShownOnScreen(); }));
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_FALSE(pages[0]->IsShownOnScreen());
    EXPECT_EQ(parent_saw, 0) << "the control keeps its notifications";
  }
}

TEST_F(ListAndTabsWindow, TheClientsLockRuleRefusesAChangeAndPrompts) {
  wxFrame* frame = MakeFrame();
  auto* tabs = new CXPTabCtrl(frame, 1008);
  for (const char* title : {"First", "Second"}) {
    tabs->AddPage(title, [](wxWindow* parent, int id) { return new wxPanel(parent, id); }, 600);
  }
  tabs->InitPages();
  // Installed once; the flag is then switched on and off without installing it again, so the rule
  // has to look at it on each change.
  UseSessionLockRule(*tabs);
  ShowAndWait(frame, tabs);
  const wxPoint tab = TabPoint(tabs, 1);

  // Locked: the click shows the lock prompt (answered with its Cancel
  // button, as the operator does) and the page stays.
  Shell().session_locked = 1;
  // The script must be running before the click, because a modal prompt holds control in its own
  // event loop until it is answered. The first step finds no button until the dialog is up; the
  // second waits for it to go.
  InputScript prompt(input_);
  prompt.Click([] {
    auto* dialog = ShownModal<CExitMessageBoxDlg>();
    return dialog != nullptr ? dialog->FindWindow(wxID_CANCEL) : nullptr;
  }).Then([] { return ShownModal<CExitMessageBoxDlg>() == nullptr; }, [] {});
  prompt.Run();
  input_.MoveTo(tab);
  input_.Click(tab);
  ASSERT_TRUE(PumpUntil([&] { return prompt.done(); }, 40s)) << "the lock prompt";
  ASSERT_FALSE(prompt.timed_out()) << "stalled at step " << prompt.stalled_at();
  // Leaves time for a late page change to show itself, as the checks below are for something that
  // must not happen.
  PumpFor(50ms);
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_EQ(tabs->CurrentPage(), 0);

  Shell().session_locked = 0;
  input_.Click(tab);
  ASSERT_TRUE(PumpUntil([&] { return tabs->CurrentPage() == 1; }));
}

TEST_F(ListAndTabsWindow, ThePlainSheetTellsItsParentAndThePageTableHasLimits) {
  wxFrame* frame = MakeFrame();
  std::vector<int> parent_saw;
  frame->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [&](wxBookCtrlEvent& e) { parent_saw.push_back(e.GetSelection()); });
  auto* empty = new CTabSheet(frame, 1);
  empty->InitPages();
  EXPECT_EQ(empty->GetPageCount(), 0u) << "no pages: nothing made";
  EXPECT_EQ(empty->SelectPage(0), -1);
  empty->Destroy();

  auto* sheet = new CTabSheet(frame, 1156);
  int made = 0;
  // Indices 0 to 18 fill the table, so the twentieth page, P19, is refused.
  for (int i = 0; i < 19; ++i) {
    ASSERT_TRUE(sheet->AddPage(wxString::Format("P%d", i), [&](wxWindow* p, int id) {
      ++made;
      return new wxPanel(p, id);
    }, 700 + i));
  }
  EXPECT_FALSE(sheet->AddPage("P19", [](wxWindow* p, int id) { return new wxPanel(p, id); }, 719));
  sheet->InitPages();
  EXPECT_EQ(made, 19);
  EXPECT_EQ(sheet->GetPageCount(), 19u);
  EXPECT_EQ(sheet->SelectPage(-1), -1);
  EXPECT_EQ(sheet->SelectPage(19), -1);
  EXPECT_EQ(sheet->SelectPage(0), 0) << "the current page: nothing changes";
  // The result is the page that was current before: going from 0 to 3 gives 0, then from 3 to 1
  // gives 3. Page 1 is left current, so the later click on tab 0 is a real change.
  EXPECT_EQ(sheet->SelectPage(3), 0);
  EXPECT_EQ(sheet->GetCurSel(), 3);
  EXPECT_EQ(sheet->SelectPage(1), 3);
  // Drops whatever the calls above reported, so the list compared at the end holds the click's
  // single notification.
  parent_saw.clear();
  sheet->SetSize(frame->GetClientSize());
  ShowAndWait(frame, sheet);
  const wxPoint tab = TabPoint(sheet, 0);
  ASSERT_NE(tab, wxPoint(-1, -1));
  input_.MoveTo(tab);
  input_.Click(tab);
  ASSERT_TRUE(PumpUntil([&] { return sheet->CurrentPage() == 0; }));
  EXPECT_EQ(parent_saw, (std::vector<int>{0}));
}

}  // namespace
