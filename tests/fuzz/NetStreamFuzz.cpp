// Feeds fuzzed packet sequences to the network stream's reassembly: each
// record of the input is one read (a stream packet built from its fields,
// raw bytes, or a read that finds nothing). After every read the pool must
// be whole, a delivery must fit the buffer, and frames must come in
// ascending order unless a frame numbered 0 restarts the count.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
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
  int read_packet(uint8_t* buffer, size_t capacity, int64_t, std::stop_token) override {
    if (queued.empty()) return -1;
    Bytes next = std::move(queued.front());
    queued.pop_front();
    const size_t n = std::min(next.size(), capacity);
    if (n > 0) std::memcpy(buffer, next.data(), n);
    return n > 0 ? static_cast<int>(n) : -1;
  }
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
    if (got > capacity || !stream->census().whole()) __builtin_trap();
    if (info.type == sol::kFrameVideo) {
      if (info.frame_number != 0 && info.frame_number <= previous) __builtin_trap();
      previous = info.frame_number;
    }
  }
  return 0;
}
