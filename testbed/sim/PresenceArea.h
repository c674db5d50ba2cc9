// Statuses and discovery: the status packet (type 0x8006) as the answer to
// a keepalive (type 6) and on a timer on every session, and the
// announcement (type 0x7001) that answers a discovery broadcast (type 0x0E).
// On a drive every status carries the vehicle's position of the moment.
#pragma once

#include <chrono>
#include <optional>

#include "testbed/sim/SimCore.h"

namespace soltest::sim {

// A status (256 bytes) and an announcement (34 bytes, headerless).
Bytes status_packet(const RecorderInfo& info, const RecorderStatus& status);
Bytes announcement(const RecorderInfo& info);

class PresenceArea {
 public:
  explicit PresenceArea(SimCore& core);

  void set_status(const RecorderStatus& status);
  void set_status_period(std::chrono::milliseconds period);
  void set_drive(std::optional<GpsDrive> drive);
  void set_announce(bool announce);

 private:
  void on_keepalive(const Session& session);
  void on_discovery(const Datagram& datagram);
  void send_timed_statuses(std::unique_lock<std::mutex>& held);
  // The status packet of this moment (the core's lock held).
  Bytes current_status() const;

  SimCore& core_;
  // Guarded by the core's lock.
  RecorderStatus status_;
  std::chrono::milliseconds status_period_{0};
  Clock::time_point status_due_{};
  std::optional<GpsDrive> drive_;
  Clock::time_point drive_start_{};
  bool announce_ = true;
};

}  // namespace soltest::sim
