// The session layer against the test peer: connecting, accepting, sending
// in pieces, receiving, broadcasting, the raw-packet handler and the
// datagrams it must drop.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sdk/LoopbackNet.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/util/TimeScale.h"
#include "testbed/Patience.h"
#include "testbed/SessionPeer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using soltest::Datagram;
using soltest::endpoint;
using soltest::SessionPeer;
using sol::SessionHandle;

constexpr uint16_t kPort = 9999;  // the SDK port
const soltest::Endpoint kLibrary = endpoint("127.0.0.1", kPort);

using Bytes = std::vector<uint8_t>;

Bytes pattern(size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + 3);
  return out;
}

// What the raw-packet handler was given.
struct RawCalls {
  std::mutex lock;
  std::condition_variable arrived;
  std::vector<std::pair<Bytes, sol::NetAddress>> calls;
  bool null_context = true;

  // The call at the index, waiting for it (time that counts,
  // testbed/Patience.h).
  std::optional<std::pair<Bytes, sol::NetAddress>> wait_next(size_t index) {
    std::unique_lock<std::mutex> held(lock);
    if (!soltest::PatientWait(arrived, held, 10s, [&] { return calls.size() > index; })) return std::nullopt;
    return calls[index];
  }
  size_t count() {
    std::lock_guard<std::mutex> guard(lock);
    return calls.size();
  }
};
RawCalls* g_raw = nullptr;

int record_raw(void* context, const uint8_t* data, int length, const sol::NetAddress* from) {
  std::lock_guard<std::mutex> guard(g_raw->lock);
  g_raw->null_context = g_raw->null_context && context == nullptr;
  g_raw->calls.emplace_back(Bytes(data, data + length), *from);
  g_raw->arrived.notify_all();
  return 0;
}

struct Sessions : testing::Test {
  LoopbackNet net;
  RawCalls raw;
  // A recorder on 127.0.0.2 at the SDK port that also hears broadcasts.
  std::unique_ptr<SessionPeer> peer;

  void SetUp() override {
    ASSERT_EQ(sol::transport_init(kPort), 0);
    g_raw = &raw;
    sol::session_setRawCallback(record_raw);
    SessionPeer::Options options;
    options.bind = endpoint("127.0.0.2", kPort);
    options.broadcast_port = kPort;
    peer = SessionPeer::start(options);
    ASSERT_TRUE(peer);
  }

  void TearDown() override {
    sol::transport_term();
    peer.reset();
    g_raw = nullptr;
  }

  sol::NetAddress peer_address() const { return to_net(peer->endpoint()); }

  // Opens a session to the peer: the library's handle and the peer's side.
  std::pair<SessionHandle, SessionPeer::Session> open() {
    const SessionHandle h = sol::session_connect(peer_address());
    auto side = peer->session_for(h);
    EXPECT_NE(h, sol::kNoSession);
    EXPECT_TRUE(side);
    // The request stays in the peer's inbox; take it out. The peer answers
    // before it files the request, so it may still be on its way there.
    EXPECT_TRUE(peer->take([&](const Datagram& d) { return d.header() && d.header()->sender == h; }, 2s));
    return {h, side.value_or(SessionPeer::Session{})};
  }

  // The next chunk of a session, waiting for it: receives of 200 ms again
  // until one gives a chunk or ten seconds (time that counts,
  // testbed/Patience.h) have gone.
  Bytes receive(SessionHandle h, size_t size = 4096) {
    Bytes buffer(size);
    soltest::PatientDeadline deadline(10s);
    int n;
    while ((n = sol::session_recv(h, buffer.data(), buffer.size(), 200)) < 0 && !deadline.Passed()) {
    }
    buffer.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return n < 0 ? Bytes{0xEE, 0xEE} : buffer;
  }

  // A new session that a peer opened, expected to come: session_listen's
  // waits of one second again until one gives a session or twenty seconds
  // (time that counts) have gone.
  static int listen(sol::NewSession* fresh) {
    soltest::PatientDeadline deadline(20s);
    int result;
    while ((result = sol::session_listen(fresh)) != 0 && !deadline.Passed()) {
    }
    return result;
  }
};

