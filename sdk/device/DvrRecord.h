// The device layer's records: one DvrRecord per recorder logged in by
// address, per peer that opened a session to the library's port and per
// record folder opened with NET_DVR_Login_Path; the online table of network
// records; the packet pool. The device layer (DvrLayer.h) starts and stops
// them with its other parts.
//
// Handles. Every record is named by a login handle, a positive id of the
// login registry (kind kHandleLogin). A lookup returns a shared_ptr that
// keeps the record alive while the caller uses it; removing the handle
// (logout, cleanup) only ends the record's work (threads, session, queues),
// and its memory goes with the last holder. Records travel between threads
// as their handle ids.
//
// Lifetime of a network record: openNetDevice (made by a login, or by the
// session-listen thread for a peer) -> freeNetDevice (by delete_online_dvr,
// from NET_DVR_Logout, a failed login or dvr_cleanup). freeNetDevice closes
// the record first, so that a thread still inside a command on it returns
// at once: its answer wait ends and further exchanges fail with last error
// 10 (invalid login handle).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/util/PacketPool.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/relay/RelayClient.h"
#include "sdk/util/EventBox.h"
#include "sdk/util/Thread.h"
#include "sdk/util/Util.h"

namespace sol {

inline constexpr size_t kMaxLiveChannels = 64;
inline constexpr size_t kOnlineTableSize = 1024;
inline constexpr size_t kRegisteredIdMax = 1024;
inline constexpr size_t kStatusBufferSize = 256;
inline constexpr size_t kRecordNameSize = 16;
inline constexpr size_t kRootPathMax = 260;  // NET_DVR_Login_Path refuses longer paths

enum DvrMode : int32_t {
  kModeNetwork = 1,  // a recorder or a peer
  kModeFolder = 2,   // a local or mapped record folder
};

enum DvrKind : int32_t {
  kKindDirect = 1,   // logged in by address
  kKindPeer = 2,     // a session punched through a relay server, or a peer that connected to us
  kKindRelayed = 3,  // every packet goes through the relay server
};

// Answer time-out (1-ms polls) and liveness start (ms) of each kind.
struct KindTimes {
  int32_t answer_timeout;
  int32_t liveness_start;
};
KindTimes kind_times(int32_t kind);

// What creates a network record.
struct DvrOpenArgs {
  uint32_t ip = 0;                  // network order
  uint16_t port = 0;                // host order
  SessionHandle session = kNoSession;  // kNoSession: connect one to ip and port
  int32_t kind = kKindDirect;
  uint32_t dvr_session_on_server = 0;  // the recorder's session on the relay server
  uint32_t own_server_session = 0;     // this library's session on the relay server
  bool accepted = false;               // a session a peer opened to us (session-listen thread)
};

struct DvrRecord {
  // ---- Set before the record is registered; constant afterwards. ----
  int32_t mode = kModeNetwork;
  uint32_t ip = 0;
  uint16_t port = 0;
  int32_t kind = kKindDirect;
  bool relayed = false;
  uint32_t dvr_session_on_server = 0;
  uint32_t own_server_session = 0;
  SessionHandle session = kNoSession;
  bool accepted = false;       // a peer's session: freed when its liveness runs out
  int32_t answer_timeout = 0;  // 1-ms polls an answer is waited for
  int32_t liveness_start = 0;  // ms the liveness countdown starts from
  std::string root_path;       // record folders: at most kRootPathMax bytes

  std::shared_ptr<PacketPool> pool;
  std::unique_ptr<PacketQueue> answers;          // answers to commands
  std::unique_ptr<PacketQueue> relayed_packets;  // transparent packets for a relayed record
  std::unique_ptr<EventBox> status_box;          // code 5: a status packet arrived
  std::unique_ptr<EventBox> keepalive_box;       // code 8: send a keepalive now

  // The record's threads; started by openNetDevice (receive, exception,
  // keepalive), stopped by freeNetDevice.
  std::unique_ptr<Thread> recv_thread;
  std::unique_ptr<Thread> exception_thread;
  std::unique_ptr<Thread> keepalive_thread;

  // The login handle; 0 until the record is registered.
  std::atomic<int32_t> handle{0};
  // Set once by freeNetDevice (and for a folder record by its logout).
  std::atomic<bool> closed{false};

