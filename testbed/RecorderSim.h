// A simulated recorder: one instance plays one recorder, bound to its own
// loopback address and the SDK port, written from the device protocol alone
// (apart from the library, so that the two check each other). It speaks the
// session layer through SessionPeer and answers the device commands it
// knows:
//   - login (type 4): deciphers user name and password with the login key
//     and checks them against its accounts; an unknown user is refused with
//     reason 1, a wrong password with reason 2; an accepted answer carries
//     the device information (layout below);
//   - logout (type 5): recorded, never answered;
//   - keepalive (type 6): answered with a status packet (type 0x8006);
//   - start and stop transfer (type 3): answered (type 0x8003, byte 6: 0
//     started, 2 stopped, 1 refused; byte 7 the channel); a start of a
//     channel below the channel count begins streaming the clip given with
//     set_stream on that channel and session, a stop (or the logout) ends it;
//   - stream receipts (types 2 and 0x10): kept (receipts());
//   - PTZ with a camera frame (device control, type 7, sub-code 3, length
//     field 13 or 14: u32 baud rate and the 7- or 8-byte frame): kept
//     (ptz_commands()) and answered with the request as type 0x8007 and one
//     byte 0 more (length field + 1);
//   - the one-byte query (type 0x11): answered with set_query11_answers'
//     count of answers (type 0x8011, length field 1, byte 6 the value asked),
//     the given gap apart (0 answers: not answered).
// Streaming sends each frame of the clip as stream data packets (type 1,
// layout below) one frame interval apart, numbering frames from 1, with
// switches that reorder, duplicate and drop packets and start in the middle
// of a group of pictures. A stream whose session has sent nothing for
// kStreamSilenceLimit ends (the library went away without a stop).
// It also sends statuses on a timer (set_status_period) on every session it
// holds, and, given Options::broadcast_port, hears the library's discovery
// broadcast (the form behind a session header) and answers it with an
// announcement (type 0x7001, headerless) to the SDK port of the sender's
// address. With RecorderInfo::peer_kind 2 it plays a viewer instead: it
// opens a session to the library (connect_to) and sends it registrations,
// address queries, relay connects and transparent packets (send_packet with
// the builders below).
// Every command packet it receives is kept in a log (the oldest dropped
// beyond Options::log_limit); transparent packets ("qT" FF FF) are logged
// as type 0x6001 and discovery broadcasts as type 0x000E. Switches make it
// misbehave: refuse every login with a given reason, cut its answers short,
// answer with a wrong type, stay silent (statuses included) until told
// otherwise, answer late.
//
// Accepted login answer (80 bytes, little-endian): header type 0x8004,
// length field 74; byte 6 status 0; byte 7 reason 0; bytes 8-48 the serial
// text (at most 40 bytes, zero-terminated); bytes 49-54 the six count bytes
// (the fifth, byte 53, is the channel count); bytes 55-58 the device type;
// bytes 64-79 the name. A refusal is 8 bytes: status 1 and the reason.
//
// Status packet (256 bytes): header type 0x8006, length field 250; bytes
// 6-9 the alarm-input bits; byte 10 the alarm state byte; byte 11 the peer
// kind (1 a recorder, 2 a viewer); bytes 14-141 the GPS sentence
// (zero-padded); bytes 142-147 the device id; bytes 148-163 the name.
//
// Announcement (34 bytes): header type 0x7001, length field 28; bytes
// 12-17 the device id; bytes 18-33 the name.
//
// Stream data packet: header type 1, length field 18 + n; byte 6 the
// packet's index in its frame (from 0), byte 7 the frame's packet count,
// bytes 8-11 the frame number, byte 12 the key-frame flag, byte 13 the
// channel (0-based), bytes 14-15 the extra value (0), bytes 16-23 the
// presentation time in 1/90,000 s (frame number x 90,000 / fps), then n
// bytes of the frame.
//
// Times here are real milliseconds. Handlers run on the peer's receive
// thread; answers go out from a sender thread of their own, in order of
// their due time, so that a late answer never holds up the next request.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
  kSimStreamAcks = 0x0010,
  kSimQuery11 = 0x0011,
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

