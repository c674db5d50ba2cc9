// The relay-server client: the one connection to a relay server that knows
// recorders by their 6-byte device ids. It asks the server for a recorder's
// address, registers recorder ids, keeps the connection alive, carries
// device commands to relayed recorders inside transparent packets, routes
// what the server forwards, and reports the server's online lists and the
// state of the link through the exception callback.
//
// No relay server is ever configured here: NET_DVR_Add_Server does nothing
// and nothing calls relay_set_server or relay_client_start. The connect
// step reports failure at once and sends nothing, unless a test allowed it
// (relay_allow_connect), so in the system every operation that needs the
// server fails with last error 15 (relay server not connected), and
// NET_DVR_Add_Dvr_list with -1 and no last error.
//
// A working connect (tests only) resolves the server name (dotted IPv4 or a
// host name), opens a session to the server on the SDK port and starts the
// link's input and keepalive threads; the client's message thread (started
// by relay_client_start) connects again once a link was lost.
//
// The device layer meets the client in two places: relayed records send
// through relay_send_command, and the input thread hands forwarded
// transparent packets and the events for the exception callback to the
// device layer through the hooks it installs (relay_set_device_hooks), since
// this layer does not include the device layer.
//
// Threads (each a sol::Thread; waits scaled): input (reads the server
// session, 1000 ms a read), keepalive (every 3000 ms), message (reconnects,
// reports the link). Queries to the server are serialised: one query waits
// for its answer at a time, the answer queue is emptied before it sends and
// packets of another type are passed over, so no query takes another's
// answer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pondrel/pondrel.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/util/PacketPool.h"

