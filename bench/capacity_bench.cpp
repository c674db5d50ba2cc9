// Capacity benchmark: how many live channels of 1080p the library shows in
// real time without losing a datagram. Run it through bench/run.sh capacity
// (inside a private network namespace).
//
// For each channel count N: recorder-sim child processes on 127.0.0.2 and
// up (--per-recorder channels each, 16 by default, as many recorders as N
// needs) stream a 1080p clip at 25 frames per second on every channel the
// library starts; this process logs in to each, opens N live views into
// counting targets (they count and paint nothing), lets them settle and
// then counts for S seconds:
//   - frames shown per channel against frames sent: a target notes the frame
//     number of every new picture (from its presentation time); frames sent
//     in the window are the numbers from the first to the last one shown, so
//     a gap is a frame that never reached the screen, and that span per
//     second (span/s) is 25 while the view keeps up with the recorder (a
//     view that falls behind covers fewer numbers a second);
//   - datagrams the kernel dropped at the library's socket (the socket's
//     drop counter in /proc/net/udp, the count SO_RXQ_OVFL reports) and in
//     the namespace (Udp RcvbufErrors of /proc/net/snmp), and stream
//     packets that the library's channel queues dropped because a view fell
//     behind;
//   - the fewest free buffers of the packet pool and of the session chunks;
//   - CPU in cores: this process (the library), its session receive thread
//     and record receive threads, the recorder children, and the whole
//     machine (/proc/stat: everything else running at the time counts too).
// A count holds when every channel opened, no datagram and no packet was
// dropped and every channel showed every frame in its window at 25 frames
// per second.
//
//   capacity_bench [--channels 32[,48,...]] [--per-recorder N] [--seconds S] [--runs N]
//                  [--settle S] [--size WxH] [--target WxH] [--frames N] [--gop N]
//                  [--packet BYTES] [--receive-buffer BYTES]
//
// --packet sets the frame bytes of a stream packet (1400): smaller packets
// load the receive path with more datagrams for the same pictures.
// --receive-buffer sets SOLBRIN_RECEIVE_BUFFER for the library (0: the
// kernel's default size), to compare buffer sizes.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchUtil.h"
#include "sdk/device/DvrLive.h"
#include "sdk/device/DvrRecord.h"
#include "sdk/media/display.h"
#include "sdk/netTransfer/Net.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/player/player.h"
#include "solbrin/NetDvr.h"
#include "solbrin/VideoTarget.h"
#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"

namespace {

using bench::cpu_seconds;
using bench::median;
using bench::wait_child;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kFps = 25;
constexpr uint16_t kPort = 9999;

struct Options {
  std::vector<int> channels{32};
  int per_recorder = 16;
  int seconds = 14;
  int runs = 3;
  int settle = 4;
  int width = 1920, height = 1080;
  int target_width = 480, target_height = 270;  // a pane of a 4 x 4 grid on a 1920 x 1080 screen
  int frames = 250;
  int gop = 25;
  long receive_buffer = -1;  // -1: the library's default
  int packet = 1400;         // frame bytes a stream packet carries (the simulator's default)
};

bool parse(int argc, char** argv, Options* o) {
  const bool read = bench::parse_options(
      argc, argv,
      {{"--per-recorder", &o->per_recorder},
       {"--seconds", &o->seconds},
       {"--runs", &o->runs},
       {"--settle", &o->settle},
       {"--frames", &o->frames},
       {"--gop", &o->gop},
       {"--packet", &o->packet}},
      {{"--size", &o->width, &o->height}, {"--target", &o->target_width, &o->target_height}},
      [o](const std::string& name, const char* value) {
        if (name == "--channels") {
          o->channels.clear();
          std::stringstream in(value);
          std::string part;
          while (std::getline(in, part, ',')) o->channels.push_back(std::atoi(part.c_str()));
        } else if (name == "--receive-buffer") {
          o->receive_buffer = std::atol(value);
        } else {
          return false;
        }
        return true;
      });
  if (!read || o->channels.empty()) return false;
  for (int n : o->channels) {
    if (n < 1 || n > 64 * 200) return false;
  }
  return o->per_recorder >= 1 && o->per_recorder <= 64 && o->seconds > 0 && o->runs > 0 && o->settle >= 0 &&
         o->frames > 0 && o->gop > 0 && o->target_width > 0 && o->target_height > 0 && o->packet >= 1 &&
         o->packet <= 2008;
}

// Starts a program with its standard output and error sent to /dev/null.
pid_t spawn_quiet(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid;
  const int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "%s cannot be started\n", args[0]);
    std::exit(1);
  }
  return pid;
}

