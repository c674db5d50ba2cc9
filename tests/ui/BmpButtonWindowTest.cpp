// The bitmap button on the X screen, driven by real pointer input: the image
// of each state read back from the screen, the fall-back to the normal
// image, a double click acting as two clicks, and the tooltip withheld and
// given again.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/tooltip.h>

#include <map>

#include "support/ScreenPixels.h"
#include "support/WxTestApp.h"
#include "support/XInput.h"
#include "ui/widgets/BmpButton.h"

using namespace std::chrono_literals;

namespace {

// Written 0xRRGGBB. The four differ from each other and from the white panel, so one pixel tells
// which image is drawn.
constexpr uint32_t kNormal = 0xC03020, kPressed = 0x20A040, kHover = 0x2040D0, kDisabled = 0x808080;

wxBitmap Solid(uint32_t rgb) {
  wxBitmap bitmap(40, 30, 24);
  wxMemoryDC dc(bitmap);
  dc.SetBackground(wxBrush(wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)));
  dc.Clear();
  // The bitmap must be out of the DC before it is returned; a bitmap still selected into one is
  // not free for use elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// Resources 1 to 4: the four states' colours; no others.
CBmpButton::Resources TestResources() {
  return {[](int id) {
            switch (id) {
              case 1: return Solid(kNormal);
              case 2: return Solid(kPressed);
              case 3: return Solid(kHover);
              case 4: return Solid(kDisabled);
              // An invalid bitmap stands for a resource that cannot be loaded; the tests ask for
              // ids 0 and 9 to get it.
              default: return wxBitmap();
            }
          },
          [](int id) { return id == CBmpButton::kDefaultCursor ? wxCursor(wxCURSOR_HAND) : wxCursor(); }};
}

// A test makes its button first, then calls Show(), and only then reads screen positions, which
// count once the frame is on the screen.
class BmpButtonWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    SOL_NEED_X(input_.ok(), "cannot be opened or has no XTest extension");
    frame_ = new wxFrame(nullptr, wxID_ANY, "buttons", wxPoint(40, 40), wxSize(300, 200));
    panel_ = new wxPanel(frame_);  // the frame's one child, which it stretches
    panel_->SetBackgroundColour(*wxWHITE);
    // Button events are command events and travel up to the parent, so this one handler counts the
    // clicks of every button on the panel by id.
    panel_->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { ++clicks_[event.GetId()]; });
  }
  void TearDown() override {
    // The corner lies outside the frame at (40, 40), so the next test does not begin with the
    // pointer resting on its button.
    input_.MoveTo(wxPoint(0, 0));
    if (frame_ != nullptr) frame_->Destroy();
    // Destroy() only queues a top-level window for deletion; the event loop has to run for it to
    // go.
    PumpFor(20ms);
  }

  // The panel owns the button. The 10x10 size is a placeholder that SizeToContent() replaces with
  // the image's, 40x30 here.
  CBmpButton* MakeButton(int id, wxPoint at, int normal, int pressed, int hover, int disabled) {
    auto* button = new CBmpButton(panel_, id, TestResources(), at, wxSize(10, 10));
    button->SetBitmaps(normal, pressed, hover, disabled);
    button->SizeToContent();
    return button;
  }
  void Show() {
    frame_->Show();
    ASSERT_TRUE(PumpUntil([&] { return frame_->IsShownOnScreen(); }));
    PumpFor(50ms);
  }
  uint32_t ColourOf(wxWindow* w) {
    const wxRect r = w->GetScreenRect();
    // For a 40x30 button this is its corner plus (20, 15), the same point the tests hover.
    return screen_.Pixel(r.x + r.width / 2, r.y + r.height / 2);
  }
  // Polls, because the repaint comes some time after the input or call that causes it.
  bool ShowsColour(wxWindow* w, uint32_t rgb) {
    return PumpUntil([&] { return ColourOf(w) == rgb; }, 2s);
  }

  XInput input_;
  ScreenPixels screen_;
  wxFrame* frame_ = nullptr;
  wxPanel* panel_ = nullptr;
  // Each test gets a fresh fixture, so counts start at zero and an id can be used again in another
  // test.
  std::map<int, int> clicks_;
};

