/*
 * Passes events between threads through a fixed ring guarded by one mutex. A post copies into the
 * slot after the newest event and wakes one waiter; a wait copies out the oldest and moves the
 * head on. A full ring refuses new events and keeps the old.
 */
#include "sdk/util/EventBox.h"

#include <chrono>
#include <new>

#include "platform/DebugLog.h"
#include "sdk/util/TimeScale.h"

namespace sol {

std::unique_ptr<EventBox> EventBox::create() {
  try {
    return std::make_unique<EventBox>();
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
}

bool EventBox::post(const EventMessage& event) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (count_ == kCapacity) {
      PLAT_INTERNAL_ERROR();
      return false;
    }
    slots_[(head_ + count_) % kCapacity] = event;
    ++count_;
  }
  posted_.notify_one();
  return true;
}

int EventBox::wait(EventMessage* out, uint32_t count, std::stop_token stop) {
  // Widened first, so that the largest count does not wrap to 0.
  return wait_until(out, std::chrono::steady_clock::now() + scaled(int64_t{count} + 1), stop);
}

int EventBox::wait_until(EventMessage* out, std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  if (out == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  std::unique_lock<std::mutex> held(lock_);
  // The result is the predicate's, so an event already there is taken even after the deadline or a
  // stop request.
  if (!posted_.wait_until(held, stop, deadline, [this] { return count_ > 0; })) return -1;
  *out = slots_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return 0;
}

size_t EventBox::pending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

}  // namespace sol
