/*
 * Runs the simulated recorder's engine: it receives datagrams, logs them, passes them to the
 * handlers registered by type, and sends answers from a queue ordered by due time. Areas register
 * handlers, timers and threads before start(), because those lists are later read without a lock.
 * Packets travel from on_datagram through on_command to the handlers, whose answers go through
 * answer or send_later into the queue that run_sender empties. One mutex guards the state, log,
 * replies and queue, and changed_ wakes the sender and the waiting callers. Going down empties the
 * queue and the sessions until a timer or power_on brings the recorder back.
 */
#include "testbed/sim/SimCore.h"

#include <algorithm>
#include <cstdio>

#include "testbed/Patience.h"

namespace soltest::sim {

namespace {

ConfigDefaults config_defaults(const RecorderSimOptions& options) {
  ConfigDefaults d;
  d.channels = options.info.counts[4];
  d.name = options.info.name;
  d.address = ipv4_text(options.bind.ip);
  return d;
}

}  // namespace

SimCore::SimCore(const RecorderSimOptions& options) : options_(options) {
  state_.info = options.info;
  state_.config = ConfigStore(config_defaults(options));
  state_.share_folder = options.share_folder;
  // Back from a reboot or restart.
  timers_.push_back(Timer{
      [this]() -> std::optional<Clock::time_point> {
        // No due time while up, or while away without an end; in the latter case only power_on
        // brings the recorder back.
        if (!state_.down || state_.up_at == Clock::time_point::max()) return std::nullopt;
        return state_.up_at;
      },
      [this](std::unique_lock<std::mutex>& held) { come_up(held); }});
}

SimCore::~SimCore() { stop(); }

// Several handlers may share a type; emplace adds to those present, and on_command runs them all.
void SimCore::handle(uint16_t type, Handler handler) { handlers_.emplace(type, std::move(handler)); }

void SimCore::handle_broadcast(uint16_t type, BroadcastHandler handler) {
  broadcast_handlers_.emplace(type, std::move(handler));
}

void SimCore::add_timer(Timer timer) { timers_.push_back(std::move(timer)); }

void SimCore::add_thread(std::function<void()> run) { thread_bodies_.push_back(std::move(run)); }

bool SimCore::start() {
  SessionPeer::Options peer;
  peer.bind = options_.bind;
  peer.broadcast_port = options_.broadcast_port;
  peer.receiver = [this](const Datagram& d) { return on_datagram(d); };
  peer_ = SessionPeer::start(peer);
  if (!peer_) return false;
  // The receiver can already be called while SessionPeer::start is running, before peer_ is
  // assigned. It therefore reads this separate pointer and ignores data until it is set.
  live_peer_.store(peer_.get());
  threads_.emplace_back([this] { run_sender(); });
  for (auto& body : thread_bodies_) threads_.emplace_back(body);
  return true;
}

// The flag is set under the lock so that the sender cannot miss it between its check and its wait.
// Threads are joined before the peer is destroyed because they use it. A second call, as from the
// destructor, finds no joinable thread and does no harm.
void SimCore::stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    state_.stopping = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  peer_.reset();  // no handler runs after this
}

RecorderInfo SimCore::info() const {
  std::lock_guard<std::mutex> guard(lock_);
  return state_.info;
}

RecorderSwitches SimCore::switches() const {
  std::lock_guard<std::mutex> guard(lock_);
  return state_.switches;
}

// ---- Receiving ---------------------------------------------------------------------------

bool SimCore::on_datagram(const Datagram& datagram) {
  const auto header = datagram.header();
  if (header && header->type == kAccept) return false;  // for connect_to, which waits for it
  if (!header || header->type != kData) return true;  // connects are answered by the peer
  SessionPeer* peer = live_peer_.load();
  if (peer == nullptr) return true;  // still starting
  // This receiver number marks a broadcast, which belongs to no session and so has to be handled
  // before the session lookup.
  if (header->receiver == 0xFFFFFFFFu) {
    on_broadcast(datagram);
    return true;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_.down) return true;  // away: hears nothing
  }
  const auto session = peer->session_of(datagram);
  if (!session) return true;
  Bytes payload = datagram.payload();
  // Drops bytes beyond the length the header declares, so that they are not logged or parsed as
  // payload.
  if (payload.size() > header->length) payload.resize(header->length);
  // These packets have a different start than command packets and would be dropped by the check
  // below. They are logged under a type of their own and reach no handler.
  if (payload.size() >= 18 && payload[0] == 'q' && payload[1] == 'T' && payload[2] == 0xFF && payload[3] == 0xFF) {
    log_packet(kSimTransparent, payload, session->own);
    changed_.notify_all();
    return true;
  }
  // The length field excludes the 6-byte header: a field of 10 needs at least 16 bytes. Surplus
  // bytes are accepted.
  if (payload.size() < kHeader || payload[0] != 'u' || payload[1] != 'b' ||
      size_t{le16(&payload[4])} + kHeader > payload.size()) {
    note("dropped a datagram that is not a whole command packet");
    return true;
  }
  on_command(*session, payload);
  return true;
}

