/*
 * Moves UDP datagrams over one bound IPv4 socket, with receives that end at a deadline or when a
 * stop is requested. udp_create builds a transport that binds the socket, sizes its buffer and,
 * unless the mode is unconnected, fixes the peer. Receives go through UdpSocket::receive_many,
 * which reads what already waits and only then polls the socket together with an eventfd that a
 * stop request signals. Sends meet in send_to. Time-outs and stops return -1 quietly, while most
 * failures also raise the internal-failure report.
 */
#include "sdk/netTransfer/Udp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/DebugLog.h"
#include "sdk/util/TimeScale.h"

namespace sol {
namespace {

using Clock = std::chrono::steady_clock;

// Bounded retries of an interrupted or not-ready call.
constexpr int kMaxTries = 16;
// How long a send that would block waits for room before it tries again.
constexpr int64_t kSendRoomWaitMs = 10;

sockaddr_in to_sockaddr(const NetAddress& address) {
  // The address is already in network order and is copied as it stands; only the port is in host
  // order and needs swapping.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(address.port);
  a.sin_addr.s_addr = address.ip;
  return a;
}

// Milliseconds for poll, rounded up so that a wait never ends early.
int poll_ms(Clock::duration left) {
  // A deadline already passed gives 0, so poll still checks once without waiting. With 0.3 ms left
  // the result is 1; cutting it to 0 would make the caller spin. The cap keeps a huge wait from
  // turning negative, which poll takes as endless.
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

// What read_waiting answers when no datagram waits (or the read was
// interrupted).
constexpr int kNothingWaiting = -2;

// Reads the datagrams that wait, up to `count`, without blocking: how many
// (an empty datagram has length 0), -1 for a failure, kNothingWaiting.
// `drops` gets the socket's count of datagrams the kernel dropped
// (SO_RXQ_OVFL), when it came along.
int read_waiting(int fd, NetDatagram* datagrams, size_t count, uint32_t* drops) {
  using Control = std::array<char, CMSG_SPACE(sizeof(uint32_t))>;
  // Only the first `count` entries are set up and used.
  std::array<mmsghdr, UdpSocket::kMaxBatch> messages;
  std::array<sockaddr_in, UdpSocket::kMaxBatch> sources;
  std::array<iovec, UdpSocket::kMaxBatch> data;
  // The control size is already padded by CMSG_SPACE, so aligning the first entry aligns the
  // following ones too.
  alignas(cmsghdr) std::array<Control, UdpSocket::kMaxBatch> control;
  count = std::min(count, UdpSocket::kMaxBatch);
  for (size_t i = 0; i < count; ++i) {
    // The kernel writes straight into the caller's buffers. A datagram longer than its buffer is
    // cut to fit, and the length reported later counts only the bytes stored.
    data[i] = iovec{datagrams[i].buffer, datagrams[i].size};
    sources[i] = sockaddr_in{};
    messages[i] = mmsghdr{};
    msghdr& m = messages[i].msg_hdr;
    m.msg_name = &sources[i];
    m.msg_namelen = sizeof sources[i];
    m.msg_iov = &data[i];
    m.msg_iovlen = 1;
    m.msg_control = control[i].data();
    m.msg_controllen = control[i].size();
  }
  // The socket itself is in blocking mode, so MSG_DONTWAIT is what makes this return with whatever
  // is queued, possibly fewer than count.
  const int n = ::recvmmsg(fd, messages.data(), static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return kNothingWaiting;
    // A connected peer's refusal (an ICMP answer) ends this receive too.
    if (errno != ECONNREFUSED) PLAT_INTERNAL_ERROR();
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    msghdr& m = messages[static_cast<size_t>(i)].msg_hdr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
      // The kernel's figure is a running total, not a number per datagram, so the last one read
      // simply replaces the earlier. Without such a message the caller's value stays untouched.
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) std::memcpy(drops, CMSG_DATA(c), sizeof *drops);
    }
    const sockaddr_in& source = sources[static_cast<size_t>(i)];
    datagrams[i].length = static_cast<int>(messages[static_cast<size_t>(i)].msg_len);
    datagrams[i].from = NetAddress{source.sin_addr.s_addr, ntohs(source.sin_port)};
  }
  return n;
}

// Fits UdpSocket to the NetTransport interface, adding the default peer that send uses; send_to
// names its own target instead.
class UdpTransport final : public NetTransport {
 public:
  explicit UdpTransport(const NetParams& params) : peer_{params.ip, params.port} {}

  bool open(const NetParams& params) {
    // The local address comes from the settings because params.ip is the peer's; params.port
    // serves as both the local and the peer port.
    if (!socket_.open(net_settings().bind_address, params.port)) return false;
    // The result is ignored on purpose of the flow here: a smaller buffer than asked does not make
    // open fail.
    if (params.receive_buffer != 0) socket_.set_receive_buffer(params.receive_buffer);
    return params.mode == kNetModeUnconnected || socket_.connect(peer_);
  }

