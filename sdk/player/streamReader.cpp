#include "sdk/player/streamReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/DebugLog.h"
#include "sdk/media/FrameBuffer.h"

namespace sol {
namespace {

constexpr int64_t kBufferWaitMs = 100;  // longest wait for a free buffer; the decoder signals

}  // namespace

StreamReader::~StreamReader() { thread_.stop(); }

std::unique_ptr<StreamReader> streamReader_open(const StreamReaderParams& params) {
  if (params.packet_free == nullptr || params.packet_ready == nullptr) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  std::unique_ptr<StreamReader> r(new (std::nothrow) StreamReader);
  if (!r) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  r->params_ = params;
  r->source_ = stream_open(params.source);
  if (!r->source_) return nullptr;
  return r;
}

void streamReader_start(StreamReader* r) {
  if (r == nullptr || !r->thread_.start([r](std::stop_token stop) { r->run(stop); })) PLAT_INTERNAL_ERROR();
}

void streamReader_stop(StreamReader* r) {
  if (r != nullptr) r->thread_.stop();
}

void streamReader_wake(void* r) {
  if (r != nullptr) static_cast<StreamReader*>(r)->wake_.signal();
}

void streamReader_setDataCallback(StreamReader* r, RealDataCallback callback, intptr_t user) {
  if (r == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(r->callback_lock_);
  r->callback_ = callback;
  r->callback_user_ = user;
}

void streamReader_setSave(StreamReader* r, const SaveSink* sink) {
  if (r == nullptr) return;
  std::lock_guard<std::mutex> guard(r->save_lock_);
  r->saving_ = sink != nullptr;
  r->save_ = sink != nullptr ? *sink : SaveSink{};
  r->save_dropped_ = 0;
}

// Reads frame after frame, each straight into a free compressed-video
// buffer of the engine, which goes to the decoder once a frame fills it. A
// read that delivers nothing has already waited for a packet, so the next
// read follows at once; a read that found nothing for long (or could not
// read) is followed by a short rest.
void StreamReader::run(std::stop_token stop) {
  FrameBuffer* b = nullptr;  // the buffer the next frame goes into
  while (!stop.stop_requested()) {
    if (b == nullptr && (b = framebuffer_take_waiting(params_.packet_free, wake_, kBufferWaitMs, stop)) == nullptr) {
      continue;
    }
    StreamFrameInfo info;
    const int n = source_->read(b->data, b->capacity, &info, stop);
    if (n < 1) {
      if (n < 0) sleep_ms(kStreamReaderIdleMs, stop);
      continue;
    }
    b->used = n;
    const double received = clock_elapsed(params_.clock);
    if (info.type == kFrameVideo) call_back(*b);  // live sources carry no sound
    save(*b);
    if (info.type != kFrameVideo) continue;
    b->frame_number = info.frame_number;
    b->pts = info.pts;
    b->extra = info.extra;
    b->receive_time = received;
    b->control = 0;
    framebuffer_put(params_.packet_ready, b);
    b = nullptr;
    if (params_.frame_notify != nullptr) params_.frame_notify(params_.frame_notify_context);
  }
  if (b != nullptr) framebuffer_put(params_.packet_free, b);
}

void StreamReader::call_back(const FrameBuffer& frame) {
  std::lock_guard<std::recursive_mutex> guard(callback_lock_);
  if (callback_ != nullptr) callback_(params_.live_handle, REAL_DATA_VIDEO, frame.data, frame.used, callback_user_);
}

// Every frame read goes to a running save, when a buffer is free.
void StreamReader::save(const FrameBuffer& frame) {
  std::lock_guard<std::mutex> guard(save_lock_);
  if (!saving_) return;
  FrameBuffer* b = framebuffer_take(save_.free);
  if (b == nullptr) {
    if (save_dropped_++ == 0) plat::debug_log("stream reader: the save pool is full; frames are left out of the file\n");
    return;
  }
  // A frame larger than the save buffer gets a larger one: room for the
  // largest frame this reader reads, so a buffer grows once. Without the
  // memory the frame cannot be saved whole, and the writer ends the save.
  if (frame.used > b->capacity && !framebuffer_reserve(b, std::max(frame.used, frame.capacity))) {
    plat::debug_log("stream reader: no memory to save a frame of %d bytes whole\n", frame.used);
    PLAT_INTERNAL_ERROR();
    b->used = 0;
    b->control = kSaveFrameNotWhole;
  } else {
    b->used = frame.used;
    b->control = 0;
    std::memcpy(b->data, frame.data, static_cast<size_t>(b->used));
  }
  framebuffer_put(save_.ready, b);
  if (save_.notify != nullptr) save_.notify(save_.context);
}

}  // namespace sol
