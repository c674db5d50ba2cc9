// Live view in the device layer: the live-view handles (RealPlayRecord),
// the packets of the recorder's own stream and the operations on them.
//
// A live view shows one channel of a logged-in recorder. In the recorder's
// own link mode the library sends the start command (type 3) and the
// recorder sends the channel's stream as command packets of type 1 on the
// login's session; the record's receive thread hands each one to the
// channel's packet queue (live_route_packet). The live view hands the
// engine it opens a packet source over that queue (live_packet_source, a
// StreamPacketSource of the player's stream.h), which lends the engine's
// network stream the pool buffers themselves (no copy: the stream gives
// each back once its frame is delivered or dropped) and through which the
// stream answers with receipts (types 2 and 0x10); the player never calls
// the device layer. In the RTSP link mode (3) a demuxer engine
// opens "rtsp://<address>:554/chNN" instead and no start command is sent.
//
// Handles. A live view is named by a handle of the live-view registry
// (kHandleLiveView); the owner's live-channel slot of the channel
// (DvrRecord::live_channels) holds it while the view is open. Opening,
// closing and the close of every view of a recorder (logout, cleanup) are
// serialised by the owner's live_lock; the receive thread reads the slot
// under the record's lock and never takes live_lock.
//
// Packet queues are bounded (live_queue_limit): a reader that falls behind
// (a stalled or starved engine) loses the oldest packets of its channel,
// noted once per view in the debug log. The bound shares the packet pool
// among the open views, so that lagging views never drain it: a view's
// share covers its queue and the buffers lent to its engine (RealPlayRecord::
// lent), whose network stream drops its oldest pending frame rather than
// hold more. A frame must be whole to be shown, so while a frame of more
// packets than the share arrives the view may hold that frame and one
// packet more (live_view_bound), and its engine may keep a frame of the
// most packets a frame can have lent: with many views open a large key
// frame is still shown. A receive thread that finds the pool empty waits,
// and with it every answer and status of its recorder (a start then times
// out) and, once the session layer's chunks run out too, every other
// recorder's datagrams.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "sdk/device/DvrRecord.h"
#include "sdk/player/netStream.h"
#include "sdk/util/PacketPool.h"

namespace sol {

struct PlayerEngine;
class StreamPacketSource;

// ---- Wire formats (little-endian; offsets from the start of the packet) -------

// Stream data (type 1, sent by the recorder): its layout is the network
// stream's (sdk/player/netStream.h), which reassembles the frames; the
// receive thread reads only the channel (kStreamChannelOffset).

// Start or stop transfer (type 3, 8 bytes): header with length field 1, byte
// 6 the action, byte 7 the 0-based channel. The answer (0x8003) is accepted
// when it echoes the channel in byte 7 and has byte 6 = 0 for a start, 2
// for a stop.
inline constexpr size_t kAvTransferSize = 8;
inline constexpr uint8_t kTransferStart = 1;
inline constexpr uint8_t kTransferStop = 2;
void encode_av_transfer(uint8_t action, uint8_t channel, uint8_t* out);
bool av_transfer_accepted(const uint8_t* answer, size_t size, uint8_t action, uint8_t channel);

// One receipt (type 2, 12 bytes): length 6; u32 frame number, u8 packet
// index, u8 key-frame flag.
inline constexpr size_t kStreamAckSize = 12;
void encode_stream_ack(uint32_t frame, uint8_t index, uint8_t key, uint8_t* out);

// Receipts (type 0x10): length 8 x count + 2; u16 count at 6; from 8 on,
// count receipts of 8 bytes {u32 frame number, u32 packet index}
// (kStreamAcksHeaderSize, kStreamReceiptSize of netStream.h).
// Most receipts one packet carries (it must fit one session chunk).
inline constexpr int32_t kStreamAcksMax = static_cast<int32_t>((kSessionMaxPayload - kStreamAcksHeaderSize) / kStreamReceiptSize);
void encode_stream_acks_header(int32_t count, uint8_t* out);

// ---- Live-view records ------------------------------------------------------------

inline constexpr int32_t kLinkOwnStream = 1;
inline constexpr int32_t kLinkRtsp = 3;
inline constexpr uint32_t kLinkModeMask = 0x7FFF;
inline constexpr uint16_t kRtspPort = 554;
// Longest wait of one open or read of an RTSP source (ms): a dead address
// fails the open instead of blocking the caller.
inline constexpr int32_t kRtspTimeoutMs = 5000;
// Buffers a channel's queue holds at most before its oldest are dropped.
inline constexpr size_t kLiveQueueLimit = 512;
// Buffers of the packet pool that the channel queues leave to everything
// else (answers, statuses, the buffers receive threads hold).
inline constexpr size_t kLivePoolReserve = 1024;
// The bound of each channel's queue while `views` views of the recorders'
// own streams are open: an equal share of the pool less kLivePoolReserve,
// at most kLiveQueueLimit and at least 1. So the queues together never hold
// more than the pool less the reserve (as long as fewer views are open
// than that many buffers).
size_t live_queue_limit(size_t pool_size, size_t views);
// The most buffers a view holds, its queue and the buffers lent to its
// engine together, while packets of a frame of `frame_packets` packets
// arrive: its share (live_queue_limit), or the frame and one packet more
// when that is more, so that a frame of any size can be completed however
// many views share the pool. Views of streams whose frames fit their share
// stay within it.
size_t live_view_bound(size_t pool_size, size_t views, size_t frame_packets);
// Open views of the recorders' own streams (those with a packet queue).
size_t live_stream_views();

struct RealPlayRecord {
  int32_t channel = 0;  // 0-based
  int32_t owner = 0;    // the login handle
  std::weak_ptr<DvrRecord> owner_record;
  int32_t link_mode = kLinkOwnStream;
  std::atomic<bool> active{false};       // stream packets are accepted
  std::unique_ptr<PacketQueue> packets;  // own stream only
  std::atomic<uint64_t> dropped{0};      // packets the bound dropped
  std::atomic<size_t> lent{0};           // pool buffers lent to the engine
  int32_t handle = 0;