  const char* name() const override { return "udp"; }

  int receive(void* buffer, size_t size, int64_t milliseconds, std::stop_token stop) override {
    return socket_.receive_from(buffer, size, nullptr, milliseconds, stop);
  }

  int receive_from(void* buffer, size_t size, NetAddress* from, int64_t milliseconds,
                   std::stop_token stop) override {
    return socket_.receive_from(buffer, size, from, milliseconds, stop);
  }

  int receive_many(NetDatagram* datagrams, size_t count, int64_t milliseconds, std::stop_token stop) override {
    return socket_.receive_many(datagrams, count, milliseconds, stop);
  }

  int send(const void* data, size_t length) override { return socket_.send_to(data, length, &peer_); }

  int send_to(const void* data, size_t length, const NetAddress& to) override {
    return socket_.send_to(data, length, &to);
  }

  int socket() const override { return socket_.fd(); }

  int receive_buffer() const override { return socket_.receive_buffer(); }

  uint32_t dropped() const override { return socket_.dropped(); }

 private:
  UdpSocket socket_;
  NetAddress peer_;
};

}  // namespace

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::open(uint32_t ip, uint16_t port, bool broadcast) {
  // Opening again first drops the earlier descriptors, so one object can be reused.
  close();
  const char* step = "socket";
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ >= 0) {
    const int on = 1;
    const sockaddr_in local = to_sockaddr({ip, port});
    if (broadcast && ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
      step = "broadcast option";
    } else if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      step = "bind";
    } else if ((wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
      step = "eventfd";
    } else {
      // Reads report the kernel's drop count; a kernel without it only
      // leaves the count at 0.
      ::setsockopt(fd_, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);
      return true;
    }
  }
  // Saved first, since the calls below may overwrite errno before it is printed.
  const int error = errno;
  plat::debug_log("udp: %s for %s:%u failed: %s\n", step, address_text(ip).text, port, std::strerror(error));
  PLAT_INTERNAL_ERROR();
  close();
  return false;
}

// Connecting a UDP socket sends nothing: it makes the kernel deliver only datagrams from this peer
// and report its ICMP refusals as ECONNREFUSED.
bool UdpSocket::connect(const NetAddress& peer) {
  const sockaddr_in a = to_sockaddr(peer);
  if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0) return true;
  plat::debug_log("udp: connect to %s:%u failed: %s\n", address_text(peer.ip).text, peer.port, std::strerror(errno));
  PLAT_INTERNAL_ERROR();
  return false;
}

int UdpSocket::set_receive_buffer(uint32_t bytes) {
  if (fd_ < 0) return -1;
  // Linux doubles the requested size for its own bookkeeping, so half of INT_MAX is the largest
  // request whose double still fits an int.
  const int asked = static_cast<int>(std::min<uint32_t>(bytes, INT_MAX / 2));
  // The forced size passes net.core.rmem_max but needs CAP_NET_ADMIN; the
  // plain one is capped there.
  const bool forced = ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &asked, sizeof asked) == 0;
  if (!forced && ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &asked, sizeof asked) != 0) {
    plat::debug_log("udp: receive buffer of %d bytes refused: %s\n", asked, std::strerror(errno));
  }
  const int granted = receive_buffer();
  plat::debug_log("udp: receive buffer of port %u: asked %d bytes%s, the kernel grants %d (its figure, about "
                  "twice the bytes it accepted)\n",
                  local_port(), asked, forced ? " (forced)" : "", granted);
  // The grant is halved to undo the kernel's doubling. Asked for 4194304 with a limit of 212992,
  // the kernel reports 425984; half of that is below the request, so the hint is logged.
  if (!forced && granted >= 0 && granted / 2 < asked) {
    long cap = -1;
    if (FILE* f = std::fopen("/proc/sys/net/core/rmem_max", "re")) {
      if (std::fscanf(f, "%ld", &cap) != 1) cap = -1;
      std::fclose(f);
    }
    plat::debug_log("udp: without CAP_NET_ADMIN the receive buffer stops at net.core.rmem_max (%ld bytes); "
                    "raise that limit or run with the capability for the full size\n",
                    cap);
  }
  return granted;
}

int UdpSocket::receive_buffer() const {
  int size = 0;
  socklen_t length = sizeof size;
  if (fd_ < 0 || ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) return -1;
  return size;
}

void UdpSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  // Resetting to -1 makes a repeated close harmless. The drop count belongs to the closed socket,
  // so it starts again from 0.
  fd_ = wake_fd_ = -1;
  drops_.store(0);
}

uint16_t UdpSocket::local_port() const {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) != 0) return 0;
  return ntohs(a.sin_port);
}

