// The display thread: pacing against a hand-moved clock, free-run mode,
// commands, the overlay and the picture buffers' round trip; live views'
// pictures presented by their decoding stage.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "sdk/media/FrameBuffer.h"
#include "sdk/media/display.h"
#include "support/ManualTime.h"
#include "support/MemoryVideoTarget.h"
#include "support/TestPictures.h"

namespace {

constexpr SolWindowHandle kWindow = 0x5201;
constexpr int kBuffers = 8;

class DisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    sol::msgPool_init();
    free_ = q_open();
    ready_ = q_open();
    for (int i = 0; i < kBuffers; ++i) sol::framebuffer_put(ready_, sol::framebuffer_new(0x6000 + i, 0));
    clock_ = sol::clock_create(&time_);
    sol::clock_set(clock_.get(), sol::kClockWall, 0);
    sol::clock_start(clock_.get());
    target_.on_present([this] {
      const uint32_t shown = target_.last().pixel(0, 0);
      const std::thread::id presenter = std::this_thread::get_id();
      std::function<void(size_t)> hook;
      size_t n;
      {
        std::lock_guard<std::mutex> guard(lock_);
        const int64_t now = time_.now_ms();
        times_.push_back(now);
        if (shows_.empty() || shown != last_shown_) shows_.push_back(now);
        on_caller_thread_.push_back(presenter == caller_);
        last_shown_ = shown;
        n = shows_.size();
        hook = hook_;
      }
      if (hook) hook(n);
    });
  }

  void TearDown() override {
    sol::display_close(display_);
    int buffers = 0;
    while (sol::FrameBuffer* b = sol::framebuffer_take(free_)) {
      EXPECT_EQ(b->picture, nullptr);
      sol::framebuffer_free(b);
      ++buffers;
    }
    EXPECT_EQ(buffers, kBuffers) << "every picture buffer ends on the free queue";
    EXPECT_EQ(q_getnum(ready_), 0);
    q_close(free_);
    q_close(ready_);
    sol::msgPool_term();
  }

  void open(bool no_wait = false) {
    display_ = sol::display_open(kWindow, free_, ready_, clock_.get(), no_wait);
    ASSERT_TRUE(display_);
  }

  void start() {
    sol::display_start(display_.get());
    ASSERT_TRUE(time_.run_until_ms(0));
  }

  // What a decoding stage does with one picture. Each picture has a grey of
  // its own, so that a new picture can be told from the same one again.
  void queue(double pts, bool marked = false) {
    grey_ = static_cast<uint8_t>(grey_ == 200 ? 30 : grey_ + 10);
    queue_picture(pts, marked, TestPicture(16, 16, grey_));
  }
  void queue_picture(double pts, bool marked, const TestPicture& picture) {
    sol::FrameBuffer* b = sol::framebuffer_take(free_);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->picture, nullptr);
    ASSERT_EQ(sol::vo_convert(picture.view(), *b->picture), 0);
    b->pts = pts;
    b->marked = marked ? 1 : 0;
    b->width = picture.width();
    b->height = picture.height();
    sol::framebuffer_put(ready_, b);
    sol::display_pictureReady(display_.get());
  }

  int post(int32_t command, intptr_t argument, sol::ComponentMessage* answer = nullptr) {
    sol::ComponentMessage m;
    m.command = command;
    m.argument = argument;
    m.wait_ticks = 2000;
    const int result = sol::display_post(display_.get(), m, sol::kCallWait);
    if (answer != nullptr) *answer = m;
    return result;
  }

  // Media ms of every present, and of those that showed a new picture.
  std::vector<int64_t> times() {
    std::lock_guard<std::mutex> guard(lock_);
    return times_;
  }
  std::vector<int64_t> shows() {
    std::lock_guard<std::mutex> guard(lock_);
    return shows_;
  }
  // For every present: whether it ran on the test's (the decoding stage's) thread.
  std::vector<bool> on_caller_thread() {
    std::lock_guard<std::mutex> guard(lock_);
    return on_caller_thread_;
  }

  // Four pictures 40 ms apart; the third (due at 80) comes late_ms late.
  std::vector<int64_t> play_late(int64_t late_ms) {
    hook_ = [this, late_ms](size_t n) {
      if (n == 2) time_.pass_us((40 + late_ms) * 1000);
    };
    open();
    for (double pts : {10.00, 10.04, 10.08, 10.12}) queue(pts);
    start();
    EXPECT_TRUE(time_.run_until_ms(400));
    return shows();
  }

  ManualTime time_;
  MemoryVideoTarget target_{kWindow, 16, 16};
  Queue* free_ = nullptr;
  Queue* ready_ = nullptr;
  std::unique_ptr<sol::AvClock> clock_;
  std::unique_ptr<sol::Display> display_;
  uint8_t grey_ = 20;
  std::mutex lock_;
  std::vector<int64_t> times_;
  std::vector<int64_t> shows_;
  std::vector<bool> on_caller_thread_;
  const std::thread::id caller_ = std::this_thread::get_id();
  uint32_t last_shown_ = 0;
  std::function<void(size_t)> hook_;  // after the n-th new picture, on the display thread
};

