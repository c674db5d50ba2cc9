// The demuxer engine: record fixtures played into a memory target on a
// hand-moved clock (time stands still unless the test moves it; every
// present is a new picture).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "sdk/player/player.h"
#include "sdk/media/vo.h"
#include "sdk/util/TimeScale.h"
#include "support/Eventually.h"
#include "support/ManualTime.h"
#include "support/MemoryVideoTarget.h"
#include "tests/sdk/PlayerTestUtil.h"

namespace {

using namespace record_test;
using namespace player_test;
using std::chrono::milliseconds;

constexpr SolWindowHandle kWindow = 0x7301;

using testsupport::eventually;

class PlayerTest : public ScratchDir {
 protected:
  struct Shown {
    int64_t at_ms;  // media time of the present
    double pts;     // the display's current time (-1 before the test knows the display)
    uint64_t sum;   // of the presented pixels
  };

  void SetUp() override {
    ScratchDir::SetUp();
    sol::msgPool_init();
    sol::vo_init();  // FFmpeg's complaints about the text stream go to the debug log
    target_.on_present([this] {
      const MemoryVideoTarget::Picture p = target_.last();
      sol::Display* display = display_.load();
      std::lock_guard<std::mutex> guard(lock_);
      shown_.push_back(Shown{time_.now_ms(), display != nullptr ? sol::display_currentTime(display) : -1.0,
                             checksum(reinterpret_cast<const uint8_t*>(p.pixels.data()), p.pixels.size() * 4)});
    });
  }

  void TearDown() override {
    close();
    sol::msgPool_term();
    ScratchDir::TearDown();
  }

  sol::PlayerOpenParams params(const std::string& file, bool no_wait = true) {
    sol::PlayerOpenParams p;
    p.window = kWindow;
    p.path = file;
    p.no_wait = no_wait ? 1 : 0;
    p.media_time = &time_;
    return p;
  }

  bool open(const sol::PlayerOpenParams& p) {
    engine_ = sol::player_open(p);
    if (engine_) display_ = engine_->display.get();
    return engine_ != nullptr;
  }

  void close() {
    display_ = nullptr;
    sol::player_close(engine_);
    std::lock_guard<std::mutex> guard(lock_);
    shown_.clear();
  }

  sol::PlaybackInfo info() {
    sol::PlaybackInfo i;
    EXPECT_TRUE(eventually([&] { return sol::player_getInfo(engine_.get(), &i) == 0; }));
    return i;
  }

  sol::ReaderState reader() { return sol::avReader_state(engine_->reader.get()); }

  bool at_end() { return reader().at_end == 1; }

  // Waits until the reader is at the end and `count` pictures were shown.
  bool played(size_t count) { return eventually([&] { return at_end(); }) && target_.wait_for_count(count); }

  // Waits until no picture has come for a while.
  void settle() {
    size_t seen;
    do {
      seen = target_.count();
      std::this_thread::sleep_for(milliseconds(250));
    } while (target_.count() != seen);
  }

  std::vector<Shown> shown() {
    std::lock_guard<std::mutex> guard(lock_);
    return shown_;
  }

  // The engine's waits for its stages' answers (10 ms for most commands)
  // are lengthened, so that a loaded machine does not make them time out.
  sol::ScopedTimeScale lenient_{20.0};
  ManualTime time_;
  MemoryVideoTarget target_{kWindow, 88, 72};
  std::unique_ptr<sol::PlayerEngine> engine_;
  std::atomic<sol::Display*> display_{nullptr};
  std::mutex lock_;
  std::vector<Shown> shown_;
};

TEST_F(PlayerTest, PlaysARecordToItsEndIntoTheTarget) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(params(file.path)));
  EXPECT_EQ(engine_->source_kind, sol::kSourceDemuxer);
  EXPECT_EQ(engine_->video_index, 0);
  EXPECT_EQ(engine_->audio_index, 0);
  EXPECT_EQ(engine_->streams.video[0].width, 352);
  EXPECT_EQ(engine_->streams.video[0].time_base_den, 25);
  EXPECT_EQ(engine_->audio_format(), (sol::AudioFormat{8000, 1}));
  ASSERT_TRUE(played(50));
  settle();
  EXPECT_EQ(target_.count(), 50u) << "every frame once";
  EXPECT_EQ(target_.last().width, 88);
  const sol::PlaybackInfo i = info();
  EXPECT_EQ(i.audio_count, 1);
  EXPECT_EQ(i.video_count, 1);
  EXPECT_EQ(i.total_ms, 2000);
  EXPECT_EQ(i.played_ms, 1960);
  EXPECT_EQ(i.at_end, 1);
}

