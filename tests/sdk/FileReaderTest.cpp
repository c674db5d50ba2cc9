// The file reader on its own: the test stands in for the display and the
// audio output (it takes pictures and samples from the ready queues and
// gives the buffers back), so every picture, sample and text packet the
// reader gives can be checked. Commands posted before avReader_resume wait
// in the mailbox and are the first thing the reader thread does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "sdk/media/FrameBuffer.h"
#include "sdk/player/adec.h"
#include "sdk/player/avReader.h"
#include "sdk/player/freader.h"
#include "sdk/player/vdec.h"
#include "sdk/media/vo.h"
#include "support/Eventually.h"
#include "support/FolderShare.h"
#include "tests/sdk/PlayerTestUtil.h"
#include "testbed/Patience.h"

namespace {

using namespace record_test;
using namespace player_test;
using std::chrono::milliseconds;
using testsupport::eventually;

struct Picture {
  double pts;
  int32_t width;
  int32_t height;
  uint64_t sum;  // of the Y plane
};

struct Text {
  intptr_t user;
  int32_t type, capacity, length, reserved;
  Bytes data;
};

// Texts handed to the play-data callbacks (one reader at a time).
std::mutex g_text_lock;
std::vector<Text> g_texts[2];

void text_callback(int which, intptr_t user, int32_t type, uint8_t* buffer, int32_t capacity, int32_t length,
                   int32_t reserved) {
  std::lock_guard<std::mutex> guard(g_text_lock);
  g_texts[which].push_back(Text{user, type, capacity, length, reserved, Bytes(buffer, buffer + length)});
}
void text1(intptr_t u, int32_t t, uint8_t* b, int32_t c, int32_t l, int32_t r) { text_callback(0, u, t, b, c, l, r); }
void text2(intptr_t u, int32_t t, uint8_t* b, int32_t c, int32_t l, int32_t r) { text_callback(1, u, t, b, c, l, r); }

class FileReaderTest : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    sol::msgPool_init();
    sol::vo_init();  // FFmpeg's complaints about the text stream go to the debug log
    picture_free_ = q_open();
    picture_ready_ = q_open();
    audio_free_ = q_open();
    audio_ready_ = q_open();
    for (int i = 0; i < 4; ++i) {
      sol::FrameBuffer* b = sol::framebuffer_new(0x6000 + i, 0);
      b->picture = new sol::PictureSurface;
      sol::framebuffer_put(picture_free_, b);
    }
    for (int i = 0; i < 32; ++i) sol::framebuffer_put(audio_free_, sol::framebuffer_new(0x8000 + i, 4096));
    std::lock_guard<std::mutex> guard(g_text_lock);
    g_texts[0].clear();
    g_texts[1].clear();
  }

  void TearDown() override {
    close_reader();
    {
      std::lock_guard<std::mutex> guard(lock_);
      quit_ = true;
    }
    changed_.notify_all();
    if (consumer_.joinable()) consumer_.join();
    int pictures = 0;
    for (Queue* q : {picture_ready_, picture_free_}) {
      while (sol::FrameBuffer* b = sol::framebuffer_take(q)) {
        delete b->picture;
        sol::framebuffer_free(b);
        ++pictures;
      }
    }
    EXPECT_EQ(pictures, 4) << "every picture buffer comes back";
    EXPECT_EQ(sol::framebuffer_free_all(audio_ready_) + sol::framebuffer_free_all(audio_free_), 32);
    for (Queue* q : {picture_free_, picture_ready_, audio_free_, audio_ready_}) q_close(q);
    sol::msgPool_term();
    ScratchDir::TearDown();
  }

  bool open(const std::string& file, bool encrypted = false, sol::DesKey key = {}, int32_t start = 0) {
    sol::ReaderOpenParams p;
    p.path = file;
    p.picture_ready = picture_ready_;
    p.picture_free = picture_free_;
    p.audio_ready = audio_ready_;
    p.audio_free = audio_free_;
    p.encrypted = encrypted ? 1 : 0;
    p.frame_key = key;
    p.user_word = 41;
    p.start_position = start;
    p.picture_notify = [](void* self) { static_cast<FileReaderTest*>(self)->changed_.notify_all(); };
    p.picture_notify_context = this;
    reader_ = sol::avReader_open(p);
    live_ = reader_.get();
    return reader_ != nullptr;
  }

  void close_reader() {
    {
      std::lock_guard<std::mutex> guard(lock_);  // the consumer is not inside a call of the reader
      live_ = nullptr;
    }
    sol::avReader_free(reader_);
  }

  // Queues a command for the reader thread without waiting for it.
  void post(int32_t command, intptr_t argument, const sol::ComponentPayload* payload = nullptr) {
    sol::ComponentMessage m;
    m.command = command;
    m.argument = argument;
    if (payload != nullptr) m.payload = *payload;
    sol::avReader_call(reader_.get(), 0, m);
  }

  int call(int32_t command, intptr_t argument, sol::ComponentPayload* payload = nullptr) {
    sol::ComponentMessage m;
    m.command = command;
    m.argument = argument;
    m.wait_ticks = 5000;
    if (payload != nullptr) m.payload = *payload;
    const int result = sol::avReader_call(reader_.get(), sol::kCallWait, m);
    if (payload != nullptr) *payload = m.payload;
    return result;
  }

  sol::ReaderInfo info() {
    sol::ComponentPayload payload;
    payload.put(sol::ReaderInfo{});
    EXPECT_EQ(call(sol::kReaderInfo, 0, &payload), 0);
    sol::ReaderInfo r;
    EXPECT_TRUE(payload.get(&r));
    return r;
  }

  // Starts the reader and the stand-in for the display and audio output.
  void start() {
    consumer_ = std::thread([this] { consume(); });
    sol::avReader_resume(reader_.get());
  }

  void consume() {
    std::unique_lock<std::mutex> held(lock_);
    while (!quit_) {
      bool any = false;
      while (sol::FrameBuffer* b = hold_ ? nullptr : sol::framebuffer_take(picture_ready_)) {
        const sol::PictureSurface& s = *b->picture;
        uint64_t sum = checksum(nullptr, 0);
        for (int32_t y = 0; y < s.height(); ++y) sum = checksum(s.plane(0) + y * s.linesize(0), s.width(), sum);
        pictures_.push_back(Picture{b->pts, b->width, b->height, sum});
        const double pts = b->pts;
        const uint32_t generation = b->generation;
        sol::framebuffer_put(picture_free_, b);
        sol::avReader_wakeVideo(live_.load());
        sol::avReader_pictureShown(live_.load(), pts, generation);  // as the display does
        any = true;
      }
      while (sol::FrameBuffer* b = sol::framebuffer_take(audio_ready_)) {
        samples_.insert(samples_.end(), b->data, b->data + b->used);
        sol::framebuffer_put(audio_free_, b);
        any = true;
      }
      if (any) changed_.notify_all();
      changed_.wait_for(held, milliseconds(5));
    }
  }

  // The stand-in stops taking pictures, or takes them again.
  void hold(bool on) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      hold_ = on;
    }
    changed_.notify_all();
  }

  // Waits until the condition holds (checked under the consumer's lock),
  // up to the time-out (time that counts, testbed/Patience.h).
  template <class Condition>
  bool wait_for(Condition condition, milliseconds timeout = milliseconds(10000)) {
    std::unique_lock<std::mutex> held(lock_);
    return soltest::PatientWait(changed_, held, timeout, [&] { return condition(); });
  }

  bool wait_for_end() {
    return eventually([&] { return sol::avReader_state(reader_.get()).at_end == 1; });
  }

  // Waits until nothing has arrived for a while.
  void settle(milliseconds quiet = milliseconds(300)) {
    size_t seen = SIZE_MAX;
    for (;;) {
      std::unique_lock<std::mutex> held(lock_);
      if (pictures_.size() == seen) return;
      seen = pictures_.size();
      changed_.wait_for(held, quiet, [&] { return pictures_.size() != seen; });
    }
  }

  std::vector<Picture> pictures() {
    std::lock_guard<std::mutex> guard(lock_);
    return pictures_;
  }

  Queue* picture_free_ = nullptr;
  Queue* picture_ready_ = nullptr;
  Queue* audio_free_ = nullptr;
  Queue* audio_ready_ = nullptr;
  sol::AvReaderPtr reader_;
  std::atomic<sol::AvReader*> live_{nullptr};  // what the consumer wakes
  std::thread consumer_;
  std::mutex lock_;
  std::condition_variable changed_;
  bool quit_ = false;
  bool hold_ = false;  // the stand-in takes no pictures (the reader's queues fill up)
  std::vector<Picture> pictures_;
  Bytes samples_;
};

