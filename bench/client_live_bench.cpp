// The client's live path, end to end. Run it through bench/run.sh
// client-live (inside a private network namespace).
//
// Sixteen D1 channels of a recorder-sim child process (the fixture clip at
// 25 frames per second on every channel) shown in sixteen of the client's
// live panes (CRealImage1 and its wx video target, painting into real
// windows) laid out 4 x 4 on a borderless frame that fills the screen of an
// Xvfb server of its own (1920 x 1080 by default, so each pane is 480 x
// 270). CPU time of this process plus that of the X server, per second,
// against the library alone on the same streams: the same sixteen live
// views into registered targets of the pane's size that copy each picture
// and count it (no window, no X server). Goal: a ratio of at most 1.3.
//
//   client_live_bench [--runs N] [--seconds S] [--channels N] [--screen WxH] [--frames N]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUtil.h"
#include "client/live/RealImage.h"
#include "sdk/device/DvrLive.h"
#include "sdk/media/display.h"
#include "sdk/netTransfer/Net.h"
#include "sdk/player/player.h"
#include "solbrin/NetDvr.h"
#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"

namespace {

using bench::cpu_seconds;
using bench::median;
using bench::spawn_quiet;
using bench::wait_child;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
  int runs = 3;
  int seconds = 10;
  int channels = 16;
  int screen_width = 1920;
  int screen_height = 1080;
  int frames = 250;  // of the clip (it loops)
};

bool parse(int argc, char** argv, Options* o) {
  if (!bench::parse_options(argc, argv,
                            {{"--runs", &o->runs},
                             {"--seconds", &o->seconds},
                             {"--channels", &o->channels},
                             {"--frames", &o->frames}},
                            {{"--screen", &o->screen_width, &o->screen_height}})) {
    return false;
  }
  return o->runs > 0 && o->seconds > 0 && o->channels > 0 && o->channels <= 16 && o->frames > 0 &&
         o->screen_width >= 64 && o->screen_height >= 64;
}

// ---- The X server -------------------------------------------------------------------------

// User plus system CPU seconds so far of another process, or of a thread of
// this one.
double process_cpu_seconds(pid_t pid, bool own_thread = false) {
  std::ifstream in(own_thread ? "/proc/self/task/" + std::to_string(pid) + "/stat"
                              : "/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  if (end == std::string::npos) {
    std::fprintf(stderr, "no CPU time of process %d\n", static_cast<int>(pid));
    std::exit(1);
  }
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // After the name: state (3), ppid, pgrp, session, tty_nr, tpgid, flags,
  // minflt, cminflt, majflt, cmajflt, utime (14), stime (15).
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Whether each window shows a picture on the screen (at least four colours
// among a 9 x 9 grid of its points), read back from the server.
int windows_showing_video(const std::vector<wxWindow*>& windows) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  int showing = 0;
  for (const wxWindow* w : windows) {
    const wxRect r = w->GetScreenRect();
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.x, r.y, static_cast<unsigned>(r.width),
                              static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    std::set<unsigned long> colours;
    for (int j = 1; j <= 9; ++j) {
      for (int i = 1; i <= 9; ++i) colours.insert(XGetPixel(image, r.width * i / 10, r.height * j / 10) & 0xFFFFFF);
    }
    XDestroyImage(image);
    colours.erase(0);
    if (colours.size() >= 4) ++showing;
  }
  XCloseDisplay(display);
  return showing;
}

// ---- Shared steps -------------------------------------------------------------------------

pid_t start_recorder(const Options& o, const std::string& clip) {
  return spawn_quiet({SOL_RECORDER_SIM, "--address", "127.0.0.2", "--channels", std::to_string(o.channels),
                      "--stream", clip, "--stream-fps", "25", "--quiet"},
                     true);
}

void stop_recorder(pid_t sim) {
  kill(sim, SIGTERM);
  wait_child(sim, "recorder-sim");
}

int32_t login_to(const char* address) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int32_t h = NET_DVR_Login(address, 9999, "admin", "12345", nullptr, 0);
    if (h > 0) return h;
    std::this_thread::sleep_for(100ms);
  }
  std::fprintf(stderr, "no login to %s (last error %d)\n", address, NET_DVR_GetLastError());
  std::exit(1);
}

std::vector<int32_t> open_views(int32_t login, const std::vector<SolWindowHandle>& windows) {
  std::vector<int32_t> views;
  for (size_t c = 0; c < windows.size(); ++c) {
    const ClientInfo info{static_cast<int32_t>(c + 1), 0, windows[c]};
    const int32_t live = NET_DVR_RealPlay(login, &info, 0, 0, 0);
    if (live <= 0) {
      std::fprintf(stderr, "channel %zu does not open (last error %d)\n", c + 1, NET_DVR_GetLastError());
      std::exit(1);
    }
    views.push_back(live);
  }
  return views;
}