bool is_accept_for(const Datagram& d, uint32_t receiver) {
  auto h = d.header();
  return h && h->type == soltest::kAccept && h->receiver == receiver;
}

// ---- Connecting ----------------------------------------------------------------------

TEST_F(Sessions, ConnectToASilentPeerTimesOutAndLeavesNoSession) {
  sol::ScopedTimeScale fast(0.01);
  peer->set_connect_answer(SessionPeer::ConnectAnswer::kIgnore);
  const auto start = Clock::now();
  EXPECT_EQ(sol::session_connect(peer_address()), sol::kNoSession);
  EXPECT_GE(Clock::now() - start, sol::scaled(sol::kConnectTimeoutMs));
  EXPECT_TRUE(sol::session_list().empty());

  auto request = peer->next(20s);
  ASSERT_TRUE(request);
  ASSERT_EQ(request->bytes.size(), 16u);
  const auto h = *request->header();
  EXPECT_EQ(h.type, soltest::kConnect);
  EXPECT_EQ(h.receiver, 0u);
  EXPECT_EQ(h.length, 0u);
  EXPECT_EQ(request->from, kLibrary);
  EXPECT_EQ(peer->pending(), 0u) << "one request only";

  // Nothing listens at all.
  EXPECT_EQ(sol::session_connect(to_net(endpoint("127.0.0.9", kPort))), sol::kNoSession);
  EXPECT_TRUE(sol::session_list().empty());
}

TEST_F(Sessions, ConnectOpensASessionThatCarriesDataBothWays) {
  auto [h, side] = open();
  sol::NetAddress info;
  ASSERT_EQ(sol::session_peerInfo(h, &info), 0);
  EXPECT_EQ(info, peer_address());

  ASSERT_EQ(sol::session_send(h, "hello", 5), 5);
  auto d = peer->take_data(side.own, 2s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->header()->sender, h);
  EXPECT_EQ(d->header()->length, 5u);
  EXPECT_EQ(d->payload(), (Bytes{'h', 'e', 'l', 'l', 'o'}));

  ASSERT_TRUE(peer->send_data(side, {1, 2, 3}));
  EXPECT_EQ(receive(h), (Bytes{1, 2, 3}));
}