// ---- Counting targets --------------------------------------------------------------------

std::atomic<bool> g_counting{false};

// Counts the new pictures of one live view while g_counting is set, by
// frame number (a display that presents its last picture again while it
// idles repeats a number, which is not counted).
class CountingTarget {
 public:
  CountingTarget(SolWindowHandle window, int width, int height) : window_(window), width_(width), height_(height) {
    const SolVideoTarget t{this, &CountingTarget::size, &CountingTarget::present};
    NET_DVR_RegisterVideoTarget(window, &t);
  }
  ~CountingTarget() { NET_DVR_UnregisterVideoTarget(window_); }
  CountingTarget(const CountingTarget&) = delete;
  CountingTarget& operator=(const CountingTarget&) = delete;

  void watch(int32_t live) {
    auto view = sol::live_lookup(live);
    if (!view) return;
    sol::EngineUse engine(*view);
    display_.store(engine ? engine.get()->display.get() : nullptr);
  }
  void forget() { display_.store(nullptr); }

  struct Count {
    uint64_t shown = 0;
    uint64_t sent = 0;  // from the first to the last frame number shown
  };
  Count count() {
    std::lock_guard<std::mutex> guard(lock_);
    if (shown_ == 0) return {};
    return {shown_, uint64_t{last_} - first_ + 1};
  }

 private:
  static void size(void* self, int32_t* w, int32_t* h) {
    *w = static_cast<CountingTarget*>(self)->width_;
    *h = static_cast<CountingTarget*>(self)->height_;
  }
  static void present(void* context, const uint8_t*, int32_t, int32_t, int32_t) {
    auto* self = static_cast<CountingTarget*>(context);
    sol::Display* display = self->display_.load();
    if (display == nullptr) return;
    const auto number = static_cast<uint32_t>(std::lround(sol::display_currentTime(display) * kFps));
    if (number == self->last_seen_) return;  // a picture shown again (an expose)
    self->last_seen_ = number;
    if (!g_counting.load()) return;
    std::lock_guard<std::mutex> guard(self->lock_);
    if (self->shown_ == 0) self->first_ = number;
    self->last_ = number;
    ++self->shown_;
  }

  const SolWindowHandle window_;
  const int width_, height_;
  std::atomic<sol::Display*> display_{nullptr};
  uint32_t last_seen_ = 0;  // display thread only
  std::mutex lock_;
  uint64_t shown_ = 0;
  uint32_t first_ = 0, last_ = 0;
};

// ---- Kernel and machine counters ---------------------------------------------------------

// The drop counter of the UDP socket bound to 127.0.0.1:<port> (last column
// of /proc/net/udp).
uint64_t socket_drops(uint16_t port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream in("/proc/net/udp");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, address;
    fields >> slot >> address;
    if (address != local) continue;
    std::string last, field;
    while (fields >> field) last = field;
    return std::strtoull(last.c_str(), nullptr, 10);
  }
  return 0;
}

// A field of the "Udp:" lines of /proc/net/snmp.
uint64_t udp_counter(const char* name) {
  std::ifstream in("/proc/net/snmp");
  std::string names, values;
  while (std::getline(in, names)) {
    if (names.rfind("Udp:", 0) != 0 || !std::getline(in, values)) continue;
    std::istringstream n(names), v(values);
    std::string key, value;
    while (n >> key && v >> value) {
      if (key == name) return std::strtoull(value.c_str(), nullptr, 10);
    }
  }
  return 0;
}

