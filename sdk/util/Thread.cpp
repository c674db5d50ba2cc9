#include "sdk/util/Thread.h"

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/DebugLog.h"
#include "platform/Immortal.h"
#include "sdk/util/TimeScale.h"

namespace sol {

namespace {
thread_local bool t_library_thread = false;
}  // namespace

bool on_library_thread() { return t_library_thread; }

struct Thread::Done {
  std::mutex lock;
  std::condition_variable changed;
  bool done = false;
  bool left = false;  // stop_or_leave left it to end by itself
};

namespace {

// The threads stop_or_leave left that still run. Never destroyed: such a
// thread may end while the process exits (see Immortal.h).
struct LeftThreads {
  std::mutex lock;
  std::condition_variable ended;
  size_t running = 0;
};

LeftThreads& left_threads() {
  static plat::Immortal<LeftThreads> threads;
  return *threads;
}

void left_thread_begins() {
  std::lock_guard<std::mutex> guard(left_threads().lock);
  ++left_threads().running;
}

void left_thread_ends() {
  LeftThreads& t = left_threads();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    --t.running;
  }
  t.ended.notify_all();
}

// The names of the threads whose stop requested the stop and now waits for
// the routine (thread_stop_waiting).
struct StopsWaiting {
  std::mutex lock;
  std::multiset<std::string> names;
};

StopsWaiting& stops_waiting() {
  static plat::Immortal<StopsWaiting> stops;
  return *stops;
}

}  // namespace

// Marks a stop as waiting from begin() until it is destroyed.
class Thread::StopWaitMark {
 public:
  explicit StopWaitMark(const std::string& name) : name_(name) {}
  ~StopWaitMark() {
    if (!marked_) return;
    StopsWaiting& s = stops_waiting();
    std::lock_guard<std::mutex> guard(s.lock);
    s.names.erase(s.names.find(name_));
  }
  StopWaitMark(const StopWaitMark&) = delete;
  StopWaitMark& operator=(const StopWaitMark&) = delete;
  void begin() {
    StopsWaiting& s = stops_waiting();
    std::lock_guard<std::mutex> guard(s.lock);
    s.names.insert(name_);
    marked_ = true;
  }

 private:
  const std::string& name_;
  bool marked_ = false;
};

bool thread_stop_waiting(const std::string& name) {
  StopsWaiting& s = stops_waiting();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.names.count(name) > 0;
}

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() { stop(); }

bool Thread::start(Routine routine) {
  if (started_ || !routine) return false;
  auto done = std::make_shared<Done>();
  try {
    thread_ = std::jthread([routine = std::move(routine), done, name = name_](std::stop_token stop) mutable {
      t_library_thread = true;
      // The system's name (top -H, perf, /proc/<pid>/task/*/comm) holds 15 bytes.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      {
        // The routine, with all it holds, is gone before the thread counts
        // as ended (what it holds may still wait on a server as it goes).
        Routine own = std::move(routine);
        try {
          own(stop);
        } catch (const std::exception& e) {
          plat::debug_log("thread '%s' ended by an exception: %s\n", name.c_str(), e.what());
          PLAT_INTERNAL_ERROR();
        } catch (...) {
          plat::debug_log("thread '%s' ended by an exception\n", name.c_str());
          PLAT_INTERNAL_ERROR();
        }
      }
      {
        std::lock_guard<std::mutex> guard(done->lock);
        done->done = true;
        if (done->left) left_thread_ends();
      }
      done->changed.notify_all();
    });
  } catch (const std::system_error& e) {
    plat::debug_log("thread '%s' could not be created: %s\n", name_.c_str(), e.what());
    PLAT_INTERNAL_ERROR();
    return false;
  }
  done_ = std::move(done);
  id_ = thread_.get_id();
  started_ = true;
  return true;
}

void Thread::request_stop() {
  if (thread_.joinable()) thread_.request_stop();
}

Thread::StopWait Thread::request_stop_and_wait(bool leave_if_late, StopWaitMark& mark) {
  // A thread detached by a stop on itself is not joined, but its routine
  // is still waited for (from any other thread).
  if (self_detached_) {
    if (id_ == std::this_thread::get_id()) return StopWait::kNothing;
  } else {
    if (!thread_.joinable()) return StopWait::kNothing;
    thread_.request_stop();
    if (id_ == std::this_thread::get_id()) {
      thread_.detach();
      self_detached_ = true;
      return StopWait::kNothing;
    }
  }
  std::unique_lock<std::mutex> lock(done_->lock);
  if (done_->done) return StopWait::kEnded;
  mark.begin();
  if (done_->changed.wait_for(lock, scaled(kStopGraceMs), [this] { return done_->done; })) return StopWait::kEnded;
  if (leave_if_late) {
    // Marked under the lock, so the routine's end counts it off.
    done_->left = true;
    left_thread_begins();
  }
  return StopWait::kLate;
}

bool Thread::stop() {
  StopWaitMark mark(name_);  // through the join
  const StopWait waited = request_stop_and_wait(false, mark);
  if (waited == StopWait::kNothing) return true;
  if (waited == StopWait::kLate) {
    plat::debug_log("thread '%s' has not ended %lld ms after its stop request; waiting for it\n", name_.c_str(),
                    static_cast<long long>(kStopGraceMs));
  }
  if (thread_.joinable()) {
    thread_.join();
  } else {
    std::unique_lock<std::mutex> lock(done_->lock);
    done_->changed.wait(lock, [this] { return done_->done; });
  }
  return waited == StopWait::kEnded;
}

bool Thread::stop_or_leave() {
  StopWaitMark mark(name_);
  const StopWait waited = request_stop_and_wait(true, mark);
  if (waited == StopWait::kNothing) return true;
  if (waited == StopWait::kEnded) {
    if (thread_.joinable()) thread_.join();
    return true;
  }
  plat::debug_log("thread '%s' has not ended %lld ms after its stop request; it ends by itself\n", name_.c_str(),
                  static_cast<long long>(kStopGraceMs));
  if (thread_.joinable()) thread_.detach();
  self_detached_ = false;  // left: nothing more to wait for
  return false;
}

bool Thread::finished() const {
  if (!done_) return false;
  std::lock_guard<std::mutex> guard(done_->lock);
  return done_->done;
}

std::unique_ptr<Thread> thread_start(Thread::Routine routine, std::string name) {
  auto thread = std::make_unique<Thread>(std::move(name));
  if (!thread->start(std::move(routine))) return nullptr;
  return thread;
}

void thread_stop(std::unique_ptr<Thread>& thread) {
  if (!thread) return;
  thread->stop();
  thread.reset();
}

void thread_stop_or_leave(std::unique_ptr<Thread>& thread) {
  if (!thread) return;
  thread->stop_or_leave();
  thread.reset();
}

bool wait_left_threads(std::chrono::milliseconds timeout) {
  LeftThreads& t = left_threads();
  std::unique_lock<std::mutex> held(t.lock);
  return t.ended.wait_for(held, timeout, [&t] { return t.running == 0; });
}

void sleep_ms(int64_t milliseconds) { std::this_thread::sleep_for(scaled(milliseconds)); }

bool sleep_ms(int64_t milliseconds, std::stop_token stop) {
  std::mutex lock;
  std::condition_variable_any wake;
  std::unique_lock<std::mutex> held(lock);
  wake.wait_for(held, stop, scaled(milliseconds), [] { return false; });
  return !stop.stop_requested();
}

}  // namespace sol