TEST_F(Sessions, AcceptRules) {
  using Answer = SessionPeer::ConnectAnswer;
  struct Case {
    const char* name;
    Answer answer;
    std::chrono::milliseconds delay;
    const char* wrong_ip;  // the address of the peer's second socket
    bool opens;
    double scale;  // of the connect's time-out (3 s at 1)
  };
  // The accepts that must open a session come well within the full
  // time-out; those that must not are waited for 150 ms, and the one after
  // the time-out is held back 20 times as long.
  const Case cases[] = {
      {"accept", Answer::kAccept, 0ms, "127.0.0.4", true, 1.0},
      {"late accept within the time-out", Answer::kAccept, 100ms, "127.0.0.4", true, 1.0},
      {"accept after the time-out", Answer::kAccept, 3s, "127.0.0.4", false, 0.05},
      {"accept from another port", Answer::kFromWrongAddress, 0ms, "127.0.0.4", false, 0.05},
      {"accept from another address", Answer::kFromWrongAddress, 0ms, "127.0.0.5", false, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sol::ScopedTimeScale scale(c.scale);
    SessionPeer::Options options;
    options.bind = endpoint("127.0.0.4", kPort);
    options.wrong_address = endpoint(c.wrong_ip, 0);
    auto other = SessionPeer::start(options);
    ASSERT_TRUE(other);
    other->set_connect_answer(c.answer, c.delay);
    const SessionHandle h = sol::session_connect(to_net(other->endpoint()));
    EXPECT_EQ(h != sol::kNoSession, c.opens);
    EXPECT_EQ(sol::session_list().size(), c.opens ? 1u : 0u);
    if (h != sol::kNoSession) sol::session_close(h);
  }

  // A second accept for an open session changes nothing.
  auto [h, side] = open();
  ASSERT_TRUE(peer->send(kLibrary, soltest::session_datagram({0xABCDEF, h, 0, soltest::kAccept})));
  ASSERT_EQ(sol::session_send(h, "x", 1), 1);
  auto d = peer->take_data(side.own, 2s);
  ASSERT_TRUE(d) << "data still goes to the first accepting handle";
}

// ---- Listening ---------------------------------------------------------------------------

TEST_F(Sessions, ListenRoundTripAndRepeatedConnectRequests) {
  auto mine = peer->connect(kLibrary, 2s);
  ASSERT_TRUE(mine);
  sol::NewSession fresh;
  ASSERT_EQ(listen(&fresh), 0);
  EXPECT_EQ(fresh.session, mine->remote);
  EXPECT_EQ(fresh.ip, peer->endpoint().ip);
  EXPECT_EQ(fresh.port, kPort);
  EXPECT_EQ(mine->remote_endpoint, kLibrary);
  EXPECT_EQ(peer->pending(), 0u) << "exactly one accept";

  // The same request again: the same answer, no second session.
  ASSERT_TRUE(peer->send_connect(kLibrary, mine->own));
  auto again = peer->take([&](const Datagram& d) { return is_accept_for(d, mine->own); }, 2s);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->header()->sender, mine->remote);
  EXPECT_EQ(sol::session_list().size(), 1u);
  {
    sol::ScopedTimeScale fast(0.01);
    EXPECT_EQ(sol::session_listen(&fresh), -1) << "no second new-connection event";
  }

  // The same handle from another port is another peer.
  ASSERT_TRUE(peer->send_from_wrong_address(kLibrary, soltest::session_datagram({mine->own, 0, 0, soltest::kConnect})));
  ASSERT_EQ(listen(&fresh), 0);
  EXPECT_NE(fresh.session, mine->remote);
  EXPECT_EQ(fresh.port, peer->wrong_endpoint().port);

  // Data both ways on the first session.
  ASSERT_TRUE(peer->send_data(*mine, {5, 6}));
  EXPECT_EQ(receive(mine->remote), (Bytes{5, 6}));
  ASSERT_EQ(sol::session_send(mine->remote, "ok", 2), 2);
  auto d = peer->take_data(mine->own, 2s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->header()->sender, mine->remote);
}

TEST_F(Sessions, PeersCannotTakeTheWholeTable) {
  std::set<SessionHandle> handles;
  uint32_t next = 0x1000;
  // One host gets kPeerSessionsPerAddress sessions; requests beyond them go
  // unanswered.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(peer->send_connect(kLibrary, next++));
  for (size_t i = 0; i < sol::kPeerSessionsPerAddress; ++i) {
    sol::NewSession fresh;
    ASSERT_EQ(listen(&fresh), 0) << i;
    EXPECT_EQ(fresh.ip, peer->endpoint().ip);
    handles.insert(fresh.session);
  }
  {
    sol::ScopedTimeScale fast(0.05);
    sol::NewSession extra;
    EXPECT_EQ(sol::session_listen(&extra), -1) << "the host's share is taken";
  }

  // Hosts together get kPeerSessionLimit; each of these sends 20 requests,
  // in turn, as the device layer's listen thread takes new sessions.
  std::vector<std::unique_ptr<SessionPeer>> hosts;
  for (int host = 0; handles.size() < sol::kPeerSessionLimit; ++host) {
    SessionPeer::Options options;
    options.bind = endpoint(("127.0.1." + std::to_string(host + 1)).c_str(), kPort);
    hosts.push_back(SessionPeer::start(options));
    ASSERT_TRUE(hosts.back());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(hosts.back()->send_connect(kLibrary, next++));
    const size_t expected = std::min(sol::kPeerSessionsPerAddress, sol::kPeerSessionLimit - handles.size());
    for (size_t i = 0; i < expected; ++i) {
      sol::NewSession fresh;
      ASSERT_EQ(listen(&fresh), 0) << host << " " << i;
      handles.insert(fresh.session);
    }
  }
  EXPECT_EQ(handles.size(), sol::kPeerSessionLimit);
  EXPECT_FALSE(handles.count(sol::kNoSession) || handles.count(sol::kBroadcastSession));
  ASSERT_TRUE(hosts.back()->send_connect(kLibrary, next++));

  // The library's own connect still finds room, after every request above
  // was handled.
  const SessionHandle own = sol::session_connect(peer_address());
  EXPECT_NE(own, sol::kNoSession);
  EXPECT_FALSE(handles.count(own));
  EXPECT_EQ(sol::session_list().size(), sol::kPeerSessionLimit + 1);
  // An accept follows its new-session event, so the last ones may still be
  // on their way: count until all have come, then a little longer to see
  // one too many.
  size_t accepts = 0;
  auto count_accepts = [&] {
    auto is_accept = [](const Datagram& d) { return d.header() && d.header()->type == soltest::kAccept; };
    while (peer->take(is_accept, 0ms)) ++accepts;
    for (auto& host : hosts) {
      while (host->take(is_accept, 0ms)) ++accepts;
    }
  };
  soltest::PatientDeadline deadline(30s);
  for (count_accepts(); accepts < sol::kPeerSessionLimit && !deadline.Passed(); count_accepts()) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(accepts, sol::kPeerSessionLimit) << "every session handed out was accepted";
  std::this_thread::sleep_for(50ms);
  count_accepts();
  EXPECT_EQ(accepts, sol::kPeerSessionLimit) << "requests beyond the shares go unanswered";
}

