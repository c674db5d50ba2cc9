// Video output: targets, scale modes, mirror, scaling, mosaic and snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

extern "C" {
#include <jpeglib.h>
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "sdk/media/VideoTargets.h"
#include "sdk/media/vo.h"
#include "support/MemoryVideoTarget.h"
#include "support/TempFolders.h"
#include "support/TestPictures.h"
#include "testbed/RecordFixture.h"
#include "tests/sdk/RecordTestUtil.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The tests share this handle, and RegistrationRules expects it to be free at its start, so a test
// must not leave a target registered under it.
constexpr SolWindowHandle kWindow = 0x5101;

// A failed conversion is recorded with EXPECT because ASSERT can only be used in functions that
// return void.
std::unique_ptr<sol::PictureSurface> surface_of(const TestPicture& picture) {
  auto s = std::make_unique<sol::PictureSurface>();
  EXPECT_EQ(sol::vo_convert(picture.view(), *s), 0);
  return s;
}

// ---- Targets -------------------------------------------------------------------

TEST(VideoTargets, RegistrationRules) {
  auto size = [](void*, int32_t* w, int32_t* h) { *w = *h = 1; };
  auto present = [](void*, const uint8_t*, int32_t, int32_t, int32_t) {};
  const SolVideoTarget good{nullptr, size, present};
  const SolVideoTarget no_present{nullptr, size, nullptr};
  // Window 0, a missing target and a target without a present callback are each refused with 0.
  // The unregister call that follows also gives 0, which shows that none of them left an entry
  // behind.
  EXPECT_EQ(NET_DVR_RegisterVideoTarget(0, &good), 0);
  EXPECT_EQ(NET_DVR_RegisterVideoTarget(kWindow, nullptr), 0);
  EXPECT_EQ(NET_DVR_RegisterVideoTarget(kWindow, &no_present), 0);
  EXPECT_EQ(NET_DVR_UnregisterVideoTarget(kWindow), 0);
  EXPECT_EQ(NET_DVR_RegisterVideoTarget(kWindow, &good), 1);
  EXPECT_EQ(NET_DVR_UnregisterVideoTarget(kWindow), 1);
  EXPECT_EQ(NET_DVR_UnregisterVideoTarget(kWindow), 0);
}

TEST(VideoTargets, PicturesForAWindowWithoutTargetAreDropped) {
  auto out = sol::vo_open(kWindow);
  ASSERT_TRUE(out);
  auto s_ptr = surface_of(TestPicture(16, 16));
  auto& s = *s_ptr;
  // The output exists without a target. The target is looked up at each present, so -1 here does
  // not spoil the output for later use.
  EXPECT_EQ(sol::vo_present(*out, s, 0), -1);
  MemoryVideoTarget target(kWindow);  // registered later: the same output reaches it
  EXPECT_EQ(sol::vo_present(*out, s, 0), 0);
  EXPECT_EQ(target.count(), 1u);
  target.resize(0, 10);  // nothing to draw into: skipped, not an error
  EXPECT_EQ(sol::vo_present(*out, s, 0), 0);
  EXPECT_EQ(target.count(), 1u);
}

TEST(VideoTargets, UnregisterWaitsForAPresentInProgressAndNoneFollows) {
  // Lets the test hold a present open: the callback announces through entered that it is running,
  // then waits until the test fulfils release.
  struct Blocking {
    std::promise<void> entered;
    std::promise<void> release;
    // Initialised from release, so it must stay declared after it.
    std::shared_future<void> released{release.get_future().share()};
    std::atomic<int> presents{0};
  } b;
  const SolVideoTarget target{
      &b, [](void*, int32_t* w, int32_t* h) { *w = 8, *h = 8; },
      [](void* c, const uint8_t*, int32_t, int32_t, int32_t) {
        auto* self = static_cast<Blocking*>(c);
        // Only the first present blocks. A later one would return at once and show up in the count
        // instead of hanging the test.
        if (self->presents++ == 0) {
          self->entered.set_value();
          self->released.wait();
        }
      }};
  ASSERT_EQ(NET_DVR_RegisterVideoTarget(kWindow, &target), 1);
  auto out = sol::vo_open(kWindow);
  auto s_ptr = surface_of(TestPicture(16, 16));
  auto& s = *s_ptr;
  auto presenting = std::async(std::launch::async, [&] { return sol::vo_present(*out, s, 0); });
  // Unregistering may start only once the callback is known to be running; otherwise it could
  // finish before the present and prove nothing.
  b.entered.get_future().wait();
  auto unregistering = std::async(std::launch::async, [&] { return NET_DVR_UnregisterVideoTarget(kWindow); });
  // The timeout is the expected result: unregistering must still be waiting, since the callback
  // may be using its context.
  EXPECT_EQ(unregistering.wait_for(50ms), std::future_status::timeout) << "returned while a present ran";
  // Both threads depend on this. Calling get on either future before the release would block
  // forever.
  b.release.set_value();
  EXPECT_EQ(unregistering.get(), 1);
  EXPECT_EQ(presenting.get(), 0);
  // With the target gone the present gives -1, and the count of 1 below confirms that the callback
  // was not entered again.
  EXPECT_EQ(sol::vo_present(*out, s, 0), -1);
  EXPECT_EQ(b.presents.load(), 1);
}

TEST(VideoTargets, ReplacingATargetRetiresTheOldOneAndATargetMayUnregisterItself) {
  MemoryVideoTarget first(kWindow);
  auto out = sol::vo_open(kWindow);
  auto s_ptr = surface_of(TestPicture(16, 16));
  auto& s = *s_ptr;
  ASSERT_EQ(sol::vo_present(*out, s, 0), 0);
  {
    MemoryVideoTarget second(kWindow);
    // Unregistering otherwise waits for a running present. Called from inside that present it
    // would wait for itself, so here it has to return without waiting.
    second.on_present([] { NET_DVR_UnregisterVideoTarget(kWindow); });
    EXPECT_EQ(sol::vo_present(*out, s, 0), 0);
    EXPECT_EQ(second.count(), 1u);
    // The -1 also shows that the replaced first target does not come back when the second one
    // goes. Its count stays at the one picture from before.
    EXPECT_EQ(sol::vo_present(*out, s, 0), -1) << "unregistered from its own present";
  }
  EXPECT_EQ(first.count(), 1u);
}

// ---- Scale modes ---------------------------------------------------------------

TEST(ScaleModes, SourceAndDestinationRectangles) {
  struct Case {
    int32_t mode;
    sol::PixelRect source;
  };
  // Rectangles are left, top, right, bottom, with right and bottom exclusive. Modes 1 to 4 are the
  // quarters in reading order, 6 and 7 the left and right halves. Mode 5 and values outside 1 to 7
  // take the whole picture.
  const Case cases[] = {
      {1, {0, 0, 640, 512}},   {2, {640, 0, 1280, 512}}, {3, {0, 512, 640, 1024}},
      {4, {640, 512, 1280, 1024}}, {5, {0, 0, 1280, 1024}}, {6, {0, 0, 640, 1024}},
      {7, {640, 0, 1280, 1024}},   {0, {0, 0, 1280, 1024}}, {8, {0, 0, 1280, 1024}},
      {-1, {0, 0, 1280, 1024}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sol::vo_sourceRect(c.mode, 1280, 1024), c.source) << "mode " << c.mode;
    const sol::PixelRect whole{0, 0, 640, 480};
    // Only mode 5 leaves part of the target free: of 480 rows it uses 120 to 359, the middle half.
    EXPECT_EQ(sol::vo_destRect(c.mode, 640, 480), (c.mode == 5 ? sol::PixelRect{0, 120, 640, 360} : whole))
        << "mode " << c.mode;
  }
  EXPECT_EQ(sol::vo_sourceRect(1, 703, 575), (sol::PixelRect{0, 0, 351, 287}));  // halves round down
  // With 7 rows the bounds round down: 7 / 4 = 1 and 7 * 3 / 4 = 5, so four rows are used.
  EXPECT_EQ(sol::vo_destRect(5, 100, 7), (sol::PixelRect{0, 1, 100, 5}));
}

// A 64 x 48 picture whose quarters have their own grey: each scale mode must
// show the expected quarters at the expected places of the target.
TEST(ScaleModes, PresentedPicturesShowThePartOfTheMode) {
  const uint8_t kLuma[2][2] = {{40, 90}, {140, 190}};  // [row][column] of the quarter
  TestPicture picture(64, 48);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) picture.fill(c * 32, r * 24, c * 32 + 32, r * 24 + 24, kLuma[r][c]);
  auto s_ptr = surface_of(picture);
  auto& s = *s_ptr;
  MemoryVideoTarget target(kWindow, 160, 120);
  auto out = sol::vo_open(kWindow);
  for (int32_t mode : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
    ASSERT_EQ(sol::vo_present(*out, s, mode), 0) << mode;
    const auto shown = target.last();
    ASSERT_EQ(shown.width, 160);
    ASSERT_EQ(shown.height, 120);
    const sol::PixelRect src = sol::vo_sourceRect(mode, 64, 48);
    const sol::PixelRect dst = sol::vo_destRect(mode, 160, 120);
    // The samples lie at a quarter and three quarters of the destination, well away from the
    // borders between greys, where scaling blends the two sides.
    for (double fy : {0.25, 0.75})
      for (double fx : {0.25, 0.75}) {
        const int tx = static_cast<int>(dst.left + fx * dst.width());
        const int ty = static_cast<int>(dst.top + fy * dst.height());
        // Maps the centre of the target pixel back into the source. In mode 2, tx = 120 gives 32 +
        // 120.5 * 32 / 160 = 56.1, which is in the right column of quarters.
        const double sx = src.left + (tx + 0.5 - dst.left) * src.width() / dst.width();
        const double sy = src.top + (ty + 0.5 - dst.top) * src.height() / dst.height();
        // The comparisons serve as indexes 0 or 1, since the quarters of the 64 x 48 picture meet
        // at column 32 and row 24.
        const int want = grey_of(kLuma[sy >= 24][sx >= 32]);
        const uint32_t p = shown.pixel(tx, ty);
        EXPECT_NEAR(MemoryVideoTarget::Picture::green(p), want, 3) << "mode " << mode << " at " << tx << "," << ty;
        EXPECT_EQ(MemoryVideoTarget::Picture::alpha(p), 255);
      }
    // For 120 rows the destination is rows 30 to 89, so rows 10 and 110 lie in the bars, which
    // must be opaque black.
    if (mode == 5) {
      EXPECT_EQ(shown.pixel(80, 10), 0xFF000000u) << "black above the middle half";
      EXPECT_EQ(shown.pixel(80, 110), 0xFF000000u) << "black below the middle half";
    }
  }
}