TEST_F(BmpButtonWindow, EachStateDrawsItsImageAndThePressedImageWinsOverHover) {
  CBmpButton* button = MakeButton(101, wxPoint(20, 20), 1, 2, 3, 4);
  EXPECT_EQ(button->GetSize(), wxSize(40, 30));
  Show();
  EXPECT_TRUE(ShowsColour(button, kNormal));

  const wxRect r = button->GetScreenRect();
  ASSERT_TRUE(input_.HoverOver(button, r.GetPosition() + wxPoint(20, 15), 30s));
  EXPECT_TRUE(ShowsColour(button, kHover));
  input_.Down();
  EXPECT_TRUE(ShowsColour(button, kPressed)) << "pressed comes first, though the pointer is over it";
  input_.Up();
  EXPECT_TRUE(ShowsColour(button, kHover));
  EXPECT_TRUE(PumpUntil([&] { return clicks_[101] == 1; }));

  // Pressed, then dragged off and released: the press is dropped, no click.
  input_.Down();
  EXPECT_TRUE(ShowsColour(button, kPressed));
  // GetRight() is r.x + 39, so the pointer goes to r.x + 99, well clear of the button but at the
  // same height.
  input_.MoveTo(wxPoint(r.GetRight() + 60, r.y + 15));
  EXPECT_TRUE(ShowsColour(button, kNormal));
  input_.Up();
  // A click that must not come gives nothing to wait for; the pause lets a wrong one arrive before
  // the count is read.
  PumpFor(50ms);
  EXPECT_EQ(clicks_[101], 1);

  button->Disable();
  EXPECT_TRUE(ShowsColour(button, kDisabled));
}

// Disabled while the pointer rests on it (Stop after a click on Stop): the
// button looks disabled at once, and hovers again once enabled.
TEST_F(BmpButtonWindow, AButtonDisabledUnderThePointerLooksDisabled) {
  CBmpButton* button = MakeButton(103, wxPoint(20, 20), 1, 2, 3, 4);
  Show();
  const wxRect r = button->GetScreenRect();
  ASSERT_TRUE(input_.HoverOver(button, r.GetPosition() + wxPoint(20, 15), 30s));
  ASSERT_TRUE(ShowsColour(button, kHover));
  input_.Click(r.GetPosition() + wxPoint(20, 15));
  ASSERT_TRUE(PumpUntil([&] { return clicks_[103] == 1; }));
  button->Disable();
  EXPECT_TRUE(ShowsColour(button, kDisabled)) << "the pointer is still over it";
  EXPECT_EQ(button->CurrentImage(), CBmpButton::Image::Disabled);
  button->Enable();
  // No motion is sent in between: the button has to hover again from the pointer's resting place
  // alone.
  EXPECT_TRUE(ShowsColour(button, kHover));
}

TEST_F(BmpButtonWindow, AButtonWithOnlyTheNormalImageShowsItInEveryState) {
  CBmpButton* button = MakeButton(102, wxPoint(20, 20), 1, 0, 0, 0);
  Show();
  EXPECT_TRUE(ShowsColour(button, kNormal));
  const wxRect r = button->GetScreenRect();
  ASSERT_TRUE(input_.HoverOver(button, r.GetPosition() + wxPoint(20, 15), 30s));
  // ShowsColour() would pass at the first match, before a wrong repaint; a pause and a single
  // reading catch a late change.
  PumpFor(50ms);
  EXPECT_EQ(ColourOf(button), kNormal);
  input_.Down();
  PumpFor(50ms);
  EXPECT_EQ(ColourOf(button), kNormal);
  input_.Up();
  button->Disable();
  PumpFor(50ms);
  EXPECT_EQ(ColourOf(button), kNormal);

  // Loading: the normal image is required; a missing optional one makes
  // the result false but keeps the others.
  EXPECT_FALSE(button->SetBitmaps(0, 2));
  // Resource 2 exists, but without a normal image nothing is shown.
  EXPECT_EQ(button->CurrentImage(), CBmpButton::Image::None);
  EXPECT_FALSE(button->SetBitmaps(1, 9));
  // The button is still disabled here; with no image for that state it falls back to the normal
  // one.
  EXPECT_EQ(button->CurrentImage(), CBmpButton::Image::Normal);
  EXPECT_TRUE(button->SetBitmaps(1, 2, 3, 4));
}

TEST_F(BmpButtonWindow, ADoubleClickActsAsTwoClicks) {
  CBmpButton* button = MakeButton(103, wxPoint(20, 20), 1, 2, 3, 4);
  Show();
  const wxPoint middle = button->GetScreenRect().GetPosition() + wxPoint(20, 15);
  ASSERT_TRUE(input_.HoverOver(button, middle, 30s));
  // The toolkit reports the second press as a double-click event, not as another button-down, so a
  // button that handled only the latter would count one click.
  input_.DoubleClick(middle);
  EXPECT_TRUE(PumpUntil([&] { return clicks_[103] == 2; }, 2s)) << clicks_[103];
}

TEST_F(BmpButtonWindow, AWithheldTooltipKeepsItsTextUntilItIsGivenAgain) {
  CBmpButton* button = MakeButton(104, wxPoint(20, 20), 1, 2, 3, 4);
  Show();
  button->SetTooltipText("Play", false);
  EXPECT_EQ(button->GetToolTip(), nullptr);
  EXPECT_EQ(button->TooltipText(), "Play");
  button->SetTooltipText("Pause", true);
  // Asserted rather than expected, since the next line dereferences the pointer.
  ASSERT_NE(button->GetToolTip(), nullptr);
  EXPECT_EQ(button->GetToolTip()->GetTip(), "Pause");
}

}  // namespace