// ---- Sending and receiving ---------------------------------------------------------------

TEST_F(Sessions, SendSplitsIntoPiecesAndEachPieceIsOneChunk) {
  auto [h, side] = open();
  const Bytes message = pattern(5000);
  ASSERT_EQ(sol::session_send(h, message.data(), message.size()), 5000);
  Bytes joined;
  for (size_t size : {2032u, 2032u, 936u}) {
    auto d = peer->take_data(side.own, 2s);
    ASSERT_TRUE(d);
    const auto hd = *d->header();
    EXPECT_EQ(hd.sender, h);
    EXPECT_EQ(hd.length, size);
    EXPECT_EQ(d->bytes.size(), 16 + size);
    EXPECT_EQ(d->bytes[15], 0);
    const Bytes piece = d->payload();
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(joined, message);

  for (size_t offset : {0u, 2032u, 4064u}) {
    const size_t size = std::min<size_t>(2032, 5000 - offset);
    ASSERT_TRUE(peer->send_data(side, Bytes(message.begin() + offset, message.begin() + offset + size)));
  }
  for (size_t offset : {0u, 2032u, 4064u}) {
    const size_t size = std::min<size_t>(2032, 5000 - offset);
    EXPECT_EQ(receive(h), Bytes(message.begin() + offset, message.begin() + offset + size)) << offset;
  }
  EXPECT_EQ(sol::session_free_chunks(), sol::kChunkCount);
}

TEST_F(Sessions, ReceiveWaitsCountPlusOneMsAndCutsAChunkLongerThanTheBuffer) {
  auto [h, side] = open();
  uint8_t buffer[64];
  const auto start = Clock::now();
  EXPECT_EQ(sol::session_recv(h, buffer, sizeof buffer, 10), -1);
  EXPECT_GE(Clock::now() - start, sol::scaled(11));

  ASSERT_TRUE(peer->send_data(side, pattern(100)));
  const Bytes sent = pattern(100);
  EXPECT_EQ(receive(h, 40), Bytes(sent.begin(), sent.begin() + 40));
  EXPECT_EQ(sol::session_recv(h, buffer, sizeof buffer, 20), -1) << "the rest is lost";
  EXPECT_EQ(sol::session_free_chunks(), sol::kChunkCount);
}

TEST_F(Sessions, TheLengthFieldDecidesWhetherADatagramIsTaken) {
  auto [h, side] = open();
  struct Case {
    size_t payload;   // bytes behind the header
    uint16_t claims;  // the length field
    bool taken;
  };
  const Case cases[] = {{10, 10, true}, {9, 10, false}, {4, 2, true}, {4, 100, false}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.payload << " bytes claiming " << c.claims);
    const Bytes payload = pattern(c.payload);
    ASSERT_TRUE(peer->send(kLibrary, soltest::session_datagram({side.own, h, c.claims, soltest::kData}, payload)));
    ASSERT_TRUE(peer->send_data(side, {0x42}));  // a marker behind it
    if (c.taken) {
      EXPECT_EQ(receive(h), Bytes(payload.begin(), payload.begin() + c.claims));
    }
    EXPECT_EQ(receive(h), Bytes{0x42});
  }
}

