/*
 * Carries out device-control requests on simulated recorder state and answers the one-byte query.
 * on_device_control hands PTZ camera frames to on_ptz_frame; for the rest it finds where the
 * status byte goes, checks and applies the request under the core's lock, and answers with the
 * lock released. A restart or shutdown is scheduled behind its answer. The getters return copies
 * taken under the same lock, so tests can read them while handlers run.
 */
#include "testbed/sim/ControlArea.h"

#include <string>

namespace soltest::sim {
namespace {

// The answer to a device-control request: the request's bytes up to the
// status byte (zeros where it was shorter) and the status.
Bytes control_answer(const Bytes& request, size_t status_at, uint8_t status) {
  Bytes reply = packet(kSimDeviceControl | kSimAnswerFlag, status_at + 1);
  for (size_t i = kHeader; i < status_at && i < request.size(); ++i) reply[i] = request[i];
  reply[status_at] = status;
  return reply;
}

bool is_restart(uint16_t sub) { return sub == kSimReboot || sub == kSimShutdown || sub == kSimRestartApplication; }

}  // namespace

ControlArea::ControlArea(SimCore& core) : core_(core) {
  effects_.fill(kDefaultVideoEffect);
  core_.handle(kSimDeviceControl,
               [this](const Session& session, const Bytes& bytes) { on_device_control(session, bytes); });
  core_.handle(kSimQuery11, [this](const Session& session, const Bytes& bytes) { on_query11(session, bytes); });
}

void ControlArea::set_query11_answers(size_t count, std::chrono::milliseconds gap) {
  std::lock_guard<std::mutex> guard(core_.mutex());
  query11_answers_ = count;
  query11_gap_ = gap;
}

std::vector<PtzCommand> ControlArea::ptz_commands() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return ptz_;
}

std::vector<PtzRequest> ControlArea::ptz_requests() const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return ptz_requests_;
}

RecordingState ControlArea::recording(uint8_t channel) const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  // The array has 256 entries, one for each uint8_t value, so the index needs no check.
  return recording_[channel];
}

VideoEffect ControlArea::video_effect(uint8_t channel) const {
  std::lock_guard<std::mutex> guard(core_.mutex());
  return effects_[channel];
}

void ControlArea::on_device_control(const Session& session, const Bytes& bytes) {
  if (bytes.size() < 8) {
    core_.note("device control too short");
    return;
  }
  const uint16_t sub = le16(&bytes[6]);
  const size_t length = le16(&bytes[4]);
  // Length 13 is the sub-code (2), the baud rate (4) and a 7-byte frame; 14 has an 8-byte frame.
  // Other lengths are PTZ by command.
  if (sub == kSimPtz && (length == 13 || length == 14)) return on_ptz_frame(session, bytes);
  const CommandReply reply = core_.reply_for(kSimDeviceControl, sub);
  if (reply.mode == ReplyMode::kSilent) return;
  // Bytes beyond a short request read as 0, so a video effect with values missing fails the 1 to
  // 100 check.
  const auto at = [&](size_t i) -> uint8_t { return i < bytes.size() ? bytes[i] : 0; };
  const uint8_t channel = sub == kSimPtz ? at(10) : at(8);
  size_t status_at;
  switch (sub) {
    case kSimStartRecord: status_at = 10; break;
    case kSimStopRecord: status_at = 9; break;
    case kSimPtz:
    case kSimGetVideoEffect:
    case kSimSetVideoEffect: status_at = 13; break;
    case kSimReboot:
    case kSimShutdown:
    case kSimRestoreConfig:
    case kSimRestartApplication: status_at = 8; break;
    default:
      core_.note("device control " + std::to_string(sub) + " not known");
      return;
  }
  bool done = reply.mode == ReplyMode::kAnswer;
  Bytes answer;
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    SimCore::State& state = core_.state();
    // Status at 8 marks the four commands that name no channel; their byte 8 must not be tested as
    // one.
    const bool per_channel = status_at != 8;
    if (per_channel && channel >= state.info.counts[4]) done = false;
    if (sub == kSimSetVideoEffect) {
      for (size_t i = 9; i < 13; ++i) {
        if (at(i) < 1 || at(i) > 100) done = false;
      }
    }
    // Kept even when the request is refused; only a silent reply has left before this.
    if (sub == kSimPtz) ptz_requests_.push_back({at(8), at(9), at(10), at(12)});
    if (done) {
      switch (sub) {
        case kSimStartRecord: recording_[channel] = {true, at(9)}; break;
        case kSimStopRecord: recording_[channel].recording = false; break;
        case kSimSetVideoEffect: effects_[channel] = {at(9), at(10), at(11), at(12)}; break;
        case kSimRestoreConfig: state.config.reset(); break;
        default: break;
      }
    }
    answer = control_answer(bytes, status_at, done ? 0 : 1);
    // The echo put the request's own bytes at 9 to 12; the stored values replace them.
    if (sub == kSimGetVideoEffect && done) {
      for (size_t i = 0; i < 4; ++i) answer[9 + i] = effects_[channel][i];
    }
  }
  core_.note("device control " + std::to_string(sub) + (done ? "" : " refused"));
  core_.answer(session, std::move(answer), reply);
  if (done && is_restart(sub)) {
    // An empty time means staying away until power_on. The reply's delay is passed on so that the
    // recorder does not go down before a delayed answer is sent.
    std::optional<std::chrono::milliseconds> away;
    if (sub != kSimShutdown) away = core_.options().restart_time;
    core_.after_answers(reply.delay, [this, away](std::unique_lock<std::mutex>& held) { core_.go_down(held, away); });
  }
}

void ControlArea::on_ptz_frame(const Session& session, const Bytes& bytes) {
  const size_t length = le16(&bytes[4]);
  {
    // Recorded before the reply is looked up, so a silent reply still leaves the frame in
    // ptz_commands.
    std::lock_guard<std::mutex> guard(core_.mutex());
    ptz_.push_back({le32(&bytes[8]), Bytes(bytes.begin() + 12, bytes.begin() + 6 + static_cast<long>(length))});
  }
  const CommandReply reply = core_.reply_for(kSimDeviceControl, kSimPtz);
  if (reply.mode == ReplyMode::kSilent) return;
  // With length 13, 19 request bytes are copied, the zero makes 20, and the length field becomes
  // 14.
  Bytes answer(bytes.begin(), bytes.begin() + 6 + static_cast<long>(length));
  put16(answer, 2, kSimDeviceControl | kSimAnswerFlag);
  put16(answer, 4, static_cast<uint16_t>(length + 1));
  answer.push_back(0);
  core_.answer(session, std::move(answer), reply);
}

void ControlArea::on_query11(const Session& session, const Bytes& bytes) {
  size_t count;
  std::chrono::milliseconds gap;
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    count = query11_answers_;
    gap = query11_gap_;
  }
  const Bytes answer = {'u', 'b', 0x11, 0x80, 1, 0, bytes.size() > 11 ? bytes[11] : uint8_t{0}};
  // The first answer waits one gap: count 3 and gap 100 ms send at 100, 200 and 300 ms, and count
  // 0 sends nothing.
  for (size_t i = 1; i <= count; ++i) core_.send_later(session, answer, gap * static_cast<int64_t>(i));
}

}  // namespace soltest::sim