struct MachineTime {
  double busy = 0, total = 0;  // seconds summed over every core
};
MachineTime machine_time() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  in >> cpu;
  std::vector<double> ticks;
  double t;
  for (int i = 0; i < 8 && in >> t; ++i) ticks.push_back(t);
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  MachineTime m;
  for (double x : ticks) m.total += x / hz;
  m.busy = m.total - (ticks.size() > 4 ? (ticks[3] + ticks[4]) / hz : 0);
  return m;
}

double self_cpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return cpu_seconds(u);
}

// CPU seconds of this process's threads by name (/proc/self/task).
std::map<std::string, double> thread_cpu() {
  std::map<std::string, double> out;
  const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return out;
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    const std::string base = std::string("/proc/self/task/") + e->d_name;
    std::string name;
    std::getline(std::ifstream(base + "/comm"), name);
    std::string stat;
    std::getline(std::ifstream(base + "/stat"), stat);
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {  // field 3 is the state
      if (i == 14) utime = std::atof(field.c_str());
      if (i == 15) {
        stime = std::atof(field.c_str());
        break;
      }
    }
    out[name] += (utime + stime) / hz;
  }
  closedir(tasks);
  return out;
}

double load_average() {
  double l = 0;
  std::ifstream("/proc/loadavg") >> l;
  return l;
}

// The fewest free buffers of the packet pool and of the session chunks,
// sampled every 10 ms while it runs.
class PoolWatch {
 public:
  PoolWatch()
      : thread_([this](std::stop_token stop) {
          while (!stop.stop_requested()) {
            if (auto pool = sol::packet_pool()) pool_min_ = std::min(pool_min_.load(), pool->free_count());
            chunks_min_ = std::min(chunks_min_.load(), sol::session_free_chunks());
            std::this_thread::sleep_for(10ms);
          }
        }) {}
  size_t pool_min() const { return pool_min_; }
  size_t chunks_min() const { return chunks_min_; }

 private:
  std::atomic<size_t> pool_min_{sol::kPacketBufferCount};
  std::atomic<size_t> chunks_min_{sol::kChunkCount};
  std::jthread thread_;
};

// ---- One run --------------------------------------------------------------------------------

struct RunResult {
  int channels = 0;
  int opened = 0;
  std::vector<std::string> refusals;
  double slowest_open_ms = 0;
  int receive_buffer = 0;  // the kernel's figure for the library's socket
  std::vector<CountingTarget::Count> counts;
  double seconds = 0;
  uint64_t socket_drops = 0, library_drops = 0, rcvbuf_errors = 0, queue_drops = 0;
  size_t pool_min = 0, chunks_min = 0;
  double library_cores = 0, session_receive_cores = 0, record_receive_cores = 0, recorder_cores = 0;
  double machine_cores = 0, load = 0;

  uint64_t shown() const {
    uint64_t n = 0;
    for (const auto& c : counts) n += c.shown;
    return n;
  }
  // Shown against sent on the worst channel, and the frames it missed.
  double worst_ratio() const {
    double r = counts.empty() ? 0.0 : 1.0;
    for (const auto& c : counts) r = std::min(r, c.sent ? static_cast<double>(c.shown) / c.sent : 0.0);
    return r;
  }
  uint64_t worst_missing() const {
    uint64_t worst = 0;
    for (const auto& c : counts) worst = std::max(worst, c.sent - c.shown);
    return worst;
  }
  // Frame numbers covered per second on the slowest channel (25 while it
  // keeps up).
  double slowest_rate() const {
    double r = counts.empty() ? 0.0 : 1e9;
    for (const auto& c : counts) r = std::min(r, static_cast<double>(c.sent) / seconds);
    return r;
  }
  bool holds() const {
    return opened == channels && static_cast<int>(counts.size()) == channels && socket_drops == 0 &&
           rcvbuf_errors == 0 && queue_drops == 0 && worst_missing() == 0 && slowest_rate() >= kFps * 0.98;
  }
};

