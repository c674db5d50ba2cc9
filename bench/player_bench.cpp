// Player engine benchmark: CPU time per frame of our engine playing a
// record file in free run (as fast as it can, every picture shown as soon
// as it is decoded; --paced: at normal speed, as a user watches) into a
// target of a pane's size that copies every
// picture (as a window's target does), against two floors measured in the
// same process on the same H.264 frames (bench/DecodeFloor.h): FFmpeg's
// decoder alone (one thread, like the engine's), and that decoder followed
// by the library's own conversion and scaling to the target's size. Each
// run measures all three in turn and its own ratio (engine / decode and
// scale), so that a ratio compares figures taken under the same load; it
// prints every run (with the CPU time of the engine's threads by name),
// the least, median and largest of the runs. Run it through bench/run.sh.
//
//   player_bench [--clip d1|1080p|all] [--runs N] [--frames N] [--gop N] [--size WxH] [--target WxH]
//                [--paced 0|1]
//
// --clip d1: 704 x 576 into 352 x 288 (a pane of a 2 x 2 grid), 750 frames;
// --clip 1080p: 1920 x 1080 into 960 x 540 (the same pane on a 1920 x 1080
// screen), 375 frames; --clip all (the default): both in turn. --size and
// --target change the picture's and the target's size. In free run the
// decoding thread presents each picture itself (the display holds none
// back); at normal speed the display thread presents it when it is due, and
// a run lasts as long as the record.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench/BenchUtil.h"
#include "bench/DecodeFloor.h"
#include "sdk/media/vo.h"
#include "sdk/player/player.h"
#include "sdk/util/Component.h"
#include "solbrin/NetDvr.h"
#include "testbed/RecordFixture.h"

namespace {

using bench::cpu_seconds;
using bench::median;
namespace fs = std::filesystem;
constexpr SolWindowHandle kWindow = 0xBE7C;

struct Clip {
  const char* name;
  int width, height;
  int target_width, target_height;
  int frames;
};

const Clip kD1{"D1", 704, 576, 352, 288, 750};
const Clip kFullHd{"1080p", 1920, 1080, 960, 540, 375};

struct Options {
  std::vector<Clip> clips{kD1, kFullHd};
  int runs = 5;
  int frames = 0;  // 0: the clip's own
  int gop = 25;
  int width = 0, height = 0;                // 0: the clip's own
  int target_width = 0, target_height = 0;  // 0: the clip's own
  bool paced = false;
};

bool parse(int argc, char** argv, Options* o) {
  const bool read = bench::parse_options(
      argc, argv, {{"--runs", &o->runs}, {"--frames", &o->frames}, {"--gop", &o->gop}},
      {{"--size", &o->width, &o->height, 1}, {"--target", &o->target_width, &o->target_height, 1}},
      [o](const std::string& name, const char* value) {
        const std::string c = value;
        if (name == "--paced") o->paced = std::atoi(value) != 0;
        else if (name == "--clip" && c == "d1") o->clips = {kD1};
        else if (name == "--clip" && c == "1080p") o->clips = {kFullHd};
        else if (name == "--clip" && c == "all") o->clips = {kD1, kFullHd};
        else return false;
        return true;
      });
  if (!read) return false;
  return o->runs > 0 && o->frames >= 0 && o->gop > 0;
}

// A target of a pane's size that copies each picture it is given (as a
// window's target does) and wakes the waiting main thread when the count
// it waits for is reached.
class CopyingTarget {
 public:
  CopyingTarget(int width, int height) : width_(width), height_(height) {
    const SolVideoTarget t{this, &CopyingTarget::size, &CopyingTarget::present};
    NET_DVR_RegisterVideoTarget(kWindow, &t);
  }
  ~CopyingTarget() { NET_DVR_UnregisterVideoTarget(kWindow); }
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
    *w = static_cast<CopyingTarget*>(self)->width_;
    *h = static_cast<CopyingTarget*>(self)->height_;
  }
  static void present(void* self, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    auto* t = static_cast<CopyingTarget*>(self);
    t->copy_.take(pixels, width, height, stride);  // one present at a time
    bool reached;
    {
      std::lock_guard<std::mutex> guard(t->lock_);
      reached = ++t->count_ == t->wanted_;
    }
    if (reached) t->changed_.notify_all();
  }
  const int width_, height_;
  bench::PictureCopy copy_;
  size_t count_ = 0;
  size_t wanted_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
};

double g_switches = 0;  // voluntary context switches per frame of the last play
std::map<std::string, double> g_threads;  // CPU ms per frame of the last play by thread name (until the close)

