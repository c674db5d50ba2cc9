// The user-interface thread while a recorder or a recorder's share is
// stalled, under an Xvfb server of the benchmark's own. Run it through
// bench/run.sh ui-gap (inside a private network namespace).
//
// The client's main window (its features as the program makes them) with
// two recorder-sim processes: the first, on 127.0.0.2, is the one stalled
// (SIGSTOP), its disk of recordings served as its share by a private smbd;
// the second, on 127.0.0.3, streams its clip, and its channel 1 is watched
// in pane 0 throughout. Each case stops the first recorder or its share,
// starts an operation as the operator's input would, and notes the longest
// gap between the firings of a 20 ms timer on the user-interface thread
// (the time the thread waited for a processor left out, support/UiGaps.h)
// until the operation's result is back, or until a watch window has
// passed; the peer then goes on (from a thread of its own, should the
// user-interface thread itself wait on it). Goal: at most 150 ms in each
// case. Cases:
//   remote configuration read   the device record read on a worker, the
//                               recorder silent
//   dialog login                the login dialog's button, recorder silent
//   live channel                a channel of the silent recorder opened
//   PTZ press and release       both commands for the silent recorder
//   explorer double click       a row of the explorer's file list played,
//                               the share stalled
//   explorer playing            the share stalls while a recording plays
// The watched pane's pictures per second during each case are printed
// beside the gap. Offline (the private namespace has no default route) the
// explorer's map page notes at the first position played that the map
// cannot be loaded; the note is answered OK as soon as it shows
// (support/XInput.h's PassingNote, as the window tests answer it).
//
//   ui_gap_bench [--runs N] [--window S]
//     --runs    runs of each case (3); --window  the longest wait for an
//               operation's end, in seconds (8)
#include <signal.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUtil.h"
#include "client/app/ClientFeatures.h"
#include "client/devices/DVRListDlg.h"
#include "client/devices/DvrPasswd.h"
#include "client/devices/NetLoginDlg.h"
#include "client/live/LiveFeature.h"
#include "client/live/LiveView.h"
#include "client/live/RealImage.h"
#include "client/panes/SidePanes.h"
#include "client/remote/ConfigExchange.h"
#include "client/remote/ConfigRecords.h"
#include "client/shell/AppValues.h"
#include "client/shell/LanguageChoice.h"
#include "client/shell/MainFrame.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"
#include "solbrin/NetDvr.h"
#include "support/OfflineNote.h"
#include "support/ServerProcess.h"
#include "support/SmbServer.h"
#include "support/UiGaps.h"
#include "support/XInput.h"
#include "ui/core/UiWorker.h"
#include "ui/map/MapBrowser.h"
#include "ui/widgets/UiText.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kStalled = "127.0.0.2";
constexpr const char* kWatched = "127.0.0.3";
constexpr double kGoalMs = 150;
// The explorer's main window and controls, by their ids (the client sees
// the explorer only through its exports).
constexpr int kExplorerWindow = 8000, kExplorerFileList = 1018, kExplorerStop = 8006, kExplorerPlayLabel = 8022;

struct Options {
  int runs = 3;
  int window_s = 8;
};

bool parse(int argc, char** argv, Options* o) {
  if (!bench::parse_options(argc, argv, {{"--runs", &o->runs}, {"--window", &o->window_s}})) {
    std::fprintf(stderr, "usage: ui_gap_bench [--runs N] [--window S]\n");
    return false;
  }
  o->runs = std::max(1, o->runs);
  o->window_s = std::max(4, o->window_s);
  return true;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

void pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!done() && Clock::now() < until) {
    wxYield();
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(5ms);
  }
}
void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}
void must(const std::function<bool()>& done, std::chrono::milliseconds limit, const char* what) {
  pump_until(done, limit);
  if (!done()) fail(std::string("not reached: ") + what);
}

// What a case stalls: stopped before the operation starts, let go after.
struct Peer {
  std::function<void()> stop;
  std::function<void()> go_on;
};

struct Run {
  double gap_ms = 0;
  double pictures_per_s = 0;
};

CRealImage1* watched_pane() { return LivePane(0); }

