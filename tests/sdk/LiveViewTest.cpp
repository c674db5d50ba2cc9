// Live view against the simulated recorder: pictures of the recorder's own
// stream reaching a memory target, the start and stop commands, captures,
// the data callback, receipts, troubled streams, refusals, RTSP, and
// closing while the stream runs (stop, logout, cleanup).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/DvrFixture.h"
#include "sdk/frame/SdkState.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrLive.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/player/player.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/TimeScale.h"
#include "support/MemoryVideoTarget.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using soltest::StreamFrame;
using soltest::StreamSpec;

constexpr SolWindowHandle kWindow1 = 0x4401;
constexpr SolWindowHandle kWindow2 = 0x4402;

using Clip = std::shared_ptr<const std::vector<StreamFrame>>;

// The CIF fixture clip (two groups of 25 pictures).
Clip cif_clip() {
  static const Clip clip = [] {
    auto frames = std::make_shared<std::vector<StreamFrame>>();
    for (const auto& f : fixture::load_clip(fixture::ClipSpec::cif(50))) frames->push_back({f.data, f.key});
    return frames;
  }();
  return clip;
}

int nal_type(const std::vector<uint8_t>& frame) { return frame.size() > 4 ? frame[4] & 0x1F : -1; }

// What the data callback saw.
struct Seen {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int32_t> handles;
  std::vector<int32_t> types;
  std::vector<intptr_t> users;
  size_t count() {
    std::lock_guard<std::mutex> guard(lock);
    return frames.size();
  }
};

void on_data(int32_t handle, int32_t type, const uint8_t* buffer, int32_t length, intptr_t user) {
  auto* seen = reinterpret_cast<Seen*>(user);
  std::lock_guard<std::mutex> guard(seen->lock);
  seen->frames.emplace_back(buffer, buffer + length);
  seen->handles.push_back(handle);
  seen->types.push_back(type);
  seen->users.push_back(user);
}

class LiveView : public DvrFixture {
 protected:
  static StreamSpec spec(std::chrono::microseconds interval = 10ms, bool loop = true) {
    StreamSpec s;
    s.frames = cif_clip();
    s.interval = interval;
    s.loop = loop;
    return s;
  }

  static ClientInfo client(int32_t channel, SolWindowHandle window, uint32_t mode = 0) {
    return ClientInfo{channel, mode, window};
  }

  static int32_t real_play(int32_t login, const ClientInfo& info) { return NET_DVR_RealPlay(login, &info, 0, 0, 0); }

  // The transfer commands the recorder received: {action, channel}.
  std::vector<std::pair<int, int>> transfers() {
    std::vector<std::pair<int, int>> out;
    for (const auto& p : recorder->received()) {
      if (p.type == sol::kCmdAvTransfer) out.emplace_back(p.bytes[6], p.bytes[7]);
    }
    return out;
  }

  testsupport::TempFolder temp_;
};