TEST_F(PlayerTest, ASeekRestartsThePacingAndLandsWithinAKeyFrameInterval) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec(10));  // key frames every 0.4 s
  // Paced on a clock that stands still: the first picture is shown, the
  // next waits for its time.
  ASSERT_TRUE(open(params(file.path, /*no_wait=*/false)));
  ASSERT_TRUE(target_.wait_for_count(1));
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(target_.count(), 1u);

  // The display takes its pacing afresh, so the pictures after the seek are
  // shown without the clock moving.
  ASSERT_EQ(sol::player_seek(engine_.get(), 1000), 0);
  ASSERT_TRUE(eventually([&] {
    const std::vector<Shown> s = shown();
    return !s.empty() && s.back().pts > 1.95;
  }));
  const std::vector<Shown> s = shown();
  auto first = std::find_if(s.begin(), s.end(), [](const Shown& x) { return x.pts >= 0.5; });
  ASSERT_NE(first, s.end());
  EXPECT_LE(std::abs(first->pts - 1.0), 0.4 + 1e-9);
  EXPECT_EQ(time_.now_ms(), 0);
  EXPECT_EQ(sol::player_seek(engine_.get(), 2000), -1) << "at the end";
}

TEST_F(PlayerTest, SpeedLevelsSteerTheReaderAndTheEngineState) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(params(file.path, false)));
  struct Case {
    int32_t level;
    int32_t fast, key_frames_only, skip;
  };
  const Case cases[] = {
      {7, 1, 1, 4}, {6, 1, 1, 3}, {5, 1, 1, 2}, {4, 1, 0, 2}, {3, 1, 0, 2}, {2, 1, 0, 2},
      {1, 1, 0, 2}, {-1, 0, 0, 2}, {-4, 0, 0, 2}, {0, 0, 0, 2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(sol::player_setSpeed(engine_.get(), c.level), 0) << c.level;
    const sol::ReaderState r = reader();
    EXPECT_EQ(r.fast_mode, c.fast) << c.level;
    EXPECT_EQ(r.key_frames_only, c.key_frames_only) << c.level;
    EXPECT_EQ(r.skip_count, c.skip) << c.level;
    EXPECT_EQ(engine_->speed_level.load(), c.level);
    EXPECT_EQ(engine_->speed_changed.load(), c.level != 0 ? 1 : 0);
  }
  for (int32_t outside : {8, -5, 100}) {
    EXPECT_EQ(sol::player_setSpeed(engine_.get(), outside), -1);
    EXPECT_EQ(engine_->speed_level.load(), 0);
  }

  // A resume with nothing to do sends nothing.
  EXPECT_EQ(sol::player_resume(engine_.get()), 0);
  // Fast, then paused: the resume takes the pause's way, so the reader
  // stays in fast play while the engine says normal; the level is kept.
  ASSERT_EQ(sol::player_setSpeed(engine_.get(), 2), 0);
  ASSERT_EQ(sol::player_pause(engine_.get()), 0);
  EXPECT_EQ(engine_->paused.load(), 1);
  EXPECT_EQ(reader().paused, 1);
  EXPECT_EQ(sol::player_resume(engine_.get()), 0);
  EXPECT_EQ(engine_->paused.load(), 0);
  EXPECT_EQ(engine_->speed_changed.load(), 0);
  EXPECT_EQ(engine_->speed_level.load(), 2);
  EXPECT_EQ(reader().paused, 0);
  EXPECT_EQ(reader().fast_mode, 1);
  ASSERT_EQ(sol::player_setSpeed(engine_.get(), 0), 0);
  EXPECT_EQ(reader().fast_mode, 0);
  // The same, left by a resume (a player that asks for normal speed so):
  // the reader leaves fast play too.
  ASSERT_EQ(sol::player_setSpeed(engine_.get(), 2), 0);
  ASSERT_EQ(sol::player_pause(engine_.get()), 0);
  ASSERT_EQ(sol::player_resume(engine_.get()), 0);
  EXPECT_EQ(reader().fast_mode, 1);
  ASSERT_EQ(sol::player_resume(engine_.get()), 0);
  EXPECT_EQ(reader().fast_mode, 0);
  EXPECT_EQ(reader().paused, 0);
}

