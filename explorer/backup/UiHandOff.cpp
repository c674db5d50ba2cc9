/*
 * Runs a callable on the user-interface thread while the calling worker blocks until it is done or
 * cancelled. Run and the posted closure share ownership of the call and of the lock block, so a
 * closure delivered after Run has returned still finds both alive.
 */
#include "explorer/backup/UiHandOff.h"

namespace {

enum class CallState { kPending, kRunning, kDone, kCancelled };

}  // namespace

bool UiHandOff::Run(std::function<void()> work) {
  struct Call {
    std::function<void()> work;
    CallState state = CallState::kPending;
  };
  auto call = std::make_shared<Call>();
  call->work = std::move(work);
  std::shared_ptr<Shared> shared = shared_;
  {
    std::lock_guard<std::mutex> guard(shared->lock);
    if (shared->stopped) return false;
  }
  poster_.Post([shared, call] {
    {
      std::lock_guard<std::mutex> guard(shared->lock);
      if (shared->stopped || call->state != CallState::kPending) {
        call->state = CallState::kCancelled;
        shared->changed.notify_all();
        return;
      }
      call->state = CallState::kRunning;
    }
    // Runs without the lock, so the work may itself call Stop or Stopped without deadlocking.
    call->work();
    std::lock_guard<std::mutex> guard(shared->lock);
    call->state = CallState::kDone;
    shared->changed.notify_all();
  });
  std::unique_lock<std::mutex> guard(shared->lock);
  // A running piece of work is always waited for: it may use the worker's
  // data.
  shared->changed.wait(guard, [&] {
    return call->state == CallState::kDone || call->state == CallState::kCancelled ||
           (shared->stopped && call->state == CallState::kPending);
  });
  // Tells a closure delivered later to skip the work, whose captured data may be gone once Run
  // returns.
  if (call->state == CallState::kPending) call->state = CallState::kCancelled;
  return call->state == CallState::kDone;
}

void UiHandOff::Stop() {
  std::lock_guard<std::mutex> guard(shared_->lock);
  shared_->stopped = true;
  shared_->changed.notify_all();
}

bool UiHandOff::Stopped() const {
  std::lock_guard<std::mutex> guard(shared_->lock);
  return shared_->stopped;
}
