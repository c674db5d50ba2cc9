// The relay-server client: its packets, and the client against a relay
// server of the testbed (testbed/RelayPeer.h) that knows a simulated
// recorder: the exports without a server, queries, registrations, the
// keepalive, online lists, the peer-to-peer login and its relayed fallback,
// and the lost link with its reconnect. The connect works only where a test
// allows it (relay_allow_connect); the library never configures a server.
#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/LoopbackNet.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/device/DvrRecord.h"
#include "sdk/frame/SdkState.h"
#include "sdk/relay/RelayClient.h"
#include "sdk/util/TimeScale.h"
#include "sdk/util/Util.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "testbed/Patience.h"
#include "testbed/RecorderSim.h"
#include "testbed/RelayPeer.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using soltest::endpoint;
using testsupport::eventually;

constexpr int32_t kUntouched = 3;  // a last error nothing sets
constexpr char kServer[] = "127.0.0.3";
const soltest::RelayId kRecorderId = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};

// The link states and notices the exception callback got.
struct Heard {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<ServerLinkState> links;
  std::vector<Bytes> notices;

  static Heard& get() {
    static Heard h;
    return h;
  }
  static void callback(uint32_t message, int32_t, int32_t, void* data) {
    Heard& h = get();
    std::lock_guard<std::mutex> guard(h.lock);
    if (message == MSG_SERVER_LINK) {
      ServerLinkState s;
      std::memcpy(&s, data, sizeof s);
      h.links.push_back(s);
    } else if (message == MSG_SERVER_NOTICE) {
      h.notices.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + NET_DVR_NOTICE_SIZE);
    }
    h.changed.notify_all();
  }
  std::vector<int32_t> link_states() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<int32_t> out;
    for (const ServerLinkState& s : links) out.push_back(s.state);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(lock);
    links.clear();
    notices.clear();
  }
};

