// The session layer: UDP sessions on the library's port.
//
// Every exchange with recorders (and a relay server) runs in sessions over
// one UDP socket bound to the SDK port. A session datagram starts with a
// 16-byte header (SessionHeader) and carries at most 2032 payload bytes.
// Sessions are named by handles: random u32 values, never 0 or 0xFFFFFFFF,
// unique among live sessions, that travel in the headers and are checked
// against the session table on every use (a closed or foreign handle is
// refused with the internal-failure report).
//
// One receive thread reads the socket (transport_init starts it), up to
// kReceiveBatch datagrams a system call (recvmmsg, Udp.h): it answers
// connect requests, posts accept and peer-ready events to connecting callers,
// queues data on sessions (each datagram one chunk of the preallocated chunk
// pool, oldest first) and hands announcements and broadcast data to the
// raw-packet handler. Any number of caller threads connect, send, receive
// and close.
//
// Rules the receive thread applies besides the packet types:
// - data for a session is queued only when it comes from the session's peer
//   address (IPv4 and port), and an accept only from the address the
//   connect request went to;
// - a repeated connect request from the same peer (address, port and peer
//   handle) is answered again with the session it already has, with no
//   second session and no second new-connection event;
// - sessions that peers open take at most kPeerSessionLimit of the
//   kSessionTableSize entries, so the rest stays for the library's own
//   connects (logins), and at most kPeerSessionsPerAddress from one IPv4
//   address, so one host cannot take them all;
// - a session that is closed while the receive thread queues onto it stays
//   alive until the thread is done, and late chunks go back to the pool;
// - a new session whose new-connection event the full listen mailbox cannot
//   take is closed again and the request goes unanswered.
//
// Every wait and time-out passes through the library's time scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <vector>

#include "sdk/netTransfer/Net.h"

