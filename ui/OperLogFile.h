// The operation log file, OperLog.ini, which the client and the explorer
// both append to. Section [OPERATE LOG] holds `sum`, the number of records,
// and the records under the keys 1 to sum. A record is six 8-bit fields,
// each followed by the two bytes A1 EC: kind (decimal; not 0 marks an alarm
// entry), computer name, operator name, recorder name, local time
// "%d-%02d-%02d %02d:%02d:%02d", text.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kOperLogFieldEnd = "\xA1\xEC";
inline constexpr const char* kOperLogSection = "OPERATE LOG";

struct OperLogRecord {
  int kind = 0;
  std::string computer;
  std::string operator_name;
  std::string recorder;
  std::string time;
  std::string text;
};

// The record as stored; line breaks inside a field become spaces, since a
// record is one line of the file.
std::string EncodeOperLogRecord(const OperLogRecord& record);
std::string OperLogTime(const std::tm& local);
std::string OperLogTimeNow();

// Stores sum + 1 as the new sum and the record under that number, both in
// one atomic replacement of the file. Every writer, in this process or
// another (the explorer writes the same file), first locks the file
// "<path>.lock" beside it (flock), so no two records get one number and no
// record is lost. False when the file could not be read or written; it is
// then left as it was.
bool AppendOperLogRecord(const std::string& path, const OperLogRecord& record);

// Operation records by day, which nothing writes yet: each
// day has a section "<yy>_<mm>_<dd>" (year modulo 100, month, day) of the
// file with its own `sum`, and a record, stored under the new sum, is the
// kind (decimal), the date "%d-%02d-%02d", the time "%02d:%02d:%02d" and at
// most two further values, each preceded by the two bytes A1 EC. Records
// of days outside the window are skipped.
struct DayWindow {
  int first = 0;         // first day written, as yyyymmdd
  int last = 99991231;   // last day written, as yyyymmdd
};
struct DayOperLogRecord {
  int kind = 0;
  std::tm time{};
  std::vector<std::string> values;  // the first two are written
};
enum class DayLogResult { Written, Skipped, Failed };
std::string DayOperLogSection(const std::tm& local);
std::string EncodeDayOperLogRecord(const DayOperLogRecord& record);
// Under the same lock as AppendOperLogRecord. Failed when the file could
// not be read or written; it is then left as it was.
DayLogResult AppendDayOperLogRecord(const std::string& path, const DayOperLogRecord& record, const DayWindow& window);
