// The explorer's synchronised playback: four play windows of D1 record
// files played in step from one time at 4X speed, under an Xvfb server of
// the benchmark's own. Run it through bench/run.sh explorer-play (inside a
// private network namespace).
//
// Each second (wall clock) the record times the four windows show (their
// clip's start and the played time) are read; the largest difference among
// them is reported against two frame intervals (80 ms at 25 frames a
// second; goal: within it). The process's CPU time for the run is set
// against four `ffmpeg -threads 1` decodes of the same clips (goal: a
// ratio of at most 1.3).
//
//   explorer_play_bench [--runs N] [--seconds S] [--speed ITEM] [--interval MS]
//     --seconds  record time played (60); --speed  item of the speed list
//     (6: "4X"); --interval  how often the record times are read (1000)
//
// The library's speeds above normal show key frames only, 128 or 64 ms
// apart (2X, 4X) or at once, so "4X" plays a clip with a key frame each
// second at about 15 times its record time: read the times more often
// (--interval 100) to see the spread while it plays. A run that reads no
// record times of the four windows (none played) ends the benchmark with a
// failure.
//
// The explorer reads the shipped English texts. Offline (the private
// namespace has no default route) its map page notes at the first position
// played that the map cannot be loaded; the note is answered OK as soon as
// it shows (support/XInput.h's PassingNote, as the window tests answer
// it), so the benchmark needs a build with the tests.
#include <sys/resource.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>
#include <wx/panel.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUtil.h"
#include "explorer/main/MainDialog.h"
#include "mirketdll/MirketDll.h"
#include "solbrin/NetDvr.h"
#include "support/OfflineNote.h"
#include "support/XInput.h"
#include "testbed/RecordFixture.h"

namespace {

using bench::cpu_seconds;
using bench::median;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Options {
  int runs = 3;
  int seconds = 60;
  int speed_item = 6;
  int interval_ms = 1000;
};

bool parse(int argc, char** argv, Options* o) {
  return bench::parse_options(argc, argv,
                              {{"--runs", &o->runs, 1},
                               {"--seconds", &o->seconds, 1},
                               {"--speed", &o->speed_item, 0, 8},
                               {"--interval", &o->interval_ms, 1}});
}

// Runs the event loop for a while, as the host's main loop does.
void Pump(std::chrono::milliseconds time) {
  if (time.count() <= 0) return;
  wxGUIEventLoop loop;
  wxTimer timer;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.Exit(); });
  timer.StartOnce(static_cast<int>(time.count()));
  loop.Run();
}

std::array<int32_t, 6> Fields(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

struct Run {
  double cpu = 0;             // CPU seconds of the process
  double widest = 0;          // the largest spread of a second, seconds
  double median_spread = 0;   // the median of the seconds' spreads
  int samples = 0;
};

Run play_run(CMainDialog* dialog, const std::vector<std::string>& files, const Options& o) {
  const std::time_t start = ClipFieldsTime({2024, 5, 1, 10, 0, 0});
  for (int w = 0; w < 4; ++w) {
    ClipInfoInDisk clip;
    clip.path = files[static_cast<size_t>(w)];
    clip.start = Fields(start);
    clip.end = Fields(start + o.seconds);
    dialog->FoundClips(w) = {clip};
    dialog->PlayList(w) = {clip};
  }
  dialog->SetChosenDate(2024, 5, 1);
  auto* speed = static_cast<wxChoice*>(dialog->FindWindow(CMainDialog::kSpeedList));
  speed->SetSelection(o.speed_item);
  dialog->OnSpeedSelect();
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  dialog->ArmPlayback();
  dialog->PlayAtTime(start);
  std::vector<double> spreads;
  const auto limit = Clock::now() + std::chrono::seconds(o.seconds + 30);
  const auto interval = std::chrono::milliseconds(o.interval_ms);
  auto next = Clock::now() + interval;
  while (Clock::now() < limit) {
    Pump(std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()));
    next += interval;
    std::vector<double> times;
    bool any = false;
    for (int w = 0; w < 4; ++w) {
      const int32_t handle = dialog->PlayHandle(w);
      if (handle <= 0) continue;
      any = true;
      int32_t ms = 0;
      if (NET_DVR_PlayBackControl(handle, PLAYBACK_GET_PLAYED_MS, 0, &ms) == 1) {
        times.push_back(static_cast<double>(dialog->WindowState(w).clip_start) + ms / 1000.0);
      }
    }
    if (times.size() == 4) {
      const auto [low, high] = std::minmax_element(times.begin(), times.end());
      spreads.push_back(*high - *low);
    }
    if (!any && dialog->PlayTime() >= start + o.seconds) break;
  }
  getrusage(RUSAGE_SELF, &after);
  dialog->OnStopButton();
  Run r;
  r.cpu = cpu_seconds(after) - cpu_seconds(before);
  r.samples = static_cast<int>(spreads.size());
  if (!spreads.empty()) {
    r.widest = *std::max_element(spreads.begin(), spreads.end());
    r.median_spread = median(spreads);
  }
  return r;
}

