// recorder-sim: plays one recorder on a loopback address until it is
// interrupted, for running the client against something that answers.
//
//   recorder-sim [--address 127.0.0.2] [--port 9999] [--account user:password]...
//                [--serial TEXT] [--name TEXT] [--device-type N] [--channels N]
//                [--counts a,b,c,d,e,f] [--device-id xx:xx:xx:xx:xx:xx]
//                [--status-period MS] [--alarms BITS] [--gps SENTENCE] [--drive LAT,LON]
//                [--announce] [--viewer-of 127.0.0.1] [--quiet]
//                [--stream clip|FILE] [--stream-channels 1,2,...] [--stream-fps N]
//                [--stream-once] [--stream-packet BYTES] [--reorder] [--duplicate N]
//                [--drop N] [--mid-gop] [--disk FOLDER] [--gsensor-period MS]
//
// --status-period sends a status every MS milliseconds on every session
// (besides the answers to keepalives), with the alarm-input bits and the
// GPS sentence given. The alarm-input bits (bit i: input i + 1) are the
// inputs that are on: the status's alarm state names them too, so a client
// that shows the recorder's status reports their alarms. --drive puts the
// vehicle on the move: it drives round a circle of 500 m about LAT,LON
// (degrees, negative south and west) at 20 knots, and every status carries
// its position of the moment in place of --gps. --announce hears the
// library's discovery broadcasts (on 127.255.255.255 and the port) and
// answers them. --viewer-of plays a viewer instead of a recorder: it opens
// a session to the library at that address and reports itself with
// statuses of kind 2 (every second unless --status-period says otherwise).
//
// --stream gives the recorder live video: every channel the library starts
// (NET_DVR_RealPlay) streams the clip as stream data packets, paced at
// --stream-fps frames per second (25) and looping unless --stream-once.
// "clip" is the test fixture clip (D1, 10 seconds, made with the ffmpeg
// program and cached in the fixture folder, see testbed/RecordFixture.h);
// anything else names an H.264 Annex B file (for example one that
// `mkrecord --clip-only` wrote). --stream-channels limits the streaming
// channels (1-based); --stream-packet sets the frame bytes per packet
// (1400). --reorder shuffles the packets of every two frames, --duplicate N
// and --drop N send every N-th packet twice or not at all, --mid-gop starts
// halfway into the first group of pictures.
//
// --disk gives the recorder a disk: the folder its share serves, where its
// configuration export, import, firmware install, format and log entries
// act (serve that folder as the recorder's share to reach it from the
// library). Reads and writes of configuration records work without one.
// --gsensor-period moves the vehicle: its G-sensor readings take a new
// value every MS milliseconds (they stay still without it).
//
// Every address must be a loopback address (127.x.x.x): the tool never
// serves a real network. Without --account it has the account admin:12345.
// The login key is SOLBRIN_LOGIN_KEY when that holds 8 bytes, else the
// default, as in the device library.
#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"

namespace {

void usage() {
  std::fprintf(stderr,
               "usage: recorder-sim [--address 127.0.0.2] [--port 9999] [--account user:password]...\n"
               "                    [--serial TEXT] [--name TEXT] [--device-type N] [--channels N]\n"
               "                    [--counts a,b,c,d,e,f] [--device-id xx:xx:xx:xx:xx:xx]\n"
               "                    [--status-period MS] [--alarms BITS] [--gps SENTENCE] [--drive LAT,LON]\n"
               "                    [--announce] [--viewer-of 127.0.0.1] [--quiet]\n"
               "                    [--stream clip|FILE] [--stream-channels 1,2,...] [--stream-fps N]\n"
               "                    [--stream-once] [--stream-packet BYTES] [--reorder] [--duplicate N]\n"
               "                    [--drop N] [--mid-gop] [--disk FOLDER] [--gsensor-period MS]\n");
}

bool parse_number(const std::string& text, unsigned long max, unsigned long* out) {
  char* end = nullptr;
  errno = 0;
  const unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || errno != 0 || v > max) return false;
  *out = v;
  return true;
}

template <size_t N>
bool parse_bytes(const std::string& text, char separator, int base, std::array<uint8_t, N>* out) {
  std::stringstream in(text);
  std::string part;
  size_t i = 0;
  while (std::getline(in, part, separator)) {
    char* end = nullptr;
    const unsigned long v = std::strtoul(part.c_str(), &end, base);
    if (i >= N || part.empty() || *end != '\0' || v > 255) return false;
    (*out)[i++] = static_cast<uint8_t>(v);
  }
  return i == N;
}