TEST_F(PlayerTest, SlowSpeedsShowEveryPictureAtTheirInterval) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(params(file.path, false)));
  ASSERT_TRUE(target_.wait_for_count(1));
  ASSERT_EQ(sol::player_setSpeed(engine_.get(), -2), 0);  // 160 ms apart
  ASSERT_TRUE(target_.wait_for_count(2)) << "the picture waited for is shown at once";
  for (int64_t at = 160; at <= 800; at += 160) {
    // The next picture is ready before the time moves to its turn.
    ASSERT_TRUE(eventually([&] { return q_getnum(engine_->picture_ready) > 0; }));
    ASSERT_TRUE(time_.run_until_ms(at));
  }
  const std::vector<Shown> s = shown();
  ASSERT_EQ(s.size(), 7u);
  for (size_t i = 2; i < s.size(); ++i) EXPECT_EQ(s[i].at_ms, 160 * int64_t(i - 1));
}

// A speed applied again while it is in force (as a player of several
// windows does whenever another window starts) loses nothing: at each slow
// level every picture is shown once, in order, from the first, as the
// record played through at once shows them.
TEST_F(PlayerTest, SlowSpeedsAppliedAgainShowEveryPictureOnceFromTheFirst) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  const auto sums = [&] {
    std::vector<uint64_t> s;
    for (const Shown& x : shown()) s.push_back(x.sum);
    return s;
  };
  ASSERT_TRUE(open(params(file.path)));
  ASSERT_TRUE(played(50));
  settle();
  const std::vector<uint64_t> every = sums();
  ASSERT_EQ(every.size(), 50u);
  close();
  for (int32_t level : {-1, -2, -3, -4}) {
    ASSERT_TRUE(open(params(file.path, false)));
    ASSERT_EQ(sol::player_setSpeed(engine_.get(), level), 0);
    const int64_t interval = int64_t{80} << (-level - 1);
    for (int step = 0; shown().size() < every.size() && step < 200; ++step) {
      // Whenever the reader has read ahead.
      if (step % 5 == 1) {
        ASSERT_TRUE(eventually([&] { return reader().queued_packets > 0 || reader().at_end == 1; }));
        ASSERT_EQ(sol::player_setSpeed(engine_.get(), level), 0);
      }
      // The next picture is ready before the time moves to its turn (none
      // comes when pictures were lost).
      if (!eventually([&] { return q_getnum(engine_->picture_ready) > 0; })) break;
      time_.run_until_ms(time_.now_ms() + interval);
    }
    EXPECT_EQ(sums(), every) << level;
    close();
  }
}

TEST_F(PlayerTest, ProtectedRecordsPlayWithTheirPasswordOnly) {
  const fixture::RecordFile plain = fixture::write_record(path("plain.avi"), record_spec());
  const fixture::RecordFile locked = fixture::write_record(path("locked.avi"), record_spec(25, "8642"));
  const auto play = [&](const fixture::RecordFile& file, const std::string& password) {
    sol::PlayerOpenParams p = params(file.path);
    if (!password.empty()) {
      p.encrypted = 1;
      const sol::DesKey key = frame_key(password);
      std::copy(key.begin(), key.end(), p.password.begin());
    }
    EXPECT_TRUE(open(p));
    EXPECT_TRUE(eventually([&] { return at_end(); }));
    settle();
    std::vector<uint64_t> sums;
    for (const Shown& x : shown()) sums.push_back(x.sum);
    close();
    return sums;
  };
  const std::vector<uint64_t> reference = play(plain, "");
  ASSERT_EQ(reference.size(), 50u);
  EXPECT_EQ(play(locked, "8642"), reference);
  EXPECT_NE(play(locked, "8643"), reference);
}