  // One request-and-answer exchange at a time (DvrExchange).
  std::mutex exchange_lock;
  // Opening and closing live views of the record (DvrLive.h); taken before
  // `lock`.
  std::mutex live_lock;

  // ---- Written after creation; guarded by `lock`. ----
  mutable std::mutex lock;
  // The file share thread of a login by address (DvrShare.h): started by
  // the login, asked to stop by the logout, ended by freeNetDevice.
  std::unique_ptr<Thread> share_thread;
  int32_t channel_count = 0;  // bounds every channel argument
  uint32_t device_type = 0;
  std::array<char, kRecordNameSize> name{};
  std::array<char, 65> user{};      // of the last successful login
  std::array<char, 65> password{};  // as the caller gave it; wiped with the record
  std::array<int32_t, kMaxLiveChannels> live_channels{};  // live-view handles, 0 = not open
  // Owned by the receive thread; read by callers under the lock.
  DeviceId device_id{};
  int32_t peer_kind = 0;  // 1 recorder, 2 viewer
  bool online_reported = false;
  std::array<uint8_t, kStatusBufferSize> status{};
  std::vector<DeviceId> registered_ids;  // at most kRegisteredIdMax

  // Set when the transport's receive thread routed a stream packet of the
  // record's session (dvr_take_stream_datagram); the receive thread counts
  // it as a packet received.
  std::atomic<bool> stream_came{false};

  // ---- Owned by the receive thread. ----
  int32_t liveness = 0;  // ms left before the link counts as lost
  std::atomic<bool> lost{false};

  DvrRecord() = default;
  ~DvrRecord();
  DvrRecord(const DvrRecord&) = delete;
  DvrRecord& operator=(const DvrRecord&) = delete;

