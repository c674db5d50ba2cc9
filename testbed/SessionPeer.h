// A session-layer test peer: a UDP endpoint on a loopback address that
// speaks the session protocol from the other side, written apart from the
// library so that the two check each other.
//
// The peer binds its address (a recorder sits on 127.0.0.2 and up, since the
// library binds 127.0.0.1 in tests), optionally a second socket to answer
// from a wrong address and a socket that hears broadcasts
// (127.255.255.255:<port>: a socket bound to 127.0.0.2 does not receive
// datagrams sent to the broadcast address). A thread receives on all of
// them: every datagram lands in the inbox, and connect requests are answered
// as set (accept, stay silent, accept late, accept from the wrong address).
// The peer opens sessions too, sends data on them, and sends any bytes, so
// malformed datagrams can be injected. Times here are real milliseconds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace soltest {

// IPv4 address from dotted text, in network order (0 for bad text).
uint32_t ipv4(const char* dotted);
std::string ipv4_text(uint32_t ip);

struct Endpoint {
  uint32_t ip = 0;    // network order
  uint16_t port = 0;  // host order
  bool operator==(const Endpoint&) const = default;
};
Endpoint endpoint(const char* dotted, uint16_t port);

// ---- Session wire format -----------------------------------------------------

inline constexpr size_t kHeaderSize = 16;
inline constexpr size_t kMaxPayload = 2032;
enum PacketType : uint8_t { kConnect = 1, kAccept = 2, kData = 3, kHolePunch = 5, kPeerReady = 6 };

struct WireHeader {
  uint32_t sender = 0;
  uint32_t receiver = 0;
  uint16_t length = 0;  // written as given, so it may lie about the payload
  uint8_t type = 0;
};

// "ubss", the fields little-endian, a zero byte, then the payload.
std::vector<uint8_t> session_datagram(const WireHeader& header, const std::vector<uint8_t>& payload = {});
// A data datagram whose length field is the payload's.
std::vector<uint8_t> data_datagram(uint32_t sender, uint32_t receiver, const std::vector<uint8_t>& payload);
// A bare command packet: "ub", u16 type, u16 payload length, payload.
std::vector<uint8_t> command_packet(uint16_t type, const std::vector<uint8_t>& payload = {});
// The header of a datagram that starts with "ubss" and holds 16 bytes.
std::optional<WireHeader> parse_header(const std::vector<uint8_t>& bytes);

struct Datagram {
  std::vector<uint8_t> bytes;
  Endpoint from;
  Endpoint to;  // the peer's socket it arrived at
  std::optional<WireHeader> header() const { return parse_header(bytes); }
  // The bytes behind the 16-byte header.
  std::vector<uint8_t> payload() const;
};

// Datagrams a session layer must drop without an answer, named for test
// output: `sender` is the handle the peer holds, `receiver` a live session
// of the other side, which none of the cases may reach.
struct MalformedCase {
  std::string name;
  std::vector<uint8_t> bytes;
};
std::vector<MalformedCase> malformed_datagrams(uint32_t sender, uint32_t receiver);

// ---- The peer ----------------------------------------------------------------------

class SessionPeer {
 public:
  enum class ConnectAnswer {
    kAccept,            // accept from the peer's own address
    kIgnore,            // stay silent: the protocol has no refusal
    kFromWrongAddress,  // accept, sent from the second socket
  };

  struct Options {
    Endpoint bind;
    // The second socket: port 0 takes a free port on bind.ip; ip 0 takes bind.ip.
    Endpoint wrong_address{};
    // When not 0, a socket bound to broadcast_address:broadcast_port hears
    // broadcasts.
    uint16_t broadcast_port = 0;
    uint32_t broadcast_address = ipv4("127.255.255.255");
    // Handles of the sessions the peer makes count up from here.
    uint32_t first_handle = 0x50000001;
    // When set, called on the peer's thread (without its lock) with every
    // datagram after connect requests were answered; a datagram for which
    // it returns true stays out of the inbox.
    std::function<bool(const Datagram&)> receiver = {};
  };

