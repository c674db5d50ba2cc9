// Calls of the device library that wait on a recorder and must keep their
// order: the opens and closes of one live pane, the PTZ commands of one
// recorder. A step is made on the user-interface thread when its turn
// comes (so it reads the nodes as the steps before it left them), its
// blocking part runs on the chain's worker (UiWorker.h), and its result
// comes back to the user-interface thread before the next step is made
// (the kit's StepQueue, which also says what happens when the chain goes).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/core/StepQueue.h"

class JobChain {
 public:
  struct Step {
    std::function<int32_t()> work;      // on the worker; empty: nothing to wait for
    std::function<void(int32_t)> done;  // on the user-interface thread, with the work's result (0 without work)
  };

  explicit JobChain(UiThreadPoster& poster) : queue_(poster) {}
  JobChain(const JobChain&) = delete;
  JobChain& operator=(const JobChain&) = delete;

  // Queues a step; `make` runs once the steps queued before it are done.
  void Add(std::function<Step()> make);
  // A step is queued or running.
  bool Busy() const { return queue_.Running(); }

 private:
  StepQueue queue_;
};
