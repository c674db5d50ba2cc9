// Raw-stream save of a live view: while a network-stream engine plays a
// recorder's channel, every frame its stream reader reads is also copied,
// with nothing added, into a file by a writer thread. The file is the plain
// concatenation of the frames (for a recorder's own stream: the H.264 data
// of each reassembled frame), without container, header or index. Every
// frame is saved whole: a frame longer than its save buffer gets a larger
// buffer (room for the largest frame the stream reader reads), which the
// pool keeps until the stop.
//
//   stream reader --saveReady--> save writer --saveFree--> stream reader
//
// The save pool (kSaveBuffers buffers of kSaveBufferSize bytes) is made by
// each start and released by the stop. The stream reader never waits for
// the writer: a frame read while no buffer is free is not saved (the file
// stays a concatenation of whole frames). The writer waits on its Wakeup,
// which the stream reader signals for each frame it puts on saveReady. The
// stop makes the stream reader let go of the pool first (its save step and
// the release are exclusive), then stops the writer; frames still waiting
// on saveReady are not written. An engine's close stops a save that still
// runs before it frees anything the save uses.
//
// A write that fails (a full disk, a share gone), or a frame that cannot
// be kept whole (no memory for its larger buffer), ends the save's
// writing: the file is cut back to the end of the last frame written whole
// and closed, so it always ends on a whole frame, and the frames that
// follow are not written; the stop then reports the failure.
//
// The file is written through the file layer (platform/FileLayer.h). The
// engine's start and stop of a save (player_saveStart, player_saveStop) are
// operations of the engine (player.h), which owns the running save.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/FileLayer.h"
#include "pondrel/pondrel.h"
#include "sdk/media/clock.h"
#include "sdk/util/Thread.h"

namespace sol {

inline constexpr int32_t kSaveBuffers = 16;
inline constexpr int32_t kSaveBufferSize = 131072;
inline constexpr int32_t kSaveIdBase = 0x6000;
inline constexpr size_t kSavePathMax = 260;     // paths of 260 characters or more are refused
inline constexpr int64_t kSaveWriterWaitMs = 100;  // longest idle wait; the stream reader signals
// FrameBuffer::control of a save buffer: the frame could not be kept whole
// (no data); the writer ends the save as after a failed write.
inline constexpr uint8_t kSaveFrameNotWhole = 1;

// Where the stream reader copies each frame it reads while a save runs.
struct SaveSink {
  Queue* free = nullptr;
  Queue* ready = nullptr;
  void (*notify)(void* context) = nullptr;  // after a frame was put on ready
  void* context = nullptr;
};

class SaveWriter {
 public:
  ~SaveWriter();
  SaveWriter(const SaveWriter&) = delete;
  SaveWriter& operator=(const SaveWriter&) = delete;

  // The thread's routine.
  void run(std::stop_token stop);

 private:
  friend std::unique_ptr<SaveWriter> saveWriter_open(std::string_view path);
  friend bool saveWriter_start(SaveWriter* writer, Queue* free, Queue* ready);
  friend void saveWriter_stop(SaveWriter* writer);
  friend bool saveWriter_free(std::unique_ptr<SaveWriter>& writer);
  friend void saveWriter_wake(void* writer);

  SaveWriter() = default;

  // After a failed write: cuts the file back to its whole frames and
  // closes it.
  void give_up();

  std::string file_name_;
  std::unique_ptr<plat::LayerFile> file_;
  uint64_t written_ = 0;            // bytes of the frames written whole
  std::atomic<bool> failed_{false};  // a write failed (or the file could not be kept whole)
  Queue* free_ = nullptr;
  Queue* ready_ = nullptr;
  Wakeup wake_;
  Thread thread_{"save writer"};
};

// Creates (truncates) the file; the thread is not started. Null when the
// file cannot be created.
std::unique_ptr<SaveWriter> saveWriter_open(std::string_view path);
// Starts the thread on the save pool's queues; false when it cannot start.
bool saveWriter_start(SaveWriter* writer, Queue* free, Queue* ready);
// Stops the thread; the buffers left on the ready queue go back to the
// free queue unwritten. Null is ignored.
void saveWriter_stop(SaveWriter* writer);
// Stops the thread when it runs, closes the file and frees the writer:
// true when the file holds every frame given to the writer until its stop,
// false when a write or the close failed.
bool saveWriter_free(std::unique_ptr<SaveWriter>& writer);
// A frame is waiting on the ready queue (SaveSink::notify).
void saveWriter_wake(void* writer);

// A running save of an engine: its writer and its pool.
struct RawSave {
  std::unique_ptr<SaveWriter> writer;
  Queue* free = nullptr;
  Queue* ready = nullptr;
};

}  // namespace sol
