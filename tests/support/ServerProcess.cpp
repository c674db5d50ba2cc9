/*
 * Runs child programs for tests and waits until they can be used. The long-lived path and the
 * run-to-end path share one spawn step, which builds arguments, environment, redirections and
 * signal state, and one polling reaper. A server object holds two pids, the server's and its
 * guard's. Each is -1 when there is none, and the server's is cleared once it has been waited for,
 * before the guard is told to go. The port waits poll from outside and call running(), so waiting
 * for a server can also reap it.
 */
#include "support/ServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <thread>

#include "support/TiedSpawn.h"
#include "testbed/Patience.h"

extern char** environ;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// Spawn attributes: no signal blocked, `defaults` at their default action,
// and with `new_group` a process group of its own.
void init_spawn_attr(posix_spawnattr_t* attr, bool new_group, std::initializer_list<int> defaults) {
  posix_spawnattr_init(attr);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a group numbered like the child's own pid, which is why kill(-pid) elsewhere
    // reaches the child and its forks.
    posix_spawnattr_setpgroup(attr, 0);
  }
  posix_spawnattr_setflags(attr, flags);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attr, &none);
  sigset_t set;
  sigemptyset(&set);
  for (int sig : defaults) sigaddset(&set, sig);
  // An ignored signal stays ignored across exec, so without this a test that ignores SIGPIPE or
  // SIGTERM would pass that on to the child.
  posix_spawnattr_setsigdefault(attr, &set);
}

// Spawns the program; -1 with the reason when it cannot be started.
pid_t spawn(const ProcessSpec& spec, std::string* error) {
  std::vector<std::string> words{spec.program};
  words.insert(words.end(), spec.args.begin(), spec.args.end());

  std::vector<std::string> env_words;
  for (char** e = environ; *e != nullptr; ++e) env_words.emplace_back(*e);
  for (const std::string& extra : spec.extra_env) {
    // The name keeps its '=', so "PATH=/x" removes "PATH=/usr/bin" but not "PATHEXT=1". A later
    // entry of the same name replaces an earlier one.
    const std::string name = extra.substr(0, extra.find('=') + 1);
    std::erase_if(env_words, [&](const std::string& w) { return w.compare(0, name.size(), name) == 0; });
    env_words.push_back(extra);
  }
  std::vector<char*> envp;
  // The pointers lead into env_words, so they are taken only after its last change; a reallocation
  // would leave them dangling.
  for (std::string& w : env_words) envp.push_back(w.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string in = spec.stdin_path.empty() ? "/dev/null" : spec.stdin_path;
  const std::string out = spec.log_path.empty() ? "/dev/null" : spec.log_path;
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Standard error shares the open file of standard output, and so its offset: the two streams do
  // not overwrite each other. This must follow the open of descriptor 1.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  // The actions run in the order added, so relative input and log paths are resolved in the test's
  // folder, before the change to workdir.
  if (!spec.workdir.empty()) posix_spawn_file_actions_addchdir_np(&actions, spec.workdir.c_str());
  posix_spawnattr_t attr;
  init_spawn_attr(&attr, spec.new_group, {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD});

  pid_t pid = -1;
  const int rc = spawn_tied_to_test(&pid, words, envp.data(), &actions, &attr);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = "cannot start " + spec.program + ": " + std::strerror(rc);
    return -1;
  }
  return pid;
}