// One run of a case: the peer stopped, the loop settled, the operation
// started, the loop run until it is done (at most the window); then the
// peer goes on.
Run measure(const Peer& peer, const std::function<void()>& start, const std::function<bool()>& done,
            std::chrono::seconds window) {
  peer.stop();
  Run run;
  bool stalled = true;
  {
    // Should the user-interface thread wait on the peer, the peer goes on.
    testsupport::LetGoLater safety(window + 2s, peer.go_on);
    testsupport::UiGaps gaps([&] { return stalled; });
    pump_for(200ms);
    const uint64_t pictures = watched_pane()->Video().PicturesShown();
    const auto began = Clock::now();
    start();
    pump_until(done, window);
    pump_for(100ms);  // a firing after the end, so a wait up to it counts
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    run.pictures_per_s = static_cast<double>(watched_pane()->Video().PicturesShown() - pictures) / seconds;
    run.gap_ms = static_cast<double>(gaps.Longest().count());
    stalled = false;
  }
  peer.go_on();
  return run;
}

void report(const char* name, const std::vector<Run>& runs) {
  std::vector<double> gaps, pictures;
  for (const Run& r : runs) {
    gaps.push_back(r.gap_ms);
    pictures.push_back(r.pictures_per_s);
  }
  const bench::Spread g = bench::spread(gaps);
  std::printf("%-28s longest gap %7.1f ms (median; %.1f to %.1f), watched pane %5.1f pictures/s\n", name, g.median,
              g.min, g.max, bench::median(pictures));
  bench::print_goal((std::string("longest user-interface thread gap (ms), ") + name).c_str(), g.median, kGoalMs);
}

// ---- The world around the client ----------------------------------------------------------

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void start_recorder(testsupport::ServerProcess& process, const char* address, std::vector<std::string> options,
                    const fs::path& log) {
  testsupport::ProcessSpec spec;
  spec.program = SOL_RECORDER_SIM;
  spec.args = {"--address", address, "--quiet"};
  spec.args.insert(spec.args.end(), options.begin(), options.end());
  spec.log_path = log;
  std::string error;
  if (!process.start(spec, &error)) fail(error);
  if (!testsupport::wait_for_udp_port(address, 9999, 120s, &process)) fail(testsupport::file_text(log));
}

// The shell's folders inside the benchmark's folder, with the shipped
// English texts for the client and the explorer.
void use_private_folders(const fs::path& dir) {
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("PELMORA_PROGRAM_DIR", (dir / "program").c_str(), 1);
  Shell() = ShellValues{};
  Shell().program_folder = (dir / "program").string() + "/";
  Shell().documents_folder = (dir / "home").string() + "/";
  fs::create_directories(SysConfigFolder());
  const std::string source = SOL_SOURCE_DIR;
  write_text(dir / "program/Language.ini", "[Language]\r\nLanguage=English\r\n");
  write_text(dir / "program/Language/English.ini", read_text(source + "/resources/Language/English.ini"));
  write_text(dir / "program/PlayerLanguage/English.ini", read_text(source + "/resources/PlayerLanguage/English.ini"));
  if (!SelectClientLanguage("")) fail("the English texts cannot be selected");
  Shell().operator_name = "admin";
  Shell().operator_level = 1;
  Shell().net_display_path = SysConfigFile("Net_Display.ini");
}

DavirNetNode* node_of(const char* key) { return FindNode(Panes().Find<IDeviceList>(), key); }

DeviceListCore& device_list() { return Panes().Find<CRightDlg>()->DeviceListPane()->Core(); }

void log_in(const char* key) {
  device_list().StartDvrLogin(*node_of(key));
  must([&] { return node_of(key)->loggedIn != 0; }, 30s, "a recorder's login");
}

wxWindow* find_explorer(const std::set<wxWindow*>& before) {
  for (wxWindow* w : wxTopLevelWindows) {
    if (before.count(w) == 0 && w->GetId() == kExplorerWindow) return w;
  }
  return nullptr;
}

wxListCtrl* explorer_list(wxWindow* explorer) {
  return dynamic_cast<wxListCtrl*>(explorer->FindWindow(kExplorerFileList));
}

// Its play control's caption reads "Pause" while it plays.
bool explorer_playing(wxWindow* explorer) {
  wxWindow* label = explorer->FindWindow(kExplorerPlayLabel);
  return label != nullptr && label->GetLabel() == "Pause";
}

