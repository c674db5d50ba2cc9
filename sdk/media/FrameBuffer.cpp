/*
 * Creates, grows and frees the buffer records that move between a pool's free and ready queues,
 * and tears such a pool down. A buffer is queued through the node embedded in it, so it must be
 * off its queue before it is freed. The functions here that empty a queue stop at the first
 * dequeue that answers null.
 */
#include "sdk/media/FrameBuffer.h"

#include <cstddef>
#include <new>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/DebugLog.h"
#include "sdk/media/vo.h"

namespace sol {

FrameBuffer* framebuffer_new(int32_t id, int32_t capacity) {
  auto* buffer = new (std::nothrow) FrameBuffer;
  if (buffer == nullptr) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  if (capacity > 0) {
    buffer->data = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)]();
    if (buffer->data == nullptr) {
      PLAT_INTERNAL_ERROR();
      delete buffer;
      return nullptr;
    }
    buffer->capacity = capacity;
  }
  buffer->id = id;
  // framebuffer_of reads this pointer; left null, a dequeued buffer would look like an empty
  // queue.
  buffer->node.payload = buffer;
  return buffer;
}

bool framebuffer_convert(FrameBuffer* buffer, const AVFrame* frame) {
  if (buffer->picture == nullptr || vo_convertFrame(frame, *buffer->picture) != 0) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  buffer->width = frame->width;
  buffer->height = frame->height;
  return true;
}

void framebuffer_free(FrameBuffer* buffer) {
  if (buffer == nullptr) return;
  delete[] buffer->data;
  delete buffer;
}

bool framebuffer_reserve(FrameBuffer* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity < 0) return false;
  if (capacity <= buffer->capacity) return true;
  // Allocated before the old block goes, so a failure leaves the buffer intact. Unlike
  // framebuffer_new, the block is not zeroed.
  auto* data = new (std::nothrow) uint8_t[static_cast<size_t>(capacity)];
  if (data == nullptr) return false;
  delete[] buffer->data;
  buffer->data = data;
  buffer->capacity = capacity;
  return true;
}

int framebuffer_move_all(Queue* from, Queue* to) {
  int moved = 0;
  // The two queues must differ: moving a queue onto itself would never run empty.
  while (QueueNode* node = q_dequeue(from)) {
    q_enqueue(to, node);
    ++moved;
  }
  return moved;
}

int framebuffer_free_all(Queue* queue) {
  int freed = 0;
  while (FrameBuffer* buffer = framebuffer_take(queue)) {
    framebuffer_free(buffer);
    ++freed;
  }
  return freed;
}

bool framebuffer_fill(Queue* queue, int32_t count, int32_t id_base, int32_t capacity) {
  for (int32_t i = 0; i < count; ++i) {
    FrameBuffer* buffer = framebuffer_new(id_base + i, capacity);
    // Buffers queued before the failure stay there for the caller to free.
    if (buffer == nullptr) return false;
    framebuffer_put(queue, buffer);
  }
  return true;
}

bool framebuffer_pool_close(Queue* free, Queue* ready, int count) {
  int freed = 0;
  for (Queue* q : {ready, free}) {
    if (q == nullptr) continue;
    freed += framebuffer_free_all(q);
    q_close(q);
  }
  // With one queue missing, the count covers only part of the pool and proves nothing. With both,
  // a pool of 8 with one buffer still in a stage's hands frees 7 and answers false.
  if (free != nullptr && ready != nullptr && count >= 0 && freed != count) {
    plat::debug_log("frame buffers: %d freed of %d\n", freed, count);
    return false;
  }
  return true;
}

}  // namespace sol