// Waits up to `timeout` for the child to end; true when it was reaped.
bool reap_within(pid_t pid, std::chrono::milliseconds timeout, int* status) {
  soltest::PatientDeadline deadline(timeout);
  for (;;) {
    const pid_t done = ::waitpid(pid, status, WNOHANG);
    // ECHILD means there is no such child left to wait for and counts as ended; status then keeps
    // the caller's value.
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    // Checked after waitpid, so even a zero timeout looks at the child once.
    if (deadline.Passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

bool ServerProcess::start(const ProcessSpec& spec, std::string* error) {
  // This also reaps a server that has ended by itself and ends its guard, so the same object can
  // start another.
  if (running()) {
    if (error) *error = "already running";
    return false;
  }
  pid_ = spawn(spec, error);
  if (pid_ <= 0) return false;
  // The guard: on the test's end (SIGTERM, its parent-death signal) it
  // kills the server's group and the server; SIGUSR1 ends it quietly.
  const std::string p = std::to_string(pid_);
  // The sleep runs in the background because bash runs a trap at once during `wait`, but only
  // after a foreground command has ended, here up to an hour later. Each trap kills the current
  // sleep, $s, so that it is not left behind.
  const std::vector<std::string> guard{
      "/bin/bash", "-c",
      "trap 'kill -KILL -- -" + p + " 2>/dev/null; kill -KILL " + p + " 2>/dev/null; kill $s 2>/dev/null; exit 0' TERM; "
      "trap 'kill $s 2>/dev/null; exit 0' USR1; "
      "while :; do sleep 3600 & s=$!; wait $s; done"};
  // A group of its own: a runner that kills the test's group with SIGKILL
  // (or running() ending the group of a server that is itself a test)
  // leaves the guard to kill the server on its parent-death signal.
  posix_spawnattr_t attr;
  // A non-interactive shell cannot trap a signal that was ignored when it started, so both trapped
  // signals are set to their default first.
  init_spawn_attr(&attr, true, {SIGTERM, SIGUSR1});
  // A guard that cannot be started does not fail the start; -1 turns end_guard() into a no-op.
  if (spawn_tied_to_test(&guard_, guard, environ, nullptr, &attr, "TERM") != 0) guard_ = -1;
  posix_spawnattr_destroy(&attr);
  return true;
}

void ServerProcess::end_guard() {
  if (guard_ <= 0) return;
  ::kill(guard_, SIGUSR1);
  int status = 0;
  // The guard is the test's child too and has to be reaped. After SIGKILL the wait can block,
  // since that signal cannot be trapped.
  if (!reap_within(guard_, std::chrono::seconds(10), &status)) {
    ::kill(guard_, SIGKILL);
    ::waitpid(guard_, &status, 0);
  }
  guard_ = -1;
}

bool ServerProcess::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // Does not block, but it does reap: after the call that finds the end, the exit status is gone.
  const pid_t done = ::waitpid(pid_, &status, WNOHANG);
  if (done == pid_ || (done < 0 && errno == ECHILD)) {
    // The group may outlive its leader: end what is left of it.
    ::kill(-pid_, SIGKILL);
    // Once reaped, the number may be given to another process, so it is forgotten and never
    // signalled again.
    pid_ = -1;
    end_guard();
    return false;
  }
  return true;
}

// To the group and, should the program not lead one yet, to the program.
static void signal_all(pid_t pid, int sig) {
  ::kill(-pid, sig);
  ::kill(pid, sig);
}

bool ServerProcess::signal_group(int sig) {
  // Asking first keeps the signal from going to a pid that has already been reaped.
  if (!running()) return false;
  signal_all(pid_, sig);
  return true;
}

void ServerProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  signal_all(pid_, SIGTERM);
  // A stopped process acts on SIGTERM only once it is continued, so a paused server would
  // otherwise use up the whole grace time.
  signal_all(pid_, SIGCONT);
  int status = 0;
  if (!reap_within(pid_, grace, &status)) {
    signal_all(pid_, SIGKILL);
    reap_within(pid_, std::chrono::seconds(10), &status);
  }
  // Children of the server still in its group (a forked worker that did
  // not see the end yet).
  ::kill(-pid_, SIGKILL);
  pid_ = -1;
  end_guard();
}

int run_to_end(const ProcessSpec& spec, std::chrono::milliseconds timeout, std::string* output) {
  ProcessSpec s = spec;
  std::string log_path = s.log_path;
  if (output != nullptr && log_path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "sol-run-XXXXXX").string();
    // mkstemp writes the chosen name into pattern, so log_path is taken from it afterwards. The
    // spawn opens the same file again and truncates it.
    const int fd = ::mkstemp(pattern.data());
    if (fd >= 0) ::close(fd);
    log_path = pattern;
    s.log_path = log_path;
  }
  std::string error;
  const pid_t pid = spawn(s, &error);
  int code = -1;
  if (pid > 0) {
    int status = 0;
    if (reap_within(pid, timeout, &status)) {
      // An end by a signal leaves the code at -1.
      if (WIFEXITED(status)) code = WEXITSTATUS(status);
    } else {
      ::kill(-pid, SIGKILL);
      reap_within(pid, std::chrono::seconds(10), &status);
      error = spec.program + " did not end in time";
    }
    ::kill(-pid, SIGKILL);
  }
  if (output != nullptr) {
    *output += error;
    *output += file_text(log_path);
    // Tests spec, not the changed copy s: only the temporary log is deleted, a log the caller
    // named stays.
    if (spec.log_path.empty()) ::unlink(log_path.c_str());
  }
  return code;
}

bool wait_for_tcp_port(const std::string& address, uint16_t port, std::chrono::milliseconds timeout,
                       ServerProcess* server) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // Only numeric IPv4 addresses are taken; a host name returns false at once, without waiting.
  if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1) return false;
  soltest::PatientDeadline deadline(timeout);
  for (;;) {
    // Each try gets a new socket, as the state of one whose connect failed is unspecified.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    if (connected) return true;
    // Asked only after a failed try, so a connection that succeeded counts even if the server ends
    // right after.
    if (server != nullptr && !server->running()) return false;
    if (deadline.Passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool wait_for_udp_port(const std::string& address, uint16_t port, std::chrono::milliseconds timeout,
                       ServerProcess* server) {
  in_addr ip{};
  if (::inet_pton(AF_INET, address.c_str(), &ip) != 1) return false;
  // The kernel lists the address as the 32-bit value in memory, in hex.
  char local[32];
  std::snprintf(local, sizeof local, "%08X:%04X", ip.s_addr, port);
  soltest::PatientDeadline deadline(timeout);
  for (;;) {
    // Opened anew each round to get a fresh table.
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the headings
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, bound;
      if (fields >> slot >> bound && bound == local) return true;
    }
    if (server != nullptr && !server->running()) return false;
    if (deadline.Passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::string find_program(const std::string& name, const std::vector<std::string>& folders) {
  std::vector<std::string> places = folders;
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    for (size_t start = 0; start <= p.size();) {
      const size_t end = p.find(':', start);
      // "/a::/b" gives "/a", "" and "/b"; the last piece has no ':' after it and ends the loop.
      places.push_back(p.substr(start, end == std::string::npos ? std::string::npos : end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  for (const std::string& folder : places) {
    // An empty PATH entry is skipped; joined with the name it would point into the root folder.
    if (folder.empty()) continue;
    const std::string candidate = folder + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

ScratchFolder::ScratchFolder(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
  // A constructor has no result to report a failure with, so the test process ends here instead of
  // going on without a folder.
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern + "/";
}

ScratchFolder::~ScratchFolder() {
  // With an error code remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A stream that did not open equals the end iterator from the start, which gives the empty
  // string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testsupport
