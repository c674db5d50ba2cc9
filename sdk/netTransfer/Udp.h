// UDP datagram sockets: the UDP kind of the transport interface (Net.h) and
// the plain socket the session layer broadcasts from.
//
// Every descriptor is made close-on-exec. A receive first reads what waits
// without blocking; only when nothing waits does it poll the socket (never
// select) for the time-out and then read again. A batch receive
// (receive_many) takes every datagram that waits, up to its count, with one
// recvmmsg call, so that a busy socket costs one system call for many
// datagrams; a wait or a
// receive interrupted by a signal, or readiness that turns out to be
// spurious, is retried a bounded number of times within the time-out. A send
// that is interrupted or would block is retried a bounded number of times.
// Sockets never set SO_REUSEADDR, so a second bind on a port fails. Reads
// learn the kernel's count of datagrams dropped at the socket for a full
// receive buffer (SO_RXQ_OVFL) and note a growing count in the debug log.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "sdk/netTransfer/Net.h"

namespace sol {

class UdpSocket {
 public:
  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Creates an IPv4 datagram socket (with broadcasting allowed when asked)
  // and binds it to the address and port. False (with the internal-failure
  // report; the socket stays closed) on any failure.
  bool open(uint32_t ip, uint16_t port, bool broadcast = false);
  // Connects the socket to a peer: false on failure.
  bool connect(const NetAddress& peer);
  // Asks for a receive buffer of `bytes`: with SO_RCVBUFFORCE where the
  // process may (CAP_NET_ADMIN), else with SO_RCVBUF, which the kernel caps
  // at net.core.rmem_max. What the kernel grants goes to the debug log (with
  // the cap when that held it back). The size granted (receive_buffer), or
  // -1 when the socket is closed. The socket works whatever the outcome.
  int set_receive_buffer(uint32_t bytes);
  // The kernel's figure of the receive buffer (about twice the bytes it
  // accepted, for its bookkeeping), or -1 when the socket is closed.
  int receive_buffer() const;
  // Datagrams the kernel dropped at this socket because its receive buffer
  // was full, as the last read learnt it (SO_RXQ_OVFL). A growing count is
  // written to the debug log, at most once a second.
  uint32_t dropped() const { return drops_.load(std::memory_order_relaxed); }
  void close();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The local port the socket is bound to (0 when closed).
  uint16_t local_port() const;

  // One datagram to `to`, or to the connected peer when `to` is null: the
  // length given, or -1.
  int send_to(const void* data, size_t length, const NetAddress* to);

  // Waits up to `milliseconds` (scaled) for a datagram: see NetTransport.
  // A stop requested on the token wakes the wait at once.
  int receive_from(void* buffer, size_t size, NetAddress* from, int64_t milliseconds, std::stop_token stop);
  // Waits the same way, then receives up to `count` datagrams at once: see
  // NetTransport::receive_many.
  int receive_many(NetDatagram* datagrams, size_t count, int64_t milliseconds, std::stop_token stop);

  // Most datagrams one batch receive takes.
  static constexpr size_t kMaxBatch = 64;

 private:
  void wake();
  // Reads the datagrams that wait, up to `count`, without blocking (see
  // receive_many) and takes the drop count that comes with them.
  int read(NetDatagram* datagrams, size_t count);

  int fd_ = -1;
  int wake_fd_ = -1;  // eventfd written by a stop request
  std::atomic<uint32_t> drops_{0};
  std::chrono::steady_clock::time_point last_drop_note_{};  // receiving thread only
};

// The UDP kind's create: a socket bound to the bind-address setting and the
// parameters' port, connected to their address and port unless the mode is
// unconnected, with the parameters' receive buffer (when not 0). Null
// (internal-failure report) on any failure.
std::unique_ptr<NetTransport> udp_create(const NetParams& params);

}  // namespace sol