struct Run {
  double cpu = 0.0;     // cores: CPU seconds per second
  double x_cpu = 0.0;   // the X server's share of it
  double ui_cpu = 0.0;  // the user-interface thread's share of it
  double pictures = 0;  // per second
  int showing = -1;     // panes with a picture on the screen (client runs)
};

// ---- The client ---------------------------------------------------------------------------

// Runs the event loop for a while, as the client's main loop does.
void run_loop_for(std::chrono::milliseconds time) {
  wxGUIEventLoop loop;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
  timer.StartOnce(static_cast<int>(time.count()));
  loop.Run();
}

Run client_run(const Options& o, const std::string& clip, pid_t x_server) {
  const pid_t sim = start_recorder(o, clip);
  if (NET_DVR_Init() != 1) std::exit(1);
  const int32_t h = login_to("127.0.0.2");

  auto* frame = new wxFrame(nullptr, wxID_ANY, "client live bench", wxPoint(0, 0),
                            wxSize(o.screen_width, o.screen_height), wxBORDER_NONE);
  const int pane_width = o.screen_width / 4, pane_height = o.screen_height / 4;
  std::vector<CRealImage1*> panes;
  std::vector<SolWindowHandle> handles;
  for (int c = 0; c < o.channels; ++c) {
    auto* pane = new CRealImage1(frame, c, nullptr);
    pane->SetSize((c % 4) * pane_width, (c / 4) * pane_height, pane_width, pane_height);
    panes.push_back(pane);
    handles.push_back(pane->VideoHandle());
  }
  frame->Show();
  run_loop_for(300ms);
  const std::vector<int32_t> views = open_views(h, handles);
  run_loop_for(3s);  // every view past its first key frame

  auto shown = [&] {
    uint64_t n = 0;
    for (CRealImage1* p : panes) n += p->Video().PicturesShown();
    return n;
  };
  rusage before{}, after{};
  const uint64_t start = shown();
  const double x_before = process_cpu_seconds(x_server);
  const double ui_before = process_cpu_seconds(getpid(), true);
  getrusage(RUSAGE_SELF, &before);
  const auto began = Clock::now();
  run_loop_for(std::chrono::seconds(o.seconds));
  getrusage(RUSAGE_SELF, &after);
  const double x_after = process_cpu_seconds(x_server);
  const double ui_after = process_cpu_seconds(getpid(), true);
  const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
  const uint64_t end = shown();

  Run r;
  r.showing = windows_showing_video(std::vector<wxWindow*>(panes.begin(), panes.end()));
  for (int32_t v : views) NET_DVR_StopRealPlay(v);
  NET_DVR_Logout(h);
  NET_DVR_Cleanup();
  frame->Destroy();
  run_loop_for(100ms);
  stop_recorder(sim);
  r.x_cpu = (x_after - x_before) / elapsed;
  r.ui_cpu = (ui_after - ui_before) / elapsed;
  r.cpu = (cpu_seconds(after) - cpu_seconds(before)) / elapsed + r.x_cpu;
  r.pictures = static_cast<double>(end - start) / elapsed;
  return r;
}

// ---- The library alone --------------------------------------------------------------------

// A target of a pane's size that copies each picture it is given, as any
// target must, and counts the new pictures of its live view (the display
// presents the last picture again while it idles; those are copied but not
// counted).
class CopyingTarget {
 public:
  CopyingTarget(SolWindowHandle window, int width, int height) : window_(window), width_(width), height_(height) {
    const SolVideoTarget t{this, &CopyingTarget::size, &CopyingTarget::present};
    NET_DVR_RegisterVideoTarget(window, &t);
  }
  ~CopyingTarget() { NET_DVR_UnregisterVideoTarget(window_); }
  CopyingTarget(const CopyingTarget&) = delete;
  CopyingTarget& operator=(const CopyingTarget&) = delete;
  void watch(int32_t live) {
    auto view = sol::live_lookup(live);
    sol::EngineUse engine(*view);
    display_.store(engine ? engine.get()->display.get() : nullptr);
  }
  void forget() { display_.store(nullptr); }
  uint64_t pictures() const { return pictures_.load(); }

 private:
  static void size(void* self, int32_t* w, int32_t* h) {
    *w = static_cast<CopyingTarget*>(self)->width_;
    *h = static_cast<CopyingTarget*>(self)->height_;
  }
  static void present(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    auto* self = static_cast<CopyingTarget*>(context);
    self->copy_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(self->copy_.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
                  pixels + static_cast<ptrdiff_t>(y) * stride, static_cast<size_t>(width) * 4);
    }
    sol::Display* display = self->display_.load();
    if (display == nullptr) return;
    const double pts = sol::display_currentTime(display);
    if (pts == self->last_pts_) return;  // a picture shown again (an expose)
    self->last_pts_ = pts;
    self->pictures_.fetch_add(1);
  }

  const SolWindowHandle window_;
  const int width_, height_;
  std::vector<uint8_t> copy_;  // display thread only
  std::atomic<sol::Display*> display_{nullptr};
  double last_pts_ = -1.0;  // display thread only
  std::atomic<uint64_t> pictures_{0};
};

