// The worker thread of a record-tool handle (check, fetch, tree copy, copy).
// It is started after the handle is registered, so that the worker's first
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

  // Requests the stop and waits for the worker at most the stop grace time
  // (see Thread::stop_or_leave): a worker inside a call that no stop request
  // ends (a file share waiting on a silent server) then ends by itself once
  // the call returns. Only for a routine that holds all it uses. True when
  // the worker has ended (or was never started, or this is the worker).
  bool stop_or_leave() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!thread_) return true;
    const bool ended = thread_->stop_or_leave();
    thread_.reset();
    return ended;
  }

 private:
  std::mutex lock_;
  std::unique_ptr<Thread> thread_;
};

}  // namespace sol