  // A session the peer holds.
  struct Session {
    uint32_t own = 0;     // the peer's handle
    uint32_t remote = 0;  // the other side's handle
    Endpoint remote_endpoint;
  };

  // Binds the sockets and starts the receive thread; null when a socket
  // cannot be bound.
  static std::unique_ptr<SessionPeer> start(const Options& options);
  ~SessionPeer();
  SessionPeer(const SessionPeer&) = delete;
  SessionPeer& operator=(const SessionPeer&) = delete;

  Endpoint endpoint() const { return bound_; }
  Endpoint wrong_endpoint() const { return wrong_bound_; }

  // How connect requests are answered from now on; a delay holds the answer
  // back that long.
  void set_connect_answer(ConnectAnswer answer, std::chrono::milliseconds delay = {});

  // Sessions the peer accepted or opened.
  std::vector<Session> sessions() const;
  // Forgets every session (and connect answers still held back), as a
  // restarted host would: datagrams of those sessions no longer belong to
  // any, and a new connect request opens a new session.
  void forget_sessions();
  // The session whose other side has this handle.
  std::optional<Session> session_for(uint32_t remote) const;
  // The session a datagram belongs to: its receiver is the session's own
  // handle and it came from the session's other side.
  std::optional<Session> session_of(const Datagram& datagram) const;
  // Waits until the peer has accepted `count` connect requests in all; the
  // last one accepted.
  std::optional<Session> wait_accepted(size_t count, std::chrono::milliseconds timeout);

  // Sends a connect request with the given handle of its own (no wait).
  bool send_connect(Endpoint to, uint32_t own_handle);
  // Opens a session: a connect request with a fresh handle, then the accept.
  std::optional<Session> connect(Endpoint to, std::chrono::milliseconds timeout);

  // Answers a relay connect from the recorder's side: holds a new session
  // to the other side's session `remote` at `to` and sends it a peer-ready
  // (type 6) from the peer's address.
  std::optional<Session> peer_ready(Endpoint to, uint32_t remote);

  // One data datagram on a session.
  bool send_data(const Session& session, const std::vector<uint8_t>& payload);
  // Any bytes, from the peer's address or from the second socket.
  bool send(Endpoint to, const std::vector<uint8_t>& bytes);
  bool send_from_wrong_address(Endpoint to, const std::vector<uint8_t>& bytes);

  // The oldest datagram of the inbox, waiting up to the time-out.
  std::optional<Datagram> next(std::chrono::milliseconds timeout);
  // The oldest one that matches, waiting; the others stay.
  std::optional<Datagram> take(const std::function<bool(const Datagram&)>& match, std::chrono::milliseconds timeout);
  // The next data datagram for one of the peer's sessions.
  std::optional<Datagram> take_data(uint32_t own_handle, std::chrono::milliseconds timeout);
  // Datagrams waiting in the inbox.
  size_t pending() const;

 private:
  struct DelayedAnswer {
    std::chrono::steady_clock::time_point due;
    Session session;
    bool from_wrong_address;
  };

  SessionPeer() = default;
  void run();
  void answer_connect(const Datagram& datagram);
  void answer(const Session& session, bool from_wrong_address);
  uint32_t fresh_handle();

  int socket_ = -1;
  int wrong_socket_ = -1;
  int broadcast_socket_ = -1;
  int wake_ = -1;
  Endpoint bound_;
  Endpoint wrong_bound_;

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Datagram> inbox_;
  std::vector<Session> sessions_;
  size_t accepted_ = 0;
  std::vector<DelayedAnswer> delayed_;
  std::function<bool(const Datagram&)> receiver_;
  ConnectAnswer answer_ = ConnectAnswer::kAccept;
  std::chrono::milliseconds delay_{0};
  uint32_t next_handle_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace soltest
