// The one recorder record a fuzz target feeds: a small packet pool, its
// answer queue and a status mailbox, with time-outs scaled down so that
// waits for answers that never come stay short.
#pragma once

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

}  // namespace fuzzing
