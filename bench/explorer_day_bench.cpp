// The explorer's day: a generated record folder of one day of short clips
// over four channels (names and headers only; 1,008 clips, one every 5
// minutes a channel from 00:00 to 20:55), the explorer's main window on an
// Xvfb server of the benchmark's own. Each run chooses the day as the file
// list page's date list does (OnDateChange: the day's search on the
// dialog's source worker, the list filled, the calendar's day) and waits
// until the search has come back and the list and the calendar
// with its timeline have repainted (Update): wall time. Against the device
// library's search alone over the same folder and day (NET_DVR_FindFile_V30
// and its results read). Goal: at most 1.5 times the search. Run it through
// bench/run.sh explorer-day (inside a private network namespace).
//
//   explorer_day_bench [--runs N]
#include <unistd.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "explorer/main/MainDialog.h"
#include "mirketdll/MirketDll.h"
#include "platform/IniFile.h"
#include "solbrin/NetDvr.h"
#include "testbed/RecordFixture.h"
#include "ui/widgets/SortListCtrl.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The library's search of the day as the explorer asks it.
double library_search(int32_t login, size_t* found) {
  const auto start = Clock::now();
  const FileFindCond cond = DayCondition({2024, 5, 30}, 0);
  const int32_t h = NET_DVR_FindFile_V30(login, &cond);
  FileFindRecord r{};
  size_t n = 0;
  while (NET_DVR_FindNextFile_V30(h, &r) == NET_DVR_FIND_ITEM) ++n;
  NET_DVR_FindClose_V30(h);
  *found = n;
  return ms_since(start);
}

void print_spread(const char* name, const std::vector<double>& v) {
  std::printf("%-36s %9.1f %9.1f %9.1f\n", name, *std::min_element(v.begin(), v.end()), median(v),
              *std::max_element(v.begin(), v.end()));
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
  }
  if (runs < 1 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: explorer_day_bench [--runs N]\n");
    return 2;
  }
  char pattern[] = "/tmp/explorer-day-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  // The explorer's folders and language in the benchmark's own folder.
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  setenv("PELMORA_PROGRAM_DIR", (dir / "host").c_str(), 1);
  fs::create_directories(dir / "home/SDFile/SysConfig");
  fs::create_directories(dir / "host/PlayerLanguage");
  fs::copy_file(std::string(SOL_SOURCE_DIR) + "/resources/PlayerLanguage/English.ini",
                dir / "host/PlayerLanguage/English.ini");
  std::ofstream(dir / "host/Language.ini") << "[Language]\r\nLanguage=English\r\n";

  fixture::TreeSpec spec;
  spec.year = 2024;
  spec.month = 5;
  spec.day = 30;
  spec.days = 1;
  spec.channels = 4;
  spec.first_hour = 0;
  spec.hours = 21;
  spec.files_per_hour = 12;
  spec.minutes_per_file = 5;
  spec.file_seconds = 240;
  spec.channel_types = true;
  const std::vector<fixture::TreeFile> written = fixture::write_record_tree(dir / "records", spec);
  CIniFile(dir / "home/SDFile/SysConfig/Display.ini").WriteString("Setting", "Browse Path", (dir / "records").string());

  const bench::XServer x = bench::start_x_server(1280, 1024);
  static char name[] = "explorer_day_bench";
  static char* wx_argv[] = {name, nullptr};
  int wx_argc = 1;
  wxApp::SetInstance(new wxApp());
  if (!wxEntryStart(wx_argc, wx_argv) || !wxTheApp->CallOnInit()) {
    std::fprintf(stderr, "wx does not start on %s\n", x.display.c_str());
    bench::stop_x_server(x);
    return 1;
  }
  auto* host = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(0, 0), wxSize(1100, 760));
  host->Show();
  MIRKETDLL_Init(1, nullptr);
  MIRKETDLL_ShowWindow(host);
  CMainDialog* dialog = nullptr;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < deadline) {
    wxYield();
    for (wxWindow* w : wxTopLevelWindows) {
      if (auto* d = dynamic_cast<CMainDialog*>(w)) dialog = d;
    }
    if (dialog != nullptr && dialog->FileListPage() != nullptr && dialog->FileListPage()->List()->GetItemCount() > 0) {
      break;
    }
    usleep(10000);
  }
  if (dialog == nullptr || dialog->FileListPage() == nullptr) {
    std::fprintf(stderr, "the explorer did not list the folder\n");
    return 1;
  }
  CTabFileListDlg* page = dialog->FileListPage();
  const int32_t login = dialog->Source().Handle();

  std::printf("%zu clips of one day over 4 channels, %d runs\n", written.size(), runs);
  std::vector<double> ours, searched, library;
  size_t found = 0;
  for (int run = 0; run < runs; ++run) {
    library.push_back(library_search(login, &found));
    const auto start = Clock::now();
    page->OnDateChange();
    // The search runs on the dialog's source worker; its rows come back as
    // an event.
    while (dialog->SourceWorkRunning() && ms_since(start) < 5000) wxTheApp->Yield(true);
    searched.push_back(ms_since(start));
    // The day's repaint (asked once more, in case it came with the rows).
    const int paints = dialog->Calendar()->Paints();
    dialog->Calendar()->Refresh();
    page->List()->Update();
    // The timeline is drawn once the calendar has painted again.
    while (dialog->Calendar()->Paints() == paints && ms_since(start) < 5000) wxTheApp->Yield(true);
    ours.push_back(ms_since(start));
    wxYield();
  }
  if (found != written.size() || static_cast<size_t>(page->List()->GetItemCount()) != written.size()) {
    std::fprintf(stderr, "the search found %zu, the list holds %d of %zu clips\n", found,
                 page->List()->GetItemCount(), written.size());
    return 1;
  }
  std::printf("\n%-36s %9s %9s %9s\n", "milliseconds", "min", "median", "max");
  print_spread("day chosen to timeline drawn", ours);
  print_spread("  of which the search and the rows", searched);
  print_spread("library search alone", library);
  std::printf("ratio (median): %.2f (goal: at most 1.5)\n", median(ours) / median(library));

  dialog->Destroy();
  host->Destroy();
  wxYield();
  wxTheApp->OnExit();
  wxEntryCleanup();
  bench::stop_x_server(x);
  fs::remove_all(dir);
  return 0;
}