TEST_F(PlayerTest, SnapshotsOfTheLastPicture) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(params(file.path)));
  ASSERT_TRUE(played(50));
  ASSERT_EQ(sol::player_snapBmp(engine_.get(), path("s.bmp").c_str()), 0);
  const Bytes bmp = read_bytes(path("s.bmp"));
  ASSERT_GE(bmp.size(), 54u);
  EXPECT_EQ(u32(bmp, 18), 352u);
  EXPECT_EQ(u32(bmp, 22), 288u);
  ASSERT_EQ(sol::player_snapJpeg(engine_.get(), path("s.jpg").c_str()), 0);
  EXPECT_EQ(read_bytes(path("s.jpg")).at(0), 0xFF);

  const std::string long_path = dir.string() + "/" + std::string(260, 'a');
  EXPECT_EQ(sol::player_snapBmp(engine_.get(), long_path.c_str()), -1);
  EXPECT_EQ(sol::player_snapJpeg(engine_.get(), nullptr), -1);
  EXPECT_EQ(sol::player_snapBmp(nullptr, path("n.bmp").c_str()), -1);
}

TEST_F(PlayerTest, TheFirstCallbackGetsTheUserValueOfItsCaller) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(params(file.path)));
  ASSERT_TRUE(played(50));
  static std::atomic<int> calls{0};
  static std::atomic<intptr_t> user{0};
  calls = 0;
  ASSERT_EQ(sol::player_setPlayCallback(
                engine_.get(),
                [](intptr_t u, int32_t, uint8_t*, int32_t, int32_t, int32_t) {
                  user = u;
                  ++calls;
                },
                12345),
            0);
  ASSERT_EQ(sol::player_seek(engine_.get(), 0), 0);
  ASSERT_TRUE(eventually([&] { return calls.load() == 2 && at_end(); }));
  EXPECT_EQ(user.load(), 12345);
}

// A record file's text records (one a second, each closing its second of
// video) reach the play-data callback when the picture of their time is
// shown: the display's played time when a record arrives is its sample
// time, at normal speed, after a seek backwards, while stepping and in fast
// play. Played times are the pictures' own, so the check holds however
// slowly the machine runs.
class TextTimingTest : public PlayerTest {
 protected:
  struct Arrival {
    int64_t second;  // the record's sample time, from the record's start
    double played;   // the display's time when it arrived
  };

  static void Callback(intptr_t user, int32_t, uint8_t* buffer, int32_t, int32_t length, int32_t) {
    auto* self = reinterpret_cast<TextTimingTest*>(user);
    if (length < static_cast<int32_t>(fixture::kTextPayloadSize)) return;
    const fixture::TextRecord r = fixture::decode_text_payload(buffer);
    sol::Display* display = self->display_.load();
    std::lock_guard<std::mutex> guard(self->arrivals_lock_);
    self->arrivals_.push_back(Arrival{int64_t{r.sample_time} - int64_t{self->spec_.start_time},
                                      display != nullptr ? sol::display_currentTime(display) : -1.0});
  }

  void SetUp() override {
    PlayerTest::SetUp();
    spec_.clip = fixture::ClipSpec::cif(250);  // 10 s, a key frame each second
    file_ = fixture::write_record(path("r.avi"), spec_);
    ASSERT_TRUE(open(params(file_.path, /*no_wait=*/false)));
    // The first picture is shown (with the first record, before there is a
    // callback) and the display waits for the clock, which stands still.
    ASSERT_TRUE(target_.wait_for_count(1));
    ASSERT_TRUE(time_.run_until_ms(0));
    ASSERT_EQ(sol::player_setPlayCallback(engine_.get(), &Callback, reinterpret_cast<intptr_t>(this)), 0);
  }