TEST(ScaleModes, AMirrorOutputShowsTheWholePictureMirroredWhateverTheMode) {
  TestPicture picture(704, 16, 16);
  picture.fill(702, 0, 704, 16, 235);  // the two rightmost columns white
  auto s_ptr = surface_of(picture);
  auto& s = *s_ptr;
  MemoryVideoTarget target(kWindow, 704, 16);
  auto out = sol::vo_open(kWindow, /*mirror=*/true);
  // Mode 1 alone would show only the top left quarter, where there is no white. White at the left
  // edge therefore proves both the mirroring and that the mode is ignored.
  ASSERT_EQ(sol::vo_present(*out, s, 1), 0);
  const auto shown = target.last();
  EXPECT_GT(MemoryVideoTarget::Picture::green(shown.pixel(0, 8)), 240) << "column 703 at the left edge";
  EXPECT_LT(MemoryVideoTarget::Picture::green(shown.pixel(703, 8)), 10);
  // Mirroring each half on its own would put the white columns here.
  EXPECT_LT(MemoryVideoTarget::Picture::green(shown.pixel(352, 8)), 10);
}

TEST(ScaleModes, TheFlipWindowIsTakenOnce) {
  sol::vo_setFlipWindow(kWindow);
  // Asking for another window must not use up the mark, which the next line still finds.
  EXPECT_FALSE(sol::vo_takeFlipWindow(kWindow + 1));
  EXPECT_TRUE(sol::vo_takeFlipWindow(kWindow));
  EXPECT_FALSE(sol::vo_takeFlipWindow(kWindow));
}

