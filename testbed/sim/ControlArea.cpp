#include "testbed/sim/ControlArea.h"

namespace soltest::sim {

ControlArea::ControlArea(SimCore& core) : core_(core) {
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

void ControlArea::on_device_control(const Session& session, const Bytes& bytes) {
  const size_t length = le16(&bytes[4]);
  if (bytes.size() < 8 || le16(&bytes[6]) != 3 || (length != 13 && length != 14)) {
    core_.note("device control not known");
    return;
  }
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    ptz_.push_back({le32(&bytes[8]), Bytes(bytes.begin() + 12, bytes.begin() + 6 + static_cast<long>(length))});
  }
  Bytes reply(bytes.begin(), bytes.begin() + 6 + static_cast<long>(length));
  put16(reply, 2, kSimDeviceControl | kSimAnswerFlag);
  put16(reply, 4, static_cast<uint16_t>(length + 1));
  reply.push_back(0);
  core_.answer(session, std::move(reply));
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
  for (size_t i = 1; i <= count; ++i) core_.send_later(session, answer, gap * static_cast<int64_t>(i));
}

}  // namespace soltest::sim
