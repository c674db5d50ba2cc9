// The text progress bar on the X screen: the filled part and the empty part
// read back, the percentage or the bar's own text, no repaint for a
// position of the same width, nothing drawn for an empty range.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdlib>

#include "support/ScreenPixels.h"
#include "support/WxTestApp.h"
#include "ui/widgets/TextProgressCtrl.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kBar = 0x2040D0, kBackground = 0xF0F0F0, kOverBar = 0xFFFF00, kOverBackground = 0x00A000;

wxColour Colour(uint32_t c) { return {static_cast<unsigned char>(c >> 16), static_cast<unsigned char>(c >> 8),
                                      static_cast<unsigned char>(c)}; }

class TextProgressWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    frame_ = new wxFrame(nullptr, wxID_ANY, "progress", wxPoint(40, 40), wxSize(320, 120));
    auto* panel = new wxPanel(frame_);
    bar_ = new CTextProgressCtrl(panel, wxID_ANY, wxPoint(10, 10), wxSize(200, 30));
    bar_->SetBarColour(Colour(kBar));
    bar_->SetBgColour(Colour(kBackground));
    bar_->SetTextColours(Colour(kOverBackground), Colour(kOverBar));
    bar_->SetFont(wxFontInfo(16).Bold());
    frame_->Show();
    ASSERT_TRUE(PumpUntil([&] { return bar_->IsShownOnScreen(); }));
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    PumpFor(20ms);
  }
  uint32_t At(int x, int y) const {
    const wxPoint p = bar_->ClientToScreen(wxPoint(x, y));
    return screen_.Pixel(p.x, p.y);
  }
  // Pixels near the colour (the text's edges are smoothed) in a column
  // range of the bar's client area.
  int CountIn(int from, int to, uint32_t colour) const {
    const wxPoint p = bar_->ClientToScreen(wxPoint(from, 0));
    const auto near = [](uint32_t a, uint32_t b) {
      for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 0x30) return false;
      }
      return true;
    };
    int n = 0;
    for (uint32_t c : screen_.Area(p.x, p.y, to - from, bar_->GetClientSize().y)) n += near(c, colour);
    return n;
  }

  wxFrame* frame_ = nullptr;
  CTextProgressCtrl* bar_ = nullptr;
  ScreenPixels screen_;
};

TEST_F(TextProgressWindow, HalfwayTheLeftHalfIsFilledAndThePercentageChangesColourAtTheEdge) {
  const int width = bar_->GetClientSize().x;
  bar_->SetRange(0, 100);
  bar_->SetPos(50);
  ASSERT_TRUE(PumpUntil([&] { return At(2, 2) == kBar && At(width - 3, 2) == kBackground; }));
  EXPECT_EQ(At(width / 2 - 2, 2), kBar);
  EXPECT_EQ(At(width / 2 + 2, 2), kBackground);
  EXPECT_EQ(ProgressBarText("", 50, 0, 100), "50%");
  // "50%" is centred across the edge: its left part over the bar, its right
  // part over the background, each in its own colour.
  EXPECT_GT(CountIn(0, width / 2, kOverBar), 0);
  EXPECT_EQ(CountIn(width / 2, width, kOverBar), 0);
  EXPECT_GT(CountIn(width / 2, width, kOverBackground), 0);
  EXPECT_EQ(CountIn(0, width / 2, kOverBackground), 0);

  // A position of the same width repaints nothing; another width does.
  const int repaints = bar_->Repaints();
  EXPECT_EQ(bar_->SetPos(50), 50);
  EXPECT_EQ(bar_->Repaints(), repaints);
  bar_->SetPos(75);
  EXPECT_EQ(bar_->Repaints(), repaints + 1);
  EXPECT_TRUE(PumpUntil([&] { return At(width * 3 / 4 - 3, 2) == kBar; }));

  // Its own text instead of the percentage, and back.
  bar_->SetLabel("copying");
  EXPECT_EQ(bar_->Repaints(), repaints + 2);
  EXPECT_EQ(ProgressBarText("copying", 75, 0, 100), "copying");
  bar_->SetLabel("copying");
  EXPECT_EQ(bar_->Repaints(), repaints + 2) << "the same text";
  bar_->SetLabel("");
  EXPECT_EQ(bar_->GetLabel(), "");
  EXPECT_EQ(ProgressBarText("", 75, 0, 100), "75%");
}

TEST_F(TextProgressWindow, AnEmptyRangePaintsNothing) {
  // First its percentage on the screen, so that the repaint of the empty
  // range is seen to reach it (the text goes).
  const int width = bar_->GetClientSize().x;
  ASSERT_TRUE(PumpUntil([&] { return CountIn(0, width, kOverBackground) > 0; })) << "0% shown";
  bar_->SetRange(10, 10);
  bar_->SetPos(10);
  bar_->Refresh();
  EXPECT_TRUE(PumpUntil([&] { return CountIn(0, width, kOverBackground) == 0 && At(2, 2) == kBackground; }))
      << "repainted";
  EXPECT_EQ(ProgressBarWidth(10, 10, 10, 200), 0);
  EXPECT_EQ(CountIn(0, bar_->GetClientSize().x, kBar), 0);
  EXPECT_EQ(CountIn(0, bar_->GetClientSize().x, kOverBar), 0);
  EXPECT_EQ(ProgressBarWidth(25, 0, 100, 200), 50);
}

}  // namespace
