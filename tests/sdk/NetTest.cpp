// The UDP transport and the network layers of NET_DVR_Init.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

#include "sdk/LoopbackNet.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/frame/SdkState.h"
#include "sdk/netTransfer/Net.h"
#include "sdk/netTransfer/NetKinds.h"
#include "sdk/netTransfer/Session.h"
#include "sdk/netTransfer/Udp.h"
#include "sdk/util/Thread.h"
#include "sdk/util/TimeScale.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"
#include "testbed/SessionPeer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using soltest::endpoint;
using soltest::SessionPeer;

// Drives the UDP transport over loopback, first by itself and then through NET_DVR_Init and
// NET_DVR_Cleanup. The transport tests exchange real datagrams with a peer on a second loopback
// address and compare counts, bytes and senders. The layer tests start the SDK and use plain
// sockets as probes: a bind that fails shows a port is held, one that succeeds shows it is free.
// The SDK's port number, address settings and buffer setting live outside the tests, so they are
// set before the call that reads them.
const uint32_t kLoopback = soltest::ipv4("127.0.0.1");

// The leading 0 means no peer, so the port is the local one to bind and the destination goes with
// each send_to. The result is null when the port cannot be bound, so callers check it first.
std::unique_ptr<sol::NetTransport> unconnected(uint16_t port) {
  return sol::net_create(sol::NetParams{0, port, sol::kNetKindUdp, sol::kNetModeUnconnected});
}

struct UdpTransport : testing::Test {
  LoopbackNet net;
};

TEST_F(UdpTransport, ReceiveOnAQuietSocketWaitsItsTimeOut) {
  // Waits shrink to a fiftieth: 1000 ms becomes 20 ms and 1500 ms becomes 30 ms.
  sol::ScopedTimeScale fast(0.02);
  auto t = unconnected(9100);
  ASSERT_TRUE(t);
  for (int64_t ms : {1000, 1500}) {
    uint8_t buffer[16];
    sol::NetAddress from;
    const auto start = Clock::now();
    EXPECT_EQ(t->receive_from(buffer, sizeof buffer, &from, ms), -1);
    const auto elapsed = Clock::now() - start;
    // Only the lower bound is checked, since a busy machine may wake the thread late but must not
    // end the wait early.
    EXPECT_GE(elapsed, sol::scaled(ms)) << ms;
  }
}

