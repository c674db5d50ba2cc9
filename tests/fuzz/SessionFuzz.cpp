// Feeds fuzzed datagrams to the session layer's receive dispatch, as the
// receive thread hands them over, with a session that a peer opened as a
// target. Input: bytes 0-4 the sender (127.b0.b1.b2, port b3 b4); bit 0 of
// byte 5 sends from that session's peer instead; from byte 6 the datagram,
// in which a session receiver field of 1 stands for the live session.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/netTransfer/Net.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/util/TimeScale.h"

namespace {

constexpr uint16_t kPort = 9999;
constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network order
const sol::NetAddress kPeer{0x0900007F, 4000};  // 127.0.0.9

volatile uint32_t g_sink;

int read_all(void*, const uint8_t* data, int length, const sol::NetAddress* from) {
  uint32_t sum = from->ip + from->port;
  for (int i = 0; i < length; ++i) sum += data[i];
  g_sink = sum;
  return 0;
}

bool start() {
  sol::set_net_settings({kLoopback, 0xFFFFFF7F});
  sol::set_time_scale(0.001);
  if (sol::transport_init(kPort) != 0) return false;
  sol::session_setRawCallback(read_all);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = start();
  if (!started || size < 6) return 0;

  // A session that a peer opened.
  uint8_t connect[sol::kSessionHeaderSize];
  sol::encode_session_header({77, 0, 0, sol::kSessionConnect}, connect);
  sol::transport_dispatch(connect, sizeof connect, kPeer);
  sol::NewSession target;
  if (sol::session_listen(&target) != 0) return 0;

  sol::NetAddress from{0x7F | (uint32_t{data[0]} << 8) | (uint32_t{data[1]} << 16) | (uint32_t{data[2]} << 24),
                       static_cast<uint16_t>(data[3] | (data[4] << 8))};
  if (data[5] & 1) from = kPeer;
  if (from == sol::NetAddress{kLoopback, kPort}) from.port ^= 1;  // never the library itself
  std::vector<uint8_t> datagram(data + 6, data + size);
  if (datagram.size() >= 12 && std::memcmp(datagram.data(), "ubss", 4) == 0 && datagram[8] == 1 &&
      datagram[9] == 0 && datagram[10] == 0 && datagram[11] == 0) {
    for (int i = 0; i < 4; ++i) datagram[8 + i] = static_cast<uint8_t>(target.session >> (8 * i));
  }
  sol::transport_dispatch(datagram.data(), datagram.size(), from);

  uint8_t buffer[sol::kChunkSize];
  while (sol::session_recv(target.session, buffer, sizeof buffer, 0) >= 0) {
  }
  // Every session the datagram opened posted one event; take them all.
  for (sol::SessionHandle h : sol::session_list()) {
    sol::NewSession other;
    if (h != target.session) sol::session_listen(&other);
    sol::session_close(h);
  }
  if (sol::session_free_chunks() != sol::kChunkCount) __builtin_trap();
  return 0;
}