  // The engine, used by the thin operations through EngineUse and freed
  // only by live_close once no use is running.
  std::mutex engine_lock;
  std::condition_variable engine_idle;
  std::unique_ptr<PlayerEngine> engine;
  int32_t engine_users = 0;
  bool engine_closing = false;

  RealPlayRecord();
  ~RealPlayRecord();
  RealPlayRecord(const RealPlayRecord&) = delete;
  RealPlayRecord& operator=(const RealPlayRecord&) = delete;
};

// The use of a live view's engine: while it is held the engine is not
// freed; null once the view is closing.
class EngineUse {
 public:
  explicit EngineUse(RealPlayRecord& live);
  ~EngineUse();
  EngineUse(const EngineUse&) = delete;
  EngineUse& operator=(const EngineUse&) = delete;
  PlayerEngine* get() const { return engine_; }
  explicit operator bool() const { return engine_ != nullptr; }

 private:
  RealPlayRecord& live_;
  PlayerEngine* engine_ = nullptr;
};

// The live view behind a live handle, else null.
std::shared_ptr<RealPlayRecord> live_lookup(int32_t handle);
// Live-view handles that are open.
size_t live_count();

// "rtsp://a.b.c.d:554/chNN" for the recorder's address (network order) and
// the 1-based channel.
std::string live_rtsp_url(uint32_t ip, int32_t channel);

// ---- Operations of the device layer ------------------------------------------------

// Sends start (kTransferStart) or stop (kTransferStop) for a 0-based
// channel; with `wait` waits for the answer with the record's answer
// time-out. 0 accepted (or sent, without wait), -1 otherwise (last error
// as the exchange set it: 5 on time-out).
int dvr_start_stop_av_transfer(int32_t handle, int32_t channel, uint8_t action, bool wait);
// The next buffer of a live view's queue, waiting up to `polls` ms (scaled)
// or until a stop is requested; the caller owns it (gives it back to the
// pool). Null without a queue, on a stop, once the queue is closed and on
// a time-out (last error 5).
QueueNode* dvr_take_stream_packet(RealPlayRecord& live, int64_t polls, std::stop_token stop = {});
// The next packet of the channel's queue, waiting up to `polls` ms (scaled)
// or until a stop is requested: the bytes copied. -1 for a null handle
// (last error 5), an invalid one (10), a channel not below the channel
// count or without a live view, a packet longer than the capacity (given
// back), a stop, and a time-out (last error 5).
int dvr_read_stream_packet(int32_t handle, int32_t channel, uint8_t* buffer, size_t capacity, int64_t polls,
                           std::stop_token stop = {});
void dvr_send_stream_ack(int32_t handle, uint32_t frame, uint8_t index, uint8_t key);
// Writes the 0x10 header into the first 8 bytes of the buffer (receipts
// from byte 8) and sends 8 x count + 8 bytes. A count outside 1 to
// kStreamAcksMax sends nothing.
void dvr_send_stream_acks(int32_t handle, uint8_t* buffer, int32_t count);
// The packet source of a live view's engine: lends the buffers of the
// view's queue (dvr_take_stream_packet), gives them back to the pool and
// sends receipts with dvr_send_stream_acks on the login.
std::shared_ptr<StreamPacketSource> live_packet_source(int32_t login, const std::shared_ptr<RealPlayRecord>& live,
                                                       std::shared_ptr<PacketPool> pool);

// The receive thread's part: hands a stream packet of `channel` to the
// channel's queue when a live view of the recorder's own stream is open
// and active on it (true: the buffer was taken).
bool live_route_packet(DvrRecord& record, uint8_t channel, QueueNode* node);

// Closes every live view of the recorder (logout, and the end of a record).
void live_close_channels(DvrRecord& record);
// Closes every live view (NET_DVR_Cleanup).
void live_close_all();

}  // namespace sol
