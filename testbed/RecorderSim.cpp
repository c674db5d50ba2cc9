#include "testbed/RecorderSim.h"

#include <nettle/des.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace soltest {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr size_t kHeader = 6;
constexpr size_t kTextBlock = 64;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t le32(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24); }

constexpr size_t kStreamHeader = 24;
constexpr size_t kMaxPacketData = 2032 - kStreamHeader;  // one session chunk
constexpr size_t kMaxPacketsPerFrame = 255;
constexpr uint8_t kTransferStart = 1;
constexpr uint8_t kTransferStop = 2;

// A packet of `size` bytes with the header filled and the rest zero.
Bytes packet(uint16_t type, size_t size) { return command_packet(type, Bytes(size - kHeader, 0)); }

void put_text(Bytes& b, size_t at, const std::string& text, size_t max) {
  std::memcpy(b.data() + at, text.data(), std::min(text.size(), max));
}

}  // namespace

std::unique_ptr<RecorderSim> RecorderSim::start(const Options& options) {
  if (options.login_key.size() != 8) return nullptr;
  std::unique_ptr<RecorderSim> sim(new RecorderSim);
  sim->options_ = options;
  sim->accounts_ = options.accounts;
  sim->info_ = options.info;
  SessionPeer::Options peer;
  peer.bind = options.bind;
  peer.broadcast_port = options.broadcast_port;
  RecorderSim* self = sim.get();
  peer.receiver = [self](const Datagram& d) { return self->on_datagram(d); };
  sim->peer_ = SessionPeer::start(peer);
  if (!sim->peer_) return nullptr;
  sim->live_peer_.store(sim->peer_.get());
  sim->sender_ = std::thread([self] { self->run_sender(); });
  sim->streamer_ = std::thread([self] { self->run_streamer(); });
  return sim;
}

RecorderSim::~RecorderSim() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (sender_.joinable()) sender_.join();
  if (streamer_.joinable()) streamer_.join();
  peer_.reset();  // no handler runs after this
}

// ---- Configuration ----------------------------------------------------------------

void RecorderSim::set_accounts(std::vector<RecorderAccount> accounts) {
  std::lock_guard<std::mutex> guard(lock_);
  accounts_ = std::move(accounts);
}

void RecorderSim::set_info(const RecorderInfo& info) {
  std::lock_guard<std::mutex> guard(lock_);
  info_ = info;
}

RecorderInfo RecorderSim::info() const {
  std::lock_guard<std::mutex> guard(lock_);
  return info_;
}

void RecorderSim::set_switches(const RecorderSwitches& switches) {
  std::lock_guard<std::mutex> guard(lock_);
  switches_ = switches;
}

RecorderSwitches RecorderSim::switches() const {
  std::lock_guard<std::mutex> guard(lock_);
  return switches_;
}

void RecorderSim::set_connect_answer(SessionPeer::ConnectAnswer answer) { peer_->set_connect_answer(answer); }

void RecorderSim::set_status(const RecorderStatus& status) {
  std::lock_guard<std::mutex> guard(lock_);
  status_ = status;
}

void RecorderSim::set_status_period(std::chrono::milliseconds period) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    status_period_ = period;
    status_due_ = Clock::now();
  }
  changed_.notify_all();
}

void RecorderSim::set_announce(bool announce) {
  std::lock_guard<std::mutex> guard(lock_);
  announce_ = announce;
}

void RecorderSim::set_query11_answers(size_t count, std::chrono::milliseconds gap) {
  std::lock_guard<std::mutex> guard(lock_);
  query11_answers_ = count;
  query11_gap_ = gap;
}

void RecorderSim::set_stream(const StreamSpec& spec) {
  std::lock_guard<std::mutex> guard(lock_);
  stream_spec_ = spec;
  shuffle_state_ = spec.seed != 0 ? spec.seed : 1;
}

void RecorderSim::hold_streams(bool held) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    streams_held_ = held;
  }
  changed_.notify_all();
}

// ---- Observation --------------------------------------------------------------------

std::vector<ReceivedPacket> RecorderSim::received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return {log_.begin(), log_.end()};
}

size_t RecorderSim::count(uint16_t type) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = type_counts_.find(type);
  return it == type_counts_.end() ? 0 : it->second;
}

