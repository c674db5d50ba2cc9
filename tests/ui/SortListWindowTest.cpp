// The sortable list's row backgrounds on the X screen: a row's background
// drawn behind its cells, going with the row when a click on a header sorts
// the list, and the selection's own colours over it.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include "support/ScreenPixels.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "ui/widgets/SortListCtrl.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kMark = 0x40B0E0;

class SortListWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    frame_ = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(40, 40), wxSize(360, 240));
    list_ = new CSortListCtrl(frame_, 1018);
    list_->SetHeadings("Name,120;Size,80;");
    for (const char* name : {"b", "c", "a"}) list_->AddItem({wxString(name), wxString("1")});
    frame_->Show();
    ASSERT_TRUE(PumpUntil([&] { return list_->IsShownOnScreen(); }));
  }
  void TearDown() override {
    input_.MoveTo(wxPoint(0, 0));
    if (frame_ != nullptr) frame_->Destroy();
    PumpFor(20ms);
  }
  // A point of the row's background: in its second cell, right of the
  // cell's short text.
  wxPoint Background(long row) const {
    wxRect r;
    list_->GetItemRect(row, r);
    return list_->ClientToScreen(wxPoint(r.x + 180, r.y + r.height / 2));
  }
  uint32_t PixelAt(const wxPoint& p) const { return screen_.Pixel(p.x, p.y); }

  XInput input_;
  ScreenPixels screen_;
  wxFrame* frame_ = nullptr;
  CSortListCtrl* list_ = nullptr;
};

TEST_F(SortListWindow, ARowsBackgroundIsDrawnAndGoesWithTheRowWhenSorted) {
  const uint32_t plain = PixelAt(Background(0));
  ASSERT_NE(plain, kMark);
  ASSERT_TRUE(list_->SetRowBackground(0, wxColour(kMark >> 16, (kMark >> 8) & 0xFF, kMark & 0xFF)));  // "b"
  EXPECT_FALSE(list_->SetRowBackground(3, *wxRED));
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(Background(0)) == kMark; }, 5s));
  EXPECT_EQ(PixelAt(Background(1)), plain);

  // A click on the first header: a, b, c; the mark now on the second row.
  wxRect first;
  list_->GetItemRect(0, first);
  const wxPoint header = list_->ClientToScreen(wxPoint(40, first.y > 8 ? first.y / 2 : 8));
  input_.Click(header);
  ASSERT_TRUE(PumpUntil([&] { return list_->CellText(0, 0) == "a"; }, 5s));
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(Background(1)) == kMark && PixelAt(Background(0)) == plain; }, 5s));
  EXPECT_TRUE(list_->RowBackground(1).IsOk());
  EXPECT_FALSE(list_->RowBackground(0).IsOk());

  // Selected, the row shows the selection's colours; unselected, its mark
  // again; the mark taken off, the list's own background.
  list_->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(Background(1)) != kMark && PixelAt(Background(1)) != plain; }, 5s));
  list_->SetItemState(1, 0, wxLIST_STATE_SELECTED);
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(Background(1)) == kMark; }, 5s));
  ASSERT_TRUE(list_->SetRowBackground(1, wxNullColour));
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(Background(1)) == plain; }, 5s));
}

}  // namespace
