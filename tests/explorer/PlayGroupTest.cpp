// The playback's owner without windows, driven through a port of the
// test's own: the library's calls are recorded and answered as the test
// says, and the port's jobs run when the test lets them (in the order
// posted, each answer after its job), as the playback port runs them on
// its thread.
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "explorer/play/PlayDataLink.h"
#include "explorer/play/PlayGroup.h"

namespace {

// A clip of 2024-05-01 between two times of day.
ClipInfoInDisk Clip(const std::string& path, int h0, int m0, int s0, int h1, int m1, int s1) {
  ClipInfoInDisk clip;
  clip.path = path;
  clip.start = {2024, 5, 1, h0, m0, s0};
  clip.end = {2024, 5, 1, h1, m1, s1};
  return clip;
}

std::time_t At(int h, int m, int s) { return ClipFieldsTime({2024, 5, 1, h, m, s}); }

struct Opened {
  std::string path;
  int32_t start = 0;  // seconds into the file
  uintptr_t pane = 0;
};

// The library as the playback sees it.
struct FakeCalls : PlaybackCalls {
  std::vector<Opened> opens;
  std::vector<int32_t> stops;
  std::vector<std::pair<int32_t, int32_t>> controls;  // handle, code (not the position reads)
  std::vector<int32_t> heard;
  // The answer of code 14 for a handle: result and milliseconds.
  std::map<int32_t, std::pair<int32_t, int32_t>> positions;
  int32_t next_handle = 100;

