// The worker thread of a record-tool handle (check, fetch, tree copy). It is
// started after the handle is registered, so that the worker's first
// report already names its handle; its lock makes a stop that comes early
// (from another thread, or from the worker's own callback) wait until the
// start has finished. A stop from the worker itself only asks it to end.
#pragma once

#include <mutex>
#include <string>
#include <utility>

#include "sdk/util/Thread.h"

namespace sol {

class WorkerThread {
 public:
  bool start(Thread::Routine routine, std::string name) {
    std::lock_guard<std::mutex> guard(lock_);
    thread_ = thread_start(std::move(routine), std::move(name));
    return thread_ != nullptr;
  }

  // Requests the stop and waits for the worker (see Thread::stop).
  void stop() {
    std::lock_guard<std::mutex> guard(lock_);
    thread_stop(thread_);
  }

 private:
  std::mutex lock_;
  std::unique_ptr<Thread> thread_;
};

}  // namespace sol
