// Live view benchmark, in two parts. Run it through bench/run.sh (inside a
// private network namespace).
//
// CPU: sixteen D1 channels of a recorder-sim child process (the fixture
// clip at 25 frames per second on every channel) shown by the library in
// sixteen live views into counting targets of a pane's size, against the
// ffmpeg program decoding the same clip to nothing on one thread
// (`ffmpeg -threads 1 -i <clip> -f null -`): CPU time of this process per
// picture shown against ffmpeg's CPU time per frame decoded, i.e. the
// library's CPU against the summed decode CPU of the same streams. Goal: a
// ratio of at most 1.5.
//
// Delay: one channel of a simulated recorder in this process; for each
// frame, the time from its last packet leaving the recorder to its picture
// reaching the target, against a plain loop that takes the same packets,
// joins them and decodes the frame with FFmpeg (one thread). Goal: the
// difference at most one frame interval (40 ms).
//
//   live_bench [--runs N] [--seconds S] [--channels N] [--target WxH] [--frames N]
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

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "bench/BenchUtil.h"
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

struct Options {
  int runs = 3;
  int seconds = 10;
  int channels = 16;
  int target_width = 352;  // a pane of a 4 x 4 grid on a 1408 x 1152 screen
  int target_height = 288;
  int frames = 250;  // of the clip (it loops)
};

bool parse(int argc, char** argv, Options* o) {
  if (argc % 2 == 0) return false;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const char* v = argv[i + 1];
    if (a == "--runs") o->runs = std::atoi(v);
    else if (a == "--seconds") o->seconds = std::atoi(v);
    else if (a == "--channels") o->channels = std::atoi(v);
    else if (a == "--frames") o->frames = std::atoi(v);
    else if (a == "--target") {
      if (std::sscanf(v, "%dx%d", &o->target_width, &o->target_height) != 2) return false;
    } else {
      return false;
    }
  }
  return o->runs > 0 && o->seconds > 0 && o->channels > 0 && o->channels <= 16 && o->frames > 0;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// A target that counts the new pictures of its live view (the display
// presents the last picture again while it idles; those are not counted)
// and notes when each arrived, by frame number.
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
  std::map<uint32_t, Clock::time_point> arrivals() {
    std::lock_guard<std::mutex> guard(lock_);
    return arrivals_;
  }

 private:
  static void size(void* self, int32_t* w, int32_t* h) {
    *w = static_cast<PaneTarget*>(self)->width_;
    *h = static_cast<PaneTarget*>(self)->height_;
  }
  static void present(void* context, const uint8_t*, int32_t, int32_t, int32_t) {
    auto* self = static_cast<PaneTarget*>(context);
    const auto now = Clock::now();
    sol::Display* display = self->display_.load();
    if (display == nullptr) return;
    const double pts = sol::display_currentTime(display);
    if (pts == self->last_pts_) return;  // the idle repaint
    self->last_pts_ = pts;
    self->pictures_.fetch_add(1);
    std::lock_guard<std::mutex> guard(self->lock_);
    self->arrivals_.emplace(static_cast<uint32_t>(std::lround(pts * 25.0)), now);
  }

  const SolWindowHandle window_;
  const int width_, height_;
  std::atomic<sol::Display*> display_{nullptr};
  double last_pts_ = -1.0;  // display thread only
  std::atomic<size_t> pictures_{0};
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

std::vector<int32_t> open_views(int32_t login, int channels, std::vector<std::unique_ptr<PaneTarget>>& targets) {
  std::vector<int32_t> views;
  for (int c = 0; c < channels; ++c) {
    const ClientInfo info{c + 1, 0, static_cast<uintptr_t>(0xB000 + c)};
    const int32_t live = NET_DVR_RealPlay(login, &info, 0, 0, 0);
    if (live <= 0) {
      std::fprintf(stderr, "channel %d does not open (last error %d)\n", c + 1, NET_DVR_GetLastError());
      std::exit(1);
    }
    targets[static_cast<size_t>(c)]->watch(live);
    views.push_back(live);
  }
  return views;
}

// ---- CPU ----------------------------------------------------------------------------------

struct CpuRun {
  double cpu_per_picture_ms;
  double pictures_per_second;
};

CpuRun cpu_run(const Options& o, const std::string& clip) {
  const pid_t sim = spawn({SOL_RECORDER_SIM, "--address", "127.0.0.2", "--channels", std::to_string(o.channels),
                           "--stream", clip, "--stream-fps", "25", "--quiet"});
  if (NET_DVR_Init() != 1) std::exit(1);
  const int32_t h = login_to("127.0.0.2");
  std::vector<std::unique_ptr<PaneTarget>> targets;
  for (int c = 0; c < o.channels; ++c) {
    targets.push_back(std::make_unique<PaneTarget>(0xB000 + c, o.target_width, o.target_height));
  }
  const std::vector<int32_t> views = open_views(h, o.channels, targets);
  std::this_thread::sleep_for(3s);  // every view past its first key frame
  auto count = [&] {
    size_t n = 0;
    for (const auto& t : targets) n += t->pictures();
    return n;
  };
  rusage before{}, after{};
  const size_t start = count();
  getrusage(RUSAGE_SELF, &before);
  const auto began = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
  getrusage(RUSAGE_SELF, &after);
  const double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
  const size_t shown = count() - start;
  for (auto& t : targets) t->forget();
  for (int32_t v : views) NET_DVR_StopRealPlay(v);
  NET_DVR_Logout(h);
  NET_DVR_Cleanup();
  kill(sim, SIGTERM);
  wait_child(sim);
  if (shown == 0) {
    std::fprintf(stderr, "no picture was shown\n");
    std::exit(1);
  }
  return {(cpu_seconds(after) - cpu_seconds(before)) * 1000.0 / static_cast<double>(shown),
          static_cast<double>(shown) / elapsed};
}

