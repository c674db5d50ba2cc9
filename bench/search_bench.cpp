// Record search benchmark: the record search (file search over the whole
// time range, and the date search) over a generated recorder tree of record
// files (names and headers only), against `find ROOT -type f` walking the
// same tree. Wall time of each, warm cache, median of the runs, files per
// second and the ratio (ours / find). Run it through bench/run.sh search.
//
//   search_bench [--runs N] [--files N]   (files: a multiple of 200, 5000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "sdk/record/RecordSearch.h"
#include "solbrin/NetDvr.h"
#include "testbed/RecordFixture.h"

namespace {

namespace fs = std::filesystem;
using bench::median;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// `find ROOT -type f` with its output to /dev/null: wall seconds.
double run_find(const fs::path& root) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string a0 = "find", a1 = root.string(), a2 = "-type", a3 = "f";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  const auto start = Clock::now();
  pid_t pid;
  if (posix_spawnp(&pid, "find", &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "find cannot be started\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  bench::wait_child(pid, "find");
  return seconds_since(start);
}

// The file search over everything: wall seconds; the records found.
double run_search(const fs::path& root, size_t* found) {
  const auto start = Clock::now();
  sol::FindFileQuery q;
  q.root = root.string();
  q.start = 0;
  q.end = int64_t{1} << 40;
  const int32_t h = sol::findFile_open(q);
  FileFindRecord r{};
  size_t n = 0;
  while (NET_DVR_FindNextFile_V30(h, &r) == NET_DVR_FIND_ITEM) ++n;
  NET_DVR_FindClose_V30(h);
  *found = n;
  return seconds_since(start);
}

// The date search, which lists the hour folders only.
double run_dates(const fs::path& root, size_t* dates) {
  const auto start = Clock::now();
  const int32_t h = sol::findDate_open(root.string(), 2);
  RecordDateEntry d{};
  size_t n = 0;
  while (NET_DVR_FindNextDate(h, &d) == NET_DVR_FIND_ITEM) ++n;
  NET_DVR_FindDateClose(h);
  *dates = n;
  return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  int files = 5000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    else if (a == "--files") files = std::atoi(argv[i + 1]);
  }
  if (runs < 1 || files < 200 || files % 200 != 0 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: search_bench [--runs N] [--files N (a multiple of 200)]\n");
    return 2;
  }
  char pattern[] = "/tmp/search-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path root = pattern;

  fixture::TreeSpec spec;  // 4 channels x 5 records an hour x 10 hours a day
  spec.channels = 4;
  spec.files_per_hour = 5;
  spec.hours = 10;
  spec.days = files / 200;
  spec.header_only = true;
  const std::vector<fixture::TreeFile> written = fixture::write_record_tree(root, spec);
  std::printf("tree: %zu record files (names and 2048-byte headers) in %d days x %d hour folders\n", written.size(),
              spec.days, spec.hours);

  run_find(root);  // warm the cache
  size_t found = 0, dates = 0;
  run_search(root, &found);
  if (found != written.size()) {
    std::fprintf(stderr, "the search found %zu of %zu files\n", found, written.size());
    return 1;
  }
  std::vector<double> ours, theirs, date_times;
  std::printf("%-4s %14s %14s %14s\n", "run", "search ms", "find ms", "dates ms");
  for (int run = 1; run <= runs; ++run) {
    ours.push_back(run_search(root, &found));
    theirs.push_back(run_find(root));
    date_times.push_back(run_dates(root, &dates));
    std::printf("%-4d %14.2f %14.2f %14.2f\n", run, ours.back() * 1e3, theirs.back() * 1e3, date_times.back() * 1e3);
  }
  const double a = median(ours), b = median(theirs), c = median(date_times);
  std::printf("%-4s %14.2f %14.2f %14.2f\n", "med", a * 1e3, b * 1e3, c * 1e3);
  std::printf("files per second: search %.0f, find %.0f (dates: %zu)\n", static_cast<double>(found) / a,
              static_cast<double>(found) / b, dates);
  std::printf("ratio search/find (wall time): %.2f (goal: at most 3)\n", a / b);
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