TEST(RelayPackets, AreLaidOutByteForByte) {
  const uint8_t ids[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  EXPECT_EQ(sol::encode_relay_registration(ids, 2),
            (Bytes{'u', 'b', 0x08, 0x70, 14, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(sol::encode_relay_registration(nullptr, 129).empty());
  const auto query = sol::encode_relay_address_query(ids[1]);
  EXPECT_EQ(Bytes(query.begin(), query.end()), (Bytes{'u', 'b', 0x07, 0x70, 6, 0, 7, 8, 9, 10, 11, 12}));

  const auto keepalive = sol::encode_relay_keepalive({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5});
  Bytes expected(256, 0);
  expected[0] = 'u';
  expected[1] = 'b';
  expected[2] = 0x06;
  expected[3] = 0x80;
  expected[4] = 250;
  expected[11] = 2;
  for (int i = 0; i < 6; ++i) expected[142 + i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(Bytes(keepalive.begin(), keepalive.end()), expected);

  const Bytes inner(1006, 0x33);
  const Bytes wrapped = sol::encode_relay_transparent(0x11223344, 0x55667788, inner.data(), inner.size());
  ASSERT_EQ(wrapped.size(), 1024u);
  EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + 18),
            (Bytes{'q', 'T', 0xFF, 0xFF, 0x01, 0x60, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xEE, 0x03, 0, 0}));
  EXPECT_EQ(Bytes(wrapped.begin() + 18, wrapped.end()), inner);
  EXPECT_TRUE(sol::encode_relay_transparent(1, 2, inner.data(), 1007).empty());
}

class Relay : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(NET_DVR_Init(), 1);
    Heard::get().clear();
    NET_DVR_SetExceptionCallBack_V30(0, 0, &Heard::callback, nullptr);
    relay = soltest::RelayPeer::start(endpoint(kServer, soltest::kSdkPort));
    ASSERT_TRUE(relay);
    soltest::RecorderSim::Options options;
    options.accounts = {{"admin", "12345"}};
    options.info.name = "BUS-9";
    options.info.device_id = kRecorderId;
    recorder = soltest::RecorderSim::start(options);
    ASSERT_TRUE(recorder);
    ASSERT_TRUE(relay->add_recorder(kRecorderId, recorder->endpoint(), 2s));
  }
  void TearDown() override {
    NET_DVR_Cleanup();
    sol::relay_allow_connect(false);
    recorder.reset();
    relay.reset();
  }

  // Configures the server and connects (the test's way in).
  void connect() {
    sol::relay_allow_connect(true);
    ASSERT_EQ(sol::relay_set_server(kServer), 0);
    ASSERT_TRUE(sol::relay_connected());
  }

  LoopbackNet net_;
  // The library's waits run at the real scale where an answer is to come
  // (far above what a loaded machine adds); tests shorten the waits that
  // nothing ends.
  std::unique_ptr<soltest::RelayPeer> relay;
  std::unique_ptr<soltest::RecorderSim> recorder;
};

TEST_F(Relay, WithoutAServerEveryOperationFailsAndNothingIsSent) {
  const uint8_t ids[3][6] = {};
  sol::set_last_error(kUntouched);
  EXPECT_EQ(NET_DVR_Add_Dvr_list(ids, 3), -1);
  EXPECT_EQ(NET_DVR_Add_Dvr_list(nullptr, 129), -1) << "the configuration test comes first";
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
  EXPECT_EQ(NET_DVR_Login_P2P(kRecorderId.data(), "admin", "12345", nullptr, 0), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_RELAY_NOT_CONNECTED);
  sol::RelayAddress where;
  EXPECT_EQ(sol::client_get_user_info(kRecorderId.data(), &where), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_RELAY_NOT_CONNECTED);

  // A configured server without the tests' connect: the connect fails at
  // once and sends nothing.
  EXPECT_EQ(sol::relay_set_server(kServer), -1);
  EXPECT_FALSE(sol::relay_connected());
  EXPECT_EQ(sol::relay_set_server(kServer), -1) << "configured already";
  EXPECT_EQ(NET_DVR_Login_P2P(kRecorderId.data(), "admin", "12345", nullptr, 0), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_RELAY_NOT_CONNECTED);
  EXPECT_EQ(relay->clients_accepted(), 0u);
  EXPECT_TRUE(relay->received().empty());
}

TEST_F(Relay, QueriesRegistrationsAndTheKeepalive) {
  connect();
  // The keepalive at once: kind 2 and the library's own id.
  const auto keepalive = relay->wait_for(sol::kRelayKeepalive, 1, 2s);
  ASSERT_TRUE(keepalive);
  const sol::DeviceId own = sol::own_device_id();
  const auto expected = sol::encode_relay_keepalive(own);
  EXPECT_EQ(keepalive->bytes, Bytes(expected.begin(), expected.end()));

  sol::RelayAddress where;
  ASSERT_EQ(sol::client_get_user_info(kRecorderId.data(), &where), 0);
  EXPECT_EQ(where.ip, soltest::ipv4("127.0.0.2"));
  EXPECT_EQ(where.port, soltest::kSdkPort);
  EXPECT_EQ(where.session, relay->recorder_session(kRecorderId));
  const uint8_t unknown[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(sol::client_get_user_info(unknown, &where), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_RELAY_ADDRESS);

  const uint8_t ids[2][6] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
  EXPECT_EQ(NET_DVR_Add_Dvr_list(ids, 2), 0);
  const auto registration = relay->wait_for(sol::kRelayRegistration, 1, 1s);
  ASSERT_TRUE(registration);
  EXPECT_EQ(registration->bytes, sol::encode_relay_registration(ids, 2));
  ASSERT_EQ(relay->registrations().size(), 1u);
  EXPECT_EQ(relay->registrations()[0][1], (soltest::RelayId{7, 8, 9, 10, 11, 12}));

  std::vector<uint8_t> many(129 * 6);
  EXPECT_EQ(NET_DVR_Add_Dvr_list(reinterpret_cast<const uint8_t(*)[6]>(many.data()), 129), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TOO_MANY_IDS);
  relay->set_registration_answer(1);
  EXPECT_EQ(NET_DVR_Add_Dvr_list(ids, 2), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT) << "refused";
  relay->set_registration_answer(std::nullopt);
  sol::set_last_error(kUntouched);
  {
    sol::ScopedTimeScale fast(0.05);  // the answer wait in 150 ms
    EXPECT_EQ(NET_DVR_Add_Dvr_list(ids, 1), -1);
  }
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT) << "no answer";
  EXPECT_TRUE(relay->wait_for(sol::kRelayRegistration, 3, 10s)) << "the unanswered one may still be on its way";
  EXPECT_EQ(relay->count(sol::kRelayRegistration), 3u) << "129 ids were never sent";

  // An answer of another type never answers a query.
  relay->set_registration_answer(0);
  ASSERT_TRUE(relay->send_to_client(Bytes{'u', 'b', 0x08, 0xF0, 1, 0, 1}));
  ASSERT_EQ(sol::client_get_user_info(kRecorderId.data(), &where), 0);
  EXPECT_EQ(where.session, relay->recorder_session(kRecorderId));
  ASSERT_TRUE(relay->send_to_client(Bytes{'u', 'b', 0x07, 0xF0, 1, 0, 1}));
  EXPECT_EQ(NET_DVR_Add_Dvr_list(ids, 2), 0);
}

TEST_F(Relay, OnlineListsReachTheCallback) {
  connect();
  ASSERT_TRUE(relay->wait_for(sol::kRelayKeepalive, 1, 2s));  // the relay knows the client's session
  const Bytes list = soltest::RelayPeer::online_list({{{1, 1, 1, 1, 1, 1}, true}, {{2, 2, 2, 2, 2, 2}, false},
                                                      {kRecorderId, true}});
  ASSERT_EQ(list.size(), 88u);
  ASSERT_TRUE(relay->send_to_client(list));
  Heard& h = Heard::get();
  std::unique_lock<std::mutex> held(h.lock);
  ASSERT_TRUE(soltest::PatientWait(h.changed, held, 10s, [&] { return !h.notices.empty(); }));
  const Bytes& notice = h.notices[0];
  EXPECT_EQ(notice[0], 3) << "the payload from byte 6: the count";
  EXPECT_EQ(Bytes(notice.begin(), notice.begin() + 82), Bytes(list.begin() + 6, list.end()));
  EXPECT_EQ(notice[58 + 16 + 6], 1) << "the third entry online";
}

TEST_F(Relay, APeerToPeerLoginTakesThePunchedSession) {
  connect();
  relay->set_relay_connect_hook([this](const soltest::RelayConnectRequest& r) {
    if (r.id == kRecorderId) recorder->peer_ready(r.requester, r.requester_session);
  });
  DvrDeviceInfo info{};
  const int32_t h = NET_DVR_Login_P2P(kRecorderId.data(), "admin", "12345", &info, 0);
  ASSERT_GT(h, 0) << NET_DVR_GetLastError();
  EXPECT_EQ(std::string(info.name, 5), "BUS-9");
  const auto r = sol::dvr_lookup(h);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->kind, sol::kKindPeer);
  EXPECT_FALSE(r->relayed);
  EXPECT_EQ(r->ip, soltest::ipv4("127.0.0.2"));
  EXPECT_EQ(relay->count(sol::kRelayConnectType), 1u);
  EXPECT_EQ(relay->count(soltest::RelayPeer::kTransparentType), 0u) << "the login went the direct way";
  ASSERT_EQ(recorder->logins().size(), 1u);
  EXPECT_EQ(NET_DVR_Logout(h), 1);
}

