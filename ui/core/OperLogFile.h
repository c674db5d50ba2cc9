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

#include "platform/TextCode.h"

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

// The log as its readers show it (the client's log page): the records of
// section [OPERATE LOG], keys 1 to sum (sum read as GetPrivateProfileInt
// reads it, 0 when missing), each value cut to its first 199 bytes on a
// character boundary and split into its fields (DecodeOperLogRecord), in
// number order. The file is read line by line, never whole. Numbers that
// have no record, or a key without '=', are left out (a damaged file shows
// no empty rows, and a huge sum costs nothing); of a number written twice
// the first counts. At most `limit` records are kept: the newest (highest
// numbers).
inline constexpr size_t kOperLogValueMax = 199;
inline constexpr size_t kOperLogShownMax = 200000;
struct OperLogContents {
  std::vector<OperLogRecord> records;
  plat::TextCode code = plat::TextCode::Gbk;  // of the texts (the file's code page)
  bool readable = true;   // false: the file exists but cannot be read
  size_t left_out = 0;    // older records beyond the limit
};
OperLogContents ReadOperLog(const std::string& path, bool alarms_only, size_t limit = kOperLogShownMax);

// A stored record's fields: each field is the text before the next
// separator (A1 EC, found on character boundaries); when no separator is
// left, that field and all later ones are empty. The kind is the first
// field read as a decimal number (0 when it is none); not 0 marks an alarm.
OperLogRecord DecodeOperLogRecord(std::string_view value, plat::TextCode code = plat::TextCode::Gbk);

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