TEST_F(Sessions, DataIsTakenOnlyFromTheSessionsPeer) {
  auto [h, side] = open();
  SessionPeer::Options options;
  options.bind = endpoint("127.0.0.3", kPort);
  auto stranger = SessionPeer::start(options);
  ASSERT_TRUE(stranger);
  const Bytes forged = soltest::data_datagram(side.own, h, {9});
  ASSERT_TRUE(peer->send_from_wrong_address(kLibrary, forged));  // another port
  ASSERT_TRUE(stranger->send(kLibrary, forged));                // another address
  ASSERT_TRUE(peer->send_data(side, {7}));
  EXPECT_EQ(receive(h), Bytes{7});
  uint8_t buffer[8];
  EXPECT_EQ(sol::session_recv(h, buffer, sizeof buffer, 20), -1);
}

// A taker sees each payload before it is queued: what it takes never
// reaches session_recv, what it leaves does. Clearing it waits for a take
// that runs, and after that nothing is asked of it.
TEST_F(Sessions, ATakerTakesWhatItAnswersForAndClearingWaitsForItsTake) {
  auto [h, side] = open();
  struct Taker {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Bytes> taken;
    bool inside = false, release = false;
  } t;
  auto take = [](void* context, const uint8_t* payload, size_t length) {
    auto& t = *static_cast<Taker*>(context);
    if (length == 0 || payload[0] == 0x42) return false;  // left to the queue
    std::unique_lock<std::mutex> held(t.lock);
    t.taken.emplace_back(payload, payload + length);
    if (payload[0] == 0x77) {  // stays inside until released
      t.inside = true;
      t.changed.notify_all();
      t.changed.wait(held, [&] { return t.release; });
    }
    return true;
  };
  ASSERT_EQ(sol::session_setDataTaker(h, sol::SessionDataTaker{take, &t}), 0);
  ASSERT_TRUE(peer->send_data(side, {1, 2}));
  ASSERT_TRUE(peer->send_data(side, {0x42}));
  EXPECT_EQ(receive(h), Bytes{0x42}) << "the taken payload was not queued";
  {
    std::lock_guard<std::mutex> guard(t.lock);
    EXPECT_EQ(t.taken, std::vector<Bytes>{Bytes({1, 2})});
  }

  ASSERT_TRUE(peer->send_data(side, {0x77}));
  {
    std::unique_lock<std::mutex> held(t.lock);
    ASSERT_TRUE(soltest::PatientWait(t.changed, held, 10s, [&] { return t.inside; }));
  }
  std::atomic<bool> cleared{false};
  std::thread clearing([&, h = h] {
    sol::session_setDataTaker(h, sol::SessionDataTaker{});
    cleared = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(cleared) << "cleared while a take ran";
  {
    std::lock_guard<std::mutex> guard(t.lock);
    t.release = true;
  }
  t.changed.notify_all();
  clearing.join();
  ASSERT_TRUE(peer->send_data(side, {3}));
  EXPECT_EQ(receive(h), Bytes{3}) << "queued once the taker is gone";
  std::lock_guard<std::mutex> guard(t.lock);
  EXPECT_EQ(t.taken.size(), 2u);
  EXPECT_EQ(sol::session_setDataTaker(sol::kNoSession, sol::SessionDataTaker{take, &t}), -1);
}

TEST_F(Sessions, MalformedDatagramsAreDroppedWithoutAnAnswer) {
  auto [h, side] = open();
  for (const auto& c : soltest::malformed_datagrams(side.own, h)) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(peer->send(kLibrary, c.bytes));
    ASSERT_TRUE(peer->send_data(side, {0x42}));
    EXPECT_EQ(receive(h), Bytes{0x42}) << "nothing but the marker was queued";
  }
  EXPECT_EQ(raw.count(), 0u);
  // Any answer would have reached the peer before this.
  ASSERT_EQ(sol::session_send(h, "z", 1), 1);
  EXPECT_TRUE(peer->take_data(side.own, 2s));
  EXPECT_EQ(peer->pending(), 0u);
  EXPECT_EQ(sol::session_list().size(), 1u);
  EXPECT_EQ(sol::session_free_chunks(), sol::kChunkCount);
}

TEST_F(Sessions, HandlesAreCheckedOnEveryUse) {
  auto [h, side] = open();
  sol::session_close(h);
  uint8_t buffer[8];
  sol::NetAddress info;
  for (SessionHandle bad : {h, sol::kNoSession, sol::kBroadcastSession}) {
    EXPECT_EQ(sol::session_send(bad, "x", 1), -1) << bad;
    EXPECT_EQ(sol::session_recv(bad, buffer, sizeof buffer, 0), -1) << bad;
    EXPECT_EQ(sol::session_peerInfo(bad, &info), -1) << bad;
    sol::session_close(bad);  // reported, nothing else
  }
  ASSERT_TRUE(peer->send_data(side, {1}));  // for the closed session: dropped
  EXPECT_TRUE(sol::session_list().empty());
}

TEST_F(Sessions, ClosingWhileDataArrivesLosesNoChunk) {
  for (int round = 0; round < 5; ++round) {
    auto [h, side] = open();
    std::atomic<bool> stop{false};
    // Paced so that the library's socket never overflows and loses the
    // next round's accept.
    std::thread blaster([&, side = side] {
      while (!stop) {
        peer->send_data(side, pattern(300));
        std::this_thread::sleep_for(20us);
      }
    });
    std::this_thread::sleep_for(10ms);
    // A receive waiting on the session returns when it is closed.
    std::atomic<int> waited{0};
    std::thread waiter([&, h = h] {
      uint8_t buffer[8];
      while ((waited = sol::session_recv(h, buffer, sizeof buffer, 600000)) >= 0) {
      }
    });
    std::this_thread::sleep_for(10ms);
    sol::session_close(h);
    waiter.join();
    EXPECT_EQ(waited, -1);
    std::this_thread::sleep_for(10ms);
    stop = true;
    blaster.join();
  }
  // Once the receive thread has worked through the backlog, every chunk is
  // back in the pool.
  auto [h, side] = open();
  ASSERT_TRUE(peer->send_data(side, {1}));
  EXPECT_EQ(receive(h), Bytes{1});
  EXPECT_EQ(sol::session_free_chunks(), sol::kChunkCount);
}

// ---- Raw packets and broadcasts ------------------------------------------------------------

TEST_F(Sessions, AnnouncementsAndBroadcastDataReachTheRawHandler) {
  const Bytes announcement = soltest::command_packet(0x7001, pattern(28));
  ASSERT_EQ(announcement.size(), 34u);
  ASSERT_TRUE(peer->send(kLibrary, announcement));
  auto first = raw.wait_next(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, announcement) << "the whole datagram";
  EXPECT_EQ(first->second, peer_address());

  ASSERT_TRUE(peer->send(kLibrary, soltest::data_datagram(5, 0xFFFFFFFF, {1, 2, 3})));
  auto second = raw.wait_next(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->first, (Bytes{1, 2, 3})) << "the payload";
  EXPECT_TRUE(raw.null_context);
}

TEST_F(Sessions, BroadcastSendsTheHeaderedAndTheBarePayload) {
  const soltest::Endpoint broadcast = endpoint("127.255.255.255", kPort);
  auto next_broadcast = [&] { return peer->take([&](const Datagram& d) { return d.to == broadcast; }, 2s); };
  const Bytes discovery = soltest::command_packet(0x0E);
  ASSERT_EQ(discovery.size(), 6u);
  sol::session_broadcast(discovery.data(), discovery.size());

  auto headed = next_broadcast();
  ASSERT_TRUE(headed);
  ASSERT_EQ(headed->bytes.size(), 22u);
  const auto h = *headed->header();
  EXPECT_EQ(h.sender, 0xFFFFFFFFu);
  EXPECT_EQ(h.receiver, 0xFFFFFFFFu);
  EXPECT_EQ(h.length, 6u);
  EXPECT_EQ(h.type, soltest::kData);
  EXPECT_EQ(headed->payload(), discovery);
  EXPECT_EQ(headed->from, endpoint("127.0.0.1", sol::transport_broadcast_port()));
  EXPECT_GE(headed->from.port, sol::kBroadcastFirstPort);
  EXPECT_LT(headed->from.port, sol::kBroadcastFirstPort + sol::kBroadcastPortCount);
  auto bare = next_broadcast();
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->bytes, discovery);
  EXPECT_EQ(bare->from, headed->from);

  // Too long: nothing is sent, so the next broadcast is the first to arrive.
  const Bytes too_long = pattern(sol::kSessionMaxPayload + 1);
  sol::session_broadcast(too_long.data(), too_long.size());
  sol::session_broadcast("!", 1);
  auto marker = next_broadcast();
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->bytes.size(), 17u);
  auto bare_marker = next_broadcast();
  ASSERT_TRUE(bare_marker);
  EXPECT_EQ(bare_marker->bytes, Bytes{'!'});
}