TEST_F(Relay, WithoutAPeerReadyTheLoginIsRelayed) {
  connect();
  // No peer-ready comes: after the relayed connect's wait (5 s) the login
  // runs through the server, wrapped in transparent packets both ways.
  const int32_t h = NET_DVR_Login_P2P(kRecorderId.data(), "admin", "12345", nullptr, 0);
  ASSERT_GT(h, 0) << NET_DVR_GetLastError();
  const auto r = sol::dvr_lookup(h);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->relayed);
  EXPECT_EQ(r->kind, sol::kKindRelayed);
  ASSERT_TRUE(relay->client());
  EXPECT_EQ(r->own_server_session, relay->client()->own) << "the library's own address, asked for with its id";
  EXPECT_EQ(r->dvr_session_on_server, relay->recorder_session(kRecorderId));
  EXPECT_EQ(relay->count(sol::kRelayAddressQuery), 3u) << "the recorder twice, the library once";
  // The record's first keepalive and its login went wrapped.
  size_t logins = 0;
  for (const soltest::RelayPacket& p : relay->received()) {
    if (p.type == soltest::RelayPeer::kTransparentType && p.bytes.size() > 20 && p.bytes[18 + 2] == 4) ++logins;
  }
  EXPECT_EQ(logins, 1u);
  ASSERT_EQ(recorder->logins().size(), 1u);
  EXPECT_EQ(recorder->logins()[0].user, "admin");

  // Commands of a relayed record go wrapped (up to 1024 bytes in all).
  const Bytes longest(1006, 0x5A);
  EXPECT_EQ(sol::dvr_send_cmd(*r, longest.data(), longest.size()), 1024);
  sol::set_last_error(kUntouched);
  EXPECT_EQ(sol::dvr_send_cmd(*r, longest.data(), 1007), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_GENERAL);

  // Forwarded packets for no relayed record are dropped: every buffer comes
  // back (the relay client's input thread and the record's receive thread
  // hold one each).
  ASSERT_TRUE(relay->send_to_client(std::vector<uint8_t>{'q', 'T', 0xFF, 0xFF, 0x01, 0x60, 1, 0, 0, 0, 2, 0, 0, 0,
                                                          0, 0, 0, 0}));
  EXPECT_EQ(NET_DVR_Logout(h), 1);
  EXPECT_TRUE(eventually([] { return sol::packet_pool()->free_count() == sol::kPacketBufferCount - 1; }));
}

