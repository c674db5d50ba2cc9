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
//     the given gap apart (0 answers: not answered);
//   - system commands (type 0x0A): kept (system_commands()) and answered as
//     done; those that stop and start the file server also call the
//     file-server hook (set_file_server_hook), so that a test can stop and
//     start a real smbd serving the recorder's share;
//   - prepare a record file for fetching (type 0x0F): kept
//     (prepare_requests()) and answered ready, refused or not at all
//     (set_prepare_answer); layouts in sim/FilesArea.h;
//   - configuration records (types 8 and 9): read from and written to its
//     configuration store (testbed/ConfigStore.h: a record of every kind,
//     sensible defaults), so that a read returns what was written; layouts
//     in sim/ConfigArea.h;
//   - device control (type 7) besides PTZ frames: recording start and
//     stop, PTZ by command, video effect values, reboot, shutdown, restore
//     of the default configuration, restart of the application (sim/
//     ControlArea.h);
//   - maintenance (types 0x0B to 0x0D, 0x14, 0x15): configuration export
//     and import, firmware install, disk format and log entries, on its
//     disk, the folder its share serves (Options::share_folder;
//     sim/MaintenanceArea.h).
// Any of these commands can be told to refuse, to stay silent or to answer
// late, or only once the test lets the answer go, by type and code
// (set_reply); a keepalive only to stay silent.
// A reboot or a restart of the application takes the recorder away for
// Options::restart_time once its answer went out, a shutdown until
// power_on, restart() at once: while away it hears nothing, answers no
// connect request and sends nothing, and it forgets its sessions, so the
// library's login loses its link; once back it takes new logins.
// Streaming sends each frame of the clip as stream data packets (type 1,
// layout below) one frame interval apart, numbering frames from 1, with
// switches that reorder, duplicate and drop packets and start in the middle
// of a group of pictures. A stream whose session has sent nothing for
// its silence limit (StreamSpec::silence_limit, 10 s unless set) ends (the
// library went away without a stop).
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
//
// Inside (testbed/sim/), a core (SimCore: the peer, the packet log, the
// answers' sender thread, who the recorder is and how it misbehaves) hands
// each command packet to the areas that registered a handler for its type.
// Each area keeps its own state in a file of its own: login (LoginArea),
// live streams (LiveArea), device control (ControlArea), statuses and
// discovery (PresenceArea), files (FilesArea), configuration records
// (ConfigArea), maintenance (MaintenanceArea); the viewer's requests are
// builders (Viewer.h). The configuration store, the disk, the replies and
// whether the recorder is away are the core's, since several areas use
// them.
// The types the areas share with callers (command types, RecorderInfo, the
// switches, stream specs, the options) are in sim/SimTypes.h.
// A new group of commands is a new area registered in RecorderSim::start.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testbed/ConfigStore.h"
#include "testbed/SessionPeer.h"
#include "testbed/sim/SimTypes.h"

namespace soltest {

namespace sim {
class SimCore;
class LoginArea;
class LiveArea;
class ControlArea;
class PresenceArea;
class FilesArea;
class ConfigArea;
class MaintenanceArea;
}  // namespace sim

class RecorderSim {
 public:
  using Options = RecorderSimOptions;

  // Binds and starts; null when the address cannot be bound or the key is
  // not 8 bytes.
  static std::unique_ptr<RecorderSim> start(const Options& options);
  ~RecorderSim();
  RecorderSim(const RecorderSim&) = delete;
  RecorderSim& operator=(const RecorderSim&) = delete;

  Endpoint endpoint() const;

  // ---- Configuration (takes effect for the next packet) ----
  void set_accounts(std::vector<RecorderAccount> accounts);
  void set_info(const RecorderInfo& info);
  RecorderInfo info() const;
  void set_switches(const RecorderSwitches& switches);
  RecorderSwitches switches() const;
  // How session connect requests are answered (SessionPeer).
  void set_connect_answer(SessionPeer::ConnectAnswer answer);
  void set_status(const RecorderStatus& status);
  // From now on every status carries the vehicle's position on that drive
  // (a $GPRMC sentence of the moment, in place of the status's own); none
  // goes back to the status's sentence.
  void set_drive(std::optional<GpsDrive> drive);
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
  // Called with false for each system command that stops the file server
  // and true for each that starts it, on a thread of the simulator's own,
  // in order (null: none). Clear it before what it uses goes.
  void set_file_server_hook(std::function<void(bool start)> hook);
  // The answer to prepare requests (type 0x0F): the status byte (0 ready,
  // 1 refused; default 0), or nullopt for none.
  void set_prepare_answer(std::optional<uint8_t> status);
  // How the commands of a type (and, given, of one device-control sub-code
  // or configuration code) are answered from now on; a reply for a code
  // comes before the one for its type. clear_replies: all answered again.
  void set_reply(uint16_t type, CommandReply reply, std::optional<uint16_t> code = std::nullopt);
  void clear_replies();
  // Answers held by their reply (CommandReply::held) that wait now, and
  // letting them go.
  size_t held_answers() const;
  void let_go_answers();
  // The folder its share serves (empty: no disk).
  void set_share_folder(std::string folder);