TEST(FileReaderRules, FastPlayKeepsKeyFramesAsTheSkipCountSays) {
  // Frames by the type of their first NAL unit: key frames begin with a
  // sequence parameter set (7) or an access unit delimiter (9).
  const std::vector<int> nals = {7, 1, 1, 9, 1, 7, 5, 7, 1, 9, 7};
  struct Case {
    int32_t key_frames_only, skip;
    std::vector<size_t> kept;
  };
  const Case cases[] = {
      {0, 0, {0, 3, 5, 7, 9, 10}},
      {1, 0, {0, 3, 5, 7, 9, 10}},  // a skip count below 1 counts as 1
      {1, 1, {0, 3, 5, 7, 9, 10}},
      {1, 2, {3, 7, 10}},  // the 2nd, 4th, 6th key frame
      {1, 3, {5, 10}},
      {1, 4, {7}},
  };
  for (const Case& c : cases) {
    int32_t count = 0;
    std::vector<size_t> kept;
    for (size_t i = 0; i < nals.size(); ++i) {
      if (sol::avReader_fastKeeps(nals[i], c.key_frames_only, c.skip, &count)) kept.push_back(i);
    }
    EXPECT_EQ(kept, c.kept) << c.key_frames_only << "/" << c.skip;
    EXPECT_EQ(count, 6);
  }
}

