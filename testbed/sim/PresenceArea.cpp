#include "testbed/sim/PresenceArea.h"

namespace soltest::sim {

PresenceArea::PresenceArea(SimCore& core) : core_(core) {
  core_.handle(kSimKeepalive, [this](const Session& session, const Bytes&) { on_keepalive(session); });
  core_.handle_broadcast(kSimDiscovery, [this](const Datagram& datagram, const Bytes&) { on_discovery(datagram); });
  core_.add_timer({[this]() -> std::optional<Clock::time_point> {
                     if (status_period_.count() <= 0) return std::nullopt;
                     return status_due_;
                   },
                   [this](std::unique_lock<std::mutex>& held) { send_timed_statuses(held); }});
}

void PresenceArea::set_status(const RecorderStatus& status) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  status_ = status;
}

void PresenceArea::set_status_period(std::chrono::milliseconds period) {
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    status_period_ = period;
    status_due_ = Clock::now();
  }
  core_.changed().notify_all();
}

void PresenceArea::set_announce(bool announce) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  announce_ = announce;
}

void PresenceArea::on_keepalive(const Session& session) {
  // A keepalive set to silent goes unanswered (its status would rename the
  // login's record).
  if (core_.reply_for(kSimKeepalive).mode == ReplyMode::kSilent) return;
  Bytes status;
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    status = status_packet(core_.state().info, status_);
  }
  core_.send_later(session, std::move(status));
}

void PresenceArea::send_timed_statuses(std::unique_lock<std::mutex>& held) {
  // On every session; silence holds.
  status_due_ = Clock::now() + status_period_;
  if (core_.state().switches.silent) return;
  const Bytes status = status_packet(core_.state().info, status_);
  held.unlock();
  for (const auto& session : core_.peer().sessions()) core_.send_later(session, status);
  held.lock();
}

void PresenceArea::on_discovery(const Datagram& datagram) {
  RecorderInfo info;
  bool announce;
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    info = core_.state().info;
    announce = announce_ && !core_.state().switches.silent;
  }
  // To the library's port at the address the broadcast came from.
  if (announce && core_.peer().send(Endpoint{datagram.from.ip, core_.options().bind.port},
                                    announcement(info))) {
    core_.count_sent();
  }
}

Bytes status_packet(const RecorderInfo& info, const RecorderStatus& status) {
  Bytes b = packet(kSimStatus, 256);
  put32(b, 6, status.alarm_inputs);
  b[10] = status.alarm_state;
  b[11] = info.peer_kind;
  put_text(b, 14, status.gprmc, 128);
  std::copy(info.device_id.begin(), info.device_id.end(), b.begin() + 142);
  put_text(b, 148, info.name, 16);
  return b;
}

Bytes announcement(const RecorderInfo& info) {
  Bytes b = packet(kSimAnnouncement, 34);
  std::copy(info.device_id.begin(), info.device_id.end(), b.begin() + 12);
  put_text(b, 18, info.name, 16);
  return b;
}

}  // namespace soltest::sim
