#include "ui/core/StepQueue.h"

void StepQueue::Queue(Step step) {
  steps_.push_back(std::move(step));
  RunSteps();
}

void StepQueue::RunSteps() {
  // A step that ends at once lets the loop start the next; one that ends
  // later starts it from its `finished`.
  if (in_steps_) return;
  in_steps_ = true;
  while (!step_running_ && !steps_.empty()) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step_running_ = true;
    step([this] {
      step_running_ = false;
      RunSteps();
    });
  }
  in_steps_ = false;
}