// How the recorder misbehaves; the defaults behave.
struct RecorderSwitches {
  uint8_t refuse_reason = 0;             // not 0: refuse every login with this reason
  size_t answer_size = 0;                // not 0: command answers cut to this many bytes
  std::optional<uint16_t> answer_type;   // command answers carry this type
  bool silent = false;                   // send nothing at all (sessions are still accepted); false resumes
  std::chrono::milliseconds answer_delay{0};  // command answers go out this much later
  bool refuse_transfer = false;          // refuse every start (byte 6 of the answer 1)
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

class RecorderSim {
 public:
  struct Options {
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
  };

  // Binds and starts; null when the address cannot be bound or the key is
  // not 8 bytes.
  static std::unique_ptr<RecorderSim> start(const Options& options);
  ~RecorderSim();
  RecorderSim(const RecorderSim&) = delete;
  RecorderSim& operator=(const RecorderSim&) = delete;

  Endpoint endpoint() const { return peer_->endpoint(); }

  // ---- Configuration (takes effect for the next packet) ----
  void set_accounts(std::vector<RecorderAccount> accounts);
  void set_info(const RecorderInfo& info);
  RecorderInfo info() const;
  void set_switches(const RecorderSwitches& switches);
  RecorderSwitches switches() const;
  // How session connect requests are answered (SessionPeer).
  void set_connect_answer(SessionPeer::ConnectAnswer answer);
  void set_status(const RecorderStatus& status);
  // Sends a status on every session every period (0: no timed statuses).
  void set_status_period(std::chrono::milliseconds period);
  // Whether discovery broadcasts are answered (they are by default).
  void set_announce(bool announce);
  // How the one-byte query (type 0x11) is answered: `count` answers, the
  // first after `gap`, each further one `gap` later (default: one at once).
  void set_query11_answers(size_t count, std::chrono::milliseconds gap);
  // What the channels started from now on stream.
  void set_stream(const StreamSpec& spec);
  // While held, started channels send nothing (they go on where they were
  // when released).
  void hold_streams(bool held);

  // ---- Observation ----
  std::vector<ReceivedPacket> received() const;
  size_t count(uint16_t type) const;
  // Waits until `n` packets of the type arrived in all (counted since the
  // start or the last clear); the n-th.
  std::optional<ReceivedPacket> wait_for(uint16_t type, size_t n, std::chrono::milliseconds timeout);
  std::vector<LoginAttempt> logins() const;
  // Sessions the recorder accepted.
  std::vector<SessionPeer::Session> sessions() const { return peer_->sessions(); }
  // Answers and statuses sent so far.
  size_t packets_sent() const;
  // Receipts received, in order, and how many 0x10 packets brought them.
  std::vector<StreamReceipt> receipts() const;
  size_t receipt_batches() const;
  // PTZ frames received, in order.
  std::vector<PtzCommand> ptz_commands() const;
  // Waits until no channel streams (every clip that does not loop ended).
  bool wait_streams_ended(std::chrono::milliseconds timeout);
  void clear_log();

  // ---- Sending ----
  // Sends a packet on a session now (ignores the switches).
  bool send_packet(const SessionPeer::Session& session, const std::vector<uint8_t>& packet);
  // Opens a session to the library (a viewer's, or any peer's).
  std::optional<SessionPeer::Session> connect_to(Endpoint library, std::chrono::milliseconds timeout);
  // Sends any bytes from the recorder's address.
  bool send_raw(Endpoint to, const std::vector<uint8_t>& bytes);

