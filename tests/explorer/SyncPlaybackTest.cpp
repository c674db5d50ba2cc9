// The synchronised playback's rules without windows: placing a window at a
// play time, the next clip's start (with the 8-second rule), ended windows,
// the calendar's bounds and the composite recordings' channel byte.
#include <gtest/gtest.h>

#include "explorer/play/SyncPlayback.h"

namespace {

// A clip of 2024-05-01 between two times of day.
ClipInfoInDisk Clip(int h0, int m0, int s0, int h1, int m1, int s1, int type = 0) {
  ClipInfoInDisk clip;
  clip.path = "clip";
  clip.start = {2024, 5, 1, h0, m0, s0};
  clip.end = {2024, 5, 1, h1, m1, s1};
  clip.type = type;
  return clip;
}

std::time_t At(int h, int m, int s) { return ClipFieldsTime({2024, 5, 1, h, m, s}); }

PlayWindowState Idle() { return PlayWindowState{1, 0, 0, -1, -1, 0, 0, 0}; }

TEST(SyncPlacement, AWindowTakesTheClipHoldingTheTime) {
  const ClipList list = {Clip(9, 0, 0, 9, 5, 0), Clip(10, 0, 0, 10, 5, 0), Clip(10, 6, 0, 10, 8, 0)};
  PlayWindowState s = Idle();
  PlaceWindowAt(s, list, At(10, 0, 10), false);
  EXPECT_EQ(s.clip, 1);
  EXPECT_EQ(s.has_clip, 1);
  EXPECT_EQ(s.clip_start, At(10, 0, 0));
  EXPECT_EQ(s.clip_end, At(10, 5, 0));
  EXPECT_EQ(s.placed_at, At(10, 0, 10));
  // In the gap, and at a clip's end (the end is not inside).
  for (std::time_t t : {At(10, 5, 30), At(10, 5, 0), At(8, 0, 0)}) {
    PlaceWindowAt(s, list, t, false);
    EXPECT_EQ(s.clip, -1);
    EXPECT_EQ(s.has_clip, 0);
  }
  // An empty list only clears the index.
  s = Idle();
  s.has_clip = 1;
  PlaceWindowAt(s, {}, At(10, 0, 10), false);
  EXPECT_EQ(s.clip, -1);
  EXPECT_EQ(s.has_clip, 1);
}

TEST(SyncPlacement, AnOverlappingNextClipThatHasStartedWins) {
  const ClipList list = {Clip(10, 0, 0, 10, 5, 0), Clip(10, 4, 0, 10, 9, 0)};
  PlayWindowState s = Idle();
  PlaceWindowAt(s, list, At(10, 4, 30), false);
  EXPECT_EQ(s.clip, 1);
  EXPECT_EQ(s.clip_start, At(10, 4, 0));
  EXPECT_EQ(s.clip_end, At(10, 9, 0));
  PlaceWindowAt(s, list, At(10, 3, 59), false);
  EXPECT_EQ(s.clip, 0);
}

TEST(SyncPlacement, InvalidTimesOfDayAndAlarmOnly) {
  // A clip with an invalid time of day ahead of the one holding the time
  // stops the placement without a change.
  const ClipList bad = {Clip(25, 0, 0, 25, 5, 0), Clip(10, 0, 0, 10, 5, 0)};
  PlayWindowState s = Idle();
  s.clip = 7;
  PlaceWindowAt(s, bad, At(10, 1, 0), false);
  EXPECT_EQ(s.clip, 7);
  // Alarm only: a normal clip holding the time is passed over.
  const ClipList mixed = {Clip(10, 0, 0, 10, 5, 0, 0), Clip(10, 0, 0, 10, 5, 0, 1)};
  PlaceWindowAt(s, mixed, At(10, 1, 0), true);
  EXPECT_EQ(s.clip, 1);
  // A play time outside 1971 to 2037 changes nothing.
  s.clip = 3;
  PlaceWindowAt(s, mixed, 0, false);
  EXPECT_EQ(s.clip, 3);
}

TEST(SyncNextClip, FirstStartAfterTheTimeOrWithinEightSeconds) {
  const ClipList list = {Clip(10, 0, 0, 10, 5, 0), Clip(10, 5, 3, 10, 9, 0), Clip(11, 0, 0, 11, 5, 0, 1)};
  struct Case {
    std::time_t t;
    bool near;
    bool alarm_only;
    bool found;
    std::time_t start;
  } cases[] = {
      {At(10, 5, 1), false, false, true, At(10, 5, 3)},
      {At(10, 9, 0), false, false, true, At(11, 0, 0)},
      {At(11, 0, 1), false, false, false, 0},
      // near: a start within 8 s ahead, or a clip that holds the time and
      // began at most 8 s before.
      {At(10, 5, 1), true, false, true, At(10, 5, 3)},
      {At(10, 4, 55), true, false, true, At(10, 5, 3)},
      {At(10, 4, 54), true, false, false, 0},
      {At(10, 5, 11), true, false, true, At(10, 5, 3)},
      {At(10, 5, 12), true, false, false, 0},  // began 9 s before: left to the next group start
      {At(10, 0, 30), true, false, false, 0},
      // Alarm only: alarm clips, within 2 s.
      {At(10, 59, 58), true, true, true, At(11, 0, 0)},
      {At(10, 59, 57), true, true, false, 0},
      {At(10, 0, 0), false, true, true, At(11, 0, 0)},
  };
  for (const Case& c : cases) {
    std::time_t t = c.t;
    EXPECT_EQ(FindNextClipStartIn(list, t, c.near, c.alarm_only), c.found) << c.t - At(10, 0, 0);
    EXPECT_EQ(t, c.found ? c.start : c.t);
  }
  std::time_t t = At(10, 0, 0);
  EXPECT_FALSE(FindNextClipStartIn({}, t, false, false));
  // A clip with an invalid time of day is skipped.
  t = At(9, 0, 0);
  EXPECT_TRUE(FindNextClipStartIn({Clip(24, 0, 0, 24, 1, 0), Clip(9, 30, 0, 9, 31, 0)}, t, false, false));
  EXPECT_EQ(t, At(9, 30, 0));
}

TEST(SyncWindows, EndedWindowsAndTheCalendarsBounds) {
  PlayWindowState s = Idle();
  s.has_clip = 1;
  s.clip_end = At(10, 5, 0);
  EXPECT_FALSE(WindowEnded(s, At(10, 4, 59)));
  EXPECT_TRUE(WindowEnded(s, At(10, 5, 0)));
  s.has_clip = 0;
  EXPECT_TRUE(WindowEnded(s, At(10, 0, 0))) << "an active window without a clip has ended";
  s.active = 0;
  EXPECT_FALSE(WindowEnded(s, At(11, 0, 0))) << "an inactive one never has";

  EXPECT_EQ(LocalMidnight(2024, 5, 1, 1971, 2038), At(0, 0, 0));
  EXPECT_EQ(LocalMidnight(1970, 5, 1, 1971, 2038), -1);
  EXPECT_EQ(LocalMidnight(2024, 13, 1, 1971, 2038), -1);
  EXPECT_EQ(LocalMidnight(2024, 5, 32, 1971, 2038), -1);
  EXPECT_EQ(TimeOnDayOf(At(17, 0, 0), {1999, 1, 1, 10, 0, 5}), At(10, 0, 5));

  EXPECT_TRUE(TwoChannelComposite(0x03));
  EXPECT_TRUE(TwoChannelComposite(0x33));
  EXPECT_FALSE(TwoChannelComposite(0x0F));
  EXPECT_FALSE(TwoChannelComposite(0x01));
  EXPECT_EQ(SpeedLevelOfItem(0), -4);
  EXPECT_EQ(SpeedLevelOfItem(4), 0);
  EXPECT_EQ(SpeedLevelOfItem(8), 4);
}

}  // namespace
