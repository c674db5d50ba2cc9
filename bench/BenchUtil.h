// What the benchmarks share: their command line's "--name value" options,
// CPU time from rusage, the median (and the spread) of runs, CPU time by
// thread name, child programs started without a shell and waited for with
// their CPU time, and an Xvfb server of a benchmark's own. Any failure ends
// the benchmark.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

// An option whose value is an int (std::atoi); a value outside [min, max]
// refuses the command line.
struct IntOption {
  const char* name;
  int* value;
  int min = std::numeric_limits<int>::min();
  int max = std::numeric_limits<int>::max();
};

// An option whose value is a size, "WxH"; a side below min refuses the
// command line.
struct SizeOption {
  const char* name;
  int* width;
  int* height;
  int min = std::numeric_limits<int>::min();
};

// Takes an option that is neither an int nor a size (its name, its value);
// false refuses the command line (an unknown name, or a value it cannot use).
using OtherOption = std::function<bool(const std::string& name, const char* value)>;

// Reads a benchmark's command line: "--name value" pairs, each stored as it
// comes (the last of a repeated option counts). False when an option lacks
// its value, its value does not fit it, or its name is unknown; the
// benchmark's own check of the values it ends with follows.
inline bool parse_options(int argc, char** argv, std::initializer_list<IntOption> ints,
                          std::initializer_list<SizeOption> sizes = {}, const OtherOption& other = {}) {
  if (argc % 2 == 0) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = argv[i + 1];
    const auto is_named = [&](const auto& option) { return name == option.name; };
    if (const auto* o = std::find_if(ints.begin(), ints.end(), is_named); o != ints.end()) {
      *o->value = std::atoi(value);
      if (*o->value < o->min || *o->value > o->max) return false;
    } else if (const auto* s = std::find_if(sizes.begin(), sizes.end(), is_named); s != sizes.end()) {
      if (std::sscanf(value, "%dx%d", s->width, s->height) != 2 || *s->width < s->min || *s->height < s->min) {
        return false;
      }
    } else if (!other || !other(name, value)) {
      return false;
    }
  }
  return true;
}

inline double cpu_seconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The least, the median and the largest of the runs.
struct Spread {
  double min = 0, median = 0, max = 0;
};
inline Spread spread(const std::vector<double>& v) {
  if (v.empty()) return {};
  return {*std::min_element(v.begin(), v.end()), median(v), *std::max_element(v.begin(), v.end())};
}

// A goal and whether the figure meets it, on a line of its own that
// bench/run.sh gathers into its summary.
inline void print_goal(const char* what, double figure, double limit) {
  if (figure <= limit) {
    std::printf("GOAL %s: %.3f, at most %.3g: met\n", what, figure, limit);
  } else if (limit > 0) {
    std::printf("GOAL %s: %.3f, at most %.3g: NOT met (%.0f %% over)\n", what, figure, limit,
                (figure - limit) * 100.0 / limit);
  } else {
    std::printf("GOAL %s: %.3f, at most %.3g: NOT met\n", what, figure, limit);
  }
}

// The machine's load averages over 1, 5 and 15 minutes, for the report.
inline void print_load(const char* when) {
  double load[3] = {};
  if (getloadavg(load, 3) == 3) std::printf("load average %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

// CPU seconds this process's threads have run, summed by thread name
// (/proc/self/task/*/comm and the run time of their schedstat). Threads
// that ended are not counted: take it around a span in which they live.
inline std::map<std::string, double> cpu_by_thread_name() {
  std::map<std::string, double> by_name;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    char name[64] = {};
    unsigned long long ns = 0;
    FILE* comm = std::fopen((task.path() / "comm").c_str(), "r");
    FILE* stat = std::fopen((task.path() / "schedstat").c_str(), "r");
    const bool read = comm != nullptr && stat != nullptr && std::fgets(name, sizeof name, comm) != nullptr &&
                      std::fscanf(stat, "%llu", &ns) == 1;
    if (comm != nullptr) std::fclose(comm);
    if (stat != nullptr) std::fclose(stat);
    if (!read) continue;
    std::string n = name;
    if (!n.empty() && n.back() == '\n') n.pop_back();
    by_name[n] += static_cast<double>(ns) / 1e9;
  }
  return by_name;
}

// Starts a program (found on PATH when the name has no '/'); a quiet one
// writes its standard output to /dev/null.
inline pid_t spawn(const std::vector<std::string>& argv, bool quiet = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    std::fprintf(stderr, "%s cannot be started\n", args[0]);
    std::exit(1);
  }
  return pid;
}

// The CPU seconds of a child that ran to its end with status 0.
inline double wait_child(pid_t pid, const char* name = "a child") {
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) std::exit(1);
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", name);
    std::exit(1);
  }
  return cpu_seconds(usage);
}

// Starts a program with its standard output (and, unless asked to keep it,
// its error output) on /dev/null.
inline pid_t spawn_quiet(const std::vector<std::string>& argv, bool keep_errors = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!keep_errors) posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "%s cannot be started\n", args[0]);
    std::exit(1);
  }
  return pid;
}

// An Xvfb child, as DISPLAY for this process. The process first moves into
// a mount namespace of its own whose X socket folder, /tmp/.X11-unix, is an
// empty tmpfs (before any thread: a process with threads cannot), so that no
// other run on the machine, whatever its namespaces, can take the server's
// display or remove its socket. The server takes a free display number
// itself (-displayfd) and names it once it accepts connections.
struct XServer {
  pid_t pid = -1;
  std::string display;
};

inline XServer start_x_server(int width, int height) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::fprintf(stderr, "no mount namespace of its own for the X server (run it through scripts/netns-run.sh)\n");
    std::exit(1);
  }
  mkdir("/tmp/.X11-unix", 01777);
  if (mount("sol-x11", "/tmp/.X11-unix", "tmpfs", 0, "mode=1777,size=1m") != 0) {
    std::fprintf(stderr, "cannot mount a private /tmp/.X11-unix\n");
    std::exit(1);
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "no pipe for the X server\n");
    std::exit(1);
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const char* args[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                        nullptr};
  XServer x;
  const int failed = posix_spawnp(&x.pid, args[0], &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  // The number comes when the server listens; a server that fails ends the
  // pipe instead. A loaded machine gets a minute.
  std::string number;
  pollfd ready{ends[0], POLLIN, 0};
  char c = 0;
  while (failed == 0 && poll(&ready, 1, 60000) == 1 && read(ends[0], &c, 1) == 1 && c != '\n') number += c;
  close(ends[0]);
  if (failed != 0 || number.empty()) {
    std::fprintf(stderr, "Xvfb did not start\n");
    std::exit(1);
  }
  x.display = ":" + number;
  setenv("DISPLAY", x.display.c_str(), 1);
  return x;
}

inline void stop_x_server(const XServer& x) {
  kill(x.pid, SIGTERM);
  int status = 0;
  waitpid(x.pid, &status, 0);
}

}  // namespace bench
