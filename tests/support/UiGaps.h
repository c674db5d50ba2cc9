// How well the user-interface thread answers while a slow operation is in
// flight: a timer on that thread every 20 ms, and the longest gap between
// two firings that both found the operation in flight. Firings count from
// the first time the thread is idle with the operation in flight: the
// handling of what started it (a window opened and drawn, a list emptied)
// is the thread's own work, not a wait. A gap counts without the time the
// thread was ready to run but waited for a processor (the kernel's
// schedstat of the thread): on a loaded machine that time says nothing
// about what the thread waits on. Made, read and ended on the
// user-interface thread.
#pragma once

#include <wx/app.h>
#include <wx/timer.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "testbed/Patience.h"

namespace testsupport {

class UiGaps : public wxTimer {
 public:
  static constexpr int kPeriodMs = 20;

  explicit UiGaps(std::function<bool()> in_flight) : in_flight_(std::move(in_flight)) {
    wxTheApp->Bind(wxEVT_IDLE, &UiGaps::OnIdle, this);
    Start(kPeriodMs);
  }
  ~UiGaps() override {
    Stop();
    wxTheApp->Unbind(wxEVT_IDLE, &UiGaps::OnIdle, this);
  }

  std::chrono::milliseconds Longest() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
  }
  // Firings that counted.
  int Ticks() const { return ticks_; }

  void Notify() override {
    const auto now = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds queued = QueuedSoFar();
    if (!in_flight_()) {
      settled_ = false;
      was_in_ = false;
      return;
    }
    if (!settled_) return;
    if (was_in_) {
      const auto gap = (now - last_) - (queued - last_queued_);
      if (gap > longest_) longest_ = gap;
    }
    last_ = now;
    last_queued_ = queued;
    was_in_ = true;
    ++ticks_;
  }

 private:
  // How long this thread has waited for a processor while ready to run.
  static std::chrono::nanoseconds QueuedSoFar() {
    unsigned long long running = 0, waiting = 0;
    FILE* stat = std::fopen("/proc/thread-self/schedstat", "r");
    if (stat == nullptr) return {};
    const int read = std::fscanf(stat, "%llu %llu", &running, &waiting);
    std::fclose(stat);
    return std::chrono::nanoseconds(read == 2 ? static_cast<long long>(waiting) : 0);
  }

  void OnIdle(wxIdleEvent& event) {
    event.Skip();
    if (!settled_ && in_flight_()) settled_ = true;
  }

  std::function<bool()> in_flight_;
  bool settled_ = false;
  bool was_in_ = false;
  std::chrono::steady_clock::time_point last_;
  std::chrono::nanoseconds last_queued_{};
  std::chrono::steady_clock::duration longest_{};
  int ticks_ = 0;
};

// Runs `let_go` on a thread of its own once `after` has passed (time that
// counts, testbed/Patience.h), unless the object goes first: should the
// user-interface thread itself wait on what a test holds (a stopped
// server), it is let go, so that the test fails instead of hanging.
class LetGoLater {
 public:
  LetGoLater(std::chrono::seconds after, std::function<void()> let_go)
      : thread_([this, after, let_go = std::move(let_go)] {
          std::unique_lock<std::mutex> guard(lock_);
          if (!soltest::PatientWait(changed_, guard, after, [this] { return gone_; })) let_go();
        }) {}
  ~LetGoLater() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      gone_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  LetGoLater(const LetGoLater&) = delete;
  LetGoLater& operator=(const LetGoLater&) = delete;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool gone_ = false;
  std::thread thread_;  // last: made once the rest is
};

}  // namespace testsupport