  // The name as a text (at most 16 bytes).
  std::string name_text() const;
};

// ---- The records' share of the device layer ------------------------------------

// What the records need of the running device layer: the packet pool, the
// global event mailbox (codes 4 and 7) and the online table. The device
// layer (DvrLayer.h) opens it first and closes it first.
struct DvrRecordsState {
  std::shared_ptr<PacketPool> pool;
  std::shared_ptr<EventBox> events;
  std::vector<std::shared_ptr<DvrRecord>> table;  // listed records, in order
};

// Makes the pool, the mailbox and the online table. 0 (also when they
// exist), or -1 with last error 1 (nothing left behind).
int dvr_records_open();
// Makes them unreachable: from now on no network record can be made,
// registered or listed, and packet_pool() and dvr_global_events() answer
// null. Returns them (null when they were not open) for the caller to drop
// once the records are ended.
std::unique_ptr<DvrRecordsState> dvr_records_close();
// Ends every network record, listed or not (record-folder handles stay
// valid).
void dvr_free_network_records();

// The open pool and global event mailbox, or null.
std::shared_ptr<PacketPool> packet_pool();
std::shared_ptr<EventBox> dvr_global_events();

// Global event codes.
enum DvrGlobalEvent : int32_t {
  DVR_CMD_LOST_CONNECTION = 4,  // {login handle}
  kDvrEventPeerOnline = 7,      // {login handle}
};
// Record event codes.
enum DvrRecordEvent : int32_t {
  kDvrEventStatus = 5,     // status mailbox
  kDvrEventKeepalive = 8,  // keepalive mailbox
};

// ---- Records ----------------------------------------------------------------------

// Creates, registers and starts a network record: connects a session when
// none is given (kinds 1 and 2), makes the queues and mailboxes and starts
// the record's threads. Null on failure, with the last error: 1 no memory
// or the device layer not running, 2 a thread did not start, 5 the session
// could not be connected. Nothing is left behind: a session given in the
// arguments is closed on failure.
std::shared_ptr<DvrRecord> openNetDevice(const DvrOpenArgs& args);
// Ends a record's work: unregisters its handle, closes its queues (waking
// any waiter), stops its threads and closes its session. Safe to call more
// than once and from several threads; null is ignored.
void freeNetDevice(DvrRecord* record);

// openNetDevice, then lists the record in the online table; with the table
// full (kOnlineTableSize records) the record works but is not listed.
std::shared_ptr<DvrRecord> add_online_dvr(const DvrOpenArgs& args);
// Unlists the record (when listed) and frees it.
void delete_online_dvr(const std::shared_ptr<DvrRecord>& record);

// First listed record, in table order, whose device id equals the value.
// An id of six zero bytes is no id: it finds nothing (records whose status
// has not told their id yet hold zeros).
std::shared_ptr<DvrRecord> find_dvr_by_id(const uint8_t* device_id);
// The relayed record a packet forwarded by the relay server belongs to: the
// first listed relayed record whose own session on the server is
// `destination` and whose recorder's session on the server is `source`,
// else the first listed relayed record whose own session is `destination`
// (every relayed record holds the library's one session on the server).
std::shared_ptr<DvrRecord> find_dvr_by_server_session(uint32_t destination, uint32_t source = 0);
// The listed record whose session to its peer is this one.
std::shared_ptr<DvrRecord> find_dvr_by_session(SessionHandle session);
// The listed records, in table order.
std::vector<std::shared_ptr<DvrRecord>> online_dvrs();

// The record behind a live login handle, else null (no last error).
std::shared_ptr<DvrRecord> dvr_lookup(int32_t handle);
// The same, setting last error 10 for an invalid handle.
std::shared_ptr<DvrRecord> dvr_get(int32_t handle);
// Unregisters a handle and returns its record (null when not live), so
// that exactly one caller ends a record.
std::shared_ptr<DvrRecord> dvr_take(int32_t handle);
// Live login handles (network and folder records).
size_t dvr_handle_count();

// ---- Threads (DvrThreads.cpp) --------------------------------------------------------

// The record's receive, exception and keepalive threads: started by
// openNetDevice once the record is complete; false (nothing running) when
// one cannot start.
bool dvr_start_threads(DvrRecord& record);
// The device layer's main thread (global events into callbacks; frees
// accepted peers whose link was lost) and session-listen thread (a record
// for every session a peer opens). Null when the thread cannot start.
std::unique_ptr<Thread> dvr_start_main_thread(std::shared_ptr<EventBox> events);
std::unique_ptr<Thread> dvr_start_listen_thread();

// Time a receive read waits, and what each empty read or unrecognised
// datagram takes off the liveness countdown (ms).
inline constexpr uint32_t kReceiveReadMs = 100;
// Time between two keepalives of a record (the first goes at once).
inline constexpr int64_t kKeepalivePeriodMs = 3000;

// How a datagram that a receive read gave changes the liveness countdown.
enum class Liveness {
  kKeep,   // an incomplete command packet: untouched
  kReset,  // a command or transparent packet: back to the liveness start
  kTick,   // nothing, or nothing recognisable: 100 ms off
};
struct Arrival {
  bool handed_over = false;  // the buffer went on (else the caller keeps it)
  Liveness liveness = Liveness::kTick;
};
// Handles the `n` bytes (-1: nothing came) that one read left in the held
// pool buffer: routes a whole command packet, forwards a transparent packet.
Arrival dvr_take_arrival(DvrRecord& record, QueueNode* node, int n);
// Hands one whole command packet (a pool buffer holding `length` bytes) to
// where it belongs. True when the buffer was handed over, false when it
// stays with the caller (dropped or served packets: the caller reuses the
// buffer).
bool dvr_route_packet(DvrRecord& record, QueueNode* node);
// The relay-server client's hooks into the device layer (installed by
// dvr_init): the packet pool, forwarded transparent packets into the
// relayed-packet queue of their record (find_dvr_by_server_session), and
// events for the exception callback.
const RelayDeviceHooks* dvr_relay_hooks();

// Stream data (type 1): the live channel's queue takes it (true) or it is
// dropped (false). Channels above 63, and channels without an active live
// view, drop it.
bool dvr_route_stream_packet(DvrRecord& record, QueueNode* node);
// The taker of a direct session's data (session_setDataTaker, context: the
// record): a whole stream packet is copied into a pool buffer and routed on
// the transport's receive thread, without the record's receive thread in
// between. Everything else, and a stream packet that finds the pool empty,
// is left to be queued for the receive thread (false).
bool dvr_take_stream_datagram(void* record, const uint8_t* payload, size_t length);

}  // namespace sol