  // ---- The configuration store ----
  ConfigStore config() const;
  void set_config(const ConfigStore& store);
  // One record by its get or set code (nullopt: none such).
  std::optional<ConfigBytes> config_record(uint16_t code, uint8_t channel = 0) const;
  // Replaces one record; false for a code or channel it does not have, or
  // bytes of the wrong size.
  bool set_config_record(uint16_t code, uint8_t channel, const ConfigBytes& bytes);
  // The vehicle moves: every period the G-sensor record's current readings
  // take the next step of ConfigStore::gsensor_motion (0: they stay as they
  // are; Options::gsensor_period at start).
  void set_gsensor_period(std::chrono::milliseconds period);

  // ---- Going away ----
  // Goes away at once (queued answers dropped, sessions forgotten) for
  // `away`, or until power_on when nullopt.
  void restart(std::optional<std::chrono::milliseconds> away);
  void power_on();
  bool down() const;
  // Times it went away.
  size_t restarts() const;

  // ---- Observation ----
  std::vector<ReceivedPacket> received() const;
  size_t count(uint16_t type) const;
  // Waits until `n` packets of the type arrived in all (counted since the
  // start or the last clear); the n-th.
  std::optional<ReceivedPacket> wait_for(uint16_t type, size_t n, std::chrono::milliseconds timeout);
  std::vector<LoginAttempt> logins() const;
  // Sessions the recorder accepted.
  std::vector<SessionPeer::Session> sessions() const;
  // Answers and statuses sent so far.
  size_t packets_sent() const;
  // Receipts received, in order, and how many each 0x10 packet brought.
  std::vector<StreamReceipt> receipts() const;
  std::vector<size_t> receipt_batches() const;
  // PTZ frames received, in order.
  std::vector<PtzCommand> ptz_commands() const;
  // System command texts and prepare requests received, in order.
  std::vector<std::string> system_commands() const;
  std::vector<PrepareRequest> prepare_requests() const;
  // PTZ requests by command, in order.
  std::vector<PtzRequest> ptz_requests() const;
  // A channel's recording and video effect values (0-based channel).
  RecordingState recording(uint8_t channel) const;
  std::array<uint8_t, 4> video_effect(uint8_t channel) const;
  // The firmware files it installed (the bytes of "update.tar" each time),
  // the disks it formatted and the log entries it was given, in order.
  std::vector<std::vector<uint8_t>> installed_firmware() const;
  std::vector<uint16_t> formatted_disks() const;
  std::vector<LogEntry> log_entries() const;
  // Waits until no channel streams (every clip that does not loop ended).
  bool wait_streams_ended(std::chrono::milliseconds timeout);
  void clear_log();

  // ---- Sending ----
  // Sends a packet on a session now (ignores the switches).
  bool send_packet(const SessionPeer::Session& session, const std::vector<uint8_t>& packet);
  // Opens a session to the library (a viewer's, or any peer's).
  std::optional<SessionPeer::Session> connect_to(Endpoint library, std::chrono::milliseconds timeout);
  // Answers a relay connect that a relay server passed on: a session to the
  // library's session `library_session` at `library`, opened with a
  // peer-ready; the recorder then serves it as any other.
  std::optional<SessionPeer::Session> peer_ready(Endpoint library, uint32_t library_session);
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
  RecorderSim();

  std::unique_ptr<sim::SimCore> core_;  // first: the areas hand it their handlers
  std::unique_ptr<sim::LoginArea> login_;
  std::unique_ptr<sim::LiveArea> live_;
  std::unique_ptr<sim::ControlArea> control_;
  std::unique_ptr<sim::PresenceArea> presence_;
  std::unique_ptr<sim::FilesArea> files_;
  std::unique_ptr<sim::ConfigArea> config_;
  std::unique_ptr<sim::MaintenanceArea> maintenance_;
};

}  // namespace soltest