TEST(FileReaderRules, KeyFramesAreDecipheredOnlyWhenTheyHold280Bytes) {
  const sol::DesKey key = frame_key("1234");
  for (size_t size : {280u, 281u, 4000u}) {
    const Bytes plain = pattern(size, 7);
    Bytes frame = plain;
    fixture::encipher_key_frame(frame, key.data());
    EXPECT_TRUE(sol::avReader_decipherKeyFrame(frame.data(), int32_t(size), key.data()));
    EXPECT_EQ(frame, plain) << size;
  }
  Bytes short_frame = pattern(279, 7);
  const Bytes before = short_frame;
  EXPECT_FALSE(sol::avReader_decipherKeyFrame(short_frame.data(), 279, key.data()));
  EXPECT_EQ(short_frame, before);
}

struct Collected final : sol::PictureSink, sol::SampleSink {
  std::vector<std::pair<double, int>> pictures;  // pts, width
  Bytes pcm;
  void picture(const AVFrame* frame, double pts) override { pictures.emplace_back(pts, frame->width); }
  bool samples(const uint8_t* data, int32_t size) override {
    pcm.insert(pcm.end(), data, data + size);
    return true;
  }
};

TEST_F(ScratchDir, TheVideoDecoderGivesEachFramesPictureAtOnceAndKeepsTheLastForSnapshots) {
  const std::vector<fixture::VideoFrame> frames = fixture::load_clip(short_clip());
  sol::VideoDecodeCore decoder;
  ASSERT_TRUE(decoder.open_codec(AV_CODEC_ID_H264));  // no stream parameters, as for a live stream
  EXPECT_FALSE(decoder.snapshot(path("none.bmp").c_str(), sol::SnapshotFormat::kBmp)) << "no picture yet";
  Collected c;
  for (size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(decoder.decode(frames[i].data.data(), int32_t(frames[i].data.size()), 0.04 * double(i), c));
    ASSERT_EQ(c.pictures.size(), i + 1) << "one decoding thread: no delay";
    EXPECT_NEAR(c.pictures[i].first, 0.04 * double(i), 1e-6);
    EXPECT_EQ(c.pictures[i].second, 352);
  }
  decoder.drain(c);
  EXPECT_EQ(c.pictures.size(), frames.size());
  EXPECT_FALSE(decoder.decode(frames[0].data.data(), 0, 0.0, c)) << "no data is no frame";
  AVFrame* held = av_frame_alloc();
  ASSERT_TRUE(decoder.last_picture(held));
  EXPECT_TRUE(decoder.snapshot(path("last.jpg").c_str(), sol::SnapshotFormat::kJpeg));
  // After a drain the decoder takes new data; a reference taken before
  // stays whole.
  ASSERT_TRUE(decoder.decode(frames[0].data.data(), int32_t(frames[0].data.size()), 5.0, c));
  EXPECT_EQ(c.pictures.back().first, 5.0);
  EXPECT_EQ(held->width, 352);
  av_frame_free(&held);
}

