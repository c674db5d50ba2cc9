// What the simulated recorder (testbed/RecorderSim.h) and its areas share
// with its callers: the command types it knows, what it tells about itself,
// how it misbehaves, what it streams, what it observed, how it starts.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/SessionPeer.h"

namespace soltest {

inline constexpr uint16_t kSdkPort = 9999;

// Command types the simulator knows.
enum SimCommand : uint16_t {
  kSimLogin = 0x0004,
  kSimLogout = 0x0005,
  kSimKeepalive = 0x0006,
  kSimStreamData = 0x0001,
  kSimStreamAck = 0x0002,
  kSimTransfer = 0x0003,
  kSimDeviceControl = 0x0007,
  kSimGetConfig = 0x0008,
  kSimSetConfig = 0x0009,
  kSimSystemCommand = 0x000A,
  kSimExportConfig = 0x000B,
  kSimImportConfig = 0x000C,
  kSimInstallFirmware = 0x000D,
  kSimPrepareFile = 0x000F,
  kSimStreamAcks = 0x0010,
  kSimQuery11 = 0x0011,
  kSimFormat = 0x0014,
  kSimAddLog = 0x0015,
  kSimDiscovery = 0x000E,
  kSimAnnouncement = 0x7001,
  kSimRelayConnect = 0x7004,
  kSimAddressQuery = 0x7007,
  kSimRegistration = 0x7008,
  kSimStatus = 0x8006,
  kSimAddressAnswer = 0xF007,
  kSimOnlineList = 0xF009,
  kSimTransparent = 0x6001,  // the type of a transparent packet, as logged
  kSimAnswerFlag = 0x8000,
};

struct RecorderAccount {
  std::string user;
  std::string password;
};

// What the recorder tells about itself.
struct RecorderInfo {
  std::string serial = "SIM000000001";  // at most 40 bytes are sent
  std::array<uint8_t, 6> counts = {1, 0, 0, 0, 4, 0};  // counts[4] is the channel count
  uint32_t device_type = 0x00010203;
  std::string name = "SIMDVR";  // at most 16 bytes are sent
  std::array<uint8_t, 6> device_id = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
  uint8_t peer_kind = 1;  // 1 recorder, 2 viewer
};

// What the recorder's statuses report besides who it is.
struct RecorderStatus {
  uint32_t alarm_inputs = 0;  // bit i: alarm input i + 1
  uint8_t alarm_state = 0;
  std::string gprmc;          // at most 128 bytes are sent
};

// A vehicle on the move: it drives round a circle about a centre at a
// steady speed, counter-clockwise, starting due east of the centre.
struct GpsDrive {
  double latitude = 0;   // of the centre, degrees (negative south)
  double longitude = 0;  // of the centre, degrees (negative west)
  double radius_m = 500;
  double knots = 20;
};

// How the recorder misbehaves; the defaults behave.
struct RecorderSwitches {
  uint8_t refuse_reason = 0;             // not 0: refuse every login with this reason
  size_t answer_size = 0;                // not 0: command answers cut to this many bytes
  std::optional<uint16_t> answer_type;   // command answers carry this type
  bool silent = false;                   // send nothing at all (sessions are still accepted); false resumes
  std::chrono::milliseconds answer_delay{0};  // command answers go out this much later
  bool refuse_transfer = false;          // refuse every start (byte 6 of the answer 1)
};

// Sub-codes of device control (type 7).
enum SimControl : uint16_t {
  kSimStartRecord = 1,
  kSimStopRecord = 2,
  kSimPtz = 3,
  kSimGetVideoEffect = 4,
  kSimSetVideoEffect = 5,
  kSimReboot = 6,
  kSimShutdown = 7,
  kSimRestoreConfig = 8,
  kSimRestartApplication = 9,
};

// How the recorder answers one command (RecorderSim::set_reply): as it
// should, refusing (the answer's status byte 1; the recorder does not act),
// or not at all (it does not act either).
enum class ReplyMode { kAnswer, kRefuse, kSilent };
struct CommandReply {
  ReplyMode mode = ReplyMode::kAnswer;
  std::chrono::milliseconds delay{0};  // the answer goes out this much later (the action is taken at once)
  // The answer (and what follows it, a restart after a reboot's answer)
  // waits until the test lets it go (RecorderSim::let_go_answers),
  // then goes out at once or when its delay has passed; going away drops
  // it as any queued answer.
  bool held = false;
};

// A channel's recording as the start and stop commands left it.
struct RecordingState {
  bool recording = false;
  uint8_t value = 0;  // the start's value byte
  bool operator==(const RecordingState&) const = default;
};

// PTZ by command (device control, sub-code 3 with length field 5).
struct PtzRequest {
  uint8_t command = 0;
  uint8_t stop = 0;
  uint8_t channel = 0;  // 0-based
  uint8_t value = 0;
  bool operator==(const PtzRequest&) const = default;
};

// An entry the library added to the recorder's log (type 0x15).
struct LogEntry {
  std::string kind;  // at most 16 bytes
  std::string text;  // at most 256 bytes
  bool operator==(const LogEntry&) const = default;
};

// One frame of a clip to stream.
struct StreamFrame {
  std::vector<uint8_t> data;
  bool key = false;
};

// How streams misbehave; the defaults behave.
struct StreamSwitches {
  bool reorder = false;          // the packets of every two frames go out shuffled together
  uint32_t duplicate_every = 0;  // not 0: every n-th packet is sent twice
  uint32_t drop_every = 0;       // not 0: every n-th packet is not sent
  bool start_mid_gop = false;    // begin halfway between the clip's first two key frames
};

// The silence limit of a stream unless its StreamSpec sets another.
inline constexpr std::chrono::seconds kStreamSilenceLimit{10};

// What a started channel streams.
struct StreamSpec {
  std::shared_ptr<const std::vector<StreamFrame>> frames;  // null: nothing is streamed
  int fps = 25;                                // for the presentation times
  std::chrono::microseconds interval{40000};   // between two frames
  bool loop = true;                            // after the last frame the clip starts again
  size_t packet_data = 1400;                   // frame bytes per packet (more when a frame needs over 255)
  uint64_t channels = ~uint64_t{0};            // bit c: channel c (0-based) streams when started
  StreamSwitches switches;
  uint32_t seed = 1;                           // of the reordering
  // A stream whose session sent nothing (no command, no receipt) for this
  // long ends: the library went away without a stop.
  std::chrono::milliseconds silence_limit{kStreamSilenceLimit};
};

// A receipt the library sent.
struct StreamReceipt {
  uint32_t frame = 0;
  uint32_t index = 0;
  bool batch = false;  // came in a 0x10 packet (else a single type 2)
  bool operator==(const StreamReceipt&) const = default;
};

// A camera frame the library sent for PTZ.
struct PtzCommand {
  uint32_t baud = 0;
  std::vector<uint8_t> frame;
  bool operator==(const PtzCommand&) const = default;
};

// A request to prepare a record file for fetching (type 0x0F).
struct PrepareRequest {
  std::string name;                // bytes 6-261, up to the first zero
  std::array<uint8_t, 12> times{};  // start and end: year - 2000, month, day, hour, minute, second
};

// A command packet as it arrived.
struct ReceivedPacket {
  uint16_t type = 0;
  uint16_t length_field = 0;
  std::vector<uint8_t> bytes;  // the whole packet
  uint32_t session = 0;        // the simulator's handle of the session it came on
};

// A login request as the recorder understood it.
struct LoginAttempt {
  std::optional<std::string> user;      // nullopt: sent as zeros (absent)
  std::optional<std::string> password;  // likewise
  uint8_t flag = 0;
  uint8_t status = 0;  // 0 accepted, 1 refused (what the answer said)
  uint8_t reason = 0;
};

// How a simulated recorder starts (RecorderSim::Options).
struct RecorderSimOptions {
  Endpoint bind = soltest::endpoint("127.0.0.2", kSdkPort);
  std::vector<RecorderAccount> accounts = {{"admin", "12345"}};
  RecorderInfo info;
  std::string login_key = "71948065";  // 8 bytes
  size_t log_limit = 10000;            // packets kept in the log
  // When not 0, also hears broadcasts to 127.255.255.255 on this port and
  // answers discovery broadcasts with an announcement.
  uint16_t broadcast_port = 0;
  // When set, called with one line for each packet and login (on the
  // receive thread). Passwords never appear in it.
  std::function<void(const std::string&)> log;
  // When set, called on the streaming thread after the last packet of
  // each frame went out (channel, frame number).
  std::function<void(uint8_t, uint32_t)> frame_sent;
  // The local folder that the recorder's share serves (its disk): where it
  // writes its exported configuration and its log, reads an imported
  // configuration and the firmware slot, and what a format empties. Empty:
  // the recorder has no disk (those commands are answered and touch no
  // file; an import or upgrade is refused).
  std::string share_folder;
  // How long a reboot or a restart of the application keeps the recorder
  // away.
  std::chrono::milliseconds restart_time{1000};
  // When not 0, the vehicle moves: every period the G-sensor record's
  // current readings take the next step of ConfigStore::gsensor_motion.
  // 0: they stay as stored.
  std::chrono::milliseconds gsensor_period{0};
};

}  // namespace soltest
