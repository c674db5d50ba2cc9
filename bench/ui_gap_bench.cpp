// The user-interface thread during a remote-configuration read from a
// silent recorder: a wx event loop with a timer every 20 ms notes the
// longest gap between its firings while the device page's first read
// waits the whole answer time-out. The client's way (the read on a worker,
// the result posted back) against the reference of the read made on the
// loop's own thread, side by side. No X server is needed: the loop is the
// toolkit's console loop.
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "client/remote/ConfigExchange.h"
#include "client/remote/ConfigRecords.h"
#include "sdk/netTransfer/Net.h"
#include "solbrin/NetDvr.h"
#include "testbed/RecorderSim.h"
#include "ui/widgets/UiText.h"
#include "ui/core/UiWorker.h"

namespace {

using Clock = std::chrono::steady_clock;

class Gaps : public wxTimer {
 public:
  Gaps() { Start(20); }
  void Notify() override {
    const auto now = Clock::now();
    if (seen_ && now - last_ > longest) longest = now - last_;
    last_ = now;
    seen_ = true;
  }
  Clock::duration longest{};

 private:
  Clock::time_point last_;
  bool seen_ = false;
};

// One read of the device information record from the silent recorder,
// the loop running; the longest gap in ms and the read's time in s.
struct Run {
  double gap_ms = 0;
  double read_s = 0;
};

Run OneRun(int32_t login, bool on_worker) {
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);
  Gaps gaps;
  const auto start = Clock::now();
  Run run;
  UiWorker worker(AppUiPoster());
  auto read = [login] {
    ConfigSlot<DeviceInfoCfg> slot;
    return ReadRecord(login, slot, 0, ReadInto::kPreviousContents);
  };
  // The read starts once the loop runs, so that the timer's firings count.
  wxTheApp->CallAfter([&] {
    if (on_worker) {
      worker.Run<bool>(read, [&](bool) {
        run.read_s = std::chrono::duration<double>(Clock::now() - start).count();
        loop.Exit();
      });
    } else {
      read();
      run.read_s = std::chrono::duration<double>(Clock::now() - start).count();
      wxTheApp->CallAfter([&] { loop.Exit(); });
    }
  });
  loop.Run();
  gaps.Notify();
  run.gap_ms = std::chrono::duration<double, std::milli>(gaps.longest).count();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  int wx_argc = 1;
  char* wx_argv[] = {argv[0], nullptr};
  wxApp::SetInstance(new wxAppConsole());
  if (!wxEntryStart(wx_argc, wx_argv)) {
    std::fprintf(stderr, "the toolkit does not start\n");
    return 1;
  }
  sol::set_net_settings({soltest::ipv4("127.0.0.1"), soltest::ipv4("127.255.255.255")});
  NET_DVR_Init();
  soltest::RecorderSim::Options options;
  options.accounts = {{"admin", "12345"}};
  auto recorder = soltest::RecorderSim::start(options);
  if (!recorder) {
    std::fprintf(stderr, "the simulated recorder does not start\n");
    return 1;
  }
  const int32_t login = NET_DVR_Login("127.0.0.2", 9999, "admin", "12345", nullptr, 0);
  if (login <= 0) {
    std::fprintf(stderr, "the login failed\n");
    return 1;
  }
  recorder->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kSilent, {}});
  bench::print_load("before");
  std::vector<double> worker_gaps, worker_reads, ui_gaps, ui_reads;
  for (int r = 0; r < runs; ++r) {
    const Run w = OneRun(login, true);
    const Run u = OneRun(login, false);
    worker_gaps.push_back(w.gap_ms);
    worker_reads.push_back(w.read_s);
    ui_gaps.push_back(u.gap_ms);
    ui_reads.push_back(u.read_s);
  }
  const double worker_gap = bench::median(worker_gaps), ui_gap = bench::median(ui_gaps);
  std::printf("remote-configuration read from a silent recorder, %d runs (medians)\n", runs);
  std::printf("  read's time: %.2f s on the worker, %.2f s on the loop's thread\n", bench::median(worker_reads),
              bench::median(ui_reads));
  std::printf("  longest user-interface thread gap: %.1f ms (worker) vs %.1f ms (reference: read on the loop's thread),"
              " ratio %.3f\n",
              worker_gap, ui_gap, ui_gap > 0 ? worker_gap / ui_gap : 0.0);
  bench::print_load("after");
  WaitForUiJobs(std::chrono::seconds(10));
  NET_DVR_Logout(login);
  NET_DVR_Cleanup();
  recorder.reset();
  wxEntryCleanup();
  return 0;
}
