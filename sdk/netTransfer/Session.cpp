#include "sdk/netTransfer/Session.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <random>
#include <utility>

#include "platform/DebugLog.h"
#include "platform/Immortal.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/frame/SdkState.h"
#include "sdk/netTransfer/NetKinds.h"
#include "sdk/netTransfer/Udp.h"
#include "sdk/util/EventBox.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/PacketPool.h"
#include "sdk/util/Thread.h"

namespace sol {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kMagic[4] = {'u', 'b', 's', 's'};

enum SessionState : int {
  kStateNew = 0,
  kStateConnecting = 1,       // waiting for the accept (type 2)
  kStateOpen = 2,
  kStateRelayConnecting = 3,  // waiting for the recorder's peer-ready (type 6)
};

// Received chunks are buffers of a PacketPool of kChunkCount, so receiving
// never allocates; sessions hold the pool, so it lives until the last chunk
// can no longer come back.
static_assert(kChunkSize == kPacketBufferSize);

// ---- Sessions ------------------------------------------------------------------

struct Session {
  SessionHandle handle = kNoSession;  // set by the table before it is listed
  bool incoming = false;              // opened by a peer's connect request
  std::shared_ptr<NetTransport> transport;
  std::unique_ptr<EventBox> events;       // accept and peer-ready events
  std::unique_ptr<PacketQueue> received;  // chunks, oldest first; holds the pool

  std::mutex taker_lock;  // held while the taker is asked, and to change it
  SessionDataTaker taker;

  std::mutex lock;  // guards the fields below
  int state = kStateNew;
  NetAddress peer;
  SessionHandle peer_handle = kNoSession;
  bool closed = false;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { close(); }

  // Gives every queued chunk back and refuses further ones; wakes a waiting
  // receive.
  void close() {
    {
      std::lock_guard<std::mutex> guard(lock);
      closed = true;
    }
    if (received) received->close();
  }

  std::pair<NetAddress, SessionHandle> peer_snapshot() {
    std::lock_guard<std::mutex> guard(lock);
    return {peer, peer_handle};
  }

  // An accept from the peer the connect request went to opens a connecting
  // session once.
  bool take_accept(const NetAddress& from, SessionHandle sender) {
    std::lock_guard<std::mutex> guard(lock);
    if (closed || state != kStateConnecting || !(from == peer)) return false;
    state = kStateOpen;
    peer_handle = sender;
    return true;
  }

  // A recorder's peer-ready opens a session connecting through a relay
  // server; its datagrams come from where this one came from.
  bool take_peer_ready(const NetAddress& from, SessionHandle sender) {
    std::lock_guard<std::mutex> guard(lock);
    if (closed || state != kStateRelayConnecting) return false;
    state = kStateOpen;
    peer = from;
    peer_handle = sender;
    return true;
  }

  enum class Queued { kYes, kNotFromPeer, kPoolEmpty };

  // Queues one datagram's payload (at most kChunkSize bytes) as a chunk. A
  // chunk that meets a queue closed meanwhile goes back to the pool.
  Queued queue_data(const NetAddress& from, const uint8_t* payload, size_t length) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (closed || !(from == peer)) return Queued::kNotFromPeer;
    }
    {
      std::lock_guard<std::mutex> guard(taker_lock);
      if (taker.take != nullptr && taker.take(taker.context, payload, length)) return Queued::kYes;
    }
    QueueNode* node = received->pool().take();
    if (node == nullptr) return Queued::kPoolEmpty;
    PacketBuffer& c = PacketPool::buffer(node);
    c.length = static_cast<uint32_t>(std::min<size_t>(length, c.capacity));
    if (c.length > 0) std::memcpy(c.data, payload, c.length);
    return received->put(node) ? Queued::kYes : Queued::kNotFromPeer;
  }
};

uint32_t random_u32() {
  uint32_t value;
  if (getrandom(&value, sizeof value, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof value)) return value;
  static std::mt19937 fallback(static_cast<uint32_t>(Clock::now().time_since_epoch().count()));
  return fallback();  // called under the table's lock
}

