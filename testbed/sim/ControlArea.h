// Device control (type 7) and the one-byte query (type 0x11).
//
// Device control, by the sub-code at bytes 6-7 (channels 0-based; every
// answer is type 0x8007 with the request's bytes 6 to the status echoed and
// the status byte 0 done, 1 refused):
//   1  start recording: channel at 8, value at 9; answered with 11 bytes,
//      status at 10
//   2  stop recording: channel at 8; 10 bytes, status at 9
//   3  with length field 5, PTZ by command: command at 8, stop flag at 9,
//      channel at 10, value at 12 (when sent); 14 bytes, status at 13
//   3  with length field 13 or 14, PTZ with a camera frame: u32 baud rate
//      at 8, the 7- or 8-byte frame; answered with the request and one byte
//      0 more (length field + 1), no status
//   4  get video effect: channel at 8; 14 bytes, the four values at 9-12,
//      status at 13
//   5  set video effect: channel at 8, four values (1 to 100) at 9-12; 14
//      bytes, status at 13
//   6  reboot, 7 shut down, 8 restore the default configuration, 9 restart
//      the application: 9 bytes, status at 8. After the answer went out a
//      reboot or restart takes the recorder away for the restart time and a
//      shutdown until power_on; a restore resets the configuration store.
// A channel beyond the channel count, a video effect value outside 1 to
// 100, or a reply set to refuse gives status 1 and changes nothing.
#pragma once

#include <array>
#include <chrono>
#include <vector>

#include "testbed/sim/SimCore.h"

namespace soltest::sim {

using VideoEffect = std::array<uint8_t, 4>;
// Every channel's effect values before the library sets them.
inline constexpr VideoEffect kDefaultVideoEffect = {50, 50, 50, 50};

class ControlArea {
 public:
  explicit ControlArea(SimCore& core);

  void set_query11_answers(size_t count, std::chrono::milliseconds gap);
  std::vector<PtzCommand> ptz_commands() const;
  std::vector<PtzRequest> ptz_requests() const;
  RecordingState recording(uint8_t channel) const;
  VideoEffect video_effect(uint8_t channel) const;

 private:
  void on_device_control(const Session& session, const Bytes& bytes);
  void on_ptz_frame(const Session& session, const Bytes& bytes);
  void on_query11(const Session& session, const Bytes& bytes);

  SimCore& core_;
  // Guarded by the core's lock.
  std::vector<PtzCommand> ptz_;
  std::vector<PtzRequest> ptz_requests_;
  std::array<RecordingState, 256> recording_{};
  std::array<VideoEffect, 256> effects_;
  size_t query11_answers_ = 1;
  std::chrono::milliseconds query11_gap_{0};
};

}  // namespace soltest::sim
