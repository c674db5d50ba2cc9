/*
 * Builds the fixed 64-byte status packet and sends it as one UDP datagram, and picks the live
 * panes to repaint by the age of their last picture. SendStatusDatagram takes its bytes from
 * EncodeStatusDatagram; RedrawStalePanes is separate from both and keeps its state between passes
 * in the host's redraw flags.
 */
#include "client/unreached/FrameUpkeep.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "client/shell/AppValues.h"
#include "client/shell/PaneLayout.h"
#include "platform/DebugLog.h"

std::array<uint8_t, 64> EncodeStatusDatagram(uint32_t value) {
  std::array<uint8_t, 64> d{};
  d[0] = 'U';
  d[1] = 'B';
  d[2] = 1;
  d[3] = 0;
  for (int i = 0; i < 4; ++i) d[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  d[36] = 0x00;
  d[37] = 0x66;
  uint8_t sum = 0;
  // The sum wraps at 8 bits: value 0 gives 0x55 + 0x42 + 1 + 0x66 = 0xFE, value 5 gives 0x03.
  for (size_t i = 0; i < 63; ++i) sum = static_cast<uint8_t>(sum + d[i]);
  d[63] = sum;
  return d;
}

bool SendStatusDatagram(uint32_t value) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kStatusServerPort);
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

void RedrawStalePanes(StalePaneHost& panes, int64_t now_ms) {
  for (int pane = 0; pane < kLivePaneCount; ++pane) {
    // A stale pane is repainted on each pass; once fresh, clearing its flag keeps the other branch
    // from repainting it again.
    if (panes.PaneInUse(pane) && now_ms - panes.LastPictureMs(pane) >= kStalePictureMs) {
      panes.SetRedrawFlag(pane, true);
      panes.RepaintPane(pane);
    } else if (panes.RedrawFlag(pane)) {
      panes.SetRedrawFlag(pane, false);
      panes.RepaintPane(pane);
    }
  }
}
