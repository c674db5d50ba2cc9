// Live view benchmark, in two parts. Run it through bench/run.sh (inside a
// private network namespace).
//
// CPU: sixteen channels of a recorder-sim child process (the fixture clip
// at 25 frames per second on every channel) shown by the library in
// sixteen live views into targets of a pane's size that copy every picture
// (as a window's target does): CPU time of this process per picture shown,
// against two floors measured in the same process and run on the same
// streams (bench/DecodeFloor.h): one FFmpeg decoder per channel (one
// decoding thread each, like the library's), all on one thread, decoding
// the clip; and the same followed by the library's conversion and scaling
// to the pane's size. Goal: at most 1.3 times the second floor with
// sixteen D1 channels into 352 x 288 panes. Beside them the paced loop of
// bench/DecodeFloor.h (the same decoding and scaling, one thread per
// channel in real time) shows what decoding as frames come costs above the
// floor by itself. It also counts the presents per
// picture (each picture is presented once) and the process's voluntary
// thread switches per picture, and splits the CPU time by thread name.
//
// Delay: while the other channels run, one more channel of a simulated
// recorder in this process; for each of its frames, the time from its last
// packet leaving the recorder to its picture reaching the target, against
// a plain loop that takes the same packets at the same pace, joins them,
// decodes the frame and scales the picture as the library does (one
// thread, nothing else running). Goal: the difference at most one frame
// interval (40 ms).
//
//   live_bench [--clip d1|1080p] [--runs N] [--seconds S] [--channels N] [--target WxH] [--frames N]
//
// --target 352x288 (the default) is a pane of a 4 x 4 grid on a 1408 x 1152
// screen; 480x270 one on a 1920 x 1080 screen.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUtil.h"
#include "bench/DecodeFloor.h"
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
using bench::spawn;
using bench::wait_child;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kSimAddress = "127.0.0.3";    // the recorder-sim child
constexpr const char* kDelayAddress = "127.0.0.2";  // the recorder in this process (its default)

struct Options {
  bool full_hd = false;
  int runs = 3;
  int seconds = 10;
  int channels = 16;
  int target_width = 352;
  int target_height = 288;
  int frames = 250;  // of the clip (it loops)
};

bool parse(int argc, char** argv, Options* o) {
  const bool read = bench::parse_options(
      argc, argv,
      {{"--runs", &o->runs}, {"--seconds", &o->seconds}, {"--channels", &o->channels}, {"--frames", &o->frames}},
      {{"--target", &o->target_width, &o->target_height}}, [o](const std::string& name, const char* value) {
        const std::string c = value;
        if (name != "--clip" || (c != "d1" && c != "1080p")) return false;
        o->full_hd = c == "1080p";
        return true;
      });
  if (!read) return false;
  return o->runs > 0 && o->seconds > 0 && o->channels > 0 && o->channels <= 16 && o->frames > 0 &&
         o->target_width > 0 && o->target_height > 0;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// A pane's target: copies each picture it is given, counts the presents
// and the new pictures of its live view, and notes when each new picture
// arrived, by frame number.
class PaneTarget {
 public:
  PaneTarget(SolWindowHandle window, int width, int height) : window_(window), width_(width), height_(height) {
    const SolVideoTarget t{this, &PaneTarget::size, &PaneTarget::present};
    NET_DVR_RegisterVideoTarget(window, &t);
  }
  ~PaneTarget() { NET_DVR_UnregisterVideoTarget(window_); }
  void watch(int32_t live) {
    auto view = sol::live_lookup(live);
    sol::EngineUse engine(*view);
    display_.store(engine ? engine.get()->display.get() : nullptr);
  }
  void forget() { display_.store(nullptr); }
  size_t pictures() const { return pictures_.load(); }
  size_t presents() const { return presents_.load(); }
  std::map<uint32_t, Clock::time_point> arrivals() {
    std::lock_guard<std::mutex> guard(lock_);
    return arrivals_;
  }

 private:
  static void size(void* self, int32_t* w, int32_t* h) {
    *w = static_cast<PaneTarget*>(self)->width_;
    *h = static_cast<PaneTarget*>(self)->height_;
  }
  static void present(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    auto* self = static_cast<PaneTarget*>(context);
    const auto now = Clock::now();
    self->copy_.take(pixels, width, height, stride);  // one present at a time
    self->presents_.fetch_add(1);
    sol::Display* display = self->display_.load();
    if (display == nullptr) return;
    const double pts = sol::display_currentTime(display);
    if (pts == self->last_pts_) return;  // the same picture again
    self->last_pts_ = pts;
    self->pictures_.fetch_add(1);
    std::lock_guard<std::mutex> guard(self->lock_);
    self->arrivals_.emplace(static_cast<uint32_t>(std::lround(pts * 25.0)), now);
  }

  const SolWindowHandle window_;
  const int width_, height_;
  std::atomic<sol::Display*> display_{nullptr};
  bench::PictureCopy copy_;  // one present at a time
  double last_pts_ = -1.0;   // one present at a time
  std::atomic<size_t> pictures_{0};
  std::atomic<size_t> presents_{0};
  std::mutex lock_;
  std::map<uint32_t, Clock::time_point> arrivals_;
};

int32_t login_to(const char* address) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int32_t h = NET_DVR_Login(address, 9999, "admin", "12345", nullptr, 0);
    if (h > 0) return h;
    std::this_thread::sleep_for(100ms);
  }
  std::fprintf(stderr, "no login to %s (last error %d)\n", address, NET_DVR_GetLastError());
  std::exit(1);
}