Run library_run(const Options& o, const std::string& clip) {
  const pid_t sim = start_recorder(o, clip);
  if (NET_DVR_Init() != 1) std::exit(1);
  const int32_t h = login_to("127.0.0.2");
  std::vector<std::unique_ptr<CopyingTarget>> targets;
  std::vector<SolWindowHandle> handles;
  for (int c = 0; c < o.channels; ++c) {
    handles.push_back(static_cast<SolWindowHandle>(0xB000 + c));
    targets.push_back(std::make_unique<CopyingTarget>(handles.back(), o.screen_width / 4, o.screen_height / 4));
  }
  const std::vector<int32_t> views = open_views(h, handles);
  for (size_t c = 0; c < views.size(); ++c) targets[c]->watch(views[c]);
  std::this_thread::sleep_for(3s);
  auto count = [&] {
    uint64_t n = 0;
    for (const auto& t : targets) n += t->pictures();
    return n;
  };
  rusage before{}, after{};
  const uint64_t start = count();
  getrusage(RUSAGE_SELF, &before);
  const auto began = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  getrusage(RUSAGE_SELF, &after);
  const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
  const uint64_t shown = count() - start;
  for (auto& t : targets) t->forget();
  for (int32_t v : views) NET_DVR_StopRealPlay(v);
  NET_DVR_Logout(h);
  NET_DVR_Cleanup();
  targets.clear();
  stop_recorder(sim);
  Run r;
  r.cpu = (cpu_seconds(after) - cpu_seconds(before)) / elapsed;
  r.pictures = static_cast<double>(shown) / elapsed;
  return r;
}

void print_spread(const char* name, const std::vector<double>& v) {
  std::printf("%-34s %8.3f %8.3f %8.3f\n", name, *std::min_element(v.begin(), v.end()), median(v),
              *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: client_live_bench [--runs N] [--seconds S] [--channels N] [--screen WxH] [--frames N]\n");
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const bench::XServer x = bench::start_x_server(o.screen_width, o.screen_height);
  static char name[] = "client_live_bench";
  static char* wx_argv[] = {name, nullptr};
  int wx_argc = 1;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(wx_argc, wx_argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wx does not start on %s\n", x.display.c_str());
    kill(x.pid, SIGTERM);
    return 1;
  }
  sol::set_net_settings({soltest::ipv4("127.0.0.1"), soltest::ipv4("127.255.255.255")});
  const fixture::ClipSpec spec = fixture::ClipSpec::d1(o.frames);
  const std::string clip = fixture::h264_clip(spec).string();

  std::printf("%d channels of a D1 clip (%d frames, key frame every %d) at 25 fps into %dx%d panes on a %dx%d "
              "Xvfb screen, %d s a run\n",
              o.channels, o.frames, spec.gop, o.screen_width / 4, o.screen_height / 4, o.screen_width,
              o.screen_height, o.seconds);
  std::printf("%-4s %13s %9s %9s %11s %14s %11s %7s\n", "run", "client cores", "of it X", "UI thread", "pictures/s",
              "library cores", "pictures/s", "ratio");
  std::vector<double> client, xs, uis, library, ratios;
  for (int run = 1; run <= o.runs; ++run) {
    const Run c = client_run(o, clip, x.pid);
    const Run l = library_run(o, clip);
    client.push_back(c.cpu);
    xs.push_back(c.x_cpu);
    uis.push_back(c.ui_cpu);
    library.push_back(l.cpu);
    ratios.push_back(c.cpu / l.cpu);
    std::printf("%-4d %13.3f %9.3f %9.3f %11.1f %14.3f %11.1f %7.3f   panes showing video: %d/%d\n", run, c.cpu,
                c.x_cpu, c.ui_cpu, c.pictures, l.cpu, l.pictures, ratios.back(), c.showing, o.channels);
    std::fflush(stdout);
  }
  std::printf("\n%-34s %8s %8s %8s\n", "", "min", "median", "max");
  print_spread("client + X server (cores)", client);
  print_spread("X server alone (cores)", xs);
  print_spread("client's UI thread (cores)", uis);
  print_spread("library alone (cores)", library);
  print_spread("ratio client+X / library", ratios);
  std::printf("ratio of the medians: %.3f (goal: at most 1.3)\n", median(client) / median(library));
  bench::print_goal("client painting / library alone (medians)", median(client) / median(library), 1.3);

  wxTheApp->OnExit();
  wxEntryCleanup();
  bench::stop_x_server(x);
  return 0;
}
