/*
 * Periodic work for the main frame: it sends a status datagram, ages the device nodes, rewrites
 * their texts and repaints live panes whose picture has stopped. AgeNodes sets the lostMark that
 * RefreshNodeTexts later turns into the disconnecting text. Times are passed in as milliseconds
 * and must come from the clock that stamped the nodes and panes.
 */
#include "client/shell/FrameUpkeep.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "client/devices/DvrListFile.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "client/shell/PaneLayout.h"
#include "platform/DebugLog.h"
#include "ui/Language.h"

namespace {

std::string Paren(std::string_view a, std::string_view b) {
  return std::string(a) + "(" + std::string(b) + ")";
}

// The text the device list gives the node's item: as logged in, or as
// added.
std::string UsualText(const DavirNetNode& node) {
  const bool marrowby = CurrentEdition() == Edition::Marrowby;
  if (node.loggedIn != 0) {
    if (marrowby) return node.busName;
    return Paren(node.busName, node.kind == kNodeByDeviceId ? node.dvrId : Ipv4Text(node.ipAddress));
  }
  if (marrowby) return node.dvrName;
  if (node.dvrName.empty()) return Paren(node.dvrId, Ipv4Text(node.ipAddress));
  return Paren(node.dvrName, node.dvrId);
}

}  // namespace

std::array<uint8_t, 64> EncodeStatusDatagram(uint32_t value) {
  std::array<uint8_t, 64> d{};
  d[0] = 'U';
  d[1] = 'B';
  d[2] = 1;
  d[3] = 0;
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01 in bytes 4 to 7.
  for (int i = 0; i < 4; ++i) d[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  d[36] = 0x00;
  d[37] = 0x66;
  uint8_t sum = 0;
  // The last byte is the sum of the 63 before it, modulo 256. For value 0 that is 0x55 + 0x42 +
  // 0x01 + 0x66 = 0xFE; for value 2 it wraps to 0x00. Fields must therefore be set before this
  // loop.
  for (size_t i = 0; i < 63; ++i) sum = static_cast<uint8_t>(sum + d[i]);
  d[63] = sum;
  return d;
}

bool SendStatusDatagram(uint32_t value) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kStatusServerPort);
  // Only a dotted IPv4 address passes; a host name or an empty text returns false before a socket
  // is opened.
  if (inet_pton(AF_INET, Shell().default_server_address.c_str(), &to.sin_addr) != 1) return false;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const std::array<uint8_t, 64> datagram = EncodeStatusDatagram(value);
  ssize_t sent;
  do {
    sent = ::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(datagram.size())) plat::debug_log("status datagram not sent (errno %d)", errno);
  ::close(fd);
  return sent == static_cast<ssize_t>(datagram.size());
}

void AgeNodes(IDeviceList* list, int64_t now_ms) {
  ForEachNode(list, [&](DavirNetNode& node) {
    const int64_t age = now_ms - node.seenAtMs;
    if (node.kind == kNodeByDeviceId && age > kDeviceIdNodeAgeMs) {
      node.online = 0;
      // Restarting the stamp keeps a silent node from being marked again until another full age
      // has passed.
      node.seenAtMs = now_ms;
    } else if (node.kind == kNodeAnnounced && age > kAnnouncedNodeAgeMs) {
      node.online = 0;
      node.lostMark = 1;
      node.seenAtMs = now_ms;
    }
  });
}

void RefreshNodeTexts(IDeviceList* list) {
  if (list == nullptr) return;
  ForEachNode(list, [&](DavirNetNode& node) {
    list->SetNodeText(node, node.lostMark != 0 ? Paren(node.dvrId, LoadLangString("IDS_DisConnecting").Gbk())
                                               : UsualText(node));
  });
  list->RedrawTree();
}

void RedrawStalePanes(StalePaneHost& panes, int64_t now_ms) {
  for (int pane = 0; pane < kLivePaneCount; ++pane) {
    if (panes.PaneInUse(pane) && now_ms - panes.LastPictureMs(pane) >= kStalePictureMs) {
      panes.SetRedrawFlag(pane, true);
      panes.RepaintPane(pane);
    } else if (panes.RedrawFlag(pane)) {
      panes.SetRedrawFlag(pane, false);
      panes.RepaintPane(pane);
    }
  }
}