TEST(DecodeCores, AudioIsConvertedToTheOutputFormat) {
  AVCodecParameters* p = avcodec_parameters_alloc();
  p->codec_type = AVMEDIA_TYPE_AUDIO;
  p->codec_id = AV_CODEC_ID_PCM_MULAW;
  p->sample_rate = 8000;
  av_channel_layout_default(&p->ch_layout, 1);
  EXPECT_EQ(sol::AudioDecodeCore::output_format_for(p), (sol::AudioFormat{8000, 1}));
  Bytes codes = pattern(1000, 5);
  AVPacket* packet = av_packet_alloc();
  packet->data = codes.data();
  packet->size = 1000;
  // The stream's own format: the samples as they are.
  sol::AudioDecodeCore decoder;
  ASSERT_TRUE(decoder.open(p, sol::AudioFormat{8000, 1}));
  Collected same;
  ASSERT_TRUE(decoder.decode(packet, same));
  decoder.drain(same);
  ASSERT_EQ(same.pcm.size(), 2000u);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(int16_t(sol::get_u16(same.pcm.data() + 2 * i)), mulaw_to_linear(codes[i]));
  // Another rate and channel count: converted, and whole after the drain.
  ASSERT_TRUE(decoder.open(p, sol::AudioFormat{16000, 2}));
  Collected other;
  ASSERT_TRUE(decoder.decode(packet, other));
  decoder.drain(other);
  ASSERT_EQ(other.pcm.size(), 2000u * 4);
  for (size_t i = 0; i < 2000; ++i) {
    ASSERT_EQ(sol::get_u16(other.pcm.data() + 4 * i), sol::get_u16(other.pcm.data() + 4 * i + 2)) << i;
  }
  EXPECT_FALSE(decoder.open(p, sol::AudioFormat{16000, 3}));
  av_channel_layout_uninit(&p->ch_layout);
  av_channel_layout_default(&p->ch_layout, 6);
  EXPECT_EQ(sol::AudioDecodeCore::output_format_for(p).channels, 2) << "at most two channels";
  av_packet_free(&packet);
  avcodec_parameters_free(&p);
}

TEST_F(FileReaderTest, PlaysToTheEndWithEveryPictureSampleAndTextInOrder) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(file.path));
  sol::ComponentPayload user;
  user.put(intptr_t{77});
  post(sol::kReaderPlayCallback, reinterpret_cast<intptr_t>(&text1), &user);
  post(sol::kReaderPlayCallback2, reinterpret_cast<intptr_t>(&text2));
  post(sol::kReaderAudioConnected, 1);
  start();
  ASSERT_TRUE(wait_for_end());
  ASSERT_TRUE(wait_for([&] { return pictures_.size() >= 50 && samples_.size() >= 32000; }));
  settle();

  // Every picture, the last ones drained from the decoder at the end, with
  // the times of their frames.
  const std::vector<Picture> shown = pictures();
  ASSERT_EQ(shown.size(), 50u);
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NEAR(shown[i].pts, 0.04 * double(i), 1e-9) << i;
    EXPECT_EQ(shown[i].width, 352);
    EXPECT_EQ(shown[i].height, 288);
  }

  // Every sample, the last half-filled buffer too, as 16-bit samples.
  Bytes expected;
  for (const fixture::WrittenChunk& c : file.chunks) {
    if (c.kind != sol::kAviChunkAudio) continue;
    for (uint8_t code : c.data) {
      const int16_t v = mulaw_to_linear(code);
      expected.push_back(uint8_t(v & 0xFF));
      expected.push_back(uint8_t((v >> 8) & 0xFF));
    }
  }
  EXPECT_EQ(expected.size(), 32000u);
  EXPECT_TRUE(samples_ == expected);

  // The text stream (a subtitle stream to FFmpeg) reaches both callbacks in
  // the file's order.
  std::vector<Bytes> written;
  for (const fixture::WrittenChunk& c : file.chunks) {
    if (c.kind == sol::kAviChunkText) written.push_back(c.data);
  }
  ASSERT_EQ(written.size(), 2u);
  std::lock_guard<std::mutex> guard(g_text_lock);
  for (int which = 0; which < 2; ++which) {
    ASSERT_EQ(g_texts[which].size(), written.size()) << which;
    for (size_t i = 0; i < written.size(); ++i) {
      const Text& t = g_texts[which][i];
      EXPECT_EQ(t.user, which == 0 ? 77 : 42);
      EXPECT_EQ(t.type, sol::kPlayDataText);
      EXPECT_EQ(t.capacity, 2048);
      EXPECT_EQ(t.length, 512);
      EXPECT_EQ(t.reserved, 0);
      EXPECT_EQ(t.data, written[i]) << which << " " << i;
    }
  }

  const sol::ReaderInfo r = info();
  EXPECT_EQ(r.audio_count, 1);
  EXPECT_EQ(r.video_count, 1);
  EXPECT_EQ(r.total_ms, 2000);
  EXPECT_EQ(r.at_end, 1);
}

