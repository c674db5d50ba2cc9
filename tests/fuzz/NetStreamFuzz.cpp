// Feeds fuzzed packet sequences to the network stream's reassembly: each
// record of the input is one read (a stream packet built from its fields,
// raw bytes, or a read that finds nothing). After every read the pool must
// be whole, the stream may hold no more packets than the source's limit, a
// delivery must fit the buffer, and frames must come in
// ascending order unless a frame numbered 0 restarts the count; every
// packet lent is given back once.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrLive.h"
#include "sdk/player/netStream.h"
#include "sdk/util/LittleEndian.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Source final : public sol::StreamPacketSource {
 public:
  std::deque<Bytes> queued;  // an empty entry: nothing came
  std::set<Bytes*> lent;
  ~Source() override {
    if (!lent.empty()) __builtin_trap();  // a packet was never given back
  }
  bool take_packet(int64_t, std::stop_token, sol::LentPacket* packet) override {
    if (queued.empty()) return false;
    auto next = std::make_unique<Bytes>(std::move(queued.front()));
    queued.pop_front();
    if (next->empty()) return false;
    *packet = sol::LentPacket{next->data(), next->size(), next.get()};
    lent.insert(next.release());
    return true;
  }
  void give_back(const sol::LentPacket& packet) override {
    auto* buffer = static_cast<Bytes*>(packet.token);
    if (lent.erase(buffer) != 1) __builtin_trap();  // not lent, or given back twice
    delete buffer;
  }
  size_t lend_limit() const override { return 64; }
  void send_receipts(uint8_t*, int32_t count) override {
    if (count < 1 || count > sol::kReceiptBatch) __builtin_trap();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto owned = std::make_unique<Source>();
  Source* source = owned.get();
  auto stream = sol::NetStream::open(std::move(owned), 0);
  if (!stream) return 0;
  std::vector<uint8_t> out(4096);
  uint32_t previous = 0;
  size_t at = 0;
  while (at + 5 <= size) {
    const uint8_t kind = data[at];
    const uint8_t index = data[at + 1];
    const uint8_t count = data[at + 2];
    const uint8_t frame = data[at + 3];
    const size_t length = data[at + 4] % 64;
    at += 5;
    const size_t n = std::min(length, size - at);
    Bytes packet;
    if ((kind & 3) == 0) {
      packet.assign(data + at, data + at + n);  // raw bytes
    } else if ((kind & 3) == 1) {
      // nothing came
    } else {
      packet.resize(sol::kStreamHeaderSize + n);
      sol::encode_command_header(sol::kCmdStreamData, static_cast<uint16_t>(packet.size() - 6 + (kind >> 6)),
                                 packet.data());
      packet[6] = index;
      packet[7] = count % 8;
      sol::put_u32(&packet[8], (kind & 4) != 0 ? 0u : frame);
      packet[12] = (kind >> 3) & 1;
      if (n > 0) std::memcpy(packet.data() + sol::kStreamHeaderSize, data + at, n);
    }
    at += n;
    source->queued.push_back(std::move(packet));
    const auto capacity = static_cast<int32_t>(16 + (kind >> 4) * 256);
    sol::StreamFrameInfo info;
    const int got = stream->read(out.data(), capacity, &info, {});
    if (got > capacity || !stream->census().whole() || source->lent.size() > 64) __builtin_trap();
    if (info.type == sol::kFrameVideo) {
      if (info.frame_number != 0 && info.frame_number <= previous) __builtin_trap();
      previous = info.frame_number;
    }
  }
  return 0;
}
