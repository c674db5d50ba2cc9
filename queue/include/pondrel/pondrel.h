// Pondrel: FIFO queues of caller-owned nodes, recursive mutexes and the
// silent debug print shared by the device library's threads.
#pragma once

#include <stdint.h>

#if defined(PONDREL_BUILD)
#define PONDREL_API __attribute__((visibility("default")))
#else
#define PONDREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// A mutex handle. Mutexes are recursive: the owning thread may take one
// again and must release it as often; only the owner can release it.
typedef struct ub_mutex* UB_MUTEX;

// A queue is opaque; its nodes belong to the caller. A node may carry
// more data behind the two words the queue uses.
typedef struct Queue Queue;
typedef struct QueueNode {
  void* payload;
  struct QueueNode* next;
} QueueNode;

// Visitor for q_walk: return non-zero to stop the walk at this node.
typedef int (*QueueVisitor)(QueueNode* node, void* context);

PONDREL_API Queue* q_open(void);
PONDREL_API int q_close(Queue* queue);
PONDREL_API QueueNode* q_enqueue(Queue* queue, QueueNode* node);
PONDREL_API QueueNode* q_dequeue(Queue* queue);
PONDREL_API QueueNode* q_remove(Queue* queue, QueueNode* node);
PONDREL_API int q_getnum(Queue* queue);
// Calls the visitor for each node from the head while holding the queue's
// lock; returns the node at which the visitor stopped, or null. The visitor
// must not call queue functions on the same queue from another thread and
// wait for them, and must not change the list.
PONDREL_API QueueNode* q_walk(Queue* queue, QueueVisitor visitor, void* context);

PONDREL_API UB_MUTEX ub_CreateMutex(void);
PONDREL_API void ub_DestroyMutex(UB_MUTEX mutex);
PONDREL_API int ub_mutexP(UB_MUTEX mutex);
// Waits up to the given milliseconds; 0 is a try-lock, a negative time
// waits without limit. 0 when acquired, -1 otherwise.
PONDREL_API int ub_mutexP_timeout(UB_MUTEX mutex, int milliseconds);
PONDREL_API int ub_mutexV(UB_MUTEX mutex);

// The POSIX-style forms take the address of a slot holding a handle.
// They carry a prefix so that they never stand in for the C library's own
// pthread functions in a process that loads this library.
PONDREL_API int ub_pthread_mutex_init(UB_MUTEX* slot, const void* ignored_attributes);
PONDREL_API int ub_pthread_mutex_destroy(UB_MUTEX* slot);
PONDREL_API int ub_pthread_mutex_lock(UB_MUTEX* slot);
PONDREL_API int ub_pthread_mutex_unlock(UB_MUTEX* slot);

// Debug print: discards its format and values.
PONDREL_API void DP(const char* format, ...);

#ifdef __cplusplus
}
#endif