// The explorer's first row played as its double click plays it.
void play_first_row(wxWindow* explorer) {
  wxListCtrl* list = explorer_list(explorer);
  list->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  wxListEvent activated(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
  activated.SetEventObject(list);
  activated.m_itemIndex = 0;
  list->GetEventHandler()->ProcessEvent(activated);
}

void stop_explorer(wxWindow* explorer) {
  wxCommandEvent stop(wxEVT_BUTTON, kExplorerStop);
  stop.SetEventObject(explorer->FindWindow(kExplorerStop));
  explorer->GetEventHandler()->ProcessEvent(stop);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, also into a pipe
  Options o;
  if (!parse(argc, argv, &o)) return 2;
  const std::chrono::seconds window(o.window_s);
  // The X server goes last, after the exit's own handlers (the display's
  // connections made later close first).
  static const bench::XServer x = bench::start_x_server(1280, 1024);
  std::atexit([] { bench::stop_x_server(x); });
  const testsupport::ScratchFolder scratch("ui-gap-bench");
  const fs::path dir = scratch.path();
  use_private_folders(dir);

  // The first recorder's disk: one day, one channel, recordings of 4
  // seconds every 10 minutes, so that a playback moves on to the next one
  // while the share is stalled.
  const fs::path disk = dir / "disk";
  bench::wait_child(bench::spawn({SOL_MKRECORD, "--tree", "--channel-types", "--whole", "--seconds", "4", "--date",
                                  "20240530", "--days", "1", "--channels", "1", "--hours", "1", "--files-per-hour",
                                  "6", disk.string()},
                                 true),
                    "mkrecord");
  testsupport::SmbServer::Options share;
  share.folder = disk.string();
  testsupport::SmbServer smb(share);
  const bool with_share = testsupport::SmbServer::available() && smb.start();
  if (!with_share) std::printf("no smbd (%s): the explorer's cases are left out\n", smb.failure().c_str());

  testsupport::ServerProcess stalled, watched;
  start_recorder(stalled, kStalled, {}, dir / "stalled.log");
  start_recorder(watched, kWatched, {"--stream", "clip"}, dir / "watched.log");

  UseMapBrowserRenderer();
  static char name[] = "ui_gap_bench";
  static char* wx_argv[] = {name, nullptr};
  int wx_argc = 1;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(wx_argc, wx_argv) || !wxTheApp->CallOnInit()) fail("the toolkit does not start");
  std::optional<PassingNote> offline_note(std::in_place, ExplorerOfflineNote());
  // The library on loopback, the recorders on 127.0.0.2 and up.
  setenv("SOLBRIN_BIND_ADDRESS", "127.0.0.1", 1);
  setenv("SOLBRIN_BROADCAST_ADDRESS", "127.255.255.255", 1);
  if (NET_DVR_Init() != 1) fail("the device library does not start");

  write_text(SysConfigFile("DvrList.ini"),
             "[NUMBER]\r\nsum=2\r\n[DVR01]\r\nDVRNAME=stalled\r\nDVRIPORDOMAIN=127.0.0.2\r\n"
             "[DVR02]\r\nDVRNAME=watched\r\nDVRIPORDOMAIN=127.0.0.3\r\n");
  SaveLoginPair(kStalled, "admin", "12345");
  SaveLoginPair(kWatched, "admin", "12345");
  SetShowLoginDialogOption(0);
  auto* frame = new CMainFrame(MakeClientFeatures());
  if (!frame->CreateFrame()) fail("the main window is not made");
  SetAppMainWindow(frame);
  frame->Show();
  must([] { return node_of(kStalled) != nullptr && node_of(kWatched) != nullptr; }, 30s, "the recorders listed");
  LiveViewCore* live = Panes().Find<LiveViewCore>();
  log_in(kWatched);
  live->OpenVideo(0, kWatched, 1);
  must([&] { return watched_pane()->Video().PicturesShown() > 2; }, 60s, "the watched pane's pictures");

  const Peer recorder{[&] { stalled.signal_group(SIGSTOP); }, [&] { stalled.signal_group(SIGCONT); }};
  const Peer recorder_share{[&] { smb.pause(); }, [&] { smb.resume(); }};
  bench::print_load("before");
  std::printf("%d runs of each case, the watched pane showing a D1 clip at 25 pictures/s\n", o.runs);

  // Remote configuration read: the device record on a worker, as the
  // remote configuration window reads it.
  {
    log_in(kStalled);
    const int32_t login = node_of(kStalled)->loginHandle;
    UiWorker worker(AppUiPoster());
    std::vector<Run> runs;
    for (int r = 0; r < o.runs; ++r) {
      bool read = false;
      runs.push_back(measure(recorder,
                             [&] {
                               worker.Run<bool>(
                                   [login] {
                                     ConfigSlot<DeviceInfoCfg> slot;
                                     return ReadRecord(login, slot, 0, ReadInto::kPreviousContents);
                                   },
                                   [&](bool) { read = true; });
                             },
                             [&] { return read; }, window));
    }
    report("remote configuration read", runs);
    device_list().LogoutDvr(kStalled, 0);
  }

  // The login dialog's button while the recorder is silent.
  {
    SetShowLoginDialogOption(1);
    auto* dialog = Panes().Find<CNetLoginDlg>();
    std::vector<Run> runs;
    for (int r = 0; r < o.runs; ++r) {
      device_list().StartDvrLogin(*node_of(kStalled));
      must([&] { return dialog->IsShown(); }, 10s, "the login dialog");
      runs.push_back(measure(recorder,
                             [&] {
                               wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
                               press.SetEventObject(dialog->FindWindow(wxID_OK));
                               dialog->GetEventHandler()->ProcessEvent(press);
                             },
                             [&] { return !device_list().DialogLoginRunning(); }, window));
    }
    report("dialog login", runs);
    SetShowLoginDialogOption(0);
    dialog->Hide();
  }

  // A channel of the silent recorder opened in pane 1.
  log_in(kStalled);
  {
    std::vector<Run> runs;
    for (int r = 0; r < o.runs; ++r) {
      runs.push_back(measure(recorder, [&] { live->OpenVideo(1, kStalled, 1); }, [&] { return !live->Busy(); },
                             window));
      pump_until([&] { return !live->Busy(); }, 30s);
    }
    report("live channel", runs);
  }

  // PTZ "up" pressed and released for the silent recorder, shown in pane 1.
  {
    live->OpenVideo(1, kStalled, 1);
    must([&] { return live->Slot(1).inUse != 0; }, 30s, "the stalled recorder's channel in pane 1");
    std::vector<Run> runs;
    for (int r = 0; r < o.runs; ++r) {
      runs.push_back(measure(recorder,
                             [&] {
                               live->SendPtz(2, 21, 0, PtzSettings{});
                               live->SendPtz(2, 21, 1, PtzSettings{});
                             },
                             [&] { return !live->Busy(); }, window));
      pump_until([&] { return !live->Busy(); }, 30s);
    }
    report("PTZ press and release", runs);
  }

  // The explorer over the first recorder's share (logged in again should
  // the stalls have cost it its link).
  if (with_share) {
    pump_until([&] { return !live->Busy(); }, 30s);
    if (node_of(kStalled)->loggedIn == 0) log_in(kStalled);
    std::set<wxWindow*> before;
    for (wxWindow* w : wxTopLevelWindows) before.insert(w);
    wxCommandEvent explore(wxEVT_MENU, MenuItemId(kCmdExplore));
    frame->GetEventHandler()->ProcessEvent(explore);
    wxWindow* explorer = nullptr;
    must([&] { return (explorer = find_explorer(before)) != nullptr && explorer->IsShown(); }, 30s, "the explorer");
    pump_until([&] { return explorer_list(explorer) != nullptr && explorer_list(explorer)->GetItemCount() > 0; }, 60s);
    if (explorer_list(explorer) == nullptr || explorer_list(explorer)->GetItemCount() == 0) {
      fail(std::string("the explorer lists no recording; the recorder is ") +
           (node_of(kStalled)->loggedIn != 0 ? "logged in" : "not logged in"));
    }
    pump_for(3s);  // its searches of the first show are through
    const auto playing = [&] { return explorer_playing(explorer); };
    std::vector<Run> runs;
    for (int r = 0; r < o.runs; ++r) {
      runs.push_back(measure(recorder_share, [&] { play_first_row(explorer); }, playing, window));
      pump_until(playing, 30s);
      stop_explorer(explorer);
      pump_for(300ms);
    }
    report("explorer double click", runs);
    runs.clear();
    for (int r = 0; r < o.runs; ++r) {
      play_first_row(explorer);
      must(playing, 30s, "the explorer's playback");
      pump_for(1s);
      runs.push_back(measure(recorder_share, [] {}, [] { return false; }, window));
      stop_explorer(explorer);
      pump_for(300ms);
    }
    report("explorer playing", runs);
  }
  bench::print_load("after");

  frame->Close(true);
  pump_for(200ms);
  WaitForUiJobs(std::chrono::seconds(10));
  NET_DVR_Cleanup();
  offline_note.reset();
  wxTheApp->OnExit();
  wxEntryCleanup();
  stalled.stop();
  watched.stop();
  smb.stop();
  return 0;
}