// ---- Connecting through a relay server -----------------------------------------------------

struct RelayConnect : Sessions {
  // The fixture's peer plays the relay server; this one the recorder, whose
  // datagrams come from another port than the server reported (its NAT).
  std::unique_ptr<SessionPeer> recorder;
  const uint8_t id[6] = {1, 2, 3, 4, 5, 6};

  void SetUp() override {
    Sessions::SetUp();
    SessionPeer::Options options;
    options.bind = endpoint("127.0.0.3", kPort);
    recorder = SessionPeer::start(options);
    ASSERT_TRUE(recorder);
  }
};

TEST_F(RelayConnect, PunchesRequestsAndTakesThePeerReadysAddress) {
  auto [server, server_side] = open();
  std::atomic<SessionHandle> result{sol::kNoSession};
  std::thread connecting([&, server = server] {
    result = sol::session_relayConnect(id, {recorder->endpoint().ip, recorder->endpoint().port, server});
  });

  auto punch = recorder->next(20s);
  ASSERT_TRUE(punch);
  ASSERT_EQ(punch->bytes.size(), 16u);
  EXPECT_EQ(punch->header()->type, soltest::kHolePunch);
  EXPECT_EQ(punch->header()->receiver, 0u);
  const uint32_t fresh = punch->header()->sender;

  auto request = peer->take_data(server_side.own, 2s);
  ASSERT_TRUE(request);
  const Bytes expected = {'u', 'b', 0x04, 0x70, 16, 0, 0, 0, 0, 0, 0, 0,
                          static_cast<uint8_t>(fresh), static_cast<uint8_t>(fresh >> 8),
                          static_cast<uint8_t>(fresh >> 16), static_cast<uint8_t>(fresh >> 24),
                          1, 2, 3, 4, 5, 6};
  EXPECT_EQ(request->payload(), expected);

  ASSERT_TRUE(recorder->send_from_wrong_address(kLibrary, soltest::session_datagram({0x7777, fresh, 0, soltest::kPeerReady})));
  connecting.join();
  ASSERT_EQ(result, fresh);
  sol::NetAddress info;
  ASSERT_EQ(sol::session_peerInfo(fresh, &info), 0);
  EXPECT_EQ(info, to_net(recorder->wrong_endpoint()));
  ASSERT_EQ(sol::session_send(fresh, "r", 1), 1);
  auto d = recorder->take_data(0x7777, 2s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->to, recorder->wrong_endpoint());
}

TEST_F(RelayConnect, WithoutPeerReadyItTimesOutAndClosesTheSession) {
  auto [server, server_side] = open();
  sol::ScopedTimeScale fast(0.01);
  const auto start = Clock::now();
  EXPECT_EQ(sol::session_relayConnect(id, {recorder->endpoint().ip, recorder->endpoint().port, server}),
            sol::kNoSession);
  EXPECT_GE(Clock::now() - start, sol::scaled(sol::kRelayConnectTimeoutMs));
  EXPECT_EQ(sol::session_list(), std::vector<SessionHandle>{server});
  // A bad server session fails at once.
  EXPECT_EQ(sol::session_relayConnect(id, {recorder->endpoint().ip, recorder->endpoint().port, 12345}),
            sol::kNoSession);
  EXPECT_EQ(sol::session_list().size(), 1u);
}

}  // namespace