TEST_F(DisplayTest, OpeningGivesEveryBufferASurfaceOnTheFreeQueue) {
  open();
  EXPECT_EQ(q_getnum(free_), kBuffers);
  EXPECT_EQ(q_getnum(ready_), 0);
  EXPECT_EQ(display_->component()->command_mailbox_name(), "RDCQ");
  EXPECT_EQ(display_->component()->response_mailbox_name(), "RDRQ");
  EXPECT_EQ(sol::display_open(kWindow, nullptr, ready_, clock_.get(), false), nullptr);
}

TEST_F(DisplayTest, PacesPicturesByTheirTimesAndPresentsEachOnce) {
  open();
  for (double pts : {10.00, 10.04, 10.08, 10.12}) queue(pts);
  start();
  ASSERT_TRUE(time_.run_until_ms(200));
  // The first picture takes the base and is shown at once; the others keep
  // their 40 ms spacing.
  EXPECT_EQ(shows(), (std::vector<int64_t>{0, 40, 80, 120}));
  EXPECT_DOUBLE_EQ(sol::display_currentTime(display_.get()), 10.12);
  // Idling presents nothing (the target repaints from its own copy); a
  // picture that comes later wakes the display and is presented once.
  ASSERT_TRUE(time_.run_until_ms(3000));
  queue(13.0);
  ASSERT_TRUE(time_.run_until_ms(5000));
  EXPECT_EQ(shows(), (std::vector<int64_t>{0, 40, 80, 120, 3000}));
  EXPECT_EQ(times(), shows()) << "each picture presented once";
}

TEST_F(DisplayTest, APicture150msLateIsShownAtOnceAndMovesTheBase) {
  EXPECT_EQ(play_late(150), (std::vector<int64_t>{0, 40, 230, 270}));
}

TEST_F(DisplayTest, APicture99msLateIsShownAtOnceAndLeavesTheBase) {
  EXPECT_EQ(play_late(99), (std::vector<int64_t>{0, 40, 179, 179}));
}

TEST_F(DisplayTest, FreeRunWaitsTheIntervalWhichMarkedPicturesQuarter) {
  open();
  start();
  ASSERT_EQ(post(sol::kDisplayFrameInterval, 128), 0);
  ASSERT_EQ(post(sol::kDisplayFreeRun, 1), 0);
  for (int i = 0; i < 5; ++i) queue(10.0 + i, /*marked=*/true);
  ASSERT_TRUE(time_.run_until_ms(100));
  EXPECT_EQ(shows(), (std::vector<int64_t>{0, 32, 40, 42, 42})) << "intervals 32, 8, 2, then 0";

  ASSERT_EQ(post(sol::kDisplayFrameInterval, 128), 0);
  queue(20.0);
  queue(21.0);
  ASSERT_TRUE(time_.run_until_ms(300));
  EXPECT_EQ(shows(), (std::vector<int64_t>{0, 32, 40, 42, 42, 100, 228}));
}

TEST_F(DisplayTest, CommandsAnswerAndCurrentTimeIsThePictureWaitedFor) {
  open();
  queue(10.0);
  queue(10.5);
  start();
  ASSERT_TRUE(time_.run_until_ms(100));
  ASSERT_EQ(times(), std::vector<int64_t>{0});
  sol::ComponentMessage answer;
  ASSERT_EQ(post(sol::kDisplayCurrentTime, 0, &answer), 0);
  double current = 0;
  ASSERT_TRUE(answer.payload.get(&current));
  EXPECT_DOUBLE_EQ(current, 10.5) << "the picture being waited for, not the one on screen";
  EXPECT_DOUBLE_EQ(sol::display_currentTime(display_.get()), 10.5);
  for (int32_t unknown : {3, 7, 0, 10, 99}) EXPECT_EQ(post(unknown, 1), -1) << unknown;
  EXPECT_EQ(post(sol::kDisplayZoneValues, 0), -1) << "without its two values";
  sol::ComponentMessage zone;
  zone.command = sol::kDisplayZoneValues;
  zone.wait_ticks = 2000;
  const int32_t values[2] = {3, 4};
  zone.payload.put(values);
  EXPECT_EQ(sol::display_post(display_.get(), zone, sol::kCallWait), 0);
  EXPECT_EQ(post(sol::kDisplayZoneFill, 7), 0);
  EXPECT_EQ(post(sol::kDisplayScaleMode, 3), 0);
  ASSERT_TRUE(time_.run_until_ms(600));
  EXPECT_EQ(shows(), (std::vector<int64_t>{0, 500}));
}