std::optional<ReceivedPacket> RecorderSim::wait_for(uint16_t type, size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> held(lock_);
  const bool arrived = changed_.wait_for(held, timeout, [&] {
    auto it = type_counts_.find(type);
    return it != type_counts_.end() && it->second >= n;
  });
  if (!arrived) return std::nullopt;
  size_t seen = type_counts_[type];
  for (auto it = log_.rbegin(); it != log_.rend(); ++it) {
    if (it->type != type) continue;
    if (seen-- == n) return *it;
  }
  return std::nullopt;  // dropped from the log
}

std::vector<LoginAttempt> RecorderSim::logins() const {
  std::lock_guard<std::mutex> guard(lock_);
  return logins_;
}

size_t RecorderSim::packets_sent() const {
  std::lock_guard<std::mutex> guard(lock_);
  return sent_;
}

std::vector<StreamReceipt> RecorderSim::receipts() const {
  std::lock_guard<std::mutex> guard(lock_);
  return receipts_;
}

size_t RecorderSim::receipt_batches() const {
  std::lock_guard<std::mutex> guard(lock_);
  return receipt_batches_;
}

std::vector<PtzCommand> RecorderSim::ptz_commands() const {
  std::lock_guard<std::mutex> guard(lock_);
  return ptz_;
}

bool RecorderSim::wait_streams_ended(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> held(lock_);
  return changed_.wait_for(held, timeout, [&] { return streams_.empty(); });
}

void RecorderSim::clear_log() {
  std::lock_guard<std::mutex> guard(lock_);
  log_.clear();
  type_counts_.clear();
  logins_.clear();
}

// ---- Packets ----------------------------------------------------------------------------

Bytes RecorderSim::login_accepted(const RecorderInfo& info) {
  Bytes b = packet(kSimLogin | kSimAnswerFlag, 80);
  put_text(b, 8, info.serial, 40);  // byte 48 stays 0
  std::copy(info.counts.begin(), info.counts.end(), b.begin() + 49);
  put32(b, 55, info.device_type);
  put_text(b, 64, info.name, 16);
  return b;
}

Bytes RecorderSim::login_refused(uint8_t reason) {
  Bytes b = packet(kSimLogin | kSimAnswerFlag, 8);
  b[6] = 1;
  b[7] = reason;
  return b;
}

Bytes RecorderSim::status_packet(const RecorderInfo& info, const RecorderStatus& status) {
  Bytes b = packet(kSimStatus, 256);
  put32(b, 6, status.alarm_inputs);
  b[10] = status.alarm_state;
  b[11] = info.peer_kind;
  put_text(b, 14, status.gprmc, 128);
  std::copy(info.device_id.begin(), info.device_id.end(), b.begin() + 142);
  put_text(b, 148, info.name, 16);
  return b;
}

Bytes RecorderSim::announcement(const RecorderInfo& info) {
  Bytes b = packet(kSimAnnouncement, 34);
  std::copy(info.device_id.begin(), info.device_id.end(), b.begin() + 12);
  put_text(b, 18, info.name, 16);
  return b;
}

Bytes RecorderSim::stream_packet(uint8_t index, uint8_t count, uint32_t frame, bool key, uint8_t channel, int64_t pts,
                                 const uint8_t* data, size_t size) {
  Bytes b = packet(kSimStreamData, kStreamHeader + size);
  b[6] = index;
  b[7] = count;
  put32(b, 8, frame);
  b[12] = key ? 1 : 0;
  b[13] = channel;
  put32(b, 16, static_cast<uint32_t>(pts));
  put32(b, 20, static_cast<uint32_t>(static_cast<uint64_t>(pts) >> 32));
  if (size > 0) std::memcpy(b.data() + kStreamHeader, data, size);
  return b;
}

Bytes RecorderSim::transfer_answer(uint8_t status, uint8_t channel) {
  Bytes b = packet(kSimTransfer | kSimAnswerFlag, 8);
  b[6] = status;
  b[7] = channel;
  return b;
}

Bytes RecorderSim::registration(const std::vector<std::array<uint8_t, 6>>& ids) {
  Bytes b = packet(kSimRegistration, 8 + 6 * ids.size());
  put16(b, 6, static_cast<uint16_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) std::copy(ids[i].begin(), ids[i].end(), b.begin() + 8 + 6 * i);
  return b;
}