// The table of live sessions by handle.
class SessionTable {
 public:
  // Lists a session under a fresh random handle and returns it; kNoSession
  // when the table is full, or, for a session a peer opened, when peers (or
  // peers at that IPv4 address) already hold their share.
  SessionHandle add(const std::shared_ptr<Session>& session) {
    std::lock_guard<std::mutex> guard(lock_);
    if (session->incoming) {
      if (incoming_ >= kPeerSessionLimit) return kNoSession;
      const uint32_t ip = session->peer_snapshot().first.ip;
      const auto same_address = std::count_if(slots_.begin(), slots_.end(), [&](const auto& s) {
        return s && s->incoming && s->peer_snapshot().first.ip == ip;
      });
      if (static_cast<size_t>(same_address) >= kPeerSessionsPerAddress) return kNoSession;
    }
    auto free_slot = std::find(slots_.begin(), slots_.end(), nullptr);
    if (free_slot == slots_.end()) return kNoSession;
    SessionHandle handle;
    do {
      handle = random_u32();
    } while (handle == kNoSession || handle == kBroadcastSession || find_locked(handle) != nullptr);
    session->handle = handle;
    *free_slot = session;
    if (session->incoming) ++incoming_;
    return handle;
  }

  std::shared_ptr<Session> find(SessionHandle handle) const {
    if (handle == kNoSession || handle == kBroadcastSession) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    return find_locked(handle);
  }

  // The session a peer opened from this address with this handle of its own.
  std::shared_ptr<Session> find_incoming(const NetAddress& from, SessionHandle peer_handle) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& s : slots_) {
      if (s && s->incoming && s->peer_snapshot() == std::pair{from, peer_handle}) return s;
    }
    return nullptr;
  }

  std::shared_ptr<Session> remove(SessionHandle handle) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& s : slots_) {
      if (s && s->handle == handle) {
        if (s->incoming) --incoming_;
        return std::exchange(s, nullptr);
      }
    }
    return nullptr;
  }

  std::vector<std::shared_ptr<Session>> take_all() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::shared_ptr<Session>> all;
    for (auto& s : slots_) {
      if (s) all.push_back(std::exchange(s, nullptr));
    }
    incoming_ = 0;
    return all;
  }

  std::vector<SessionHandle> handles() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<SessionHandle> out;
    for (const auto& s : slots_) {
      if (s) out.push_back(s->handle);
    }
    return out;
  }

 private:
  std::shared_ptr<Session> find_locked(SessionHandle handle) const {
    for (const auto& s : slots_) {
      if (s && s->handle == handle) return s;
    }
    return nullptr;
  }

  mutable std::mutex lock_;
  std::array<std::shared_ptr<Session>, kSessionTableSize> slots_;
  size_t incoming_ = 0;  // listed sessions that peers opened
};

// ---- Transport state ------------------------------------------------------------

struct TransportState {
  UdpSocket broadcast;
  std::unique_ptr<EventBox> listen_box;
  std::shared_ptr<NetTransport> udp;
  std::shared_ptr<PacketPool> pool;  // the chunks
  SessionTable table;
  std::unique_ptr<Thread> receiver;

  ~TransportState() { stop(); }

  // Stops the receive thread and closes every session.
  void stop() {
    thread_stop(receiver);
    for (auto& s : table.take_all()) s->close();
  }
};

std::mutex g_lifecycle;   // serialises transport_init and transport_term
std::mutex g_state_lock;  // guards g_state
plat::Immortal<std::shared_ptr<TransportState>> g_state_slot;  // see Immortal.h
std::shared_ptr<TransportState>& g_state = *g_state_slot;
std::atomic<RawPacketHandler> g_raw_handler{nullptr};

std::shared_ptr<TransportState> current() {
  std::lock_guard<std::mutex> guard(g_state_lock);
  return g_state;
}

bool send_header(NetTransport& transport, const NetAddress& to, const SessionHeader& header) {
  uint8_t bytes[kSessionHeaderSize];
  encode_session_header(header, bytes);
  return transport.send_to(bytes, sizeof bytes, to) == static_cast<int>(sizeof bytes);
}

