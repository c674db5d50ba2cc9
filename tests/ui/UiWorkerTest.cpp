// The worker that runs a blocking job off the user-interface thread: the
// job runs on a thread of its own, its result comes back through the
// poster, one job at a time; a dropped worker's job ends by itself and its
// result is thrown away, also one already posted; the program's end can
// wait for such jobs. This test's thread stands in for the user-interface
// thread (also under ThreadSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "testbed/Patience.h"
#include "ui/core/UiWorker.h"

using namespace std::chrono_literals;

namespace {

// Posted tasks wait here until the test's thread runs them.
class QueuePoster : public UiThreadPoster {
 public:
  void Post(std::function<void()> task) override {
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks_.push_back(std::move(task));
    }
    posted_.notify_all();
  }
  // Runs posted tasks until `done` holds; false when it did not within
  // the limit (time that counts, testbed/Patience.h).
  bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
    soltest::PatientDeadline deadline(limit);
    while (!done()) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> guard(lock_);
        while (tasks_.empty()) {
          const std::chrono::nanoseconds left = deadline.Left();
          if (left <= std::chrono::nanoseconds::zero()) return false;
          posted_.wait_for(guard, left);
        }
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }
  bool WaitPosted(std::chrono::seconds limit = 60s) {
    std::unique_lock<std::mutex> guard(lock_);
    return soltest::PatientWait(posted_, guard, limit, [&] { return !tasks_.empty(); });
  }
  void RunAll() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex lock_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

// Holds a job until opened (at most a minute of time that counts, so that
// a failing test never leaves the job waiting for good).
class Gate {
 public:
  void Pass() {
    std::unique_lock<std::mutex> guard(lock_);
    soltest::PatientWait(opened_, guard, 60s, [&] { return open_; });
  }
  void Open() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(UiWorker, AJobRunsOffThePostingThreadAndItsResultComesBackThroughThePoster) {
  QueuePoster poster;
  UiWorker worker(poster);
  Gate gate;
  std::thread::id job_thread;
  std::thread::id done_thread;
  int result = 0;
  ASSERT_TRUE(worker.Run<int>(
      [&] {
        job_thread = std::this_thread::get_id();
        gate.Pass();
        return 42;
      },
      [&](int r) {
        done_thread = std::this_thread::get_id();
        result = r;
      }));
  EXPECT_TRUE(worker.Running());
  EXPECT_FALSE(worker.Run([] {}, [] {})) << "a second job while one runs";
  gate.Open();
  ASSERT_TRUE(poster.RunUntil([&] { return result == 42; }));
  EXPECT_NE(job_thread, std::this_thread::get_id());
  EXPECT_EQ(done_thread, std::this_thread::get_id());
  EXPECT_FALSE(worker.Running());

  // The next job, started from the result's hand-off as a chain does.
  bool second = false;
  ASSERT_TRUE(worker.Run([] {}, [&] { second = true; }));
  ASSERT_TRUE(poster.RunUntil([&] { return second; }));
  EXPECT_TRUE(WaitForUiJobs(60s));
}

TEST(UiWorker, ADroppedWorkersResultIsThrownAwayAndItsJobEndsByItself) {
  // Dropped while the job runs, and once its result is posted but not yet
  // handed on.
  for (const bool posted : {false, true}) {
    SCOPED_TRACE(posted ? "result posted" : "job running");
    QueuePoster poster;
    Gate gate;
    bool handed = false;
    {
      UiWorker worker(poster);
      ASSERT_TRUE(worker.Run<int>(
          [&] {
            gate.Pass();
            return 1;
          },
          [&](int) { handed = true; }));
      if (posted) {
        gate.Open();
        ASSERT_TRUE(poster.WaitPosted());
      }
    }
    if (!posted) {
      EXPECT_FALSE(WaitForUiJobs(0ms)) << "the job still runs";
      gate.Open();
    }
    EXPECT_TRUE(WaitForUiJobs(60s));
    poster.RunAll();
    EXPECT_FALSE(handed);
  }
}

}  // namespace
