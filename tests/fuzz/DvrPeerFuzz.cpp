// Feeds fuzzed datagrams through what a record's receive thread does with
// them (statuses, registrations, address queries, relay connects,
// transparent packets, stream data, answers) and through the decoders of
// announcements, statuses, transparent packets and registrations, checking
// that no decoder reports bytes that did not arrive.
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/device/DvrCommand.h"
#include "sdk/device/DvrPackets.h"
#include "sdk/device/DvrRecord.h"
#include "fuzz/FuzzRecord.h"

namespace {

using fuzzing::record;

void check_decoders(const uint8_t* data, size_t size) {
  DeviceFoundInfo found;
  std::memset(&found, 0xEE, sizeof found);
  if (sol::decode_announcement(data, size, sol::NetAddress{0x0100007F, 9999}, &found)) {
    if (size < sol::kAnnouncementMinSize || found.kind != 1 || found.reserved1[0] != 0) __builtin_trap();
    // A text ends at its first zero byte; what follows is zero.
    bool ended = false;
    for (uint8_t b : found.deviceId) {
      if (ended && b != 0) __builtin_trap();
      ended = ended || b == 0;
    }
  } else if (found.kind != static_cast<int32_t>(0xEEEEEEEE)) {
    __builtin_trap();  // a refused datagram writes nothing
  }

  sol::TransparentHeader t;
  if (sol::decode_transparent(data, size, &t) &&
      (t.type != sol::kTransparentType || uint64_t{t.inner_length} + sol::kTransparentHeaderSize > size)) {
    __builtin_trap();
  }

  std::vector<sol::DeviceId> ids;
  if (sol::decode_registration(data, size, &ids) &&
      (ids.size() > sol::kRegistrationMaxIds || 8 + 6 * ids.size() > size)) {
    __builtin_trap();
  }

  if (sol::command_packet_complete(data, size)) {
    const sol::StatusFields s = sol::decode_status(data, size);
    if (s.payload_length > sol::kStatusPayloadMax || sol::kCommandHeaderSize + s.payload_length > size) {
      __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_decoders(data, size);

  sol::DvrRecord& r = record();
  fuzzing::feed_datagram(r, data, size);

  // Whatever went to the answer queue comes back; statuses leave an event.
  r.answers->drain();
  fuzzing::check_record_settled(r);
  return 0;
}