std::shared_ptr<Session> make_session(const TransportState& st, const NetAddress& peer, int state, bool incoming,
                                      SessionHandle peer_handle) {
  try {
    auto s = std::make_shared<Session>();
    s->incoming = incoming;
    s->transport = st.udp;
    s->state = state;
    s->peer = peer;
    s->peer_handle = peer_handle;
    s->events = EventBox::create();
    s->received = PacketQueue::create(st.pool);
    if (!s->events || !s->received) throw std::bad_alloc();
    return s;
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
}

// A session of our own (connect or relay connect), listed; null when it
// cannot be made or the table is full.
std::shared_ptr<Session> open_session(TransportState& st, const NetAddress& peer, int state) {
  auto s = make_session(st, peer, state, false, kNoSession);
  if (s && st.table.add(s) == kNoSession) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  return s;
}

void close_session(TransportState& st, SessionHandle handle) {
  if (auto s = st.table.remove(handle)) s->close();
}

void call_raw_handler(const uint8_t* data, size_t size, const NetAddress& from) {
  if (RawPacketHandler handler = g_raw_handler.load()) {
    const NetAddress sender = from;
    handler(nullptr, data, static_cast<int>(size), &sender);
  }
}

// A peer opens a session: tell the listener about a new one and answer with
// the session the peer gets (or already has). A new session that the listen
// mailbox cannot take is closed unanswered, so that no session is left that
// nobody knows of.
void answer_connect(TransportState& st, const SessionHeader& request, const NetAddress& from) {
  SessionHandle handle = kNoSession;
  if (auto existing = st.table.find_incoming(from, request.sender)) {
    handle = existing->handle;
  } else {
    auto s = make_session(st, from, kStateOpen, true, request.sender);
    if (!s || (handle = st.table.add(s)) == kNoSession) {
      PLAT_INTERNAL_ERROR();  // table full: the request goes unanswered
      return;
    }
    const EventMessage event{SESSION_CMD_NEW_CONNECTION, {handle, static_cast<intptr_t>(from.ip), from.port}};
    if (!st.listen_box->post(event)) {
      close_session(st, handle);
      return;
    }
  }
  send_header(*st.udp, from, SessionHeader{handle, request.sender, 0, kSessionAccept});
}

void dispatch_session_datagram(TransportState& st, const uint8_t* data, size_t size, const NetAddress& from) {
  SessionHeader h;
  if (!decode_session_header(data, size, &h) || size < kSessionHeaderSize + h.length) {
    PLAT_INTERNAL_ERROR();
    return;
  }
  const uint8_t* payload = data + kSessionHeaderSize;
  switch (h.type) {
    case kSessionConnect:
      answer_connect(st, h, from);
      return;
    case kSessionAccept: {
      auto s = st.table.find(h.receiver);
      if (s && s->take_accept(from, h.sender)) {
        s->events->post(EventMessage{kSessionEventAccept, {1, h.sender}});
      } else {
        PLAT_INTERNAL_ERROR();
      }
      return;
    }
    case kSessionData: {
      if (h.receiver == kBroadcastSession) {
        call_raw_handler(payload, h.length, from);
        return;
      }
      auto s = st.table.find(h.receiver);
      if (!s || s->queue_data(from, payload, h.length) != Session::Queued::kYes) PLAT_INTERNAL_ERROR();
      return;
    }
    case kSessionHolePunch:
      return;
    case kSessionPeerReady: {
      auto s = st.table.find(h.receiver);
      if (s && s->take_peer_ready(from, h.sender)) {
        s->events->post(EventMessage{kSessionEventPeerReady, {h.sender, static_cast<intptr_t>(from.ip), from.port}});
      } else {
        PLAT_INTERNAL_ERROR();
      }
      return;
    }
    default:
      PLAT_INTERNAL_ERROR();
      return;
  }
}

void dispatch(TransportState& st, const uint8_t* data, size_t size, const NetAddress& from) {
  if (size >= sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0) {
    dispatch_session_datagram(st, data, size, from);
  } else if (size > 6 && data[0] == 'u' && data[1] == 'b') {
    // A bare command packet: announcements go to the raw-packet handler; the
    // rest would belong to a session that speaks without headers, and there
    // is none.
    if (get_u16(data + 2) == kAnnouncementType) call_raw_handler(data, size, from);
  }
  // Anything else is dropped.
}

// Reads up to kReceiveBatch datagrams a system call and dispatches them in
// the order they came.
void receive_loop(TransportState* st, std::stop_token stop) {
  std::vector<uint8_t> buffers(kReceiveBatch * kSessionMaxDatagram);
  std::array<NetDatagram, kReceiveBatch> batch;
  for (size_t i = 0; i < kReceiveBatch; ++i) {
    batch[i] = NetDatagram{&buffers[i * kSessionMaxDatagram], kSessionMaxDatagram, 0, {}};
  }
  while (!stop.stop_requested()) {
    const int n = st->udp->receive_many(batch.data(), batch.size(), kReceiveWaitMs, stop);
    for (int i = 0; i < n; ++i) {
      const NetDatagram& d = batch[static_cast<size_t>(i)];
      if (d.length > 0) dispatch(*st, static_cast<const uint8_t*>(d.buffer), static_cast<size_t>(d.length), d.from);
    }
  }
}

bool open_broadcast_socket(UdpSocket& socket, uint32_t bind_address) {
  for (int i = 0; i < kBroadcastPortCount; ++i) {
    if (socket.open(bind_address, static_cast<uint16_t>(kBroadcastFirstPort + i), true)) return true;
  }
  return false;
}

// The session behind a handle of the running transport, else null.
std::shared_ptr<Session> lookup(SessionHandle handle) {
  auto st = current();
  return st ? st->table.find(handle) : nullptr;
}

}  // namespace