Bytes RecorderSim::address_query(const std::array<uint8_t, 6>& id) {
  Bytes b = packet(kSimAddressQuery, 12);
  std::copy(id.begin(), id.end(), b.begin() + 6);
  return b;
}

Bytes RecorderSim::relay_connect(uint32_t own_session, const std::array<uint8_t, 6>& id) {
  Bytes b = packet(kSimRelayConnect, 22);
  put32(b, 12, own_session);
  std::copy(id.begin(), id.end(), b.begin() + 16);
  return b;
}

Bytes RecorderSim::transparent(uint32_t source, uint32_t destination, const Bytes& inner) {
  Bytes b = {'q', 'T', 0xFF, 0xFF};
  b.resize(18);
  put16(b, 4, kSimTransparent);
  put32(b, 6, source);
  put32(b, 10, destination);
  put32(b, 14, static_cast<uint32_t>(inner.size()));
  b.insert(b.end(), inner.begin(), inner.end());
  return b;
}

bool RecorderSim::send_packet(const SessionPeer::Session& session, const Bytes& bytes) {
  if (!peer_->send_data(session, bytes)) return false;
  std::lock_guard<std::mutex> guard(lock_);
  ++sent_;
  return true;
}

std::optional<SessionPeer::Session> RecorderSim::connect_to(Endpoint library, std::chrono::milliseconds timeout) {
  return peer_->connect(library, timeout);
}

bool RecorderSim::send_raw(Endpoint to, const Bytes& bytes) { return peer_->send(to, bytes); }

// ---- Receiving ---------------------------------------------------------------------------

bool RecorderSim::on_datagram(const Datagram& datagram) {
  const auto header = datagram.header();
  if (header && header->type == kAccept) return false;  // for connect_to, which waits for it
  if (!header || header->type != kData) return true;  // connects are answered by the peer
  SessionPeer* peer = live_peer_.load();
  if (peer == nullptr) return true;  // still starting
  if (header->receiver == 0xFFFFFFFFu) {
    on_broadcast(datagram);
    return true;
  }
  const auto session = peer->session_of(datagram);
  if (!session) return true;
  Bytes payload = datagram.payload();
  if (payload.size() > header->length) payload.resize(header->length);
  if (payload.size() >= 18 && payload[0] == 'q' && payload[1] == 'T' && payload[2] == 0xFF && payload[3] == 0xFF) {
    log_packet(kSimTransparent, payload, session->own);
    changed_.notify_all();
    return true;
  }
  if (payload.size() < kHeader || payload[0] != 'u' || payload[1] != 'b' ||
      size_t{le16(&payload[4])} + kHeader > payload.size()) {
    note("dropped a datagram that is not a whole command packet");
    return true;
  }
  on_command(*session, payload);
  return true;
}

void RecorderSim::on_broadcast(const Datagram& datagram) {
  const Bytes payload = datagram.payload();
  if (payload.size() < kHeader || payload[0] != 'u' || payload[1] != 'b' || le16(&payload[2]) != kSimDiscovery) return;
  log_packet(kSimDiscovery, payload, 0);
  RecorderInfo info;
  bool announce;
  {
    std::lock_guard<std::mutex> guard(lock_);
    info = info_;
    announce = announce_ && !switches_.silent;
  }
  // To the library's port at the address the broadcast came from.
  if (announce && peer_->send(Endpoint{datagram.from.ip, options_.bind.port}, announcement(info))) {
    std::lock_guard<std::mutex> guard(lock_);
    ++sent_;
  }
  changed_.notify_all();
}

void RecorderSim::log_packet(uint16_t type, const Bytes& bytes, uint32_t session) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    log_.push_back(ReceivedPacket{type, bytes.size() >= kHeader ? le16(&bytes[4]) : uint16_t{0}, bytes, session});
    while (log_.size() > options_.log_limit) log_.pop_front();
    ++type_counts_[type];
  }
  char line[96];
  std::snprintf(line, sizeof line, "packet type 0x%04x, %zu bytes", type, bytes.size());
  note(line);
}

