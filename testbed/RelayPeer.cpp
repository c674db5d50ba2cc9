/*
 * Relays packets between one current client and a list of recorders, with each received datagram
 * handled on the SessionPeer's thread. A datagram is matched to a session, classified as recorder
 * or client traffic, then wrapped for the client or logged and answered by type. Test threads read
 * copies of the state and change settings through the same mutex, and waiters are woken after a
 * packet is logged. The mutex is released before sends and before the hook runs. Handlers reach
 * the peer through an atomic pointer that is published once the peer has started.
 */
#include "testbed/RelayPeer.h"

#include <algorithm>
#include <cstring>

#include "testbed/Patience.h"

namespace soltest {
namespace {

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
void put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = static_cast<uint8_t>(x);
  v[at + 1] = static_cast<uint8_t>(x >> 8);
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// The size is that of the whole packet and must be at least 6. The length field leaves out the
// 6-byte header, so a size of 20 stores 14 at offset 4.
std::vector<uint8_t> packet(uint16_t type, size_t size) {
  std::vector<uint8_t> p(size, 0);
  p[0] = 'u';
  p[1] = 'b';
  put16(p, 2, type);
  put16(p, 4, static_cast<uint16_t>(size - 6));
  return p;
}

// The 18-byte minimum is what lets the transparent case read the fields at 10 and 14 and subtract
// 18 from the size without wrapping.
bool is_transparent(const std::vector<uint8_t>& p) {
  return p.size() >= 18 && p[0] == 'q' && p[1] == 'T' && p[2] == 0xFF && p[3] == 0xFF;
}

// A packet that ends before at + 6 yields a zeroed id instead of a read past the end.
RelayId id_at(const std::vector<uint8_t>& p, size_t at) {
  RelayId id{};
  if (p.size() >= at + id.size()) std::copy(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + 6), id.begin());
  return id;
}

}  // namespace

std::unique_ptr<RelayPeer> RelayPeer::start(Endpoint bind) {
  std::unique_ptr<RelayPeer> relay(new RelayPeer);
  SessionPeer::Options options;
  options.bind = bind;
  options.first_handle = 0x6A000001;
  // The raw pointer stays valid after the return, because moving the unique_ptr does not move the
  // relay itself.
  RelayPeer* self = relay.get();
  options.receiver = [self](const Datagram& d) { return self->on_datagram(d); };
  relay->peer_ = SessionPeer::start(options);
  if (!relay->peer_) return nullptr;
  // The peer's thread already runs by now, so handlers may be called before this store. They read
  // the atomic and not peer_, which this thread is still assigning; until the store they drop
  // data.
  relay->live_.store(relay->peer_.get());
  return relay;
}

RelayPeer::~RelayPeer() { peer_.reset(); }  // joins the peer's thread: no handler runs after this

Endpoint RelayPeer::endpoint() const { return peer_->endpoint(); }

bool RelayPeer::add_recorder(const RelayId& id, Endpoint recorder, std::chrono::milliseconds timeout) {
  // The wait runs without lock_, since on_datagram needs that mutex on the peer's thread while the
  // accept is awaited.
  const auto session = peer_->connect(recorder, timeout);
  if (!session) return false;
  std::lock_guard<std::mutex> guard(lock_);
  recorders_.push_back(Recorder{id, *session});
  return true;
}

uint32_t RelayPeer::recorder_session(const RelayId& id) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const Recorder& r : recorders_) {
    if (r.id == id) return r.session.own;
  }
  return 0;
}

std::optional<SessionPeer::Session> RelayPeer::client() const {
  std::lock_guard<std::mutex> guard(lock_);
  return client_;
}

std::optional<RelayId> RelayPeer::client_id() const {
  std::lock_guard<std::mutex> guard(lock_);
  return client_id_;
}

// Two switches are needed: the flag stops the answers to packets, while connects are answered
// inside the peer and must be turned off there. Packets are still logged while silent.
void RelayPeer::set_silent(bool silent) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    silent_ = silent;
  }
  peer_->set_connect_answer(silent ? SessionPeer::ConnectAnswer::kIgnore : SessionPeer::ConnectAnswer::kAccept);
}

void RelayPeer::set_registration_answer(std::optional<uint8_t> status) {
  std::lock_guard<std::mutex> guard(lock_);
  registration_answer_ = status;
}

void RelayPeer::set_relay_connect_hook(std::function<void(const RelayConnectRequest&)> hook) {
  std::lock_guard<std::mutex> guard(lock_);
  hook_ = std::move(hook);
}