void SimCore::on_broadcast(const Datagram& datagram) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_.down) return;
  }
  const Bytes payload = datagram.payload();
  if (payload.size() < kHeader || payload[0] != 'u' || payload[1] != 'b') return;
  const uint16_t type = le16(&payload[2]);
  const auto [first, last] = broadcast_handlers_.equal_range(type);
  if (first == last) return;  // heard, not logged
  log_packet(type, payload, 0);
  for (auto it = first; it != last; ++it) it->second(datagram, payload);
  changed_.notify_all();
}

void SimCore::on_command(const Session& session, const Bytes& bytes) {
  const uint16_t type = le16(&bytes[2]);
  // Logged before the handlers run, while the notification comes after them.
  log_packet(type, bytes, session.own);
  {
    std::lock_guard<std::mutex> guard(lock_);
    state_.heard[session.own] = Clock::now();
  }
  const auto [first, last] = handlers_.equal_range(type);
  // Handlers run without the lock, since they take it themselves through calls such as reply_for
  // and answer.
  for (auto it = first; it != last; ++it) it->second(session, bytes);  // none: not answered
  changed_.notify_all();
}

void SimCore::log_packet(uint16_t type, const Bytes& bytes, uint32_t session) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    log_.push_back(ReceivedPacket{type, bytes.size() >= kHeader ? le16(&bytes[4]) : uint16_t{0}, bytes, session});
    while (log_.size() > options_.log_limit) log_.pop_front();
    // Counts go on rising when old packets fall out of the log, so count() covers everything since
    // the last clear, not just what is still stored.
    ++type_counts_[type];
  }
  char line[96];
  std::snprintf(line, sizeof line, "packet type 0x%04x, %zu bytes", type, bytes.size());
  note(line);
}

// ---- The log ------------------------------------------------------------------------------

std::vector<ReceivedPacket> SimCore::received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return {log_.begin(), log_.end()};
}

size_t SimCore::count(uint16_t type) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = type_counts_.find(type);
  return it == type_counts_.end() ? 0 : it->second;
}

// Waits for the n-th packet of a type since the last clear, counting from 1, and returns that
// packet rather than the newest.
std::optional<ReceivedPacket> SimCore::wait_for(uint16_t type, size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> held(lock_);
  const bool arrived = soltest::PatientWait(changed_, held, timeout, [&] {
    auto it = type_counts_.find(type);
    return it != type_counts_.end() && it->second >= n;
  });
  if (!arrived) return std::nullopt;
  // The newest packet of the type has the number of the total count, so numbers fall while walking
  // back. With 5 counted and n = 4, the first match is number 5 and is passed over, and the second
  // is number 4 and is returned.
  size_t seen = type_counts_[type];
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->type != type) continue;
    if (seen-- == n) return *it;
  }
  return std::nullopt;  // dropped from the log
}

size_t SimCore::packets_sent() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sent_;
}

// Both are cleared together, because wait_for derives packet numbers from the counts and would
// pick wrong ones if they disagreed with the log.
void SimCore::clear_log_locked() {
  log_.clear();
  type_counts_.clear();
}

// go_down and come_up call this with the lock held, so the log callback must not call anything
// that takes the core's lock.
void SimCore::note(const std::string& line) const {
  if (options_.log) options_.log(line);
}

// ---- Replies ---------------------------------------------------------------------------

