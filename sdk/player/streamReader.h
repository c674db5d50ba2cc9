// The stream reader: the first stage of a network-stream engine (a live
// view of a recorder's own stream). Its thread takes a free compressed-video
// buffer of the engine and has the engine's stream source (the network
// stream, netStream.h) reassemble the next frame straight into it, hands
// the frame to the data callback and puts the buffer on the decoder's
// queue:
//
//   stream reader --packetReady--> video decoder --packetFree--> stream reader
//
// It waits for a free buffer on its Wakeup, which the decoder signals when
// it gives one back (streamReader_wake), before it reads, so a frame is
// never dropped for want of a buffer (the recorder's packets wait in the
// channel's queue meanwhile). The source's own read waits for the
// recorder's packets.
//
// The data callback is set from any thread (streamReader_setDataCallback)
// and is called with the reader's lock held, so that once the set returns
// the callback set before is not called again.
//
// While a raw-stream save runs (saveWriter.h) every frame read is also
// copied whole into a free buffer of the save pool, without waiting (none
// free: the frame is not saved; a buffer too small for it is enlarged), and
// put on its ready queue. The save sink is set and cleared under a lock of
// its own that the copy holds, so once a clear returns no frame is being
// copied into the pool.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "pondrel/pondrel.h"
#include "sdk/media/clock.h"
#include "sdk/player/saveWriter.h"
#include "sdk/player/stream.h"
#include "sdk/util/Thread.h"
#include "solbrin/NetDvr.h"

namespace sol {

struct FrameBuffer;

inline constexpr int64_t kStreamReaderIdleMs = 10;  // after a read that found nothing for long

struct StreamReaderParams {
  StreamOpenParams source;  // kind, recorder, channel, path
  Queue* packet_free = nullptr;
  Queue* packet_ready = nullptr;
  AvClock* clock = nullptr;       // receive times
  int32_t live_handle = 0;        // the first argument of the data callback
  // Called after each frame put on packetReady (the decoder's wake).
  void (*frame_notify)(void* context) = nullptr;
  void* frame_notify_context = nullptr;
};

class StreamReader {
 public:
  ~StreamReader();
  StreamReader(const StreamReader&) = delete;
  StreamReader& operator=(const StreamReader&) = delete;

  // The thread's routine.
  void run(std::stop_token stop);

 private:
  friend std::unique_ptr<StreamReader> streamReader_open(const StreamReaderParams& params);
  friend void streamReader_start(StreamReader* reader);
  friend void streamReader_stop(StreamReader* reader);
  friend void streamReader_wake(void* reader);
  friend void streamReader_setDataCallback(StreamReader* reader, RealDataCallback callback, intptr_t user);
  friend void streamReader_setSave(StreamReader* reader, const SaveSink* sink);

  StreamReader() = default;
  void call_back(const FrameBuffer& frame);
  void save(const FrameBuffer& frame);

  StreamReaderParams params_;
  std::unique_ptr<StreamSource> source_;
  Wakeup wake_;
  std::recursive_mutex callback_lock_;
  RealDataCallback callback_ = nullptr;
  intptr_t callback_user_ = 0;
  std::mutex save_lock_;
  SaveSink save_;
  bool saving_ = false;
  uint64_t save_dropped_ = 0;  // frames of the running save that found no buffer
  Thread thread_{"stream reader"};
};

// Opens the source and makes the reader, its thread not started. Null when
// the source cannot be opened.
std::unique_ptr<StreamReader> streamReader_open(const StreamReaderParams& params);
void streamReader_start(StreamReader* reader);
// Stops the thread. Null is ignored.
void streamReader_stop(StreamReader* reader);
// A compressed-video buffer came back to packetFree.
void streamReader_wake(void* reader);
void streamReader_setDataCallback(StreamReader* reader, RealDataCallback callback, intptr_t user);
// Starts copying every frame read into the save pool of the sink; null
// stops it (returns once no frame is being copied).
void streamReader_setSave(StreamReader* reader, const SaveSink* sink);

}  // namespace sol
