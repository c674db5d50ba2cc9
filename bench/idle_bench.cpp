// The idle client. Run it through bench/run.sh idle (inside a private
// network namespace).
//
// The client program itself (pelmora of this build, with the data files of
// resources/ as its program folder and a home folder of its own) on an
// Xvfb server of the benchmark's own: the local operator logs in (the Login
// dialog's OK, clicked through XTest) and the main frame stands idle, as
// after the start: no recorder, nothing playing, the status bar's
// relay-server pane pulsing (its 100 ms animation). Per run, over the
// seconds measured: the client's CPU (all its threads, and of it its
// user-interface thread) as a share of one core, from the scheduler's
// account of each thread, the wake-ups of its user-interface thread per
// second (its context switches), and the X server's CPU. The client is then
// closed as a window manager closes a window. Goal: the client's median CPU
// under 1 % of a core.
//
//   idle_bench [--runs N] [--seconds S] [--screen WxH]
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUtil.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Options {
  int runs = 3;
  int seconds = 20;
  int screen_width = 1280;
  int screen_height = 1024;
};

bool parse(int argc, char** argv, Options* o) {
  if (!bench::parse_options(argc, argv, {{"--runs", &o->runs}, {"--seconds", &o->seconds}},
                            {{"--screen", &o->screen_width, &o->screen_height}})) {
    return false;
  }
  return o->runs > 0 && o->seconds > 0 && o->screen_width >= 800 && o->screen_height >= 600;
}

// ---- A process's figures ------------------------------------------------------------------

// CPU seconds so far of one thread of a process, from the scheduler's own
// account (nanoseconds on the CPU): exact for a thread that runs for a
// moment at a time, where the clock-tick account of /proc/PID/stat is not.
double thread_cpu_seconds(pid_t pid, pid_t thread) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/schedstat");
  unsigned long long ns = 0;
  in >> ns;
  return static_cast<double>(ns) / 1e9;
}

// The same summed over the process's threads (those alive now).
double cpu_seconds_of(pid_t pid) {
  double total = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    total += thread_cpu_seconds(pid, static_cast<pid_t>(std::stol(task.path().filename().string())));
  }
  if (error) {
    std::fprintf(stderr, "no threads of process %d\n", static_cast<int>(pid));
    std::exit(1);
  }
  return total;
}

// The times a thread was switched out so far: each time it waited
// (voluntary) and each time it was preempted.
unsigned long long switches_of(pid_t pid, pid_t thread) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/status");
  std::string line;
  unsigned long long total = 0;
  while (std::getline(in, line)) {
    unsigned long long n = 0;
    if (std::sscanf(line.c_str(), "voluntary_ctxt_switches: %llu", &n) == 1 ||
        std::sscanf(line.c_str(), "nonvoluntary_ctxt_switches: %llu", &n) == 1) {
      total += n;
    }
  }
  return total;
}

// ---- The screen, as a person's hands and eyes ---------------------------------------------

