// Record folder scanner benchmark: the explorer's scanner (CInquireDirFile,
// which reads every file's header block) listing one day of a generated
// recorder tree (names and 2048-byte headers; 4 channels, 10 hour folders)
// against the device library's record search of the same day on the same
// folder (NET_DVR_Login_Path, NET_DVR_FindFile_V30). Wall time of each, warm
// cache, median of the runs, and the ratio (scanner / search); the scanner
// should not take more than twice the search's time. Run it through
// bench/run.sh scan.
//
//   scan_bench [--runs N] [--files N]   (files: a multiple of 40, 1000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "explorer/source/InquireDirFile.h"
#include "solbrin/NetDvr.h"
#include "testbed/RecordFixture.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The scanner over the day's hour folders, as the day scan reads them.
double run_scan(const fs::path& root, const std::vector<std::string>& hours, size_t* found) {
  const auto start = Clock::now();
  CInquireDirFile scanner;
  scanner.SetRootFolder(root.string());
  for (const std::string& hour : hours) scanner.InquireDir(hour);
  *found = scanner.Records().size();
  return seconds_since(start);
}

// The library's search of the whole day.
double run_search(int32_t login, const fixture::TreeSpec& spec, size_t* found) {
  const auto start = Clock::now();
  FileFindCond cond{};
  cond.fileType = 0;
  const int32_t day_start[6] = {spec.year, spec.month, spec.day, 0, 0, 0};
  const int32_t day_end[6] = {spec.year, spec.month, spec.day, 23, 59, 59};
  std::copy(day_start, day_start + 6, cond.start);
  std::copy(day_end, day_end + 6, cond.end);
  const int32_t h = NET_DVR_FindFile_V30(login, &cond);
  if (h <= 0) {
    std::fprintf(stderr, "the search cannot be opened\n");
    std::exit(1);
  }
  FileFindRecord r{};
  size_t n = 0;
  while (NET_DVR_FindNextFile_V30(h, &r) == NET_DVR_FIND_ITEM) ++n;
  NET_DVR_FindClose_V30(h);
  *found = n;
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int files = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    else if (a == "--files") files = std::atoi(argv[i + 1]);
  }
  if (runs < 1 || files < 40 || files % 40 != 0 || files > 1000 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: scan_bench [--runs N] [--files N (a multiple of 40, at most 1000)]\n");
    return 2;
  }
  char pattern[] = "/tmp/scan-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;

  fixture::TreeSpec spec;  // one day: 4 channels x 10 hour folders
  spec.days = 1;
  spec.channels = 4;
  spec.hours = 10;
  spec.files_per_hour = files / 40;
  spec.minutes_per_file = 60 / spec.files_per_hour > 0 ? 60 / spec.files_per_hour : 1;
  spec.file_seconds = 50;
  spec.header_only = true;
  const std::vector<fixture::TreeFile> written = fixture::write_record_tree(root, spec);
  std::vector<std::string> hours;
  for (const auto& entry : fs::directory_iterator(root / "video")) hours.push_back(entry.path().filename().string());
  std::printf("day: %zu record files (names and 2048-byte headers) in %zu hour folders\n", written.size(),
              hours.size());

  if (NET_DVR_Init() != 1) return 1;
  const int32_t login = NET_DVR_Login_Path(root.string().c_str());
  if (login <= 0) {
    std::fprintf(stderr, "the folder cannot be opened\n");
    return 1;
  }
  size_t scanned = 0, searched = 0;
  run_scan(root, hours, &scanned);  // warm the cache
  run_search(login, spec, &searched);
  if (scanned != written.size() || searched != written.size()) {
    std::fprintf(stderr, "the scanner found %zu and the search %zu of %zu files\n", scanned, searched,
                 written.size());
    return 1;
  }
  bench::print_load("before");
  std::vector<double> scan_times, search_times;
  std::printf("%-4s %14s %14s\n", "run", "scanner ms", "search ms");
  for (int run = 1; run <= runs; ++run) {
    scan_times.push_back(run_scan(root, hours, &scanned));
    search_times.push_back(run_search(login, spec, &searched));
    std::printf("%-4d %14.2f %14.2f\n", run, scan_times.back() * 1e3, search_times.back() * 1e3);
  }
  const double a = median(scan_times), b = median(search_times);
  std::printf("%-4s %14.2f %14.2f\n", "med", a * 1e3, b * 1e3);
  std::printf("files per second: scanner %.0f, search %.0f\n", static_cast<double>(scanned) / a,
              static_cast<double>(searched) / b);
  std::printf("ratio scanner/search (wall time): %.2f (at most 2)\n", a / b);
  bench::print_load("after");
  NET_DVR_Cleanup();
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