namespace sol {

using SessionHandle = uint32_t;
inline constexpr SessionHandle kNoSession = 0;
inline constexpr SessionHandle kBroadcastSession = 0xFFFFFFFFu;

// ---- Wire format -------------------------------------------------------------

// The header in front of every session datagram (little-endian):
//   0  4  magic "ubss"
//   4  4  sender session handle
//   8  4  receiver session handle (0 in a connect request, 0xFFFFFFFF in a
//         broadcast)
//   12 2  payload length
//   14 1  packet type
//   15 1  0
inline constexpr size_t kSessionHeaderSize = 16;
inline constexpr size_t kSessionMaxPayload = 2032;
inline constexpr size_t kSessionMaxDatagram = kSessionHeaderSize + kSessionMaxPayload;  // 2048

enum SessionPacketType : uint8_t {
  kSessionConnect = 1,    // no payload; receiver 0
  kSessionAccept = 2,     // no payload; sender = the new session, receiver = the requester's
  kSessionData = 3,       // the data; receiver 0xFFFFFFFF in a broadcast
  kSessionHolePunch = 5,  // no payload; ignored by the receiver
  kSessionPeerReady = 6,  // no payload; a recorder reached through a relay server
};

struct SessionHeader {
  SessionHandle sender = 0;
  SessionHandle receiver = 0;
  uint16_t length = 0;
  uint8_t type = 0;
};

// Writes the 16 header bytes.
void encode_session_header(const SessionHeader& header, uint8_t* out);
// Reads a header: false unless the bytes start with "ubss" and hold 16
// bytes. The length field is not checked against the size.
bool decode_session_header(const uint8_t* data, size_t size, SessionHeader* out);

// A bare device command packet ("ub", u16 type, u16 length, payload) of type
// 0x7001 is a recorder's announcement: the receive thread hands the whole
// datagram to the raw-packet handler.
inline constexpr uint16_t kAnnouncementType = 0x7001;
// The relay-connect request sent to a relay server (22 bytes).
inline constexpr uint16_t kRelayConnectType = 0x7004;

// ---- Sizes and times ---------------------------------------------------------------

inline constexpr size_t kSessionTableSize = 256;
inline constexpr size_t kPeerSessionLimit = 192;  // sessions that peers may open
inline constexpr size_t kPeerSessionsPerAddress = 16;  // of them from one IPv4 address
inline constexpr size_t kChunkCount = 8192;
inline constexpr size_t kChunkSize = 2048;
inline constexpr int64_t kConnectTimeoutMs = 3000;
inline constexpr int64_t kRelayConnectTimeoutMs = 5000;
inline constexpr int64_t kListenWaitMs = 1000;
inline constexpr int64_t kReceiveWaitMs = 1000;  // the receive thread's socket wait
inline constexpr size_t kReceiveBatch = 32;      // datagrams the receive thread reads a system call
// The broadcast socket binds the first free port of these.
inline constexpr uint16_t kBroadcastFirstPort = 1234;
inline constexpr int kBroadcastPortCount = 10;

// ---- Events ------------------------------------------------------------------------

// Event codes of the listen mailbox and of a session's mailbox
// (EventMessage values in brackets).
enum SessionEventCode : int32_t {
  kSessionEventAccept = 0,          // {1, accepting side's handle}
  SESSION_CMD_NEW_CONNECTION = 3,   // {new session, peer IPv4, peer port}
  kSessionEventPeerReady = 4,       // {recorder's handle, IPv4, port}
};

// ---- Interface -----------------------------------------------------------------------

// What session_listen hands out: a session that a peer opened.
struct NewSession {
  SessionHandle session = kNoSession;
  uint32_t ip = 0;     // network order
  uint16_t port = 0;   // host order
};

// Where session_relayConnect goes: the recorder's public address as the
// relay server reported it, and the open session to the relay server.
struct RelayPath {
  uint32_t ip = 0;
  uint16_t port = 0;
  SessionHandle server_session = kNoSession;
};

// Handler of datagrams without a session header (announcements) and of
// broadcast data: called on the receive thread with a null context, the
// bytes, their length and the sender's address. Its result is not used. The
// bytes are valid only during the call.
using RawPacketHandler = int (*)(void* context, const uint8_t* data, int length, const NetAddress* from);

// Starts the transport on the SDK port: clears the raw-packet handler, opens
// the broadcast socket (first free port of 1234 to 1243, bound to the
// bind-address setting), the listen mailbox, the UDP transport bound to the
// setting's address and the port with the receive-buffer setting
// (receive_buffer_setting, sdk/frame/SdkSettings.h), the session table and
// the chunk pool, and starts the receive thread. 0 on success and when
// already started; -1 (internal-failure report, nothing left behind) on any
// failure.
int transport_init(uint16_t port);
// Stops the receive thread and frees every session, the pool, the socket,
// the listen mailbox and the broadcast socket. Callers still inside a call
// finish it against what they hold.
void transport_term();
bool transport_started();

// Opens a session to a peer: sends a connect request and waits up to
// kConnectTimeoutMs for the accept from that address. The new session's
// handle, or kNoSession (time-out, transport not started, table full, send
// failure).
SessionHandle session_connect(const NetAddress& peer);

// Opens a session to a recorder through a relay server: sends a hole punch
// to the recorder's public address, the 22-byte 0x7004 request on the
// server session, and waits up to kRelayConnectTimeoutMs for the recorder's
// peer-ready, whose source becomes the session's peer address.
SessionHandle session_relayConnect(const uint8_t* device_id, const RelayPath& path);

// Waits up to kListenWaitMs for a session that a peer opened: 0 with the
// record filled, -1 otherwise (also when a stop is requested on the token).
int session_listen(NewSession* out, std::stop_token stop = {});

// Sends the data in pieces of at most kSessionMaxPayload bytes, one datagram
// each, to the session's peer. The number of bytes sent (fewer when a send
// failed), or -1 for a bad handle.
int session_send(SessionHandle session, const void* data, size_t length);

// Takes the oldest received chunk, waiting up to count + 1 ms; copies at
// most `size` bytes of it (the rest of a longer chunk is lost, with the
// internal-failure report). The number of bytes copied, or -1 (bad handle,
// nothing came, session closed, stop requested).
int session_recv(SessionHandle session, void* buffer, size_t size, uint32_t count, std::stop_token stop = {});

// A taker of a session's data on the transport's receive thread, asked
// before a datagram's payload is queued for session_recv: `take` answers
// true when it took the payload (copying what it keeps), false to have it
// queued as usual. It must not wait.
struct SessionDataTaker {
  bool (*take)(void* context, const uint8_t* payload, size_t length) = nullptr;
  void* context = nullptr;
};

// Sets the session's taker, or with a null `take` clears it. Clearing waits
// for a take running meanwhile, so once it returns the context is never
// used again. 0, or -1 for a bad handle.
int session_setDataTaker(SessionHandle session, const SessionDataTaker& taker);

// Removes the session from the table and gives its chunks back to the pool.
// A caller still waiting in session_recv on it returns -1.
void session_close(SessionHandle session);

// The session's peer address: 0, or -1 for a bad handle.
int session_peerInfo(SessionHandle session, NetAddress* out);

// Broadcasts a payload of at most kSessionMaxPayload bytes from the
// broadcast socket to the broadcast-target setting on the SDK port: first
// behind a header {0xFFFFFFFF, 0xFFFFFFFF, length, data}, then, when that
// send succeeded, bare. A longer payload is refused.
void session_broadcast(const void* payload, size_t length);

// Sets the raw-packet handler (null: none); returns 0.
int session_setRawCallback(RawPacketHandler handler);

// ---- For tests and tools -------------------------------------------------------------

// Handles of the live sessions.
std::vector<SessionHandle> session_list();
// Chunks free in the pool (kChunkCount when nothing is queued anywhere).
size_t session_free_chunks();
// Local port of the broadcast socket (0 when not started).
uint16_t transport_broadcast_port();
// The kernel's figure of the SDK socket's receive buffer (see
// NetTransport::receive_buffer), -1 when not started.
int transport_receive_buffer();
// Datagrams the kernel dropped at the SDK socket since the transport
// started (its receive buffer was full), as the receive thread learnt it.
uint32_t transport_dropped();
// Handles one datagram as the receive thread does (fuzzing).
void transport_dispatch(const uint8_t* data, size_t size, const NetAddress& from);

}  // namespace sol