void RecorderSim::on_command(const SessionPeer::Session& session, const Bytes& bytes) {
  const uint16_t type = le16(&bytes[2]);
  log_packet(type, bytes, session.own);
  {
    std::lock_guard<std::mutex> guard(lock_);
    heard_[session.own] = Clock::now();
  }
  switch (type) {
    case kSimLogin:
      on_login(session, bytes);
      break;
    case kSimTransfer:
      on_transfer(session, bytes);
      break;
    case kSimStreamAck:
      on_receipts(bytes, false);
      break;
    case kSimStreamAcks:
      on_receipts(bytes, true);
      break;
    case kSimDeviceControl:
      on_device_control(session, bytes);
      break;
    case kSimKeepalive: {
      RecorderStatus status;
      {
        std::lock_guard<std::mutex> guard(lock_);
        status = status_;
      }
      send_later(session, status_packet(info(), status));
      break;
    }
    case kSimQuery11: {
      size_t count;
      std::chrono::milliseconds gap;
      {
        std::lock_guard<std::mutex> guard(lock_);
        count = query11_answers_;
        gap = query11_gap_;
      }
      const Bytes answer = {'u', 'b', 0x11, 0x80, 1, 0, bytes.size() > 11 ? bytes[11] : uint8_t{0}};
      for (size_t i = 1; i <= count; ++i) send_later(session, answer, gap * static_cast<int64_t>(i));
      break;
    }
    case kSimLogout: {
      std::lock_guard<std::mutex> guard(lock_);
      std::erase_if(streams_, [&](const Stream& s) { return s.session.own == session.own; });
      break;  // not answered
    }
    default:
      break;  // not answered
  }
  changed_.notify_all();
}

void RecorderSim::on_transfer(const SessionPeer::Session& session, const Bytes& bytes) {
  if (bytes.size() < 8) {
    note("transfer request too short");
    return;
  }
  const uint8_t action = bytes[6];
  const uint8_t channel = bytes[7];
  uint8_t status = 1;
  {
    std::lock_guard<std::mutex> guard(lock_);
    const bool known = channel < info_.counts[4] && channel < 64;
    std::erase_if(streams_, [&](const Stream& s) { return s.session.own == session.own && s.channel == channel; });
    if (action == kTransferStop) {
      status = 2;
    } else if (action == kTransferStart && known && !switches_.refuse_transfer) {
      status = 0;
      const auto& frames = stream_spec_.frames;
      if (frames && !frames->empty() && (stream_spec_.channels >> channel) & 1) {
        Stream stream{session, channel, 0, 1, Clock::now()};
        if (stream_spec_.switches.start_mid_gop) {
          size_t first = frames->size(), second = frames->size();
          for (size_t i = 0; i < frames->size(); ++i) {
            if (!(*frames)[i].key) continue;
            if (first == frames->size()) {
              first = i;
            } else {
              second = i;
              break;
            }
          }
          stream.next = second < frames->size() ? (first + second) / 2 : frames->size() / 2;
        }
        streams_.push_back(stream);
      }
    }
  }
  note("transfer " + std::string(action == kTransferStart ? "start" : "stop") + " of channel " +
       std::to_string(channel) + (status == 1 ? " refused" : ""));
  answer(session, transfer_answer(status, channel));
}

void RecorderSim::on_receipts(const Bytes& bytes, bool batch) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!batch) {
    if (bytes.size() >= 12) receipts_.push_back({le32(&bytes[6]), bytes[10], false});
    return;
  }
  if (bytes.size() < 8) return;
  const size_t count = le16(&bytes[6]);
  for (size_t i = 0; i < count && 8 + 8 * (i + 1) <= bytes.size(); ++i) {
    receipts_.push_back({le32(&bytes[8 + 8 * i]), le32(&bytes[12 + 8 * i]), true});
  }
  ++receipt_batches_;
}

void RecorderSim::on_device_control(const SessionPeer::Session& session, const Bytes& bytes) {
  const size_t length = le16(&bytes[4]);
  if (bytes.size() < 8 || le16(&bytes[6]) != 3 || (length != 13 && length != 14)) {
    note("device control not known");
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    ptz_.push_back({le32(&bytes[8]), Bytes(bytes.begin() + 12, bytes.begin() + 6 + static_cast<long>(length))});
  }
  Bytes reply(bytes.begin(), bytes.begin() + 6 + static_cast<long>(length));
  put16(reply, 2, kSimDeviceControl | kSimAnswerFlag);
  put16(reply, 4, static_cast<uint16_t>(length + 1));
  reply.push_back(0);
  answer(session, std::move(reply));
}

