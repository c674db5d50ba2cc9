// The wx video target of a live pane as a real window under Xvfb, fed as the
// device library feeds it (its registered callbacks, called from another
// thread): the picture reaches the screen through shared memory, only the
// newest of a burst is taken, an expose repaints the last picture without
// the library, a hidden pane asks for nothing and drops what still comes,
// and a picture of an older size is stretched over the pane.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <array>
#include <thread>
#include <vector>

#include "client/ScreenPixels.h"
#include "client/WxTestApp.h"
#include "client/live/RealImage.h"
#include "sdk/media/VideoTargets.h"

using namespace std::chrono_literals;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF, kBlack = 0;

// A BGRA picture of four quadrants (top left, top right, bottom left,
// bottom right), rows padded past the width as the library may pad them.
struct Picture {
  int width, height, stride;
  std::vector<uint8_t> pixels;
  Picture(int w, int h, std::array<uint32_t, 4> quadrants) : width(w), height(h), stride(w * 4 + 64) {
    pixels.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0x55);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t c = quadrants[static_cast<size_t>((y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1))];
        uint8_t* p = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(stride) + 4 * static_cast<size_t>(x);
        p[0] = static_cast<uint8_t>(c);
        p[1] = static_cast<uint8_t>(c >> 8);
        p[2] = static_cast<uint8_t>(c >> 16);
        p[3] = 0xFF;
      }
    }
  }
};

class VideoTargetWindow : public testing::Test {
 protected:
  void SetUp() override {
    SOL_NEED_WX();
    frame_ = new wxFrame(nullptr, wxID_ANY, "panes", wxPoint(0, 0), wxSize(400, 300), wxBORDER_NONE);
    auto* panel = new wxPanel(frame_);  // the frame's only child fills it; the pane keeps its size
    pane_ = new CRealImage1(panel, 0, nullptr);
    pane_->SetSize(20, 10, 320, 240);
    frame_->Show();
    PumpFor(50ms);
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_->Destroy();
    PumpFor(10ms);
  }

  // What the library does on its display thread: ask the size, present.
  bool Size(int32_t* w, int32_t* h) const {
    bool usable = false;
    std::thread([&] { usable = sol::video_target_acquire(pane_->VideoHandle()).size(w, h); }).join();
    return usable;
  }
  void Present(const std::vector<const Picture*>& pictures) const {
    std::thread([&] {
      sol::VideoTargetLease lease = sol::video_target_acquire(pane_->VideoHandle());
      for (const Picture* p : pictures) lease.present(p->pixels.data(), p->width, p->height, p->stride);
    }).join();
  }

  // The colour of a pane's point, each component 0 or 0xFF (the pictures
  // use only those, and so the test holds on screens of any depth).
  uint32_t At(int x, int y) const {
    const wxPoint p = pane_->ClientToScreen(wxPoint(x, y));
    const uint32_t c = screen_.Pixel(p.x, p.y);
    uint32_t coarse = 0;
    for (int shift : {0, 8, 16}) {
      if (((c >> shift) & 0xFF) != 0) coarse |= 0xFFu << shift;
    }
    return coarse;
  }
  // The colours at the middle of the four quadrants of a w x h picture.
  bool Shows(int w, int h, std::array<uint32_t, 4> q) const {
    return At(w / 4, h / 4) == q[0] && At(3 * w / 4, h / 4) == q[1] && At(w / 4, 3 * h / 4) == q[2] &&
           At(3 * w / 4, 3 * h / 4) == q[3];
  }

  wxFrame* frame_ = nullptr;
  CRealImage1* pane_ = nullptr;
  ScreenPixels screen_;
};

