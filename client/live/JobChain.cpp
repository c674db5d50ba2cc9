/*
 * Each step ends with `finished`, called after `done`, so the next `make` sees what `done`
 * changed; without it the queue would stall.
 */
#include "client/live/JobChain.h"

#include <utility>

void JobChain::Add(std::function<Step()> make) {
  queue_.Queue([this, make = std::move(make)](std::function<void()> finished) {
    Step step = make();
    if (!step.work) {
      if (step.done) step.done(0);
      finished();
      return;
    }
    queue_.RunJob<int32_t>(std::move(step.work), [done = std::move(step.done), finished](int32_t result) {
      if (done) done(result);
      finished();
    });
  });
}