TEST_F(DisplayTest, ResyncAndResumeTakeTheBaseAfresh) {
  open();
  queue(10.0);
  start();
  ASSERT_TRUE(time_.run_until_ms(100));
  // A seek: during the next two looks at a picture the base is taken
  // afresh, so those pictures are shown as they come; the next one keeps
  // its spacing from the last.
  ASSERT_EQ(post(sol::kDisplayResync, 2), 0);
  queue(50.0);
  queue(60.0);
  queue(60.04);
  ASSERT_TRUE(time_.run_until_ms(200));
  EXPECT_EQ(shows(), (std::vector<int64_t>{0, 100, 100, 140}));

  // Resume at normal speed: the next picture sets the base.
  ASSERT_EQ(post(sol::kDisplayFreeRun, 0), 0);
  queue(5.0);
  queue(5.02);
  ASSERT_TRUE(time_.run_until_ms(400));
  EXPECT_EQ(shows(), (std::vector<int64_t>{0, 100, 100, 140, 200, 220}));
}

TEST_F(DisplayTest, LiveViewsShowEveryPictureAsSoonAsItArrives) {
  open(/*no_wait=*/true);
  for (double pts : {10.0, 12.0, 11.0}) queue(pts);
  start();
  ASSERT_TRUE(time_.run_until_ms(10));
  EXPECT_EQ(shows(), (std::vector<int64_t>{0, 0, 0}));
}

TEST_F(DisplayTest, ALiveViewsDecodingStagePresentsItsPicturesExceptInFreeRun) {
  open(/*no_wait=*/true);
  start();
  queue(10.0);
  queue(10.04);
  // Presented before display_pictureReady returned, on the caller's thread.
  EXPECT_EQ(target_.count(), 2u);
  EXPECT_EQ(q_getnum(free_), kBuffers) << "both buffers given back";
  EXPECT_DOUBLE_EQ(sol::display_currentTime(display_.get()), 10.04);

  // Free-run mode holds pictures apart: the display thread shows them.
  ASSERT_EQ(post(sol::kDisplayFrameInterval, 100), 0);
  ASSERT_EQ(post(sol::kDisplayFreeRun, 1), 0);
  queue(11.0);
  queue(12.0);
  ASSERT_TRUE(time_.run_until_ms(300));
  ASSERT_TRUE(target_.wait_for_count(4));
  EXPECT_EQ(shows(), (std::vector<int64_t>{0, 0, 0, 100}));

  ASSERT_EQ(post(sol::kDisplayFreeRun, 0), 0);
  queue(13.0);
  EXPECT_EQ(target_.count(), 5u);
  EXPECT_EQ(on_caller_thread(), (std::vector<bool>{true, true, false, false, true}));
  EXPECT_EQ(times(), shows()) << "each picture presented once";
}

TEST_F(DisplayTest, AShownDecodedFrameGoesBackToItsDecoderOnceTheNextIsShown) {
  AVFrame* frames[2];
  for (AVFrame*& frame : frames) {
    frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 16;
    frame->height = 16;
    ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
    for (int i = 0; i < 3; ++i) std::memset(frame->data[i], 128, static_cast<size_t>(frame->linesize[i]) * 16);
  }
  open(/*no_wait=*/true);
  start();
  for (AVFrame* frame : frames) {
    sol::FrameBuffer* b = sol::framebuffer_take(free_);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(sol::vo_convertFrame(frame, *b->picture), 0);
    EXPECT_EQ(av_buffer_get_ref_count(frame->buf[0]), 2) << "held, not copied";
    sol::framebuffer_put(ready_, b);
    sol::display_pictureReady(display_.get());
  }
  EXPECT_EQ(target_.count(), 2u);
  EXPECT_EQ(av_buffer_get_ref_count(frames[0]->buf[0]), 1) << "let go once the next picture is shown";
  EXPECT_EQ(av_buffer_get_ref_count(frames[1]->buf[0]), 2) << "the last one is kept, to be presented again";
  sol::display_close(display_);
  EXPECT_EQ(av_buffer_get_ref_count(frames[1]->buf[0]), 1);
  for (AVFrame*& frame : frames) av_frame_free(&frame);
}