TEST_F(FileReaderTest, AudioIsDecodedOnlyWhileAnOutputIsAttachedAndSoundIsOn) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(file.path));
  post(sol::kReaderAudioConnected, 1);
  post(sol::kReaderSound, 1);  // sound off
  start();
  ASSERT_TRUE(wait_for_end());
  ASSERT_TRUE(wait_for([&] { return pictures_.size() >= 50; }));
  EXPECT_TRUE(samples_.empty());
  EXPECT_EQ(sol::avReader_state(reader_.get()).audio_off, 1);

  // A pause and a resume switch the sound on again.
  EXPECT_EQ(call(sol::kReaderPause, 0), 0);
  EXPECT_EQ(call(sol::kReaderResume, 0), 0);
  EXPECT_EQ(sol::avReader_state(reader_.get()).audio_off, 0);
  EXPECT_EQ(call(sol::kReaderSeek, 0), 0);
  ASSERT_TRUE(wait_for([&] { return samples_.size() >= 32000; }));
  ASSERT_TRUE(wait_for_end());

  // Without an attached output nothing is decoded.
  EXPECT_EQ(call(sol::kReaderAudioConnected, 0), 0);
  const size_t before = samples_.size();
  EXPECT_EQ(call(sol::kReaderSeek, 0), 0);
  ASSERT_TRUE(wait_for_end());
  settle();
  EXPECT_EQ(samples_.size(), before);
}

TEST_F(FileReaderTest, ASeekClearsTheEndAndLandsWithinAKeyFrameInterval) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec(10));  // key frames every 0.4 s
  ASSERT_TRUE(open(file.path));
  start();
  ASSERT_TRUE(wait_for_end());
  ASSERT_TRUE(wait_for([&] { return pictures_.size() >= 50; }));
  settle();

  for (int32_t target : {1000, 300, 1900, 0}) {
    const size_t before = pictures().size();
    ASSERT_EQ(call(sol::kReaderSeek, target), 0) << target;
    // The reader may reach the end again at once, so the cleared end state
    // shows in the pictures that follow the seek rather than in the flag.
    ASSERT_TRUE(wait_for_end()) << target;
    ASSERT_TRUE(wait_for([&] { return pictures_.size() > before && pictures_.back().pts > 1.95; })) << target;
    settle();
    const std::vector<Picture> shown = pictures();
    const double first = shown[before].pts;
    EXPECT_LE(std::abs(first - target / 1000.0), 0.4 + 1e-9) << target;
    EXPECT_NEAR(first / 0.4, std::round(first / 0.4), 1e-9) << "a key frame";
    // From there every picture to the end, in order.
    ASSERT_EQ(shown.size() - before, size_t(std::lround((2.0 - first) / 0.04))) << target;
    for (size_t i = before; i < shown.size(); ++i) EXPECT_NEAR(shown[i].pts, first + 0.04 * double(i - before), 1e-9);
  }
  EXPECT_EQ(call(sol::kReaderSeek, 2000), -1) << "at the end";
  EXPECT_EQ(call(sol::kReaderSeek, 5000), -1) << "past the end";
}