// Four single-threaded ffmpeg decodes of the clip at once: their CPU time.
double ffmpeg_run(const std::string& clip) {
  std::vector<pid_t> children;
  for (int i = 0; i < 4; ++i) {
    children.push_back(bench::spawn_quiet(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-threads", "1", "-i", clip, "-f", "null", "-"}));
  }
  double cpu = 0;
  for (pid_t pid : children) cpu += bench::wait_child(pid, "ffmpeg");
  return cpu;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: explorer_play_bench [--runs N] [--seconds S] [--speed ITEM] [--interval MS]\n");
    return 2;
  }
  const bench::XServer x = bench::start_x_server(1280, 1024);
  // A folder of this run's own (a PID namespace's runs share their process
  // numbers).
  std::string pattern = (std::filesystem::temp_directory_path() / "explorer_play_bench.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "no folder for the benchmark\n");
    bench::stop_x_server(x);
    return 1;
  }
  const std::filesystem::path dir = pattern;
  std::filesystem::create_directories(dir / "home/SDFile/SysConfig");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("PELMORA_PROGRAM_DIR", (dir / "host").c_str(), 1);
  std::filesystem::create_directories(dir / "host/PlayerLanguage");
  std::filesystem::copy_file(std::string(SolSourceDir()) + "/resources/PlayerLanguage/English.ini",
                             dir / "host/PlayerLanguage/English.ini");
  std::ofstream(dir / "host/Language.ini") << "[Language]\r\nLanguage=English\r\n";
  static char name[] = "explorer_play_bench";
  static char* wx_argv[] = {name, nullptr};
  int wx_argc = 1;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(wx_argc, wx_argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wx does not start on %s\n", x.display.c_str());
    bench::stop_x_server(x);
    return 1;
  }

  // Answered until the explorer is gone.
  std::optional<PassingNote> offline_note(std::in_place, ExplorerOfflineNote());

  const fixture::ClipSpec spec = fixture::ClipSpec::d1(o.seconds * 25);
  const std::string clip = fixture::h264_clip(spec).string();
  std::vector<std::string> files;
  for (int w = 0; w < 4; ++w) {
    fixture::RecordSpec record;
    record.clip = spec;
    const std::string path = (dir / ("w" + std::to_string(w) + ".avi")).string();
    fixture::write_record(path, record);
    files.push_back(path);
  }

  auto* host = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1100, 760));
  new wxPanel(host);
  host->Show();
  MIRKETDLL_Init(1, nullptr);
  MIRKETDLL_ShowWindow(static_cast<wxWindow*>(host));
  // Up, and the file list page's first search of its source (which empties
  // the windows' clips) over before the runs give the windows theirs.
  CMainDialog* dialog = nullptr;
  const auto ready = [&] {
    return dialog != nullptr && dialog->SetUpDone() && dialog->SearchCount() >= 1 && !dialog->SourceWorkRunning();
  };
  for (const auto until = Clock::now() + 120s; !ready() && Clock::now() < until;) {
    Pump(10ms);
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<CMainDialog*>(w)) dialog = d;
    }
  }
  if (!ready()) {
    std::fprintf(stderr, "the explorer did not come up\n");
    bench::stop_x_server(x);
    return 1;
  }

  const double frame_interval = 1.0 / spec.fps;
  std::printf("4 windows of D1 record files (%d s, %d fps, key frame every %d), speed item %d, read every %d ms, "
              "%d runs\n",
              o.seconds, spec.fps, spec.gop, o.speed_item, o.interval_ms, o.runs);
  bench::print_load("before");
  std::printf("%-4s %10s %12s %16s %12s %12s %9s\n", "run", "samples", "widest (s)", "median spread (s)",
              "explorer cpu", "ffmpeg cpu", "cpu ratio");
  std::vector<double> widest, cpu_ratios;
  for (int run = 1; run <= o.runs; ++run) {
    const Run r = play_run(dialog, files, o);
    const double reference = ffmpeg_run(clip);
    widest.push_back(r.widest);
    cpu_ratios.push_back(r.cpu / reference);
    std::printf("%-4d %10d %12.3f %16.3f %12.3f %12.3f %9.3f\n", run, r.samples, r.widest, r.median_spread, r.cpu,
                reference, r.cpu / reference);
    std::fflush(stdout);
    if (r.samples == 0) {
      // No window played: there is no figure to give.
      std::fprintf(stderr, "run %d read no record times of the four windows\n", run);
      bench::stop_x_server(x);
      return 1;
    }
  }
  bench::print_load("after");
  std::printf("largest spread of the record times against two frame intervals: median %.3f (goal: at most 1)\n",
              median(widest) / (2 * frame_interval));
  std::printf("explorer CPU against four ffmpeg -threads 1 decodes: median %.3f (goal: at most 1.3)\n",
              median(cpu_ratios));

  dialog->Destroy();
  host->Destroy();
  Pump(50ms);
  offline_note.reset();
  wxTheApp->OnExit();
  wxEntryCleanup();
  bench::stop_x_server(x);
  std::error_code error;
  std::filesystem::remove_all(dir, error);
  return 0;
}
