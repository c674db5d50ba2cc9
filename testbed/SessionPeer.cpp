/*
 * Runs a UDP endpoint of the session layer, with one background thread that polls the sockets,
 * answers connects and sorts what arrives. Each datagram is first checked as a connect, then
 * offered to the optional receiver, and queued in the inbox if the receiver does not consume it.
 * Callers wait on a condition variable for a matching datagram or an accepted session, and send
 * directly from their own threads. One mutex guards the sessions, delayed answers, inbox and
 * settings, and it is not held while the receiver runs. The sockets and bound addresses are set
 * before the thread starts and closed after it is joined.
 */
#include "testbed/SessionPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "testbed/Patience.h"

namespace soltest {
namespace {

using Clock = std::chrono::steady_clock;

// Lowest byte first: 0x7001 in two bytes is appended as 01 70.
void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads from the highest byte down, so 01 70 becomes 0x70 and then 0x7001.
uint32_t get_le(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// An Endpoint holds its address in network order but its port in host order, so only the port is
// converted.
sockaddr_in to_sockaddr(Endpoint e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(e.port);
  a.sin_addr.s_addr = e.ip;
  return a;
}

// Asks the socket and not the caller's options, so a bind to port 0 reports the port the system
// picked.
Endpoint local_endpoint(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return Endpoint{a.sin_addr.s_addr, ntohs(a.sin_port)};
}

int open_socket(Endpoint e) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const sockaddr_in a = to_sockaddr(e);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True means the whole datagram was handed to the system; it says nothing about delivery.
bool send_on(int fd, Endpoint to, const std::vector<uint8_t>& bytes) {
  const sockaddr_in a = to_sockaddr(to);
  return sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&a), sizeof a) ==
         static_cast<ssize_t>(bytes.size());
}

}  // namespace

uint32_t ipv4(const char* dotted) {
  in_addr a{};
  return inet_pton(AF_INET, dotted, &a) == 1 ? a.s_addr : 0;
}

std::string ipv4_text(uint32_t ip) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = ip;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

Endpoint endpoint(const char* dotted, uint16_t port) { return Endpoint{ipv4(dotted), port}; }

// ---- Wire format ------------------------------------------------------------------

