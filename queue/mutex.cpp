// Recursive mutexes with owner-only release and timed acquisition.
#include "pondrel/pondrel.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

// The guard protects owner and depth and is held only while they are read or changed, not for as
// long as the caller owns the mutex. Depth 0 means free.
struct ub_mutex {
  std::mutex guard;
  std::condition_variable released;
  std::thread::id owner;
  unsigned depth = 0;
};

namespace {

// Takes the mutex for the calling thread. A negative time waits without limit.
int acquire(UB_MUTEX m, int milliseconds) {
  // A handle that could not be created is null and is refused here, before anything is
  // dereferenced.
  if (m == nullptr) return -1;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(m->guard);
  // The owner passes at once, so taking the mutex again raises depth from 1 to 2 without waiting.
  auto free_or_mine = [&] { return m->depth == 0 || m->owner == self; };
  if (milliseconds < 0) {
    m->released.wait(lock, free_or_mine);
  } else if (!m->released.wait_for(lock, std::chrono::milliseconds(milliseconds), free_or_mine)) {
    return -1;
  }
  m->owner = self;
  ++m->depth;
  return 0;
}

}  // namespace

extern "C" {

UB_MUTEX ub_CreateMutex(void) { return new (std::nothrow) ub_mutex; }

// No thread may hold the mutex or wait for it at this point.
void ub_DestroyMutex(UB_MUTEX mutex) { delete mutex; }

int ub_mutexP(UB_MUTEX mutex) { return acquire(mutex, -1); }

int ub_mutexP_timeout(UB_MUTEX mutex, int milliseconds) { return acquire(mutex, milliseconds); }

int ub_mutexV(UB_MUTEX mutex) {
  if (mutex == nullptr) return -1;
  std::unique_lock<std::mutex> lock(mutex->guard);
  if (mutex->depth == 0 || mutex->owner != std::this_thread::get_id()) {
    DP("Couldn't release mutex: error:[%x]\n", EPERM);
    return -1;
  }
  // A mutex taken twice stays owned after the first release; only the second one frees it.
  if (--mutex->depth == 0) {
    mutex->owner = std::thread::id();
    lock.unlock();
    // Waking one waiter is enough, as only one can take the mutex. The guard is already unlocked,
    // so the woken thread need not wait for it.
    mutex->released.notify_one();
  }
  return 0;
}

int ub_pthread_mutex_init(UB_MUTEX* slot, const void*) {
  if (slot != nullptr) *slot = ub_CreateMutex();
  return 0;
}

int ub_pthread_mutex_destroy(UB_MUTEX* slot) {
  if (slot != nullptr) ub_DestroyMutex(*slot);
  return 0;
}

int ub_pthread_mutex_lock(UB_MUTEX* slot) { return slot ? ub_mutexP(*slot) : -1; }

int ub_pthread_mutex_unlock(UB_MUTEX* slot) { return slot ? ub_mutexV(*slot) : -1; }

void DP(const char*, ...) {}

}  // extern "C"
