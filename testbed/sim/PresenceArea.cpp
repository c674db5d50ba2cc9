#include "testbed/sim/PresenceArea.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace soltest::sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111320.0;  // of latitude; of longitude times cos(latitude)
constexpr double kMetresPerSecondPerKnot = 1852.0 / 3600.0;

// "ddmm.mmmm" (latitude) or "dddmm.mmmm" (longitude) of the value's size.
std::string degrees_minutes(double value, int degree_digits) {
  const double a = std::fabs(value);
  int whole = static_cast<int>(a);
  double minutes = (a - whole) * 60.0;
  if (minutes >= 59.99995) {  // would print as 60.0000
    whole += 1;
    minutes = 0;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%0*d%07.4f", degree_digits, whole, minutes);
  return text;
}

// The $GPRMC sentence (with its checksum) of the vehicle `seconds` into
// its drive, at the UTC time `utc`: position in degrees and minutes, speed
// in knots, course in degrees true.
std::string drive_sentence(const GpsDrive& drive, double seconds, std::time_t utc) {
  // The angle round the centre, counter-clockwise from due east; the
  // course is the tangent, 90 degrees left of the way out from the centre.
  const double radius = drive.radius_m > 0 ? drive.radius_m : 1.0;
  const double angle = drive.knots * kMetresPerSecondPerKnot * seconds / radius;
  const double latitude = drive.latitude + radius * std::sin(angle) / kMetresPerDegree;
  const double longitude =
      drive.longitude + radius * std::cos(angle) / (kMetresPerDegree * std::cos(drive.latitude * kPi / 180.0));
  double course = std::fmod(360.0 - angle * 180.0 / kPi, 360.0);
  if (course < 0) course += 360.0;
  std::tm t{};
  gmtime_r(&utc, &t);
  char body[160];
  std::snprintf(body, sizeof body, "GPRMC,%02d%02d%02d.00,A,%s,%c,%s,%c,%05.1f,%05.1f,%02d%02d%02d,,,A", t.tm_hour,
                t.tm_min, t.tm_sec, degrees_minutes(latitude, 2).c_str(), latitude < 0 ? 'S' : 'N',
                degrees_minutes(longitude, 3).c_str(), longitude < 0 ? 'W' : 'E', drive.knots, course, t.tm_mday,
                t.tm_mon + 1, t.tm_year % 100);
  unsigned sum = 0;
  for (const char* c = body; *c != '\0'; ++c) sum ^= static_cast<unsigned char>(*c);
  char sentence[200];
  std::snprintf(sentence, sizeof sentence, "$%s*%02X", body, sum);
  return sentence;
}

}  // namespace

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

void PresenceArea::set_drive(std::optional<GpsDrive> drive) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  drive_ = drive;
  drive_start_ = Clock::now();
}

Bytes PresenceArea::current_status() const {
  if (!drive_) return status_packet(core_.state().info, status_);
  RecorderStatus status = status_;
  const double seconds = std::chrono::duration<double>(Clock::now() - drive_start_).count();
  status.gprmc = drive_sentence(*drive_, seconds, std::time(nullptr));
  return status_packet(core_.state().info, status);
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
    status = current_status();
  }
  core_.send_later(session, std::move(status));
}

void PresenceArea::send_timed_statuses(std::unique_lock<std::mutex>& held) {
  // On every session; silence holds.
  status_due_ = Clock::now() + status_period_;
  if (core_.state().switches.silent) return;
  const Bytes status = current_status();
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