TEST_F(FileReaderTest, APausedReaderStepsOneFrameAtATime) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(file.path));
  post(sol::kReaderPause, 0);
  start();
  ASSERT_TRUE(eventually([&] { return sol::avReader_state(reader_.get()).waiting_for_step; }));
  settle(milliseconds(100));
  // The video thread may have taken the first frame before the pause.
  const size_t before = pictures().size();
  ASSERT_LE(before, 1u);
  for (size_t step = 1; step <= 3; ++step) {
    EXPECT_EQ(call(sol::kReaderPause, 0), 0);  // paused already: one step
    ASSERT_TRUE(wait_for([&] { return pictures_.size() >= before + step; }));
    settle(milliseconds(100));
    const std::vector<Picture> shown = pictures();
    ASSERT_EQ(shown.size(), before + step);
    EXPECT_NEAR(shown.back().pts, 0.04 * double(before + step - 1), 1e-9);
  }
  EXPECT_EQ(call(sol::kReaderResume, 0), 0);
  ASSERT_TRUE(wait_for([&] { return pictures_.size() >= 50; }));
}

TEST_F(FileReaderTest, FastPlayDecodesKeyFramesAsToldAndDropsTheQueues) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec(5));  // 10 key frames
  struct Case {
    int32_t key_frames_only, skip;
    std::vector<double> pts;
  };
  const Case cases[] = {
      {0, 0, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8}},
      {1, 2, {0.2, 0.6, 1.0, 1.4, 1.8}},
      {1, 4, {0.6, 1.4}},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      pictures_.clear();
    }
    ASSERT_TRUE(open(file.path));
    post(sol::kReaderFastMode, 1);
    post(sol::kReaderKeyFramesOnly, c.key_frames_only);
    post(sol::kReaderSkipCount, c.skip);
    post(sol::kReaderAudioConnected, 1);
    if (!consumer_.joinable()) consumer_ = std::thread([this] { consume(); });
    sol::avReader_resume(reader_.get());
    ASSERT_TRUE(wait_for_end());
    // The reader's end comes before the video thread's last pictures; on a
    // loaded machine these may come later than a quiet moment, so the test
    // waits for them, then for no more.
    eventually([&] { return pictures().size() >= c.pts.size(); });
    settle();
    std::vector<double> shown;
    for (const Picture& p : pictures()) shown.push_back(p.pts);
    ASSERT_EQ(shown.size(), c.pts.size()) << c.skip;
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], c.pts[i], 1e-9) << c.skip;
    EXPECT_TRUE(samples_.empty()) << "no audio in fast play";
    close_reader();
  }
}

// The fast-play command drops what was read ahead only when fast play
// begins or ends: given again in the same mode (a speed applied anew), it
// keeps every queued frame. Each case begins with the queues full: the
// stand-in holds four pictures, the video thread waits for a free one for
// the next, and the reader has read ahead as far as its buffers go and
// holds one more frame it read.
TEST_F(FileReaderTest, QueuedFramesAreDroppedOnlyWhenFastPlayBeginsOrEnds) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec(5));  // key frames every 0.2 s
  struct Case {
    int32_t before, given;  // the fast mode before, and given again with the queues full
    std::vector<double> pts;
  };
  std::vector<double> every;
  for (int i = 0; i < 50; ++i) every.push_back(0.04 * i);
  const Case cases[] = {
      {0, 0, every},
      // Into fast play: the four pictures held, the one decoded meanwhile,
      // then the key frames from the one the reader held (0.8 s) on.
      {0, 1, {0.0, 0.04, 0.08, 0.12, 0.16, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8}},
      {1, 1, {0.0, 0.2, 0.4, 0.6, 0.8, 1.0, 1.2, 1.4, 1.6, 1.8}},
  };
  if (!consumer_.joinable()) consumer_ = std::thread([this] { consume(); });
  for (const Case& c : cases) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      pictures_.clear();
    }
    hold(true);
    ASSERT_TRUE(open(file.path));
    post(sol::kReaderFastMode, c.before);
    sol::avReader_resume(reader_.get());
    ASSERT_TRUE(eventually([&] {
      // The video thread has decoded the frame after the four pictures and
      // waits for a picture buffer; the rest are queued.
      const sol::ReaderState state = sol::avReader_state(reader_.get());
      return state.picture_pending && state.queued_packets == sol::kReaderPacketBuffers - 1 &&
             q_getnum(picture_ready_) == 4;
    }));
    for (int again = 0; again < 3; ++again) EXPECT_EQ(call(sol::kReaderFastMode, c.given), 0);
    hold(false);
    ASSERT_TRUE(wait_for_end());
    eventually([&] { return pictures().size() >= c.pts.size(); });
    settle();
    std::vector<double> shown;
    for (const Picture& p : pictures()) shown.push_back(p.pts);
    ASSERT_EQ(shown.size(), c.pts.size())
        << c.before << " -> " << c.given << ", shown " << testing::PrintToString(shown);
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], c.pts[i], 1e-9) << c.before << " -> " << c.given;
    close_reader();
  }
}