  bool ReadHeader(const std::string&, RecordHeaderInfo* info) override {
    *info = RecordHeaderInfo{};
    return true;
  }
  bool CheckPassword(const std::string&, const std::array<uint8_t, 8>&) override { return false; }
  int32_t Open(int32_t, const std::string& path, uintptr_t window, const PlayBackOption& option) override {
    opens.push_back({path, option.startPosition, window});
    return ++next_handle;
  }
  bool Stop(int32_t handle) override {
    stops.push_back(handle);
    return true;
  }
  int32_t Control(int32_t handle, int32_t code, int32_t, int32_t* out) override {
    if (code == PLAYBACK_GET_PLAYED_MS) {
      const auto it = positions.find(handle);
      if (it == positions.end()) return 0;
      *out = it->second.second;
      return it->second.first;
    }
    controls.emplace_back(handle, code);
    return 1;
  }
  void ConnectAudio(int32_t handle) override { heard.push_back(handle); }
  void DrawRect(int32_t, const std::array<int32_t, 8>&, int32_t) override {}
  bool Capture(int32_t, const std::string&) override { return true; }
  void CheckRect(const std::string&, const PackedMarks&) override {}
  void LinkPlayData(int32_t, bool) override {}
};

// The port: jobs wait until Drain runs them, in order.
struct FakePort : PlaybackPort {
  explicit FakePort(PlaybackCalls& calls) : side(calls) {}
  void Post(Job job, bool) override { jobs.push_back(std::move(job)); }
  bool Busy() const override { return !jobs.empty(); }
  void Drain() {
    while (!jobs.empty()) {
      Job job = std::move(jobs.front());
      jobs.pop_front();
      if (Answer answer = job(side)) answer();
    }
  }
  PlaySide side;
  std::deque<Job> jobs;
};

// What the playback tells its windows.
struct FakeHost : PlayGroupHost {
  std::vector<std::time_t> times;
  int ended = 0;
  bool timer = false;
  int openings = 0;
  std::vector<bool> paused_faces;
  std::vector<std::string> marked;  // the rows marked as playing
  void PlayTimeMoved(std::time_t t) override { times.push_back(t); }
  void PlaybackEnded() override { ++ended; }
  bool PasswordNeeded(RecordPasswordMemory&) override { return false; }
  void PasswordRefused() override {}
  void HideTimeCursor() override {}
  int32_t SourceLogin() const override { return 7; }
  void ProgressTimer(bool on) override { timer = on; }
  void PlayAsked() override {}
  void GroupOpening() override { ++openings; }
  void ShowPaused(bool paused) override { paused_faces.push_back(paused); }
  uintptr_t PaneTarget(int w) const override { return 0x500 + static_cast<uintptr_t>(w); }
  void ClearPane(int) override {}
  void EnlargePaneZero() override {}
  void SelectPane(int) override {}
  void HearWindow(int) override {}
  void FillVideoList(int, bool) override {}
  void ShowPlayingRows(const std::vector<std::string>& paths) override { marked = paths; }
  void PlayText(int, const std::string&) override {}
};

class PlayGroupOwner : public testing::Test {
 protected:
  FakeCalls calls_;
  FakePort port_{calls_};
  FakeHost host_;
  PlayGroup group_{port_, host_, std::make_shared<PlayDataLink>([](int32_t, const std::string&) {})};
};

TEST_F(PlayGroupOwner, PlayingFromATimeOpensEachWindowInsideItsClipAndTheTickMovesThePlayTime) {
  group_.FoundClips(0) = {Clip("a", 10, 0, 0, 10, 0, 20)};
  group_.FoundClips(1) = {Clip("b", 10, 0, 5, 10, 0, 15)};
  group_.FoundClips(2) = {Clip("c", 10, 0, 30, 10, 0, 40)};  // not yet at 10:00:10
  group_.PlayAt(At(10, 0, 10), {.fill_lists = true, .clear_stopped = true, .start_day = std::nullopt});
  EXPECT_TRUE(port_.Busy()) << "the library is asked on the port";
  EXPECT_TRUE(calls_.opens.empty());
  port_.Drain();
  ASSERT_EQ(calls_.opens.size(), 2u);
  EXPECT_EQ(calls_.opens[0].path, "a");
  EXPECT_EQ(calls_.opens[0].start, 10);
  EXPECT_EQ(calls_.opens[0].pane, 0x500u);
  EXPECT_EQ(calls_.opens[1].path, "b");
  EXPECT_EQ(calls_.opens[1].start, 5);
  EXPECT_GT(group_.Handle(0), 0);
  EXPECT_GT(group_.Handle(1), 0);
  EXPECT_EQ(group_.Handle(2), 0);
  EXPECT_TRUE(group_.Armed());
  EXPECT_FALSE(group_.Stopped());
  EXPECT_TRUE(host_.timer);
  EXPECT_EQ(host_.openings, 1);
  EXPECT_EQ(host_.marked, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(host_.times.back(), At(10, 0, 10)) << "the calendar is told where the group starts";
  EXPECT_EQ(group_.PlayStartDay(), At(0, 0, 0));

  // The first window that plays gives the play time: its clip's start and
  // the position in its file.
  calls_.positions[group_.Handle(0)] = {1, 13500};
  group_.Tick();
  port_.Drain();
  EXPECT_EQ(group_.PlayTime(), At(10, 0, 13));
  EXPECT_EQ(host_.times.back(), At(10, 0, 13));

  // Stop: no row is marked any more.
  group_.Stop();
  port_.Drain();
  EXPECT_TRUE(host_.marked.empty());
}

TEST_F(PlayGroupOwner, AtTheEndTheGroupMovesToTheNextClipAndAfterTheLastThePlaybackEnds) {
  group_.FoundClips(0) = {Clip("first", 10, 0, 0, 10, 0, 4), Clip("next", 10, 0, 10, 10, 0, 14)};
  group_.PlayAt(At(10, 0, 1), {.fill_lists = true, .clear_stopped = true, .start_day = std::nullopt});
  port_.Drain();
  ASSERT_EQ(calls_.opens.size(), 1u);
  EXPECT_EQ(host_.marked, std::vector<std::string>{"first"});
  const int32_t first = group_.Handle(0);
  // The first clip has ended: the group stops it and starts again at the
  // next clip's start, which opens from its beginning.
  calls_.positions[first] = {2, 4000};
  group_.Tick();
  port_.Drain();
  EXPECT_EQ(calls_.stops, std::vector<int32_t>{first});
  ASSERT_EQ(calls_.opens.size(), 2u);
  EXPECT_EQ(calls_.opens[1].path, "next");
  EXPECT_EQ(calls_.opens[1].start, 0);
  EXPECT_EQ(group_.PlayTime(), At(10, 0, 10));
  EXPECT_EQ(group_.WindowState(0).clip, 1);
  EXPECT_EQ(host_.marked, std::vector<std::string>{"next"}) << "a group started at the next clip";
  EXPECT_TRUE(host_.timer);
  EXPECT_EQ(host_.ended, 0);

  // The last clip has ended: nothing is left, the playback ends as a stop
  // ends it.
  const int32_t next = group_.Handle(0);
  calls_.positions[next] = {2, 4000};
  group_.Tick();
  port_.Drain();
  EXPECT_EQ(calls_.stops.back(), next);
  EXPECT_EQ(host_.ended, 1);
  EXPECT_FALSE(host_.timer);
  EXPECT_FALSE(group_.Armed());
  EXPECT_TRUE(group_.Stopped());
  EXPECT_EQ(group_.Handle(0), 0);
  EXPECT_TRUE(host_.marked.empty()) << "nothing plays";
  EXPECT_EQ(group_.PlayTime(), At(10, 0, 15));
}

TEST_F(PlayGroupOwner, StepPauseAndSpeedReachEveryPlayingWindowInTheOrderAsked) {
  group_.FoundClips(0) = {Clip("a", 10, 0, 0, 10, 0, 20)};
  group_.FoundClips(3) = {Clip("d", 10, 0, 0, 10, 0, 20)};
  group_.PlayAt(At(10, 0, 0), {.fill_lists = true, .clear_stopped = true, .start_day = std::nullopt});
  port_.Drain();
  const int32_t a = group_.Handle(0), d = group_.Handle(3);
  calls_.controls.clear();
  // Step twice, then Play again at 4X: asked while the port is busy, done
  // in that order once it gets there.
  group_.Step();
  group_.Step();
  EXPECT_FALSE(group_.Paused()) << "paused once the port has paused the windows";
  EXPECT_EQ(host_.paused_faces.back(), true) << "the Play face at once";
  group_.SetSpeed(2);
  group_.PauseOrResume();
  port_.Drain();
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {a, PLAYBACK_STEP},   {d, PLAYBACK_STEP},       {a, PLAYBACK_STEP},       {d, PLAYBACK_STEP},
      {a, PLAYBACK_FASTER}, {d, PLAYBACK_FASTER},     {a, PLAYBACK_PLAY_AGAIN}, {d, PLAYBACK_PLAY_AGAIN},
      {a, PLAYBACK_FASTER}, {d, PLAYBACK_FASTER}};
  EXPECT_EQ(calls_.controls, expected);
  EXPECT_FALSE(group_.Paused());
  EXPECT_EQ(group_.AppliedSpeed(), 2);
  EXPECT_EQ(host_.paused_faces.back(), false);
}

TEST_F(PlayGroupOwner, AStopWhileTheGroupIsBeingPreparedOpensNothing) {
  group_.FoundClips(0) = {Clip("a", 10, 0, 0, 10, 0, 20)};
  group_.PlayAt(At(10, 0, 5), {.fill_lists = true, .clear_stopped = true, .start_day = std::nullopt});
  group_.Stop();  // before the port has read the clip's header
  port_.Drain();
  EXPECT_TRUE(calls_.opens.empty());
  EXPECT_EQ(group_.Handle(0), 0);
  EXPECT_FALSE(group_.Armed());
  EXPECT_FALSE(host_.timer);
  EXPECT_EQ(host_.openings, 0);
}

}  // namespace
