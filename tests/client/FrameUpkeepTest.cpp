// The frame's routines that nothing calls yet: the status datagram (its
// bytes, and one sent to a socket on loopback inside the test's own network
// namespace), the ageing of recorder nodes, the tree-text pass and the
// redraw of live panes whose picture went stale.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "client/DeviceListFakes.h"
#include "client/ShellFolders.h"
#include "client/shell/AppValues.h"
#include "client/shell/PaneLayout.h"
#include "client/unreached/FrameUpkeep.h"
#include "client/unreached/NodeUpkeep.h"
#include "support/TempFolders.h"
#include "testbed/Patience.h"
#include "ui/core/Language.h"

using testsupport::TempFolder;

namespace {

// The number goes in as four little-endian bytes from offset 4, so 0x11223344 becomes 44 33 22 11.
// The last byte is the sum of the bytes before it.
TEST(StatusDatagram, BytesAndChecksum) {
  const std::array<uint8_t, 64> d = EncodeStatusDatagram(0x11223344);
  // Zeroed first, so comparing the whole array also proves that each byte not set below is zero.
  std::array<uint8_t, 64> expected{};
  expected[0] = 'U';
  expected[1] = 'B';
  expected[2] = 1;
  expected[4] = 0x44;
  expected[5] = 0x33;
  expected[6] = 0x22;
  expected[7] = 0x11;
  expected[37] = 0x66;
  expected[63] = 0xA8;  // 0x55 + 0x42 + 1 + 0x44 + 0x33 + 0x22 + 0x11 + 0x66, modulo 256
  EXPECT_EQ(d, expected);
  // The plain sum is 85 + 66 + 1 + 1020 + 102 = 1274, and its low byte is 0xFA. Without the cast
  // the int 1274 would be compared with a byte and could never match.
  EXPECT_EQ(EncodeStatusDatagram(0xFFFFFFFF)[63], static_cast<uint8_t>('U' + 'B' + 1 + 4 * 0xFF + 0x66));
}

TEST(StatusDatagram, SentToPort9500OfTheConfiguredAddress) {
  // The shell's values are shared state that the sender reads. They are reset first, so the
  // address checked below is the default and not one left by another test.
  Shell() = ShellValues{};
  // A status server on loopback, in this test's own network namespace.
  const int server = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(kStatusServerPort);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bound before anything is sent, because a datagram to a port without a socket is simply lost.
  // The port is fixed, so it has to be free in the namespace the test runs in.
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
  // Receives of 100 ms, again until the datagram came or 30 s of time that
  // counts (testbed/Patience.h) have gone: a lost datagram fails the test
  // instead of hanging it.
  const timeval wait{0, 100000};
  ASSERT_EQ(::setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait), 0);

  EXPECT_EQ(Shell().default_server_address, "127.0.0.1");
  ASSERT_TRUE(SendStatusDatagram(0xA1B2C3D4));
  // Larger than the 64 bytes expected: a datagram that is too long then shows as a wrong n instead
  // of being cut to the right size.
  std::array<uint8_t, 100> got{};
  sockaddr_in from{};
  socklen_t from_size = sizeof from;
  soltest::PatientDeadline deadline(std::chrono::seconds(30));
  ssize_t n;
  // Only a time-out or an interrupting signal leads to another receive. Any other error leaves the
  // loop with n at -1, which the size check below turns into a failure.
  while ((n = ::recvfrom(server, got.data(), got.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size)) < 0 &&
         (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) && !deadline.Passed()) {
    // recvfrom uses this as input and output, so it gets the full size again before each retry.
    from_size = sizeof from;
  }
  ASSERT_EQ(n, 64);
  const auto expected = EncodeStatusDatagram(0xA1B2C3D4);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin()));
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  ::close(server);

  Shell().default_server_address = "status.example";  // no name is looked up
  // The closed server is not the reason for the false: UDP does not tell a sender that nobody
  // listens. It is the address, which is a name and not a dotted number.
  EXPECT_FALSE(SendStatusDatagram(1));
}

// Gives each test its own device list and the English texts in a temporary folder. The language
// path is set outside the fixture, so TearDown resets it before the folder goes.
class FrameUpkeep : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir_)); }
  void TearDown() override { SetLanguageFilePath(""); }

  TempFolder dir_;
  devtest::TestDeviceList list_;
};

