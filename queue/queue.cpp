// Unbounded FIFO queues of caller-owned nodes, one mutex per queue.
#include <cstdlib>

#include "pondrel/pondrel.h"

// Nodes are chained through their own next pointers from head to tail, and the queue neither
// allocates nor frees them.
struct Queue {
  QueueNode* head;
  QueueNode* tail;  // meaningful only while head is not null
  UB_MUTEX mutex;
  int busy;  // 1 while enqueue or dequeue changes the list
};

namespace {

// Holds a queue's mutex for a scope; ok() is false when it could not be taken.
class QueueLock {
 public:
  // A null queue stops the test before q->mutex is read, and a null mutex makes ub_mutexP fail, so
  // both end with ok() false.
  explicit QueueLock(Queue* q) : q_(q), held_(q != nullptr && ub_mutexP(q->mutex) == 0) {}
  ~QueueLock() {
    if (held_) ub_mutexV(q_->mutex);
  }
  // A copy would release the mutex a second time.
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;
  bool ok() const { return held_; }

 private:
  Queue* q_;
  bool held_;
};

}  // namespace

extern "C" {

Queue* q_open(void) {
  // Zeroed memory is already an empty queue: head and tail are null.
  auto* q = static_cast<Queue*>(std::calloc(1, sizeof(Queue)));
  if (q != nullptr) q->mutex = ub_CreateMutex();
  return q;
}

int q_close(Queue* queue) {
  if (queue != nullptr) {
    // Nodes still linked are left to the caller, and no other thread may be using the queue.
    ub_DestroyMutex(queue->mutex);
    std::free(queue);
  }
  return 0;
}

QueueNode* q_enqueue(Queue* queue, QueueNode* node) {
  if (queue == nullptr || node == nullptr) return nullptr;
  QueueLock lock(queue);
  if (!lock.ok()) return node;  // nothing linked
  queue->busy = 1;
  // A reused node may still point into an old list. As next is its only link, a node can be in one
  // queue at a time.
  node->next = nullptr;
  if (queue->head == nullptr) {
    queue->head = node;
  } else {
    queue->tail->next = node;
  }
  queue->tail = node;
  queue->busy = 0;
  return node;
}

QueueNode* q_dequeue(Queue* queue) {
  if (queue == nullptr || queue->mutex == nullptr) return nullptr;
  QueueLock lock(queue);
  if (!lock.ok() || queue->head == nullptr) return nullptr;
  queue->busy = 1;
  QueueNode* node = queue->head;
  // Taking the last node must clear both ends. The returned node keeps its old next pointer until
  // q_enqueue resets it.
  if (node == queue->tail || node->next == nullptr) {
    queue->head = nullptr;
    queue->tail = nullptr;
  } else {
    queue->head = node->next;
  }
  queue->busy = 0;
  return node;
}

QueueNode* q_remove(Queue* queue, QueueNode* node) {
  if (queue == nullptr || queue->mutex == nullptr) return nullptr;
  QueueLock lock(queue);
  if (!lock.ok()) return nullptr;
  QueueNode* previous = nullptr;
  // Compares node addresses, not payloads, and keeps the predecessor because the links run one
  // way.
  for (QueueNode* n = queue->head; n != nullptr; previous = n, n = n->next) {
    if (n != node) continue;
    if (previous == nullptr) {
      queue->head = n->next;
    } else {
      previous->next = n->next;
    }
    // With A, B, C queued, removing C makes B the tail; removing a sole node leaves head and tail
    // null.
    if (queue->tail == n) queue->tail = previous;
    return n;
  }
  return nullptr;
}

int q_getnum(Queue* queue) {
  if (queue == nullptr || queue->mutex == nullptr) return 0;
  QueueLock lock(queue);
  if (!lock.ok()) return 0;
  int count = 0;
  // Counts by walking the list, so the cost grows with its length, and the result may be outdated
  // once the lock is released.
  for (QueueNode* n = queue->head; n != nullptr; n = n->next) ++count;
  return count;
}

QueueNode* q_walk(Queue* queue, QueueVisitor visitor, void* context) {
  if (queue == nullptr || queue->mutex == nullptr || visitor == nullptr) return nullptr;
  QueueLock lock(queue);
  if (!lock.ok()) return nullptr;
  // The next pointer is read after the visitor returns, so the visitor must not free its node.
  for (QueueNode* n = queue->head; n != nullptr; n = n->next) {
    if (visitor(n, context) != 0) return n;
  }
  return nullptr;
}

}  // extern "C"