bool parse_channels(const std::string& text, uint64_t* mask) {
  std::stringstream in(text);
  std::string part;
  *mask = 0;
  while (std::getline(in, part, ',')) {
    unsigned long channel = 0;
    if (!parse_number(part, 64, &channel) || channel == 0) return false;
    *mask |= uint64_t{1} << (channel - 1);
  }
  return *mask != 0;
}

// The frames of the fixture clip or of an H.264 Annex B file; empty (with a
// message) when there are none.
std::vector<soltest::StreamFrame> load_frames(const std::string& source) {
  std::vector<soltest::StreamFrame> frames;
  try {
    const std::vector<fixture::VideoFrame> units =
        source == "clip" ? fixture::load_clip(fixture::ClipSpec::d1(250))
                         : fixture::split_access_units(fixture::read_file(source));
    for (const fixture::VideoFrame& u : units) frames.push_back({u.data, u.key});
  } catch (const std::exception& e) {
    std::fprintf(stderr, "recorder-sim: %s\n", e.what());
    return {};
  }
  if (frames.empty()) std::fprintf(stderr, "recorder-sim: %s holds no H.264 frames\n", source.c_str());
  return frames;
}

// "LAT,LON" in degrees, each a whole number on the globe.
bool parse_position(const std::string& text, double* latitude, double* longitude) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
  double values[2] = {};
  for (int i = 0; i < 2; ++i) {
    char* end = nullptr;
    errno = 0;
    values[i] = std::strtod(parts[i].c_str(), &end);
    if (parts[i].empty() || *end != '\0' || errno != 0) return false;
  }
  if (!(values[0] >= -89.0 && values[0] <= 89.0 && values[1] >= -180.0 && values[1] <= 180.0)) return false;
  *latitude = values[0];
  *longitude = values[1];
  return true;
}

bool loopback(const std::string& text, in_addr* out) {
  return inet_pton(AF_INET, text.c_str(), out) == 1 && (ntohl(out->s_addr) >> 24) == 127;
}

}  // namespace

