#include "client/live/JobChain.h"

void JobChain::Add(std::function<Step()> make) {
  waiting_.push_back(std::move(make));
  Next();
}

void JobChain::Next() {
  while (!running_ && !waiting_.empty()) {
    std::function<Step()> make = std::move(waiting_.front());
    waiting_.pop_front();
    Step step = make();
    if (!step.work) {
      if (step.done) step.done(0);
      continue;
    }
    running_ = true;
    const bool started = worker_.Run<int32_t>(std::move(step.work), [this, done = std::move(step.done)](int32_t result) {
      running_ = false;
      if (done) done(result);
      Next();
    });
    if (!started) {  // the worker was dropped: nothing runs any more
      running_ = false;
      waiting_.clear();
    }
  }
}