TEST_F(LiveView, PicturesOfTheRecordersStreamReachTheTarget) {
  recorder->set_stream(spec());
  const int32_t h = login();
  ASSERT_GT(h, 0);
  MemoryVideoTarget target(kWindow1, 176, 144);
  const int32_t live = real_play(h, client(1, kWindow1));
  ASSERT_GT(live, 0) << NET_DVR_GetLastError();

  // The start: 8 bytes, length field 1, action 1, channel 0.
  auto start = recorder->wait_for(sol::kCmdAvTransfer, 1, 30s);
  ASSERT_TRUE(start);
  EXPECT_EQ(start->bytes.size(), 8u);
  EXPECT_EQ(start->length_field, 1u);
  EXPECT_EQ(transfers(), (std::vector<std::pair<int, int>>{{1, 0}}));
  // The same channel again gives the same handle and sends nothing.
  EXPECT_EQ(real_play(h, client(1, kWindow1)), live);

  ASSERT_TRUE(target.wait_for_count(5));
  const auto picture = target.last();
  EXPECT_EQ(picture.width, 176);
  EXPECT_EQ(picture.height, 144);
  size_t lit = 0;
  for (uint32_t p : picture.pixels) lit += (p & 0xFFFFFF) != 0 ? 1 : 0;
  EXPECT_GT(lit, picture.pixels.size() / 2) << "the test pattern shows";

  // Captures of the picture decoded last.
  const fs::path bmp = temp_ / "live.bmp";
  const fs::path jpg = temp_ / "live.jpg";
  EXPECT_EQ(NET_DVR_CapturePicture(live, bmp.c_str()), 1);
  EXPECT_EQ(NET_DVR_CaptureJPEGPicture(h, 0, 0, jpg.c_str()), 1);
  const auto b = fixture::read_file(bmp);
  const auto j = fixture::read_file(jpg);
  ASSERT_GT(b.size(), 54u);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(sol::get_u32(&b[18]), 352u) << "the decoded picture, not the target's size";
  ASSERT_GT(j.size(), 2u);
  EXPECT_EQ(j[0], 0xFF);
  EXPECT_EQ(j[1], 0xD8);
  EXPECT_EQ(NET_DVR_CaptureJPEGPicture(h, 1, 0, jpg.c_str()), 0) << "channel 2 is not open";
  EXPECT_EQ(NET_DVR_CapturePicture(live, std::string(300, 'x').c_str()), 0);

  // The data callback gets each frame whole, with the handle and the user value.
  Seen seen;
  ASSERT_EQ(NET_DVR_SetRealDataCallBack(live, on_data, reinterpret_cast<intptr_t>(&seen)), 1);
  ASSERT_TRUE(eventually([&] { return seen.count() >= 5; }));
  ASSERT_EQ(NET_DVR_SetRealDataCallBack(live, nullptr, 0), 1);
  {
    std::lock_guard<std::mutex> guard(seen.lock);
    const auto& clip = *cif_clip();
    for (size_t i = 0; i < seen.frames.size(); ++i) {
      EXPECT_EQ(seen.handles[i], live);
      EXPECT_EQ(seen.types[i], REAL_DATA_VIDEO);
      EXPECT_EQ(seen.users[i], reinterpret_cast<intptr_t>(&seen));
      EXPECT_NE(std::find_if(clip.begin(), clip.end(), [&](const StreamFrame& f) { return f.data == seen.frames[i]; }),
                clip.end());
    }
  }
  const size_t after_removal = seen.count();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(seen.count(), after_removal) << "a removed callback is not called again";

  // The display takes motion-zone values; the zone rectangle has no handler.
  // The display thread's answer is awaited 10 ms, stretched here for a
  // loaded machine.
  {
    sol::ScopedTimeScale patient(30);
    EXPECT_EQ(NET_DVR_DrawMotionZone(h, 0, 1, 2), 1);
    EXPECT_EQ(NET_DVR_FillMotionZone(h, 0, 3), 1);
    EXPECT_EQ(NET_DVR_FillMDZoneRect(h, 0, 1, 2, 3, 4, 5), 0);
    EXPECT_EQ(NET_DVR_FillMotionZone(h, 5, 3), 0);
  }

  NET_DVR_StopRealPlay(live);
  EXPECT_TRUE(recorder->wait_for(sol::kCmdAvTransfer, 2, 30s));
  EXPECT_EQ(transfers(), (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
  EXPECT_EQ(sol::live_count(), 0u);
  EXPECT_EQ(NET_DVR_CapturePicture(live, bmp.c_str()), 0);
  EXPECT_EQ(NET_DVR_SetRealDataCallBack(live, on_data, 0), 0);
  EXPECT_EQ(NET_DVR_RealPlay_ConnectAudio(live), -1);
  NET_DVR_StopRealPlay(live);  // a stale handle is ignored
  EXPECT_TRUE(recorder->wait_streams_ended(30s));
  // Every stream packet went back to the pool: what is out is the receive
  // thread's buffer and the stop's answer, which waits in the answer queue
  // for the next exchange.
  auto r = sol::dvr_lookup(h);
  ASSERT_TRUE(r);
  EXPECT_TRUE(eventually(
      [&] { return sol::packet_pool()->free_count() == sol::kPacketBufferCount - 1 - r->answers->size(); }));
}

// The stop goes without waiting, so its answer may come while the next
// start waits for its own: the start is not taken for refused.
TEST_F(LiveView, AStartRightAfterAStopOfTheSameChannelIsAnswered) {
  recorder->set_stream(spec());
  const int32_t h = login();
  ASSERT_GT(h, 0);
  for (int i = 0; i < 5; ++i) {
    const int32_t live = real_play(h, client(1, kWindow1));
    ASSERT_GT(live, 0) << "round " << i;
    NET_DVR_StopRealPlay(live);
  }
  // The last stop goes without waiting for its answer.
  EXPECT_TRUE(recorder->wait_for(sol::kCmdAvTransfer, 10, 30s));
  EXPECT_EQ(recorder->count(sol::kCmdAvTransfer), 10u);
}

TEST_F(LiveView, RefusedOpensLeaveNothingOpen) {
  recorder->set_stream(spec());
  const int32_t h = login();
  ASSERT_GT(h, 0);
  struct Case {
    const char* name;
    int32_t login;
    int32_t channel;
    int32_t error;
  };
  for (const Case& c : {Case{"channel 0", h, 0, NET_DVR_ERR_CHANNEL}, Case{"beyond the channel count", h, 9, NET_DVR_ERR_CHANNEL},
                        Case{"invalid login handle", h + 1, 1, NET_DVR_ERR_INVALID_LOGIN}}) {
    SCOPED_TRACE(c.name);
    sol::set_last_error(kUntouched);
    EXPECT_EQ(real_play(c.login, client(c.channel, kWindow1)), 0);
    EXPECT_EQ(NET_DVR_GetLastError(), c.error);
  }
  EXPECT_EQ(NET_DVR_RealPlay(h, nullptr, 0, 0, 0), 0);

  // A refused start: no handle, and no stop is sent.
  soltest::RecorderSwitches refuse;
  refuse.refuse_transfer = true;
  recorder->set_switches(refuse);
  EXPECT_EQ(real_play(h, client(2, kWindow1)), 0);
  EXPECT_EQ(transfers(), (std::vector<std::pair<int, int>>{{1, 1}}));

  // A start nobody answers: last error 5.
  {
    sol::ScopedTimeScale fast(0.05);
    soltest::RecorderSwitches silent;
    silent.silent = true;
    recorder->set_switches(silent);
    sol::set_last_error(kUntouched);
    EXPECT_EQ(real_play(h, client(3, kWindow1)), 0);
    EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
    recorder->set_switches({});
  }
  EXPECT_EQ(sol::live_count(), 0u);
  auto r = sol::dvr_lookup(h);
  ASSERT_TRUE(r);
  {
    std::lock_guard<std::mutex> guard(r->lock);
    for (int32_t slot : r->live_channels) EXPECT_EQ(slot, 0);
  }
  // A read of a channel without a live view fails at once.
  uint8_t buffer[2048];
  EXPECT_EQ(sol::dvr_read_stream_packet(h, 0, buffer, sizeof buffer, 1000000), -1);
  sol::set_last_error(kUntouched);
  EXPECT_EQ(sol::dvr_read_stream_packet(0, 0, buffer, sizeof buffer, 0), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
}

TEST_F(LiveView, RtspModeOpensTheUrlAndFailsCleanlyWithoutAServer) {
  EXPECT_EQ(sol::live_rtsp_url(soltest::ipv4("127.0.0.2"), 1), "rtsp://127.0.0.2:554/ch01");
  EXPECT_EQ(sol::live_rtsp_url(soltest::ipv4("10.1.2.3"), 12), "rtsp://10.1.2.3:554/ch12");
  const int32_t h = login();
  ASSERT_GT(h, 0);
  // Only the low 15 bits count: 0x8003 is RTSP. Nothing listens on port 554.
  EXPECT_EQ(real_play(h, client(1, kWindow1, 0x8003)), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_GENERAL);
  EXPECT_TRUE(transfers().empty()) << "RTSP sends no start";
  EXPECT_EQ(sol::live_count(), 0u);
}

// Every packet of a key frame is acknowledged, in batches of 64; the rest
// goes out when the stream has stopped for four reads. A view that falls
// behind on a loaded machine loses packets (at the socket for a full
// buffer, or by its bounded queue), and both are counted. With none lost,
// every frame is delivered and every key-frame packet acknowledged. With
// some lost, the receipts are still key-frame packets in order, each once;
// a key frame is delivered exactly when every one of its packets was
// acknowledged (it arrived whole); and no more key frames go undelivered
// than packets were lost.
TEST_F(LiveView, KeyFramePacketsAreAcknowledgedInBatches) {
#if defined(__SANITIZE_THREAD__)
  // The stream is paced like a recorder's and not sent again: a receive
  // thread slowed down this much falls behind the socket's buffer.
  GTEST_SKIP() << "a paced stream outruns the receive thread under ThreadSanitizer";
#endif
  // A read waits a second for a packet (the real scale): the rest goes out
  // four seconds after the stream's end, and a stall of the stream shorter
  // than that (far above what a loaded machine holds the recorder's
  // stream up) sends no batch early.
  // Small packets at the clip's own pace: enough key-frame packets for
  // several batches, without bursts that overrun the socket's buffer.
  StreamSpec s = spec(40ms, false);
  s.packet_data = 60;
  recorder->set_stream(s);
  const int32_t h = login();
  ASSERT_GT(h, 0);
  MemoryVideoTarget target(kWindow1);
  const uint32_t socket_drops_before = sol::transport_dropped();
  recorder->hold_streams(true);
  const int32_t live = real_play(h, client(1, kWindow1));
  ASSERT_GT(live, 0);
  const std::shared_ptr<sol::RealPlayRecord> view = sol::live_lookup(live);
  ASSERT_TRUE(view);
  Seen seen;
  ASSERT_EQ(NET_DVR_SetRealDataCallBack(live, on_data, reinterpret_cast<intptr_t>(&seen)), 1);
  recorder->hold_streams(false);
  const auto& clip = *cif_clip();
  const auto packets_of = [&](size_t i) { return (clip[i].data.size() + 59) / 60; };
  std::vector<soltest::StreamReceipt> expected;
  size_t key_frames = 0;
  for (size_t i = 0; i < clip.size(); ++i) {
    if (!clip[i].key) continue;
    ++key_frames;
    for (size_t p = 0; p < packets_of(i); ++p) expected.push_back({static_cast<uint32_t>(i + 1), static_cast<uint32_t>(p), true});
  }
  ASSERT_GT(expected.size(), 64u);
  ASSERT_GE(key_frames, 2u);
  ASSERT_TRUE(recorder->wait_streams_ended(30s));
  // All receipts, or those that came before they stopped coming for 10 s.
  for (size_t got = 0;;) {
    eventually([&] { return recorder->receipts().size() >= expected.size(); }, 10s);
    const size_t now = recorder->receipts().size();
    if (now >= expected.size() || now == got) break;
    got = now;
  }
  const std::vector<soltest::StreamReceipt> receipts = recorder->receipts();
  size_t next = 0;  // expected[next] is the first the receipts may name
  for (const soltest::StreamReceipt& r : receipts) {
    while (next < expected.size() && !(expected[next] == r)) ++next;
    ASSERT_LT(next, expected.size()) << "receipt " << r.frame << "/" << r.index
                                     << " is not a key-frame packet, or out of order, or twice";
    ++next;
  }
  // Full batches while the stream runs; the rest in one, once it stopped.
  const std::vector<size_t> batches = recorder->receipt_batches();
  ASSERT_EQ(batches.size(), (receipts.size() + 63) / 64);
  for (size_t i = 0; i + 1 < batches.size(); ++i) EXPECT_EQ(batches[i], 64u) << "batch " << i;
  EXPECT_EQ(batches.back(), receipts.size() - 64 * (batches.size() - 1));
  EXPECT_EQ(recorder->count(sol::kCmdStreamAck), 0u);

  // The stop's answer is read after every stream packet, so the socket's
  // count of datagrams dropped for a full buffer is up to date.
  NET_DVR_StopRealPlay(live);
  const uint64_t lost = uint64_t{sol::transport_dropped() - socket_drops_before} + view->dropped.load();
  // The clip's frames delivered, in the order of the clip.
  std::vector<bool> delivered(clip.size(), false);
  {
    std::lock_guard<std::mutex> guard(seen.lock);
    size_t at = 0;
    for (const std::vector<uint8_t>& frame : seen.frames) {
      while (at < clip.size() && clip[at].data != frame) ++at;
      ASSERT_LT(at, clip.size()) << "a frame delivered is not the clip's next one";
      delivered[at++] = true;
    }
  }
  const size_t undelivered = static_cast<size_t>(std::count(delivered.begin(), delivered.end(), false));
  RecordProperty("packets_lost", std::to_string(lost));
  RecordProperty("frames_undelivered", std::to_string(undelivered));
  if (lost == 0) {
    EXPECT_GE(target.count(), 1u);
    EXPECT_EQ(undelivered, 0u) << "no packet was lost, yet frames went undelivered";
    EXPECT_EQ(receipts, expected) << "no packet was lost, yet not every key-frame packet was acknowledged once";
    return;
  }
  size_t undelivered_keys = 0;
  for (size_t i = 0; i < clip.size(); ++i) {
    if (!clip[i].key) continue;
    size_t acknowledged = 0;
    for (size_t p = 0; p < packets_of(i); ++p) {
      const soltest::StreamReceipt r{static_cast<uint32_t>(i + 1), static_cast<uint32_t>(p), true};
      acknowledged += std::find(receipts.begin(), receipts.end(), r) != receipts.end() ? 1 : 0;
    }
    EXPECT_EQ(delivered[i], acknowledged == packets_of(i))
        << "key frame " << i + 1 << ": " << acknowledged << " of its " << packets_of(i) << " packets acknowledged, "
        << (delivered[i] ? "delivered" : "not delivered") << " (" << lost << " packets lost)";
    undelivered_keys += delivered[i] ? 0 : 1;
  }
  EXPECT_LE(undelivered_keys, lost);
}

// Reordered, duplicated and lost packets, and a stream that starts inside
// a group of pictures: every frame delivered is a whole frame of the clip,
// the first a key frame, and pictures still come.
TEST_F(LiveView, TroubledStreamsDeliverOnlyWholeFramesStartingWithAKeyFrame) {
  struct Case {
    const char* name;
    soltest::StreamSwitches switches;
  };
  soltest::StreamSwitches reorder, duplicate, drop, mid;
  reorder.reorder = true;
  duplicate.duplicate_every = 3;
  drop.drop_every = 40;
  mid.start_mid_gop = true;
  const auto& clip = *cif_clip();
  const int32_t h = login();
  ASSERT_GT(h, 0);
  int32_t channel = 0;
  for (const Case& c : {Case{"reorder", reorder}, Case{"duplicate", duplicate}, Case{"drop", drop},
                        Case{"start inside a group", mid}}) {
    SCOPED_TRACE(c.name);
    StreamSpec s = spec(4ms, true);
    s.switches = c.switches;
    recorder->set_stream(s);
    ++channel;
    MemoryVideoTarget target(kWindow2 + static_cast<SolWindowHandle>(channel));
    // Nothing streams before the data callback sees it.
    recorder->hold_streams(true);
    const int32_t live = real_play(h, client(channel, kWindow2 + static_cast<SolWindowHandle>(channel)));
    ASSERT_GT(live, 0);
    Seen seen;
    ASSERT_EQ(NET_DVR_SetRealDataCallBack(live, on_data, reinterpret_cast<intptr_t>(&seen)), 1);
    recorder->hold_streams(false);
    ASSERT_TRUE(eventually([&] { return seen.count() >= 30; }));
    NET_DVR_SetRealDataCallBack(live, nullptr, 0);
    EXPECT_TRUE(target.wait_for_count(3));
    NET_DVR_StopRealPlay(live);
    std::lock_guard<std::mutex> guard(seen.lock);
    EXPECT_EQ(nal_type(seen.frames.front()), 7) << "the first frame delivered is a key frame";
    for (const auto& f : seen.frames) {
      EXPECT_NE(std::find_if(clip.begin(), clip.end(), [&](const StreamFrame& k) { return k.data == f; }), clip.end());
    }
  }
  EXPECT_EQ(sol::live_count(), 0u);
}

TEST_F(LiveView, LiveViewsCloseWhileTheStreamRuns) {
  recorder->set_stream(spec(5ms, true));
  int32_t h = login();
  ASSERT_GT(h, 0);
  MemoryVideoTarget target1(kWindow1), target2(kWindow2);
  const int32_t live1 = real_play(h, client(1, kWindow1));
  const int32_t live2 = real_play(h, client(2, kWindow2));
  ASSERT_GT(live1, 0);
  ASSERT_GT(live2, 0);
  ASSERT_TRUE(target1.wait_for_count(3));
  ASSERT_TRUE(target2.wait_for_count(3));

  // Stop one while it streams; the other goes on.
  NET_DVR_StopRealPlay(live1);
  EXPECT_EQ(sol::live_count(), 1u);
  const size_t shown = target2.count();
  EXPECT_TRUE(target2.wait_for_count(shown + 3));

  // The logout closes the other: its stop goes before the logout.
  EXPECT_EQ(NET_DVR_Logout(h), 1);
  EXPECT_EQ(sol::live_count(), 0u);
  ASSERT_TRUE(recorder->wait_for(sol::kCmdLogout, 1, 30s));
  EXPECT_EQ(transfers(), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}, {2, 1}}));
  std::vector<uint16_t> order;
  for (const auto& p : recorder->received()) {
    if (p.type == sol::kCmdAvTransfer || p.type == sol::kCmdLogout) order.push_back(p.type);
  }
  EXPECT_EQ(order.back(), sol::kCmdLogout);
  EXPECT_TRUE(recorder->wait_streams_ended(30s));
  EXPECT_TRUE(eventually([] { return sol::packet_pool()->free_count() == sol::kPacketBufferCount; }));

  // The cleanup closes what is open.
  h = login();
  ASSERT_GT(h, 0);
  ASSERT_GT(real_play(h, client(1, kWindow1)), 0);
  ASSERT_TRUE(target1.wait_for_count(target1.count() + 3));
  EXPECT_EQ(NET_DVR_Cleanup(), 1);
  EXPECT_EQ(sol::live_count(), 0u);
}