// One play of the file by our engine: CPU seconds of the process.
double play_ours(const std::string& file, int frames, bool paced, CopyingTarget& target) {
  target.expect(static_cast<size_t>(frames));
  rusage before{}, after{};
  const auto threads_before = bench::cpu_by_thread_name();
  getrusage(RUSAGE_SELF, &before);
  sol::PlayerOpenParams p;
  p.window = kWindow;
  p.path = file;
  p.no_wait = paced ? 0 : 1;  // free run: every picture as soon as it is decoded
  std::unique_ptr<sol::PlayerEngine> engine = sol::player_open(p);
  if (!engine) {
    std::fprintf(stderr, "the engine does not open %s\n", file.c_str());
    std::exit(1);
  }
  if (!target.wait(std::chrono::seconds(600))) {
    std::fprintf(stderr, "not every picture arrived\n");
    std::exit(1);
  }
  g_threads = bench::cpu_by_thread_name();
  for (auto& [name, seconds] : g_threads) {
    auto was = threads_before.find(name);
    seconds = (seconds - (was != threads_before.end() ? was->second : 0.0)) * 1000.0 / frames;
  }
  sol::player_close(engine);
  getrusage(RUSAGE_SELF, &after);
  g_switches = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / frames;
  return cpu_seconds(after) - cpu_seconds(before);
}

void run_clip(const Options& o, Clip clip, const std::string& folder) {
  if (o.width > 0) {
    clip.width = o.width;
    clip.height = o.height;
  }
  if (o.target_width > 0) {
    clip.target_width = o.target_width;
    clip.target_height = o.target_height;
  }
  if (o.frames > 0) clip.frames = o.frames;
  const std::string file = folder + "/bench.avi";
  fixture::RecordSpec spec;
  spec.clip = fixture::ClipSpec{clip.width, clip.height, 25, clip.frames, o.gop};
  fixture::write_record(file, spec);
  const std::vector<fixture::VideoFrame> units = fixture::load_clip(spec.clip);
  std::printf("\n%s record: %dx%d, %d frames, key frame every %d, with sound and text; target %dx%d (copying); %s\n",
              clip.name, clip.width, clip.height, clip.frames, o.gop, clip.target_width, clip.target_height,
              o.paced ? "played at normal speed" : "played in free run");

  CopyingTarget target(clip.target_width, clip.target_height);
  play_ours(file, clip.frames, o.paced, target);  // warms the caches of both sides
  bench::floor_ms_per_picture(units, 1, clip.target_width, clip.target_height);
  std::vector<double> ours, decode, scaled, ratio;
  std::printf("%-4s %16s %16s %16s %14s\n", "run", "engine ms/frame", "decode ms/frame", "+scale ms/frame",
              "engine/+scale");
  for (int run = 1; run <= o.runs; ++run) {
    ours.push_back(play_ours(file, clip.frames, o.paced, target) * 1000.0 / clip.frames);
    const double switches = g_switches;
    decode.push_back(bench::floor_ms_per_picture(units, 1, 0, 0));
    scaled.push_back(bench::floor_ms_per_picture(units, 1, clip.target_width, clip.target_height));
    ratio.push_back(ours.back() / scaled.back());
    const std::map<std::string, double> threads = g_threads;
    std::printf("%-4d %16.3f %16.3f %16.3f %14.3f   (engine: %.2f thread switches per frame)\n", run, ours.back(),
                decode.back(), scaled.back(), ratio.back(), switches);
    std::printf("     by thread, ms/frame:");
    for (const auto& [name, ms] : threads) {
      if (ms >= 0.0005) std::printf(" %s %.3f;", name.c_str(), ms);
    }
    std::printf("\n");
  }
  const bench::Spread a = bench::spread(ours), d = bench::spread(decode), s = bench::spread(scaled),
                      r = bench::spread(ratio);
  std::printf("%-4s %16.3f %16.3f %16.3f %14.3f\n", "min", a.min, d.min, s.min, r.min);
  std::printf("%-4s %16.3f %16.3f %16.3f %14.3f\n", "med", a.median, d.median, s.median, r.median);
  std::printf("%-4s %16.3f %16.3f %16.3f %14.3f\n", "max", a.max, d.max, s.max, r.max);
  std::printf("engine / (decode + scale): median of the runs' ratios %.3f (goal at 1080p into 960x540: at most 1.2)\n",
              r.median);
  std::printf("engine / decode, medians: %.3f; scaling costs %.0f %% of the decode\n", a.median / d.median,
              (s.median - d.median) * 100.0 / d.median);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: player_bench [--clip d1|1080p|all] [--runs N] [--frames N] [--gop N] [--size WxH] "
                 "[--target WxH] [--paced 0|1]\n");
    return 2;
  }
  sol::msgPool_init();
  sol::vo_init();
  char folder[] = "/tmp/player_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  bench::print_load("before");
  for (const Clip& clip : o.clips) run_clip(o, clip, folder);
  bench::print_load("after");
  fs::remove_all(folder);
  sol::msgPool_term();
  return 0;
}