TEST_F(VideoTargetWindow, PicturesReachTheScreenAndAnExposeRepaintsTheLastOne) {
  ASSERT_TRUE(screen_.ok());
  int32_t w = 0, h = 0;
  ASSERT_TRUE(Size(&w, &h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  EXPECT_FALSE(pane_->Video().HasPicture());
  EXPECT_TRUE(PumpUntil([&] { return Shows(w, h, {kBlack, kBlack, kBlack, kBlack}); }));

  // A burst: the last picture wins, and only it is taken.
  const Picture first(w, h, {kRed, kRed, kRed, kRed});
  const Picture second(w, h, {kGreen, kGreen, kGreen, kGreen});
  const Picture last(w, h, {kRed, kGreen, kBlue, kWhite});
  Present({&first, &second, &last});
  ASSERT_TRUE(PumpUntil([&] { return Shows(w, h, {kRed, kGreen, kBlue, kWhite}); }))
      << std::hex << At(w / 4, h / 4) << " " << At(3 * w / 4, 3 * h / 4);
  EXPECT_EQ(pane_->Video().PicturesShown(), 1u);
  EXPECT_TRUE(pane_->Video().UsesSharedMemory()) << "Xvfb offers MIT-SHM";
  EXPECT_EQ(At(w - 1, h - 1), kWhite) << "the picture's last row and column";

  // A window over the pane and away again: the pane repaints its picture
  // by itself.
  auto* cover = new wxFrame(nullptr, wxID_ANY, "cover", pane_->GetScreenPosition(), wxSize(w, h), wxBORDER_NONE);
  cover->SetBackgroundColour(wxColour(0xFF, 0x00, 0xFF));
  cover->Show();
  EXPECT_TRUE(PumpUntil([&] { return At(w / 4, h / 4) == 0xFF00FF; }));
  cover->Destroy();
  EXPECT_TRUE(PumpUntil([&] { return Shows(w, h, {kRed, kGreen, kBlue, kWhite}); }));
  EXPECT_EQ(pane_->Video().PicturesShown(), 1u);

  // Pictures keep coming at the pane's size (a long run of them reuses the
  // buffers the server has finished with).
  for (int i = 0; i < 20; ++i) Present({i % 2 ? &first : &second});
  Present({&last});
  EXPECT_TRUE(PumpUntil([&] { return Shows(w, h, {kRed, kGreen, kBlue, kWhite}); }));
}

TEST_F(VideoTargetWindow, AHiddenPaneAsksForNothingAndKeepsItsPicture) {
  const Picture quadrants(320, 240, {kRed, kGreen, kBlue, kWhite});
  Present({&quadrants});
  ASSERT_TRUE(PumpUntil([&] { return Shows(320, 240, {kRed, kGreen, kBlue, kWhite}); }));

  pane_->Hide();
  PumpFor(20ms);
  int32_t w = -1, h = -1;
  EXPECT_FALSE(Size(&w, &h));
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  const Picture red(320, 240, {kRed, kRed, kRed, kRed});
  Present({&red});  // a repaint the library still sends
  PumpFor(50ms);
  EXPECT_EQ(pane_->Video().PicturesShown(), 1u);

  pane_->Show();
  EXPECT_TRUE(PumpUntil([&] { return Shows(320, 240, {kRed, kGreen, kBlue, kWhite}); }));
  EXPECT_TRUE(Size(&w, &h));
  EXPECT_EQ(w, 320);
}

TEST_F(VideoTargetWindow, APictureOfAnOlderSizeFillsThePaneAndClearGoesBlack) {
  const Picture big(320, 240, {kWhite, kWhite, kWhite, kWhite});
  Present({&big});
  ASSERT_TRUE(PumpUntil([&] { return At(300, 220) == kWhite; }));
  // The pane grew, and the library still scaled to its older size: the
  // picture is stretched over the whole pane until one of its size comes.
  const Picture small(160, 120, {kRed, kGreen, kBlue, kWhite});
  Present({&small});
  EXPECT_TRUE(PumpUntil([&] { return Shows(320, 240, {kRed, kGreen, kBlue, kWhite}); })) << std::hex << At(300, 220);
  // So does an expose: a window over the pane and away again.
  auto* cover = new wxFrame(nullptr, wxID_ANY, "cover", pane_->GetScreenPosition(), pane_->GetSize(), wxBORDER_NONE);
  cover->SetBackgroundColour(wxColour(0xFF, 0x00, 0xFF));
  cover->Show();
  EXPECT_TRUE(PumpUntil([&] { return At(300, 220) == 0xFF00FF; })) << "covered";
  cover->Destroy();
  EXPECT_TRUE(PumpUntil([&] { return Shows(320, 240, {kRed, kGreen, kBlue, kWhite}); })) << std::hex << At(300, 220);

  pane_->ClearVideo();
  EXPECT_FALSE(pane_->Video().HasPicture());
  EXPECT_TRUE(PumpUntil([&] { return Shows(320, 240, {kBlack, kBlack, kBlack, kBlack}); }));
}

}  // namespace