// This goes straight to the peer and not through send_packet, so silence does not hold it back. It
// returns false until a client has sent data.
bool RelayPeer::send_to_client(const std::vector<uint8_t>& bytes) {
  const auto c = client();
  return c && peer_->send_data(*c, bytes);
}

// Entries are 8 bytes apart. With two entries the packet has 80 bytes, and the second puts its id
// at 72 and its online byte at 78.
std::vector<uint8_t> RelayPeer::online_list(const std::vector<std::pair<RelayId, bool>>& entries) {
  std::vector<uint8_t> p = packet(0xF009, 64 + 8 * entries.size());
  put16(p, 6, static_cast<uint16_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    std::copy(entries[i].first.begin(), entries[i].first.end(), p.begin() + static_cast<long>(64 + 8 * i));
    p[64 + 8 * i + 6] = entries[i].second ? 1 : 0;
  }
  return p;
}

std::vector<RelayPacket> RelayPeer::received() const {
  std::lock_guard<std::mutex> guard(lock_);
  return log_;
}

size_t RelayPeer::count(uint16_t type) const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<size_t>(std::count_if(log_.begin(), log_.end(), [&](const RelayPacket& p) { return p.type == type; }));
}

// The count runs over the whole log, so packets that came before the call count too. With 0x8006,
// 0x7008, 0x8006 logged, asking for the second 0x8006 returns the third entry at once. The first
// is n = 1; n = 0 matches nothing.
std::optional<RelayPacket> RelayPeer::wait_for(uint16_t type, size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> held(lock_);
  std::optional<RelayPacket> found;
  soltest::PatientWait(changed_, held, timeout, [&] {
    size_t seen = 0;
    for (const RelayPacket& p : log_) {
      if (p.type == type && ++seen == n) {
        found = p;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<std::vector<RelayId>> RelayPeer::registrations() const {
  std::lock_guard<std::mutex> guard(lock_);
  return registrations_;
}

// The peer lists the sessions it opened to recorders along with those it accepted, hence the
// subtraction: five sessions with two recorders give three clients.
size_t RelayPeer::clients_accepted() const {
  const auto all = peer_->sessions();
  std::lock_guard<std::mutex> guard(lock_);
  return all.size() - recorders_.size();
}

// ---- Receiving (on the peer's thread) -------------------------------------------------

bool RelayPeer::on_datagram(const Datagram& datagram) {
  // The result decides who owns the datagram: false leaves it for the peer's inbox, true consumes
  // it, so other traffic does not pile up there unread.
  const auto header = datagram.header();
  if (header && header->type == kAccept) return false;  // for add_recorder, which waits for it
  if (!header || header->type != kData) return true;
  SessionPeer* peer = live_.load();
  if (peer == nullptr) return true;  // still starting
  const auto session = peer->session_of(datagram);
  if (!session) return true;
  std::vector<uint8_t> payload = datagram.payload();
  // Bytes beyond the declared length are cut off; a payload shorter than declared is passed on as
  // it came.
  if (payload.size() > header->length) payload.resize(header->length);
  bool from_recorder = false;
  {
    // The block ends before the handlers are called because they lock the same non-recursive
    // mutex.
    std::lock_guard<std::mutex> guard(lock_);
    for (const Recorder& r : recorders_) from_recorder = from_recorder || r.session.own == session->own;
    // The current client is the non-recorder session that last sent data, so a reconnect takes
    // over with its first data and not with its accept.
    if (!from_recorder) client_ = *session;
  }
  if (from_recorder) {
    on_recorder_data(session->own, payload);
  } else {
    on_client_packet(*session, payload);
  }
  return true;
}

void RelayPeer::on_recorder_data(uint32_t recorder_session, const std::vector<uint8_t>& payload) {
  std::optional<SessionPeer::Session> to;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (silent_) return;
    to = client_;
  }
  // Recorder data that comes before a client has sent anything has nowhere to go and is dropped.
  if (!to) return;
  std::vector<uint8_t> wrapped(18 + payload.size());
  wrapped[0] = 'q';
  wrapped[1] = 'T';
  wrapped[2] = 0xFF;
  wrapped[3] = 0xFF;
  put16(wrapped, 4, kTransparentType);
  put32(wrapped, 6, recorder_session);
  put32(wrapped, 10, to->own);
  put32(wrapped, 14, static_cast<uint32_t>(payload.size()));
  std::copy(payload.begin(), payload.end(), wrapped.begin() + 18);
  live_.load()->send_data(*to, wrapped);
}

void RelayPeer::send_packet(const SessionPeer::Session& session, const std::vector<uint8_t>& bytes) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (silent_) return;
  }
  live_.load()->send_data(session, bytes);
}

// Settles the type first, then records, then answers. A plain packet may be longer than its length
// field says but not shorter: a declared length of 10 needs at least 16 bytes. Whatever fits
// neither form is dropped without being logged.
void RelayPeer::on_client_packet(const SessionPeer::Session& session, const std::vector<uint8_t>& p) {
  uint16_t type = 0;
  if (is_transparent(p)) {
    type = kTransparentType;
  } else if (p.size() >= 6 && p[0] == 'u' && p[1] == 'b' && size_t{le16(&p[4])} + 6 <= p.size()) {
    type = le16(&p[2]);
  } else {
    return;
  }
  std::function<void(const RelayConnectRequest&)> hook;
  std::optional<uint8_t> registration_answer;
  {
    // The log, the client id and the registrations change under one lock, so a thread woken by the
    // log entry also sees the state that came with it.
    std::lock_guard<std::mutex> guard(lock_);
    log_.push_back(RelayPacket{type, p, session.own});
    if (type == 0x8006 && p.size() >= 148) client_id_ = id_at(p, 142);
    if (type == 0x7008 && p.size() >= 8) {
      std::vector<RelayId> ids;
      // Both the declared count and the real size bound the loop: a 20-byte packet that claims
      // three ids yields two, as the third would end at 26.
      for (size_t i = 0; i < le16(&p[6]) && 8 + 6 * i + 6 <= p.size(); ++i) ids.push_back(id_at(p, 8 + 6 * i));
      registrations_.push_back(ids);
    }
    // The hook is copied so that it can run unlocked and call methods of this relay that take the
    // mutex.
    hook = hook_;
    registration_answer = registration_answer_;
  }
  changed_.notify_all();

  switch (type) {
    case kTransparentType: {
      const uint32_t destination = le32(&p[10]);
      // The declared inner length is capped by what is there: a 30-byte packet that declares 50
      // forwards 12 bytes.
      const size_t inner = std::min<size_t>(le32(&p[14]), p.size() - 18);
      std::optional<SessionPeer::Session> to;
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (silent_) return;
        for (const Recorder& r : recorders_) {
          if (r.session.own == destination) to = r.session;
        }
      }
      if (to) live_.load()->send_data(*to, std::vector<uint8_t>(p.begin() + 18, p.begin() + 18 + static_cast<long>(inner)));
      return;
    }
    case 0x7007: {
      const RelayId id = id_at(p, 6);
      std::optional<std::pair<Endpoint, uint32_t>> where;
      {
        std::lock_guard<std::mutex> guard(lock_);
        for (const Recorder& r : recorders_) {
          if (r.id == id) where = std::make_pair(r.session.remote_endpoint, r.session.own);
        }
        // Recorders come first; the client's own id is looked at only when none matched, and is
        // answered with the address of the asking session.
        if (!where && client_id_ && *client_id_ == id) where = std::make_pair(session.remote_endpoint, session.own);
      }
      if (!where) {
        std::vector<uint8_t> a = packet(0xF007, 7);
        a[6] = 1;
        send_packet(session, a);
        return;
      }
      std::vector<uint8_t> a = packet(0xF007, 20);
      std::memcpy(&a[8], &where->first.ip, 4);  // network order as it stands
      put32(a, 12, where->first.port);
      put32(a, 16, where->second);
      send_packet(session, a);
      return;
    }
    case 0x7008:
      // This tests for presence, not value, so a status of 0 is still sent.
      if (registration_answer) {
        std::vector<uint8_t> a = packet(0xF008, 7);
        a[6] = *registration_answer;
        send_packet(session, a);
      }
      return;
    case 0x8006:
      send_packet(session, packet(0x0006, 6));
      return;
    case 0x7004:
      if (hook && p.size() >= 22) {
        {
          // The hook does not pass through send_packet, so silence has to be checked here as well.
          std::lock_guard<std::mutex> guard(lock_);
          if (silent_) return;
        }
        hook(RelayConnectRequest{id_at(p, 16), le32(&p[12]), session.remote_endpoint});
      }
      return;
    default:
      return;
  }
}

}  // namespace soltest