int32_t login_to(const std::string& address) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int32_t h = NET_DVR_Login(address.c_str(), kPort, "admin", "12345", nullptr, 0);
    if (h > 0) return h;
    std::this_thread::sleep_for(100ms);
  }
  std::fprintf(stderr, "no login to %s (last error %d)\n", address.c_str(), NET_DVR_GetLastError());
  std::exit(1);
}

uint64_t queue_drops(const std::vector<int32_t>& views) {
  uint64_t n = 0;
  for (int32_t v : views) {
    if (auto live = sol::live_lookup(v)) n += live->dropped.load();
  }
  return n;
}

RunResult run_once(const Options& o, int channels, const std::string& clip) {
  RunResult r;
  r.channels = channels;
  const int recorders = (channels + o.per_recorder - 1) / o.per_recorder;
  std::vector<pid_t> sims;
  std::vector<std::string> addresses;
  for (int i = 0; i < recorders; ++i) {
    const int on_this = std::min(o.per_recorder, channels - i * o.per_recorder);
    addresses.push_back("127.0." + std::to_string((2 + i) / 256) + "." + std::to_string((2 + i) % 256));
    sims.push_back(spawn_quiet({SOL_RECORDER_SIM, "--address", addresses.back(), "--channels",
                                std::to_string(on_this), "--stream", clip, "--stream-fps", std::to_string(kFps),
                                "--stream-packet", std::to_string(o.packet), "--quiet"}));
  }
  const auto sims_began = Clock::now();
  if (NET_DVR_Init() != 1) std::exit(1);
  r.receive_buffer = sol::transport_receive_buffer();
  std::vector<std::unique_ptr<CountingTarget>> targets;
  std::vector<int32_t> logins, views;
  for (int i = 0; i < recorders; ++i) {
    const int32_t h = login_to(addresses[static_cast<size_t>(i)]);
    logins.push_back(h);
    const int on_this = std::min(o.per_recorder, channels - i * o.per_recorder);
    for (int c = 0; c < on_this; ++c) {
      const auto window = static_cast<SolWindowHandle>(0xC0000 + targets.size());
      auto target = std::make_unique<CountingTarget>(window, o.target_width, o.target_height);
      const ClientInfo info{c + 1, 0, window};
      const auto began = Clock::now();
      const int32_t live = NET_DVR_RealPlay(h, &info, 0, 0, 0);
      r.slowest_open_ms =
          std::max(r.slowest_open_ms, std::chrono::duration<double, std::milli>(Clock::now() - began).count());
      if (live <= 0) {
        r.refusals.push_back("view " + std::to_string(views.size() + r.refusals.size() + 1) + " (" +
                             addresses[static_cast<size_t>(i)] + " channel " + std::to_string(c + 1) +
                             "): last error " + std::to_string(NET_DVR_GetLastError()));
        continue;
      }
      target->watch(live);
      targets.push_back(std::move(target));
      views.push_back(live);
    }
  }
  r.opened = static_cast<int>(views.size());
  std::this_thread::sleep_for(std::chrono::seconds(o.settle));  // every view past its first key frame

  const uint32_t library_drops0 = sol::transport_dropped();
  const uint64_t drops0 = socket_drops(kPort), rcvbuf0 = udp_counter("RcvbufErrors"), queue0 = queue_drops(views);
  const MachineTime m0 = machine_time();
  const double cpu0 = self_cpu();
  auto threads0 = thread_cpu();
  const auto began = Clock::now();
  {
    PoolWatch watch;
    g_counting.store(true);
    std::this_thread::sleep_for(std::chrono::seconds(o.seconds));
    g_counting.store(false);
    r.pool_min = watch.pool_min();
    r.chunks_min = watch.chunks_min();
  }
  r.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  r.library_cores = (self_cpu() - cpu0) / r.seconds;
  auto threads1 = thread_cpu();
  r.session_receive_cores = (threads1["session receive"] - threads0["session receive"]) / r.seconds;
  r.record_receive_cores = (threads1["dvr receive"] - threads0["dvr receive"]) / r.seconds;
  const MachineTime m1 = machine_time();
  r.machine_cores = (m1.busy - m0.busy) / r.seconds;
  r.socket_drops = socket_drops(kPort) - drops0;
  r.library_drops = sol::transport_dropped() - library_drops0;
  r.rcvbuf_errors = udp_counter("RcvbufErrors") - rcvbuf0;
  r.queue_drops = queue_drops(views) - queue0;
  r.load = load_average();
  for (auto& t : targets) r.counts.push_back(t->count());

  for (auto& t : targets) t->forget();
  for (int32_t v : views) NET_DVR_StopRealPlay(v);
  for (int32_t h : logins) NET_DVR_Logout(h);
  NET_DVR_Cleanup();
  targets.clear();
  double sim_cpu = 0;
  for (pid_t pid : sims) {
    kill(pid, SIGTERM);
    sim_cpu += wait_child(pid, "recorder-sim");
  }
  // The children's CPU over their whole life (they stream from the first
  // start to the last stop).
  r.recorder_cores = sim_cpu / std::chrono::duration<double>(Clock::now() - sims_began).count();
  return r;
}

