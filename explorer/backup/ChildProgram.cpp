/*
 * Runs a child program to its end and keeps the tail of what it printed. RunProgram blocks its
 * caller, so it belongs on a worker thread; meanwhile the child's process id is published through
 * an atomic so that another thread can signal it. Reason then condenses the result into one line
 * of text.
 */
#include "explorer/backup/ChildProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

// Prefers the program's own words to its status: errors of "a\nb\r\n" give "b". Only without any
// text does it name the signal, and failing that the exit code.
std::string ProgramResult::Reason() const {
  if (!started) return "the program could not be started";
  // The last non-empty line of its errors.
  std::string text = errors;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const size_t cut = text.find_last_of('\n');
  std::string line = cut == std::string::npos ? text : text.substr(cut + 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) return line;
  if (signal != 0) return "ended by signal " + std::to_string(signal);
  return "exit code " + std::to_string(exit_code);
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& working_folder,
                         std::atomic<pid_t>* running, bool merge_output, size_t kept) {
  ProgramResult result;
  if (argv.empty()) return result;
  int pipe_fds[2];
  // O_CLOEXEC closes the original pipe ends in the child when the program starts, while the copies
  // made by dup2 stay open as its output.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (merge_output) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  if (!working_folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());

  std::vector<char*> words;
  words.reserve(argv.size() + 1);
  // The pointers refer to the caller's strings, which outlive the spawn. The list must end in a
  // null pointer.
  for (const std::string& a : argv) words.push_back(const_cast<char*>(a.c_str()));
  words.push_back(nullptr);

  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, words[0], &actions, nullptr, words.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the read below would never see the end of the
  // output.
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    return result;
  }
  if (running != nullptr) running->store(pid);

  char buffer[1024];
  // The pipe is emptied before waiting for the child, since a child blocked on a full pipe would
  // never exit.
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.errors.append(buffer, static_cast<size_t>(n));
    // Trimming starts only at twice the limit, so not every read moves the text. With kept at
    // 4000, text that passes 8000 bytes is cut to its last 4000.
    if (result.errors.size() > 2 * kept) result.errors.erase(0, result.errors.size() - kept);
  }
  close(pipe_fds[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Zero tells other threads that there is no longer a child to signal.
  if (running != nullptr) running->store(0);
  if (result.errors.size() > kept) result.errors.erase(0, result.errors.size() - kept);
  // posix_spawnp reports a program missing from the path as exit code 127
  // of the child.
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
    // A 127 with output counts as started, because something ran and printed; a silent 127 counts
    // as not started.
    result.started = result.exit_code != 127 || !result.errors.empty();
  } else if (WIFSIGNALED(status)) {
    result.started = true;
    result.signal = WTERMSIG(status);
  }
  return result;
}
