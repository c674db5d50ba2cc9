// Bounds for waits on the program under test that a loaded machine cannot
// exceed while the program does nothing wrong.
//
// A test's wait for something the program does (a window shown, an answer
// sent, a server started) guards against a program that hangs; it is not a
// measure of speed. Its bound counts only the time during which the
// machine could run the program: the wall time that passed less the time
// in which some runnable task waited for a processor (the kernel's CPU
// pressure, /proc/pressure/cpu "some") and less the time the processors
// were taken away from this machine (steal time, /proc/stat). On a quiet
// machine that is the wall time; on a machine with more work than
// processors the bound stretches as far as the work is held up (at most
// twenty times: a machine with more work than processors shows all its
// time as pressure, however far over it is), and a program that really
// hangs is still caught. Where the kernel keeps no CPU pressure, the load
// average stands in for it.
//
// Fixed pauses (a pointer resting, a quiet period before a negative check)
// and the program's own time-outs are not bounds of this kind.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace soltest {

// The machine's stalled time so far (monotonic, since an arbitrary start).
std::chrono::nanoseconds StalledTime();

class PatientDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PatientDeadline(std::chrono::nanoseconds budget);

  // True once the budget of time that counts has gone. Cheap while the wall
  // time is still within the budget.
  bool Passed();
  // The time that counts still left (0 once passed): how long a wait may
  // sleep before it looks again.
  std::chrono::nanoseconds Left();

 private:
  Clock::time_point start_;
  std::chrono::nanoseconds budget_;
  std::chrono::nanoseconds stalled_at_start_;
};

// condition_variable::wait_for with a patient bound: true once `ready`
// holds, false when the bound passed first.
template <class Pred>
bool PatientWait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds budget,
                 Pred ready) {
  PatientDeadline deadline(budget);
  while (!ready()) {
    const std::chrono::nanoseconds left = deadline.Left();
    if (left <= std::chrono::nanoseconds::zero()) return false;
    cv.wait_for(lock, left);
  }
  return true;
}

}  // namespace soltest