// Stream packets reach their view without passing the record's receive
// thread, yet they still count as the recorder speaking: a recorder that
// answers no keepalive but streams keeps its link; once it falls silent
// altogether, the link is lost.
TEST_F(LiveView, AStreamAloneKeepsTheLinkAlive) {
  recorder->set_stream(spec(10ms, true));
  const int32_t h = login();
  ASSERT_GT(h, 0);
  MemoryVideoTarget target(kWindow1);
  ASSERT_GT(real_play(h, client(1, kWindow1)), 0);
  ASSERT_TRUE(target.wait_for_count(3));
  auto r = sol::dvr_lookup(h);
  ASSERT_TRUE(r);
  recorder->set_reply(soltest::kSimKeepalive, soltest::CommandReply{soltest::ReplyMode::kSilent, {}});
  // The 10 s of silence that lose a link now take 5 s (a stream held up
  // that long on a busy machine is no stream); the stream goes on for over
  // twice that.
  sol::ScopedTimeScale fast(0.5);
  const size_t shown = target.count();
  const auto streaming_until = std::chrono::steady_clock::now() + 11s;
  while (std::chrono::steady_clock::now() < streaming_until) {
    std::this_thread::sleep_for(100ms);
    ASSERT_FALSE(r->lost.load()) << "lost while the stream ran";
  }
  ASSERT_TRUE(target.wait_for_count(shown + 20)) << "the stream ran";
  soltest::RecorderSwitches silent;
  silent.silent = true;
  recorder->set_switches(silent);
  EXPECT_TRUE(eventually([&] { return r->lost.load(); }, 30s));
  recorder->set_switches({});
  EXPECT_EQ(NET_DVR_Logout(h), 1);
}

