// Device control: PTZ with a camera frame (type 7, sub-code 3) and the
// one-byte query (type 0x11).
#pragma once

#include <chrono>
#include <vector>

#include "testbed/sim/SimCore.h"

namespace soltest::sim {

class ControlArea {
 public:
  explicit ControlArea(SimCore& core);

  void set_query11_answers(size_t count, std::chrono::milliseconds gap);
  std::vector<PtzCommand> ptz_commands() const;

 private:
  void on_device_control(const Session& session, const Bytes& bytes);
  void on_query11(const Session& session, const Bytes& bytes);

  SimCore& core_;
  // Guarded by the core's lock.
  std::vector<PtzCommand> ptz_;
  size_t query11_answers_ = 1;
  std::chrono::milliseconds query11_gap_{0};
};

}  // namespace soltest::sim
