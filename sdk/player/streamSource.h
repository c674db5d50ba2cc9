// Stream sources: the description of the streams a player engine sets up
// (StreamInfo), the parameters that name a source and the interfaces a
// source is read through. Each kind of source includes this; stream.h
// chooses among the kinds.
//
// Kind 1 is a record file (or URL) read with FFmpeg's demuxer (freader.h).
// Kind 0 is a recorder's own live stream (netStream.h), whose description
// is fixed by the engine that plays it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace sol {

// Source kinds.
inline constexpr int32_t kSourceNetStream = 0;
inline constexpr int32_t kSourceDemuxer = 1;

// Kinds of stream entries.
inline constexpr int32_t kStreamVideo = 0;
inline constexpr int32_t kStreamAudio = 1;

// Streams of each kind that are described; further ones are passed over.
inline constexpr int32_t kMaxStreamsPerKind = 16;

// Longest path or URL a source takes (characters, without the terminator).
inline constexpr size_t kSourcePathMax = 259;

struct StreamEntry {
  int32_t kind = kStreamVideo;
  int32_t index = 0;     // the stream's index in the source
  int32_t codec_id = 0;  // FFmpeg's AVCodecID
  // Video: the frame period as a fraction of a second, and the picture size.
  int32_t time_base_num = 0;
  int32_t time_base_den = 0;
  int32_t width = 0;
  int32_t height = 0;
  // Audio.
  int32_t sample_rate = 0;
  int32_t channels = 0;
};

struct StreamInfo {
  int32_t audio_count = 0;
  int32_t video_count = 0;
  StreamEntry video[kMaxStreamsPerKind];
  StreamEntry audio[kMaxStreamsPerKind];
};

// A stream packet lent by a packet source: its bytes stay valid, and stay
// the holder's, until the holder gives it back to the source (once).
struct LentPacket {
  const uint8_t* data = nullptr;
  size_t length = 0;
  void* token = nullptr;  // the source's own name of the buffer
};

// Where a network stream gets its packets and sends its receipts: one
// channel of a recorder, as the device layer's live view hands it to the
// engine it opens (the player never reaches into the device layer). The
// packets are lent, not copied: the holder keeps the buffer the receive
// thread filled until it gives it back.
class StreamPacketSource {
 public:
  virtual ~StreamPacketSource() = default;
  // Lends the next packet of the channel: true with *packet filled; false
  // when none came within `polls` ms or a stop was requested.
  virtual bool take_packet(int64_t polls, std::stop_token stop, LentPacket* packet) = 0;
  // Takes a lent packet back.
  virtual void give_back(const LentPacket& packet) = 0;
  // The most packets a holder should keep lent at a time: the buffers
  // come from a pool that other channels share.
  virtual size_t lend_limit() const = 0;
  // Sends `count` receipts, which lie in the buffer from byte 8 on; the
  // first 8 bytes are for the command header.
  virtual void send_receipts(uint8_t* buffer, int32_t count) = 0;
};

struct StreamOpenParams {
  int32_t kind = kSourceDemuxer;
  std::shared_ptr<StreamPacketSource> packets;  // kind 0: the recorder's channel
  int32_t channel = 0;                          // 0-based
  std::string path;                             // file or URL
};

// What a read of a source tells beside the bytes.
inline constexpr int32_t kFrameVideo = 1;
inline constexpr int32_t kFrameAudio = 2;
struct StreamFrameInfo {
  uint32_t frame_number = 0;
  int32_t type = 0;    // kFrameVideo or kFrameAudio
  double pts = 0.0;    // seconds
  uint16_t extra = 0;  // carried from the stream packet
};

// A source that hands a player engine one compressed frame at a time (the
// network stream, netStream.h). Read by one thread.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  // Writes the next frame into the buffer (the decoder's input buffer):
  // its bytes; 0 when no frame is ready yet; -1 when nothing came for a
  // long while (or on a failure). Waits for input at most as long as the
  // kind says; a stop requested on the token ends the wait.
  virtual int read(uint8_t* buffer, int32_t capacity, StreamFrameInfo* info, std::stop_token stop) = 0;
};

}  // namespace sol