// ---- Scaling ----------------------------------------------------------------------

// The first pictures of a fixture clip, decoded.
std::vector<AVFrame*> decode_clip(const fixture::ClipSpec& spec, size_t count) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
  AVPacket* packet = av_packet_alloc();
  std::vector<AVFrame*> pictures;
  for (const fixture::VideoFrame& unit : fixture::load_clip(spec)) {
    // The packet only borrows the bytes. It has no buffer reference of its own, so freeing the
    // packet leaves the clip's data alone.
    packet->data = const_cast<uint8_t*>(unit.data.data());
    packet->size = static_cast<int>(unit.data.size());
    if (avcodec_send_packet(context, packet) != 0) break;
    AVFrame* frame = av_frame_alloc();
    while (avcodec_receive_frame(context, frame) == 0) {
      pictures.push_back(frame);
      // The frame just filled now belongs to the list, so the next picture needs a new one. The
      // last frame allocated stays unused and is freed after the loop.
      frame = av_frame_alloc();
    }
    av_frame_free(&frame);
    if (pictures.size() >= count) break;
  }
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return pictures;
}

// The view borrows the frame's planes, so the frame must outlive it. Row lengths are taken over as
// well, since they can be larger than the width.
sol::YuvPicture view_of(const AVFrame* frame) {
  sol::YuvPicture p;
  for (int i = 0; i < 3; ++i) {
    p.plane[i] = frame->data[i];
    p.linesize[i] = frame->linesize[i];
  }
  p.width = frame->width;
  p.height = frame->height;
  return p;
}

// The look to match: libswscale's bicubic scaler from YUV straight to BGRA.
std::vector<uint8_t> bicubic_bgra(const sol::YuvPicture& p, int w, int h) {
  SwsContext* sws = sws_getContext(p.width, p.height, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                   nullptr, nullptr, nullptr);
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  // libswscale reads plane arrays of four entries. YUV 4:2:0 uses three and packed BGRA one, and
  // the rest stay null.
  const uint8_t* src[4] = {p.plane[0], p.plane[1], p.plane[2], nullptr};
  const int src_ls[4] = {p.linesize[0], p.linesize[1], p.linesize[2], 0};
  uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
  const int dst_ls[4] = {w * 4, 0, 0, 0};
  EXPECT_EQ(sws_scale(sws, src, src_ls, 0, p.height, dst, dst_ls), h);
  sws_freeContext(sws);
  return out;
}

