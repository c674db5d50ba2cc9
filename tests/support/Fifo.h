// FIFOs for tests of code that must never wait on one. The code under test
// runs in a thread with a bounded wait; when it does not return in time, the
// FIFO's writing end is opened and closed again, which releases a reader
// blocked in open or read (it sees the end of the file), so that a failing
// test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "testbed/Patience.h"

namespace testsupport {

inline bool make_fifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// Runs fn; true when it returned within the limit (time that counts,
// testbed/Patience.h).
inline bool returns_promptly(const std::string& fifo, const std::function<void()>& fn,
                             std::chrono::seconds limit = std::chrono::seconds(10)) {
  std::packaged_task<void()> task(fn);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  soltest::PatientDeadline deadline(limit);
  bool prompt = false;
  for (;;) {
    const std::chrono::nanoseconds left = deadline.Left();
    if (left <= std::chrono::nanoseconds::zero()) break;
    if (done.wait_for(left) == std::future_status::ready) {
      prompt = true;
      break;
    }
  }
  // Release a reader that waits on the FIFO; a writer's open without a
  // reader fails at once, so keep trying until the call has returned.
  while (done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  runner.join();
  return prompt;
}

}  // namespace testsupport
