// Packet buffers: pools of preallocated buffers and the packet queues that
// carry them between threads. The session layer keeps one pool for its
// received chunks, the device layer one for its packets.
//
// A receive thread takes a buffer from the pool, reads one packet into it
// and hands the buffer on as its queue node (to a session's receive queue,
// a record's answer queue, a live channel's queue, ...) without copying; the
// consumer copies the packet out once and gives the buffer back. A thread
// that holds a buffer owns it until it puts it on a queue or gives it back.
//
// Buffers hold kPacketBufferSize (2048) bytes, as much as one session chunk,
// so that no packet that arrives in one datagram is ever cut.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "pondrel/pondrel.h"

namespace sol {

inline constexpr size_t kPacketBufferCount = 16384;
inline constexpr size_t kPacketBufferSize = 2048;
inline constexpr uint32_t kPacketBufferIdBase = 0x7000;

// One buffer's descriptor: the payload of its queue node.
struct PacketBuffer {
  uint8_t* data = nullptr;
  uint32_t capacity = 0;  // kPacketBufferSize
  uint32_t length = 0;    // bytes filled by the last read
  uint32_t id = 0;        // kPacketBufferIdBase + index
};

// The pool: the descriptors in one array and the data in one block, made
// once; it never grows. Holders of the pool (records, queues) keep it alive,
// so a buffer given back late never reaches freed memory.
class PacketPool {
 public:
  // Null (with the internal-failure report) when the memory cannot be had.
  static std::shared_ptr<PacketPool> create(size_t count = kPacketBufferCount);

  PacketPool() = default;
  ~PacketPool();
  PacketPool(const PacketPool&) = delete;
  PacketPool& operator=(const PacketPool&) = delete;

  // A free buffer's node, or null when every buffer is taken.
  QueueNode* take();
  // The same, waiting until a point of time for a buffer to come back. Null
  // on time-out and when a stop is requested on the token.
  QueueNode* take_until(std::chrono::steady_clock::time_point deadline, std::stop_token stop = {});
  // Gives a buffer back (its length is cleared) and wakes a waiting take.
  // Null is ignored.
  void give(QueueNode* node);
  size_t free_count() const;
  size_t size() const { return descriptors_.size(); }

  static PacketBuffer& buffer(QueueNode* node) { return *static_cast<PacketBuffer*>(node->payload); }

 private:
  std::unique_ptr<uint8_t[]> block_;
  std::vector<PacketBuffer> descriptors_;
  std::vector<QueueNode> nodes_;
  Queue* free_ = nullptr;
  std::mutex wait_lock_;  // held by a waiting take between its look and its wait
  std::condition_variable_any given_;
  std::atomic<int> waiters_{0};  // so that a give with no waiter takes no lock
};

// A queue of packet buffers, oldest first, that a consumer can wait on.
// Closing it gives every buffer back and refuses further ones, and wakes a
// waiting consumer at once; the owner closes it before it stops using it,
// so that a thread still inside a wait returns.
class PacketQueue {
 public:
  explicit PacketQueue(std::shared_ptr<PacketPool> pool);
  ~PacketQueue();
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Null when the queue cannot be made (internal-failure report).
  static std::unique_ptr<PacketQueue> create(std::shared_ptr<PacketPool> pool);

  // Appends a buffer. A closed queue gives it back to the pool and returns
  // false.
  bool put(QueueNode* node);
  // Appends a buffer to a queue that holds at most `limit`: while it is
  // full its oldest buffers go back to the pool first. How many were given
  // back; -1 when the queue is closed (the buffer went back to the pool).
  // With `wake` false a taker that waits is left asleep: it finds the
  // buffer when a later put wakes it or its wait ends.
  int put_bounded(QueueNode* node, size_t limit, bool wake = true);
  // The oldest buffer, waiting up to `count` + 1 ms (scaled; a negative
  // count does not wait). Null on time-out, when a stop is requested on the
  // token, and once the queue is closed.
  QueueNode* take(int64_t count, std::stop_token stop = {});
  // The same, waiting until a point of time.
  QueueNode* take_until(std::chrono::steady_clock::time_point deadline, std::stop_token stop = {});
  // Gives every waiting buffer back to the pool.
  void drain();
  void close();
  bool closed() const;
  size_t size() const;
  PacketPool& pool() const { return *pool_; }

 private:
  std::shared_ptr<PacketPool> pool_;
  mutable std::mutex lock_;
  std::condition_variable_any arrived_;
  Queue* queue_ = nullptr;
  size_t count_ = 0;  // buffers in queue_
  int waiters_ = 0;   // takers waiting for a buffer, so that a put wakes only those
  bool closed_ = false;
};

}  // namespace sol