// A video target whose present waits until the gate opens: the display of
// its view stops, then its decoder and its stream reader, so that the
// view's packet queue fills as when an engine cannot keep up.
class StalledTarget {
 public:
  struct Gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    void release() {
      {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
      }
      opened.notify_all();
    }
  };

  StalledTarget(SolWindowHandle window, Gate& gate) : window_(window), gate_(gate) {
    const SolVideoTarget t{this, &StalledTarget::size, &StalledTarget::present};
    NET_DVR_RegisterVideoTarget(window, &t);
  }
  // Opens the gate first: unregistering waits for a present that runs.
  ~StalledTarget() {
    gate_.release();
    NET_DVR_UnregisterVideoTarget(window_);
  }
  StalledTarget(const StalledTarget&) = delete;
  StalledTarget& operator=(const StalledTarget&) = delete;

 private:
  static void size(void*, int32_t* w, int32_t* h) {
    *w = 32;
    *h = 24;
  }
  static void present(void* context, const uint8_t*, int32_t, int32_t, int32_t) {
    Gate& gate = static_cast<StalledTarget*>(context)->gate_;
    std::unique_lock<std::mutex> held(gate.lock);
    gate.opened.wait(held, [&] { return gate.open; });
  }

  const SolWindowHandle window_;
  Gate& gate_;
};