// Live views of channels 1..n of a login into targets [first, first + n).
std::vector<int32_t> open_views(int32_t login, int channels, std::vector<std::unique_ptr<PaneTarget>>& targets,
                                size_t first) {
  std::vector<int32_t> views;
  for (int c = 0; c < channels; ++c) {
    const size_t pane = first + static_cast<size_t>(c);
    const ClientInfo info{c + 1, 0, static_cast<uintptr_t>(0xB000 + pane)};
    const int32_t live = NET_DVR_RealPlay(login, &info, 0, 0, 0);
    if (live <= 0) {
      std::fprintf(stderr, "channel %d does not open (last error %d)\n", c + 1, NET_DVR_GetLastError());
      std::exit(1);
    }
    targets[pane]->watch(live);
    views.push_back(live);
  }
  return views;
}

std::vector<std::unique_ptr<PaneTarget>> make_targets(size_t n, const Options& o) {
  std::vector<std::unique_ptr<PaneTarget>> targets;
  for (size_t c = 0; c < n; ++c) {
    targets.push_back(std::make_unique<PaneTarget>(0xB000 + c, o.target_width, o.target_height));
  }
  return targets;
}

// The recorder-sim child streaming the clip on `channels` channels.
pid_t start_sim(int channels, const std::string& clip) {
  return spawn({SOL_RECORDER_SIM, "--address", kSimAddress, "--channels", std::to_string(channels), "--stream", clip,
                "--stream-fps", "25", "--quiet"},
               /*quiet=*/true);
}

void stop_sim(pid_t sim) {
  kill(sim, SIGTERM);
  wait_child(sim);
}

// ---- CPU ----------------------------------------------------------------------------------

struct CpuRun {
  double cpu_per_picture_ms;
  double pictures_per_second;
  double presents_per_picture;
  double switches_per_picture;  // voluntary thread switches of the process
  std::map<std::string, double> threads_ms_per_picture;  // by thread name
};

CpuRun cpu_run(const Options& o, const std::string& clip) {
  const pid_t sim = start_sim(o.channels, clip);
  if (NET_DVR_Init() != 1) std::exit(1);
  const int32_t h = login_to(kSimAddress);
  auto targets = make_targets(static_cast<size_t>(o.channels), o);
  const std::vector<int32_t> views = open_views(h, o.channels, targets, 0);
  std::this_thread::sleep_for(3s);  // every view past its first key frame
  auto count = [&](size_t (PaneTarget::*what)() const) {
    size_t n = 0;
    for (const auto& t : targets) n += ((*t).*what)();
    return n;
  };
  rusage before{}, after{};
  const size_t start = count(&PaneTarget::pictures), start_presents = count(&PaneTarget::presents);
  const auto threads_before = bench::cpu_by_thread_name();
  getrusage(RUSAGE_SELF, &before);
  const auto began = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  getrusage(RUSAGE_SELF, &after);
  auto threads = bench::cpu_by_thread_name();
  const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
  const size_t shown = count(&PaneTarget::pictures) - start;
  const size_t presents = count(&PaneTarget::presents) - start_presents;
  for (auto& t : targets) t->forget();
  for (int32_t v : views) NET_DVR_StopRealPlay(v);
  NET_DVR_Logout(h);
  NET_DVR_Cleanup();
  stop_sim(sim);
  if (shown == 0) {
    std::fprintf(stderr, "no picture was shown\n");
    std::exit(1);
  }
  for (auto& [name, seconds] : threads) {
    auto was = threads_before.find(name);
    seconds = (seconds - (was != threads_before.end() ? was->second : 0.0)) * 1000.0 / static_cast<double>(shown);
  }
  return {(cpu_seconds(after) - cpu_seconds(before)) * 1000.0 / static_cast<double>(shown),
          static_cast<double>(shown) / elapsed, static_cast<double>(presents) / static_cast<double>(shown),
          static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / static_cast<double>(shown), threads};
}

