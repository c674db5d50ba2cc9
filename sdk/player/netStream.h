// The network stream: reassembles the frames of a recorder's own live
// stream from its stream data packets (type 1) and acknowledges the packets
// of key frames.
//
// The recorder cuts every frame into numbered packets. A NetStream takes one
// packet per read from its packet source (the device layer's queue of the
// live channel). The packet is lent, not copied: the stream keeps the
// buffer the receive thread filled, named by one of kNetStreamPackets
// packet records made at open, until the frame is delivered or dropped, and
// then gives it back. Pending frames form a list ordered by frame number,
// each a chain of its packets ordered by packet index. A delivered frame is
// written straight into the caller's buffer (the live decoder's input
// buffer), the only copy of its data on the way from the receive thread to
// the decoder. A frame is complete when
// it holds as many packets as its first packet's count says. Which frame
// is delivered:
//   - nothing delivered yet: the first complete key frame (complete frames
//     before it are passed over, and dropped with it);
//   - afterwards: the first complete frame numbered last + 1, else the first
//     complete key frame numbered above the last; an incomplete frame is
//     never delivered, and a delivered frame drops every pending frame
//     before it;
//   - each read delivers at most one frame, and only a read that took a
//     packet of a frame not yet passed looks for one.
// Packets of frames already delivered or passed are dropped, as are
// duplicates (which are still acknowledged). When every packet record is
// pending, or the pending packets reach the source's lend limit (the
// buffers come from a pool that every live channel shares), the oldest
// pending frames are dropped before the next packet is taken. A frame numbered 0
// always counts as new; after it the stream waits for a key frame again.
//
// Receipts {u32 frame number, u32 packet index} of key-frame packets (and
// only those) are collected and sent 64 at a time (type 0x10); four reads
// in a row that find no packet send the waiting ones, so that the recorder
// learns what arrived before a stall.
//
// A NetStream is used by one thread only (its engine's stream reader), so
// its lists need no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "sdk/player/streamSource.h"

namespace sol {

inline constexpr int32_t kNetStreamPackets = 1024;
inline constexpr int32_t kReceiptBatch = 64;
inline constexpr int32_t kReceiptBufferSize = 1024;
inline constexpr int32_t kEmptyReadsBeforeFlush = 3;  // the next empty read flushes

// Stream data packet (command type 1 of the device command protocol, sent
// by the recorder; little-endian, offsets from the start of the packet):
//   0   "ub", u16 type 1, u16 length of what follows byte 6
//   6   u8   packet index within the frame
//   7   u8   packet count of the frame
//   8   u32  frame number
//   12  u8   key-frame flag (1 for the packets of a key frame)
//   13  u8   channel, 0-based
//   14  u16  extra value, handed on with the frame
//   16  i64  presentation time in 1/90,000 s
//   24  ...  frame data (length field - 18 bytes)
inline constexpr uint16_t kStreamDataType = 0x0001;
inline constexpr size_t kStreamHeaderSize = 24;
inline constexpr size_t kStreamLengthBase = 6;  // bytes before those the length field counts
inline constexpr size_t kStreamIndexOffset = 6;
inline constexpr size_t kStreamCountOffset = 7;
inline constexpr size_t kStreamChannelOffset = 13;
// The most packets a frame can have: the count is one byte.
inline constexpr size_t kStreamFramePacketsMax = 255;

struct StreamPacketFields {
  uint8_t index = 0;
  uint8_t count = 0;
  uint32_t frame = 0;
  uint8_t key = 0;
  uint8_t channel = 0;
  uint16_t extra = 0;
  int64_t pts = 0;
  size_t data_length = 0;  // frame data bytes: up to the length field, within the bytes received
};
// Reads the fields of a stream packet of `size` received bytes (fields
// beyond them read 0). False unless it holds a whole command header ("ub",
// type, length) of type 1.
bool decode_stream_packet(const uint8_t* data, size_t size, StreamPacketFields* out);

// Receipts (command type 0x10): an 8-byte header (written by the packet
// source), then receipts of 8 bytes {u32 frame number, u32 packet index}.
inline constexpr size_t kStreamAcksHeaderSize = 8;
inline constexpr size_t kStreamReceiptSize = 8;

// Polls (1 ms) a read waits for the next packet.
inline constexpr int64_t kStreamReadPolls = 1000;

class NetStream final : public StreamSource {
 public:
  // Null when the source is null or memory cannot be had.
  static std::unique_ptr<NetStream> open(std::shared_ptr<StreamPacketSource> source, int64_t read_polls);
  ~NetStream() override;
  NetStream(const NetStream&) = delete;
  NetStream& operator=(const NetStream&) = delete;

  // Takes at most one packet (waiting up to the read polls) and delivers at
  // most one frame: the frame's bytes (the data of its packets in index
  // order, cut at the capacity), 0 when no frame was delivered, -1 after
  // more than kEmptyReadsBeforeFlush reads in a row found no packet.
  int read(uint8_t* buffer, int32_t capacity, StreamFrameInfo* info, std::stop_token stop) override;

  // Counts the packet records; a sum other than kNetStreamPackets, or
  // pending packets other than those lent, is reported as an internal
  // failure.
  struct Census {
    int32_t free = 0;
    int32_t pending = 0;  // packets in pending frames
    int32_t frames = 0;   // pending frames
    int32_t lent = 0;     // packets whose buffers the stream holds
    bool whole() const { return free + pending == kNetStreamPackets && lent == pending; }
  };
  Census census() const;
  uint32_t last_frame() const { return last_frame_; }
  int32_t waiting_receipts() const { return receipt_count_; }

 private:
  struct Packet;
  struct PacketList {
    Packet* head = nullptr;
    Packet* tail = nullptr;
    void push(Packet* packet);
    Packet* pop();
  };

  NetStream() = default;
  bool insert(Packet* packet);
  Packet* choose() const;
  int deliver(Packet* frame, uint8_t* buffer, int32_t capacity, StreamFrameInfo* info);
  void release(Packet* packet);
  void give_back_frame(Packet* frame);
  void drop_first_frame();
  void add_receipt(uint32_t frame, uint32_t index);
  void flush_receipts();

  std::shared_ptr<StreamPacketSource> source_;
  int64_t read_polls_ = 0;
  std::unique_ptr<Packet[]> packets_;
  int32_t lent_ = 0;  // packets holding a lent buffer
  uint32_t last_frame_ = 0;  // 0: none delivered yet
  PacketList free_;
  Packet* pending_ = nullptr;  // first packet of the first pending frame
  std::unique_ptr<uint8_t[]> receipts_;
  int32_t receipt_count_ = 0;
  int32_t empty_reads_ = 0;
};

// The network stream (kind 0) over the parameters' packet source, reading
// with kStreamReadPolls per read. Null without a packet source.
std::unique_ptr<StreamSource> netStream_open(const StreamOpenParams& params);

}  // namespace sol
