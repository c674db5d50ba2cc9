// Reads arbitrary bytes as a recorder's log file, the way the device log
// viewer reads one: every entry kept has a type of 1 to 16 bytes without
// ">", a description of 1 to 511 bytes without a line break, a type index
// of 0 to 9, and its day among the days listed, each listed once. Then as
// the legacy settings records (cut or padded to each record's size):
// encoding what was read gives the canonical bytes, which read and encode
// back to themselves.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>

#include "client/unreached/DeviceLog.h"
#include "client/unreached/LegacyRecords.h"

namespace {

template <class Record>
void round_trip(const uint8_t* data, size_t size) {
  typename Record::Body body{};
  std::memcpy(body.data(), data, std::min(size, body.size()));
  const Record first = Record::Decode(body);
  const typename Record::Body canonical = first.Encode();
  if (Record::Decode(canonical).Encode() != canonical) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LogTypeTexts types;
  types[1] = "ALARM";
  types[2] = "ERROR";
  types[3] = "SYS";
  types[9] = "Not found";
  DeviceLogTable table;
  AddLogBytes(std::string_view(reinterpret_cast<const char*>(data), size), types, &table);
  const std::set<std::string> days(table.dates.begin(), table.dates.end());
  if (days.size() != table.dates.size()) std::abort();
  for (const DeviceLogEntry& e : table.entries) {
    if (e.type.empty() || e.type.size() > 16 || e.type.find('>') != std::string::npos) std::abort();
    if (e.description.empty() || e.description.size() > 511) std::abort();
    if (e.description.find_first_of("\r\n") != std::string::npos) std::abort();
    if (e.typeIndex < 0 || e.typeIndex > 9) std::abort();
    if (days.count(LogEntryDay(e)) == 0) std::abort();
  }

  round_trip<LegacySystemSet>(data, size);
  round_trip<LegacyPowerManage>(data, size);
  round_trip<LegacySystemTime>(data, size);
  round_trip<LegacyPanPara>(data, size);
  round_trip<LegacyNetPara>(data, size);
  round_trip<LegacySystemInfo>(data, size);
  round_trip<LegacyConfigFile>(data, size);
  round_trip<LegacyGprs>(data, size);
  round_trip<LegacyRecSet>(data, size);
  round_trip<LegacyRecPara>(data, size);
  round_trip<LegacySchedule>(data, size);
  round_trip<LegacyAlarmSet>(data, size);
  round_trip<LegacyAlarmContact>(data, size);
  round_trip<LegacyAutoPlay>(data, size);
  round_trip<LegacyCarManage>(data, size);
  return 0;
}
