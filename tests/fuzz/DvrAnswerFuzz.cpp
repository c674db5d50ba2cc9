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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  sol::DvrRecord& r = fuzzing::record();
  static const size_t kCapacities[] = {0, 7, 8, 54, 55, 80, 2048};
  const size_t capacity = kCapacities[data[0] % (sizeof kCapacities / sizeof kCapacities[0])];
  ++data;
  --size;

  uint8_t answer[2048];
  int n = -1;
  {
    sol::DvrExchange exchange(r);
    fuzzing::feed_datagram(r, data, size);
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
  fuzzing::check_record_settled(r);
  return 0;
}
