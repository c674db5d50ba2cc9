// The network stream's reassembly: the cases the rules name, receipts, the
// pool running out, and a model test that feeds random interleavings of
// packets (reordered, duplicated, dropped) to the stream and to a plain
// model of the same rules, checking every delivery against the model and
// the pool after every read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrLive.h"
#include "sdk/player/netStream.h"
#include "sdk/util/LittleEndian.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Pkt {
  uint32_t frame = 0;
  uint8_t index = 0;
  uint8_t count = 1;
  bool key = false;
  Bytes data;
  int64_t pts = 0;
  uint16_t extra = 0;
};

Bytes encode(const Pkt& p) {
  Bytes b(sol::kStreamHeaderSize + p.data.size());
  sol::encode_command_header(sol::kCmdStreamData, static_cast<uint16_t>(b.size() - 6), b.data());
  b[6] = p.index;
  b[7] = p.count;
  sol::put_u32(&b[8], p.frame);
  b[12] = p.key ? 1 : 0;
  b[13] = 0;
  sol::put_u16(&b[14], p.extra);
  sol::put_u32(&b[16], static_cast<uint32_t>(p.pts));
  sol::put_u32(&b[20], static_cast<uint32_t>(static_cast<uint64_t>(p.pts) >> 32));
  std::copy(p.data.begin(), p.data.end(), b.begin() + sol::kStreamHeaderSize);
  return b;
}

struct Receipt {
  uint32_t frame;
  uint32_t index;
  bool operator==(const Receipt&) const = default;
};

// Packets the test queued; an empty entry is a read that finds nothing.
// Each packet is lent in a buffer of its own, which the source checks and
// frees when it comes back.
class FakeSource final : public sol::StreamPacketSource {
 public:
  std::deque<std::optional<Bytes>> queued;
  std::vector<std::vector<Receipt>> batches;
  size_t limit = SIZE_MAX;  // lend_limit
  std::map<const uint8_t*, std::unique_ptr<Bytes>> lent;
  int bad_returns = 0;  // gives back of a packet not lent (or lent with other bytes)

  ~FakeSource() override { EXPECT_TRUE(lent.empty()) << lent.size() << " packets were never given back"; }

  bool take_packet(int64_t, std::stop_token, sol::LentPacket* packet) override {
    if (queued.empty()) return false;
    std::optional<Bytes> next = std::move(queued.front());
    queued.pop_front();
    if (!next) return false;
    auto buffer = std::make_unique<Bytes>(std::move(*next));
    *packet = sol::LentPacket{buffer->data(), buffer->size(), buffer.get()};
    lent.emplace(buffer->data(), std::move(buffer));
    return true;
  }
  void give_back(const sol::LentPacket& packet) override {
    auto it = lent.find(packet.data);
    if (it == lent.end() || it->second.get() != packet.token || it->second->size() != packet.length) {
      ++bad_returns;
      return;
    }
    lent.erase(it);
  }
  size_t lend_limit() const override { return limit; }
  void send_receipts(uint8_t* buffer, int32_t count) override {
    std::vector<Receipt> batch;
    for (int32_t i = 0; i < count; ++i) {
      batch.push_back({sol::get_u32(buffer + 8 + 8 * i), sol::get_u32(buffer + 12 + 8 * i)});
    }
    batches.push_back(batch);
  }
};

struct Delivery {
  uint32_t frame;
  Bytes data;
};

class Stream {
 public:
  Stream() {
    auto source = std::make_unique<FakeSource>();
    source_ = source.get();
    stream_ = sol::NetStream::open(std::move(source), 0);
  }
  // Feeds one packet (or an empty read) and returns what the read delivered.
  std::optional<Delivery> feed(std::optional<Bytes> packet, int32_t capacity = kCapacity) {
    source_->queued.push_back(std::move(packet));
    sol::StreamFrameInfo info;
    const int n = stream_->read(out_.data(), std::min(capacity, kCapacity), &info, {});
    last_result = n;
    EXPECT_TRUE(stream_->census().whole());
    EXPECT_EQ(static_cast<size_t>(stream_->census().lent), source_->lent.size());
    EXPECT_EQ(source_->bad_returns, 0);
    if (n <= 0 && info.frame_number == 0) return std::nullopt;
    last_info = info;
    return Delivery{info.frame_number, Bytes(out_.begin(), out_.begin() + std::max(n, 0))};
  }
  std::optional<Delivery> feed(const Pkt& p) { return feed(encode(p)); }
  // Feeds packets and collects the frame numbers delivered.
  std::vector<uint32_t> feed_all(const std::vector<Pkt>& packets) {
    std::vector<uint32_t> out;
    for (const Pkt& p : packets) {
      if (auto d = feed(p)) out.push_back(d->frame);
    }
    return out;
  }
  sol::NetStream& operator*() { return *stream_; }
  sol::NetStream* operator->() { return stream_.get(); }
  FakeSource& source() { return *source_; }