// The clock is an argument of AgeNodes, so the test picks exact times and never waits.
TEST_F(FrameUpkeep, AgeingMarksNodesOfflineByKindAndRestartsTheirTimers) {
  list_.core.AddDvrNode("a", "10.0.0.1", "a", 15, 0x0100000A, 9999, 1, kNodeAnnounced);
  list_.core.AddDvrNode("b", "10.0.0.2", "b", 15, 0x0200000A, 9999, 1, kNodeByAddress);
  list_.core.AddDvrNode("c", "001122334455", "c", 15, 0, 9999, 1, kNodeByDeviceId);
  const auto nodes = list_.Nodes();
  ASSERT_EQ(nodes.size(), 3u);
  for (DavirNetNode* node : nodes) {
    EXPECT_GT(node->seenAtMs, 0) << "the timer starts when the node is added";
    // A common start of 1000 makes every age below the passed time minus 1000.
    node->seenAtMs = 1000;
    node->online = 1;
  }
  DavirNetNode &announced = *nodes[0], &listed = *nodes[1], &relayed = *nodes[2];

  // The limit is strict: at 51000 the age is exactly 50000 and the node stays online, at 51001 it
  // goes offline.
  AgeNodes(&list_.core, 1000 + kAnnouncedNodeAgeMs);  // not more than 50000 ms yet
  EXPECT_EQ(announced.online, 1);
  AgeNodes(&list_.core, 1001 + kAnnouncedNodeAgeMs);
  EXPECT_EQ(announced.online, 0);
  EXPECT_EQ(announced.lostMark, 1);
  // The timer restarts at the time of the pass, so the next age is counted from here and not from
  // the last sign of life.
  EXPECT_EQ(announced.seenAtMs, 1001 + kAnnouncedNodeAgeMs);
  // The same pass leaves the node known by device id online, as its limit is the longer one.
  EXPECT_EQ(relayed.online, 1);
  AgeNodes(&list_.core, 1001 + kDeviceIdNodeAgeMs);
  EXPECT_EQ(relayed.online, 0);
  EXPECT_EQ(relayed.lostMark, 0) << "only announced recorders get the lost mark";
  EXPECT_EQ(relayed.seenAtMs, 1001 + kDeviceIdNodeAgeMs);
  AgeNodes(&list_.core, 1000000);
  EXPECT_EQ(listed.online, 1) << "recorders from the list file do not age";
  // Its timer is not restarted either; the pass leaves such a node wholly alone.
  EXPECT_EQ(listed.seenAtMs, 1000);
}

TEST_F(FrameUpkeep, TreeTextsFollowTheLostMark) {
  list_.core.AddDvrNode("bus", "10.0.0.1", "bus", 15, 0x0100000A, 9999, 1, kNodeAnnounced);
  list_.core.AddDvrNode("car", "10.0.0.2", "car", 15, 0x0200000A, 9999, 1, kNodeByAddress);
  list_.core.AddDvrNode("van", "001122334455", "van", 15, 0, 9999, 1, kNodeByDeviceId);
  list_.core.AddDvrNode("", "10.0.0.4", "", 15, 0x0400000A, 9999, 1, kNodeByAddress);
  const auto nodes = list_.Nodes();
  ASSERT_EQ(nodes.size(), 4u);
  // The four nodes cover the lost mark, two logged-in kinds, and a node that has no name and is
  // not logged in.
  nodes[0]->lostMark = 1;
  nodes[1]->loggedIn = 1;
  nodes[2]->loggedIn = 1;
  // Every text is spoiled first, so a node the pass skipped would still read "stale".
  for (DavirNetNode* node : nodes) list_.tree.SetItemText(list_.View(*node).treeItem, "stale");
  RefreshNodeTexts(&list_.core);
  // A lost node shows its address and the translated text in place of its name. The others show
  // name and address, and an empty name is replaced by the address. The translated text is taken
  // as GBK, the encoding the tree texts are compared in.
  EXPECT_EQ(list_.Texts(), (std::vector<std::string>{"10.0.0.1(" + LoadLangString("IDS_DisConnecting").Gbk() + ")",
                                                     "car(10.0.0.2)", "van(001122334455)", "10.0.0.4(10.0.0.4)"}));
}

// A pane the test never mentioned reads as unused, unflagged and with its last picture at 0,
// because operator[] of the maps adds a zero entry. Flags set by one pass are kept for the next.
class FakePanes : public StalePaneHost {
 public:
  bool PaneInUse(int pane) override { return in_use[pane]; }
  int64_t LastPictureMs(int pane) override { return last_picture[pane]; }
  bool RedrawFlag(int pane) override { return flag[pane]; }
  void SetRedrawFlag(int pane, bool on) override { flag[pane] = on; }
  void RepaintPane(int pane) override { repaints.push_back(pane); }

  std::map<int, bool> in_use, flag;
  std::map<int, int64_t> last_picture;
  std::vector<int> repaints;
};

TEST(StalePanes, PanesInUseWithAnOldPictureAreMarkedAndRepainted) {
  FakePanes panes;
  const int64_t now = 100000;
  panes.in_use[0] = true;
  panes.last_picture[0] = now - kStalePictureMs;  // 11 s: stale
  panes.in_use[1] = true;
  panes.last_picture[1] = now - kStalePictureMs + 1;  // fresh
  panes.in_use[2] = true;
  panes.last_picture[2] = now - 500;
  panes.flag[2] = true;  // was stale, has a picture again
  panes.flag[3] = true;  // closed since
  RedrawStalePanes(panes, now);
  // Pane 1 is one millisecond short of the limit. Panes 2 and 3 are repainted because their flag
  // was still set and is now taken back.
  EXPECT_EQ(panes.repaints, (std::vector<int>{0, 2, 3}));
  EXPECT_TRUE(panes.flag[0]);
  EXPECT_FALSE(panes.flag[1]);
  EXPECT_FALSE(panes.flag[2]);
  EXPECT_FALSE(panes.flag[3]);
  panes.repaints.clear();
  RedrawStalePanes(panes, now);
  EXPECT_EQ(panes.repaints, std::vector<int>{0}) << "a cleared pane is repainted once; a stale one each pass";
}

}  // namespace
