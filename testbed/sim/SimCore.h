// The simulated recorder's core: the session peer, the dispatcher that hands
// each command packet to the areas that registered for its type, the packet
// log, and the sender thread that sends answers in order of their due time
// and fires the areas' timers. What every area reads lives here too: who the
// recorder is, how it misbehaves, and when each session last spoke.
//
// One lock (mutex()) guards the core's state and every area's, so that an
// answer and the state it reports stay consistent, and the simulator's
// threads wait on one condition (changed()), notified after every command
// packet and whenever the state that a thread waits for changes.
//
// Areas register in their constructors, before start(): handlers run on the
// peer's receive thread without the lock; timers and threads run under the
// lock or take it.
//
// The core also keeps what several areas share: the configuration store
// (testbed/ConfigStore.h), the disk folder, how each command is to be
// answered (set_reply), and whether the recorder is away: going away
// (reboot, restart, shutdown) drops its queued answers, its sessions and
// everything it hears until it comes back.
#pragma once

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

#include "testbed/ConfigStore.h"
#include "testbed/SessionPeer.h"
#include "testbed/sim/SimTypes.h"
#include "testbed/sim/SimWire.h"

namespace soltest::sim {

using Clock = std::chrono::steady_clock;
using Session = SessionPeer::Session;

class SimCore {
 public:
  // Handles one command packet of a session (the whole packet, its length
  // field checked).
  using Handler = std::function<void(const Session& session, const Bytes& packet)>;
  // Handles a command packet heard as a broadcast (behind the session
  // header, which says nothing of a session).
  using BroadcastHandler = std::function<void(const Datagram& datagram, const Bytes& packet)>;
  // A timer of the sender thread: `due` says, under the lock, when it fires
  // next (nullopt: not now); `fire` runs under the lock and may release it
  // (and must hold it again when it returns).
  struct Timer {
    std::function<std::optional<Clock::time_point>()> due;
    std::function<void(std::unique_lock<std::mutex>& held)> fire;
  };

  // Guarded by mutex().
  struct State {
    RecorderInfo info;
    RecorderSwitches switches;
    std::map<uint32_t, Clock::time_point> heard;  // by session: when its last command came
    ConfigStore config;                            // the configuration records
    std::string share_folder;                      // the disk its share serves (empty: none)
    // Away (rebooting, restarting or shut down): it hears nothing, answers
    // no connect request, sends nothing, and has forgotten its sessions.
    bool down = false;
    Clock::time_point up_at{};  // when it is back (max: only power_on brings it back)
    size_t restarts = 0;        // times it went away
    bool stopping = false;
  };

  explicit SimCore(const RecorderSimOptions& options);
  ~SimCore();
  SimCore(const SimCore&) = delete;
  SimCore& operator=(const SimCore&) = delete;

  // ---- Registration (before start) ----
  // Several handlers of one type run in the order they were registered;
  // a command nobody handles is only logged.
  void handle(uint16_t type, Handler handler);
  void handle_broadcast(uint16_t type, BroadcastHandler handler);
  void add_timer(Timer timer);
  // A thread of an area, started after the peer and joined before the peer
  // closes; it returns once state().stopping is set.
  void add_thread(std::function<void()> run);

  // Binds and starts the peer and the threads; false when the address
  // cannot be bound.
  bool start();
  // Ends the threads, then closes the peer: no handler runs after this.
  void stop();

  std::mutex& mutex() const { return lock_; }
  std::condition_variable& changed() { return changed_; }
  State& state() { return state_; }  // hold mutex()
  const RecorderSimOptions& options() const { return options_; }
  SessionPeer& peer() { return *peer_; }
  const SessionPeer& peer() const { return *peer_; }

  // The state under the lock.
  RecorderInfo info() const;
  RecorderSwitches switches() const;

  // ---- Replies ----
  // How a command is to be answered: the reply set for its type and code
  // (a device-control sub-code, a configuration code), else for its type.
  CommandReply reply_for(uint16_t type, std::optional<uint16_t> code = std::nullopt) const;
  void set_reply(uint16_t type, std::optional<uint16_t> code, CommandReply reply);
  void clear_replies();