// Real pictures (colour bars, moving shapes, text, gradients) scaled to the
// sizes of panes look like the bicubic result: the brightness on average
// within 1.5 levels and nearly everywhere within 16; colours may differ
// more only along sharp colour edges (the conversion repeats each chroma
// sample where the bicubic path interpolates it), at no more than 1 % of
// the colour bytes.
TEST(PictureScaler, ScaledPicturesLookLikeTheBicubicResult) {
  struct Case {
    fixture::ClipSpec clip;
    int width, height;
  };
  const Case cases[] = {
      {fixture::ClipSpec::d1(), 352, 288},      {fixture::ClipSpec::d1(), 704, 576},
      {fixture::ClipSpec::d1(), 480, 270},      {fixture::ClipSpec::d1(), 351, 287},
      {fixture::ClipSpec::d1(), 176, 144},      {fixture::ClipSpec::full_hd(), 960, 540},
      {fixture::ClipSpec::full_hd(), 480, 270}, {fixture::ClipSpec::full_hd(), 700, 400},
      {fixture::ClipSpec::cif(), 704, 576},     {fixture::ClipSpec::cif(), 500, 200},
  };
  // The weights add up to 256, so the shift by 8 divides by their sum and white stays 255. The
  // bytes are in the order blue, green, red.
  const auto luma = [](const uint8_t* bgra) { return (bgra[2] * 77 + bgra[1] * 150 + bgra[0] * 29) >> 8; };
  for (const Case& c : cases) {
    std::vector<AVFrame*> pictures = decode_clip(c.clip, 4);
    ASSERT_EQ(pictures.size(), 4u);
    sol::PictureScaler scaler;
    // One scaler draws both pictures, so anything it keeps from the first must not show in the
    // second.
    for (const AVFrame* frame : {pictures[0], pictures[3]}) {
      const sol::YuvPicture picture = view_of(frame);
      const int stride = c.width * 4 + 12;  // rows with slack, which stays untouched
      // The fill value marks bytes that were not written. The slack at the end of each row must
      // still hold it afterwards.
      std::vector<uint8_t> ours(static_cast<size_t>(stride) * c.height, 0x5A);
      ASSERT_TRUE(scaler.scale(picture, ours.data(), stride, c.width, c.height)) << c.width << "x" << c.height;
      const std::vector<uint8_t> reference = bicubic_bgra(picture, c.width, c.height);
      std::vector<int> brightness;
      double brightness_sum = 0;
      size_t colour_far = 0;
      for (int y = 0; y < c.height; ++y) {
        const uint8_t* row = ours.data() + static_cast<size_t>(y) * stride;
        const uint8_t* want = reference.data() + static_cast<size_t>(y) * c.width * 4;
        for (int x = 0; x < c.width; ++x) {
          ASSERT_EQ(row[x * 4 + 3], 255) << "alpha";
          const int d = std::abs(luma(row + x * 4) - luma(want + x * 4));
          brightness.push_back(d);
          brightness_sum += d;
          // Counts single colour bytes, not pixels, that are more than 48 levels off, which is why
          // the share below is taken of three bytes per pixel.
          for (int k = 0; k < 3; ++k) colour_far += std::abs(row[x * 4 + k] - want[x * 4 + k]) > 48;
        }
        for (int x = c.width * 4; x < stride; ++x) ASSERT_EQ(row[x], 0x5A) << "written past the row";
      }
      std::sort(brightness.begin(), brightness.end());
      const std::string what = std::to_string(frame->width) + "x" + std::to_string(frame->height) + " to " +
                               std::to_string(c.width) + "x" + std::to_string(c.height);
      EXPECT_LE(brightness_sum / static_cast<double>(brightness.size()), 1.5) << what;
      // In sorted order this is the 99th percentile. For 352 x 288 there are 101376 differences
      // and entry 100362 is tested, so about 1 % of the pixels may be further off.
      EXPECT_LE(brightness[brightness.size() * 99 / 100], 16) << what;
      EXPECT_LE(static_cast<double>(colour_far) / (3.0 * c.width * c.height), 0.01) << what;
    }
    for (AVFrame* frame : pictures) av_frame_free(&frame);
  }
}