// Many views whose engines fall behind: their queues share the packet pool,
// so the recorder's answers still come (a further channel opens instead of
// timing out) and a view that keeps up still shows its pictures. Channels
// run up to 64 a recorder; the 65th is out of range. Each start is waited
// for ten times as long as the library waits, for a machine loaded beside
// the forty streams; an answer the full pool lost would still never come.
// That stretches the keepalives to 30 s, and the stalled views send no
// receipts: the recorder keeps streaming to a session that silent.
TEST_F(LiveView, LaggingViewsLeaveThePoolToAnswersAndToViewsThatKeepUp) {
  sol::ScopedTimeScale patient(10);
  auto info = test_info();
  info.counts[4] = 70;
  recorder->set_info(info);
  StreamSpec stream = spec();
  stream.silence_limit = std::chrono::minutes(10);
  recorder->set_stream(stream);
  const int32_t h = login();
  ASSERT_GT(h, 0);

  // 40 lagging views could hold 40 x kLiveQueueLimit buffers: more than the pool.
  constexpr int kLagging = 40;
  static_assert(kLagging * sol::kLiveQueueLimit > sol::kPacketBufferCount);
  StalledTarget::Gate gate;
  std::vector<std::unique_ptr<StalledTarget>> stalled;
  std::vector<int32_t> lagging;
  for (int c = 1; c <= kLagging; ++c) {
    const auto window = static_cast<SolWindowHandle>(0x5000 + c);
    stalled.push_back(std::make_unique<StalledTarget>(window, gate));
    lagging.push_back(real_play(h, client(c, window)));
    ASSERT_GT(lagging.back(), 0) << "channel " << c << ", last error " << NET_DVR_GetLastError();
  }
  EXPECT_LT(sol::live_queue_limit(sol::kPacketBufferCount, kLagging), sol::kLiveQueueLimit);
  auto queued = [&] {
    size_t n = 0;
    for (int32_t v : lagging) n += sol::live_lookup(v)->packets->size();
    return n;
  };
  // Every lagging queue reaches its bound and drops its oldest packets
  // from then on; together they leave the reserve.
  auto all_dropping = [&] {
    for (int32_t v : lagging) {
      if (sol::live_lookup(v)->dropped.load() == 0) return false;
    }
    return true;
  };
  ASSERT_TRUE(eventually(all_dropping, 120s))
      << queued() << " queued, " << sol::packet_pool()->free_count() << " buffers free";
  EXPECT_LE(queued(), sol::kPacketBufferCount - sol::kLivePoolReserve);

  // The last channel in range opens (its start is answered) and shows pictures.
  MemoryVideoTarget keeping_up(kWindow1);
  const int32_t last = real_play(h, client(64, kWindow1));
  ASSERT_GT(last, 0) << "last error " << NET_DVR_GetLastError();
  EXPECT_TRUE(keeping_up.wait_for_count(5, 60s));
  // The 65th is refused before anything is sent.
  sol::set_last_error(kUntouched);
  EXPECT_EQ(real_play(h, client(65, kWindow2)), 0);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_CHANNEL);
  for (const auto& [action, channel] : transfers()) EXPECT_LT(channel, 64);
}

