// Runs a program of the build as a child process and reports how it ended,
// for tests of what happens when a process exits. The child inherits the
// test's environment (and so its network namespace and display); its
// standard output and error are kept. It ends with the test process
// (TiedSpawn.h).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/TiedSpawn.h"
#include "testbed/Patience.h"

extern char** environ;

namespace testsupport {

struct ChildResult {
  bool started = false;
  bool timed_out = false;  // killed after the time given
  int exit_code = -1;      // when it exited
  int signal = 0;          // when a signal ended it
  std::string output;      // standard output and error, interleaved

  bool clean() const { return started && !timed_out && signal == 0 && exit_code == 0; }
  // Lines the sanitizers, the C library or the C++ runtime print when memory
  // is misused or the process is torn down badly.
  bool reports_fault() const {
    for (const char* mark : {"AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "runtime error:", "double free",
                             "corrupted", "terminate called", "Segmentation fault", "pure virtual"}) {
      if (output.find(mark) != std::string::npos) return true;
    }
    return false;
  }
  std::string describe() const {
    std::ostringstream s;
    if (!started) return "not started";
    if (timed_out) s << "timed out; ";
    if (signal != 0) s << "signal " << signal << "; ";
    else s << "exit code " << exit_code << "; ";
    s << "output:\n" << output;
    return s.str();
  }
};

// Runs `program` with `args` (output into `log_path`, which is replaced) and
// waits up to `timeout` for it to end; a child still running then is killed.
inline ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                             const std::string& log_path, std::chrono::milliseconds timeout) {
  ChildResult result;
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = spawn_tied_to_test(&pid, words, environ, &actions, nullptr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  result.started = true;
  soltest::PatientDeadline deadline(timeout);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (deadline.Passed()) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  std::ifstream in(log_path, std::ios::binary);
  result.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return result;
}

}  // namespace testsupport
