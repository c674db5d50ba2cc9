// The one recorder record a fuzz target feeds: a small packet pool, its
// answer queue and a status mailbox, with time-outs scaled down so that
// waits for answers that never come stay short.
#pragma once

#include <cstdint>
#include <cstring>

#include "sdk/device/DvrRecord.h"
#include "sdk/util/TimeScale.h"

namespace fuzzing {

inline constexpr size_t kPoolSize = 4;

inline sol::DvrRecord& record() {
  static sol::DvrRecord* r = [] {
    sol::set_time_scale(0.001);
    auto* made = new sol::DvrRecord;
    made->pool = sol::PacketPool::create(kPoolSize);
    made->answers = sol::PacketQueue::create(made->pool);
    made->status_box = sol::EventBox::create();
    return made;
  }();
  return *r;
}

// Hands the input to the record as one received datagram (cut to a pool
// buffer), the way the receive thread does.
inline void feed_datagram(sol::DvrRecord& r, const uint8_t* data, size_t size) {
  QueueNode* node = r.pool->take();
  sol::PacketBuffer& b = sol::PacketPool::buffer(node);
  const size_t length = size < b.capacity ? size : b.capacity;
  if (length > 0) std::memcpy(b.data, data, length);
  const sol::Arrival a = sol::dvr_take_arrival(r, node, length > 0 ? static_cast<int>(length) : -1);
  if (!a.handed_over) r.pool->give(node);
}

// Empties the status mailbox; the answer queue must be empty and every
// pool buffer back.
inline void check_record_settled(sol::DvrRecord& r) {
  sol::EventMessage e;
  while (r.status_box->wait(&e, 0) == 0) {
  }
  if (r.answers->size() != 0 || r.pool->free_count() != kPoolSize) __builtin_trap();
}

}  // namespace fuzzing
