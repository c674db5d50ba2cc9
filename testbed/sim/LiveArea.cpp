/*
 * Streams a clip to sessions that ask for a channel and records the receipts they send back.
 * on_transfer adds and removes entries of the stream list; run_streamer, on its own thread, picks
 * the entry due first, has next_packets cut its next frame or two into packets, and sends them. An
 * entry goes when the clip ends, when its session logs out or stays silent too long, or when a
 * transfer request names it again. List, spec, counters and receipts share the core's lock, which
 * run_streamer gives up to wait, to send and to report a frame.
 */
#include "testbed/sim/LiveArea.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "testbed/Patience.h"

namespace soltest::sim {
namespace {

constexpr size_t kStreamHeader = 24;
constexpr size_t kMaxPacketData = 2032 - kStreamHeader;  // one session chunk
constexpr size_t kMaxPacketsPerFrame = 255;
constexpr uint8_t kTransferStart = 1;
constexpr uint8_t kTransferStop = 2;

}  // namespace

LiveArea::LiveArea(SimCore& core) : core_(core) {
  core_.handle(kSimTransfer, [this](const Session& session, const Bytes& bytes) { on_transfer(session, bytes); });
  core_.handle(kSimStreamAck, [this](const Session&, const Bytes& bytes) { on_receipts(bytes, false); });
  core_.handle(kSimStreamAcks, [this](const Session&, const Bytes& bytes) { on_receipts(bytes, true); });
  core_.handle(kSimLogout, [this](const Session& session, const Bytes&) { on_logout(session); });
  core_.add_thread([this] { run_streamer(); });
}

void LiveArea::set_stream(const StreamSpec& spec) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  stream_spec_ = spec;
  // A xorshift generator never leaves 0, so seed 0 becomes 1.
  shuffle_state_ = spec.seed != 0 ? spec.seed : 1;
}

void LiveArea::hold_streams(bool held) {
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    streams_held_ = held;
  }
  core_.changed().notify_all();
}

std::vector<StreamReceipt> LiveArea::receipts() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return receipts_;
}

std::vector<size_t> LiveArea::receipt_batches() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return receipt_batches_;
}

bool LiveArea::wait_streams_ended(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> held(core_.mutex());
  return soltest::PatientWait(core_.changed(), held, timeout, [&] { return streams_.empty(); });
}

// ---- Commands ----------------------------------------------------------------------------

void LiveArea::on_transfer(const Session& session, const Bytes& bytes) {
  if (bytes.size() < 8) {
    core_.note("transfer request too short");
    return;
  }
  const uint8_t action = bytes[6];
  const uint8_t channel = bytes[7];
  // Refused until shown otherwise, which also covers actions other than start and stop.
  uint8_t status = 1;
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    const SimCore::State& state = core_.state();
    // The limit of 64 bounds the shift of the channel mask below.
    const bool known = channel < state.info.counts[4] && channel < 64;
    // Runs whatever the action, so a second start replaces the stream instead of doubling it, and
    // a refused start ends it too.
    std::erase_if(streams_, [&](const Stream& s) { return s.session.own == session.own && s.channel == channel; });
    if (action == kTransferStop) {
      status = 2;
    } else if (action == kTransferStart && known && !state.switches.refuse_transfer) {
      status = 0;
      const auto& frames = stream_spec_.frames;
      // Without frames, or with the channel's bit clear, the start is still answered as done but
      // nothing is streamed.
      if (frames && !frames->empty() && (stream_spec_.channels >> channel) & 1) {
        Stream stream{session, channel, 0, 1, Clock::now()};
        if (stream_spec_.switches.start_mid_gop) {
          size_t first = frames->size(), second = frames->size();
          for (size_t i = 0; i < frames->size(); ++i) {
            if (!(*frames)[i].key) continue;
            if (first == frames->size()) {
              first = i;
            } else {
              second = i;
              break;
            }
          }
          // Key frames at 0 and 30 give a start at 15, so 15 frames go out before the next key
          // frame. With fewer than two key frames the middle of the clip is taken.
          stream.next = second < frames->size() ? (first + second) / 2 : frames->size() / 2;
        }
        streams_.push_back(stream);
      }
    }
  }
  core_.note("transfer " + std::string(action == kTransferStart ? "start" : "stop") + " of channel " +
             std::to_string(channel) + (status == 1 ? " refused" : ""));
  core_.answer(session, transfer_answer(status, channel));
}

void LiveArea::on_receipts(const Bytes& bytes, bool batch) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  if (!batch) {
    if (bytes.size() >= 12) receipts_.push_back({le32(&bytes[6]), bytes[10], false});
    return;
  }
  if (bytes.size() < 8) return;
  const size_t count = le16(&bytes[6]);
  size_t i = 0;
  // Takes only whole entries that fit: a 24-byte packet claiming 5 holds 2, and 2 is what the
  // batch list gets.
  for (; i < count && 8 + 8 * (i + 1) <= bytes.size(); ++i) {
    receipts_.push_back({le32(&bytes[8 + 8 * i]), le32(&bytes[12 + 8 * i]), true});
  }
  receipt_batches_.push_back(i);
}

void LiveArea::on_logout(const Session& session) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  std::erase_if(streams_, [&](const Stream& s) { return s.session.own == session.own; });
}

// ---- Streaming ------------------------------------------------------------------------