  int last_result = 0;
  sol::StreamFrameInfo last_info;

 private:
  static constexpr int32_t kCapacity = 16384;  // more than any frame here
  Bytes out_ = Bytes(kCapacity);
  FakeSource* source_;
  std::unique_ptr<sol::NetStream> stream_;
};

// The packets of a whole frame of `count` packets, in index order; each
// packet's data names the frame and the index.
std::vector<Pkt> frame(uint32_t number, uint8_t count, bool key) {
  std::vector<Pkt> out;
  for (uint8_t i = 0; i < count; ++i) {
    out.push_back(Pkt{number, i, count, key, Bytes{static_cast<uint8_t>(number), i, 0xAB}, int64_t{number} * 3600, 7});
  }
  return out;
}

std::vector<Pkt> join(std::initializer_list<std::vector<Pkt>> parts) {
  std::vector<Pkt> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(NetStream, PacketsOfOneFrameInAnyOrderGiveTheFrameInIndexOrder) {
  Stream s;
  const auto f = frame(1, 4, true);
  EXPECT_FALSE(s.feed(f[2]));
  EXPECT_FALSE(s.feed(f[0]));
  EXPECT_FALSE(s.feed(f[3]));
  auto d = s.feed(f[1]);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->frame, 1u);
  Bytes expected;
  for (const Pkt& p : f) expected.insert(expected.end(), p.data.begin(), p.data.end());
  EXPECT_EQ(d->data, expected);
  EXPECT_EQ(s.last_info.type, sol::kFrameVideo);
  EXPECT_DOUBLE_EQ(s.last_info.pts, 3600.0 / 90000.0);
  EXPECT_EQ(s.last_info.extra, 7);
  EXPECT_EQ(s->census().pending, 0);
}

// The rules of choosing, each as a sequence of packets and the frames it
// delivers.
TEST(NetStream, DeliveryFollowsTheRules) {
  struct Case {
    const char* name;
    std::vector<Pkt> packets;
    std::vector<uint32_t> delivered;
    uint32_t last;
  };
  auto f6 = frame(6, 2, false);
  const std::vector<Case> cases = {
      {"complete frames before the first key frame are passed over and dropped",
       join({frame(1, 1, false), frame(2, 2, false), frame(3, 1, true), frame(4, 1, false)}), {3, 4}, 4},
      {"a missing frame holds later frames back until it completes",
       join({frame(5, 1, true), {f6[0]}, frame(7, 1, false), {f6[1]}, frame(8, 1, false)}), {5, 6, 7}, 7},
      {"a key frame that completes first skips the missing frames",
       join({frame(5, 1, true), {f6[0]}, frame(7, 1, false), frame(8, 1, true), {f6[1]}, frame(9, 1, false)}),
       {5, 8, 9}, 9},
      {"a stream numbered from 0: after frame 0 the stream waits for a key frame again",
       join({frame(0, 1, true), frame(1, 1, false), frame(2, 1, true), frame(3, 1, false)}), {0, 2, 3}, 3},
      {"a frame 0 after others is never next in line",
       join({frame(3, 1, true), frame(0, 1, true), frame(4, 1, false)}), {3, 4}, 4},
      {"packets of frames already delivered or passed are dropped",
       join({frame(2, 1, true), frame(1, 1, true), frame(2, 1, true), frame(3, 1, false)}), {2, 3}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    EXPECT_EQ(s.feed_all(c.packets), c.delivered);
    EXPECT_EQ(s->last_frame(), c.last);
  }
}

TEST(NetStream, AFrameThatBecomesNextInLineWaitsForTheNextPacket) {
  Stream s;
  auto f1 = frame(1, 2, true);
  EXPECT_FALSE(s.feed(f1[0]));
  EXPECT_FALSE(s.feed(frame(2, 1, false)[0]));  // complete, but 1 is not delivered yet
  EXPECT_EQ(s.feed(f1[1])->frame, 1u);          // one frame per read
  EXPECT_EQ(s->census().frames, 1);
  // The next stream packet (here of a later, incomplete frame) lets 2 go.
  EXPECT_EQ(s.feed(frame(3, 2, false)[0])->frame, 2u);
  // A packet that is not stream data is dropped without a look.
  Bytes other = encode(frame(3, 2, false)[1]);
  other[2] = 0x06;
  EXPECT_FALSE(s.feed(other));
  EXPECT_EQ(s->census().frames, 1);
}

TEST(NetStream, AFrameBelowEveryPendingFrameBecomesTheFirst) {
  Stream s;
  s.feed(frame(10, 2, true)[0]);
  s.feed(frame(12, 2, false)[0]);
  s.feed(frame(7, 2, true)[0]);
  EXPECT_EQ(s->census().frames, 3);
  // Completing 7 delivers it: it came first.
  EXPECT_EQ(s.feed(frame(7, 2, true)[1])->frame, 7u);
  EXPECT_EQ(s->census().frames, 2);
}

TEST(NetStream, DuplicatesAreDroppedAndAcknowledgedAgain) {
  Stream s;
  auto f = frame(1, 3, true);
  s.feed(f[0]);
  s.feed(f[1]);
  s.feed(f[1]);
  s.feed(f[0]);
  EXPECT_EQ(s->census().pending, 2);
  auto d = s.feed(f[2]);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->data.size(), 9u);
  // Four reads without a packet send the waiting receipts.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(s.feed(std::nullopt));
  EXPECT_TRUE(s.source().batches.empty());
  s.feed(std::nullopt);
  EXPECT_EQ(s.last_result, -1);
  ASSERT_EQ(s.source().batches.size(), 1u);
  EXPECT_EQ(s.source().batches[0], (std::vector<Receipt>{{1, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 2}}));
}