std::optional<std::string> RecorderSim::decipher_text(const uint8_t* block) const {
  if (std::all_of(block, block + kTextBlock, [](uint8_t b) { return b == 0; })) return std::nullopt;
  uint8_t plain[kTextBlock];
  des_ctx ctx;
  nettle_des_set_key(&ctx, reinterpret_cast<const uint8_t*>(options_.login_key.data()));
  nettle_des_decrypt(&ctx, kTextBlock, plain, block);
  return std::string(reinterpret_cast<const char*>(plain), strnlen(reinterpret_cast<const char*>(plain), kTextBlock));
}

void RecorderSim::on_login(const SessionPeer::Session& session, const Bytes& bytes) {
  LoginAttempt attempt;
  if (bytes.size() < 135) {
    note("login request too short");
    return;
  }
  attempt.user = decipher_text(&bytes[6]);
  attempt.password = decipher_text(&bytes[70]);
  attempt.flag = bytes[134];
  RecorderInfo info;
  {
    std::lock_guard<std::mutex> guard(lock_);
    info = info_;
    const std::string user = attempt.user.value_or("");
    const std::string password = attempt.password.value_or("");
    auto account = std::find_if(accounts_.begin(), accounts_.end(),
                                [&](const RecorderAccount& a) { return a.user == user; });
    if (switches_.refuse_reason != 0) {
      attempt.reason = switches_.refuse_reason;
    } else if (account == accounts_.end()) {
      attempt.reason = 1;
    } else if (account->password != password) {
      attempt.reason = 2;
    }
    attempt.status = attempt.reason != 0 ? 1 : 0;
    logins_.push_back(attempt);
  }
  note("login of user '" + attempt.user.value_or("") + "' " +
       (attempt.status == 0 ? std::string("accepted") : "refused with reason " + std::to_string(attempt.reason)));
  answer(session, attempt.status == 0 ? login_accepted(info) : login_refused(attempt.reason));
}

// ---- Sending ---------------------------------------------------------------------------

void RecorderSim::answer(const SessionPeer::Session& session, Bytes bytes) {
  const RecorderSwitches s = switches();
  if (s.answer_type) put16(bytes, 2, *s.answer_type);
  if (s.answer_size != 0 && s.answer_size < bytes.size()) {
    bytes.resize(s.answer_size);
    if (bytes.size() >= kHeader) put16(bytes, 4, static_cast<uint16_t>(bytes.size() - kHeader));
  }
  send_later(session, std::move(bytes), s.answer_delay);
}

void RecorderSim::send_later(const SessionPeer::Session& session, Bytes bytes, std::chrono::milliseconds delay) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (switches_.silent) return;
    Outgoing out{Clock::now() + delay, session, std::move(bytes)};
    auto at = std::upper_bound(outgoing_.begin(), outgoing_.end(), out.due,
                               [](Clock::time_point due, const Outgoing& o) { return due < o.due; });
    outgoing_.insert(at, std::move(out));
  }
  changed_.notify_all();
}

void RecorderSim::run_sender() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    if (stopping_) return;
    if (status_period_.count() > 0 && Clock::now() >= status_due_) {
      // Timed statuses on every session; silence holds.
      status_due_ = Clock::now() + status_period_;
      if (!switches_.silent) {
        const Bytes status = status_packet(info_, status_);
        held.unlock();
        for (const auto& session : peer_->sessions()) send_later(session, status);
        held.lock();
      }
      continue;
    }
    const auto timer = status_period_.count() > 0 ? status_due_ : Clock::time_point::max();
    if (outgoing_.empty()) {
      if (timer == Clock::time_point::max()) {
        changed_.wait(held);
      } else {
        changed_.wait_until(held, timer);
      }
      continue;
    }
    if (Clock::now() < outgoing_.front().due) {
      changed_.wait_until(held, std::min(outgoing_.front().due, timer));
      continue;
    }
    Outgoing out = std::move(outgoing_.front());
    outgoing_.pop_front();
    held.unlock();
    const bool sent = peer_->send_data(out.session, out.bytes);
    held.lock();
    if (sent) ++sent_;
    changed_.notify_all();
  }
}

