#include "sdk/util/PacketPool.h"

#include <chrono>
#include <new>

#include "platform/DebugLog.h"
#include "sdk/util/TimeScale.h"

namespace sol {

std::shared_ptr<PacketPool> PacketPool::create(size_t count) {
  try {
    auto pool = std::make_shared<PacketPool>();
    pool->block_.reset(new uint8_t[count * kPacketBufferSize]);
    pool->descriptors_.resize(count);
    pool->nodes_.resize(count);
    pool->free_ = q_open();
    if (pool->free_ == nullptr) throw std::bad_alloc();
    for (size_t j = 0; j < count; ++j) {
      pool->descriptors_[j] = PacketBuffer{pool->block_.get() + j * kPacketBufferSize,
                                           static_cast<uint32_t>(kPacketBufferSize), 0,
                                           kPacketBufferIdBase + static_cast<uint32_t>(j)};
      pool->nodes_[j] = QueueNode{&pool->descriptors_[j], nullptr};
      q_enqueue(pool->free_, &pool->nodes_[j]);
    }
    return pool;
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
}

PacketPool::~PacketPool() { q_close(free_); }

QueueNode* PacketPool::take() { return q_dequeue(free_); }

void PacketPool::give(QueueNode* node) {
  if (node == nullptr) return;
  buffer(node).length = 0;
  q_enqueue(free_, node);
  // A waiter counts itself before it looks at the free queue, so either it
  // finds this buffer or this give sees it waiting.
  if (waiters_.load() > 0) {
    std::lock_guard<std::mutex> guard(wait_lock_);
    given_.notify_one();
  }
}

QueueNode* PacketPool::take_until(std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  if (QueueNode* node = take()) return node;
  std::unique_lock<std::mutex> held(wait_lock_);
  ++waiters_;
  QueueNode* node = nullptr;
  given_.wait_until(held, stop, deadline, [&] { return (node = take()) != nullptr; });
  --waiters_;
  return node;
}

size_t PacketPool::free_count() const { return static_cast<size_t>(q_getnum(free_)); }

// ---- Packet queues -------------------------------------------------------------

PacketQueue::PacketQueue(std::shared_ptr<PacketPool> pool) : pool_(std::move(pool)), queue_(q_open()) {}

PacketQueue::~PacketQueue() {
  close();
  q_close(queue_);
}

std::unique_ptr<PacketQueue> PacketQueue::create(std::shared_ptr<PacketPool> pool) {
  try {
    auto queue = std::make_unique<PacketQueue>(std::move(pool));
    if (queue->queue_ == nullptr || !queue->pool_) throw std::bad_alloc();
    return queue;
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
}

// A put wakes the consumer only when it waits (a busy consumer finds the
// buffer on its next take), and after the lock is let go, so that it does
// not wake only to wait for the lock (a second thread switch for each
// packet).
bool PacketQueue::put(QueueNode* node) {
  if (node == nullptr) return false;
  bool queued = false;
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!closed_) {
      q_enqueue(queue_, node);
      ++count_;
      queued = true;
      wake = waiters_ > 0;
    }
  }
  if (!queued) {
    pool_->give(node);
    return false;
  }
  if (wake) arrived_.notify_one();
  return true;
}

int PacketQueue::put_bounded(QueueNode* node, size_t limit, bool wake_taker) {
  if (node == nullptr) return -1;
  int dropped = 0;
  bool queued = false;
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!closed_) {
      for (; limit > 0 && count_ >= limit; --count_) {
        pool_->give(q_dequeue(queue_));
        ++dropped;
      }
      q_enqueue(queue_, node);
      ++count_;
      queued = true;
      wake = wake_taker && waiters_ > 0;
    }
  }
  if (!queued) {
    pool_->give(node);
    return -1;
  }
  if (wake) arrived_.notify_one();
  return dropped;
}

QueueNode* PacketQueue::take(int64_t count, std::stop_token stop) {
  const auto now = std::chrono::steady_clock::now();
  return take_until(count < 0 ? now : now + scaled(count + 1), stop);
}

QueueNode* PacketQueue::take_until(std::chrono::steady_clock::time_point deadline, std::stop_token stop) {
  std::unique_lock<std::mutex> held(lock_);
  QueueNode* node = nullptr;
  const auto ready = [&] { return closed_ || (node = q_dequeue(queue_)) != nullptr; };
  // A taker that has to wait counts itself, under the lock, before it
  // waits: a put made after its look sees it and wakes it.
  if (!ready()) {
    ++waiters_;
    arrived_.wait_until(held, stop, deadline, ready);
    --waiters_;
  }
  if (node != nullptr) --count_;
  return node;
}

void PacketQueue::drain() {
  std::lock_guard<std::mutex> guard(lock_);
  while (QueueNode* node = q_dequeue(queue_)) pool_->give(node);
  count_ = 0;
}

void PacketQueue::close() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    while (QueueNode* node = q_dequeue(queue_)) pool_->give(node);
    count_ = 0;
  }
  arrived_.notify_all();
}

bool PacketQueue::closed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return closed_;
}

size_t PacketQueue::size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return count_;
}

}  // namespace sol
