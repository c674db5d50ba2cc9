// Event mailboxes: fixed events passed by value between library threads.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>

namespace sol {

// An event: a code and four values whose meaning belongs to the sender and
// the receiver. Every value word is pointer-sized (intptr_t): it carries a
// number, a handle id (how records are named between threads, preferred),
// or a pointer to something that outlives the event.
struct EventMessage {
  int32_t code = 0;
  intptr_t value[4] = {};
};

// A mailbox of at most kCapacity waiting events, oldest first. Any number
// of threads may post and wait. Nothing is allocated after creation.
class EventBox {
 public:
  static constexpr size_t kCapacity = 128;

  // eventBox_create: null (with the internal-failure report) when the
  // mailbox cannot be made. Freeing it (eventBox_free) loses waiting events.
  static std::unique_ptr<EventBox> create();

  EventBox() = default;
  EventBox(const EventBox&) = delete;
  EventBox& operator=(const EventBox&) = delete;

  // eventBox_post: copies the event in. When kCapacity events already wait
  // the event is dropped with the internal-failure report and false is
  // returned (callers need not look).
  bool post(const EventMessage& event);

  // eventBox_wait: takes the oldest event, waiting up to count + 1 ms (so a
  // count of 0 still waits 1 ms; scaled by the library's time scale).
  // 0 when an event was copied out, -1 on time-out or when a stop was
  // requested on the token.
  int wait(EventMessage* out, uint32_t count, std::stop_token stop = {});
  // The same, waiting until a point of time.
  int wait_until(EventMessage* out, std::chrono::steady_clock::time_point deadline, std::stop_token stop = {});

  // Events waiting now.
  size_t pending() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable_any posted_;
  std::array<EventMessage, kCapacity> slots_{};
  size_t head_ = 0;   // oldest waiting event
  size_t count_ = 0;  // events waiting
};

}  // namespace sol