TEST_F(UdpTransport, SendToAndReceiveFromCarryAddressesAndCutLongDatagrams) {
  auto t = unconnected(9100);
  auto peer = SessionPeer::start({endpoint("127.0.0.2", 9200)});
  ASSERT_TRUE(t && peer);

  EXPECT_EQ(t->send_to("abc", 3, to_net(peer->endpoint())), 3);
  auto d = peer->next(20s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->bytes, (std::vector<uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(d->from, endpoint("127.0.0.1", 9100));

  std::vector<uint8_t> big(3000);
  // The values wrap after 255, so byte 256 is 0 again and byte 2047 is 255.
  std::iota(big.begin(), big.end(), uint8_t{0});
  ASSERT_TRUE(peer->send(endpoint("127.0.0.1", 9100), big));
  uint8_t buffer[2048];
  sol::NetAddress from;
  // The result is the length kept, not the 3000 sent. The other 952 bytes are gone, or the
  // receives below would return them.
  ASSERT_EQ(t->receive_from(buffer, sizeof buffer, &from, 2000), 2048);
  EXPECT_EQ(std::memcmp(buffer, big.data(), sizeof buffer), 0);
  EXPECT_EQ(from, to_net(peer->endpoint())) << "port in host order";

  // An empty datagram gives -1 and is consumed.
  ASSERT_TRUE(peer->send(endpoint("127.0.0.1", 9100), {}));
  // This byte shows the empty datagram was taken: were it still queued, the second receive would
  // give -1 again.
  ASSERT_TRUE(peer->send(endpoint("127.0.0.1", 9100), {7}));
  EXPECT_EQ(t->receive_from(buffer, sizeof buffer, &from, 2000), -1);
  EXPECT_EQ(t->receive_from(buffer, sizeof buffer, &from, 2000), 1);
}

// A batch receive takes what waits, in order, never more than its count:
// each datagram cut to its buffer, an empty one with length 0.
TEST_F(UdpTransport, BatchReceiveTakesTheWaitingDatagramsInOrder) {
  auto t = unconnected(9100);
  auto peer = SessionPeer::start({endpoint("127.0.0.2", 9200)});
  ASSERT_TRUE(t && peer);
  const std::vector<std::vector<uint8_t>> sent = {
      std::vector<uint8_t>(10, 1), {}, std::vector<uint8_t>(3000, 3), {4}, std::vector<uint8_t>(20, 5)};
  for (const auto& bytes : sent) ASSERT_TRUE(peer->send(endpoint("127.0.0.1", 9100), bytes));
  std::vector<std::vector<uint8_t>> buffers(3, std::vector<uint8_t>(2048));
  std::vector<sol::NetDatagram> batch;
  // An entry only points at its vector's bytes, so buffers must not be resized while batch is in
  // use.
  for (auto& b : buffers) batch.push_back(sol::NetDatagram{b.data(), b.size(), 0, {}});
  std::vector<std::vector<uint8_t>> received;
  // Three slots for five datagrams take at least two calls, and up to five if they are handed over
  // singly. A failed call gives -1 and ends the test at the first assertion, so the loop cannot
  // spin.
  while (received.size() < sent.size()) {
    const int n = t->receive_many(batch.data(), batch.size(), 2000);
    ASSERT_GE(n, 1);
    ASSERT_LE(n, 3);
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      EXPECT_EQ(batch[i].from, to_net(peer->endpoint()));
      const auto* bytes = static_cast<const uint8_t*>(batch[i].buffer);
      // The next call writes into the same buffers, so the bytes are copied out now. Length 0 adds
      // an empty vector, which still counts towards the five.
      received.emplace_back(bytes, bytes + batch[i].length);
    }
  }
  ASSERT_EQ(received.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    const size_t kept = std::min<size_t>(sent[i].size(), 2048);
    EXPECT_EQ(received[i], std::vector<uint8_t>(sent[i].begin(), sent[i].begin() + kept)) << i;
  }
  EXPECT_EQ(t->receive_many(batch.data(), batch.size(), 0), -1) << "nothing waits";
}

TEST_F(UdpTransport, CreateRefusesOtherKindsAndBoundPortsAndMakesCloseOnExecSockets) {
  // The refused create must also leave port 9100 free, because the next one binds it.
  EXPECT_FALSE(sol::net_create(sol::NetParams{0, 9100, 1, sol::kNetModeUnconnected}));
  auto first = unconnected(9100);
  ASSERT_TRUE(first);
  EXPECT_STREQ(first->name(), "udp");
  // Without this flag a program started by the process would inherit the socket and could keep the
  // port taken.
  EXPECT_NE(fcntl(first->socket(), F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_FALSE(unconnected(9100)) << "a second bind on the port fails";
}

// A full receive buffer loses datagrams; the next one that gets in tells how
// many were lost.
TEST_F(UdpTransport, DatagramsThatFindTheBufferFullAreCounted) {
  auto t = sol::net_create(sol::NetParams{0, 9100, sol::kNetKindUdp, sol::kNetModeUnconnected, 4096});
  auto peer = SessionPeer::start({endpoint("127.0.0.2", 9200)});
  ASSERT_TRUE(t && peer);
  // Confirms the small size took effect. The 200 datagrams carry 200,000 bytes and nobody reads
  // meanwhile, so a buffer under 64 KiB must lose some.
  EXPECT_LT(t->receive_buffer(), 64 * 1024);
  constexpr int kSent = 200;
  for (int i = 0; i < kSent; ++i) ASSERT_TRUE(peer->send(endpoint("127.0.0.1", 9100), std::vector<uint8_t>(1000, 1)));
  uint8_t buffer[2048];
  sol::NetAddress from;
  int kept = 0;
  while (t->receive_from(buffer, sizeof buffer, &from, 0) == 1000) ++kept;
  ASSERT_GT(kept, 0);
  ASSERT_LT(kept, kSent);
  EXPECT_EQ(t->dropped(), 0u) << "the datagrams that got in came before the losses";
  ASSERT_TRUE(peer->send(endpoint("127.0.0.1", 9100), {2}));
  EXPECT_EQ(t->receive_from(buffer, sizeof buffer, &from, 2000), 1);
  // If 3 were kept, the count is now 197. The one-byte datagram got in because the loop above had
  // emptied the buffer.
  EXPECT_EQ(t->dropped(), static_cast<uint32_t>(kSent - kept));
  EXPECT_EQ(unconnected(9101)->dropped(), 0u);
}

TEST_F(UdpTransport, ConnectedModeTalksToItsPeer) {
  auto peer = SessionPeer::start({endpoint("127.0.0.2", 9300)});
  ASSERT_TRUE(peer);
  // Here the address is the peer's, and 9300 serves as both the remote and the local port; the two
  // ends differ only in address.
  auto t = sol::net_create(sol::NetParams{peer->endpoint().ip, 9300, sol::kNetKindUdp, 0});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->send("hi", 2), 2);
  auto d = peer->next(20s);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->from, endpoint("127.0.0.1", 9300));
  ASSERT_TRUE(peer->send(endpoint("127.0.0.1", 9300), {'y', 'o'}));
  char buffer[8];
  EXPECT_EQ(t->receive(buffer, sizeof buffer, 2000), 2);
}

TEST_F(UdpTransport, AStopRequestWakesAWaitingReceive) {
  auto t = unconnected(9100);
  ASSERT_TRUE(t);
  // Starts at 0 so that the -1 checked below can only come from the receive.
  std::atomic<int> result{0};
  std::atomic<bool> ended_by_stop{false};
  sol::Thread thread("receiver");
  ASSERT_TRUE(thread.start([&](std::stop_token stop) {
    uint8_t buffer[16];
    result = t->receive(buffer, sizeof buffer, 600000, stop);
    ended_by_stop = stop.stop_requested();
  }));
  // Gives the thread time to enter the receive, so that the stop meets one already waiting.
  std::this_thread::sleep_for(20ms);
  sol::ScopedTimeScale patient(30);  // a grace long enough for a loaded machine
  EXPECT_TRUE(thread.stop()) << "the receive of ten minutes ended within the stop's grace";
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(ended_by_stop);
}

// ---- The network layers of NET_DVR_Init ---------------------------------------------

struct NetworkLayers : testing::Test {
  LoopbackNet net;
  // Runs even when an assertion leaves the test early, so no started SDK or changed port reaches
  // the next test. It comes before net is destroyed.
  void TearDown() override {
    NET_DVR_Cleanup();
    NET_DVR_SetPortNumber(9999);
  }
};

TEST_F(NetworkLayers, InitStartsTheSessionTransportOnTheSdkPortAndCleanupStopsIt) {
  NET_DVR_SetPortNumber(9400);
  ASSERT_EQ(NET_DVR_Init(), 1);
  EXPECT_TRUE(sol::transport_started());
  EXPECT_EQ(sol::transport_broadcast_port(), sol::kBroadcastFirstPort);
  sol::UdpSocket other;
  EXPECT_FALSE(other.open(kLoopback, 9400)) << "the SDK port is bound";
  EXPECT_EQ(NET_DVR_Cleanup(), 1);
  EXPECT_FALSE(sol::transport_started());
  EXPECT_TRUE(other.open(kLoopback, 9400)) << "and free again";
}

TEST_F(NetworkLayers, InitFailsWhenTheSdkPortIsTaken) {
  sol::UdpSocket holder;
  ASSERT_TRUE(holder.open(kLoopback, 9999));
  EXPECT_EQ(NET_DVR_Init(), 0);
  // A failed start must leave nothing running, as the second NET_DVR_Init below follows without a
  // cleanup.
  EXPECT_FALSE(sol::started());
  EXPECT_FALSE(sol::transport_started());
  holder.close();
  EXPECT_EQ(NET_DVR_Init(), 1);
}

TEST_F(NetworkLayers, BroadcastSocketTakesTheFirstFreePortAndInitFailsWithoutOne) {
  // Keeps the sockets open, and so their ports taken, until the test body ends.
  std::vector<std::unique_ptr<sol::UdpSocket>> held;
  auto hold = [&](uint16_t port) {
    held.push_back(std::make_unique<sol::UdpSocket>());
    return held.back()->open(0, port);  // any address: the library's bind clashes
  };
  // Takes all but the last port of the range, which leaves only 1243 for the library.
  for (int i = 0; i < sol::kBroadcastPortCount - 1; ++i) {
    ASSERT_TRUE(hold(static_cast<uint16_t>(sol::kBroadcastFirstPort + i)));
  }
  ASSERT_EQ(NET_DVR_Init(), 1);
  EXPECT_EQ(sol::transport_broadcast_port(), 1243);
  NET_DVR_Cleanup();

  ASSERT_TRUE(hold(1243));
  EXPECT_EQ(NET_DVR_Init(), 0);
  EXPECT_FALSE(sol::transport_started());
  EXPECT_EQ(sol::transport_init(9999), -1);
}

// The kernel's figure of a receive buffer is twice what it accepted; without
// CAP_NET_ADMIN it accepts at most net.core.rmem_max.
TEST_F(NetworkLayers, TheSdkSocketGetsTheReceiveBufferSetting) {
  long rmem_max = 0;
  std::ifstream("/proc/sys/net/core/rmem_max") >> rmem_max;
  ASSERT_GT(rmem_max, 0);
  sol::UdpSocket plain;
  // Port 0 lets the system choose a free port. No size is asked for, so this socket shows the
  // kernel's default.
  ASSERT_TRUE(plain.open(kLoopback, 0));
  const int kernel_default = plain.receive_buffer();
  for (uint32_t asked : {sol::kReceiveBufferDefault, 1u << 20, 0u}) {
    SCOPED_TRACE(asked);
    ASSERT_TRUE(sol::set_receive_buffer_setting(asked));
    ASSERT_EQ(NET_DVR_Init(), 1);
    const int granted = sol::transport_receive_buffer();
    if (asked == 0) {
      EXPECT_EQ(granted, kernel_default);
    } else {
      // With rmem_max at 212992 and 1048576 asked, the figure must lie between 425984 and 2097152.
      EXPECT_GE(granted, 2 * std::min<long>(asked, rmem_max));
      EXPECT_LE(granted, 2 * static_cast<long>(asked));
    }
    NET_DVR_Cleanup();
  }
  EXPECT_EQ(sol::transport_receive_buffer(), -1);
  sol::reset_receive_buffer_setting();
  // A socket made without a size keeps the kernel's default.
  EXPECT_EQ(unconnected(9100)->receive_buffer(), kernel_default);
}

TEST_F(NetworkLayers, InitTakesTheAddressesTheEnvironmentNames) {
  testsupport::ScopedEnv env;
  env.set("SOLBRIN_BIND_ADDRESS", "127.0.0.3");
  env.set("SOLBRIN_BROADCAST_ADDRESS", "127.0.0.4");
  ASSERT_EQ(NET_DVR_Init(), 1);
  EXPECT_EQ(sol::net_settings().bind_address, soltest::ipv4("127.0.0.3"));
  EXPECT_EQ(sol::net_settings().broadcast_target, soltest::ipv4("127.0.0.4"));
  sol::UdpSocket other;
  EXPECT_FALSE(other.open(soltest::ipv4("127.0.0.3"), 9999)) << "the SDK port is bound there";
  // This bind would fail if the SDK had bound its port on every address.
  EXPECT_TRUE(other.open(kLoopback, 9999)) << "and not on 127.0.0.1";
  other.close();
  NET_DVR_Cleanup();

  // Values that are not addresses, and empty ones, change nothing.
  for (const char* bad : {"nonsense", "300.1.1.1", "127.0.0", ""}) {
    SCOPED_TRACE(bad);
    // Known values are put back each round; otherwise the addresses taken in the first half would
    // still be set and the checks below would fail.
    sol::set_net_settings({kLoopback, soltest::ipv4("127.255.255.255")});
    env.set("SOLBRIN_BIND_ADDRESS", bad);
    env.set("SOLBRIN_BROADCAST_ADDRESS", bad);
    sol::net_settings_from_environment();
    EXPECT_EQ(sol::net_settings().bind_address, kLoopback);
    EXPECT_EQ(sol::net_settings().broadcast_target, soltest::ipv4("127.255.255.255"));
  }
}

}  // namespace