std::vector<uint8_t> session_datagram(const WireHeader& header, const std::vector<uint8_t>& payload) {
  // The layout is the four marker bytes, sender at 4, receiver at 8, length at 12, type at 14 and
  // a zero at 15. The length is taken from the header as given and not from the payload, which
  // lets malformed_datagrams declare 100 bytes and send four.
  std::vector<uint8_t> out = {'u', 'b', 's', 's'};
  put_le(out, header.sender, 4);
  put_le(out, header.receiver, 4);
  put_le(out, header.length, 2);
  out.push_back(header.type);
  out.push_back(0);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

std::vector<uint8_t> data_datagram(uint32_t sender, uint32_t receiver, const std::vector<uint8_t>& payload) {
  return session_datagram(WireHeader{sender, receiver, static_cast<uint16_t>(payload.size()), kData}, payload);
}

std::vector<uint8_t> command_packet(uint16_t type, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out = {'u', 'b'};
  put_le(out, type, 2);
  put_le(out, static_cast<uint32_t>(payload.size()), 2);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Only the size and the marker are checked. Type and length come back unverified, so callers must
// compare them themselves.
std::optional<WireHeader> parse_header(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kHeaderSize || bytes[0] != 'u' || bytes[1] != 'b' || bytes[2] != 's' || bytes[3] != 's') {
    return std::nullopt;
  }
  return WireHeader{get_le(&bytes[4], 4), get_le(&bytes[8], 4), static_cast<uint16_t>(get_le(&bytes[12], 2)),
                    bytes[14]};
}

// Returns all that follows the header, whatever the length field says.
std::vector<uint8_t> Datagram::payload() const {
  if (bytes.size() <= kHeaderSize) return {};
  return std::vector<uint8_t>(bytes.begin() + kHeaderSize, bytes.end());
}

std::vector<MalformedCase> malformed_datagrams(uint32_t sender, uint32_t receiver) {
  // Flipping bits guarantees a handle other than the receiver's. A receiver of 0x00FF00FF would
  // flip to 0, and 0xFF00FF00 to all ones, so those two get the fixed value instead.
  uint32_t unknown = receiver ^ 0x00FF00FFu;
  if (unknown == 0 || unknown == 0xFFFFFFFFu) unknown = 0x12345678u;
  const std::vector<uint8_t> payload = {1, 2, 3, 4};
  std::vector<uint8_t> short_header = data_datagram(sender, receiver, payload);
  // Twelve bytes end just before the length field, so the marker and both handles are intact but
  // the header is not.
  short_header.resize(12);
  return {
      {"short session header", short_header},
      {"only the header of a data datagram", [&] {
         auto bytes = data_datagram(sender, receiver, payload);
         bytes.resize(kHeaderSize);
         return bytes;
       }()},
      {"length field larger than the datagram",
       session_datagram(WireHeader{sender, receiver, 100, kData}, payload)},
      {"unknown type 0", session_datagram(WireHeader{sender, receiver, 0, 0})},
      {"unknown type 4", session_datagram(WireHeader{sender, receiver, 4, 4}, payload)},
      {"unknown type 255", session_datagram(WireHeader{sender, receiver, 0, 255})},
      {"data for an unknown receiver", data_datagram(sender, unknown, payload)},
      {"accept for an unknown receiver", session_datagram(WireHeader{sender, unknown, 0, kAccept})},
      {"peer ready for a session not connecting through a relay",
       session_datagram(WireHeader{sender, receiver, 0, kPeerReady})},
      {"bare command packet that is not an announcement", command_packet(0x0001, payload)},
      {"announcement of six bytes", command_packet(0x7001)},
      {"not a session datagram", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
      {"empty datagram", {}},
  };
}

// ---- The peer ------------------------------------------------------------------------

std::unique_ptr<SessionPeer> SessionPeer::start(const Options& options) {
  std::unique_ptr<SessionPeer> peer(new SessionPeer);
  peer->next_handle_ = options.first_handle;
  peer->receiver_ = options.receiver;
  peer->socket_ = open_socket(options.bind);
  Endpoint wrong = options.wrong_address;
  // Without an address of its own the second socket shares the main one's and differs from it by
  // port.
  if (wrong.ip == 0) wrong.ip = options.bind.ip;
  peer->wrong_socket_ = open_socket(wrong);
  if (options.broadcast_port != 0) {
    peer->broadcast_socket_ = open_socket(Endpoint{options.broadcast_address, options.broadcast_port});
    // On a failed start the peer's destructor closes whatever was opened; no thread exists yet, so
    // there is nothing to join.
    if (peer->broadcast_socket_ < 0) return nullptr;
  }
  peer->wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (peer->socket_ < 0 || peer->wrong_socket_ < 0 || peer->wake_ < 0) return nullptr;
  peer->bound_ = local_endpoint(peer->socket_);
  peer->wrong_bound_ = local_endpoint(peer->wrong_socket_);
  // The thread comes last because run() uses the descriptors and bound_ without taking the lock,
  // which is sound only if they no longer change.
  peer->thread_ = std::thread([p = peer.get()] { p->run(); });
  return peer;
}

// The order matters: set the flag, wake poll, join, and only then close, since the thread uses the
// descriptors until it ends. This must not run on the peer's own thread, for instance from the
// receiver, because a thread cannot join itself.
SessionPeer::~SessionPeer() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    const uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) { /* the counter is already set */ }
    thread_.join();
  }
  for (int fd : {socket_, wrong_socket_, broadcast_socket_, wake_}) {
    if (fd >= 0) close(fd);
  }
}

// Affects only connects handled from now on. An answer already waiting in delayed_ keeps its due
// time and its source address.
void SessionPeer::set_connect_answer(ConnectAnswer answer, std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> guard(lock_);
  answer_ = answer;
  delay_ = delay;
}

std::vector<SessionPeer::Session> SessionPeer::sessions() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sessions_;
}

// The handle counter and the accepted total carry on, so new sessions get new handles and
// wait_accepted still counts from the start.
void SessionPeer::forget_sessions() {
  std::lock_guard<std::mutex> guard(lock_);
  sessions_.clear();
  delayed_.clear();
}

std::optional<SessionPeer::Session> SessionPeer::session_for(uint32_t remote) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const Session& s : sessions_) {
    if (s.remote == remote) return s;
  }
  return std::nullopt;
}

