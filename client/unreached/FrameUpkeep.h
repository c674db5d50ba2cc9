// Routines of the main frame that nothing in the client calls yet: the
// status datagram to the status server and the redraw of live panes whose
// picture has gone stale (the recorder nodes' passes: NodeUpkeep.h).
// Window-free: the pass works through the panes' host. User-interface
// thread.
//
// The frame's polling loop that waited 100 ms per marked node and then
// 2000 ms, endlessly, is not built: it did nothing else.
#pragma once

#include <array>
#include <cstdint>

// The status datagram: 64 bytes, "U" "B" 1 0, the caller's value (32 bits,
// little-endian) at byte 4, 0x6600 (16 bits, little-endian) at byte 36,
// zeros elsewhere, and at byte 63 the 8-bit sum of bytes 0 to 62.
inline constexpr uint16_t kStatusServerPort = 9500;
std::array<uint8_t, 64> EncodeStatusDatagram(uint32_t value);
// Sends it over UDP to port 9500 of the default server address
// (Shell().default_server_address, a dotted IPv4 address; the setting
// PELMORA_STATUS_SERVER, read at start-up). False when the address is not
// a dotted IPv4 address or the datagram could not be sent.
bool SendStatusDatagram(uint32_t value);

// What the live-pane pass needs of the sixteen panes.
class StalePaneHost {
 public:
  virtual ~StalePaneHost() = default;
  // The pane's slot shows a channel.
  virtual bool PaneInUse(int pane) = 0;
  // Monotonic milliseconds of the pane's last picture (0: none yet).
  virtual int64_t LastPictureMs(int pane) = 0;
  virtual bool RedrawFlag(int pane) = 0;
  virtual void SetRedrawFlag(int pane, bool on) = 0;
  virtual void RepaintPane(int pane) = 0;
};

// The live-pane pass: a pane in use whose last picture is 11 s old or
// older gets its redraw flag and is repainted; any other pane whose flag is
// set loses it and is repainted once.
inline constexpr int64_t kStalePictureMs = 11000;
void RedrawStalePanes(StalePaneHost& panes, int64_t now_ms);