CommandReply SimCore::reply_for(uint16_t type, std::optional<uint16_t> code) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (code) {
    auto it = replies_.find({type, *code});
    if (it != replies_.end()) return it->second;
  }
  // A reply for the exact code wins, then the one for the whole type, then the default. The key -1
  // stands for no code and cannot clash with a 16-bit one.
  auto it = replies_.find({type, -1});
  return it == replies_.end() ? CommandReply{} : it->second;
}

void SimCore::set_reply(uint16_t type, std::optional<uint16_t> code, CommandReply reply) {
  std::lock_guard<std::mutex> guard(lock_);
  replies_[{type, code ? int32_t{*code} : -1}] = reply;
}

void SimCore::clear_replies() {
  std::lock_guard<std::mutex> guard(lock_);
  replies_.clear();
}

// ---- Going away and coming back ------------------------------------------------------------

void SimCore::go_down(std::unique_lock<std::mutex>& /*held*/, std::optional<std::chrono::milliseconds> away) {
  state_.down = true;
  ++state_.restarts;
  // Without a duration the time is max(), which the return timer treats as never due.
  state_.up_at = away ? Clock::now() + *away : Clock::time_point::max();
  // Waiting answers and actions are dropped, the held ones included, so nothing queued before the
  // outage is sent after it.
  outgoing_.clear();
  state_.heard.clear();  // streams end with their sessions
  // Under the lock (the core's before the peer's, never the other way), so
  // that coming back cannot slip in between.
  peer_->set_connect_answer(SessionPeer::ConnectAnswer::kIgnore);
  peer_->forget_sessions();
  note("going away");
  changed_.notify_all();
}

void SimCore::come_up(std::unique_lock<std::mutex>& /*held*/) {
  // The timer and power_on can both ask for the return; the second call finds the recorder up and
  // changes nothing.
  if (!state_.down) return;
  state_.down = false;
  peer_->set_connect_answer(connect_answer_);
  note("back");
  changed_.notify_all();
}

void SimCore::power_on() {
  std::unique_lock<std::mutex> held(lock_);
  come_up(held);
}

void SimCore::set_connect_answer(SessionPeer::ConnectAnswer answer) {
  std::lock_guard<std::mutex> guard(lock_);
  connect_answer_ = answer;
  // While down the peer must go on ignoring connects, so the choice is just stored and come_up
  // applies it.
  if (!state_.down) peer_->set_connect_answer(answer);
}

// ---- Sending ---------------------------------------------------------------------------

// An answer as the switches shape it: another type, cut short.
static Bytes shaped(Bytes bytes, const RecorderSwitches& s) {
  if (s.answer_type) put16(bytes, 2, *s.answer_type);
  if (s.answer_size != 0 && s.answer_size < bytes.size()) {
    bytes.resize(s.answer_size);
    // Makes the length field match the cut: an answer cut to 10 bytes gets 10 - 6 = 4. One cut
    // below 6 bytes has no complete field to rewrite.
    if (bytes.size() >= kHeader) put16(bytes, 4, static_cast<uint16_t>(bytes.size() - kHeader));
  }
  return bytes;
}

void SimCore::answer(const Session& session, Bytes bytes, std::chrono::milliseconds extra) {
  // switches() copies under the lock and releases it, which matters because send_later locks
  // again.
  const RecorderSwitches s = switches();
  send_later(session, shaped(std::move(bytes), s), s.answer_delay + extra);
}

void SimCore::answer(const Session& session, Bytes bytes, const CommandReply& reply) {
  if (!reply.held) return answer(session, std::move(bytes), reply.delay);
  const RecorderSwitches s = switches();
  bytes = shaped(std::move(bytes), s);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_.switches.silent || state_.down) return;
    // A held answer is due at max(), so it sorts behind timed ones and is not sent. Its real due
    // time is kept alongside for let_go_answers.
    queue_locked(Outgoing{Clock::time_point::max(), session, std::move(bytes), {}, true,
                          Clock::now() + s.answer_delay + reply.delay});
  }
  changed_.notify_all();
}

// Queues an action to run behind an answer given the same reply. If the answer is held, the action
// has to be held too, or it would overtake it.
void SimCore::after_answers(const CommandReply& reply, std::function<void(std::unique_lock<std::mutex>&)> action) {
  if (!reply.held) return after_answers(reply.delay, std::move(action));
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_.down) return;
    queue_locked(Outgoing{Clock::time_point::max(), Session{}, {}, std::move(action), true,
                          Clock::now() + state_.switches.answer_delay + reply.delay});
  }
  changed_.notify_all();
}

