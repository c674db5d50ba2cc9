/*
 * Encodes operation records and appends them to an ini file whose sections number their records
 * through a `sum` key. Both append functions encode first, then take the lock, then read the old
 * sum and write the new sum and the record inside one update. The two layouts differ: the plain
 * one ends each field with the separator, the one by day puts it before each field.
 */
#include "ui/OperLogFile.h"

#include <cstdio>

#include "platform/FileIo.h"
#include "platform/ProfileIni.h"

namespace {

// Works byte by byte, so a CR LF pair becomes two spaces and the length stays the same.
std::string one_line(std::string_view field) {
  std::string out(field);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

std::string EncodeOperLogRecord(const OperLogRecord& r) {
  std::string out;
  for (const std::string& field :
       {std::to_string(r.kind), r.computer, r.operator_name, r.recorder, r.time, r.text}) {
    out += one_line(field);
    out += kOperLogFieldEnd;
  }
  return out;
}

std::string OperLogTime(const std::tm& t) {
  char buffer[64];
  // std::tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 print as 2024-01.
  std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

std::string OperLogTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return OperLogTime(local);
}

bool AppendOperLogRecord(const std::string& path, const OperLogRecord& record) {
  const std::string value = EncodeOperLogRecord(record);
  // The lock and the update must use the same resolved name, or two writers could lock different
  // files for one log.
  const std::string real = plat::ini::resolve_path_nocase(path);
  const plat::FileLock lock(real + ".lock", 0644);  // also between threads
  if (!lock.locked()) return false;
  return plat::ini::update(real, [&](plat::ini::Document& doc) {
    const auto old_sum = doc.find(kOperLogSection, "sum");
    // Read under the lock, so the number cannot be taken twice: an old sum of 7 stores the record
    // under 8, a missing one starts at 1.
    const std::string sum = std::to_string(old_sum ? plat::ini::parse_int(*old_sum, 0) + 1 : 1);
    return doc.write(kOperLogSection, "sum", sum) && doc.write(kOperLogSection, sum, value);
  });
}

std::string DayOperLogSection(const std::tm& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d_%02d_%02d", (t.tm_year + 1900) % 100, t.tm_mon + 1, t.tm_mday);
  return buffer;
}

std::string EncodeDayOperLogRecord(const DayOperLogRecord& r) {
  char date[32], time[32];
  std::snprintf(date, sizeof date, "%d-%02d-%02d", r.time.tm_year + 1900, r.time.tm_mon + 1, r.time.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", r.time.tm_hour, r.time.tm_min, r.time.tm_sec);
  std::vector<std::string> fields{std::to_string(r.kind), date, time};
  // Further values are dropped; with fewer than two the record just has fewer fields.
  for (size_t i = 0; i < r.values.size() && i < 2; ++i) fields.push_back(r.values[i]);
  std::string out;
  for (const std::string& field : fields) {
    out += kOperLogFieldEnd;
    out += one_line(field);
  }
  return out;
}

DayLogResult AppendDayOperLogRecord(const std::string& path, const DayOperLogRecord& record, const DayWindow& window) {
  // As yyyymmdd, integer order is date order: 5 March 2024 gives 20240305. Both window ends are
  // included, and a skipped record returns before the lock or the file is touched.
  const int day = (record.time.tm_year + 1900) * 10000 + (record.time.tm_mon + 1) * 100 + record.time.tm_mday;
  if (day < window.first || day > window.last) return DayLogResult::Skipped;
  const std::string section = DayOperLogSection(record.time);
  const std::string value = EncodeDayOperLogRecord(record);
  const std::string real = plat::ini::resolve_path_nocase(path);
  const plat::FileLock lock(real + ".lock", 0644);
  if (!lock.locked()) return DayLogResult::Failed;
  const bool written = plat::ini::update(real, [&](plat::ini::Document& doc) {
    const auto old_sum = doc.find(section, "sum");
    const std::string sum = std::to_string(old_sum ? plat::ini::parse_int(*old_sum, 0) + 1 : 1);
    return doc.write(section, "sum", sum) && doc.write(section, sum, value);
  });
  return written ? DayLogResult::Written : DayLogResult::Failed;
}
