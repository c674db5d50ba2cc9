// The bitmap viewer as a real window under Xvfb: a picture smaller than the
// control is centred with grey bands, a larger one is shown from the
// control's corner, a text is drawn over it, and the text box dragged past
// the picture's right edge stops there.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <vector>

#include "client/ScreenPixels.h"
#include "client/WxTestApp.h"
#include "ui/widgets/BmpShow.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kGrey = 0xC8C8C8;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

// A 24-bit picture, red with a blue top-left 4 x 4 corner, as an
// information header and bottom-up rows.
struct Picture {
  std::vector<uint8_t> header = std::vector<uint8_t>(40, 0);
  std::vector<uint8_t> pixels;
  Picture(int w, int h) {
    const size_t stride = (static_cast<size_t>(w) * 24 + 31) / 32 * 4;
    header[0] = 40;
    for (int i = 0; i < 4; ++i) {
      header[4 + i] = static_cast<uint8_t>(w >> (8 * i));
      header[8 + i] = static_cast<uint8_t>(h >> (8 * i));
    }
    header[12] = 1;
    header[14] = 24;
    pixels.assign(stride * static_cast<size_t>(h), 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = pixels.data() + stride * static_cast<size_t>(h - 1 - y) + 3 * static_cast<size_t>(x);
        const bool corner = x < 4 && y < 4;
        p[0] = corner ? 0xFF : 0;  // blue
        p[2] = corner ? 0 : 0xFF;  // red
      }
    }
  }
};

class BmpShowWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    frame_ = new wxFrame(nullptr, wxID_ANY, "viewer", wxPoint(0, 0), wxSize(400, 300));
    auto* panel = new wxPanel(frame_);  // the frame's only child fills it; the viewer keeps its size
    view_ = new CBmpShow(panel, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
    frame_->Show();
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    PumpFor(10ms);
  }
  uint32_t At(int x, int y) const {
    const wxPoint p = view_->ClientToScreen(wxPoint(x, y));
    return screen_.Pixel(p.x, p.y);
  }

  wxFrame* frame_ = nullptr;
  CBmpShow* view_ = nullptr;
  ScreenPixels screen_;
};

TEST_F(BmpShowWindow, CentresASmallPictureAndCutsALargeOne) {
  Picture small(100, 50);
  int capacity = 0;
  ASSERT_TRUE(view_->SetBitmap(small.header.data(), small.pixels.data(), small.pixels.size(), &capacity));
  EXPECT_GE(capacity, 1);
  EXPECT_EQ(view_->PictureRect(), wxRect(100, 75, 100, 50));
  EXPECT_TRUE(PumpUntil([&] { return At(50, 100) == kGrey && At(150, 100) == kRed && At(101, 76) == kBlue; }))
      << std::hex << At(50, 100) << " " << At(150, 100) << " " << At(101, 76);
  EXPECT_EQ(At(150, 30), kGrey) << "the band above";

  Picture large(400, 300);
  ASSERT_TRUE(view_->SetBitmap(large.header.data(), large.pixels.data(), large.pixels.size()));
  EXPECT_EQ(view_->PictureRect(), wxRect(0, 0, 300, 200));
  EXPECT_TRUE(PumpUntil([&] { return At(1, 1) == kBlue && At(299, 199) == kRed; }));

  // The text over the picture: black letters with their grey shadow.
  view_->SetText("TEXT", true);
  const TrackRect box = view_->TextBox().rect;
  EXPECT_TRUE(PumpUntil([&] {
    for (int y = box.top; y < box.bottom + 6; ++y) {
      for (int x = box.left; x < box.left + 60; ++x) {
        if (At(x, y) == 0x000000) return true;
      }
    }
    return false;
  }));
}

TEST_F(BmpShowWindow, TheTextBoxStopsAtThePictureEdge) {
  Picture small(100, 50);
  ASSERT_TRUE(view_->SetBitmap(small.header.data(), small.pixels.data(), small.pixels.size()));
  view_->SetText("AB", false);
  CRectTrackerEx& box = view_->TextBox();
  box.rect = {110, 85, 150, 100};  // inside the picture (100, 75) - (200, 125)
  const auto mouse = [&](wxEventType type, int x, int y) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetEventObject(view_);
    view_->GetEventHandler()->ProcessEvent(event);
  };
  mouse(wxEVT_LEFT_DOWN, 130, 92);  // the middle: a move
  ASSERT_TRUE(box.Tracking());
  mouse(wxEVT_MOTION, 230, 92);
  mouse(wxEVT_LEFT_UP, 260, 92);
  EXPECT_FALSE(box.Tracking());
  EXPECT_EQ(box.rect.right, 200) << "the right edge stops on the picture's right edge";
  EXPECT_EQ(box.rect.top, 85);
  // Resizing from the bottom-right handle stops at the minimum size.
  box.rect = {110, 85, 150, 100};
  mouse(wxEVT_LEFT_DOWN, 148, 98);
  mouse(wxEVT_LEFT_UP, 0, 0);
  EXPECT_EQ(box.rect.right - box.rect.left, box.MinWidth());
  EXPECT_EQ(box.rect.bottom - box.rect.top, box.MinHeight());
}

}  // namespace