  // The reader answers a command within its wait (10 ms) on a quiet
  // machine; on a loaded one the answer may come after that, and the
  // command is carried out all the same (a seek answered late still
  // resynchronises the display). The records that follow show what it did.
  void seek(int32_t position_ms) { sol::player_seek(engine_.get(), position_ms); }
  void resume() {
    sol::player_resume(engine_.get());
    ASSERT_TRUE(eventually([&] { return reader().paused == 0; }));
  }

  std::vector<Arrival> take_arrivals() {
    std::lock_guard<std::mutex> guard(arrivals_lock_);
    return std::exchange(arrivals_, {});
  }
  size_t arrived() {
    std::lock_guard<std::mutex> guard(arrivals_lock_);
    return arrivals_.size();
  }

  // Lets the clock run until `count` records arrived and the reader is at
  // the end; the records that came.
  std::vector<Arrival> play_until(size_t count) {
    EXPECT_TRUE(eventually([&] {
      if (arrived() >= count && at_end()) return true;
      time_.run_until_ms(time_.now_ms() + 100);
      return false;
    })) << arrived() << " records";
    settle();
    return take_arrivals();
  }

  // The records of the seconds, in order, each when the picture of its time
  // was shown (its own second's first picture; never before, at most a
  // second later).
  static void expect_in_time(const std::vector<Arrival>& arrivals, int64_t first, int64_t last) {
    std::vector<int64_t> seconds;
    for (const Arrival& a : arrivals) {
      seconds.push_back(a.second);
      EXPECT_GE(a.played, static_cast<double>(a.second) - 1e-6) << "record " << a.second << " ahead of the picture";
      EXPECT_LE(a.played, static_cast<double>(a.second) + 1.0 + 1e-6) << "record " << a.second << " late";
    }
    std::vector<int64_t> expected;
    for (int64_t s = first; s <= last; ++s) expected.push_back(s);
    EXPECT_EQ(seconds, expected);
  }

  fixture::RecordSpec spec_;
  fixture::RecordFile file_;
  std::mutex arrivals_lock_;
  std::vector<Arrival> arrivals_;
};

TEST_F(TextTimingTest, AtNormalSpeedAndAfterASeek) {
  // From the start again (the first record came before the callback).
  seek(0);
  expect_in_time(play_until(10), 0, 9);
  // Backwards from the end: from the record of the landing picture's second.
  seek(3000);
  expect_in_time(play_until(7), 3, 9);
}

TEST_F(TextTimingTest, WhileSteppingAndInFastPlay) {
  // Paused, then one picture a step from the start.
  ASSERT_EQ(sol::player_pause(engine_.get()), 0);
  settle();
  seek(0);
  const size_t before = target_.count();
  for (size_t step = 1; step <= 60; ++step) {  // to 2.36 s
    ASSERT_EQ(sol::player_pause(engine_.get()), 0);
    ASSERT_TRUE(target_.wait_for_count(before + step)) << step;
  }
  settle();
  expect_in_time(take_arrivals(), 0, 2);

  // Key frames only (each second's first picture), from the start.
  ASSERT_NO_FATAL_FAILURE(resume());
  ASSERT_EQ(sol::player_setSpeed(engine_.get(), 4), 0);
  seek(0);
  // On a loaded machine fast play may show a picture or two of the seconds
  // after the steps (with their records) before the seek lands: the
  // records from the landing on.
  const std::vector<Arrival> fast = play_until(10);
  const auto landing = std::find_if(fast.begin(), fast.end(), [](const Arrival& a) { return a.second == 0; });
  expect_in_time(std::vector<Arrival>(landing, fast.end()), 0, 9);
}

TEST_F(PlayerTest, StartPositionsAreWholeSeconds) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  sol::PlayerOpenParams p = params(file.path);
  p.start_position = 1;
  ASSERT_TRUE(open(p));
  ASSERT_TRUE(played(25));
  settle();
  EXPECT_EQ(target_.count(), 25u);
  EXPECT_EQ(info().played_ms, 1960);
}

TEST_F(PlayerTest, TheTestPlaybackDecodesTheVideoAndCountsIt) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  EXPECT_EQ(sol::player_test(file.path.c_str()), 50);
  write_without_video(path("sound.avi"), 4, 0);
  EXPECT_EQ(sol::player_test(path("sound.avi").c_str()), -1);
  EXPECT_EQ(sol::player_test(path("missing.avi").c_str()), -1);
  EXPECT_EQ(target_.count(), 0u) << "nothing is shown";
}

