/*
 * Serves reads and writes of configuration records from the store in the core's state, and keeps
 * the stored G-sensor readings moving. The constructor registers both handlers and a timer with
 * the core. Each handler decodes code and channel, asks the core which reply is set, touches the
 * store under the core's lock only when that reply is a real answer, and sends the status after
 * releasing the lock. The period, the due time and the step count of the timer are shared under
 * the same lock.
 */
#include "testbed/sim/ConfigArea.h"

#include <cstdio>

namespace soltest::sim {
namespace {

constexpr size_t kStatusAt = 9;
constexpr size_t kRecordAt = 10;

Bytes config_answer(uint16_t type, uint16_t code, uint8_t channel, uint8_t status, const ConfigBytes& record = {}) {
  // A 20-byte record makes a 30-byte packet; without a record the answer ends at the status byte.
  Bytes b = packet(type | kSimAnswerFlag, kRecordAt + record.size());
  put16(b, 6, code);
  b[8] = channel;
  b[kStatusAt] = status;
  std::copy(record.begin(), record.end(), b.begin() + kRecordAt);
  return b;
}

std::string code_text(const char* what, uint16_t code, uint8_t channel, bool done) {
  char line[64];
  std::snprintf(line, sizeof line, "%s 0x%04x channel %u%s", what, unsigned{code}, unsigned{channel},
                done ? "" : " refused");
  return line;
}

}  // namespace

ConfigArea::ConfigArea(SimCore& core) : core_(core) {
  core_.handle(kSimGetConfig, [this](const Session& session, const Bytes& bytes) { on_get(session, bytes); });
  core_.handle(kSimSetConfig, [this](const Session& session, const Bytes& bytes) { on_set(session, bytes); });
  core_.add_timer({[this]() -> std::optional<Clock::time_point> {
                     if (gsensor_period_.count() <= 0) return std::nullopt;
                     return gsensor_due_;
                   },
                   [this](std::unique_lock<std::mutex>&) {
                     // Counts from now, not from the old due time, so a late step is not followed
                     // by a burst.
                     gsensor_due_ = Clock::now() + gsensor_period_;
                     core_.state().config.set_gsensor_current(ConfigStore::gsensor_motion(++gsensor_step_));
                   }});
  gsensor_period_ = core_.options().gsensor_period;
  gsensor_due_ = Clock::now() + gsensor_period_;
}

void ConfigArea::set_gsensor_period(std::chrono::milliseconds period) {
  {
    std::lock_guard<std::mutex> guard(core_.mutex());
    gsensor_period_ = period;
    gsensor_due_ = Clock::now() + period;
  }
  // A thread waiting on the core may be sleeping towards the old due time; the wake lets it see
  // the new one.
  core_.changed().notify_all();
}

void ConfigArea::on_get(const Session& session, const Bytes& bytes) {
  if (bytes.size() < 9) {
    core_.note("get configuration too short");
    return;
  }
  const uint16_t code = le16(&bytes[6]);
  const uint8_t channel = bytes[8];
  const CommandReply reply = core_.reply_for(kSimGetConfig, code);
  if (reply.mode == ReplyMode::kSilent) return;
  std::optional<ConfigBytes> record;
  const ConfigRecordKind* kind = config_record_kind(code);
  // The kind must have this code as its get code, which refuses a set code sent as a read. An
  // empty record stands for refusal from here on.
  if (reply.mode == ReplyMode::kAnswer && kind != nullptr && kind->get_code == code) {
    std::lock_guard<std::mutex> guard(core_.mutex());
    record = core_.state().config.get(code, channel);
  }
  core_.note(code_text("get configuration", code, channel, record.has_value()));
  core_.answer(session,
               record ? config_answer(kSimGetConfig, code, channel, 0, *record)
                      : config_answer(kSimGetConfig, code, channel, 1),
               reply);
}

void ConfigArea::on_set(const Session& session, const Bytes& bytes) {
  if (bytes.size() < 9) {
    core_.note("set configuration too short");
    return;
  }
  const uint16_t code = le16(&bytes[6]);
  const uint8_t channel = bytes[8];
  const size_t length = le16(&bytes[4]);
  const CommandReply reply = core_.reply_for(kSimSetConfig, code);
  if (reply.mode == ReplyMode::kSilent) return;
  bool done = false;
  const ConfigRecordKind* kind = config_record_kind(code);
  if (reply.mode == ReplyMode::kAnswer && kind != nullptr && kind->set_code == code && length >= 3) {
    // The length field counts from byte 6, so code and channel take 3 of it: length 7 gives the 4
    // record bytes 9 to 12.
    const ConfigBytes record(bytes.begin() + 9, bytes.begin() + 6 + static_cast<long>(length));
    std::lock_guard<std::mutex> guard(core_.mutex());
    done = core_.state().config.set(code, channel, record);
  }
  core_.note(code_text("set configuration", code, channel, done));
  core_.answer(session, config_answer(kSimSetConfig, code, channel, done ? 0 : 1), reply);
}

}  // namespace soltest::sim
