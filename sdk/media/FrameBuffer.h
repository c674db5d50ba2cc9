// The buffer record that the player engine's stages pass to each other
// through free and ready queues (Pondrel queues of QueueNodes).
//
// A FrameBuffer is allocated together with its queue node (node.payload
// points back at the buffer), so a stage that dequeues a node finds its
// buffer with framebuffer_of. Compressed frames and decoded audio live in
// `data`; a picture buffer has no data but a PictureSurface, attached by the
// display when it opens (display_open) and filled by the decoding stage
// (vo_convert).
#pragma once

#include <cstdint>
#include <stop_token>

#include "pondrel/pondrel.h"
#include "sdk/util/Wakeup.h"

struct AVFrame;

namespace sol {

class PictureSurface;

struct FrameBuffer {
  uint8_t* data = nullptr;  // capacity bytes, or null for a picture buffer
  int32_t used = 0;         // bytes of data in use
  int32_t capacity = 0;
  uint32_t frame_number = 0;
  double pts = 0.0;           // presentation time, seconds
  double receive_time = 0.0;  // clock seconds when the frame was read
  int32_t id = 0;             // the pool's id range plus the index
  int32_t width = 0;          // pictures: set by the decoding stage
  int32_t height = 0;
  uint16_t extra = 0;  // carried from the stream packet
  uint8_t marked = 0;  // pictures: set by the decoding stage, read by the display
  // Pictures: the decoding stage's mark of the stretch they belong to (a
  // file reader counts its seeks), handed back by the display's shown
  // notify.
  uint32_t generation = 0;
  uint8_t control = 0;  // compressed frames: kFrameFlushFirst, kFrameEnd
  PictureSurface* picture = nullptr;  // pictures: owned by the display
  QueueNode node{};  // node.payload == this
};

// Control bits of a compressed frame for its decoder.
inline constexpr uint8_t kFrameFlushFirst = 1;  // the decoder forgets its state first (after a seek)
inline constexpr uint8_t kFrameEnd = 2;         // no data: the stream ended, the decoder gives out what it holds

// A new zero-filled buffer with `capacity` bytes of data (none for 0); null
// when it cannot be allocated.
FrameBuffer* framebuffer_new(int32_t id, int32_t capacity);
// Frees the buffer and its data (not a picture surface). Null is ignored.
void framebuffer_free(FrameBuffer* buffer);
// Gives the buffer room for at least `capacity` bytes of data (a new,
// larger data block; what it held is not kept); false, the buffer as it
// was, when the memory cannot be had.
bool framebuffer_reserve(FrameBuffer* buffer, int32_t capacity);

inline FrameBuffer* framebuffer_of(QueueNode* node) {
  return node != nullptr ? static_cast<FrameBuffer*>(node->payload) : nullptr;
}
inline void framebuffer_put(Queue* queue, FrameBuffer* buffer) { q_enqueue(queue, &buffer->node); }
inline FrameBuffer* framebuffer_take(Queue* queue) { return framebuffer_of(q_dequeue(queue)); }

// Takes a buffer of the queue; while there is none, waits on the wakeup
// (which the stage that gives buffers back signals), at most wait_ms
// (scaled) at a time, until one comes. Null once a stop is requested.
// `step` runs before each wait and answers true when it did something that
// is worth looking at the queue again at once.
template <class Step>
FrameBuffer* framebuffer_take_waiting(Queue* queue, Wakeup& wake, int64_t wait_ms, std::stop_token stop, Step step) {
  for (;;) {
    if (FrameBuffer* buffer = framebuffer_take(queue)) return buffer;
    if (stop.stop_requested()) return nullptr;
    if (step()) continue;
    wake.wait_ms(wait_ms, stop);
  }
}
inline FrameBuffer* framebuffer_take_waiting(Queue* queue, Wakeup& wake, int64_t wait_ms, std::stop_token stop) {
  return framebuffer_take_waiting(queue, wake, wait_ms, stop, [] { return false; });
}

// Converts a decoded frame into the picture buffer's surface and sets the
// buffer's size; false (reported) when it has no surface or the conversion
// fails.
bool framebuffer_convert(FrameBuffer* buffer, const AVFrame* frame);

// A decoded picture on its way to the display: takes a free picture buffer
// (as framebuffer_take_waiting), converts the frame into it (a failed
// conversion puts the buffer back), lets `fill` set the caller's fields,
// puts it on the ready queue and calls notify (when given).
template <class Fill>
void framebuffer_put_picture(const AVFrame* frame, Queue* free, Queue* ready, Wakeup& wake, int64_t wait_ms,
                             std::stop_token stop, Fill fill, void (*notify)(void*), void* notify_context) {
  FrameBuffer* buffer = framebuffer_take_waiting(free, wake, wait_ms, stop);
  if (buffer == nullptr) return;
  if (!framebuffer_convert(buffer, frame)) {
    framebuffer_put(free, buffer);
    return;
  }
  fill(*buffer);
  framebuffer_put(ready, buffer);
  if (notify != nullptr) notify(notify_context);
}

// Puts `count` new buffers (ids id_base onwards, `capacity` bytes of data
// each) on the queue; false when one cannot be allocated.
bool framebuffer_fill(Queue* queue, int32_t count, int32_t id_base, int32_t capacity);
// Frees the buffers of a pool's two queues and closes them (either may be
// null). False when both were open and held other than `count` buffers
// (noted in the debug log); a negative count is not checked.
bool framebuffer_pool_close(Queue* free, Queue* ready, int count = -1);

// Moves every buffer of `from` to the end of `to`; returns how many.
int framebuffer_move_all(Queue* from, Queue* to);
// Frees every buffer of the queue; returns how many.
int framebuffer_free_all(Queue* queue);

}  // namespace sol