namespace sol {

// ---- Wire formats (CommandPacket: "ub", u16 type, u16 payload length) ---------------

inline constexpr uint16_t kRelayAddressQuery = 0x7007;        // 12 bytes: the 6-byte id at 6
inline constexpr uint16_t kRelayAddressAnswer = 0xF007;       // status at 6 (0 found); 8 IPv4; 12 port (u32); 16 session
inline constexpr uint16_t kRelayRegistration = 0x7008;        // 8 + 6n: count (u16) at 6, the ids from 8
inline constexpr uint16_t kRelayRegistrationAnswer = 0xF008;  // status at 6 (0 accepted)
inline constexpr uint16_t kRelayKeepalive = 0x8006;           // 256 bytes (below)
inline constexpr uint16_t kRelayServerKeepalive = 0x0006;     // from the server: only keeps the link
inline constexpr uint16_t kRelayOnlineList = 0xF009;          // count at 6; from 64, 8 bytes an entry
inline constexpr size_t kRelayAddressQuerySize = 12;
inline constexpr size_t kRelayAddressAnswerSize = 20;
inline constexpr size_t kRelayRegistrationMaxIds = 128;
// Keepalive: length field 250, byte 11 the peer kind 2 (a viewing client),
// bytes 142-147 the library's own id, everything else 0.
inline constexpr size_t kRelayKeepaliveSize = 256;
inline constexpr uint16_t kRelayKeepaliveLength = 250;
inline constexpr size_t kRelayKeepaliveKindOffset = 11;
inline constexpr size_t kRelayKeepaliveIdOffset = 142;
// Transparent packet: "qT" FF FF, u16 type 0x6001, u32 source session,
// u32 destination session, u32 inner length, the inner command packet; at
// most 1024 bytes in all.
inline constexpr size_t kRelayTransparentHeader = 18;
inline constexpr size_t kRelayTransparentMax = 1024;
inline constexpr uint16_t kRelayTransparentType = 0x6001;

// ---- Times ------------------------------------------------------------------------

inline constexpr int64_t kRelayAnswerWaitMs = 3000;
inline constexpr int32_t kRelayLivenessMs = 30000;  // silence before the link counts as lost
inline constexpr uint32_t kRelayReadMs = 1000;      // one read of the input thread
inline constexpr int64_t kRelayKeepaliveMs = 3000;
inline constexpr uint32_t kRelayMessageWaitMs = 1000;

std::array<uint8_t, kRelayAddressQuerySize> encode_relay_address_query(const uint8_t* device_id);
// Empty for more than 128 ids.
std::vector<uint8_t> encode_relay_registration(const uint8_t (*ids)[6], size_t count);
std::array<uint8_t, kRelayKeepaliveSize> encode_relay_keepalive(const std::array<uint8_t, 6>& own_id);
// The transparent packet around an inner packet; empty when it would be
// longer than 1024 bytes.
std::vector<uint8_t> encode_relay_transparent(uint32_t source, uint32_t destination, const void* inner,
                                              size_t length);

// A recorder's (or the library's own) address as the server knows it.
struct RelayAddress {
  uint32_t ip = 0;       // network order
  uint16_t port = 0;     // host order (the low half of the answer's u32)
  uint32_t session = 0;  // its session on the server
};

// What the two steps of a login by device id find out (the 26-byte result
// of the peer-to-peer steps).
struct P2pResult {
  SessionHandle session = kNoSession;  // a session punched through to the recorder
  uint32_t ip = 0;                     // the recorder's public IPv4 (network order)
  uint32_t port = 0;                   // its port
  uint32_t dvr_session_on_server = 0;  // its session on the server
  uint32_t own_ip = 0;                 // this library as the server sees it
  uint16_t own_port = 0;
  uint32_t own_server_session = 0;
};

// ---- Where the client meets the device layer ---------------------------------------------

struct RelayDeviceHooks {
  // The device layer's packet pool (null when it does not run).
  std::shared_ptr<PacketPool> (*pool)() = nullptr;
  // Hands a forwarded transparent packet (a pool buffer, its length set) to
  // the relayed record whose own session on the server is `destination`:
  // true when the buffer was taken.
  bool (*route_transparent)(uint32_t destination, uint32_t source, QueueNode* node) = nullptr;
  // Queues an event for the exception callback, the record copied.
  void (*post_event)(uint32_t message, const void* data, size_t size) = nullptr;
};
// Installed by the device layer's start (null: none).
void relay_set_device_hooks(const RelayDeviceHooks* hooks);

// ---- The client ---------------------------------------------------------------------

// Creates the client's message mailbox and starts its message thread.
// Nothing in the system calls it.
void relay_client_start();
// Stops the message thread, frees the mailbox and ends a link that runs,
// forgetting the server (NET_DVR_Cleanup).
void relay_client_stop();

// Stores the server's name (at most 256 characters) and connects: 0
// connected, -1 not (also when a server is configured already: the
// internal-failure report). Nothing in the system calls it.
int relay_set_server(const char* name);
// Tests: whether the connect step works (false, the default: it fails at
// once and sends nothing).
void relay_allow_connect(bool allow);

// Whether the client holds a session to a relay server.
bool relay_connected();
// The session to the server (kNoSession when not connected).
SessionHandle relay_server_session();

// The address query (client_get_user_info): 0 with the address, or -1
// (15 not connected, 4 not sent, 5 no answer, 16 not found).
int client_get_user_info(const uint8_t* device_id, RelayAddress* out);
// A session to the recorder punched through the relay server: 0, or -1.
int connect_to_dvr_p2p(const uint8_t* device_id, P2pResult* out);
// The recorder's address and sessions for a relayed record: 0, or -1.
int relay_dvr_address(const uint8_t* device_id, P2pResult* out);
// Sends a command packet to a relayed recorder inside a transparent
// packet (source: the library's own session on the server, destination:
// the recorder's): the bytes sent, or -1 (15 not connected, 1 longer than
// 1024 bytes wrapped, 4 not sent).
int relay_send_command(uint32_t own_server_session, uint32_t dvr_session_on_server, const void* packet,
                       size_t length);
// The same with the sessions in the other order. Nothing in the system
// calls it.
int client_send_transparent_pkt(uint32_t destination, uint32_t source, const void* packet, size_t length);

}  // namespace sol