std::optional<SessionPeer::Session> SessionPeer::session_of(const Datagram& datagram) const {
  const auto header = datagram.header();
  if (!header) return std::nullopt;
  std::lock_guard<std::mutex> guard(lock_);
  for (const Session& s : sessions_) {
    // Both the handle and the source address must match, so data with a known handle from another
    // address belongs to no session.
    if (s.own == header->receiver && s.remote_endpoint == datagram.from) return s;
  }
  return std::nullopt;
}

// The count covers all connects accepted since the start, not since this call. The session
// returned is the newest in the list, which may also be one that this side opened.
std::optional<SessionPeer::Session> SessionPeer::wait_accepted(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> held(lock_);
  if (!soltest::PatientWait(changed_, held, timeout, [&] { return accepted_ >= count; })) return std::nullopt;
  return sessions_.back();
}

bool SessionPeer::send_connect(Endpoint to, uint32_t own_handle) {
  // The receiver field is 0 because the other side's handle is not known until its accept arrives.
  return send(to, session_datagram(WireHeader{own_handle, 0, 0, kConnect}));
}

// A fresh handle for each attempt keeps a late accept of an earlier one from matching. The calling
// thread must not be the peer's, as that thread has to queue the accept awaited here.
std::optional<SessionPeer::Session> SessionPeer::connect(Endpoint to, std::chrono::milliseconds timeout) {
  const uint32_t own = fresh_handle();
  if (!send_connect(to, own)) return std::nullopt;
  auto accept = take(
      [&](const Datagram& d) {
        auto h = d.header();
        return h && h->type == kAccept && h->receiver == own;
      },
      timeout);
  if (!accept) return std::nullopt;
  // The session takes the address the accept came from, which need not be the one the connect was
  // sent to.
  Session session{own, accept->header()->sender, accept->from};
  std::lock_guard<std::mutex> guard(lock_);
  sessions_.push_back(session);
  return session;
}

std::optional<SessionPeer::Session> SessionPeer::peer_ready(Endpoint to, uint32_t remote) {
  const Session session{fresh_handle(), remote, to};
  {
    // Recorded before sending, so that a quick reply already finds its session. The entry stays
    // even when the send fails.
    std::lock_guard<std::mutex> guard(lock_);
    sessions_.push_back(session);
  }
  if (!send(to, session_datagram(WireHeader{session.own, remote, 0, kPeerReady}))) return std::nullopt;
  return session;
}

bool SessionPeer::send_data(const Session& session, const std::vector<uint8_t>& payload) {
  return send(session.remote_endpoint, data_datagram(session.own, session.remote, payload));
}

bool SessionPeer::send(Endpoint to, const std::vector<uint8_t>& bytes) { return send_on(socket_, to, bytes); }

bool SessionPeer::send_from_wrong_address(Endpoint to, const std::vector<uint8_t>& bytes) {
  return send_on(wrong_socket_, to, bytes);
}

std::optional<Datagram> SessionPeer::next(std::chrono::milliseconds timeout) {
  return take([](const Datagram&) { return true; }, timeout);
}

// Removes the oldest datagram that matches and leaves the others in order. The match function runs
// with the lock held, so it must not call methods of this peer that lock.
std::optional<Datagram> SessionPeer::take(const std::function<bool(const Datagram&)>& match,
                                          std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> held(lock_);
  std::optional<Datagram> found;
  soltest::PatientWait(changed_, held, timeout, [&] {
    auto it = std::find_if(inbox_.begin(), inbox_.end(), match);
    if (it == inbox_.end()) return false;
    // Finding and removing happen in one locked step, so two waiting threads cannot take the same
    // datagram.
    found = std::move(*it);
    inbox_.erase(it);
    return true;
  });
  return found;
}

std::optional<Datagram> SessionPeer::take_data(uint32_t own_handle, std::chrono::milliseconds timeout) {
  return take(
      [&](const Datagram& d) {
        auto h = d.header();
        return h && h->type == kData && h->receiver == own_handle;
      },
      timeout);
}

size_t SessionPeer::pending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return inbox_.size();
}

uint32_t SessionPeer::fresh_handle() {
  std::lock_guard<std::mutex> guard(lock_);
  return next_handle_++;
}