TEST(NetStream, KeyFramePacketsAreAcknowledgedSixtyFourAtATime) {
  Stream s;
  // 40 packets of key frame 1, 30 of frame 2 (not key), 30 of key frame 3.
  s.feed_all(join({frame(1, 40, true), frame(2, 30, false), frame(3, 30, true)}));
  ASSERT_EQ(s.source().batches.size(), 1u);
  const auto& batch = s.source().batches[0];
  ASSERT_EQ(batch.size(), 64u);
  EXPECT_EQ(batch[39], (Receipt{1, 39}));
  EXPECT_EQ(batch[40], (Receipt{3, 0}));
  EXPECT_EQ(s->waiting_receipts(), 6);
  // A stale key packet is not acknowledged.
  s.feed(frame(1, 40, true)[0]);
  EXPECT_EQ(s->waiting_receipts(), 6);
}

TEST(NetStream, AFrameLargerThanTheBufferIsCutAtAPacket) {
  Stream s;
  s.feed(frame(1, 3, true)[0]);
  s.feed(frame(1, 3, true)[1]);
  auto d = s.feed(encode(frame(1, 3, true)[2]), 7);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->frame, 1u);
  EXPECT_EQ(d->data.size(), 6u);  // two whole packets of 3 bytes
}

TEST(NetStream, AFullPoolDropsTheOldestPendingFrame) {
  Stream s;
  // 1024 packets of frames that never complete fill the pool.
  for (uint32_t f = 1; f <= 8; ++f) {
    for (uint8_t i = 0; i < 128; ++i) s.feed(Pkt{f, i, 200, true, Bytes{1}});
  }
  EXPECT_EQ(s->census().free, 0);
  EXPECT_EQ(s->census().frames, 8);
  s.feed(Pkt{9, 0, 1, true, Bytes{2}});  // frame 1 goes; 9 is complete and delivered
  EXPECT_EQ(s->last_frame(), 9u);
  EXPECT_EQ(s->census().frames, 0);
  EXPECT_EQ(s->census().free, sol::kNetStreamPackets);
}

// The pending packets hold the source's buffers: at its lend limit the
// oldest pending frame goes back before the next packet is taken, and
// every buffer comes back once its frame is delivered or dropped.
TEST(NetStream, PendingPacketsStayWithinTheSourcesLendLimit) {
  Stream s;
  s.source().limit = 5;
  const auto f1 = frame(1, 3, true), f2 = frame(2, 3, true), f3 = frame(3, 3, true);
  s.feed_all({f1[0], f1[1], f2[0], f2[1], f3[0]});
  EXPECT_EQ(s.source().lent.size(), 5u);
  EXPECT_FALSE(s.feed(f3[1]));  // frame 1 made room
  EXPECT_EQ(s->census().frames, 2);
  EXPECT_EQ(s.source().lent.size(), 4u);
  auto d = s.feed(f3[2]);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->frame, 3u);
  EXPECT_EQ(d->data, (Bytes{3, 0, 0xAB, 3, 1, 0xAB, 3, 2, 0xAB}));
  EXPECT_TRUE(s.source().lent.empty());
  // What is pending when the stream closes goes back too (the source's
  // destructor checks).
  s.feed(frame(4, 2, false)[0]);
  EXPECT_EQ(s.source().lent.size(), 1u);
}