size_t SimCore::held_answers() const {
  std::lock_guard<std::mutex> guard(lock_);
  size_t n = 0;
  // Entries with an action are held as well but are not answers, so they are left out.
  for (const Outgoing& out : outgoing_) n += out.held && !out.action ? 1 : 0;
  return n;
}

void SimCore::let_go_answers() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    std::deque<Outgoing> all;
    // The queue is rebuilt because changing due times in place would break its order. A due time
    // that has already passed makes the entry go out at once.
    all.swap(outgoing_);
    for (Outgoing& out : all) {
      if (out.held) {
        out.held = false;
        out.due = out.due_once_released;
      }
      queue_locked(std::move(out));  // in order of due time, the held ones behind those due alike
    }
  }
  changed_.notify_all();
}

void SimCore::send_later(const Session& session, Bytes bytes, std::chrono::milliseconds delay) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Silence is checked when queueing, so answers already in the queue are still sent after it is
    // switched on.
    if (state_.switches.silent || state_.down) return;
    queue_locked(Outgoing{Clock::now() + delay, session, std::move(bytes), {}});
  }
  changed_.notify_all();
}

// Uses the same delay as answer, so an action queued after its answer comes due no earlier and
// runs behind it. Silence does not stop actions, only being down does.
void SimCore::after_answers(std::chrono::milliseconds delay,
                            std::function<void(std::unique_lock<std::mutex>&)> action) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (state_.down) return;
    queue_locked(Outgoing{Clock::now() + state_.switches.answer_delay + delay, Session{}, {}, std::move(action)});
  }
  changed_.notify_all();
}

void SimCore::queue_locked(Outgoing out) {
  // upper_bound places an entry behind those due at the same time: with 10, 20, 20 queued, another
  // 20 goes last, so equal times keep their order of arrival.
  auto at = std::upper_bound(outgoing_.begin(), outgoing_.end(), out.due,
                             [](Clock::time_point due, const Outgoing& o) { return due < o.due; });
  outgoing_.insert(at, std::move(out));
}

// Sends at once, past the queue and its delays. The caller must not hold the lock, which
// count_sent takes.
bool SimCore::send_packet(const Session& session, const Bytes& bytes) {
  if (!peer_->send_data(session, bytes)) return false;
  count_sent();
  return true;
}

void SimCore::count_sent() {
  std::lock_guard<std::mutex> guard(lock_);
  ++sent_;
}

void SimCore::run_sender() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    if (state_.stopping) return;
    Timer* next_timer = nullptr;
    auto timer = Clock::time_point::max();
    for (Timer& t : timers_) {
      // Evaluated with the lock held, so due functions must not lock. For equal times the timer
      // registered first wins.
      const auto due = t.due();
      if (due && *due < timer) {
        timer = *due;
        next_timer = &t;
      }
    }
    if (next_timer != nullptr && Clock::now() >= timer) {
      // The callback gets the lock and must return holding it. It also has to move or clear its
      // due time, or the loop would fire it again immediately.
      next_timer->fire(held);
      continue;
    }
    if (outgoing_.empty()) {
      if (timer == Clock::time_point::max()) {
        changed_.wait(held);
      } else {
        changed_.wait_until(held, timer);
      }
      continue;
    }
    if (Clock::now() < outgoing_.front().due) {
      // A timer may come due before the first answer, so the earlier of the two ends the wait. New
      // entries wake it sooner through changed_, and the loop then looks at everything afresh.
      const auto until = std::min(outgoing_.front().due, timer);
      if (until == Clock::time_point::max()) {
        changed_.wait(held);  // only held answers: until they are let go
      } else {
        changed_.wait_until(held, until);
      }
      continue;
    }
    // Taken out of the queue before unlocking, since other threads may change or clear the queue
    // during the send.
    Outgoing out = std::move(outgoing_.front());
    outgoing_.pop_front();
    if (out.action) {
      // Actions run with the lock held, as go_down requires, and so must not call methods that
      // lock.
      out.action(held);
      continue;
    }
    held.unlock();
    const bool sent = peer_->send_data(out.session, out.bytes);
    held.lock();
    // Counted directly because the lock is held again; count_sent would deadlock here.
    if (sent) ++sent_;
    changed_.notify_all();
  }
}

}  // namespace soltest::sim