void print_header() {
  std::printf("%4s %4s %6s %7s %6s %7s %7s %7s %7s %7s %6s %6s %6s %6s %6s %6s %6s %5s\n", "chan", "open", "span/s",
              "shown/s", "worst", "missed", "sockdrp", "libdrp", "rcvbuf", "qdrop", "pool", "chunks", "lib", "srecv",
              "drecv", "sims", "mach", "load");
  std::printf("%4s %4s %6s %7s %6s %7s %7s %7s %7s %7s %6s %6s %6s %6s %6s %6s %6s %5s\n", "", "", "worst", "mean",
              "ratio", "worst", "", "", "errors", "", "min", "min", "cores", "cores", "cores", "cores", "cores", "");
}

void print_run(const RunResult& r) {
  std::printf("%4d %4d %6.1f %7.1f %6.4f %7llu %7llu %7llu %7llu %7llu %6zu %6zu %6.2f %6.3f %6.3f %6.2f %6.2f %5.1f  %s\n",
              r.channels, r.opened, r.slowest_rate(),
              static_cast<double>(r.shown()) / r.seconds / std::max(r.opened, 1), r.worst_ratio(),
              static_cast<unsigned long long>(r.worst_missing()), static_cast<unsigned long long>(r.socket_drops),
              static_cast<unsigned long long>(r.library_drops), static_cast<unsigned long long>(r.rcvbuf_errors),
              static_cast<unsigned long long>(r.queue_drops), r.pool_min, r.chunks_min, r.library_cores,
              r.session_receive_cores, r.record_receive_cores, r.recorder_cores, r.machine_cores, r.load,
              r.holds() ? "holds" : "fails");
  for (const std::string& refusal : r.refusals) std::printf("     refused: %s\n", refusal.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    std::fprintf(stderr,
                 "usage: capacity_bench [--channels 32[,48,...]] [--per-recorder N] [--seconds S] [--runs N]\n"
                 "                      [--settle S] [--size WxH] [--target WxH] [--frames N] [--gop N]\n"
                 "                      [--packet BYTES] [--receive-buffer BYTES]\n");
    return 2;
  }
  sol::set_net_settings({soltest::ipv4("127.0.0.1"), soltest::ipv4("127.255.255.255")});
  if (o.receive_buffer >= 0) setenv("SOLBRIN_RECEIVE_BUFFER", std::to_string(o.receive_buffer).c_str(), 1);
  const fixture::ClipSpec spec{o.width, o.height, kFps, o.frames, o.gop};
  const std::string clip = fixture::h264_clip(spec).string();
  const auto units = fixture::load_clip(spec);
  size_t bytes = 0, key_bytes = 0, keys = 0, datagrams = 0;
  for (const auto& u : units) {
    bytes += u.data.size();
    if (u.key) key_bytes += u.data.size(), ++keys;
    // The simulator's cut: --packet bytes a packet, more when a frame would need over 255.
    const size_t chunk =
        std::clamp<size_t>(std::max<size_t>(static_cast<size_t>(o.packet), (u.data.size() + 254) / 255), 1, 2008);
    datagrams += (u.data.size() + chunk - 1) / chunk;
  }
  std::printf("Capacity: a %dx%d clip of %d frames (key frame every %d; %.1f KiB a frame, key frames %.1f KiB; "
              "%.2f Mbit/s and %.0f datagrams/s a channel) at %d fps into %dx%d counting targets, %d channels a "
              "recorder, %d s counted after %d s\n",
              o.width, o.height, o.frames, o.gop, bytes / 1024.0 / units.size(),
              keys ? key_bytes / 1024.0 / keys : 0.0, bytes * 8.0 * kFps / units.size() / 1e6,
              static_cast<double>(datagrams) * kFps / units.size(), kFps, o.target_width, o.target_height,
              o.per_recorder, o.seconds, o.settle);
  std::printf("machine: %ld cores, load average %.1f before the first run\n", sysconf(_SC_NPROCESSORS_ONLN),
              load_average());
  std::vector<std::pair<int, std::vector<RunResult>>> all;
  print_header();
  for (int channels : o.channels) {
    std::vector<RunResult> runs;
    for (int run = 0; run < o.runs; ++run) {
      runs.push_back(run_once(o, channels, clip));
      print_run(runs.back());
    }
    all.emplace_back(channels, std::move(runs));
  }
  std::printf("receive buffer of the library's socket: %d bytes (the kernel's figure)\n",
              all.front().second.front().receive_buffer);

  std::printf("\nper channel count, min / median / max of the runs:\n");
  std::printf("%4s %22s %22s %22s %22s %5s\n", "chan", "worst shown/sent", "datagrams dropped", "library cores",
              "machine cores", "held");
  int best = 0;
  for (const auto& entry : all) {
    const int channels = entry.first;
    const std::vector<RunResult>& runs = entry.second;
    auto stats = [&](auto value) {
      std::vector<double> v;
      for (const RunResult& r : runs) v.push_back(value(r));
      char text[64];
      std::snprintf(text, sizeof text, "%.4g / %.4g / %.4g", *std::min_element(v.begin(), v.end()), median(v),
                    *std::max_element(v.begin(), v.end()));
      return std::string(text);
    };
    const auto held = std::count_if(runs.begin(), runs.end(), [](const RunResult& r) { return r.holds(); });
    std::printf("%4d %22s %22s %22s %22s %2zd/%zu\n", channels,
                stats([](const RunResult& r) { return r.worst_ratio(); }).c_str(),
                stats([](const RunResult& r) { return static_cast<double>(r.socket_drops); }).c_str(),
                stats([](const RunResult& r) { return r.library_cores; }).c_str(),
                stats([](const RunResult& r) { return r.machine_cores; }).c_str(), static_cast<ssize_t>(held),
                runs.size());
    if (held == static_cast<ssize_t>(runs.size())) best = std::max(best, channels);
    double lost = 0;
    // The namespace's count includes the socket's.
    for (const RunResult& r : runs) lost = std::max(lost, static_cast<double>(std::max(r.socket_drops, r.rcvbuf_errors)));
    const std::string goal = std::to_string(channels) + " channels of " + std::to_string(o.width) + "x" +
                             std::to_string(o.height) + ": datagrams lost (most of a run)";
    bench::print_goal(goal.c_str(), lost, 0);
  }
  std::printf("most channels that held in every run: %d\n", best);
  return 0;
}