  // The packets the recorder builds.
  static std::vector<uint8_t> login_accepted(const RecorderInfo& info);
  static std::vector<uint8_t> login_refused(uint8_t reason);
  static std::vector<uint8_t> status_packet(const RecorderInfo& info, const RecorderStatus& status = {});
  static std::vector<uint8_t> announcement(const RecorderInfo& info);
  static std::vector<uint8_t> stream_packet(uint8_t index, uint8_t count, uint32_t frame, bool key, uint8_t channel,
                                            int64_t pts, const uint8_t* data, size_t size);
  static std::vector<uint8_t> transfer_answer(uint8_t status, uint8_t channel);
  // A viewer's requests.
  static std::vector<uint8_t> registration(const std::vector<std::array<uint8_t, 6>>& ids);
  static std::vector<uint8_t> address_query(const std::array<uint8_t, 6>& id);
  static std::vector<uint8_t> relay_connect(uint32_t own_session, const std::array<uint8_t, 6>& id);
  // "qT" FF FF, type 0x6001, the sessions, the inner length and the inner
  // packet.
  static std::vector<uint8_t> transparent(uint32_t source, uint32_t destination, const std::vector<uint8_t>& inner);

 private:
  struct Outgoing {
    std::chrono::steady_clock::time_point due;
    SessionPeer::Session session;
    std::vector<uint8_t> bytes;
  };

  // A channel streaming to a session.
  struct Stream {
    SessionPeer::Session session;
    uint8_t channel = 0;
    size_t next = 0;          // index of the next clip frame
    uint32_t frame = 1;       // number of the next frame
    std::chrono::steady_clock::time_point due;
  };

  RecorderSim() = default;
  void on_transfer(const SessionPeer::Session& session, const std::vector<uint8_t>& packet);
  void on_receipts(const std::vector<uint8_t>& packet, bool batch);
  void on_device_control(const SessionPeer::Session& session, const std::vector<uint8_t>& packet);
  void run_streamer();
  // The packets of the stream's next frame (two with reordering); advances
  // it. False when the clip has ended.
  bool next_packets(Stream& stream, std::vector<std::vector<uint8_t>>* out, uint32_t* last_frame);
  bool on_datagram(const Datagram& datagram);
  void on_broadcast(const Datagram& datagram);
  void log_packet(uint16_t type, const std::vector<uint8_t>& bytes, uint32_t session);
  void on_command(const SessionPeer::Session& session, const std::vector<uint8_t>& packet);
  void on_login(const SessionPeer::Session& session, const std::vector<uint8_t>& packet);
  // Queues a command's answer, shaped by the switches.
  void answer(const SessionPeer::Session& session, std::vector<uint8_t> bytes);
  // Queues a packet the switches do not shape (statuses); silence holds.
  void send_later(const SessionPeer::Session& session, std::vector<uint8_t> bytes,
                  std::chrono::milliseconds delay = {});
  void run_sender();
  void note(const std::string& line) const;
  std::optional<std::string> decipher_text(const uint8_t* block) const;

  Options options_;
  std::unique_ptr<SessionPeer> peer_;
  std::atomic<SessionPeer*> live_peer_{nullptr};  // set once the peer runs

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::vector<RecorderAccount> accounts_;
  RecorderInfo info_;
  RecorderSwitches switches_;
  RecorderStatus status_;
  std::chrono::milliseconds status_period_{0};
  std::chrono::steady_clock::time_point status_due_{};
  bool announce_ = true;
  size_t query11_answers_ = 1;
  std::chrono::milliseconds query11_gap_{0};
  std::deque<ReceivedPacket> log_;
  std::map<uint16_t, size_t> type_counts_;  // packets received by type
  std::vector<LoginAttempt> logins_;
  std::deque<Outgoing> outgoing_;  // ordered by due time
  size_t sent_ = 0;
  bool stopping_ = false;
  bool streams_held_ = false;
  std::thread sender_;

  StreamSpec stream_spec_;
  std::vector<Stream> streams_;
  std::map<uint32_t, std::chrono::steady_clock::time_point> heard_;  // by session: the last command
  std::vector<StreamReceipt> receipts_;
  size_t receipt_batches_ = 0;
  std::vector<PtzCommand> ptz_;
  uint64_t packet_counter_ = 0;  // for the drop and duplicate switches
  uint32_t shuffle_state_ = 1;
  std::thread streamer_;
};

// A stream whose session sent nothing for this long ends.
inline constexpr std::chrono::seconds kStreamSilenceLimit{10};

}  // namespace soltest
