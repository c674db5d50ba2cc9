// The threads of a network record and the routing of what it receives.
#include <algorithm>
#include <cstring>

#include "platform/DebugLog.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrRecord.h"
#include "sdk/util/LittleEndian.h"

namespace sol {
namespace {

constexpr uint32_t kReceiveWaitMs = 100;  // one read of the receive thread
constexpr size_t kTransparentHeaderSize = 18;

// Reads a relayed record's next packet: a transparent packet from the relay
// server whose inner command packet is copied into `out`. The bytes copied,
// or -1.
int read_relayed(DvrRecord& r, PacketBuffer& out, std::stop_token stop) {
  QueueNode* node = r.relayed_packets->take(kReceiveWaitMs, stop);
  if (node == nullptr) return -1;
  const PacketBuffer& in = PacketPool::buffer(node);
  int n = -1;
  if (in.length >= kTransparentHeaderSize) {
    const uint32_t inner = get_u32(in.data + 14);
    if (inner <= in.length - kTransparentHeaderSize) {
      n = static_cast<int>(std::min<uint32_t>(inner, out.capacity));
      std::memcpy(out.data, in.data + kTransparentHeaderSize, static_cast<size_t>(n));
    }
  }
  r.pool->give(node);
  return n;
}

// The receive thread: reads the record's session (or relayed queue) and
// routes every whole command packet.
void receive_loop(DvrRecord* r, std::stop_token stop) {
  QueueNode* held = nullptr;
  while (!stop.stop_requested()) {
    if (held == nullptr && (held = r->pool->take()) == nullptr) {
      sleep_ms(1, stop);  // the pool is empty; the datagram waits in the session
      continue;
    }
    PacketBuffer& b = PacketPool::buffer(held);
    const int n = r->relayed ? read_relayed(*r, b, stop)
                             : session_recv(r->session, b.data, b.capacity, kReceiveWaitMs, stop);
    if (n < static_cast<int>(kCommandHeaderSize)) continue;
    if (!command_packet_complete(b.data, static_cast<size_t>(n))) continue;  // the buffer is reused
    b.length = static_cast<uint32_t>(n);
    if (dvr_route_packet(*r, held)) held = nullptr;
  }
  r->pool->give(held);
}

}  // namespace

bool dvr_route_packet(DvrRecord& record, QueueNode* node) {
  const PacketBuffer& b = PacketPool::buffer(node);
  CommandHeader h;
  if (!decode_command_header(b.data, b.length, &h)) return false;
  switch (h.type) {
    // Stream data, statuses and the requests of peers are not answers;
    // nothing here takes them yet.
    case kCmdStreamData:
    case kCmdStatus:
    case kCmdRelayConnect:
    case kCmdAddressQuery:
    case PKT_TYPE_ADD_DVR:
      return false;
    default:
      record.answers->put(node);  // a closed queue gives it back
      return true;
  }
}

bool dvr_start_threads(DvrRecord& record) {
  DvrRecord* r = &record;  // the threads end before the record does
  record.recv_thread = thread_start([r](std::stop_token stop) { receive_loop(r, stop); }, "dvr receive");
  return record.recv_thread != nullptr;
}

}  // namespace sol