TEST_F(FileReaderTest, ProtectedKeyFramesNeedTheRightKey) {
  const fixture::RecordFile plain = fixture::write_record(path("plain.avi"), record_spec());
  const fixture::RecordFile locked = fixture::write_record(path("locked.avi"), record_spec(25, "8642"));
  const auto play = [&](const fixture::RecordFile& file, bool encrypted, const sol::DesKey& key) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      pictures_.clear();
    }
    EXPECT_TRUE(open(file.path, encrypted, key));
    if (!consumer_.joinable()) consumer_ = std::thread([this] { consume(); });
    sol::avReader_resume(reader_.get());
    EXPECT_TRUE(wait_for_end());
    settle();
    close_reader();
    std::vector<uint64_t> sums;
    for (const Picture& p : pictures()) sums.push_back(p.sum);
    return sums;
  };
  const std::vector<uint64_t> reference = play(plain, false, {});
  ASSERT_EQ(reference.size(), 50u);
  EXPECT_EQ(play(locked, true, frame_key("8642")), reference);
  EXPECT_EQ(locked.header.password, frame_key("8642"));
  EXPECT_NE(play(locked, true, frame_key("8643")), reference);
  EXPECT_NE(play(locked, false, {}), reference) << "not deciphered at all";
}

TEST_F(FileReaderTest, ASnapshotWritesThePictureDecodedLast) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(file.path));
  start();
  ASSERT_TRUE(wait_for_end());
  sol::ComponentPayload bmp;
  ASSERT_TRUE(wait_for([&] { return pictures_.size() >= 50; }));

  bmp.set_text(path("last.bmp"));
  ASSERT_EQ(call(sol::kReaderSnapBmp, 0, &bmp), 0);
  const Bytes file_bmp = read_bytes(path("last.bmp"));
  ASSERT_GE(file_bmp.size(), 54u);
  EXPECT_EQ(text(file_bmp, 0, 2), "BM");
  EXPECT_EQ(u32(file_bmp, 18), 352u);
  EXPECT_EQ(u32(file_bmp, 22), 288u);
  EXPECT_EQ(u16(file_bmp, 28), 24);

  sol::ComponentPayload jpeg;
  jpeg.set_text(path("last.jpg"));
  ASSERT_EQ(call(sol::kReaderSnapJpeg, 0, &jpeg), 0);
  const Bytes file_jpeg = read_bytes(path("last.jpg"));
  ASSERT_GE(file_jpeg.size(), 4u);
  EXPECT_EQ(file_jpeg[0], 0xFF);
  EXPECT_EQ(file_jpeg[1], 0xD8);

  jpeg.set_text(path("missing/folder/x.jpg"));
  EXPECT_EQ(call(sol::kReaderSnapJpeg, 0, &jpeg), -1) << "a file that cannot be written";
}

TEST_F(FileReaderTest, CommandsOutsideTheTableAnswerMinusOne) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(file.path));
  start();
  for (int32_t unknown : {0, 4096, 4111, 33 + 1}) EXPECT_EQ(call(unknown, 0), -1) << unknown;
  sol::ComponentPayload wrong;
  wrong.put(int32_t{0});
  EXPECT_EQ(call(sol::kReaderInfo, 0, &wrong), -1) << "no ReaderInfo to fill";
  EXPECT_EQ(call(sol::kReaderSelectAudio, 1), 0) << "an index beyond the audio streams changes nothing";
  EXPECT_EQ(call(sol::kReaderSelectAudio, -1), 0);
  EXPECT_EQ(call(sol::kReaderSelectAudio, 0), 0);
  // The decoder changes between two packets; it is the same stream again.
  EXPECT_TRUE(eventually([&] { return sol::avReader_state(reader_.get()).audio_stream == 1; }));
}

