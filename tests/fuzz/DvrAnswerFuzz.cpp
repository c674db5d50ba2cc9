// Feeds fuzzed packets through what a command's caller does with an
// answer: the receive thread's completeness check and routing into a
// record's answer queue, the exchange's wait for a login answer (which
// discards other types) and the login answer's decoding into a
// DvrDeviceInfo. Input: byte 0 picks the caller's buffer size; the rest is
// the packet as received.
#include <cstdint>
#include <cstring>

#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrExchange.h"
#include "sdk/device/DvrRecord.h"
#include "fuzz/FuzzRecord.h"

namespace {

using fuzzing::kPoolSize;
using fuzzing::record;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  sol::DvrRecord& r = record();
  static const size_t kCapacities[] = {0, 7, 8, 54, 55, 80, 2048};
  const size_t capacity = kCapacities[data[0] % (sizeof kCapacities / sizeof kCapacities[0])];
  ++data;
  --size;

  uint8_t answer[2048];
  int n = -1;
  {
    sol::DvrExchange exchange(r);
    QueueNode* node = r.pool->take();
    sol::PacketBuffer& b = sol::PacketPool::buffer(node);
    const size_t length = size < b.capacity ? size : b.capacity;
    if (length > 0) std::memcpy(b.data, data, length);
    const sol::Arrival a = sol::dvr_take_arrival(r, node, length > 0 ? static_cast<int>(length) : -1);
    if (!a.handed_over) r.pool->give(node);
    n = exchange.wait(sol::kCmdLogin | sol::kAnswerFlag, answer, capacity, 0);
  }
  if (n > static_cast<int>(capacity)) __builtin_trap();
  if (n >= 0) {
    for (size_t i = static_cast<size_t>(n); i < capacity; ++i) {
      if (answer[i] != 0) __builtin_trap();  // the rest is zeroed
    }
    const sol::LoginAnswer a = sol::decode_login_answer(answer, static_cast<size_t>(n));
    if (a.outcome == sol::LoginAnswer::Outcome::kAccepted && n < 55) __builtin_trap();
    DvrDeviceInfo info;
    std::memset(&info, 0xEE, sizeof info);
    sol::fill_device_info(a, &info);
    if (info.reserved[0] != 0xEE || info.reserved[1] != 0xEE) __builtin_trap();
  }
  sol::EventMessage e;
  while (r.status_box->wait(&e, 0) == 0) {
  }
  if (r.answers->size() != 0 || r.pool->free_count() != kPoolSize) __builtin_trap();
  return 0;
}
