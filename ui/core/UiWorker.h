// Blocking work the user-interface thread must not wait for (an exchange
// with a recorder, a walk over a recorder's share, a name look-up) runs on a
// thread of its own, and its result comes back to the user-interface thread
// through a poster (UiThread.h).
//
// One UiWorker runs one job at a time. The job gets nothing of the window:
// it works on copies it was given and returns its result by value. The
// result is handed to `done` on the user-interface thread, unless the
// worker was dropped (Drop, or its owner went) first; then it is thrown
// away and nothing of the owner is touched. A job still running when its
// worker goes is left to end by itself (every call it makes is bounded by
// the library's or the system's own time-outs); the count of such jobs is
// kept so that the program's end can wait for them, a bounded time
// (WaitForUiJobs).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "ui/core/UiThread.h"

namespace uiwork {
// The count of running jobs, for WaitForUiJobs.
void JobStarted();
void JobEnded();
}  // namespace uiwork

// Waits until no job of any worker runs, at most `limit`; false when some
// still run then.
bool WaitForUiJobs(std::chrono::milliseconds limit);

class UiWorker {
 public:
  explicit UiWorker(UiThreadPoster& poster) : state_(std::make_shared<State>(poster)) {}
  ~UiWorker() { Drop(); }
  UiWorker(const UiWorker&) = delete;
  UiWorker& operator=(const UiWorker&) = delete;

  // User-interface thread. Starts the job; false (and nothing started)
  // while another job of this worker runs or after Drop.
  template <class R>
  bool Run(std::function<R()> job, std::function<void(R)> done) {
    std::shared_ptr<State> state = state_;
    if (state->running || state->dropped) return false;
    if (state->thread.joinable()) state->thread.join();  // an earlier job's ended thread
    state->running = true;
    uiwork::JobStarted();
    state->thread = std::thread([state, job = std::move(job), done = std::move(done)]() mutable {
      const auto started = std::chrono::steady_clock::now();
      R result = job();
      const auto took = std::chrono::steady_clock::now() - started;
      {
        std::lock_guard<std::mutex> guard(state->lock);
        if (!state->dropped) {
          state->poster.Post([state, took, done = std::move(done), result = std::move(result)]() mutable {
            if (state->dropped) return;
            state->running = false;
            state->last_job = took;
            done(std::move(result));
          });
        }
      }
      uiwork::JobEnded();
    });
    return true;
  }
  // A job without a result.
  bool Run(std::function<void()> job, std::function<void()> done) {
    return Run<bool>([job = std::move(job)] { job(); return true; }, [done = std::move(done)](bool) { done(); });
  }

  // User-interface thread. True from Run until its result was handed on.
  bool Running() const { return state_->running; }
  // User-interface thread. How long the last job whose result was handed
  // on ran on its thread (what it waited for included).
  std::chrono::milliseconds LastJobTime() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(state_->last_job);
  }

  // User-interface thread. No result is handed on after this; a running job
  // is left to end by itself.
  void Drop() {
    std::shared_ptr<State> state = state_;
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->dropped = true;
    }
    if (state->thread.joinable()) state->thread.detach();
  }

 private:
  struct State {
    explicit State(UiThreadPoster& p) : poster(p) {}
    UiThreadPoster& poster;
    std::mutex lock;       // guards dropped against the job's posting
    bool dropped = false;  // written on the user-interface thread only
    bool running = false;  // user-interface thread only
    std::chrono::steady_clock::duration last_job{};  // user-interface thread only
    std::thread thread;    // user-interface thread only
  };
  std::shared_ptr<State> state_;
};
