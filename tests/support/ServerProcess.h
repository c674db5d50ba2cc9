// Real server programs run by tests as children: each in a process group of
// its own (so that it and whatever it forks are stopped together), with its
// output in a log file, stopped by SIGTERM, a bounded wait and then SIGKILL;
// a test process that ends otherwise (killed by a signal or a time-out)
// takes them with it, and what they forked (TiedSpawn.h, and a guard per
// server).
// The children inherit the test's network namespace, so a server bound to a
// loopback address there serves that test only. No gtest here: failures come
// back as texts for the test to print.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessSpec {
  std::string program;                 // a full path
  std::vector<std::string> args;       // without the program
  std::vector<std::string> extra_env;  // "NAME=value", added to the test's environment
  std::string workdir;                 // empty: the test's
  std::string log_path;                // standard output and error (replaced); empty: /dev/null
  std::string stdin_path;              // empty: /dev/null
  // Started in a new process group; false for a program that makes a
  // session (and so a group) of its own at once, as smbd does (setsid
  // fails for a group leader).
  bool new_group = true;
};

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess() { stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts the program in a new process group. False (with the reason) when
  // it could not be started or one is running already.
  bool start(const ProcessSpec& spec, std::string* error);
  // Still running (not yet ended and reaped).
  bool running();
  // Sends a signal to the whole process group; false when none runs.
  bool signal_group(int sig);
  // SIGTERM (and SIGCONT, should it be stopped) to the group, up to `grace`
  // for the program to end, then SIGKILL to the group. Reaps the program.
  void stop(std::chrono::milliseconds grace = std::chrono::seconds(5));
  pid_t pid() const { return pid_; }

 private:
  // Ends the guard of the server's group (quietly, the server is gone).
  void end_guard();

  pid_t pid_ = -1;
  // A shell that lives as long as the test process and then kills the
  // server's process group: the server's own parent-death signal ends the
  // server, but what it forked and left stopped (a paused server's
  // workers) would never see it go.
  pid_t guard_ = -1;
};

// Runs a program to its end (setup commands); kills it after `timeout`.
// The exit code, or -1 when it did not start, was killed or ended by a
// signal; its output is appended to `output` when given.
int run_to_end(const ProcessSpec& spec, std::chrono::milliseconds timeout, std::string* output);

// Waits until a TCP connection to address:port succeeds, for up to
// `timeout`; gives up early when `server` (when given) has ended.
bool wait_for_tcp_port(const std::string& address, uint16_t port, std::chrono::milliseconds timeout,
                       ServerProcess* server);

// Waits until a UDP socket is bound to address:port (in /proc/net/udp of
// the test's namespace), for up to `timeout`; gives up early when `server`
// (when given) has ended.
bool wait_for_udp_port(const std::string& address, uint16_t port, std::chrono::milliseconds timeout,
                       ServerProcess* server);

// The full path of an installed program: the given folders first, then
// PATH; empty when none is found.
std::string find_program(const std::string& name, const std::vector<std::string>& folders = {"/usr/sbin", "/usr/bin",
                                                                                              "/sbin", "/bin"});

// A fresh private folder under the temporary folder (with a trailing '/'),
// removed with everything in it by the destructor.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& tag);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The whole content of a file (empty when it cannot be read).
std::string file_text(const std::string& path);

}  // namespace testsupport