// ---- Delay --------------------------------------------------------------------------------

// The library's delay for each frame of one channel (ms), with `others`
// channels of the recorder-sim child running beside it.
std::vector<double> delays_ours(const Options& o, const std::vector<fixture::VideoFrame>& units, int others,
                                const std::string& clip) {
  const pid_t sim = others > 0 ? start_sim(others, clip) : 0;
  auto frames = std::make_shared<std::vector<soltest::StreamFrame>>();
  for (const auto& u : units) frames->push_back({u.data, u.key});
  std::mutex lock;
  std::map<uint32_t, Clock::time_point> sent;
  soltest::RecorderSim::Options options;
  options.info.counts[4] = 1;
  options.frame_sent = [&](uint8_t, uint32_t frame) {
    std::lock_guard<std::mutex> guard(lock);
    sent.emplace(frame, Clock::now());
  };
  auto recorder = soltest::RecorderSim::start(options);
  if (!recorder) std::exit(1);
  if (NET_DVR_Init() != 1) std::exit(1);
  auto targets = make_targets(static_cast<size_t>(others) + 1, o);
  std::vector<int32_t> views;
  int32_t other_login = 0;
  if (others > 0) {
    other_login = login_to(kSimAddress);
    views = open_views(other_login, others, targets, 1);
    std::this_thread::sleep_for(2s);  // the others past their first key frame
  }
  const int32_t h = login_to(kDelayAddress);
  soltest::StreamSpec spec;
  spec.frames = frames;
  spec.loop = false;
  recorder->set_stream(spec);
  const std::vector<int32_t> measured = open_views(h, 1, targets, 0);
  recorder->wait_streams_ended(std::chrono::seconds(units.size() / 25 + 10));
  std::this_thread::sleep_for(500ms);
  for (auto& t : targets) t->forget();
  NET_DVR_StopRealPlay(measured[0]);
  for (int32_t v : views) NET_DVR_StopRealPlay(v);
  NET_DVR_Logout(h);
  if (other_login > 0) NET_DVR_Logout(other_login);
  NET_DVR_Cleanup();
  if (others > 0) stop_sim(sim);
  const auto arrivals = targets[0]->arrivals();
  std::vector<double> delays;
  std::lock_guard<std::mutex> guard(lock);
  for (const auto& [frame, at] : arrivals) {
    auto s = sent.find(frame);
    if (s != sent.end()) delays.push_back(std::chrono::duration<double, std::milli>(at - s->second).count());
  }
  return delays;
}

