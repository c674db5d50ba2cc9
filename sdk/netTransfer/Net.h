// The transport interface of the session layer: a datagram transport chosen
// by kind behind one small interface. The only kind is 0, UDP (Udp.h); the
// table of kinds and net_create are in NetKinds.h, so that this interface
// knows none of its kinds.
//
// Addresses are IPv4 addresses in network byte order (first octet in the
// low byte of the u32, as they come from the socket layer) and ports in host
// order. Every time-out is given in milliseconds and passes through the
// library's time scale (TimeScale.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>

namespace sol {

// A peer's address: IPv4 (network order) and port (host order).
struct NetAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
  bool operator==(const NetAddress&) const = default;
};

// One datagram of a batch receive (NetTransport::receive_many): the
// caller's buffer and its size; the receive sets the bytes received (0 for
// an empty datagram) and the sender.
struct NetDatagram {
  void* buffer = nullptr;
  size_t size = 0;
  int length = 0;
  NetAddress from;
};

inline constexpr int kNetKindUdp = 0;
inline constexpr int kNetModeUnconnected = 1;  // any other mode: connected

// What creates a transport.
struct NetParams {
  uint32_t ip = 0;     // the peer of a connected transport; ignored otherwise
  uint16_t port = 0;   // the local port to bind, and the peer's port of a connected transport
  int kind = kNetKindUdp;
  int mode = kNetModeUnconnected;
  uint32_t receive_buffer = 0;  // bytes of the socket's receive buffer; 0: the kernel's default
};

// One transport: a bound socket of its kind. One thread may receive while
// others send.
class NetTransport {
 public:
  virtual ~NetTransport() = default;

  // The kind's name ("udp").
  virtual const char* name() const = 0;

  // Waits up to `milliseconds` for a datagram and receives it, cut to
  // `size` bytes. The number of bytes received; -1 on time-out, on error,
  // for an empty datagram and when a stop is requested on the token.
  virtual int receive(void* buffer, size_t size, int64_t milliseconds, std::stop_token stop = {}) = 0;
  // As receive, and stores the sender's address when bytes arrived.
  virtual int receive_from(void* buffer, size_t size, NetAddress* from, int64_t milliseconds,
                           std::stop_token stop = {}) = 0;
  // Waits as receive_from, then receives every datagram that waits, up to
  // `count`, with one system call: how many (at least 1; each cut to its
  // buffer's size, an empty one with length 0); -1 on time-out, on error
  // and when a stop is requested on the token.
  virtual int receive_many(NetDatagram* datagrams, size_t count, int64_t milliseconds,
                           std::stop_token stop = {}) = 0;

  // Sends one datagram to the connected peer or to `to`: the length given,
  // or -1.
  virtual int send(const void* data, size_t length) = 0;
  virtual int send_to(const void* data, size_t length, const NetAddress& to) = 0;

  // The socket descriptor.
  virtual int socket() const = 0;

  // The receive buffer the kernel grants the socket (its own figure, which
  // counts its bookkeeping too: about twice the bytes asked for), or -1.
  virtual int receive_buffer() const = 0;
  // Datagrams the kernel dropped at the socket because its receive buffer
  // was full (as far as receives have learnt it).
  virtual uint32_t dropped() const = 0;
};

// Start and stop of the socket library (a layer of NET_DVR_Init). POSIX
// sockets need no start; the start reads the environment's network
// settings (net_settings_from_environment).
bool net_startup();
void net_cleanup();

// Internal settings of the network layer (not exported): the local address
// every socket of the library binds (default 0.0.0.0, any) and the target of
// LAN broadcasts (default 255.255.255.255). Tests bind 127.0.0.1 and
// broadcast to 127.255.255.255 so that everything stays on loopback. Read
// when a socket is made or a broadcast is sent.
struct NetSettings {
  uint32_t bind_address = 0;
  uint32_t broadcast_target = 0xFFFFFFFFu;
};
NetSettings net_settings();
void set_net_settings(const NetSettings& settings);
// Replaces the settings that the environment names with a dotted IPv4
// address: SOLBRIN_BIND_ADDRESS (the bind address) and
// SOLBRIN_BROADCAST_ADDRESS (the broadcast target). A variable that is
// unset or empty leaves its setting as it is; one that is not an address is
// ignored (and reported to the debug log).
void net_settings_from_environment();

// Dotted text of an address, for the debug log ("a.b.c.d").
struct AddressText {
  char text[16];
};
AddressText address_text(uint32_t ip);

}  // namespace sol