class Screen {
 public:
  Screen() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) {
      std::fprintf(stderr, "no X display\n");
      std::exit(1);
    }
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window may go while asked about
  }
  ~Screen() { XCloseDisplay(display_); }
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  struct Found {
    Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The shown top-level window of that title.
  std::optional<Found> TopLevel(const std::string& title) const {
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    std::optional<Found> found;
    if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) return found;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a{};
      char* name = nullptr;
      if (XGetWindowAttributes(display_, children[i], &a) == 0 || a.map_state != IsViewable) continue;
      if (XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
        if (title == name) found = Found{children[i], a.x, a.y, a.width, a.height};
        XFree(name);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }
  void Click(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(150ms);
    XTestFakeButtonEvent(display_, 1, True, CurrentTime);
    XTestFakeButtonEvent(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }
  void Focus(Window w) {
    XSetInputFocus(display_, w, RevertToParent, CurrentTime);
    XSync(display_, False);
  }
  // What a window manager sends when the window's close box is clicked.
  void AskToClose(Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, w, False, NoEventMask, &e);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

bool until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// ---- The client ---------------------------------------------------------------------------

// A program folder as the installation makes it (share/pelmora): the data
// files of resources/, linked.
void make_program_folder(const fs::path& folder) {
  const fs::path resources = fs::path(SOL_SOURCE_DIR) / "resources";
  fs::create_directories(folder);
  for (const char* entry : {"Copyright.ini", "Language.ini", "Language", "PlayerLanguage"}) {
    fs::create_directory_symlink(resources / entry, folder / entry);
  }
  for (const auto& entry : fs::directory_iterator(resources / "data")) {
    fs::create_symlink(entry.path(), folder / entry.path().filename());
  }
}

struct Run {
  double cpu = 0;       // the client's, share of one core
  double ui_cpu = 0;    // its user-interface thread's share of it
  double wakeups = 0;   // of its user-interface thread, per second
  double x_cpu = 0;     // the X server's, share of one core
};

Run idle_run(const Options& o, const fs::path& home, pid_t x_server) {
  fs::remove_all(home);
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", home.c_str(), 1);
  const pid_t client = bench::spawn_quiet({SOL_PELMORA}, true);

  // No operator accounts yet: an empty name and password log in. OK is the
  // right one of the two buttons in the dialog's bottom right corner.
  Screen screen;
  std::optional<Screen::Found> login;
  if (!until([&] { return (login = screen.TopLevel("Login")).has_value(); }, 120s)) {
    std::fprintf(stderr, "the client shows no Login dialog\n");
    std::exit(1);
  }
  std::this_thread::sleep_for(1s);
  screen.Focus(login->window);
  screen.Click(login->x + login->width - 67, login->y + login->height - 30);
  std::optional<Screen::Found> frame;
  if (!until([&] { return (frame = screen.TopLevel("Sandrel")).has_value() && !screen.TopLevel("Login"); }, 60s)) {
    std::fprintf(stderr, "the client shows no main frame after the login\n");
    std::exit(1);
  }
  std::this_thread::sleep_for(5s);  // the start's work done: only the idle client is left

  const double cpu_before = cpu_seconds_of(client);
  const double ui_before = thread_cpu_seconds(client, client);
  const unsigned long long switches_before = switches_of(client, client);
  const double x_before = cpu_seconds_of(x_server);
  const auto began = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
  Run r;
  r.cpu = (cpu_seconds_of(client) - cpu_before) / elapsed;
  r.ui_cpu = (thread_cpu_seconds(client, client) - ui_before) / elapsed;
  r.wakeups = static_cast<double>(switches_of(client, client) - switches_before) / elapsed;
  r.x_cpu = (cpu_seconds_of(x_server) - x_before) / elapsed;

  screen.AskToClose(frame->window);
  int status = 0;
  if (!until([&] { return waitpid(client, &status, WNOHANG) == client; }, 60s)) {
    std::fprintf(stderr, "the client did not end when its frame was closed\n");
    kill(client, SIGKILL);
    waitpid(client, &status, 0);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: idle_bench [--runs N] [--seconds S] [--screen WxH]\n");
    return 2;
  }
  // A folder of this run's own (a PID namespace's runs share their process
  // numbers).
  std::string pattern = (fs::temp_directory_path() / "sol-idle-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "no folder for the benchmark\n");
    return 1;
  }
  const fs::path dir = pattern;
  make_program_folder(dir / "program");
  setenv("PELMORA_PROGRAM_DIR", (dir / "program").c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // The library's LAN search stays on loopback.
  setenv("SOLBRIN_BIND_ADDRESS", "127.0.0.1", 1);
  setenv("SOLBRIN_BROADCAST_ADDRESS", "127.255.255.255", 1);
  const bench::XServer x = bench::start_x_server(o.screen_width, o.screen_height);

  bench::print_load("before");
  std::printf("idle client (%dx%d screen, %d s a run): CPU of the client (of it its user-interface thread) and "
              "of the X server in %% of a core, wake-ups of the client's user-interface thread per second\n",
              o.screen_width, o.screen_height, o.seconds);
  std::vector<double> cpu, ui_cpu, wakeups, x_cpu;
  for (int run = 1; run <= o.runs; ++run) {
    const Run r = idle_run(o, dir / "home", x.pid);
    std::printf("run %d: client %.2f %% (UI thread %.2f %%), UI thread %.1f wake-ups/s, X server %.2f %%\n", run,
                r.cpu * 100, r.ui_cpu * 100, r.wakeups, r.x_cpu * 100);
    std::fflush(stdout);
    cpu.push_back(r.cpu * 100);
    ui_cpu.push_back(r.ui_cpu * 100);
    wakeups.push_back(r.wakeups);
    x_cpu.push_back(r.x_cpu * 100);
  }
  const bench::Spread c = bench::spread(cpu), u = bench::spread(ui_cpu), w = bench::spread(wakeups),
                      xs = bench::spread(x_cpu);
  std::printf("client CPU %%: least %.2f, median %.2f, largest %.2f\n", c.min, c.median, c.max);
  std::printf("UI thread CPU %%: least %.2f, median %.2f, largest %.2f\n", u.min, u.median, u.max);
  std::printf("UI thread wake-ups/s: least %.1f, median %.1f, largest %.1f\n", w.min, w.median, w.max);
  std::printf("X server CPU %%: least %.2f, median %.2f, largest %.2f\n", xs.min, xs.median, xs.max);
  bench::print_load("after");
  bench::print_goal("idle client CPU (% of a core)", c.median, 1.0);
  bench::stop_x_server(x);
  fs::remove_all(dir);
  return 0;
}