TEST_F(PlayerTest, OpeningNeedsAFileWithVideoOrAudio) {
  sol::PlayerOpenParams p = params(path("none.avi"));
  EXPECT_FALSE(open(p));
  write_without_video(path("text.avi"), 0, 2);
  EXPECT_FALSE(open(params(path("text.avi"))));
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  p = params(file.path);
  p.source_kind = sol::kSourceNetStream;
  EXPECT_FALSE(open(p));

  // Sound only: no display; the played time stays 0.
  write_without_video(path("sound.avi"), 8, 1);
  ASSERT_TRUE(open(params(path("sound.avi"))));
  EXPECT_EQ(engine_->display, nullptr);
  EXPECT_EQ(engine_->video_index, -1);
  ASSERT_TRUE(eventually([&] { return at_end(); }));
  const sol::PlaybackInfo i = info();
  EXPECT_EQ(i.video_count, 0);
  EXPECT_EQ(i.played_ms, 0);
  EXPECT_EQ(sol::player_snapBmp(engine_.get(), path("x.bmp").c_str()), -1);
  close();

  // Fixed streams: the source is not probed.
  p = params(file.path);
  p.fixed_streams = 1;
  ASSERT_TRUE(open(p));
  EXPECT_EQ(engine_->streams.video_count, 1);
  EXPECT_EQ(engine_->streams.video[0].codec_id, AV_CODEC_ID_H264);
  EXPECT_EQ(engine_->streams.video[0].width, 0);
  EXPECT_EQ(engine_->streams.audio[0].codec_id, AV_CODEC_ID_PCM_MULAW);
  EXPECT_EQ(engine_->streams.audio[0].sample_rate, 8000);
  EXPECT_EQ(engine_->streams.audio[0].channels, 1);
  EXPECT_TRUE(played(50));
}

TEST_F(PlayerTest, DrawingCallsReachTheDisplay) {
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(params(file.path)));
  const int32_t rect[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(sol::player_drawRect(engine_.get(), rect, 1), 0);
  EXPECT_EQ(sol::player_drawRect(nullptr, rect, 1), 0);
  EXPECT_EQ(sol::player_setScaleMode(engine_.get(), 5), 0);
  EXPECT_EQ(sol::player_drawMotionZone(engine_.get(), 3, 4), 0);
  EXPECT_EQ(sol::player_fillMotionZone(engine_.get(), 2), 0);
  const int32_t values[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(sol::player_fillZoneRect(engine_.get(), values), -1) << "the display has no such command";
  for (auto* op : {+[](sol::PlayerEngine* e) { return sol::player_pause(e); },
                   +[](sol::PlayerEngine* e) { return sol::player_resume(e); },
                   +[](sol::PlayerEngine* e) { return sol::player_setSpeed(e, 1); },
                   +[](sol::PlayerEngine* e) { return sol::player_seek(e, 0); },
                   +[](sol::PlayerEngine* e) { return sol::player_selectStream(e, 0); }}) {
    EXPECT_EQ(op(nullptr), -1);
  }
}

TEST_F(PlayerTest, TheAudioOutputHearsTheEngineUntilItCloses) {
  ASSERT_TRUE(sol::arender_init());
  if (!sol::arender_has_sound()) {
    sol::arender_term();
    GTEST_SKIP() << "no sound device";
  }
  const fixture::RecordFile file = fixture::write_record(path("r.avi"), record_spec());
  ASSERT_TRUE(open(params(file.path)));
  ASSERT_EQ(sol::arender_open(engine_.get()), 0);
  EXPECT_TRUE(eventually([&] { return reader().audio_connected == 1; }));
  ASSERT_EQ(sol::player_setSound(engine_.get(), 1), 0);
  EXPECT_EQ(reader().audio_off, 1);
  close();
  EXPECT_EQ(sol::arender_close(nullptr), 0) << "nothing is heard any more";
  sol::arender_term();
}

}  // namespace