TEST(LivePacketQueue, TheChannelQueuesShareThePool) {
  struct Case {
    size_t pool, views, limit;
  };
  for (const Case& c : {Case{16384, 0, 512}, Case{16384, 1, 512}, Case{16384, 30, 512}, Case{16384, 40, 384},
                        Case{16384, 64, 240}, Case{16384, 20000, 1}, Case{8, 3, 1}, Case{100, 2, 25}}) {
    SCOPED_TRACE(testing::Message() << c.pool << " buffers, " << c.views << " views");
    EXPECT_EQ(sol::live_queue_limit(c.pool, c.views), c.limit);
  }
}

// A frame is shown only whole: a view may hold a frame larger than its
// share (up to the 255 packets a frame can have, and one more packet), and
// only while such a frame arrives.
TEST(LivePacketQueue, AViewsShareStretchesToTheFrameThatArrives) {
  struct Case {
    size_t views, frame_packets, bound;
  };
  for (const Case& c : {Case{1, 255, 512}, Case{64, 20, 240}, Case{64, 239, 240}, Case{64, 240, 241},
                        Case{64, 255, 256}, Case{64, 300, 256}, Case{20000, 0, 1}, Case{20000, 255, 256}}) {
    SCOPED_TRACE(testing::Message() << c.views << " views, a frame of " << c.frame_packets << " packets");
    EXPECT_EQ(sol::live_view_bound(sol::kPacketBufferCount, c.views, c.frame_packets), c.bound);
  }
}

TEST(LivePacketQueue, ABoundedQueueDropsItsOldestBuffers) {
  auto pool = sol::PacketPool::create(8);
  auto queue = sol::PacketQueue::create(pool);
  std::vector<uint32_t> ids;
  for (int i = 0; i < 5; ++i) {
    QueueNode* node = pool->take();
    ids.push_back(sol::PacketPool::buffer(node).id);
    EXPECT_EQ(queue->put_bounded(node, 3), i < 3 ? 0 : 1);
  }
  EXPECT_EQ(queue->size(), 3u);
  EXPECT_EQ(pool->free_count(), 5u);
  EXPECT_EQ(sol::PacketPool::buffer(queue->take(-1)).id, ids[2]) << "the oldest two went";
  queue->close();
  EXPECT_EQ(queue->put_bounded(pool->take(), 3), -1);
  EXPECT_EQ(pool->free_count(), 7u);  // one is still taken above
}

}  // namespace
