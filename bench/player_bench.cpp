// Player engine benchmark: CPU time per frame of our engine playing a
// record file in free run into a memory target, against the ffmpeg program
// decoding the same file to nothing on one thread
// (`ffmpeg -threads 1 -i <file> -f null -`). Prints each run and the ratio
// of the medians (ours / ffmpeg). Run it through bench/run.sh.
//
//   player_bench [--runs N] [--size WxH] [--frames N] [--gop N] [--target WxH]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUtil.h"
#include "sdk/player/player.h"
#include "sdk/util/Component.h"
#include "sdk/media/vo.h"
#include "solbrin/NetDvr.h"
#include "testbed/RecordFixture.h"

namespace {

using bench::cpu_seconds;
using bench::median;
namespace fs = std::filesystem;
constexpr SolWindowHandle kWindow = 0xBE7C;

struct Options {
  int runs = 5;
  int width = 704;
  int height = 576;
  int frames = 750;
  int gop = 25;
  int target_width = 704;
  int target_height = 576;
};

bool parse_size(const char* text, int* w, int* h) { return std::sscanf(text, "%dx%d", w, h) == 2 && *w > 0 && *h > 0; }

bool parse(int argc, char** argv, Options* o) {
  if (argc % 2 == 0) return false;  // options come in pairs
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const char* v = argv[i + 1];
    if (a == "--runs") o->runs = std::atoi(v);
    else if (a == "--frames") o->frames = std::atoi(v);
    else if (a == "--gop") o->gop = std::atoi(v);
    else if (a == "--size") {
      if (!parse_size(v, &o->width, &o->height)) return false;
    } else if (a == "--target") {
      if (!parse_size(v, &o->target_width, &o->target_height)) return false;
    } else {
      return false;
    }
  }
  return o->runs > 0 && o->frames > 0 && o->gop > 0;
}

// A target that only counts what it is given (and wakes the waiting main
// thread only when the count it waits for is reached).
class CountingTarget {
 public:
  CountingTarget(int width, int height) : width_(width), height_(height) {
    const SolVideoTarget t{this, &CountingTarget::size, &CountingTarget::present};
    NET_DVR_RegisterVideoTarget(kWindow, &t);
  }
  ~CountingTarget() { NET_DVR_UnregisterVideoTarget(kWindow); }
  // Before a play: the count starts again and n pictures are awaited.
  void expect(size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    count_ = 0;
    wanted_ = n;
  }
  bool wait(std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> held(lock_);
    return changed_.wait_for(held, timeout, [&] { return count_ >= wanted_; });
  }

 private:
  static void size(void* self, int32_t* w, int32_t* h) {
    *w = static_cast<CountingTarget*>(self)->width_;
    *h = static_cast<CountingTarget*>(self)->height_;
  }
  static void present(void* self, const uint8_t*, int32_t, int32_t, int32_t) {
    auto* t = static_cast<CountingTarget*>(self);
    bool reached;
    {
      std::lock_guard<std::mutex> guard(t->lock_);
      reached = ++t->count_ == t->wanted_;
    }
    if (reached) t->changed_.notify_all();
  }
  const int width_, height_;
  size_t count_ = 0;
  size_t wanted_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
};

double g_switches = 0;  // voluntary context switches per frame of the last play

// One play of the file by our engine: CPU seconds of the process.
double play_ours(const std::string& file, int frames, CountingTarget& target) {
  target.expect(static_cast<size_t>(frames));
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  sol::PlayerOpenParams p;
  p.window = kWindow;
  p.path = file;
  p.no_wait = 1;  // free run: every picture as soon as it is decoded
  std::unique_ptr<sol::PlayerEngine> engine = sol::player_open(p);
  if (!engine) {
    std::fprintf(stderr, "the engine does not open %s\n", file.c_str());
    std::exit(1);
  }
  if (!target.wait(std::chrono::seconds(600))) {
    std::fprintf(stderr, "not every picture arrived\n");
    std::exit(1);
  }
  sol::player_close(engine);
  getrusage(RUSAGE_SELF, &after);
  g_switches = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / frames;
  return cpu_seconds(after) - cpu_seconds(before);
}

// One run of the ffmpeg program: CPU seconds of the child.
double play_ffmpeg(const std::string& file) {
  return bench::wait_child(bench::spawn({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1",
                                         "-i", file, "-f", "null", "-"}),
                           "ffmpeg");
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: player_bench [--runs N] [--size WxH] [--frames N] [--gop N] [--target WxH]\n");
    return 2;
  }
  sol::msgPool_init();
  sol::vo_init();

  char folder[] = "/tmp/player_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  const std::string file = std::string(folder) + "/bench.avi";
  fixture::RecordSpec spec;
  spec.clip = fixture::ClipSpec{o.width, o.height, 25, o.frames, o.gop};
  fixture::write_record(file, spec);
  std::printf("record: %dx%d, %d frames, key frame every %d, with sound and text; target %dx%d\n", o.width, o.height,
              o.frames, o.gop, o.target_width, o.target_height);

  CountingTarget target(o.target_width, o.target_height);
  play_ours(file, o.frames, target);  // warms the caches of both sides
  play_ffmpeg(file);
  std::vector<double> ours, theirs;
  std::printf("%-4s %16s %16s\n", "run", "engine ms/frame", "ffmpeg ms/frame");
  for (int run = 1; run <= o.runs; ++run) {
    ours.push_back(play_ours(file, o.frames, target) * 1000.0 / o.frames);
    theirs.push_back(play_ffmpeg(file) * 1000.0 / o.frames);
    std::printf("%-4d %16.3f %16.3f   (engine: %.2f thread switches per frame)\n", run, ours.back(), theirs.back(),
                g_switches);
  }
  const double a = median(ours), b = median(theirs);
  std::printf("%-4s %16.3f %16.3f\n", "med", a, b);
  std::printf("ratio engine/ffmpeg (CPU time per frame): %.3f (goal: at most 1.10)\n", a / b);
  fs::remove_all(folder);
  sol::msgPool_term();
  return 0;
}