TEST_F(DisplayTest, TheOverlayHidesItsZonesOnEveryPictureWhileItIsOn) {
  target_.resize(32, 32);
  TestPicture picture(32, 32, 16);
  picture.fill(16, 0, 32, 32, 235);  // left dark, right white
  open(/*no_wait=*/true);
  start();
  sol::MaskZones zones{};
  zones[1] = {10, 0, 25, 20};  // one cell from (10, 0): columns 10 to 24 take the dark of column 10
  sol::display_setOverlay(display_.get(), zones, true);
  queue_picture(1.0, false, picture);
  ASSERT_TRUE(target_.wait_for_count(1));
  EXPECT_LT(MemoryVideoTarget::Picture::green(target_.last().pixel(20, 5)), 30);
  EXPECT_GT(MemoryVideoTarget::Picture::green(target_.last().pixel(20, 20)), 220) << "below the cell row";
  sol::display_clearOverlay(display_.get());
  queue_picture(2.0, false, picture);
  ASSERT_TRUE(target_.wait_for_count(2));
  EXPECT_GT(MemoryVideoTarget::Picture::green(target_.last().pixel(20, 5)), 220);
}

// A display that receives no pictures (paused, or a live stream that
// stalled) keeps its last one: when its window's target changes size or is
// shown again, that picture is presented again, whole, at the new size; a
// hidden target gets nothing, and is given the picture that came meanwhile
// once it is shown. Nothing is presented twice at the same size.
class DisplayAgainTest : public DisplayTest, public testing::WithParamInterface<bool> {
 protected:
  // Once two commands were served after it, a change told before has been
  // looked at (the display looks between serving two commands).
  void settle() {
    ASSERT_EQ(post(sol::kDisplayScaleMode, 0), 0);
    ASSERT_EQ(post(sol::kDisplayScaleMode, 0), 0);
  }
  static int green_at(const MemoryVideoTarget::Picture& p, int x, int y) {
    return MemoryVideoTarget::Picture::green(p.pixel(x, y));
  }
};

TEST_P(DisplayAgainTest, AChangedTargetGetsTheLastPictureAgainAtItsNewSize) {
  const bool live = GetParam();
  TestPicture half(32, 32, 16);
  half.fill(16, 0, 32, 32, 235);  // left black, right white
  open(/*no_wait=*/live);
  start();
  if (!live) {
    ASSERT_EQ(post(sol::kDisplayFreeRun, 1), 0);  // paused: each picture as it comes (a step)
  }
  queue_picture(1.0, false, half);
  ASSERT_TRUE(target_.wait_for_count(1));

  target_.resize(40, 20);
  sol::display_targetChanged(kWindow);
  ASSERT_TRUE(target_.wait_for_count(2));
  MemoryVideoTarget::Picture shown = target_.last();
  ASSERT_EQ(shown.width, 40);
  ASSERT_EQ(shown.height, 20);
  EXPECT_LT(green_at(shown, 4, 10), 30);
  EXPECT_GT(green_at(shown, 36, 10), 220) << "the whole picture, not its top-left part";

  sol::display_targetChanged(kWindow);
  sol::display_targetChanged(kWindow + 1);
  settle();
  EXPECT_EQ(target_.count(), 2u) << "the same size, or another window: nothing again";

  target_.resize(0, 0);  // hidden
  sol::display_targetChanged(kWindow);
  queue_picture(2.0, false, TestPicture(32, 32, 235));
  settle();
  EXPECT_EQ(target_.count(), 2u) << "a hidden target gets nothing";
  target_.resize(24, 24);  // shown again
  sol::display_targetChanged(kWindow);
  ASSERT_TRUE(target_.wait_for_count(3));
  shown = target_.last();
  ASSERT_EQ(shown.width, 24);
  EXPECT_GT(green_at(shown, 4, 12), 220) << "the picture that came while it was hidden";
}

INSTANTIATE_TEST_SUITE_P(PausedAndLive, DisplayAgainTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Live" : "Paused"; });

}  // namespace