  // ---- Going away and coming back ----
  // Goes away now, for `away` (nullopt: until power_on). Hold mutex().
  void go_down(std::unique_lock<std::mutex>& held, std::optional<std::chrono::milliseconds> away);
  // Comes back now when away.
  void power_on();
  // How connect requests are answered while the recorder is there.
  void set_connect_answer(SessionPeer::ConnectAnswer answer);

  // ---- Sending ----
  // Queues a command's answer, shaped by the switches, `extra` later than
  // they say.
  void answer(const Session& session, Bytes bytes, std::chrono::milliseconds extra = {});
  // The same as the reply says: its delay later, and held until
  // let_go_answers() when it is held.
  void answer(const Session& session, Bytes bytes, const CommandReply& reply);
  // Runs an action on the sender thread under the lock once the answers
  // due before it went out (after `delay`). Silence does not hold it; going
  // away drops it.
  void after_answers(std::chrono::milliseconds delay, std::function<void(std::unique_lock<std::mutex>&)> action);
  // The same after an answer of the reply (held with it).
  void after_answers(const CommandReply& reply, std::function<void(std::unique_lock<std::mutex>&)> action);
  // Held answers waiting now; letting them and the held actions go: each
  // goes out at its due time, or at once when that has passed.
  size_t held_answers() const;
  void let_go_answers();
  // Queues a packet the switches do not shape (statuses); silence holds.
  void send_later(const Session& session, Bytes bytes, std::chrono::milliseconds delay = {});
  // Sends on a session now, counted (ignores the switches).
  bool send_packet(const Session& session, const Bytes& bytes);
  // Counts a packet an area sent by itself.
  void count_sent();

  // ---- The log ----
  std::vector<ReceivedPacket> received() const;
  size_t count(uint16_t type) const;
  std::optional<ReceivedPacket> wait_for(uint16_t type, size_t n, std::chrono::milliseconds timeout);
  size_t packets_sent() const;
  void clear_log_locked();  // hold mutex()
  // One line to Options::log, if set.
  void note(const std::string& line) const;

 private:
  struct Outgoing {
    Clock::time_point due;
    Session session;
    Bytes bytes;
    std::function<void(std::unique_lock<std::mutex>&)> action;  // instead of bytes
    bool held = false;  // waits for let_go_answers (due: max), then due at `due_once_released`
    Clock::time_point due_once_released{};
  };

  bool on_datagram(const Datagram& datagram);
  void on_broadcast(const Datagram& datagram);
  void on_command(const Session& session, const Bytes& bytes);
  void log_packet(uint16_t type, const Bytes& bytes, uint32_t session);
  void run_sender();
  void queue_locked(Outgoing out);  // hold lock_
  void come_up(std::unique_lock<std::mutex>& held);

  RecorderSimOptions options_;
  std::multimap<uint16_t, Handler> handlers_;
  std::multimap<uint16_t, BroadcastHandler> broadcast_handlers_;
  std::vector<Timer> timers_;
  std::vector<std::function<void()>> thread_bodies_;

  std::unique_ptr<SessionPeer> peer_;
  std::atomic<SessionPeer*> live_peer_{nullptr};  // set once the peer runs

  mutable std::mutex lock_;
  std::condition_variable changed_;
  State state_;
  std::deque<ReceivedPacket> log_;
  std::map<uint16_t, size_t> type_counts_;  // packets received by type
  std::deque<Outgoing> outgoing_;           // ordered by due time
  size_t sent_ = 0;
  std::map<std::pair<uint16_t, int32_t>, CommandReply> replies_;  // by type and code (-1: any)
  SessionPeer::ConnectAnswer connect_answer_ = SessionPeer::ConnectAnswer::kAccept;
  std::vector<std::thread> threads_;  // the sender first
};

}  // namespace soltest::sim