double ffmpeg_ms_per_frame(const std::string& clip, int frames) {
  const pid_t pid = spawn({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-threads", "1", "-i", clip,
                           "-f", "null", "-"});
  return wait_child(pid) * 1000.0 / frames;
}

// ---- Delay --------------------------------------------------------------------------------

// The library's delay for each frame of one channel (ms).
std::vector<double> delays_ours(const std::vector<fixture::VideoFrame>& units) {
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
  soltest::StreamSpec spec;
  spec.frames = frames;
  spec.loop = false;
  recorder->set_stream(spec);
  if (NET_DVR_Init() != 1) std::exit(1);
  const int32_t h = login_to("127.0.0.2");
  std::vector<std::unique_ptr<PaneTarget>> targets;
  targets.push_back(std::make_unique<PaneTarget>(0xB000, 352, 288));
  const std::vector<int32_t> views = open_views(h, 1, targets);
  recorder->wait_streams_ended(std::chrono::seconds(units.size() / 25 + 10));
  std::this_thread::sleep_for(500ms);
  targets[0]->forget();
  NET_DVR_StopRealPlay(views[0]);
  NET_DVR_Logout(h);
  NET_DVR_Cleanup();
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
// packets, decode it, take the picture (ms from the last packet).
std::vector<double> delays_plain(const std::vector<fixture::VideoFrame>& units) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  context->thread_count = 1;
  if (avcodec_open2(context, codec, nullptr) < 0) std::exit(1);
  AVPacket* packet = av_packet_alloc();
  AVFrame* picture = av_frame_alloc();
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
    packet->data = joined.data();
    packet->size = static_cast<int>(joined.size());
    if (avcodec_send_packet(context, packet) == 0 && avcodec_receive_frame(context, picture) == 0) {
      delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - arrived).count());
    }
    ++number;
  }
  av_frame_free(&picture);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return delays;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr, "usage: live_bench [--runs N] [--seconds S] [--channels N] [--target WxH] [--frames N]\n");
    return 2;
  }
  sol::set_net_settings({soltest::ipv4("127.0.0.1"), soltest::ipv4("127.255.255.255")});
  const fixture::ClipSpec spec = fixture::ClipSpec::d1(o.frames);
  const std::string clip = fixture::h264_clip(spec).string();
  const auto units = fixture::load_clip(spec);

  std::printf("CPU: %d channels of a D1 clip (%d frames, key frame every %d) at 25 fps into %dx%d targets, %d s a run\n",
              o.channels, o.frames, spec.gop, o.target_width, o.target_height, o.seconds);
  std::printf("%-4s %18s %18s %14s\n", "run", "library ms/picture", "ffmpeg ms/frame", "pictures/s");
  std::vector<double> ours, theirs;
  ffmpeg_ms_per_frame(clip, o.frames);  // warms the caches
  for (int run = 1; run <= o.runs; ++run) {
    const CpuRun r = cpu_run(o, clip);
    ours.push_back(r.cpu_per_picture_ms);
    theirs.push_back(ffmpeg_ms_per_frame(clip, o.frames));
    std::printf("%-4d %18.3f %18.3f %14.1f\n", run, ours.back(), theirs.back(), r.pictures_per_second);
  }
  const double a = median(ours), b = median(theirs);
  std::printf("%-4s %18.3f %18.3f\n", "med", a, b);
  std::printf("ratio library/ffmpeg (CPU per picture): %.3f (goal: at most 1.5)\n\n", a / b);

  std::printf("Delay: one channel, %zu frames at 25 fps, from the frame's last packet to its picture\n", units.size());
  const std::vector<double> live = delays_ours(units);
  const std::vector<double> plain = delays_plain(units);
  if (live.empty() || plain.empty()) {
    std::fprintf(stderr, "no delays measured\n");
    return 1;
  }
  std::printf("%-26s %10s %10s %10s %8s\n", "", "median ms", "p95 ms", "max ms", "frames");
  std::printf("%-26s %10.2f %10.2f %10.2f %8zu\n", "library (packet->target)", median(live), percentile(live, 0.95),
              percentile(live, 1.0), live.size());
  std::printf("%-26s %10.2f %10.2f %10.2f %8zu\n", "plain decode loop", median(plain), percentile(plain, 0.95),
              percentile(plain, 1.0), plain.size());
  std::printf("extra delay of the library (median): %.2f ms (goal: at most one frame interval, 40 ms)\n",
              median(live) - median(plain));
  return 0;
}