TEST_F(Relay, ALostLinkIsReportedAndConnectedAgain) {
  // The liveness five times faster (6 s, keepalives every 600 ms: the link
  // is not lost while the server answers, however busy the machine).
  sol::ScopedTimeScale fast(0.2);
  // Configured while the connect still fails; the message thread connects
  // once it works and reports the link.
  sol::relay_client_start();
  EXPECT_EQ(sol::relay_set_server(kServer), -1);
  sol::relay_allow_connect(true);
  Heard& h = Heard::get();
  ASSERT_TRUE(eventually([&] { return h.link_states() == std::vector<int32_t>{1}; }));
  {
    std::lock_guard<std::mutex> guard(h.lock);
    EXPECT_STREQ(h.links[0].serverName, kServer);
  }
  // 30 reads without a packet from the server (scaled: 6 s) lose the
  // link; the reconnect waits until the server answers again.
  relay->set_silent(true);
  ASSERT_TRUE(eventually([&] { return h.link_states() == std::vector<int32_t>{1, 0}; }));
  EXPECT_FALSE(sol::relay_connected());
  relay->set_silent(false);
  ASSERT_TRUE(eventually([&] { return h.link_states() == std::vector<int32_t>{1, 0, 1}; }));
  EXPECT_TRUE(sol::relay_connected());
  EXPECT_EQ(relay->clients_accepted(), 2u);

  // The library's stop ends the client and forgets the server.
  ASSERT_EQ(NET_DVR_Cleanup(), 1);
  EXPECT_FALSE(sol::relay_connected());
  ASSERT_EQ(NET_DVR_Init(), 1);
  sol::set_last_error(kUntouched);
  const uint8_t ids[1][6] = {};
  EXPECT_EQ(NET_DVR_Add_Dvr_list(ids, 1), -1);
  EXPECT_EQ(NET_DVR_GetLastError(), kUntouched);
}

}  // namespace
