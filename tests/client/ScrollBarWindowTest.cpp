// The skinned scroll bar under Xvfb with real X input: placed over its
// placeholder, the thumb drawn at its position in the thumb colour and the
// hover colour (read back from the screen), dragged and clicked into the
// channel with scroll events to the parent carrying the positions, and a
// vertical bar's arrow held down and let go.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <vector>

#include "client/ScreenPixels.h"
#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "ui/widgets/XScrollBar.h"

using namespace std::chrono_literals;

namespace {

constexpr int kHorzPlace = 500;
constexpr int kVertPlace = 501;
constexpr int kHorzId = 510;
constexpr int kVertId = 511;
constexpr ColorRef kThumb = MakeColorRef(200, 0, 0);

struct Seen {
  wxEventType type;
  int id;
  int position;
  int orientation;
};

class ScrollBarWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    frame_ = new wxFrame(nullptr, wxID_ANY, "bars", wxPoint(0, 0), wxSize(420, 300));
    panel_ = new wxPanel(frame_);
    new wxStaticText(panel_, kHorzPlace, "", wxPoint(20, 20), wxSize(200, 12));
    new wxStaticText(panel_, kVertPlace, "", wxPoint(300, 20), wxSize(12, 200));
    CXScrollBar::Look look;
    look.thumb_colour = kThumb;
    look.coloured_thumb = true;
    horz_ = new CXScrollBar(look);
    vert_ = new CXScrollBar();
    ASSERT_TRUE(horz_->CreateFromStatic(0, panel_, kHorzPlace, kHorzId));
    ASSERT_TRUE(vert_->CreateFromStatic(CXScrollBar::kVertical, panel_, kVertPlace, kVertId));
    const auto record = [this](wxScrollEvent& e) {
      seen_.push_back({e.GetEventType(), e.GetId(), e.GetPosition(), e.GetOrientation()});
    };
    panel_->Bind(wxEVT_SCROLL_THUMBTRACK, record);
    panel_->Bind(wxEVT_SCROLL_LINEUP, record);
    panel_->Bind(wxEVT_SCROLL_LINEDOWN, record);
    frame_->Show();
    ASSERT_TRUE(PumpUntil([&] { return horz_->IsShownOnScreen() && vert_->IsShownOnScreen(); }));
    PumpFor(100ms);
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    PumpFor(50ms);
  }
  static wxPoint On(wxWindow* w, int x, int y) { return w->ClientToScreen(wxPoint(x, y)); }
  uint32_t PixelOf(wxWindow* w, int x, int y) {
    w->Update();
    PumpFor(30ms);
    const wxPoint p = On(w, x, y);
    return pixels_.Pixel(p.x, p.y);
  }
  // The colour at the point once the screen shows `expected` there (the
  // repaint reached the screen), else the last one read.
  uint32_t PixelOnceShown(wxWindow* w, int x, int y, uint32_t expected) {
    uint32_t seen = 0;
    PumpUntil(
        [&] {
          w->Update();
          const wxPoint p = On(w, x, y);
          seen = pixels_.Pixel(p.x, p.y);
          return seen == expected;
        },
        10s);
    return seen;
  }

  wxFrame* frame_ = nullptr;
  wxPanel* panel_ = nullptr;
  CXScrollBar* horz_ = nullptr;
  CXScrollBar* vert_ = nullptr;
  std::vector<Seen> seen_;
  XInput input_;
  ScreenPixels pixels_;
};