// Takes no lock, so it can be called with the lock held. From the wrong socket the accept still
// carries the right handles; only its source differs.
void SessionPeer::answer(const Session& session, bool from_wrong_address) {
  const auto accept = session_datagram(WireHeader{session.own, session.remote, 0, kAccept});
  send_on(from_wrong_address ? wrong_socket_ : socket_, session.remote_endpoint, accept);
}

// Called with the lock held.
void SessionPeer::answer_connect(const Datagram& datagram) {
  const auto header = datagram.header();
  // Connects that reach the broadcast or wrong-address socket get no accept, yet they still go on
  // to the receiver or the inbox.
  if (!header || header->type != kConnect || !(datagram.to == bound_) || answer_ == ConnectAnswer::kIgnore) return;
  const bool wrong = answer_ == ConnectAnswer::kFromWrongAddress;
  auto known = std::find_if(sessions_.begin(), sessions_.end(), [&](const Session& s) {
    return s.remote == header->sender && s.remote_endpoint == datagram.from;
  });
  // A repeated connect gets the same handle again, at once and without raising accepted_, so a
  // client that resends does not count twice.
  if (known != sessions_.end()) {
    answer(*known, wrong);
    return;
  }
  // The counter is used directly because fresh_handle() would lock the mutex that is already held.
  const Session session{next_handle_++, header->sender, datagram.from};
  if (delay_.count() > 0) {
    delayed_.push_back(DelayedAnswer{Clock::now() + delay_, session, wrong});
  } else {
    sessions_.push_back(session);
    ++accepted_;
    answer(session, wrong);
  }
}

void SessionPeer::run() {
  // Larger than the biggest UDP payload, so a datagram is not cut short.
  std::vector<uint8_t> buffer(65536);
  // The wake descriptor must stay at index 0: the receive loop starts at 1 to skip it.
  std::vector<pollfd> watched = {{wake_, POLLIN, 0}, {socket_, POLLIN, 0}, {wrong_socket_, POLLIN, 0}};
  if (broadcast_socket_ >= 0) watched.push_back({broadcast_socket_, POLLIN, 0});
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stopping_) return;
      // Poll sleeps until the nearest due answer: with 30 and 12 ms left the timeout is 12, and
      // with none it stays -1, which waits without limit. Only this thread adds to delayed_, so no
      // earlier due time can appear during the sleep.
      for (const auto& d : delayed_) {
        // Rounded up, because 0.4 ms cut to 0 would make poll return at once, over and over, until
        // the answer is due.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(d.due - Clock::now()).count();
        const int ms = static_cast<int>(std::max<int64_t>(left, 0));
        timeout = timeout < 0 ? ms : std::min(timeout, ms);
      }
    }
    if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) return;
    std::vector<Datagram> arrived;
    for (size_t i = 1; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      const Endpoint to = local_endpoint(watched[i].fd);
      for (;;) {
        sockaddr_in source{};
        socklen_t length = sizeof source;
        const ssize_t n = recvfrom(watched[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&source), &length);
        // Drains the socket until nothing is left, which MSG_DONTWAIT reports as an error instead
        // of blocking. An n of 0 is an empty datagram and is kept.
        if (n < 0) break;
        arrived.push_back(Datagram{std::vector<uint8_t>(buffer.begin(), buffer.begin() + n),
                                   Endpoint{source.sin_addr.s_addr, ntohs(source.sin_port)}, to});
      }
    }
    for (Datagram& datagram : arrived) {
      {
        // The connect is handled before the receiver sees the datagram, and the lock is dropped in
        // between because a receiver may call session_of, which takes it.
        std::lock_guard<std::mutex> guard(lock_);
        if (stopping_) return;
        answer_connect(datagram);
      }
      if (receiver_ && receiver_(datagram)) continue;
      std::lock_guard<std::mutex> guard(lock_);
      inbox_.push_back(std::move(datagram));
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    const auto now = Clock::now();
    for (auto it = delayed_.begin(); it != delayed_.end();) {
      if (it->due > now) {
        ++it;
        continue;
      }
      // The session is listed before its accept goes out, so data sent in reply to the accept can
      // be matched.
      sessions_.push_back(it->session);
      ++accepted_;
      answer(it->session, it->from_wrong_address);
      it = delayed_.erase(it);
    }
    // Also needed for connects whose datagram the receiver consumed: those skip the notify above,
    // and wait_accepted would not hear of them.
    changed_.notify_all();
  }
}

}  // namespace soltest
