/*
 * Drains frames from the ready queue into one file on a thread of its own and hands every buffer
 * back through the free queue. Between start and stop only that thread touches the file, so writes
 * take no lock; closing it from the caller's side has to wait until the thread has stopped.
 */
#include "sdk/player/saveWriter.h"

#include <cstring>
#include <mutex>
#include <new>

#include "platform/DebugLog.h"
#include "sdk/media/FrameBuffer.h"

namespace sol {

SaveWriter::~SaveWriter() { thread_.stop(); }

std::unique_ptr<SaveWriter> saveWriter_open(std::string_view path) {
  std::unique_ptr<SaveWriter> w(new (std::nothrow) SaveWriter);
  if (!w) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  w->file_name_ = std::string(path);
  w->file_ = plat::file_open(path, plat::OpenMode::kCreate);
  if (!w->file_) {
    plat::debug_log("save writer: cannot create %s\n", w->file_name_.c_str());
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  return w;
}

bool saveWriter_start(SaveWriter* w, Queue* free, Queue* ready) {
  if (w == nullptr || free == nullptr || ready == nullptr) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  w->free_ = free;
  w->ready_ = ready;
  if (!w->thread_.start([w](std::stop_token stop) { w->run(stop); })) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  return true;
}

void saveWriter_stop(SaveWriter* w) {
  if (w == nullptr) return;
  w->thread_.stop();
  // Moved only once the thread has ended, so run cannot take a buffer meanwhile. The queues are
  // null when the writer was opened but never started.
  if (w->ready_ != nullptr && w->free_ != nullptr) framebuffer_move_all(w->ready_, w->free_);
}

bool saveWriter_free(std::unique_ptr<SaveWriter>& w) {
  if (!w) return true;
  saveWriter_stop(w.get());
  // After a failure give_up has already closed and reset the file, so it is null here.
  if (w->file_ && !w->file_->close()) {
    plat::debug_log("save writer: %s is not kept whole\n", w->file_name_.c_str());
    PLAT_INTERNAL_ERROR();
    w->failed_ = true;
  }
  const bool whole = !w->failed_;
  w.reset();
  return whole;
}

void saveWriter_wake(void* w) {
  if (w != nullptr) static_cast<SaveWriter*>(w)->wake_.signal();
}

void SaveWriter::run(std::stop_token stop) {
  while (!stop.stop_requested()) {
    FrameBuffer* b = framebuffer_take(ready_);
    if (b == nullptr) {
      wake_.wait_ms(kSaveWriterWaitMs, stop);
      continue;
    }
    if (!failed_ && (b->control & kSaveFrameNotWhole) != 0) {
      plat::debug_log("save writer: a frame could not be kept whole for %s; the save ends\n", file_name_.c_str());
      give_up();
    } else if (!failed_ && b->used > 0) {
      if (file_->write(b->data, static_cast<size_t>(b->used))) {
        // Grows by whole frames only, which makes it the cut-back point: after frames of 1000 and
        // 500 bytes it is 1500, and a third that fails partway is truncated away to 1500.
        written_ += static_cast<uint64_t>(b->used);
      } else {
        plat::debug_log("save writer: a frame of %d bytes could not be written to %s; the save ends\n", b->used,
                        file_name_.c_str());
        PLAT_INTERNAL_ERROR();
        give_up();
      }
    }
    framebuffer_put(free_, b);  // after a failure, unwritten
  }
}

void SaveWriter::give_up() {
  // Makes run skip every later write, and so never use the file reset below, while it still
  // recycles buffers.
  failed_ = true;
  // A frame cut short would end the file in the middle of a frame.
  if (!file_->truncate(written_)) {
    plat::debug_log("save writer: %s cannot be cut back to its whole frames\n", file_name_.c_str());
    PLAT_INTERNAL_ERROR();
  }
  if (!file_->close()) PLAT_INTERNAL_ERROR();
  file_.reset();
}

}  // namespace sol