// Halving averages each 2 x 2 (or 2 x 1, 1 x 2) group of samples in place:
// a noisy grey picture whose halves must show the mean of their groups, at
// widths that leave samples beyond the vectorised part.
TEST(PictureScaler, HalvingAveragesEachGroupOfSamples) {
  TestPicture picture(72, 8);
  // The values stay within 16 to 235, the usual range of video brightness, and change strongly
  // from sample to sample, so averaging the wrong group shows.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 72; ++x) picture.Y(x, y) = static_cast<uint8_t>(16 + (x * 37 + y * 91 + x * y * 7) % 220);
  sol::PictureScaler scaler;
  for (auto [across, down] : {std::pair{2, 2}, std::pair{2, 1}, std::pair{1, 2}}) {
    const int w = 72 / across, h = 8 / down;
    // One 32-bit element per pixel, so the result can be read back by pixel index; the scaler sees
    // the same memory as bytes with rows of w * 4.
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    ASSERT_TRUE(scaler.scale(picture.view(), reinterpret_cast<uint8_t*>(out.data()), w * 4, w, h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int sum = 0;
        for (int dy = 0; dy < down; ++dy)
          for (int dx = 0; dx < across; ++dx) sum += picture.Y(x * across + dx, y * down + dy);
        const int n = across * down;
        // Rounds to the nearest level. The first 2 x 2 group is 16, 53, 107 and 151, with the sum
        // 327, so the mean is (327 + 2) / 4 = 82.
        const int mean = (sum + n / 2) / n;
        ASSERT_NEAR(MemoryVideoTarget::Picture::green(out[static_cast<size_t>(y) * w + x]), grey_of(mean), 2)
            << across << "x" << down << " at " << x << "," << y;
      }
  }
}

TEST(PictureScaler, RefusesWhatItCannotDraw) {
  sol::PictureScaler scaler;
  std::vector<uint8_t> out(64 * 64 * 4);
  EXPECT_FALSE(scaler.scale(TestPicture(0, 8).view(), out.data(), 64 * 4, 8, 8));
  EXPECT_FALSE(scaler.scale(TestPicture(16, 16).view(), out.data(), 64 * 4, 0, 8));
  // Eight pixels need 32 bytes a row, and the stride given is only 28.
  EXPECT_FALSE(scaler.scale(TestPicture(16, 16).view(), out.data(), 7 * 4, 8, 8)) << "rows shorter than the width";
  EXPECT_FALSE(scaler.scale(TestPicture(16, 16).view(), nullptr, 64 * 4, 8, 8));
  // The same scaler still draws after the refusals, here filling the buffer exactly.
  EXPECT_TRUE(scaler.scale(TestPicture(16, 16).view(), out.data(), 64 * 4, 64, 64));
}

TEST(VideoOutput, SurfacesTakeTheSizeOfEachPicture) {
  // One surface takes a large picture and then a tiny one, so size and row lengths must follow the
  // latest picture and not the largest.
  sol::PictureSurface s;
  EXPECT_TRUE(s.empty());
  ASSERT_EQ(sol::vo_convert(TestPicture(1920, 1080).view(), s), 0);
  EXPECT_EQ(s.width(), 1920);
  ASSERT_EQ(sol::vo_convert(TestPicture(7, 5, 50, 60, 70).view(), s), 0);
  EXPECT_EQ(s.width(), 7);
  EXPECT_EQ(s.height(), 5);
  EXPECT_EQ(s.plane(0)[6 + 4 * s.linesize(0)], 50);
  // Chroma sizes round up: 7 x 5 brightness samples have 4 x 3 chroma samples, so column 3 of row
  // 2 is the last one. Rounding down would lose it.
  EXPECT_EQ(s.plane(1)[3 + 2 * s.linesize(1)], 60);
  EXPECT_EQ(s.plane(2)[3 + 2 * s.linesize(2)], 70);
  EXPECT_EQ(sol::vo_convert(TestPicture(0, 5).view(), s), -1);
  EXPECT_EQ(s.width(), 7) << "an unusable picture leaves the surface as it was";

  // FFmpeg frames of other formats are converted.
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_GRAY8;
  frame->width = 10;
  frame->height = 6;
  ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
  // Filled row by row because linesize may be larger than the width of 10.
  for (int y = 0; y < 6; ++y) std::fill(frame->data[0] + y * frame->linesize[0], frame->data[0] + y * frame->linesize[0] + 10, 128);
  EXPECT_EQ(sol::vo_convertFrame(frame, s), 0);
  EXPECT_EQ(s.width(), 10);
  // A grey picture has no colour planes, so the conversion has to supply the neutral value 128.
  EXPECT_NEAR(s.plane(1)[0], 128, 2);
  av_frame_free(&frame);
}

// Decoded YUV 4:2:0 frames are held by reference, not copied; a change (the
// mosaic) works on a copy, so the decoder's picture stays as it was.
TEST(VideoOutput, SurfacesHoldDecodedFramesAndCopyThemBeforeAChange) {
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = 64;
  frame->height = 48;
  ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x * 3 + y);
  for (int i = 1; i < 3; ++i) std::memset(frame->data[i], 128, static_cast<size_t>(frame->linesize[i]) * 24);
  // Copies whole rows with their padding, so the later comparison covers everything in the
  // brightness plane.
  const std::vector<uint8_t> before(frame->data[0], frame->data[0] + frame->linesize[0] * 48);

  auto s = std::make_unique<sol::PictureSurface>();
  ASSERT_EQ(sol::vo_convertFrame(frame, *s), 0);
  EXPECT_TRUE(s->holds_frame());
  EXPECT_EQ(s->picture().plane[0], frame->data[0]) << "no copy";
  // One reference is the test's own frame, the other the surface's. The counts below show when the
  // surface gives its reference up.
  EXPECT_EQ(av_buffer_get_ref_count(frame->buf[0]), 2);

  ASSERT_EQ(sol::vo_mosaic(*s, 0, 0, 40, 40), 0);
  EXPECT_FALSE(s->holds_frame());
  EXPECT_EQ(av_buffer_get_ref_count(frame->buf[0]), 1) << "let go once copied";
  EXPECT_TRUE(std::equal(before.begin(), before.end(), frame->data[0])) << "the decoder's picture is untouched";
  // Column 5 of row 5 lies in the first 15 x 15 cell, which takes the value of its top left
  // sample. Column 50 of row 45 is outside the zone and must come through the copy unchanged.
  EXPECT_EQ(s->plane(0)[5 * s->linesize(0) + 5], before[0]) << "the copy took the mosaic";
  EXPECT_EQ(s->plane(0)[45 * s->linesize(0) + 50], before[45 * frame->linesize[0] + 50]);

  // Takes the frame again, so that release_frame is tested on a held frame and not on the copy the
  // mosaic made.
  ASSERT_EQ(sol::vo_convertFrame(frame, *s), 0);
  s->release_frame();
  EXPECT_TRUE(s->empty());
  EXPECT_EQ(av_buffer_get_ref_count(frame->buf[0]), 1) << "released";
  ASSERT_EQ(sol::vo_mosaic(*s, 0, 0, 40, 40), -1) << "nothing left to draw on";

  ASSERT_EQ(sol::vo_convertFrame(frame, *s), 0);
  s.reset();
  EXPECT_EQ(av_buffer_get_ref_count(frame->buf[0]), 1) << "a surface lets go when it goes";
  av_frame_free(&frame);

  // A picture in the surface's own memory stays.
  sol::PictureSurface own;
  ASSERT_EQ(sol::vo_convert(TestPicture(16, 16, 90).view(), own), 0);
  // release_frame gives up only a held frame. For a picture that was copied in it changes nothing.
  own.release_frame();
  EXPECT_EQ(own.width(), 16);
  EXPECT_EQ(own.plane(0)[0], 90);
}