// ---- The model ---------------------------------------------------------------------------

// The rules in plain containers.
class Model {
 public:
  struct Frame {
    uint8_t count = 0;
    bool key = false;
    std::map<uint8_t, Bytes> packets;
  };

  std::optional<Delivery> feed(const Pkt& p, std::vector<Receipt>* receipts) {
    if (pending_packets() == sol::kNetStreamPackets) pending_.erase(pending_.begin());
    if (p.frame != 0 && p.frame <= last_) return std::nullopt;
    auto [it, made] = pending_.try_emplace(p.frame);
    if (made || p.index < it->second.packets.begin()->first) {
      it->second.count = p.count;
      it->second.key = p.key;
    }
    it->second.packets.emplace(p.index, p.data);
    std::optional<Delivery> out;
    auto chosen = choose();
    if (chosen != pending_.end()) {
      Bytes data;
      for (const auto& [index, bytes] : chosen->second.packets) data.insert(data.end(), bytes.begin(), bytes.end());
      out = Delivery{chosen->first, data};
      last_ = chosen->first;
      pending_.erase(pending_.begin(), std::next(chosen));
    }
    if (p.key) receipts->push_back({p.frame, p.index});
    return out;
  }

 private:
  int32_t pending_packets() const {
    int32_t n = 0;
    for (const auto& [number, f] : pending_) n += static_cast<int32_t>(f.packets.size());
    return n;
  }
  std::map<uint32_t, Frame>::iterator choose() {
    auto key_frame = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->second.packets.size() < it->second.count) continue;
      if (last_ == 0) {
        if (it->second.key) return it;
        continue;
      }
      if (it->first == last_ + 1) return it;
      if (key_frame == pending_.end() && it->second.key && it->first > last_) key_frame = it;
    }
    return key_frame;
  }

  uint32_t last_ = 0;
  std::map<uint32_t, Frame> pending_;
};

TEST(NetStream, RandomInterleavingsMatchTheModelAndKeepThePoolWhole) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // A stream of groups of pictures: frames of 1 to 40 packets (key
    // frames up to 120), packets of 1 to 30 bytes.
    std::vector<Pkt> packets;
    const uint32_t first = 1 + rng() % 20;
    const uint32_t gop = 3 + rng() % 10;
    for (uint32_t f = first; f < first + 150; ++f) {
      const bool key = (f - first) % gop == gop / 2;  // the stream starts inside a group
      const auto count = static_cast<uint8_t>(1 + rng() % (key ? 120 : 40));
      for (uint8_t i = 0; i < count; ++i) {
        Bytes data(1 + rng() % 30);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        packets.push_back(Pkt{f, i, count, key, data, int64_t{f} * 3600, 0});
      }
    }
    // Interleave: shuffle within sliding windows, duplicate and drop some.
    const size_t window = 1 + rng() % 60;
    for (size_t at = 0; at < packets.size(); at += window) {
      std::shuffle(packets.begin() + at, packets.begin() + std::min(packets.size(), at + window), rng);
    }
    std::vector<Pkt> sent;
    const uint32_t drop = rng() % 4 == 0 ? 0 : 20 + rng() % 200;
    for (const Pkt& p : packets) {
      if (drop != 0 && rng() % drop == 0) continue;
      sent.push_back(p);
      if (rng() % 50 == 0) sent.push_back(p);
    }

    Stream s;
    Model model;
    std::vector<Receipt> expected_receipts;
    uint32_t previous = 0;
    size_t delivered = 0;
    for (const Pkt& p : sent) {
      const auto expected = model.feed(p, &expected_receipts);
      const auto got = s.feed(p);
      ASSERT_EQ(got.has_value(), expected.has_value()) << "frame " << p.frame << " packet " << int{p.index};
      if (!got) continue;
      EXPECT_EQ(got->frame, expected->frame);
      EXPECT_EQ(got->data, expected->data);
      if (previous == 0) {
        EXPECT_EQ((got->frame - first) % gop, gop / 2) << "delivery starts with a key frame";
      } else {
        EXPECT_GT(got->frame, previous);
      }
      previous = got->frame;
      ++delivered;
    }
    for (int i = 0; i < 4; ++i) s.feed(std::nullopt);
    std::vector<Receipt> receipts;
    for (const auto& batch : s.source().batches) {
      EXPECT_LE(batch.size(), 64u);
      receipts.insert(receipts.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(receipts, expected_receipts);
    EXPECT_GT(delivered, 0u);
    EXPECT_TRUE(s->census().whole());
  }
}

}  // namespace
