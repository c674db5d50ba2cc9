/*
 * Stores operation records as numbered INI keys and reads them back. A writer encodes the record,
 * resolves the path, takes the lock file, and then reads and raises the sum inside one update, so
 * the number and its record belong together. Reading scans the section twice, first for the sum
 * and the code page, then for the records. The log and the day sections share the separator and
 * the line-break rule but place the separator differently.
 */
#include "ui/core/OperLogFile.h"

#include <cstdio>
#include <map>
#include <optional>

#include "platform/FileIo.h"
#include "platform/ProfileIni.h"

namespace {

// Replaces byte for byte, so the length stays the same and CR LF becomes two spaces.
std::string one_line(std::string_view field) {
  std::string out(field);
  for (char& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

// The separator follows every field, the last one too, because DecodeOperLogRecord accepts a field
// only when it finds a separator after it.
std::string EncodeOperLogRecord(const OperLogRecord& r) {
  std::string out;
  for (const std::string& field :
       {std::to_string(r.kind), r.computer, r.operator_name, r.recorder, r.time, r.text}) {
    out += one_line(field);
    out += kOperLogFieldEnd;
  }
  return out;
}

// tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 0 print as 2024-01.
std::string OperLogTime(const std::tm& t) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  return buffer;
}

std::string OperLogTimeNow() {
  const std::time_t now = std::time(nullptr);
  // localtime_r fills this caller-owned tm instead of a buffer shared between threads.
  std::tm local{};
  localtime_r(&now, &local);
  return OperLogTime(local);
}

bool AppendOperLogRecord(const std::string& path, const OperLogRecord& record) {
  const std::string value = EncodeOperLogRecord(record);
  // Resolved before locking, so that callers who spell an existing file's case differently lock
  // the same file.
  const std::string real = plat::ini::resolve_path_nocase(path);
  const plat::FileLock lock(real + ".lock", 0644);  // also between threads
  if (!lock.locked()) return false;
  return plat::ini::update(real, [&](plat::ini::Document& doc) {
    const auto old_sum = doc.find(kOperLogSection, "sum");
    // A stored sum of 7 makes this record number 8; without a sum it is 1. The read must stay
    // under the lock, or two writers could take the same number.
    const std::string sum = std::to_string(old_sum ? plat::ini::parse_int(*old_sum, 0) + 1 : 1);
    return doc.write(kOperLogSection, "sum", sum) && doc.write(kOperLogSection, sum, value);
  });
}

std::string DayOperLogSection(const std::tm& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d_%02d_%02d", (t.tm_year + 1900) % 100, t.tm_mon + 1, t.tm_mday);
  return buffer;
}

// Here the separator goes before each field, so the value begins with one and ends without one;
// DecodeOperLogRecord does not fit this form.
std::string EncodeDayOperLogRecord(const DayOperLogRecord& r) {
  char date[32], time[32];
  std::snprintf(date, sizeof date, "%d-%02d-%02d", r.time.tm_year + 1900, r.time.tm_mon + 1, r.time.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", r.time.tm_hour, r.time.tm_min, r.time.tm_sec);
  std::vector<std::string> fields{std::to_string(r.kind), date, time};
  for (size_t i = 0; i < r.values.size() && i < 2; ++i) fields.push_back(r.values[i]);
  std::string out;
  for (const std::string& field : fields) {
    out += kOperLogFieldEnd;
    out += one_line(field);
  }
  return out;
}

DayLogResult AppendDayOperLogRecord(const std::string& path, const DayOperLogRecord& record, const DayWindow& window) {
  // Packs the date into one ordered number, 5 March 2024 into 20240305, so the window test is a
  // plain comparison with both ends included.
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

OperLogRecord DecodeOperLogRecord(std::string_view value, plat::TextCode code) {
  std::string fields[6];
  for (std::string& field : fields) {
    size_t at = std::string_view::npos;
    // Steps by whole characters, because a two-byte character may end in A1 with EC starting the
    // next one; a byte-wise search would split there.
    for (size_t i = 0; i < value.size(); i += plat::char_length(code, value, i)) {
      if (value.substr(i, kOperLogFieldEnd.size()) == kOperLogFieldEnd) {
        at = i;
        break;
      }
    }
    if (at == std::string_view::npos) break;  // this field and the later ones stay empty
    field = std::string(value.substr(0, at));
    value.remove_prefix(at + kOperLogFieldEnd.size());
  }
  OperLogRecord record;
  record.kind = plat::ini::parse_int(fields[0], 0);
  record.computer = std::move(fields[1]);
  record.operator_name = std::move(fields[2]);
  record.recorder = std::move(fields[3]);
  record.time = std::move(fields[4]);
  record.text = std::move(fields[5]);
  return record;
}

namespace {

// n of a key named as "%d" writes a number from 1 up; nullopt otherwise.
std::optional<uint32_t> record_number(std::string_view key) {
  // Ten characters at most keep n far below the 64-bit limit; a leading zero is refused because
  // the writer's keys have none, which also rules out 0.
  if (key.empty() || key.size() > 10 || key.front() == '0') return std::nullopt;
  uint64_t n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  if (n > 0x7FFFFFFF) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// Long enough for any record line the writer makes; longer lines are read
// as their start (a value is cut to 199 bytes anyway).
constexpr size_t kLineMax = 64 * 1024;

}  // namespace

OperLogContents ReadOperLog(const std::string& path, bool alarms_only, size_t limit) {
  OperLogContents out;
  const std::string real = plat::ini::resolve_path_nocase(path);
  // The count first (the writer keeps it at the top of the section).
  std::optional<int32_t> sum;
  plat::TextCode code = plat::TextCode::Gbk;
  plat::ReadResult read = plat::ini::scan_section(
      real, kOperLogSection, kLineMax,
      [&](std::string_view key, std::optional<std::string_view> value) {
        if (!plat::equal_nocase(plat::TextCode::Gbk, key, "sum")) return true;
        sum = value ? plat::ini::parse_int(*value, 0) : 0;
        return false;
      },
      &code);
  out.code = code;
  if (read == plat::ReadResult::Failed) out.readable = false;
  if (read != plat::ReadResult::Read || !sum || *sum <= 0 || limit == 0) return out;
  const uint32_t count = static_cast<uint32_t>(*sum);
  // The first key of each number up to the count (a key without '=' hides
  // the later ones of its number, as it does for a lookup), of the newest
  // `limit` numbers; nullopt where nothing is shown.
  std::map<uint32_t, std::optional<OperLogRecord>> found;
  read = plat::ini::scan_section(real, kOperLogSection, kLineMax,
                                 [&](std::string_view key, std::optional<std::string_view> value) {
                                   const auto n = record_number(key);
                                   if (!n || *n > count) return true;
                                   // With limit 2 and numbers 5 and 6 kept, 4 is only counted,
                                   // while 7 goes in and pushes 5 out below.
                                   if (found.size() >= limit && *n < found.begin()->first) {
                                     ++out.left_out;  // older than every number kept
                                     return true;
                                   }
                                   const auto [it, added] = found.try_emplace(*n);
                                   if (!added) return true;
                                   if (value) {
                                     OperLogRecord record = DecodeOperLogRecord(
                                         plat::cut_to_bytes(code, *value, kOperLogValueMax), code);
                                     // An entry filtered out here stays in the map as nullopt and
                                     // still uses up one place of the limit, so the limit covers
                                     // the newest numbers, not the newest alarms.
                                     if (!alarms_only || record.kind != 0) it->second = std::move(record);
                                   }
                                   if (found.size() > limit) {
                                     found.erase(found.begin());
                                     ++out.left_out;
                                   }
                                   return true;
                                 });
  if (read == plat::ReadResult::Failed) out.readable = false;
  // The map is sorted by number, so the records come out oldest first, with the empty entries
  // dropped.
  for (auto& [n, record] : found) {
    if (record) out.records.push_back(std::move(*record));
  }
  return out;
}