TEST_F(FileReaderTest, StartsAtTheStartPositionInWholeSeconds) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(file.path, false, {}, 1));
  start();
  ASSERT_TRUE(wait_for_end());
  settle();
  ASSERT_EQ(pictures().size(), 25u);
  EXPECT_NEAR(pictures().front().pts, 1.0, 1e-9);
  close_reader();

  {
    std::lock_guard<std::mutex> guard(lock_);
    pictures_.clear();
  }
  ASSERT_TRUE(open(file.path, false, {}, 2));  // at the end: ignored
  sol::avReader_resume(reader_.get());
  ASSERT_TRUE(wait_for_end());
  settle();
  ASSERT_EQ(pictures().size(), 50u);
  EXPECT_EQ(pictures().front().pts, 0.0);
}

TEST_F(FileReaderTest, SourcesWithoutVideoOrWithoutAnyMedia) {
  write_without_video(path("sound.avi"), 8, 1, 5000);
  ASSERT_TRUE(open(path("sound.avi")));
  EXPECT_FALSE(sol::avReader_hasVideo(reader_.get()));
  EXPECT_EQ(sol::avReader_audioFormat(reader_.get()), (sol::AudioFormat{8000, 1}));
  post(sol::kReaderAudioConnected, 1);
  post(sol::kReaderPlayCallback, reinterpret_cast<intptr_t>(&text1));
  start();
  ASSERT_TRUE(wait_for_end());
  ASSERT_TRUE(wait_for([&] { return samples_.size() >= 16000; }));
  EXPECT_EQ(samples_.size(), 16000u);
  {
    std::lock_guard<std::mutex> guard(g_text_lock);
    ASSERT_EQ(g_texts[0].size(), 1u);
    EXPECT_EQ(g_texts[0][0].length, 2048) << "a text packet is cut to the buffer";
    const Bytes written = pattern(5000, 0);
    EXPECT_EQ(g_texts[0][0].data, Bytes(written.begin(), written.begin() + 2048));
  }
  sol::ComponentPayload bmp;
  bmp.set_text(path("x.bmp"));
  EXPECT_EQ(call(sol::kReaderSnapBmp, 0, &bmp), -1) << "no video stream";
  close_reader();

  write_without_video(path("text.avi"), 0, 2);
  EXPECT_FALSE(open(path("text.avi")));
  EXPECT_FALSE(open(path("none.avi")));
  write_bytes(path("junk.avi"), pattern(5000, 3));
  EXPECT_FALSE(open(path("junk.avi")));
}

// A record on a recorder's share plays like a local one: the reader reads
// file paths through the file layer (here a folder standing in for the
// share), and seeks there too.
TEST_F(FileReaderTest, ARecordOnAShareIsReadThroughTheFileLayer) {
  fixture::write_record(path("r.avi"), record_spec());
  testsupport::ScopedFolderShare share("\\\\127.0.0.9\\share", dir.string());
  ASSERT_TRUE(open("\\\\127.0.0.9\\share\\r.avi"));
  const int calls = share.share().calls.load();
  EXPECT_GT(calls, 0);
  start();
  ASSERT_TRUE(wait_for_end());
  ASSERT_TRUE(wait_for([&] { return pictures_.size() >= 50; }));
  EXPECT_EQ(info().total_ms, 2000);
  close_reader();
  EXPECT_FALSE(open("\\\\127.0.0.9\\share\\missing.avi"));
  EXPECT_FALSE(open("\\\\127.0.0.8\\share\\r.avi")) << "a share nobody serves never reaches the disk";
}

TEST(FileReaderRules, FilePathsGoThroughTheFileLayerAndUrlsToFfmpeg) {
  for (const char* file : {"/media/card/r.avi", "r.avi", "\\\\10.0.0.5\\share\\r.avi", "//10.0.0.5/share/r.avi",
                           "/odd/x://y.avi", "C:\\r.avi"}) {
    EXPECT_TRUE(sol::freader_is_file_path(file)) << file;
  }
  for (const char* url : {"rtsp://10.0.0.5:554/ch01", "http://host/x", "file:///tmp/x.avi"}) {
    EXPECT_FALSE(sol::freader_is_file_path(url)) << url;
  }
}

}  // namespace