// ---- Wire format ------------------------------------------------------------------

void encode_session_header(const SessionHeader& header, uint8_t* out) {
  std::memcpy(out, kMagic, sizeof kMagic);
  put_u32(out + 4, header.sender);
  put_u32(out + 8, header.receiver);
  put_u16(out + 12, header.length);
  out[14] = header.type;
  out[15] = 0;
}

bool decode_session_header(const uint8_t* data, size_t size, SessionHeader* out) {
  if (data == nullptr || size < kSessionHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
  out->sender = get_u32(data + 4);
  out->receiver = get_u32(data + 8);
  out->length = get_u16(data + 12);
  out->type = data[14];
  return true;
}

// ---- Transport -------------------------------------------------------------------

int transport_init(uint16_t port) {
  std::lock_guard<std::mutex> life(g_lifecycle);
  if (current()) return 0;
  g_raw_handler.store(nullptr);
  std::shared_ptr<TransportState> st;
  try {
    st = std::make_shared<TransportState>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  const NetSettings settings = net_settings();
  bool ok = open_broadcast_socket(st->broadcast, settings.bind_address) && (st->listen_box = EventBox::create());
  if (ok) {
    st->udp = net_create(NetParams{0, port, kNetKindUdp, kNetModeUnconnected, receive_buffer_setting()});
    st->pool = PacketPool::create(kChunkCount);
    ok = st->udp && st->pool;
  }
  if (ok) {
    TransportState* raw = st.get();  // the thread ends before the state does
    st->receiver = thread_start([raw](std::stop_token stop) { receive_loop(raw, stop); }, "session receive");
    ok = st->receiver != nullptr;
  }
  if (!ok) {
    plat::debug_log("session transport on port %u could not start\n", port);
    PLAT_INTERNAL_ERROR();
    return -1;  // the state undoes itself
  }
  std::lock_guard<std::mutex> guard(g_state_lock);
  g_state = std::move(st);
  return 0;
}

void transport_term() {
  std::lock_guard<std::mutex> life(g_lifecycle);
  std::shared_ptr<TransportState> st;
  {
    std::lock_guard<std::mutex> guard(g_state_lock);
    st = std::move(g_state);
  }
  if (!st) return;
  st->stop();
  // The socket, the pool and the mailbox go with the last holder.
}

bool transport_started() { return current() != nullptr; }

// ---- Sessions ----------------------------------------------------------------------

SessionHandle session_connect(const NetAddress& peer) {
  auto st = current();
  if (!st) {
    PLAT_INTERNAL_ERROR();
    return kNoSession;
  }
  auto s = open_session(*st, peer, kStateConnecting);
  if (!s) return kNoSession;
  EventMessage event;
  if (!send_header(*st->udp, peer, SessionHeader{s->handle, kNoSession, 0, kSessionConnect}) ||
      s->events->wait(&event, kConnectTimeoutMs) != 0) {
    close_session(*st, s->handle);
    return kNoSession;
  }
  if (event.code != kSessionEventAccept) {
    PLAT_INTERNAL_ERROR();
    close_session(*st, s->handle);
    return kNoSession;
  }
  return s->handle;
}

SessionHandle session_relayConnect(const uint8_t* device_id, const RelayPath& path) {
  auto st = current();
  if (!st || device_id == nullptr) {
    PLAT_INTERNAL_ERROR();
    return kNoSession;
  }
  const NetAddress recorder{path.ip, path.port};
  auto s = open_session(*st, recorder, kStateRelayConnecting);
  if (!s) return kNoSession;
  // The hole punch only opens the way through our own NAT; the recorder
  // ignores it.
  send_header(*st->udp, recorder, SessionHeader{s->handle, kNoSession, 0, kSessionHolePunch});

  uint8_t request[22] = {'u', 'b'};
  put_u16(request + 2, kRelayConnectType);
  put_u16(request + 4, 16);
  put_u32(request + 12, s->handle);
  std::memcpy(request + 16, device_id, 6);
  EventMessage event;
  if (session_send(path.server_session, request, sizeof request) != static_cast<int>(sizeof request) ||
      s->events->wait(&event, kRelayConnectTimeoutMs) != 0 || event.code != kSessionEventPeerReady) {
    PLAT_INTERNAL_ERROR();
    close_session(*st, s->handle);
    return kNoSession;
  }
  return s->handle;
}

int session_listen(NewSession* out, std::stop_token stop) {
  auto st = current();
  if (!st || out == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  EventMessage event;
  if (st->listen_box->wait(&event, kListenWaitMs, stop) != 0) return -1;
  if (event.code != SESSION_CMD_NEW_CONNECTION) return -1;
  out->session = static_cast<SessionHandle>(event.value[0]);
  out->ip = static_cast<uint32_t>(event.value[1]);
  out->port = static_cast<uint16_t>(event.value[2]);
  return 0;
}

int session_send(SessionHandle session, const void* data, size_t length) {
  auto s = lookup(session);
  if (!s || (data == nullptr && length > 0) || length > INT_MAX) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  const auto [peer, peer_handle] = s->peer_snapshot();
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint8_t datagram[kSessionMaxDatagram];
  size_t sent = 0;
  while (sent < length) {
    const size_t piece = std::min(kSessionMaxPayload, length - sent);
    encode_session_header(SessionHeader{session, peer_handle, static_cast<uint16_t>(piece), kSessionData}, datagram);
    std::memcpy(datagram + kSessionHeaderSize, bytes + sent, piece);
    if (s->transport->send_to(datagram, kSessionHeaderSize + piece, peer) < 0) {
      PLAT_INTERNAL_ERROR();
      break;
    }
    sent += piece;
  }
  return static_cast<int>(sent);
}

int session_recv(SessionHandle session, void* buffer, size_t size, uint32_t count, std::stop_token stop) {
  auto s = lookup(session);
  if (!s || (buffer == nullptr && size > 0)) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  QueueNode* node = s->received->take(int64_t{count}, stop);
  if (node == nullptr) return -1;
  const PacketBuffer& chunk = PacketPool::buffer(node);
  size_t n = chunk.length;
  if (n > size) {
    PLAT_INTERNAL_ERROR();  // the rest of the chunk is lost
    n = size;
  }
  if (n > 0) std::memcpy(buffer, chunk.data, n);
  s->received->pool().give(node);
  return static_cast<int>(n);
}

int session_setDataTaker(SessionHandle session, const SessionDataTaker& taker) {
  auto s = lookup(session);
  if (!s) {
    // A session closed already (or the transport stopped) asks no taker.
    if (taker.take != nullptr) PLAT_INTERNAL_ERROR();
    return -1;
  }
  std::lock_guard<std::mutex> guard(s->taker_lock);
  s->taker = taker.take != nullptr ? taker : SessionDataTaker{};
  return 0;
}

void session_close(SessionHandle session) {
  auto st = current();
  auto s = st ? st->table.remove(session) : nullptr;
  if (!s) {
    PLAT_INTERNAL_ERROR();
    return;
  }
  s->close();
}

int session_peerInfo(SessionHandle session, NetAddress* out) {
  auto s = lookup(session);
  if (!s || out == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  *out = s->peer_snapshot().first;
  return 0;
}

void session_broadcast(const void* payload, size_t length) {
  auto st = current();
  if (!st || length > kSessionMaxPayload || (payload == nullptr && length > 0)) {
    PLAT_INTERNAL_ERROR();
    return;
  }
  const NetAddress target{net_settings().broadcast_target, sdk_port()};
  uint8_t datagram[kSessionMaxDatagram];
  encode_session_header(
      SessionHeader{kBroadcastSession, kBroadcastSession, static_cast<uint16_t>(length), kSessionData}, datagram);
  if (length > 0) std::memcpy(datagram + kSessionHeaderSize, payload, length);
  if (st->broadcast.send_to(datagram, kSessionHeaderSize + length, &target) < 0) return;
  st->broadcast.send_to(payload, length, &target);
}

int session_setRawCallback(RawPacketHandler handler) {
  g_raw_handler.store(handler);
  return 0;
}

std::vector<SessionHandle> session_list() {
  auto st = current();
  return st ? st->table.handles() : std::vector<SessionHandle>{};
}

size_t session_free_chunks() {
  auto st = current();
  return st ? st->pool->free_count() : 0;
}

int transport_receive_buffer() {
  auto st = current();
  return st ? st->udp->receive_buffer() : -1;
}

uint32_t transport_dropped() {
  auto st = current();
  return st ? st->udp->dropped() : 0;
}

uint16_t transport_broadcast_port() {
  auto st = current();
  return st ? st->broadcast.local_port() : 0;
}

void transport_dispatch(const uint8_t* data, size_t size, const NetAddress& from) {
  auto st = current();
  if (st && data != nullptr) dispatch(*st, data, size, from);
}

}  // namespace sol