// A plain loop over the same packets, at the same pace: join the frame's
// packets, decode it, scale the picture to the pane (ms from the last
// packet to the scaled picture).
std::vector<double> delays_plain(const Options& o, const std::vector<fixture::VideoFrame>& units) {
  bench::FloorDecoder decoder;
  sol::PictureScaler scaler;
  bench::BgraBuffer pane(o.target_width, o.target_height);
  std::vector<double> delays;
  std::vector<uint8_t> joined;
  auto due = Clock::now();
  uint32_t number = 1;
  for (const auto& u : units) {
    std::vector<std::vector<uint8_t>> packets;
    for (size_t at = 0; at < u.data.size() || packets.empty(); at += 1400) {
      const size_t n = std::min<size_t>(1400, u.data.size() - at);
      packets.push_back(soltest::RecorderSim::stream_packet(0, 1, number, u.key, 0, 0, u.data.data() + at, n));
    }
    std::this_thread::sleep_until(due);
    due += 40ms;
    const auto arrived = Clock::now();  // the last packet is here
    joined.clear();
    for (const auto& p : packets) joined.insert(joined.end(), p.begin() + 24, p.end());
    if (decoder.decode(joined.data(), joined.size()) &&
        scaler.scale(decoder.picture(), pane.pixels.data(), pane.stride, pane.width, pane.height)) {
      delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - arrived).count());
    }
    ++number;
  }
  return delays;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: live_bench [--clip d1|1080p] [--runs N] [--seconds S] [--channels N] [--target WxH] "
                 "[--frames N]\n");
    return 2;
  }
  sol::set_net_settings({soltest::ipv4("127.0.0.1"), soltest::ipv4("127.255.255.255")});
  const fixture::ClipSpec spec =
      o.full_hd ? fixture::ClipSpec{1920, 1080, 25, o.frames, 25} : fixture::ClipSpec::d1(o.frames);
  const std::string clip = fixture::h264_clip(spec).string();
  const auto units = fixture::load_clip(spec);
  bench::print_load("before");

  std::printf("\nCPU: %d channels of a %dx%d clip (%d frames, key frame every %d) at 25 fps into %dx%d targets "
              "(copying), %d s a run\n",
              o.channels, spec.width, spec.height, o.frames, spec.gop, o.target_width, o.target_height, o.seconds);
  std::printf("%-4s %18s %16s %16s %14s %12s %10s %10s %14s\n", "run", "library ms/picture", "decode ms/frame",
              "+scale ms/frame", "library/+scale", "pictures/s", "presents", "switches", "paced ms/frame");
  std::vector<double> ours, decode, scaled, ratio, paced;
  bench::floor_ms_per_picture(units, o.channels, o.target_width, o.target_height);  // warms the caches
  for (int run = 1; run <= o.runs; ++run) {
    const CpuRun r = cpu_run(o, clip);
    ours.push_back(r.cpu_per_picture_ms);
    decode.push_back(bench::floor_ms_per_picture(units, o.channels, 0, 0));
    scaled.push_back(bench::floor_ms_per_picture(units, o.channels, o.target_width, o.target_height));
    ratio.push_back(ours.back() / scaled.back());
    paced.push_back(
        bench::paced_ms_per_picture(units, o.channels, o.target_width, o.target_height, o.seconds * 25));
    std::printf("%-4d %18.3f %16.3f %16.3f %14.3f %12.1f %10.2f %10.2f %14.3f\n", run, ours.back(), decode.back(),
                scaled.back(), ratio.back(), r.pictures_per_second, r.presents_per_picture, r.switches_per_picture,
                paced.back());
    std::printf("     by thread, ms/picture:");
    for (const auto& [name, ms] : r.threads_ms_per_picture) {
      if (ms >= 0.0005) std::printf(" %s %.3f;", name.c_str(), ms);
    }
    std::printf("\n");
  }
  const bench::Spread a = bench::spread(ours), d = bench::spread(decode), s = bench::spread(scaled),
                      q = bench::spread(ratio), p = bench::spread(paced);
  std::printf("%-4s %18.3f %16.3f %16.3f %14.3f %12s %10s %10s %14.3f\n", "min", a.min, d.min, s.min, q.min, "", "", "",
              p.min);
  std::printf("%-4s %18.3f %16.3f %16.3f %14.3f %12s %10s %10s %14.3f\n", "med", a.median, d.median, s.median,
              q.median, "", "", "", p.median);
  std::printf("%-4s %18.3f %16.3f %16.3f %14.3f %12s %10s %10s %14.3f\n", "max", a.max, d.max, s.max, q.max, "", "", "",
              p.max);
  std::printf("library / (decode + scale): median of the runs' ratios %.3f (goal with 16 D1 channels into 352x288: "
              "at most 1.3)\n",
              q.median);
  std::printf("library / decode, medians: %.3f; scaling costs %.0f %% of the decode\n", a.median / d.median,
              (s.median - d.median) * 100.0 / d.median);
  std::printf("paced loop (decode and scale, one thread per channel, a frame every 40 ms) / (decode + scale), "
              "medians: %.3f; library / paced loop: %.3f\n\n",
              p.median / s.median, a.median / p.median);

  const int others = o.channels - 1;
  std::printf("Delay: one channel beside %d others, %zu frames at 25 fps, from the frame's last packet to its "
              "picture\n",
              others, units.size());
  std::printf("%-4s %28s %10s %10s %10s %8s\n", "run", "", "median ms", "p95 ms", "max ms", "frames");
  std::vector<double> extra;
  for (int run = 1; run <= o.runs; ++run) {
    const std::vector<double> live = delays_ours(o, units, others, clip);
    const std::vector<double> plain = delays_plain(o, units);
    if (live.empty() || plain.empty()) {
      std::fprintf(stderr, "no delays measured\n");
      return 1;
    }
    std::printf("%-4d %28s %10.2f %10.2f %10.2f %8zu\n", run, "library (packet->target)", median(live),
                percentile(live, 0.95), percentile(live, 1.0), live.size());
    std::printf("%-4s %28s %10.2f %10.2f %10.2f %8zu\n", "", "plain decode-and-scale loop", median(plain),
                percentile(plain, 0.95), percentile(plain, 1.0), plain.size());
    extra.push_back(median(live) - median(plain));
  }
  const bench::Spread e = bench::spread(extra);
  std::printf("extra delay of the library (medians of each run): min %.2f, median %.2f, max %.2f ms (goal: at most "
              "one frame interval, 40 ms)\n",
              e.min, e.median, e.max);
  std::printf("\n");
  bench::print_goal("library / paced loop (medians)", a.median / p.median, 1.15);
  bench::print_goal("library / (decode + scale) (median of the runs' ratios)", q.median, 1.3);
  bench::print_goal("extra delay, ms (median of the runs)", e.median, 40.0);
  bench::print_load("after");
  return 0;
}
