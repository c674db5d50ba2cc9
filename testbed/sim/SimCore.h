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

  // ---- Sending ----
  // Queues a command's answer, shaped by the switches.
  void answer(const Session& session, Bytes bytes);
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
  };

  bool on_datagram(const Datagram& datagram);
  void on_broadcast(const Datagram& datagram);
  void on_command(const Session& session, const Bytes& bytes);
  void log_packet(uint16_t type, const Bytes& bytes, uint32_t session);
  void run_sender();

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
  std::vector<std::thread> threads_;  // the sender first
};

}  // namespace soltest::sim
