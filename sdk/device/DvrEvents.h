// Delivery of the exception callback.
//
// Library threads never call the caller's callback themselves: they post a
// CallbackEvent (message, two values and a copy of the record) to the
// callback queue of the running device layer, and one dispatcher thread
// takes the events in order and calls the callback registered at that
// moment with its own copy. So a receive thread never waits for a callback,
// the record a callback reads is never rewritten under it, and a callback may
// call back into the library (a login from the session receive thread would
// otherwise wait for the very thread that is to take its answer).
//
// The queue holds kCallbackQueueSize events; a status (MSG_DVR_STATUS) for
// a login handle that already has one waiting replaces the waiting one's
// record (the caller only ever needs the latest status), and when the queue
// is full a new event is dropped with the internal-failure report.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "sdk/netTransfer/Net.h"
#include "sdk/util/Thread.h"

namespace sol {

inline constexpr size_t kCallbackQueueSize = 512;
inline constexpr size_t kCallbackRecordMax = 2048;  // the largest record: a packet's payload

struct CallbackEvent {
  uint32_t message = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  bool has_record = false;  // false: the callback gets a null pointer
  uint32_t size = 0;
  std::array<uint8_t, kCallbackRecordMax> record{};
};

class CallbackQueue {
 public:
  // Null (internal-failure report) when the memory cannot be had.
  static std::shared_ptr<CallbackQueue> create();
  CallbackQueue();

  // Copies the event in (at most kCallbackRecordMax bytes of the record;
  // null data: no record). False when it was dropped: the queue is closed or
  // full.
  bool post(uint32_t message, int32_t value1, int32_t value2, const void* data, size_t size);
  // Moves the oldest event into `out`, waiting until one comes, the queue
  // is closed or a stop is requested; false in the last two cases.
  bool take(CallbackEvent* out, std::stop_token stop);
  // Refuses further events and drops the waiting ones; wakes the taker.
  void close();
  size_t pending() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable_any posted_;
  std::vector<CallbackEvent> slots_;  // a ring of kCallbackQueueSize
  size_t head_ = 0;
  size_t count_ = 0;
  bool closed_ = false;
};

// The dispatcher thread over a queue. Stopping it (or destroying it) closes
// the queue and waits for a callback that is running to return; called from
// a callback itself it only detaches, and the thread ends after that
// callback.
class CallbackDispatcher {
 public:
  // Null when the queue or the thread cannot be made.
  static std::unique_ptr<CallbackDispatcher> start();
  ~CallbackDispatcher();
  CallbackDispatcher(const CallbackDispatcher&) = delete;
  CallbackDispatcher& operator=(const CallbackDispatcher&) = delete;

  const std::shared_ptr<CallbackQueue>& queue() const { return queue_; }
  void stop();

 private:
  CallbackDispatcher() = default;
  std::shared_ptr<CallbackQueue> queue_;
  std::unique_ptr<Thread> thread_;
};

// The queue the running device layer's dispatcher takes from: set by the
// layer's start (DvrLayer.h), cleared (null) first thing by its stop, so
// that nothing is posted while the layer goes.
void dvr_set_callback_queue(std::shared_ptr<CallbackQueue> queue);
std::shared_ptr<CallbackQueue> dvr_callback_queue();

// Posts an event to the running device layer's dispatcher when an exception
// callback is registered; the record is copied. False when nothing was
// queued (no callback, the layer not running, the queue full).
bool dvr_post_callback(uint32_t message, int32_t value1, int32_t value2, const void* data = nullptr,
                       size_t size = 0);

// The session layer's handler of headerless datagrams (installed by
// dvr_init, DvrDiscovery.cpp): an announcement of at least 34 bytes becomes
// MSG_DEVICE_FOUND with a DeviceFoundInfo; anything else is ignored.
int dvr_on_raw_packet(void* context, const uint8_t* data, int length, const NetAddress* from);

}  // namespace sol
