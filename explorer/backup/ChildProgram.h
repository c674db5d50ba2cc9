// Runs a program of the system (found on the path) with an argument vector,
// never through a shell, so paths with blanks, quotes or other characters
// a shell would read reach the program as they are. Its standard input is
// /dev/null, its standard output is dropped and its standard error kept
// (the last lines), so a caller can tell the operator why it failed.
// Blocks until the program ends; any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

struct ProgramResult {
  bool started = false;  // false: the program could not be started (not on the path)
  int exit_code = -1;    // when it exited
  int signal = 0;        // when a signal ended it
  std::string errors;    // the end of what it wrote to its standard error (and output, merged)

  bool ok() const { return started && signal == 0 && exit_code == 0; }
  // One line for the operator: the program's last error line, or how it ended.
  std::string Reason() const;
};

inline constexpr size_t kProgramKeptBytes = 4096;

// argv[0] is the program's name (looked up on PATH). working_folder empty:
// the caller's. `running`, when given, holds the child's process id while it
// runs (0 otherwise), so its owner can ask it to end. With merge_output
// the standard output is kept with the errors. `kept` is how many bytes of
// the end of that text are kept.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& working_folder = {},
                         std::atomic<pid_t>* running = nullptr, bool merge_output = false,
                         size_t kept = kProgramKeptBytes);