// ---- Mosaic ----------------------------------------------------------------------

class Mosaic : public testing::Test {
 protected:
  static constexpr int W = 64, H = 48;
  void SetUp() override {
    TestPicture picture(W, H);
    // Neighbours differ by 3 across and 5 down, and values above 255 wrap, so a sample copied from
    // a nearby place can be told from the original.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) picture.Y(x, y) = static_cast<uint8_t>(x * 3 + y * 5);
    ASSERT_EQ(sol::vo_convert(picture.view(), s), 0);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) before[y][x] = Y(x, y);
    // The array holds 32 x 24 bytes, so this needs the surface's chroma rows to be 32 bytes long,
    // without padding.
    std::copy(s.plane(1), s.plane(1) + s.linesize(1) * (H / 2), chroma_before.begin());
  }
  uint8_t Y(int x, int y) const { return s.plane(0)[y * s.linesize(0) + x]; }
  bool unchanged() const {
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (Y(x, y) != before[y][x]) return false;
    return true;
  }
  sol::PictureSurface s;
  uint8_t before[H][W];
  std::array<uint8_t, 32 * 24> chroma_before;
};

TEST_F(Mosaic, AZoneBecomesCellsOf15x15OfOneBrightnessInEitherCornerOrder) {
  for (auto zone : {std::array<int, 4>{0, 0, 40, 40}, std::array<int, 4>{40, 40, 0, 0}}) {
    // Restores the picture, because the previous zone has already changed the surface.
    SetUp();
    ASSERT_EQ(sol::vo_mosaic(s, zone[0], zone[1], zone[2], zone[3]), 0);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint8_t want = before[y][x];
        // Integer division finds the cell's top left sample: column 20 gives 20 / 15 * 15 = 15.
        // The zone holds two whole cells each way, so rows from 30 on stay as they were.
        if (y < 30 && x < 30) want = before[y / 15 * 15][x / 15 * 15];  // 2 x 2 cells
        if (y < 30 && x >= 30 && x < 40) want = before[y / 15 * 15][x];  // copied down, not sideways
        ASSERT_EQ(Y(x, y), want) << x << "," << y;
      }
    EXPECT_TRUE(std::equal(chroma_before.begin(), chroma_before.end(), s.plane(1))) << "colour planes kept";
  }
}

