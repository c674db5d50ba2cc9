// Work that waits on the device library and must keep its order (a
// source's date list and day searches, a live pane's opens and closes):
// steps run one after the other in the order asked, each ended by the call
// it is given, so that what the operator asks while one runs waits its
// turn. A step's job runs on the worker, never on the user-interface
// thread; its result comes back to that thread, which ends the step.
// Meanwhile the busy hook (optional) shows that the operator waits. When
// the queue goes, the steps not yet begun are dropped and a running job is
// left to end by itself; its result is thrown away. User-interface thread
// only.
#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "ui/core/UiWorker.h"

class StepQueue {
 public:
  // A step: its work, then `finished` (at once or from a job's result).
  using Step = std::function<void(std::function<void()> finished)>;

  // busy(true) when a job starts, busy(false) when its result is back.
  explicit StepQueue(UiThreadPoster& poster, std::function<void(bool)> busy = {})
      : busy_(std::move(busy)), worker_(poster) {}

  // The step runs after every step asked before it.
  void Queue(Step step);
  // A step runs or waits.
  bool Running() const { return step_running_ || !steps_.empty(); }

  // Within a step: the job on the worker; `done` gets its result on the
  // user-interface thread (dropped once the work went).
  template <class R>
  void RunJob(std::function<R()> job, std::function<void(R)> done) {
    if (busy_) busy_(true);
    worker_.Run<R>(std::move(job), [this, done = std::move(done)](R result) {
      if (busy_) busy_(false);
      done(std::move(result));
    });
  }

 private:
  void RunSteps();

  std::function<void(bool)> busy_;
  std::deque<Step> steps_;
  bool step_running_ = false;
  bool in_steps_ = false;
  UiWorker worker_;  // last: dropped first
};
