// The command packet and login formats, the online table, the packet pool
// and the simulated recorder's own answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sdk/DvrFixture.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/frame/SdkState.h"
#include "sdk/device/DvrCommand.h"
#include "sdk/util/Des.h"
#include "testbed/SessionPeer.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// ---- Wire format -------------------------------------------------------------------

TEST(CommandPacket, HeaderTypeTableAndCompleteness) {
  uint8_t header[6];
  // Type and length both go low byte first: 0x8004 becomes 04 80, and 74 becomes 4A 00.
  sol::encode_command_header(0x8004, 74, header);
  EXPECT_EQ(Bytes(header, header + 6), (Bytes{'u', 'b', 0x04, 0x80, 74, 0}));

  struct Case {
    Bytes bytes;
    bool complete;
  };
  // A packet is whole when the six header bytes and the magic are there and the length field is
  // covered by what follows. The second row is a bare header with nothing after it, which is
  // enough.
  const Case cases[] = {
      {soltest::command_packet(6, Bytes(8)), true},
      {soltest::command_packet(5), true},
      {{'u', 'b', 6, 0, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8}, false},  // length field 9, 8 bytes
      {{'u', 'b', 6, 0, 0}, false},                           // 5 bytes
      {{'u', 'c', 6, 0, 0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(sol::command_packet_complete(c.bytes.data(), c.bytes.size()), c.complete);

  // ASSERT, because the next line dereferences the result, and a type outside the table gives a
  // null pointer.
  ASSERT_TRUE(sol::command_type_info(sol::kCmdLogin));
  EXPECT_TRUE(sol::command_type_info(sol::kCmdLogin)->answered);
  EXPECT_FALSE(sol::command_type_info(sol::kCmdLogout)->answered);
  EXPECT_FALSE(sol::command_type_info(sol::kCmdStatus)->from_library);
  EXPECT_EQ(sol::command_type_info(0x1234), nullptr);
}

TEST(CommandPacket, LoginRequestLayout) {
  sol::LoginRequest req;
  ASSERT_TRUE(sol::build_login_request("admin", nullptr, 0x7F, &req));
  // The length 128 covers the two 64-byte fields, name at 6 and password at 70. The byte at 134
  // lies beyond that count, since 6 + 128 = 134.
  EXPECT_EQ(Bytes(req.begin(), req.begin() + 6), (Bytes{'u', 'b', 4, 0, 128, 0}));
  Bytes user(req.begin() + 6, req.begin() + 70);
  // Eight DES blocks of 8 bytes make up the whole field. The name is padded with zeros before it
  // is enciphered, so the padding must come back as zeros too.
  sol::des_decrypt(sol::login_key().data(), user.data(), 8);
  Bytes expected_user(64, 0);
  std::memcpy(expected_user.data(), "admin", 5);
  EXPECT_EQ(user, expected_user);
  EXPECT_EQ(Bytes(req.begin() + 70, req.begin() + 134), Bytes(64, 0)) << "an absent password is not enciphered";
  EXPECT_EQ(req[134], 0x7F);

  // 65 characters exceed the 64-byte field. The build then fails for name and password alike,
  // instead of cutting the text.
  EXPECT_FALSE(sol::build_login_request(std::string(65, 'a').c_str(), "", 0, &req));
  EXPECT_FALSE(sol::build_login_request("", std::string(65, 'a').c_str(), 0, &req));
}

TEST(CommandPacket, LoginAnswersByLength) {
  soltest::RecorderInfo info;
  info.serial = "S1";
  info.counts = {1, 2, 3, 4, 5, 6};
  info.device_type = 0x11223344;
  info.name = "NAME";
  const Bytes full = soltest::RecorderSim::login_accepted(info);
  ASSERT_EQ(full.size(), 80u);
  using Outcome = sol::LoginAnswer::Outcome;
  struct Case {
    size_t size;
    Outcome outcome;
  };
  // The same 80-byte answer is read at several sizes; 54 and 55 are the two sides of the limit
  // between a short acceptance and a full one.
  for (const Case& c : {Case{7, Outcome::kTooShort}, Case{54, Outcome::kAcceptedShort},
                        Case{55, Outcome::kAccepted}, Case{80, Outcome::kAccepted}}) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(sol::decode_login_answer(full.data(), c.size).outcome, c.outcome);
  }
  const auto a = sol::decode_login_answer(full.data(), full.size());
  EXPECT_STREQ(a.serial, "S1");
  EXPECT_EQ(a.channel_count(), 5);
  EXPECT_EQ(a.device_type, 0x11223344u);
  EXPECT_EQ(std::string(a.name, 4), "NAME");
  // The device type starts at offset 55 with its low byte first, so 57 bytes bring only 44 and 33
  // of 0x11223344, which reads as 0x3344.
  const auto partial = sol::decode_login_answer(full.data(), 57);
  EXPECT_EQ(partial.device_type, 0x3344u) << "the bytes that did not arrive read 0";

  const Bytes refused = soltest::RecorderSim::login_refused(3);
  const auto r = sol::decode_login_answer(refused.data(), refused.size());
  EXPECT_EQ(r.outcome, Outcome::kRefused);
  EXPECT_EQ(r.reason, 3);
  // Reasons 1 and 2 share one error and 3 has its own; the values on either side, 0 and 4, map to
  // 0.
  EXPECT_EQ(sol::login_refusal_error(1), 1);
  EXPECT_EQ(sol::login_refusal_error(2), 1);
  EXPECT_EQ(sol::login_refusal_error(3), 8);
  EXPECT_EQ(sol::login_refusal_error(0), 0);
  EXPECT_EQ(sol::login_refusal_error(4), 0);
}

// ---- Records, table and pool ----------------------------------------------------------

using Records = DvrFixture;

TEST_F(Records, TheTableListsAtMost1024RecordsAndCleanupEndsThemAll) {
  // Relayed records need no session, so a table's worth can be made.
  std::vector<std::shared_ptr<sol::DvrRecord>> made;
  // The <= is deliberate: it makes 1025 records, one more than the table holds, so made[1024] is
  // the one left unlisted.
  for (uint32_t i = 0; i <= sol::kOnlineTableSize; ++i) {
    auto r = sol::add_online_dvr(sol::DvrOpenArgs{0, 0, sol::kNoSession, sol::kKindRelayed, 0, 0x1000 + i});
    ASSERT_TRUE(r) << i;
    // The record is already visible to others once it is added, so its lock is held while the id
    // is written.
    std::lock_guard<std::mutex> guard(r->lock);
    // The index is split over the last two id bytes: 1023 gives 03 FF and 1024 gives 04 00, the
    // two ids looked up below.
    r->device_id = {1, 2, 3, 4, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    made.push_back(r);
  }
  EXPECT_EQ(sol::online_dvrs().size(), sol::kOnlineTableSize);
  const uint8_t last_listed[6] = {1, 2, 3, 4, 0x03, 0xFF};
  const uint8_t unlisted[6] = {1, 2, 3, 4, 0x04, 0x00};
  // Searches by id and by server session go through the table and miss the record that found no
  // place. The handle lookup further down does not depend on the table and still finds it.
  EXPECT_EQ(sol::find_dvr_by_id(last_listed), made[1023]);
  EXPECT_EQ(sol::find_dvr_by_id(unlisted), nullptr);
  EXPECT_EQ(sol::find_dvr_by_server_session(0x1000 + 1024), nullptr);
  EXPECT_EQ(sol::find_dvr_by_server_session(0x1000 + 5), made[5]);
  const int32_t unlisted_handle = made.back()->handle;
  EXPECT_EQ(sol::dvr_lookup(unlisted_handle), made.back()) << "it works all the same";

  // Deleting closes the record and takes it out of the list, and the second record made moves to
  // the front. The shared pointer in made keeps the object alive, so closed can still be read.
  sol::delete_online_dvr(made[0]);
  EXPECT_EQ(sol::online_dvrs().front(), made[1]);
  EXPECT_TRUE(made[0]->closed);

  ASSERT_EQ(NET_DVR_Cleanup(), 1);
  // The count covers handles rather than table entries, so a record outside the table would show
  // up here if cleanup passed it over.
  EXPECT_EQ(sol::dvr_handle_count(), 0u) << "listed or not";
  for (const auto& r : made) EXPECT_TRUE(r->closed);
}

TEST(PacketPool, BuffersAndQueues) {
  auto pool = sol::PacketPool::create(4);
  ASSERT_TRUE(pool);
  QueueNode* a = pool->take();
  ASSERT_TRUE(a);
  EXPECT_EQ(sol::PacketPool::buffer(a).capacity, 2048u);
  EXPECT_EQ(sol::PacketPool::buffer(a).id, 0x7000u);
  auto queue = sol::PacketQueue::create(pool);
  ASSERT_TRUE(queue);
  EXPECT_TRUE(queue->put(a));
  // A queued buffer is still out of the pool, so three of the four are free.
  EXPECT_EQ(pool->free_count(), 3u);
  EXPECT_EQ(queue->take(-1), a);
  // A wait of -1 does not block: an empty queue gives null at once.
  EXPECT_EQ(queue->take(-1), nullptr);
  queue->put(a);
  queue->close();
  EXPECT_EQ(pool->free_count(), 4u) << "closing gives the buffers back";
  // The refused buffer is not left to the caller: the queue hands it back to the pool, and the
  // count goes from 4 to 3 and back to 4. Giving it again after a failed put would return it
  // twice.
  EXPECT_FALSE(queue->put(pool->take()));
  EXPECT_EQ(pool->free_count(), 4u);
  EXPECT_EQ(queue->take(10000), nullptr) << "a closed queue does not wait";
}

TEST(PacketPool, TakeWaitsForAGiveUntilItsEnd) {
  auto pool = sol::PacketPool::create(1);
  ASSERT_TRUE(pool);
  // With its single buffer taken, the pool is empty and each take below has to wait.
  QueueNode* only = pool->take();
  const auto after = [](auto wait) { return std::chrono::steady_clock::now() + wait; };
  EXPECT_EQ(pool->take_until(after(20ms)), nullptr) << "time-out";
  std::stop_source stopper;
  // The stop is requested before the wait begins, so the take must notice a stop that is already
  // set, not only one that arrives while it sleeps.
  stopper.request_stop();
  EXPECT_EQ(pool->take_until(after(10s), stopper.get_token()), nullptr) << "stop";
  std::thread giver([&] {
    std::this_thread::sleep_for(20ms);
    pool->give(only);
  });
  // Only the give can end this wait in the test's time.
  EXPECT_EQ(pool->take_until(after(std::chrono::hours(1))), only) << "a give wakes the wait";
  // The thread uses pool and only by reference, so it has to end before they go out of scope.
  giver.join();
}

// A put signals only a take that waits: however puts and waits meet, no
// put is missed. Two buffers go back and forth between a producer and a
// consumer that wait for each other (the pool's take and the queue's);
// only a lost wake-up could stop them within the test's time.
TEST(PacketPool, PutsAndGivesReachWaitersHoweverTheyMeet) {
  auto pool = sol::PacketPool::create(2);
  auto queue = sol::PacketQueue::create(pool);
  ASSERT_TRUE(pool && queue);
  constexpr int kRounds = 20000;
  const auto forever = [] { return std::chrono::steady_clock::now() + std::chrono::hours(1); };
  std::thread producer([&] {
    for (int i = 0; i < kRounds; ++i) {
      // With two buffers, the producer soon runs dry and waits for the consumer's give, while the
      // consumer waits for its put.
      QueueNode* node = pool->take_until(forever());
      if (node == nullptr) return;
      // The length field is borrowed to carry the round number, which lets the consumer check the
      // order.
      sol::PacketPool::buffer(node).length = static_cast<uint32_t>(i);
      queue->put(node);
    }
  });
  int in_order = 0;
  for (int i = 0; i < kRounds; ++i) {
    QueueNode* node = queue->take_until(forever());
    if (node == nullptr) break;
    // A lost, repeated or swapped buffer breaks the match with the round, and the total then stays
    // below kRounds.
    if (sol::PacketPool::buffer(node).length == static_cast<uint32_t>(i)) ++in_order;
    pool->give(node);
  }
  producer.join();
  EXPECT_EQ(in_order, kRounds);
  EXPECT_EQ(pool->free_count(), 2u);
}

// ---- The simulated recorder ------------------------------------------------------------

TEST(RecorderSim, AnswersKeepalivesAndRecordsLogouts) {
  soltest::RecorderSim::Options options;
  options.bind = soltest::endpoint("127.0.0.3", soltest::kSdkPort);
  options.info.name = "SIM-NAME";
  options.info.device_id = {9, 8, 7, 6, 5, 4};
  auto sim = soltest::RecorderSim::start(options);
  ASSERT_TRUE(sim);
  soltest::SessionPeer::Options client_options;
  client_options.bind = soltest::endpoint("127.0.0.1", 9400);
  auto client = soltest::SessionPeer::start(client_options);
  ASSERT_TRUE(client);
  auto session = client->connect(sim->endpoint(), 2s);
  ASSERT_TRUE(session);

  // Type 6 with eight bytes is the keepalive. Its answer has the type with the high bit set,
  // 0x8006, and 256 bytes in all: 6 of header and the 250 given in the length field.
  ASSERT_TRUE(client->send_data(*session, soltest::command_packet(6, Bytes(8))));
  auto status = client->take_data(session->own, 2s);
  ASSERT_TRUE(status);
  const Bytes bytes = status->payload();
  ASSERT_EQ(bytes.size(), 256u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{'u', 'b', 0x06, 0x80, 250, 0}));
  EXPECT_EQ(bytes[11], 1);
  // The device id takes six bytes from offset 142 and the name follows at 148, read up to its
  // terminating zero.
  EXPECT_EQ(Bytes(bytes.begin() + 142, bytes.begin() + 148), (Bytes{9, 8, 7, 6, 5, 4}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[148])), "SIM-NAME");

  ASSERT_TRUE(client->send_data(*session, soltest::command_packet(5)));
  // The length field promises four bytes that do not follow, so this packet must not add to the
  // logout count checked below.
  ASSERT_TRUE(client->send_data(*session, {'u', 'b', 5, 0, 4, 0}));  // not whole: dropped
  soltest::RecorderSwitches silent;
  silent.silent = true;
  sim->set_switches(silent);
  ASSERT_TRUE(client->send_data(*session, soltest::command_packet(6, Bytes(8))));
  // A silent recorder still records what it receives. Waiting for the second keepalive, the last
  // packet sent, comes before the counts are read, so they are not taken too early.
  ASSERT_TRUE(sim->wait_for(6, 2, 2s));
  EXPECT_EQ(sim->count(5), 1u);
  EXPECT_FALSE(client->take_data(session->own, 100ms)) << "no answer to the logout nor when silent";
  // The one packet sent is the answer to the first keepalive.
  EXPECT_EQ(sim->packets_sent(), 1u);
}

}  // namespace