TEST_F(Mosaic, ANarrowZoneIsOnlyCopiedDownward) {
  ASSERT_EQ(sol::vo_mosaic(s, 10, 5, 20, 25), 0);  // 11 wide: no cell columns, one cell row
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The zone spans 21 rows, enough for one cell row, 5 to 19. Row 5 is the source and keeps
      // its values, and the far column 20 is left out.
      const bool copied = y > 5 && y < 20 && x >= 10 && x < 20;
      ASSERT_EQ(Y(x, y), copied ? before[5][x] : before[y][x]) << x << "," << y;
    }
}

TEST_F(Mosaic, ZonesThatDoNotFitAreRefusedOrKeptInsideThePicture) {
  // Columns 0 to 63 make a zone of 64, the full width. Such a zone is skipped, yet the call still
  // reports success.
  ASSERT_EQ(sol::vo_mosaic(s, 0, 0, W - 1, 20), 0);  // as wide as the picture
  EXPECT_TRUE(unchanged());
  // The last row is H - 1 = 47, so a zone that reaches row 48 is skipped as a whole, unlike one
  // that runs over the right edge.
  ASSERT_EQ(sol::vo_mosaic(s, 0, 0, 20, H), 0);  // below the last row
  EXPECT_TRUE(unchanged());
  ASSERT_EQ(sol::vo_mosaic(s, W, 0, W + 5, 20), 0);  // right of the picture
  EXPECT_TRUE(unchanged());

  // Starts inside and runs past the right edge: the copy stops at the edge
  // instead of running into the next rows.
  ASSERT_EQ(sol::vo_mosaic(s, 50, 30, 70, 46), 0);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The right end is cut from 70 to 63, and that end column is left out as in other zones.
      // Rows 30 to 46 hold one cell row, so the copying ends at row 44.
      const bool copied = y > 30 && y < 45 && x >= 50 && x < 63;
      ASSERT_EQ(Y(x, y), copied ? before[30][x] : before[y][x]) << x << "," << y;
    }
}

TEST_F(Mosaic, OverlayDataNamesFourZonesOfLittleEndianValues) {
  uint8_t data[32] = {};
  // Four values make a zone, so index 2 is the first zone's x2 and index 12 the last zone's x1.
  // 300 is stored as 0x2C, 0x01 and comes out right only if both bytes are read in that order.
  const uint16_t values[16] = {1, 2, 300, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xFFFF, 14, 15, 16};
  for (int i = 0; i < 16; ++i) {
    data[2 * i] = static_cast<uint8_t>(values[i]);
    data[2 * i + 1] = static_cast<uint8_t>(values[i] >> 8);
  }
  const sol::MaskZones zones = sol::decode_mask_zones(data);
  EXPECT_EQ(zones[0].x2, 300);
  // The largest value must stay 65535 and not turn into -1 through sign extension.
  EXPECT_EQ(zones[3].x1, 0xFFFF);
  EXPECT_EQ(zones[3].y2, 16);
  // Corners far beyond the 64 x 48 picture do not make the call fail.
  EXPECT_EQ(sol::vo_mosaicZones(s, zones), 0);
}

// ---- Snapshots -----------------------------------------------------------------------

class Snapshots : public testing::Test {
 protected:
  // Counts the entries directly in the folder, so a leftover temporary file beside a snapshot is
  // noticed.
  size_t files() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {})); }
  testsupport::TempFolder temp;
  // Initialised from temp, so it must stay declared after it.
  const fs::path folder{temp.path()};
};

// Builds the reference file from the same BGR conversion that the library offers. The comparison
// therefore tests the file layout, and the colours need the separate test below.
std::vector<uint8_t> ffmpeg_bmp(const sol::YuvPicture& picture) {
  std::vector<uint8_t> bgr;
  int32_t stride = 0;
  EXPECT_TRUE(sol::vo_toBgr24(picture, &bgr, &stride));
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_BMP);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->width = picture.width;
  context->height = picture.height;
  context->pix_fmt = AV_PIX_FMT_BGR24;
  // FFmpeg refuses to open a video encoder without a time base. Its value does not matter for a
  // single picture.
  context->time_base = {1, 25};
  EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
  AVFrame* frame = av_frame_alloc();
  frame->format = AV_PIX_FMT_BGR24;
  frame->width = picture.width;
  frame->height = picture.height;
  // The frame borrows the vector's memory without a buffer reference, so bgr has to live until the
  // packet is received, and freeing the frame leaves it alone.
  frame->data[0] = bgr.data();
  frame->linesize[0] = stride;
  AVPacket* packet = av_packet_alloc();
  EXPECT_EQ(avcodec_send_frame(context, frame), 0);
  EXPECT_EQ(avcodec_receive_packet(context, packet), 0);
  std::vector<uint8_t> bytes(packet->data, packet->data + packet->size);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&context);
  return bytes;
}

