// Pan-tilt-zoom control with a camera protocol: the library builds the
// camera's own serial frame (Pelco-D, 7 bytes, or Pelco-P, 8 bytes) and the
// recorder passes it to the camera on the channel's serial line at the baud
// rate given.
//
// The request is a device-control command (type 7), sub-code 3, frame
// length + 12 bytes:
//   0   6  header, length field frame length + 6
//   6   2  u16 sub-code 3
//   8   4  u32 baud rate
//   12  n  the frame
// The recorder's answer (type 0x8007) has at least frame length + 13 bytes
// and echoes the sub-code in bytes 6-7; it carries no status.
//
// PTZ by command (NET_DVR_PTZPreset_Other, NET_DVR_PTZControl) is the same
// sub-code with the command for the recorder to translate; its requests are
// device-control requests of DvrConfig.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sol {

enum PtzProtocol : int32_t {
  kPtzPelcoD = 0,
  kPtzPelcoP = 1,
};

inline constexpr uint16_t kDeviceControlPtz = 3;
inline constexpr size_t kPtzFrameMax = 8;
inline constexpr size_t kPtzPacketMax = kPtzFrameMax + 12;
// Speeds outside 1 to 63 send this one.
inline constexpr uint8_t kPtzDefaultSpeed = 0x32;

struct PtzFrame {
  std::array<uint8_t, kPtzFrameMax> bytes{};
  size_t size = 0;
};

// The serial speeds a camera line takes.
bool ptz_baud_supported(int32_t baud);

// Builds the frame of a command for the camera at `address` (the 1-based
// channel). A set stop flag sends the protocol's stop frame. 0, or the last
// error to set: 19 for a command the protocol does not have, 18 for an
// unknown protocol.
int32_t build_ptz_frame(int32_t protocol, int32_t command, bool stop, uint8_t address, int32_t speed, PtzFrame* out);

// Writes the request around the frame; its size.
size_t encode_ptz_packet(uint32_t baud, const PtzFrame& frame, uint8_t* out);

// Whether an answer's bytes hold "ub", type 0x8007 and the sub-code echoed
// (its length is the caller's check).
bool ptz_answer_matches(const uint8_t* answer, size_t size);

}  // namespace sol