// ---- Streaming ------------------------------------------------------------------------

bool RecorderSim::next_packets(Stream& stream, std::vector<Bytes>* out, uint32_t* last_frame) {
  const auto& frames = *stream_spec_.frames;
  const StreamSwitches& sw = stream_spec_.switches;
  std::vector<Bytes> packets;
  const int wanted = sw.reorder ? 2 : 1;
  int taken = 0;
  for (; taken < wanted; ++taken) {
    if (stream.next >= frames.size()) {
      if (!stream_spec_.loop) break;
      stream.next = 0;
    }
    const StreamFrame& f = frames[stream.next++];
    const uint32_t number = stream.frame++;
    const int64_t pts = int64_t{number} * 90000 / std::max(stream_spec_.fps, 1);
    size_t chunk = std::max<size_t>(stream_spec_.packet_data, (f.data.size() + kMaxPacketsPerFrame - 1) / kMaxPacketsPerFrame);
    chunk = std::clamp<size_t>(chunk, 1, kMaxPacketData);
    const size_t count = std::max<size_t>(1, (f.data.size() + chunk - 1) / chunk);
    *last_frame = number;
    if (count > kMaxPacketsPerFrame) {
      note("a frame too large to stream was skipped");
      continue;
    }
    for (size_t i = 0; i < count; ++i) {
      const size_t at = i * chunk;
      const size_t n = std::min(chunk, f.data.size() - std::min(at, f.data.size()));
      packets.push_back(stream_packet(static_cast<uint8_t>(i), static_cast<uint8_t>(count), number, f.key,
                                      stream.channel, pts, f.data.data() + std::min(at, f.data.size()), n));
    }
  }
  if (taken == 0) return false;
  if (sw.reorder) {  // Fisher-Yates with a xorshift generator
    for (size_t i = packets.size(); i > 1; --i) {
      shuffle_state_ ^= shuffle_state_ << 13;
      shuffle_state_ ^= shuffle_state_ >> 17;
      shuffle_state_ ^= shuffle_state_ << 5;
      std::swap(packets[i - 1], packets[shuffle_state_ % i]);
    }
  }
  for (Bytes& p : packets) {
    ++packet_counter_;
    if (sw.drop_every != 0 && packet_counter_ % sw.drop_every == 0) continue;
    if (sw.duplicate_every != 0 && packet_counter_ % sw.duplicate_every == 0) out->push_back(p);
    out->push_back(std::move(p));
  }
  stream.due += stream_spec_.interval * taken;
  return true;
}

void RecorderSim::run_streamer() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    if (stopping_) return;
    if (streams_.empty() || streams_held_) {
      changed_.wait(held);
      continue;
    }
    auto it = std::min_element(streams_.begin(), streams_.end(),
                               [](const Stream& a, const Stream& b) { return a.due < b.due; });
    const auto now = Clock::now();
    if (now < it->due) {
      const auto due = it->due;  // the vector may change while this thread waits
      changed_.wait_until(held, due);
      continue;
    }
    const auto heard = heard_.find(it->session.own);
    if (heard == heard_.end() || now - heard->second > kStreamSilenceLimit) {
      note("a stream ended: its session went silent");
      streams_.erase(it);
      changed_.notify_all();
      continue;
    }
    if (now - it->due > std::chrono::seconds(1)) it->due = now;  // fell far behind: no burst
    std::vector<Bytes> packets;
    uint32_t last_frame = 0;
    if (!next_packets(*it, &packets, &last_frame)) {
      streams_.erase(it);  // the clip ended
      changed_.notify_all();
      continue;
    }
    const SessionPeer::Session session = it->session;
    const uint8_t channel = it->channel;
    const bool silent = switches_.silent;
    held.unlock();
    for (const Bytes& p : packets) {
      if (!silent) peer_->send_data(session, p);
    }
    if (options_.frame_sent) options_.frame_sent(channel, last_frame);
    held.lock();
  }
}

void RecorderSim::note(const std::string& line) const {
  if (options_.log) options_.log(line);
}

}  // namespace soltest
