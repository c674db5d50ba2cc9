// The map pane following many vehicles. Run it through bench/run.sh
// map-positions (inside a private network namespace).
//
// The client's map pane (CMapDlg, 940 x 720) in a shown frame on an Xvfb
// server of the benchmark's own, its page loaded with the real browser
// engine (a default route through loopback makes the connection test pass;
// the tile source is a closed port on 127.0.0.1, so no tile is fetched).
// Every second each of N recorders reports a new position, as the device
// events post them. First N quiet seconds: CPU per second of the
// user-interface thread and of the engine's web process. Then N timed
// seconds: each round from the posts until the page shows every marker at
// its new place (read back through a script call every 5 ms, which the time
// includes). Goal: every round on the page within a quarter of its second,
// the user-interface thread under 5 % of a core.
//
//   map_positions_bench [--seconds N] [--recorders N]
#include <net/if.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/webview.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUtil.h"
#include "client/map/MapDlg.h"
#include "client/shell/AppValues.h"
#include "ui/map/MapBrowser.h"

namespace {

using bench::median;
using Clock = std::chrono::steady_clock;

struct Options {
  int seconds = 10;
  int recorders = 64;
};

bool parse(int argc, char** argv, Options* o) {
  if (!bench::parse_options(argc, argv, {{"--seconds", &o->seconds}, {"--recorders", &o->recorders}})) return false;
  return o->seconds > 0 && o->recorders > 0 && o->recorders < 1000;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// User plus system CPU seconds so far of a process, or of a thread of this
// one.
double cpu_seconds_of(const std::string& stat_path) {
  std::ifstream in(stat_path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  unsigned long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The engine's web process: a child of this process named WebKitWebProcess.
pid_t web_process() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == getpid() && text.substr(open + 1, close - open - 1).find("WebKitWebPro") == 0) {
      return static_cast<pid_t>(std::atoi(name.c_str()));
    }
  }
  return -1;
}

std::string eval(CMapDlg* map, const std::string& script) {
  wxString out;
  if (map->Browser() == nullptr || !map->Browser()->RunScript(wxString::FromUTF8(script), &out)) return "";
  return out.utf8_string();
}

void pump_for(std::chrono::milliseconds time) {
  const auto until = Clock::now() + time;
  while (Clock::now() < until) {
    wxYield();
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool only_loopback() {
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) return false;
  bool only = true;
  for (auto* i = list; i->if_index != 0; ++i) only = only && std::strcmp(i->if_name, "lo") == 0;
  if_freenameindex(list);
  return only;
}

void copy_page(const std::filesystem::path& program) {
  namespace fs = std::filesystem;
  fs::create_directories(program / "leaflet");
  fs::copy_file(fs::path(SOL_SOURCE_DIR) / "resources/data/googlemap.htm", program / "googlemap.htm");
  for (const char* file : {"leaflet.js", "leaflet.css"}) fs::copy_file(fs::path(SOL_LEAFLET_DIR) / file, program / "leaflet" / file);
  fs::copy(fs::path(SOL_LEAFLET_DIR) / "images", program / "leaflet" / "images");
}

// Recorder i's place in round r: degrees and minutes as the recorders send
// them (the latitude's minutes carry the round), and its decimal latitude.
GpsPosition position_of(int i, int round) {
  GpsPosition p;
  p.latitude = 20 + i % 40 + (static_cast<double>(round % 60) / 100.0);
  p.longitude = 100 + i % 70 + 0.3;
  p.vehicle_name = "V" + std::to_string(i);
  p.node_index = i;
  p.speed = static_cast<float>(i);
  p.node_count = 1;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: map_positions_bench [--seconds N] [--recorders N]\n");
    return 2;
  }
  if (!only_loopback()) {
    std::fprintf(stderr, "refusing to run: interfaces other than loopback exist (run through bench/run.sh)\n");
    return 2;
  }
  bench::wait_child(bench::spawn({"ip", "route", "add", "default", "dev", "lo"}), "ip route add");
  UseMapBrowserRenderer();
  const bench::XServer x = bench::start_x_server(1280, 1024);
  char folder_template[] = "/tmp/map-bench-XXXXXX";
  const std::filesystem::path folder = mkdtemp(folder_template);
  Shell().program_folder = (folder / "program").string() + "/";
  Shell().documents_folder = (folder / "home").string() + "/";
  std::filesystem::create_directories(SysConfigFolder());
  copy_page(folder / "program");
  std::ofstream(SysConfigFile("OtherSet.ini")) << "[Map]\r\nTileUrl=http://127.0.0.1:9/{z}/{x}/{y}.png\r\n";

  static char name[] = "map_positions_bench";
  static char* wx_argv[] = {name, nullptr};
  int wx_argc = 1;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(wx_argc, wx_argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wx does not start on %s\n", x.display.c_str());
    bench::stop_x_server(x);
    return 1;
  }
  auto* frame = new wxFrame(nullptr, wxID_ANY, "map_positions_bench", wxPoint(0, 0), wxSize(940, 720));
  auto* map = new CMapDlg(frame);
  frame->Show();
  map->LoadMapPage();
  const auto load = Clock::now();
  while (eval(map, "typeof map !== 'undefined' && map !== null") != "true") {
    pump_for(std::chrono::milliseconds(20));
    if (ms_since(load) > 30000) {
      std::fprintf(stderr, "the map page did not load\n");
      return 1;
    }
  }
  const pid_t web = web_process();
  if (web < 0) {
    std::fprintf(stderr, "no web process\n");
    return 1;
  }

  std::printf("%d recorders, one position each per second, %d seconds; map page loaded in %.0f ms\n", o.recorders,
              o.seconds, ms_since(load));
  // Quiet seconds: the posts and the event loop only, for the CPU time.
  const std::string ui_stat = "/proc/self/task/" + std::to_string(getpid()) + "/stat";
  const std::string web_stat = "/proc/" + std::to_string(web) + "/stat";
  const double ui_before = cpu_seconds_of(ui_stat), web_before = cpu_seconds_of(web_stat);
  // The application's own event loop runs, and a timer posts every second.
  auto start = Clock::now();
  int round = 0;
  wxTimer every_second;
  every_second.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (round == o.seconds) {
      every_second.Stop();
      wxTheApp->ExitMainLoop();
      return;
    }
    ++round;
    for (int i = 0; i < o.recorders; ++i) map->PostGpsPosition(std::make_unique<GpsPosition>(position_of(i, round)));
  });
  every_second.Start(1000);
  wxTheApp->OnRun();
  const double elapsed = ms_since(start) / 1000.0;
  const double ui = (cpu_seconds_of(ui_stat) - ui_before) / elapsed;
  const double page = (cpu_seconds_of(web_stat) - web_before) / elapsed;

  // Timed rounds: from the posts until the page shows every marker at this
  // round's latitude (the minutes carry the round).
  std::vector<double> round_ms;
  start = Clock::now();
  for (int second = 1; second <= o.seconds; ++second) {
    ++round;
    const auto posted = Clock::now();
    for (int i = 0; i < o.recorders; ++i) map->PostGpsPosition(std::make_unique<GpsPosition>(position_of(i, round)));
    char check[256];
    std::snprintf(check, sizeof check,
                  "String(Object.keys(markers).filter(function (k) { var l = markers[k].getLatLng().lat;"
                  " return Math.abs((l - Math.trunc(l)) * 60 - %d) < 1e-6; }).length)",
                  round % 60);
    while (eval(map, check) != std::to_string(o.recorders)) {
      pump_for(std::chrono::milliseconds(5));
      if (ms_since(posted) > 10000) {
        std::fprintf(stderr, "round %d never reached the page\n", round);
        return 1;
      }
    }
    round_ms.push_back(ms_since(posted));
    const auto next = start + std::chrono::seconds(second);
    if (Clock::now() < next) pump_for(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()));
  }

  std::printf("\n%-36s %9s %9s %9s\n", "", "min", "median", "max");
  std::printf("%-36s %9.1f %9.1f %9.1f\n", "round on the page (ms)", *std::min_element(round_ms.begin(), round_ms.end()),
              median(round_ms), *std::max_element(round_ms.begin(), round_ms.end()));
  std::printf("CPU over the quiet seconds: user-interface thread %.1f %% of a core, web process %.1f %%\n", 100 * ui,
              100 * page);
  std::printf("slowest round: %.0f ms (goal: under 250 ms); user-interface thread %.1f %% (goal: under 5 %%)\n",
              *std::max_element(round_ms.begin(), round_ms.end()), 100 * ui);

  frame->Destroy();
  wxTheApp->OnExit();
  wxEntryCleanup();
  bench::stop_x_server(x);
  std::filesystem::remove_all(folder);
  return 0;
}