TEST_F(Snapshots, BmpFilesMatchFFmpegsBmpEncoder) {
  // BMP rows are padded to a multiple of four bytes: 7 pixels take 21 bytes and become 24, 2
  // pixels take 6 and become 8, and 64 pixels need no padding.
  for (auto [w, h] : {std::pair{7, 5}, std::pair{64, 48}, std::pair{2, 1}}) {
    TestPicture picture(w, h);
    // Rounds the height down to even rows: 5 becomes 4, and 1 becomes 0, which fills nothing. The
    // brightness of 0 is replaced by the loop below.
    picture.fill(0, 0, w, h / 2 * 2, 0, 90, 240);  // reddish chroma
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture.Y(x, y) = static_cast<uint8_t>(16 + (x * 7 + y * 13) % 200);
    const fs::path path = folder / "snap.bmp";
    ASSERT_TRUE(sol::vo_snapBmp(picture.view(), path.c_str())) << w << "x" << h;
    EXPECT_EQ(record_test::read_bytes(path), ffmpeg_bmp(picture.view())) << w << "x" << h;
  }
  // The sizes share one path, so each snapshot has to replace the one before it.
  EXPECT_EQ(files(), 1u) << "nothing left beside the snapshot";
}

TEST_F(Snapshots, BmpPixelsAreBgrFromTheBottomRowUp) {
  TestPicture picture(4, 4, 81, 90, 240);  // red
  picture.fill(0, 2, 4, 4, 41, 240, 110);  // bottom half blue
  const fs::path path = folder / "colours.bmp";
  ASSERT_TRUE(sol::vo_snapBmp(picture.view(), path.c_str()));
  const auto bmp = record_test::read_bytes(path);
  // The headers take 14 + 40 = 54 bytes. A row of 4 pixels is 12 bytes, already a multiple of
  // four, so no padding is added.
  ASSERT_EQ(bmp.size(), 54u + 4 * 12);
  const uint8_t* first_row = bmp.data() + 54;  // the picture's bottom row
  EXPECT_GT(first_row[0], 200);                // blue
  EXPECT_LT(first_row[2], 40);
  const uint8_t* last_row = bmp.data() + 54 + 3 * 12;
  EXPECT_LT(last_row[0], 40);
  EXPECT_GT(last_row[2], 200);  // red
}

TEST_F(Snapshots, JpegAtQuality80WithoutTemporaryFiles) {
  TestPicture picture(64, 48, 81, 90, 240);
  const fs::path path = folder / "snap.jpg";
  ASSERT_TRUE(sol::vo_snapJpeg(picture.view(), path.c_str()));
  EXPECT_EQ(files(), 1u);
  // A relative path, so this looks in the working directory and not in the test's folder.
  EXPECT_FALSE(fs::exists("tmp.bmp"));

  const auto bytes = record_test::read_bytes(path);
  jpeg_decompress_struct info;
  jpeg_error_mgr error;
  // The error handler has to be in place before the decompressor is created, because libjpeg
  // reports through it from the first call on.
  info.err = jpeg_std_error(&error);
  jpeg_create_decompress(&info);
  // libjpeg reads straight from this memory, so bytes must stay alive until decoding ends.
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  EXPECT_EQ(info.image_width, 64u);
  EXPECT_EQ(info.image_height, 48u);
  EXPECT_EQ(info.num_components, 3);
  // Quality 80 scales the standard table by 200 - 2 * 80 = 40 percent: (16 * 40 + 50) / 100 = 6 in
  // whole numbers.
  EXPECT_EQ(info.quant_tbl_ptrs[0]->quantval[0], 6) << "16 scaled by quality 80";
  jpeg_start_decompress(&info);
  std::vector<uint8_t> row(64 * 3);
  for (int y = 0; y < 24; ++y) {
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&info, &r, 1);
  }
  EXPECT_GT(row[32 * 3], 230);     // R
  EXPECT_LT(row[32 * 3 + 1], 25);  // G
  EXPECT_LT(row[32 * 3 + 2], 25);  // B
  // Finishing normally would be an error with lines still unread, so decoding is aborted before
  // the decompressor is destroyed.
  jpeg_abort_decompress(&info);
  jpeg_destroy_decompress(&info);
}

TEST_F(Snapshots, FailuresAreReportedAndLeaveNoFile) {
  TestPicture picture(8, 8);
  // The parent folder does not exist. The snapshot must fail instead of creating it, which the
  // final count would show.
  const fs::path missing = folder / "no such folder" / "snap.bmp";
  EXPECT_FALSE(sol::vo_snapBmp(picture.view(), missing.c_str()));
  EXPECT_FALSE(sol::vo_snapJpeg(picture.view(), missing.c_str()));
  EXPECT_FALSE(sol::vo_snapBmp(TestPicture(0, 8).view(), (folder / "empty.bmp").c_str()));
  EXPECT_FALSE(sol::vo_snapJpeg(picture.view(), ""));
  EXPECT_EQ(files(), 0u);
}

}  // namespace
