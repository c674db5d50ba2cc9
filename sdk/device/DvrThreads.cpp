// The threads of a network record (receive, exception, keepalive), the
// device layer's main and session-listen threads, the routing of what a
// record receives and the side that serves viewer peers.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/DebugLog.h"
#include "pondrel/pondrel.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrEvents.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/device/DvrLive.h"
#include "sdk/device/DvrPackets.h"
#include "sdk/device/DvrRecord.h"
#include "sdk/frame/SdkState.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/TimeScale.h"

namespace sol {
namespace {

// One wait of the exception and main threads. An event or the stop request
// ends it at once, so its length only bounds an idle thread's sleep.
constexpr uint32_t kIdleWaitMs = 1000;

// Posts a global event about a record: false when it has no handle yet or
// the mailbox is full.
bool report(const std::shared_ptr<EventBox>& events, int32_t code, int32_t handle) {
  return events && handle != 0 && events->post(EventMessage{code, {handle}});
}

template <class Packet>
void send_on(DvrRecord& r, const Packet& packet) {
  dvr_send_quiet(r, packet.data(), packet.size());
}

// ---- Receiving ------------------------------------------------------------------------

// Reads a relayed record's next packet: a transparent packet from the relay
// server whose inner command packet is copied into `out`. The bytes copied,
// or -1.
int read_relayed(DvrRecord& r, PacketBuffer& out, std::stop_token stop) {
  QueueNode* node = r.relayed_packets->take(kReceiveReadMs, stop);
  if (node == nullptr) return -1;
  const PacketBuffer& in = PacketPool::buffer(node);
  int n = -1;
  TransparentHeader h;
  if (decode_transparent(in.data, in.length, &h)) {
    n = static_cast<int>(std::min<uint32_t>(h.inner_length, out.capacity));
    std::memcpy(out.data, in.data + kTransparentHeaderSize, static_cast<size_t>(n));
  }
  r.pool->give(node);
  return n;
}

// The receive thread: reads the record's session (or relayed queue), hands
// every packet on and keeps the liveness countdown. A link silent for the
// liveness start is reported lost once (global event 4); the record keeps
// running.
void receive_loop(DvrRecord* r, std::stop_token stop) {
  r->liveness = r->liveness_start;
  r->lost.store(false);
  const auto events = dvr_global_events();
  QueueNode* held = nullptr;
  while (!stop.stop_requested()) {
    // While the pool is empty the datagram waits in the session.
    if (held == nullptr &&
        (held = r->pool->take_until(std::chrono::steady_clock::now() + scaled(kReceiveReadMs), stop)) == nullptr) {
      continue;
    }
    PacketBuffer& b = PacketPool::buffer(held);
    const int n = r->relayed ? read_relayed(*r, b, stop)
                             : session_recv(r->session, b.data, b.capacity, kReceiveReadMs, stop);
    if (stop.stop_requested()) break;
    const Arrival a = dvr_take_arrival(*r, held, n);
    if (a.handed_over) held = nullptr;
    // Stream packets routed on the transport's receive thread meanwhile
    // count as packets received.
    const Liveness liveness = r->stream_came.exchange(false) ? Liveness::kReset : a.liveness;
    switch (liveness) {
      case Liveness::kReset:
        r->liveness = r->liveness_start;
        break;
      case Liveness::kTick:
        r->liveness -= static_cast<int32_t>(kReceiveReadMs);
        break;
      case Liveness::kKeep:
        break;
    }
    // Reported once; a report the full mailbox did not take is tried again
    // at the next read (a peer's record ends only through it). The record
    // is marked lost before the report goes, so whoever hears of the loss
    // finds it marked.
    if (r->liveness < 0 && !r->lost.load()) {
      r->lost.store(true);
      if (report(events, DVR_CMD_LOST_CONNECTION, r->handle.load())) {
        r->liveness = r->liveness_start;
      } else {
        r->lost.store(false);
      }
    }
  }
  r->pool->give(held);
}

// A status: the name, id and kind it carries, the peer's first report
// (global event 7) and the status record for the exception thread (code 5).
void take_status(DvrRecord& r, const PacketBuffer& b) {
  const StatusFields s = decode_status(b.data, b.length);
  bool first_id = false;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (s.has_name) std::memcpy(r.name.data(), s.name.data(), r.name.size());
    if (s.has_id) {
      r.device_id = s.device_id;
      r.peer_kind = s.peer_kind;
      first_id = !r.online_reported;
    }
    if (s.payload_length > 0) std::memcpy(r.status.data(), b.data + kCommandHeaderSize, s.payload_length);
  }
  // Reported once, when it could be: the record has a handle to report it
  // by (else the next status tries again) and the mailbox took it.
  if (first_id && report(dvr_global_events(), kDvrEventPeerOnline, r.handle.load())) {
    std::lock_guard<std::mutex> guard(r.lock);
    r.online_reported = true;
  }
  if (s.payload_length > 0 && r.status_box) r.status_box->post(EventMessage{kDvrEventStatus, {}});
}

// ---- Serving viewer peers -----------------------------------------------------------------

// 0x7008: registers the device ids a viewer wants online lists of.
void serve_registration(DvrRecord& r, const PacketBuffer& b) {
  std::vector<DeviceId> ids;
  uint8_t status = 1;
  if (decode_registration(b.data, b.length, &ids)) {
    std::lock_guard<std::mutex> guard(r.lock);
    for (const DeviceId& id : ids) {
      if (std::find(r.registered_ids.begin(), r.registered_ids.end(), id) != r.registered_ids.end()) continue;
      if (r.registered_ids.size() >= kRegisteredIdMax) {
        status = 2;
        break;
      }
      r.registered_ids.push_back(id);
    }
  }
  send_on(r, encode_registration_answer(status));
}

// 0x7007: where the recorder with an id is, answered on the asking record.
void serve_address_query(DvrRecord& r, const PacketBuffer& b) {
  DeviceId id;
  PacketView(b.data, b.length).copy(kAddressQueryIdOffset, id.data(), id.size());
  const auto found = find_dvr_by_id(id.data());
  send_on(r, found ? encode_address_answer(true, found->ip, found->port, found->session)
                   : encode_address_answer(false, 0, 0, 0));
}

// 0x7004: a peer asks the recorder with an id to connect to it.
void serve_relay_connect(DvrRecord& r, const PacketBuffer& b) {
  DeviceId id;
  PacketView(b.data, b.length).copy(kRelayConnectIdOffset, id.data(), id.size());
  if (auto target = find_dvr_by_id(id.data())) send_on(*target, encode_relay_forward(r.ip, r.port, b.data, b.length));
}

// A transparent packet goes whole and unchanged (also what follows the
// inner length) to the session it names, which must be a session that a
// peer opened: never into the session of one of the library's own logins.
void forward_transparent(const PacketBuffer& b) {
  TransparentHeader h;
  if (!decode_transparent(b.data, b.length, &h)) {
    set_last_error(NET_DVR_ERR_BAD_PACKET);
    return;
  }
  const auto target = find_dvr_by_session(h.destination);
  if (!target || !target->accepted) {
    PLAT_INTERNAL_ERROR();
    return;
  }
  dvr_send_quiet(*target, b.data, b.length);  // the whole packet, as it came
}

// The ids of the listed records, sorted, for online lists.
std::vector<DeviceId> listed_ids() {
  std::vector<DeviceId> ids;
  for (const auto& r : online_dvrs()) {
    std::lock_guard<std::mutex> guard(r->lock);
    ids.push_back(r->device_id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A keepalive: the online lists for a viewer, the keepalive command for
// anyone else.
void send_keepalive(DvrRecord& r) {
  int32_t kind;
  std::vector<DeviceId> registered;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    kind = r.peer_kind;
    if (kind == 2) registered = r.registered_ids;
  }
  if (kind != 2) {
    send_on(r, encode_keepalive());
    return;
  }
  std::vector<OnlineEntry> entries;
  entries.reserve(registered.size());
  const std::vector<DeviceId> online = registered.empty() ? std::vector<DeviceId>{} : listed_ids();
  const DeviceId zero{};
  for (const DeviceId& id : registered) {
    entries.push_back({id, id != zero && std::binary_search(online.begin(), online.end(), id)});
  }
  for (const auto& packet : encode_online_lists(entries)) send_on(r, packet);
}

// ---- Record threads ---------------------------------------------------------------------

// Waits on the status mailbox; a status is handed to the dispatcher with a
// copy of the status record, taken under the record's lock.
void exception_loop(DvrRecord* r, std::stop_token stop) {
  std::array<uint8_t, kStatusBufferSize> copy;
  while (!stop.stop_requested()) {
    EventMessage e;
    if (r->status_box->wait(&e, kIdleWaitMs, stop) != 0 || e.code != kDvrEventStatus) continue;
    const int32_t handle = r->handle.load();
    if (handle == 0 || exception_callback() == nullptr) continue;
    {
      std::lock_guard<std::mutex> guard(r->lock);
      copy = r->status;
    }
    dvr_post_callback(MSG_DVR_STATUS, handle, handle, copy.data(), copy.size());
  }
}

// A keepalive at once and then every kKeepalivePeriodMs; code 8 on the
// keepalive mailbox sends one more at once.
void keepalive_loop(DvrRecord* r, std::stop_token stop) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point due = Clock::now();
  while (!stop.stop_requested() && !r->closed.load()) {
    if (Clock::now() >= due) {
      send_keepalive(*r);
      due = Clock::now() + scaled(kKeepalivePeriodMs);
    }
    EventMessage e;
    if (r->keepalive_box->wait_until(&e, due, stop) == 0 && e.code == kDvrEventKeepalive) send_keepalive(*r);
  }
}

// ---- Global threads -----------------------------------------------------------------------

void main_loop(const std::shared_ptr<EventBox>& events, std::stop_token stop) {
  while (!stop.stop_requested()) {
    EventMessage e;
    if (events->wait(&e, kIdleWaitMs, stop) != 0) continue;
    const auto handle = static_cast<int32_t>(e.value[0]);
    auto r = dvr_lookup(handle);
    if (!r) continue;  // logged out meanwhile
    switch (e.code) {
      case DVR_CMD_LOST_CONNECTION:
        dvr_post_callback(MSG_DVR_LINK_LOST, handle, handle);
        // A peer's session nobody logged in to ends with its link; a login's
        // record stays until its caller logs out.
        if (r->accepted && dvr_take(handle)) delete_online_dvr(r);
        break;
      case kDvrEventPeerOnline: {
        DeviceFoundInfo info;
        {
          std::lock_guard<std::mutex> guard(r->lock);
          info = make_device_found(r->device_id, NetAddress{r->ip, r->port}, r->name, r->peer_kind);
        }
        dvr_post_callback(MSG_DEVICE_FOUND, 0, 0, &info, sizeof info);
        break;
      }
      default:
        break;
    }
  }
}

void listen_loop(std::stop_token stop) {
  while (!stop.stop_requested()) {
    NewSession s;
    if (session_listen(&s, stop) != 0) {
      if (!transport_started()) sleep_ms(kListenWaitMs, stop);
      continue;
    }
    DvrOpenArgs args{s.ip, s.port, s.session, kKindPeer, 0, 0};
    args.accepted = true;
    if (!add_online_dvr(args)) plat::debug_log("a peer's session could not become a record\n");
  }
}

}  // namespace

// ---- Routing ------------------------------------------------------------------------------

Arrival dvr_take_arrival(DvrRecord& record, QueueNode* node, int n) {
  PacketBuffer& b = PacketPool::buffer(node);
  if (n < static_cast<int>(kCommandHeaderSize)) return {false, Liveness::kTick};
  const auto size = static_cast<size_t>(n);
  if (b.data[0] == 'u' && b.data[1] == 'b') {
    if (!command_packet_complete(b.data, size)) return {false, Liveness::kKeep};
    b.length = static_cast<uint32_t>(size);
    return {dvr_route_packet(record, node), Liveness::kReset};
  }
  if (has_transparent_magic(b.data, size)) {
    b.length = static_cast<uint32_t>(size);
    if (get_u16(b.data + 4) == kTransparentType) forward_transparent(b);
    return {false, Liveness::kReset};
  }
  return {false, Liveness::kTick};
}

bool dvr_route_packet(DvrRecord& record, QueueNode* node) {
  const PacketBuffer& b = PacketPool::buffer(node);
  CommandHeader h;
  if (!decode_command_header(b.data, b.length, &h)) return false;
  switch (h.type) {
    case kCmdStreamData:
      return dvr_route_stream_packet(record, node);
    case kCmdStatus:
      take_status(record, b);
      return false;
    case PKT_TYPE_ADD_DVR:
      serve_registration(record, b);
      return false;
    case kCmdAddressQuery:
      serve_address_query(record, b);
      return false;
    case kCmdRelayConnect:
      serve_relay_connect(record, b);
      return false;
    default:
      record.answers->put(node);  // a closed queue gives it back
      return true;
  }
}

bool dvr_route_stream_packet(DvrRecord& record, QueueNode* node) {
  const PacketBuffer& b = PacketPool::buffer(node);
  return live_route_packet(record, PacketView(b.data, b.length).u8(kStreamChannelOffset), node);
}

bool dvr_take_stream_datagram(void* record, const uint8_t* payload, size_t length) {
  auto& r = *static_cast<DvrRecord*>(record);
  CommandHeader h;
  if (!decode_command_header(payload, length, &h) || h.type != kCmdStreamData ||
      !command_packet_complete(payload, length)) {
    return false;
  }
  QueueNode* node = r.pool->take();
  if (node == nullptr) return false;  // queued: the receive thread waits for a buffer
  PacketBuffer& b = PacketPool::buffer(node);
  b.length = static_cast<uint32_t>(std::min<size_t>(length, b.capacity));
  std::memcpy(b.data, payload, b.length);
  if (!dvr_route_stream_packet(r, node)) r.pool->give(node);
  r.stream_came.store(true, std::memory_order_relaxed);
  return true;
}

// ---- The relay-server client's hooks ----------------------------------------------------------

namespace {

bool route_relayed(uint32_t destination, uint32_t source, QueueNode* node) {
  const auto r = find_dvr_by_server_session(destination, source);
  if (!r) return false;
  r->relayed_packets->put(node);  // a closed queue gives it back
  return true;
}

void post_relay_event(uint32_t message, const void* data, size_t size) {
  dvr_post_callback(message, 0, 0, data, size);
}

}  // namespace

const RelayDeviceHooks* dvr_relay_hooks() {
  static const RelayDeviceHooks hooks{&packet_pool, &route_relayed, &post_relay_event};
  return &hooks;
}

// ---- Starting threads --------------------------------------------------------------------

bool dvr_start_threads(DvrRecord& record) {
  DvrRecord* r = &record;  // the threads end before the record does
  record.recv_thread = thread_start([r](std::stop_token stop) { receive_loop(r, stop); }, "dvr receive");
  if (record.recv_thread) {
    record.exception_thread =
        thread_start([r](std::stop_token stop) { exception_loop(r, stop); }, "dvr exception");
  }
  if (record.exception_thread) {
    record.keepalive_thread =
        thread_start([r](std::stop_token stop) { keepalive_loop(r, stop); }, "dvr keepalive");
  }
  if (record.keepalive_thread) return true;
  thread_stop(record.keepalive_thread);
  thread_stop(record.exception_thread);
  thread_stop(record.recv_thread);
  return false;
}

std::unique_ptr<Thread> dvr_start_main_thread(std::shared_ptr<EventBox> events) {
  if (!events) return nullptr;
  return thread_start([events](std::stop_token stop) { main_loop(events, stop); }, "dvr main");
}

std::unique_ptr<Thread> dvr_start_listen_thread() {
  return thread_start([](std::stop_token stop) { listen_loop(stop); }, "dvr session listen");
}

}  // namespace sol
