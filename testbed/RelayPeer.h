// A relay server for tests: it knows recorders by their 6-byte device ids
// and carries a client's commands to them, written from the relay protocol
// alone (apart from the library, so that the two check each other). It
// speaks the session layer through a SessionPeer on its own loopback
// address and the SDK port, and answers what a client (the library) sends
// on a session it opened:
//   - address query (type 0x7007, the id at 6): a known recorder's, or the
//     client's own (learnt from its keepalives), as 0xF007 (20 bytes: status
//     0 at 6, IPv4 at 8, port as u32 at 12, the session on the server at
//     16); an unknown id gets status 1 (7 bytes);
//   - registration (type 0x7008): the ids kept (registrations()) and
//     answered 0xF008 (7 bytes) with the status set (set_registration_answer;
//     nullopt: no answer);
//   - keepalive (type 0x8006, 256 bytes): the client's id (bytes 142-147)
//     kept, answered with a server keepalive ("ub", type 6, 6 bytes), which
//     keeps the link alive;
//   - relay connect (type 0x7004: the requester's session at 12, the id at
//     16): handed to the relay-connect hook with the requester's address,
//     where a test makes the recorder answer with a peer-ready;
//   - transparent packet ("qT" FF FF, type 0x6001: source and destination
//     sessions, inner length, inner packet): the inner packet goes as data
//     on the server's session to the recorder whose session on the server is
//     the destination.
// What a recorder sends on its session comes back to the client wrapped in
// a transparent packet (source: the recorder's session on the server,
// destination: the client's). A recorder's session on the server is the
// handle the relay holds for its session to it; the client's, the handle
// the relay holds for the client's session.
//
// Every command packet from a client is kept in a log (transparent packets
// as type 0x6001). Silence (set_silent) stops every answer, connect
// answers included.
//
// Times here are real milliseconds. Answers go out on the peer's receive
// thread; the hook runs there too.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "testbed/SessionPeer.h"

namespace soltest {

using RelayId = std::array<uint8_t, 6>;

struct RelayPacket {
  uint16_t type = 0;
  std::vector<uint8_t> bytes;  // the whole command packet
  uint32_t session = 0;        // the relay's handle of the client session it came on
};

struct RelayConnectRequest {
  RelayId id{};
  uint32_t requester_session = 0;  // the client's session waiting for the peer-ready
  Endpoint requester;              // the client's address as the relay sees it
};

class RelayPeer {
 public:
  static constexpr uint16_t kTransparentType = 0x6001;

  // Binds `bind` (the SDK port of its own loopback address); null when it
  // cannot.
  static std::unique_ptr<RelayPeer> start(Endpoint bind);
  ~RelayPeer();
  RelayPeer(const RelayPeer&) = delete;
  RelayPeer& operator=(const RelayPeer&) = delete;

  Endpoint endpoint() const;

  // A recorder the server knows: opens a session to it (false when it does
  // not accept within the time-out).
  bool add_recorder(const RelayId& id, Endpoint recorder, std::chrono::milliseconds timeout);
  // Its session on the server (0 for an unknown id).
  uint32_t recorder_session(const RelayId& id) const;
  // The client session opened last, and the client's id as its keepalives
  // told it.
  std::optional<SessionPeer::Session> client() const;
  std::optional<RelayId> client_id() const;

  void set_silent(bool silent);
  void set_registration_answer(std::optional<uint8_t> status);
  void set_relay_connect_hook(std::function<void(const RelayConnectRequest&)> hook);

  // Sends a packet on the client session opened last.
  bool send_to_client(const std::vector<uint8_t>& packet);
  // An online list (0xF009): count at 6, zeros to 64, then per entry the id,
  // the online byte and a zero byte.
  static std::vector<uint8_t> online_list(const std::vector<std::pair<RelayId, bool>>& entries);

  std::vector<RelayPacket> received() const;
  size_t count(uint16_t type) const;
  // Waits until `n` packets of the type came in all; the n-th.
  std::optional<RelayPacket> wait_for(uint16_t type, size_t n, std::chrono::milliseconds timeout) const;
  std::vector<std::vector<RelayId>> registrations() const;
  // Client sessions accepted so far (reconnects add one each).
  size_t clients_accepted() const;

 private:
  RelayPeer() = default;
  bool on_datagram(const Datagram& datagram);
  void on_client_packet(const SessionPeer::Session& session, const std::vector<uint8_t>& packet);
  void on_recorder_data(uint32_t recorder_session, const std::vector<uint8_t>& payload);
  void send_packet(const SessionPeer::Session& session, const std::vector<uint8_t>& packet);

  struct Recorder {
    RelayId id{};
    SessionPeer::Session session;
  };

  std::unique_ptr<SessionPeer> peer_;
  std::atomic<SessionPeer*> live_{nullptr};  // what the handlers use; set once the peer runs
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::vector<Recorder> recorders_;
  std::optional<RelayId> client_id_;
  std::optional<SessionPeer::Session> client_;
  bool silent_ = false;
  std::optional<uint8_t> registration_answer_ = 0;
  std::function<void(const RelayConnectRequest&)> hook_;
  std::vector<RelayPacket> log_;
  std::vector<std::vector<RelayId>> registrations_;
};

}  // namespace soltest