bool LiveArea::next_packets(Stream& stream, std::vector<Bytes>* out, uint32_t* last_frame) {
  const auto& frames = *stream_spec_.frames;
  const StreamSwitches& sw = stream_spec_.switches;
  std::vector<Bytes> packets;
  // Two frames at once, so that shuffling mixes packets across a frame boundary.
  const int wanted = sw.reorder ? 2 : 1;
  int taken = 0;
  for (; taken < wanted; ++taken) {
    if (stream.next >= frames.size()) {
      if (!stream_spec_.loop) break;
      stream.next = 0;
    }
    const StreamFrame& f = frames[stream.next++];
    // Not reset when the clip loops, so frame numbers and time stamps go on rising.
    const uint32_t number = stream.frame++;
    const int64_t pts = int64_t{number} * 90000 / std::max(stream_spec_.fps, 1);
    // Raises the chunk so that the frame fits in 255 packets: 300000 bytes with packet_data 1000
    // need chunks of 1177.
    size_t chunk =
        std::max<size_t>(stream_spec_.packet_data, (f.data.size() + kMaxPacketsPerFrame - 1) / kMaxPacketsPerFrame);
    chunk = std::clamp<size_t>(chunk, 1, kMaxPacketData);
    const size_t count = std::max<size_t>(1, (f.data.size() + chunk - 1) / chunk);
    *last_frame = number;
    // Reached above 2008 * 255 = 512040 bytes. The skipped frame still uses up its number and its
    // interval.
    if (count > kMaxPacketsPerFrame) {
      core_.note("a frame too large to stream was skipped");
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      const size_t at = i * chunk;
      const size_t n = std::min(chunk, f.data.size() - std::min(at, f.data.size()));
      packets.push_back(stream_packet(static_cast<uint8_t>(i), static_cast<uint8_t>(count), number,
                                                   f.key, stream.channel, pts,
                                                   f.data.data() + std::min(at, f.data.size()), n));
    }
  }
  if (taken == 0) return false;
  if (sw.reorder) {  // Fisher-Yates with a xorshift generator
    for (size_t i = packets.size(); i > 1; --i) {
      shuffle_state_ ^= shuffle_state_ << 13;
      shuffle_state_ ^= shuffle_state_ >> 17;
      shuffle_state_ ^= shuffle_state_ << 5;
      std::swap(packets[i - 1], packets[shuffle_state_ % i]);
    }
  }
  for (Bytes& p : packets) {
    // One counter for all streams, stepped for dropped packets too. With drop_every 3 the 3rd, 6th
    // and 9th are lost; a drop wins over a duplicate.
    ++packet_counter_;
    if (sw.drop_every != 0 && packet_counter_ % sw.drop_every == 0) continue;
    if (sw.duplicate_every != 0 && packet_counter_ % sw.duplicate_every == 0) out->push_back(p);
    out->push_back(std::move(p));
  }
  // Steps from the old due time, so small delays do not add up; two frames at 40 ms move it by 80
  // ms.
  stream.due += stream_spec_.interval * taken;
  return true;
}

void LiveArea::run_streamer() {
  std::unique_lock<std::mutex> held(core_.mutex());
  const SimCore::State& state = core_.state();
  std::condition_variable& changed = core_.changed();
  for (;;) {
    if (state.stopping) return;
    if (streams_.empty() || streams_held_) {
      // No predicate is needed, as the loop checks everything again after each wake.
      changed.wait(held);
      continue;
    }
    auto it = std::min_element(streams_.begin(), streams_.end(),
                               [](const Stream& a, const Stream& b) { return a.due < b.due; });
    const auto now = Clock::now();
    if (now < it->due) {
      const auto due = it->due;  // the vector may change while this thread waits
      changed.wait_until(held, due);
      continue;
    }
    const auto heard = state.heard.find(it->session.own);
    if (heard == state.heard.end() || now - heard->second > stream_spec_.silence_limit) {
      core_.note("a stream ended: its session went silent");
      streams_.erase(it);
      changed.notify_all();
      continue;
    }
    // Half a second late is made up frame by frame; five seconds late is skipped.
    if (now - it->due > std::chrono::seconds(1)) it->due = now;  // fell far behind: no burst
    std::vector<Bytes> packets;
    uint32_t last_frame = 0;
    if (!next_packets(*it, &packets, &last_frame)) {
      streams_.erase(it);  // the clip ended
      changed.notify_all();
      continue;
    }
    // Copied because the list may change once the lock is released, which can leave the iterator
    // dangling.
    const Session session = it->session;
    const uint8_t channel = it->channel;
    const bool silent = state.switches.silent;
    held.unlock();
    for (const Bytes& p : packets) {
      // Silence drops only the sending: the frame's number, its time and the frame_sent call go on
      // as usual.
      if (!silent) core_.peer().send_data(session, p);
    }
    // Called without the lock, so the callback may take it. Of two frames taken together only the
    // last is reported.
    if (core_.options().frame_sent) core_.options().frame_sent(channel, last_frame);
    held.lock();
  }
}

Bytes stream_packet(uint8_t index, uint8_t count, uint32_t frame, bool key, uint8_t channel, int64_t pts,
                                 const uint8_t* data, size_t size) {
  Bytes b = packet(kSimStreamData, kStreamHeader + size);
  b[6] = index;
  b[7] = count;
  put32(b, 8, frame);
  b[12] = key ? 1 : 0;
  b[13] = channel;
  put32(b, 16, static_cast<uint32_t>(pts));
  put32(b, 20, static_cast<uint32_t>(static_cast<uint64_t>(pts) >> 32));
  // An empty frame may come with a null pointer, which memcpy must not get even for size 0.
  if (size > 0) std::memcpy(b.data() + kStreamHeader, data, size);
  return b;
}

Bytes transfer_answer(uint8_t status, uint8_t channel) {
  Bytes b = packet(kSimTransfer | kSimAnswerFlag, 8);
  b[6] = status;
  b[7] = channel;
  return b;
}

}  // namespace soltest::sim
