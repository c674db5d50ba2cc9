/*
 * Passes events from library threads to the registered callback through a fixed ring of slots
 * under one mutex. A post finds the current queue, copies the event into a slot and wakes the
 * dispatcher thread, which copies it out again and makes the call with no lock held. The ring and
 * its thread belong to a dispatcher, while a separately locked global pointer tells posting
 * threads which queue is current. Closing a queue is final: it refuses posts from then on and ends
 * the thread's loop.
 */
#include "sdk/device/DvrEvents.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/DebugLog.h"
#include "platform/Immortal.h"
#include "sdk/frame/SdkState.h"
#include "solbrin/NetDvr.h"

namespace sol {

// Every record a callback gets is the dispatcher's buffer, zero-padded.
static_assert(kCallbackRecordMax == NET_DVR_NOTICE_SIZE && kCallbackRecordMax >= NET_DVR_STATUS_SIZE);

// ---- Queue ---------------------------------------------------------------------------

std::shared_ptr<CallbackQueue> CallbackQueue::create() {
  try {
    return std::make_shared<CallbackQueue>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
}

// All slots are allocated here, so post never allocates, and running out of memory can only
// surface in create.
CallbackQueue::CallbackQueue() : slots_(kCallbackQueueSize) {}

bool CallbackQueue::post(uint32_t message, int32_t value1, int32_t value2, const void* data, size_t size) {
  const size_t n = data != nullptr ? std::min(size, kCallbackRecordMax) : 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (closed_) return false;
    CallbackEvent* slot = nullptr;
    if (message == MSG_DVR_STATUS) {
      // Scans just the occupied slots, oldest first and wrapping: with 512 slots, head_ 510 and
      // count_ 3 it visits 510, 511 and 0. A replaced status keeps its place in line, and succeeds
      // even when the ring is full.
      for (size_t i = 0; i < count_ && slot == nullptr; ++i) {
        CallbackEvent& waiting = slots_[(head_ + i) % slots_.size()];
        if (waiting.message == message && waiting.value1 == value1) slot = &waiting;
      }
    }
    if (slot == nullptr) {
      if (count_ == slots_.size()) {
        PLAT_INTERNAL_ERROR();
        return false;
      }
      slot = &slots_[(head_ + count_) % slots_.size()];
      ++count_;
    }
    slot->message = message;
    slot->value1 = value1;
    slot->value2 = value2;
    // Kept apart from the size, because non-null data of size 0 still gives the callback a
    // pointer, to an all-zero record.
    slot->has_record = data != nullptr;
    slot->size = static_cast<uint32_t>(n);
    if (n > 0) std::memcpy(slot->record.data(), data, n);
  }
  posted_.notify_one();
  return true;
}

bool CallbackQueue::take(CallbackEvent* out, std::stop_token stop) {
  std::unique_lock<std::mutex> held(lock_);
  // The wait returns the predicate's value even after a stop request, so events still waiting
  // would be taken; closed_ is what cuts them off.
  if (!posted_.wait(held, stop, [this] { return closed_ || count_ > 0; }) || closed_) return false;
  CallbackEvent& slot = slots_[head_];
  out->message = slot.message;
  out->value1 = slot.value1;
  out->value2 = slot.value2;
  out->has_record = slot.has_record;
  out->size = slot.size;
  // Copies only the used bytes, so the tail of `out` keeps an earlier event's data until the
  // dispatcher zeroes it.
  std::memcpy(out->record.data(), slot.record.data(), slot.size);
  head_ = (head_ + 1) % slots_.size();
  --count_;
  return true;
}

void CallbackQueue::close() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    count_ = 0;
  }
  posted_.notify_all();
}

size_t CallbackQueue::pending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

// ---- Dispatcher --------------------------------------------------------------------------

std::unique_ptr<CallbackDispatcher> CallbackDispatcher::start() {
  std::unique_ptr<CallbackDispatcher> d(new (std::nothrow) CallbackDispatcher);
  if (!d || !(d->queue_ = CallbackQueue::create())) return nullptr;
  // The thread holds the queue itself, so that a thread that outlives its
  // dispatcher (stopped from inside a callback) still has it.
  std::shared_ptr<CallbackQueue> queue = d->queue_;
  d->thread_ = thread_start(
      [queue](std::stop_token stop) {
        auto event = std::make_unique<CallbackEvent>();
        while (queue->take(event.get(), stop)) {
          // The callback registered now; a record is the dispatcher's copy,
          // which no other thread writes.
          if (ExceptionCallback callback = exception_callback()) {
            std::memset(event->record.data() + event->size, 0, kCallbackRecordMax - event->size);
            callback(event->message, event->value1, event->value2, event->has_record ? event->record.data() : nullptr);
          }
        }
      },
      "dvr callbacks");
  if (!d->thread_) return nullptr;
  return d;
}

CallbackDispatcher::~CallbackDispatcher() { stop(); }

void CallbackDispatcher::stop() {
  // Closing comes before the thread is stopped, so waiting events are dropped rather than
  // delivered first. The queue is null when start failed to create it and the destructor runs
  // this.
  if (queue_) queue_->close();
  thread_stop(thread_);
}

namespace {
std::mutex g_queue_lock;
plat::Immortal<std::shared_ptr<CallbackQueue>> g_queue;  // see Immortal.h
}  // namespace

void dvr_set_callback_queue(std::shared_ptr<CallbackQueue> queue) {
  std::lock_guard<std::mutex> guard(g_queue_lock);
  *g_queue = std::move(queue);
}

std::shared_ptr<CallbackQueue> dvr_callback_queue() {
  std::lock_guard<std::mutex> guard(g_queue_lock);
  return *g_queue;
}

bool dvr_post_callback(uint32_t message, int32_t value1, int32_t value2, const void* data, size_t size) {
  if (exception_callback() == nullptr) return false;  // the event is consumed
  // This shared copy keeps the queue alive after g_queue_lock is released; if it is closed
  // meanwhile, post just returns false.
  auto queue = dvr_callback_queue();
  return queue && queue->post(message, value1, value2, data, size);
}

}  // namespace sol
