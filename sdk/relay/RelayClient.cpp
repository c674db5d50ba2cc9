/*
 * Holds one session to a relay server and runs queries and one-way sends over it. A caller copies
 * the current link, sends on its session and, for a query, waits on the link's answer queue, which
 * the input thread fills from that same session. The input thread also counts silence and reports
 * a lost link to the mailbox of the message thread, which ends the link and connects again on its
 * next pass. The state these threads share lives in one Client record behind `lock`, which is
 * released before anything that waits. A link is published there after its threads run and taken
 * out before they are stopped.
 */
#include "sdk/relay/RelayClient.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/DebugLog.h"
#include "sdk/frame/SdkState.h"
#include "sdk/util/EventBox.h"
#include "sdk/util/LittleEndian.h"
#include "sdk/util/Thread.h"
#include "sdk/util/TimeScale.h"
#include "sdk/util/Util.h"
#include "solbrin/NetDvr.h"

namespace sol {
namespace {

constexpr size_t kServerNameSize = 256;
constexpr int32_t kEventLinkLost = 1;  // client mailbox: {1, link number}

// One connection to the server: its session, the answer queue and the
// threads that read and keep it. Holders of a link (queries, its threads)
// keep it alive; a disconnect closes it.
struct Link {
  uint64_t number = 0;  // names the link in the link-lost event
  SessionHandle session = kNoSession;
  std::shared_ptr<PacketPool> pool;
  // Filled by the input thread and read by link_answer. Its nodes come from `pool` and must go
  // back there.
  std::unique_ptr<PacketQueue> answers;
  std::unique_ptr<Thread> input_thread;
  std::unique_ptr<Thread> keepalive_thread;
};

// The server record and the client's state. Made once and never destroyed.
struct Client {
  std::mutex lock;  // guards everything below but `exchange`
  bool configured = false;
  std::string name;  // at most kServerNameSize characters
  uint32_t server_ip = 0;
  // Null while disconnected. connect_server sets it last and disconnect_server moves it out first,
  // so a link found here was set up completely.
  std::shared_ptr<Link> link;
  // Counts up and is not reset, so a late event from link 1 cannot be mistaken for one about link
  // 2.
  uint64_t links_made = 0;
  // The library's own address and session as the server sees them, cached
  // by the first own-address query.
  bool own_known = false;
  RelayAddress own;
  std::shared_ptr<EventBox> messages;
  std::unique_ptr<Thread> message_thread;
  // One query to the server at a time.
  std::mutex exchange;
  // One connect at a time (the message thread and relay_set_server).
  std::mutex connecting;
};

// The static is initialised once even when threads race to the first call. As no destructor runs
// at exit, a thread still running then does not meet a destroyed mutex.
Client& client() {
  static auto* c = new Client;
  return *c;
}

// Holds the bare pointer, so the hooks record must outlive every thread that may use it. Users
// load it once into a local, so a swap cannot come between the null check and the call.
std::atomic<const RelayDeviceHooks*> g_hooks{nullptr};
std::atomic<bool> g_allow_connect{false};

// The copy lets the caller work without the lock. The link may be disconnected meanwhile, so a
// non-null result does not promise that its session is still open.
std::shared_ptr<Link> current_link() {
  std::lock_guard<std::mutex> guard(client().lock);
  return client().link;
}

// Reads both under one hold of the lock. A server can be configured without a link, namely after a
// failed connect or a lost link.
bool configured_with_link() {
  std::lock_guard<std::mutex> guard(client().lock);
  return client().configured && client().link;
}

// Yields -1 so that callers can return its result directly as their own failure.
int not_connected() {
  PLAT_INTERNAL_ERROR();
  set_last_error(NET_DVR_ERR_RELAY_NOT_CONNECTED);
  return -1;
}

// Without hooks the event is dropped. Callers pass buffers that die soon after the call, so the
// hook must copy the data before it returns.
void post_event(uint32_t message, const void* data, size_t size) {
  const RelayDeviceHooks* hooks = g_hooks.load();
  if (hooks != nullptr && hooks->post_event != nullptr) hooks->post_event(message, data, size);
}

void post_link_state(int32_t state) {
  ServerLinkState s{};
  {
    std::lock_guard<std::mutex> guard(client().lock);
    // The record starts zeroed, so a shorter name ends in zeros. A name that fills the field has
    // no terminator.
    std::memcpy(s.serverName, client().name.data(), std::min(client().name.size(), sizeof s.serverName));
  }
  s.state = state;
  // Posted after the lock is released, so the hook may call back into the client without
  // deadlocking.
  post_event(MSG_SERVER_LINK, &s, sizeof s);
}

// client send: the packet on the link's session, or -1 (error 15 without a
// link).
int link_send(const std::shared_ptr<Link>& link, const void* packet, size_t length) {
  if (!link) return not_connected();
  return session_send(link->session, packet, length);
}

// A partial send counts as a failure, just as -1 does, and the error set here replaces whatever
// the send left.
bool send_whole(const std::shared_ptr<Link>& link, const void* packet, size_t length) {
  if (link_send(link, packet, length) == static_cast<int>(length)) return true;
  set_last_error(NET_DVR_ERR_RELAY_SEND);
  return false;
}

// client answer: the next answer of the type, waiting up to the time; the
// bytes copied (the rest of the buffer zeroed), or -1 with last error 5.
// Packets of other types are passed over.
int link_answer(Link& link, uint16_t type, uint8_t* buffer, size_t capacity, int64_t wait_ms) {
  // Fixed once, before the loop, so packets passed over do not extend the wait: if one arrives
  // 2000 ms into an unscaled 3000 ms, 1000 ms remain for the right answer.
  const auto deadline = std::chrono::steady_clock::now() + scaled(wait_ms);
  for (;;) {
    QueueNode* node = link.answers->take_until(deadline);
    // A closed queue ends here too, so a query cut off by disconnect_server reports a timeout.
    if (node == nullptr) {
      set_last_error(NET_DVR_ERR_TIMEOUT);
      return -1;
    }
    const PacketBuffer& b = PacketPool::buffer(node);
    if (b.length > b.capacity) {
      PLAT_INTERNAL_ERROR();
      link.pool->give(node);
      continue;
    }
    // The type sits in bytes 2 and 3, so a packet under 4 bytes has none to compare.
    if (b.length < 4 || get_u16(b.data + 2) != type) {
      plat::debug_log("relay client: answer of type 0x%x passed over\n", b.length >= 4 ? get_u16(b.data + 2) : 0);
      link.pool->give(node);
      continue;
    }
    // A longer answer is cut to the caller's buffer, and the result counts the bytes copied, not
    // those received.
    const size_t n = std::min<size_t>(b.length, capacity);
    std::memcpy(buffer, b.data, n);
    std::memset(buffer + n, 0, capacity - n);
    // Each path that took a node gives it back. A node kept here would be one buffer fewer for the
    // input thread to read into.
    link.pool->give(node);
    return static_cast<int>(n);
  }
}

// Sends a query and waits for its answer (one query at a time; answers
// left from earlier queries are dropped first).
int link_exchange(const std::shared_ptr<Link>& link, const void* packet, size_t length, uint16_t answer_type,
                  uint8_t* answer, size_t capacity) {
  // Held through the send and the wait. Otherwise a second query's drain could discard the answer
  // the first one is waiting for.
  std::lock_guard<std::mutex> one(client().exchange);
  // Must come before the send, because the answer may be queued as soon as the packet is out.
  link->answers->drain();
  if (!send_whole(link, packet, length)) return -1;
  return link_answer(*link, answer_type, answer, capacity, kRelayAnswerWaitMs);
}

// ---- Threads --------------------------------------------------------------------------

void post_link_lost(uint64_t number) {
  // The input thread reports the loss instead of ending the link, because disconnect_server stops
  // the input thread. Without a mailbox, which exists between relay_client_start and
  // relay_client_stop, the link stays in place.
  std::shared_ptr<EventBox> box;
  std::string name;
  {
    std::lock_guard<std::mutex> guard(client().lock);
    box = client().messages;
    name = client().name;
  }
  plat::debug_log("lost connection to [%s]\n", name.c_str());
  if (box) box->post(EventMessage{kEventLinkLost, {static_cast<intptr_t>(number)}});
}

// A forwarded transparent packet for a relayed record: true when the
// device layer took the buffer.
bool take_transparent(QueueNode* node) {
  const PacketBuffer& b = PacketPool::buffer(node);
  // The header size is checked first so that the unsigned subtraction cannot wrap. A 30-byte
  // packet leaves 30 - 18 = 12 bytes, so an inner length of 12 passes and 13 is refused. Spare
  // bytes after the inner packet are accepted.
  if (b.length < kRelayTransparentHeader ||
      b.length - kRelayTransparentHeader < get_u32(b.data + 14)) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  const RelayDeviceHooks* hooks = g_hooks.load();
  // The hook takes the destination first, while the wire carries the source first (at 6) and the
  // destination second (at 10).
  if (hooks != nullptr && hooks->route_transparent != nullptr &&
      hooks->route_transparent(get_u32(b.data + 10), get_u32(b.data + 6), node)) {
    return true;
  }
  plat::debug_log("got an unknown transparent packet\n");
  return false;
}

// The input thread: reads the server session, routes what comes and keeps
// the liveness count (unscaled ms, one read a step; reads wait a scaled
// 1000 ms).
void input_loop(Link* link, std::stop_token stop) {
  // Thirty silent reads bring 30000 down to 0, which still passes. The thirty-first makes it -1000
  // and reports the loss.
  int32_t liveness = kRelayLivenessMs;
  // The buffer this thread owns. It is reused for the next read unless the answer queue or the
  // device layer took it; then it is set to null, so that it is neither overwritten nor given back
  // twice.
  QueueNode* held = nullptr;
  while (!stop.stop_requested()) {
    if (held == nullptr &&
        (held = link->pool->take_until(std::chrono::steady_clock::now() + scaled(kRelayReadMs), stop)) == nullptr) {
      if (!stop.stop_requested()) PLAT_INTERNAL_ERROR();  // no buffer free
      continue;
    }
    PacketBuffer& b = PacketPool::buffer(held);
    const int n = session_recv(link->session, b.data, b.capacity, kRelayReadMs, stop);
    // Checked before the result is judged, so a read cut short by a stop is not counted as
    // silence.
    if (stop.stop_requested()) break;
    // Six bytes are the command header: the mark, the type and the length. Anything shorter, a
    // failed read included, counts as silence, while any longer packet, even an unknown one,
    // restores the full count.
    if (n < 6) {
      liveness -= static_cast<int32_t>(kRelayReadMs);
    } else {
      liveness = kRelayLivenessMs;
      b.length = static_cast<uint32_t>(n);
      if (b.data[0] == 'u' && b.data[1] == 'b') {
        const uint16_t type = get_u16(b.data + 2);
        if (type == kRelayOnlineList) {
          std::vector<uint8_t> notice(NET_DVR_NOTICE_SIZE, 0);
          // The payload after the header is cut or zero-padded to the fixed notice size. The check
          // for 6 bytes above keeps the subtraction from wrapping.
          std::memcpy(notice.data(), b.data + 6, std::min<size_t>(b.length - 6, notice.size()));
          post_event(MSG_SERVER_NOTICE, notice.data(), notice.size());
        } else if (type != kRelayServerKeepalive) {
          plat::debug_log("server_input_thread: got a cmd packet\n");
          link->answers->put(held);  // a closed queue gives it back
          held = nullptr;
        }
      } else if (b.data[0] == 'q' && b.data[1] == 'T' && b.data[2] == 0xFF && b.data[3] == 0xFF) {
        if (take_transparent(held)) held = nullptr;
      }
    }
    if (liveness < 0) {
      post_link_lost(link->number);
      // The loop runs on until it is stopped, so the count starts afresh. Without this, every
      // further silent read would post another event.
      liveness = kRelayLivenessMs;
    }
  }
  link->pool->give(held);
}

// The packet does not change, so it is built once. The first one goes out at once, before any
// wait. Send results are ignored, since a dead link is noticed by the input thread's count.
void keepalive_loop(Link* link, std::stop_token stop) {
  const auto packet = encode_relay_keepalive(own_device_id());
  while (!stop.stop_requested()) {
    session_send(link->session, packet.data(), packet.size());
    if (!sleep_ms(kRelayKeepaliveMs, stop)) break;
  }
}

// ---- Connect and disconnect -------------------------------------------------------------

bool resolve(const std::string& name, uint32_t* ip) {
  in_addr a{};
  // A dotted address needs no name lookup. Both ways yield the address in network order.
  if (inet_pton(AF_INET, name.c_str(), &a) == 1) {
    *ip = a.s_addr;
    return true;
  }
  addrinfo hints{};
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid. The first
  // address found is used.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *ip = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(found);
  return true;
}

// connect: -1 at once unless a test allowed it; else a session to the
// server on the SDK port and the link's threads.
int connect_server() {
  if (!g_allow_connect.load()) return -1;
  // Held to the end, so a second caller waits, then finds the link made by the first and returns
  // -1 instead of opening another session.
  std::lock_guard<std::mutex> one(client().connecting);
  std::string name;
  {
    std::lock_guard<std::mutex> guard(client().lock);
    if (!client().configured || client().link) return -1;
    // Copied so that the name lookup and the session connect, which can block, run without `lock`.
    name = client().name;
  }
  const RelayDeviceHooks* hooks = g_hooks.load();
  auto pool = hooks != nullptr && hooks->pool != nullptr ? hooks->pool() : nullptr;
  uint32_t ip = 0;
  if (!pool || !resolve(name, &ip)) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  auto link = std::make_shared<Link>();
  link->pool = pool;
  link->answers = PacketQueue::create(pool);
  if (!link->answers) return -1;
  link->session = session_connect(NetAddress{ip, sdk_port()});
  if (link->session == kNoSession) {
    plat::debug_log("relay client: no answer from [%s]\n", name.c_str());
    return -1;
  }
  {
    std::lock_guard<std::mutex> guard(client().lock);
    // Set before the threads start, because the input thread reads the number when it reports a
    // loss.
    link->number = ++client().links_made;
  }
  Link* raw = link.get();  // the threads end before the link does
  // The threads get a bare pointer because the link owns them. A shared_ptr in their closures
  // would form a cycle that keeps the link alive for good.
  link->input_thread = thread_start([raw](std::stop_token stop) { input_loop(raw, stop); }, "relay input");
  if (link->input_thread) {
    link->keepalive_thread =
        thread_start([raw](std::stop_token stop) { keepalive_loop(raw, stop); }, "relay keepalive");
  }
  // Null in both failure cases, since the keepalive thread is tried only once the input thread
  // runs.
  if (!link->keepalive_thread) {
    thread_stop(link->input_thread);
    session_close(link->session);
    return -1;
  }
  // Published only now, so a query cannot find a link that has no thread reading its answers.
  std::lock_guard<std::mutex> guard(client().lock);
  client().server_ip = ip;
  client().link = std::move(link);
  return 0;
}

void disconnect_server() {
  std::shared_ptr<Link> link;
  {
    std::lock_guard<std::mutex> guard(client().lock);
    // Moving the link out under the lock lets just one caller tear it down; a second finds null
    // and returns. The lock must be free before the threads are stopped, because the input thread
    // takes it in post_link_lost.
    link = std::move(client().link);
    if (link) plat::debug_log("disconnect from server [%s]\n", client().name.c_str());
  }
  if (!link) return;
  link->answers->close();  // a query waiting for an answer returns
  thread_stop(link->keepalive_thread);
  thread_stop(link->input_thread);
  // Closed last, as both threads use the session until they have ended.
  session_close(link->session);
}

// The message thread: connects while a server is configured and no link
// runs, and ends a link that was lost.
void message_loop(const std::shared_ptr<EventBox>& box, std::stop_token stop) {
  while (!stop.stop_requested()) {
    bool connect = false;
    {
      std::lock_guard<std::mutex> guard(client().lock);
      connect = client().configured && !client().link;
    }
    // The connected event is posted for links made here, not for one made by relay_set_server.
    // After a failure the wait below spaces out the attempts.
    if (connect && connect_server() == 0) post_link_state(1);
    EventMessage e;
    if (box->wait(&e, kRelayMessageWaitMs, stop) != 0 || e.code != kEventLinkLost) continue;
    // A link can report its loss more than once. If link 1 posted twice, the first event ends it
    // and link 2 may follow; the second still carries 1, does not match, and leaves link 2 alone.
    const auto link = current_link();
    if (!link || link->number != static_cast<uint64_t>(e.value[0])) continue;  // an earlier link's
    disconnect_server();
    post_link_state(0);
  }
}

}  // namespace

// ---- Wire formats ---------------------------------------------------------------------

std::array<uint8_t, kRelayAddressQuerySize> encode_relay_address_query(const uint8_t* device_id) {
  std::array<uint8_t, kRelayAddressQuerySize> p{'u', 'b'};
  put_u16(p.data() + 2, kRelayAddressQuery);
  // The length field leaves out the 6-byte header: 12 - 6 = 6.
  put_u16(p.data() + 4, 6);
  std::memcpy(p.data() + 6, device_id, 6);
  return p;
}

std::vector<uint8_t> encode_relay_registration(const uint8_t (*ids)[6], size_t count) {
  // An empty result means refusal. Zero ids are not refused and give a packet of 8 bytes.
  if (count > kRelayRegistrationMaxIds) return {};
  std::vector<uint8_t> p(8 + 6 * count, 0);
  p[0] = 'u';
  p[1] = 'b';
  put_u16(p.data() + 2, kRelayRegistration);
  // The length covers the count field and the ids. Two ids make a packet of 8 + 12 = 20 bytes with
  // a length of 14.
  put_u16(p.data() + 4, static_cast<uint16_t>(2 + 6 * count));
  put_u16(p.data() + 6, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) std::memcpy(p.data() + 8 + 6 * i, ids[i], 6);
  return p;
}

std::array<uint8_t, kRelayKeepaliveSize> encode_relay_keepalive(const std::array<uint8_t, 6>& own_id) {
  std::array<uint8_t, kRelayKeepaliveSize> p{'u', 'b'};
  put_u16(p.data() + 2, kRelayKeepalive);
  put_u16(p.data() + 4, kRelayKeepaliveLength);
  p[kRelayKeepaliveKindOffset] = 2;
  std::memcpy(p.data() + kRelayKeepaliveIdOffset, own_id.data(), own_id.size());
  return p;
}

std::vector<uint8_t> encode_relay_transparent(uint32_t source, uint32_t destination, const void* inner,
                                              size_t length) {
  // Subtracting from the constant avoids an overflow that adding to `length` could cause. The
  // longest inner packet is 1024 - 18 = 1006 bytes. Success gives at least the 18-byte header, so
  // empty can only mean failure.
  if (length > kRelayTransparentMax - kRelayTransparentHeader || (inner == nullptr && length > 0)) return {};
  std::vector<uint8_t> p(kRelayTransparentHeader + length);
  p[0] = 'q';
  p[1] = 'T';
  p[2] = 0xFF;
  p[3] = 0xFF;
  put_u16(p.data() + 4, kRelayTransparentType);
  put_u32(p.data() + 6, source);
  put_u32(p.data() + 10, destination);
  put_u32(p.data() + 14, static_cast<uint32_t>(length));
  if (length > 0) std::memcpy(p.data() + kRelayTransparentHeader, inner, length);
  return p;
}

// ---- The client ---------------------------------------------------------------------

void relay_set_device_hooks(const RelayDeviceHooks* hooks) { g_hooks.store(hooks); }

void relay_client_start() {
  std::lock_guard<std::mutex> guard(client().lock);
  // A second call does nothing while a thread exists. If the thread could not be started, the
  // mailbox is dropped below and a later call can try again.
  if (client().message_thread) return;
  auto box = std::shared_ptr<EventBox>(EventBox::create());
  if (!box) return;
  client().messages = box;
  client().message_thread =
      thread_start([box](std::stop_token stop) { message_loop(box, stop); }, "relay message");
  if (!client().message_thread) client().messages.reset();
}

void relay_client_stop() {
  std::unique_ptr<Thread> thread;
  {
    std::lock_guard<std::mutex> guard(client().lock);
    // Taken out under the lock but stopped without it, because the message thread needs the lock
    // to finish its pass.
    thread = std::move(client().message_thread);
  }
  thread_stop(thread);  // before the link ends, so that it connects no more
  disconnect_server();
  std::lock_guard<std::mutex> guard(client().lock);
  client().messages.reset();
  // Lets relay_set_server accept a server again. The cached own address goes too, as it is what
  // the server just left had reported. Hooks and the connect permission stay.
  client().configured = false;
  client().name.clear();
  client().own_known = false;
  client().own = RelayAddress{};
}

int relay_set_server(const char* name) {
  {
    std::lock_guard<std::mutex> guard(client().lock);
    if (client().configured || name == nullptr) {
      PLAT_INTERNAL_ERROR();
      return -1;
    }
    // Stays set when the connect fails, so the message thread can keep trying. Another call is
    // then refused until relay_client_stop.
    client().configured = true;
    // At most 256 bytes are read, so a longer name is cut and one that fills the limit needs no
    // terminator.
    client().name.assign(name, strnlen(name, kServerNameSize));
  }
  return connect_server();
}

void relay_allow_connect(bool allow) { g_allow_connect.store(allow); }

bool relay_connected() { return current_link() != nullptr; }

SessionHandle relay_server_session() {
  const auto link = current_link();
  return link ? link->session : kNoSession;
}

int client_get_user_info(const uint8_t* device_id, RelayAddress* out) {
  const auto link = current_link();
  if (!link) return not_connected();
  if (device_id == nullptr || out == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  const auto query = encode_relay_address_query(device_id);
  uint8_t answer[kRelayAddressAnswerSize];
  if (link_exchange(link, query.data(), query.size(), kRelayAddressAnswer, answer, sizeof answer) < 0) return -1;
  if (answer[6] != 0) {
    set_last_error(NET_DVR_ERR_RELAY_ADDRESS);
    return -1;
  }
  // On a little-endian machine this keeps the wire's byte order in memory, so the address stays in
  // network order and the log can print it byte by byte: C0 A8 01 05 shows as 192.168.1.5.
  out->ip = get_u32(answer + 8);
  out->port = static_cast<uint16_t>(get_u32(answer + 12));
  out->session = get_u32(answer + 16);
  const auto* ip = reinterpret_cast<const uint8_t*>(&out->ip);
  plat::debug_log("client_get_user_info: get dvr ip:[%d.%d.%d.%d], port:[%d]\n", ip[0], ip[1], ip[2], ip[3],
                  out->port);
  return 0;
}

int connect_to_dvr_p2p(const uint8_t* device_id, P2pResult* out) {
  if (device_id != nullptr) {
    plat::debug_log("connect_to_dvr_p2p, dvr id:[0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x]---->\n", device_id[0],
                    device_id[1], device_id[2], device_id[3], device_id[4], device_id[5]);
  }
  // Checked before the arguments, so without a link even a null argument reports "not connected".
  if (!configured_with_link()) return not_connected();
  if (device_id == nullptr || out == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  plat::debug_log("requiring dvr ip and port...\n");
  RelayAddress dvr;
  if (client_get_user_info(device_id, &dvr) != 0) return -1;
  // Filled in before the session is tried, so when that step fails the caller has the address but
  // `out->session` is untouched.
  out->ip = dvr.ip;
  out->port = dvr.port;
  out->dvr_session_on_server = dvr.session;
  // Fetched again because the link may have ended while the query waited.
  const SessionHandle server = relay_server_session();
  if (server == kNoSession) return not_connected();
  const SessionHandle s = session_relayConnect(device_id, RelayPath{dvr.ip, dvr.port, server});
  if (s == kNoSession) return -1;
  plat::debug_log("connect to DVR successfully, p2p our side\n");
  out->session = s;
  return 0;
}

int relay_dvr_address(const uint8_t* device_id, P2pResult* out) {
  if (!configured_with_link()) return not_connected();
  if (device_id == nullptr || out == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  RelayAddress dvr;
  if (client_get_user_info(device_id, &dvr) != 0) return -1;
  out->ip = dvr.ip;
  out->port = dvr.port;
  out->dvr_session_on_server = dvr.session;
  RelayAddress own;
  bool known;
  {
    std::lock_guard<std::mutex> guard(client().lock);
    known = client().own_known;
    own = client().own;
  }
  // Asked without holding `lock`, since client_get_user_info takes that mutex itself and may wait
  // for seconds. Two first callers may both ask, and each stores its result. Later calls need one
  // exchange instead of two.
  if (!known) {
    const DeviceId id = own_device_id();
    plat::debug_log("geting self ip and port, self id:[0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x]\n", id[0], id[1], id[2],
                    id[3], id[4], id[5]);
    if (client_get_user_info(id.data(), &own) != 0) {
      plat::debug_log("can't get self information\n");
      return -1;
    }
    std::lock_guard<std::mutex> guard(client().lock);
    client().own_known = true;
    client().own = own;
    const auto* ip = reinterpret_cast<const uint8_t*>(&own.ip);
    plat::debug_log("self ip:port [%d.%d.%d.%d:%d], session:[0x%x]\n", ip[0], ip[1], ip[2], ip[3], own.port,
                    own.session);
  }
  out->own_ip = own.ip;
  out->own_port = own.port;
  out->own_server_session = own.session;
  return 0;
}

int client_send_transparent_pkt(uint32_t destination, uint32_t source, const void* packet, size_t length) {
  plat::debug_log("client_send_transparent_pkt: src[0x%x], dest[0x%x]\n", source, destination);
  return relay_send_command(source, destination, packet, length);
}

int relay_send_command(uint32_t own_server_session, uint32_t dvr_session_on_server, const void* packet,
                       size_t length) {
  const auto link = current_link();
  if (!link) return not_connected();
  const std::vector<uint8_t> wrapped = encode_relay_transparent(own_server_session, dvr_session_on_server, packet,
                                                                length);
  if (wrapped.empty()) {
    PLAT_INTERNAL_ERROR();
    set_last_error(NET_DVR_ERR_GENERAL);
    return -1;
  }
  // No answer is awaited, so this does not take `exchange`. The count returned includes the
  // wrapping: a 40-byte command gives 58.
  const int sent = link_send(link, wrapped.data(), wrapped.size());
  if (sent != static_cast<int>(wrapped.size())) {
    set_last_error(NET_DVR_ERR_RELAY_SEND);
    return -1;
  }
  return sent;
}

}  // namespace sol

using namespace sol;

// The relay server's address is not taken from here: nothing configures one.
extern "C" int32_t NET_DVR_Add_Server(const char*) { return 0; }

extern "C" int32_t NET_DVR_Add_Dvr_list(const uint8_t (*ids)[6], int32_t count) {
  const auto link = current_link();
  if (!configured_with_link() || !link) {
    PLAT_INTERNAL_ERROR();  // no relay server is configured
    return -1;
  }
  // Compared as signed, so a negative count falls through to the next check instead of turning
  // into a huge unsigned one.
  if (count > static_cast<int32_t>(kRelayRegistrationMaxIds)) {
    set_last_error(NET_DVR_ERR_TOO_MANY_IDS);
    return -1;
  }
  // Makes the cast to size_t below sound. A count of 0 passes, even with null ids, and sends a
  // registration without ids.
  if (count < 0 || (ids == nullptr && count > 0)) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  const std::vector<uint8_t> packet = encode_relay_registration(ids, static_cast<size_t>(count));
  // Room for the 6-byte header and the status byte; the rest of a longer answer is cut off.
  uint8_t answer[7];
  if (link_exchange(link, packet.data(), packet.size(), kRelayRegistrationAnswer, answer, sizeof answer) < 0) {
    return -1;
  }
  if (answer[6] != 0) {
    set_last_error(NET_DVR_ERR_TIMEOUT);  // refused
    return -1;
  }
  return 0;
}
