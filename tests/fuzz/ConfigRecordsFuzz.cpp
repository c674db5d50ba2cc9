// Reads arbitrary bytes as each configuration record (cut or padded with
// zeros to the record's size, as a short answer leaves a cleared record),
// and as a dotted address text. Encoding what was read gives the canonical
// record: it reads back to the same bytes, its texts end with a NUL inside
// their fields and its reserved bytes are zero; an address's dotted text
// reads back to the address.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "client/remote/ConfigRecords.h"

namespace {

struct Span {
  size_t at;
  size_t size;
};

template <class Record>
void check(const uint8_t* data, size_t size, std::initializer_list<Span> texts, std::initializer_list<Span> zero) {
  typename Record::Bytes bytes{};
  std::memcpy(bytes.data(), data, std::min(size, bytes.size()));
  const Record first = Record::Decode(bytes);
  const typename Record::Bytes canonical = first.Encode();
  const Record second = Record::Decode(canonical);
  if (second.Encode() != canonical) std::abort();
  if (Record::Decode(second.Encode()) != second) std::abort();
  for (const Span& t : texts) {
    if (canonical[t.at + t.size - 1] != 0) std::abort();
  }
  for (const Span& z : zero) {
    for (size_t i = z.at; i < z.at + z.size; ++i) {
      if (canonical[i] != 0) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check<DeviceInfoCfg>(data, size, {{21, 64}, {85, 64}}, {{11, 8}});
  check<SystemCfg>(data, size, {{0, 32}}, {{69, 4}});
  check<SystemTimeCfg>(data, size, {}, {});
  check<NetworkCfg>(data, size, {{0, 16}, {16, 16}, {32, 16}, {48, 16}}, {});
  check<ChannelCfg>(data, size, {{0, 32}}, {{76, 4}});
  check<PtzCfg>(data, size, {}, {{16, 4}});
  check<VehicleCfg>(data, size, {{4, 32}, {36, 32}}, {});
  check<AlarmCfg>(data, size, {{100, 16}, {116, 16}, {132, 16}, {148, 16}, {164, 16}, {180, 16}},
                  {{52, 24}, {220, 20}});
  check<PasswordCfg>(data, size, {{4, 76}}, {});
  check<GSensorCfg>(data, size, {}, {{24, 4}});

  // A channel record's record mode keeps its low four bits.
  ChannelCfg::Bytes channel{};
  std::memcpy(channel.data(), data, std::min(size, channel.size()));
  if (ChannelCfg::Decode(channel).recordMode > 0x0F) std::abort();

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const uint32_t address = DottedToAddress(text);
  if (DottedToAddress(AddressToDotted(address)) != address) std::abort();
  if (AddressToDotted(address).size() > 15) std::abort();
  for (size_t field : {size_t{1}, size_t{16}, size_t{32}}) {
    if (FieldText(text, field).size() >= field) std::abort();
  }
  return 0;
}