TEST_F(ScrollBarWindow, TheThumbIsDrawnAtItsPositionDraggedAndClicked) {
  EXPECT_FALSE(panel_->FindWindow(kHorzPlace)->IsShown()) << "the placeholder is hidden";
  EXPECT_EQ(horz_->GetRect(), wxRect(20, 20, 200, 12));
  EXPECT_FALSE(horz_->IsVertical());
  EXPECT_TRUE(vert_->IsVertical());
  horz_->SetScrollRange(0, 100);
  EXPECT_EQ(horz_->SetScrollPos(50), 0);
  EXPECT_EQ(horz_->ThumbStart(), 88);
  // The thumb's body in the thumb colour, the gripper dark grey.
  EXPECT_EQ(PixelOnceShown(horz_, 88 + 4, 5, 0xC80000u), 0xC80000u);
  EXPECT_EQ(PixelOnceShown(horz_, 88 + 12, 5, 0x5B5B5Bu), 0x5B5B5Bu);
  EXPECT_NE(PixelOf(horz_, 60, 5), 0xC80000u) << "no thumb there";

  // The pointer over the thumb: the hover colour.
  ASSERT_TRUE(input_.HoverOver(horz_, On(horz_, 88 + 4, 6), 30s));
  input_.MoveTo(On(horz_, 88 + 5, 6));
  ASSERT_TRUE(PumpUntil([&] { return horz_->MouseOverThumb(); }));
  EXPECT_EQ(PixelOnceShown(horz_, 88 + 4, 5, 0xFFCC00u), 0xFFCC00u);

  // Dragged by its middle to x 25: thumb at 25, position 0.
  input_.Press(On(horz_, 88 + 12, 6));
  PumpFor(50ms);
  input_.MoveTo(On(horz_, 60, 6));
  PumpFor(50ms);
  input_.MoveTo(On(horz_, 25, 6));
  PumpFor(50ms);
  input_.Release(On(horz_, 25, 6));
  ASSERT_TRUE(PumpUntil([&] { return !seen_.empty() && seen_.back().position == 0; }));
  EXPECT_EQ(horz_->ThumbStart(), 25);
  EXPECT_EQ(horz_->GetScrollPos(), 0);
  for (const Seen& s : seen_) {
    EXPECT_EQ(s.type, wxEVT_SCROLL_THUMBTRACK);
    EXPECT_EQ(s.id, kHorzId);
    EXPECT_EQ(s.orientation, wxHORIZONTAL);
  }
  EXPECT_EQ(PixelOnceShown(horz_, 25 + 4, 5, 0xFFCC00u), 0xFFCC00u) << "let go on the thumb: still hovered";

  // A click into the channel centres the thumb on the point.
  seen_.clear();
  input_.Click(On(horz_, 120, 6));
  ASSERT_TRUE(PumpUntil([&] { return !seen_.empty(); }));
  EXPECT_EQ(horz_->ThumbStart(), 108);
  EXPECT_EQ(seen_.back().position, 66);  // round((108 - 25) * 100 / 125)
  EXPECT_EQ(horz_->GetScrollPos(), 66);

  // The arrows of a horizontal bar change nothing.
  seen_.clear();
  input_.Click(On(horz_, 200 - 5, 6));
  PumpFor(300ms);
  EXPECT_TRUE(seen_.empty());
  EXPECT_EQ(horz_->GetScrollPos(), 66);
}

TEST_F(ScrollBarWindow, AVerticalBarsArrowsStepItsPosition) {
  vert_->SetScrollRange(0, 10);
  vert_->SetScrollPos(5);
  EXPECT_EQ(vert_->ThumbStart(), ThumbFromPosition(5, 10, 200, 25));
  // One click on the down arrow: one step on release.
  input_.Click(On(vert_, 6, 200 - 5));
  ASSERT_TRUE(PumpUntil([&] { return !seen_.empty(); }));
  PumpFor(50ms);
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].type, wxEVT_SCROLL_LINEDOWN);
  EXPECT_EQ(seen_[0].position, 6);
  EXPECT_EQ(seen_[0].orientation, wxVERTICAL);
  EXPECT_EQ(vert_->ThumbStart(), ThumbFromPosition(6, 10, 200, 25));

  // Held on the up arrow: steps repeat until it is let go, and stop at 0.
  seen_.clear();
  input_.Press(On(vert_, 6, 5));
  ASSERT_TRUE(PumpUntil([&] { return seen_.size() >= 3; }, 10s));
  input_.Release(On(vert_, 6, 5));
  PumpFor(100ms);
  const size_t steps = seen_.size();
  PumpFor(300ms);
  EXPECT_EQ(seen_.size(), steps) << "no step after the release";
  for (size_t i = 0; i < seen_.size(); ++i) {
    EXPECT_EQ(seen_[i].type, wxEVT_SCROLL_LINEUP);
    EXPECT_EQ(seen_[i].position, 5 - static_cast<int>(i));
  }
  EXPECT_EQ(vert_->GetScrollPos(), 6 - static_cast<int>(steps));

  // A drag on a vertical bar tells the position as a thumb track.
  seen_.clear();
  const int middle = vert_->ThumbStart() + 12;
  input_.Press(On(vert_, 6, middle));
  PumpFor(50ms);
  input_.MoveTo(On(vert_, 6, 200 - 25 - 12));
  PumpFor(50ms);
  input_.Release(On(vert_, 6, 200 - 25 - 12));
  ASSERT_TRUE(PumpUntil([&] { return !seen_.empty() && seen_.back().position == 10; }));
  EXPECT_EQ(seen_.back().type, wxEVT_SCROLL_THUMBTRACK);
  EXPECT_EQ(vert_->ThumbStart(), 150);
}

}  // namespace