int main(int argc, char** argv) {
  soltest::RecorderSim::Options options;
  std::string address = "127.0.0.2";
  unsigned long port = soltest::kSdkPort;
  std::vector<soltest::RecorderAccount> accounts;
  bool quiet = false;
  bool announce = false;
  unsigned long status_period = 0;
  soltest::RecorderStatus status;
  std::optional<soltest::GpsDrive> drive;
  std::string viewer_of;
  std::string stream_source;
  soltest::StreamSpec stream;
  unsigned long stream_fps = 25;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    unsigned long n = 0;
    bool ok = true;
    if (arg == "--quiet") {
      quiet = true;
    } else if (arg == "--address") {
      ok = value(&address);
    } else if (arg == "--port") {
      ok = value(&v) && parse_number(v, 65535, &port) && port != 0;
    } else if (arg == "--account") {
      const auto colon = (ok = value(&v)) ? v.find(':') : std::string::npos;
      ok = ok && colon != std::string::npos;
      if (ok) accounts.push_back({v.substr(0, colon), v.substr(colon + 1)});
    } else if (arg == "--serial") {
      ok = value(&options.info.serial);
    } else if (arg == "--name") {
      ok = value(&options.info.name);
    } else if (arg == "--device-type") {
      ok = value(&v) && parse_number(v, 0xFFFFFFFFul, &n);
      options.info.device_type = static_cast<uint32_t>(n);
    } else if (arg == "--channels") {
      ok = value(&v) && parse_number(v, 255, &n);
      options.info.counts[4] = static_cast<uint8_t>(n);
    } else if (arg == "--counts") {
      ok = value(&v) && parse_bytes(v, ',', 0, &options.info.counts);
    } else if (arg == "--device-id") {
      ok = value(&v) && parse_bytes(v, ':', 16, &options.info.device_id);
    } else if (arg == "--status-period") {
      ok = value(&v) && parse_number(v, 3600000, &status_period);
    } else if (arg == "--gsensor-period") {
      ok = value(&v) && parse_number(v, 3600000, &n);
      options.gsensor_period = std::chrono::milliseconds(n);
    } else if (arg == "--alarms") {
      ok = value(&v) && parse_number(v, 0xFFFFFFFFul, &n);
      status.alarm_inputs = static_cast<uint32_t>(n);
      status.alarm_state = static_cast<uint8_t>(n);
    } else if (arg == "--gps") {
      ok = value(&status.gprmc);
    } else if (arg == "--drive") {
      drive.emplace();
      ok = value(&v) && parse_position(v, &drive->latitude, &drive->longitude);
    } else if (arg == "--announce") {
      announce = true;
    } else if (arg == "--viewer-of") {
      ok = value(&viewer_of);
    } else if (arg == "--stream") {
      ok = value(&stream_source);
    } else if (arg == "--stream-channels") {
      ok = value(&v) && parse_channels(v, &stream.channels);
    } else if (arg == "--stream-fps") {
      ok = value(&v) && parse_number(v, 1000, &stream_fps) && stream_fps != 0;
    } else if (arg == "--stream-once") {
      stream.loop = false;
    } else if (arg == "--stream-packet") {
      ok = value(&v) && parse_number(v, 2008, &n) && n != 0;
      stream.packet_data = n;
    } else if (arg == "--reorder") {
      stream.switches.reorder = true;
    } else if (arg == "--duplicate") {
      ok = value(&v) && parse_number(v, 0xFFFFFFFFul, &n);
      stream.switches.duplicate_every = static_cast<uint32_t>(n);
    } else if (arg == "--drop") {
      ok = value(&v) && parse_number(v, 0xFFFFFFFFul, &n);
      stream.switches.drop_every = static_cast<uint32_t>(n);
    } else if (arg == "--mid-gop") {
      stream.switches.start_mid_gop = true;
    } else if (arg == "--disk") {
      ok = value(&options.share_folder) && !options.share_folder.empty();
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "recorder-sim: bad argument %s\n", arg.c_str());
      usage();
      return 2;
    }
  }
  in_addr ip{};
  in_addr library{};
  for (const std::string* text : {&address, &viewer_of}) {
    if (text->empty() && text == &viewer_of) continue;
    if (!loopback(*text, text == &address ? &ip : &library)) {
      std::fprintf(stderr, "recorder-sim: %s is not a loopback address (127.x.x.x)\n", text->c_str());
      return 2;
    }
  }
  options.bind = soltest::Endpoint{ip.s_addr, static_cast<uint16_t>(port)};
  if (announce) options.broadcast_port = static_cast<uint16_t>(port);
  if (!viewer_of.empty()) {
    options.info.peer_kind = 2;
    if (status_period == 0) status_period = 1000;
  }
  if (!accounts.empty()) options.accounts = accounts;
  if (const char* key = std::getenv("SOLBRIN_LOGIN_KEY"); key != nullptr && std::strlen(key) == 8) {
    options.login_key = key;
  }
  if (!quiet) options.log = [](const std::string& line) { std::cout << line << std::endl; };

  // The signals are taken by sigwait below, on this thread only.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  if (!stream_source.empty()) {
    auto frames = load_frames(stream_source);
    if (frames.empty()) return 1;
    stream.frames = std::make_shared<const std::vector<soltest::StreamFrame>>(std::move(frames));
    stream.fps = static_cast<int>(stream_fps);
    stream.interval = std::chrono::microseconds(1000000 / stream_fps);
  }

  auto sim = soltest::RecorderSim::start(options);
  if (!sim) {
    std::fprintf(stderr, "recorder-sim: cannot bind %s:%lu\n", address.c_str(), port);
    return 1;
  }
  sim->set_stream(stream);
  sim->set_status(status);
  sim->set_drive(drive);
  sim->set_status_period(std::chrono::milliseconds(status_period));
  if (!viewer_of.empty() &&
      !sim->connect_to(soltest::Endpoint{library.s_addr, static_cast<uint16_t>(port)}, std::chrono::seconds(3))) {
    std::fprintf(stderr, "recorder-sim: no library answers at %s:%lu\n", viewer_of.c_str(), port);
    return 1;
  }
  std::cout << (viewer_of.empty() ? "recorder '" : "viewer '") << options.info.name << "' on " << address << ":"
            << port << " (" << options.accounts.size() << " account(s)); interrupt to stop" << std::endl;
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  std::cout << "stopping" << std::endl;
  return 0;
}