// A null target sends to the connected peer. Null data is accepted with length 0, which sends an
// empty datagram.
int UdpSocket::send_to(const void* data, size_t length, const NetAddress* to) {
  if (fd_ < 0 || (data == nullptr && length > 0) || length > INT_MAX) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  sockaddr_in target{};
  if (to != nullptr) target = to_sockaddr(*to);
  const auto* address = to != nullptr ? reinterpret_cast<const sockaddr*>(&target) : nullptr;
  const socklen_t address_length = to != nullptr ? sizeof target : 0;
  for (int tries = 0; tries < kMaxTries; ++tries) {
    // UDP sends a datagram whole or not at all, so success means the full length went out.
    if (::sendto(fd_, data, length, MSG_NOSIGNAL, address, address_length) >= 0) return static_cast<int>(length);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) break;
    // The poll result does not matter, as the loop tries the send again either way. Interrupted
    // and blocked tries share the same limit of 16.
    pollfd room{fd_, POLLOUT, 0};
    ::poll(&room, 1, poll_ms(scaled(kSendRoomWaitMs)));
  }
  plat::debug_log("udp: send of %zu bytes failed: %s\n", length, std::strerror(errno));
  PLAT_INTERNAL_ERROR();
  return -1;
}

int UdpSocket::receive_from(void* buffer, size_t size, NetAddress* from, int64_t milliseconds,
                            std::stop_token stop) {
  if (buffer == nullptr && size > 0) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  NetDatagram d{buffer, size, 0, {}};
  // On -1 the sender's address is left unwritten. An empty datagram has still been taken off the
  // queue.
  if (receive_many(&d, 1, milliseconds, stop) != 1 || d.length == 0) return -1;  // an empty datagram: -1
  if (from != nullptr) *from = d.from;
  return d.length;
}

int UdpSocket::receive_many(NetDatagram* datagrams, size_t count, int64_t milliseconds, std::stop_token stop) {
  if (fd_ < 0 || datagrams == nullptr || count == 0) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  // Fixed before the first read, so retries share one time limit instead of restarting it.
  const auto deadline = Clock::now() + scaled(milliseconds);
  if (stop.stop_requested()) return -1;
  // A busy socket mostly has datagrams waiting: read them before any wait.
  int n = read(datagrams, count);
  if (n != kNothingWaiting) return n;
  // Registered only after the quick read found nothing, which spares busy sockets the cost. If the
  // stop came in between, the constructor runs wake() at once. The destructor waits for a callback
  // running on another thread, so wake() cannot outlive this call.
  std::stop_callback on_stop(stop, [this] { wake(); });
  pollfd watched[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (int tries = 0; tries < kMaxTries; ++tries) {
    if (stop.stop_requested()) return -1;
    const int ready = ::poll(watched, 2, poll_ms(deadline - Clock::now()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      PLAT_INTERNAL_ERROR();
      return -1;
    }
    if (ready == 0) return -1;  // the time passed
    // The stop signal wins over readable data; datagrams that arrived stay queued in the kernel
    // for a later receive.
    if (watched[1].revents != 0) {
      uint64_t signals;
      // Reading resets the eventfd counter, so this signal does not end the next wait as well.
      if (::read(wake_fd_, &signals, sizeof signals) < 0) { /* already drained */ }
      return -1;
    }
    // Poll can report data that the read then does not find, for example a datagram dropped for a
    // bad checksum, so the loop waits again for the time left.
    n = read(datagrams, count);
    if (n != kNothingWaiting) return n;
  }
  // Reached when the tries run out before the deadline; the caller sees the same -1 as for a
  // time-out.
  return -1;
}

int UdpSocket::read(NetDatagram* datagrams, size_t count) {
  // Preloaded with the stored total, so a read that brings no count compares equal and logs
  // nothing.
  uint32_t drops = drops_.load(std::memory_order_relaxed);
  const int n = read_waiting(fd_, datagrams, count, &drops);
  if (drops != drops_.load(std::memory_order_relaxed)) {
    drops_.store(drops, std::memory_order_relaxed);
    // Noted at most once a second: a full buffer loses datagrams in runs.
    const auto now = Clock::now();
    // A rise 0.4 s after the last note is stored but not logged; one at 1.2 s is logged with the
    // total, which includes the earlier losses.
    if (now - last_drop_note_ >= std::chrono::seconds(1)) {
      last_drop_note_ = now;
      plat::debug_log("udp: port %u: the kernel dropped %u datagrams so far (the receive buffer was full)\n",
                      local_port(), drops);
    }
  }
  return n;
}

// The eventfd stays readable until it is read, so a signal written just before poll starts still
// ends that wait.
void UdpSocket::wake() {
  const uint64_t one = 1;
  if (::write(wake_fd_, &one, sizeof one) < 0) { /* a full counter wakes as well */ }
}

std::unique_ptr<NetTransport> udp_create(const NetParams& params) {
  auto transport = std::make_unique<UdpTransport>(params);
  // Returning null destroys the transport, and the socket's destructor closes whatever had been
  // opened.
  if (!transport->open(params)) return nullptr;
  return transport;
}

}  // namespace sol
