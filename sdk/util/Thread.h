// Library threads: constructed, then started; stopped cooperatively.
//
// A thread's routine receives a std::stop_token. Stopping a thread requests
// a stop on that token, which wakes every wait of this module that was given
// the token (sleep_ms, EventBox::wait, MessageBox::get) and runs any
// std::stop_callback the routine registered (to wake a wait of another kind,
// such as a socket wait); then the thread is joined. A thread that has not
// ended within Thread::kStopGraceMs of the request is reported to the debug
// log and still joined: a thread is never killed. The routine must therefore
// test its token at least once per time-out of its waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

namespace sol {

class Thread {
 public:
  using Routine = std::function<void(std::stop_token)>;

  // Time a stopping thread has before its late end is logged (scaled by the
  // library's time scale, see TimeScale.h).
  static constexpr int64_t kStopGraceMs = 1000;

  // The name is used in the debug log and, cut to 15 bytes, as the
  // system's name of the thread.
  explicit Thread(std::string name = "thread");
  // Stops the thread when it runs.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts the routine on a new thread. False when the thread was already
  // started or cannot be created.
  bool start(Routine routine);

  // Sets the stop flag and wakes the thread's waits; does not wait.
  void request_stop();

  // Requests a stop, then joins the thread. True when the thread ended
  // within the grace time (or was never started, or had ended), false when
  // it took longer (the wait is logged). Called from the thread itself, it
  // only requests the stop and detaches the thread; a later stop from
  // another thread (its owner's end) still waits for the routine to end,
  // so the owner is not freed under it. Safe to call again.
  bool stop();

  // Requests a stop and waits up to the grace time for the routine to end:
  // joined when it ended, else left to end by itself (detached, reported to
  // the debug log, counted until it ends: wait_left_threads). Only for a
  // routine that holds everything it uses (by value or shared ownership),
  // never its owner's memory: a call that cannot be interrupted (a file
  // share waiting on a silent server) then delays its owner by the grace
  // time at most. True when it ended in time.
  bool stop_or_leave();

  bool started() const { return started_; }
  // True once the routine has returned.
  bool finished() const;
  std::stop_token stop_token() const { return thread_.get_stop_token(); }
  const std::string& name() const { return name_; }

 private:
  struct Done;
  // What the bounded wait of a stop found.
  enum class StopWait {
    kNothing,  // nothing to wait for: never started, already stopped, or
               // called on the thread itself (detached)
    kEnded,    // the routine ended within the grace time
    kLate,     // it had not; with leave_if_late it is now counted as left
  };
  class StopWaitMark;
  // Requests the stop and waits up to the grace time for the routine to
  // end, marked as waiting from the request on; the caller joins or
  // detaches.
  StopWait request_stop_and_wait(bool leave_if_late, StopWaitMark& mark);

  std::string name_;
  std::shared_ptr<Done> done_;
  std::jthread thread_;
  std::thread::id id_;         // the routine's thread
  bool self_detached_ = false;  // a stop on the thread itself detached it
  bool started_ = false;
};

// True on a thread that a Thread runs (one of the library's own threads).
bool on_library_thread();

// Constructs and starts a thread at once; null when it cannot be created.
std::unique_ptr<Thread> thread_start(Thread::Routine routine, std::string name = "thread");

// Stops and frees a thread (see Thread::stop); a null thread is ignored.
void thread_stop(std::unique_ptr<Thread>& thread);
// The same with Thread::stop_or_leave.
void thread_stop_or_leave(std::unique_ptr<Thread>& thread);

// Waits (up to `timeout`, not scaled) until every thread that
// stop_or_leave left has ended, with all its routine held. False when one
// still runs.
bool wait_left_threads(std::chrono::milliseconds timeout);

// True while a stop (Thread::stop, or stop_or_leave within its grace) of a
// thread of that name has requested the stop and waits for the routine to
// end. Kept for tests, which hold a routine until its owner has asked it
// to stop.
bool thread_stop_waiting(const std::string& name);

// Sleeps for the (scaled) milliseconds.
void sleep_ms(int64_t milliseconds);

// Sleeps for the (scaled) milliseconds or until a stop is requested on the
// token. False when the sleep ended because of the stop request.
bool sleep_ms(int64_t milliseconds, std::stop_token stop);

}  // namespace sol
