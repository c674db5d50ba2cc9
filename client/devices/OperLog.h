// The operation log: OperLog.ini in SDFile/SysConfig of the documents
// folder. Section [OPERATE LOG] holds `sum`, the number of records, and the
// records under the keys 1 to sum. A record is six 8-bit fields, each
// followed by the two bytes A1 EC: kind (decimal; not 0 marks an alarm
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
std::string OperLogFile();

// Stores sum + 1 as the new sum and the record under that number, both in
// one atomic replacement of the file. Every writer, in this process or
// another (the explorer writes the same file), first locks the file
// "<path>.lock" beside it (flock), so no two records get one number and no
// record is lost. False when the file could not be read or written; it is
// then left as it was.
bool AppendOperLogRecord(const std::string& path, const OperLogRecord& record);

// A record of this computer, appended to OperLog.ini; at the current time
// unless a time text is given.
bool AppendOperLogEntry(std::string_view operator_name, std::string_view recorder, std::string_view text,
                        int kind, const std::string& time = OperLogTimeNow());

// Operation records by day, which nothing in the client writes yet: each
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

// The writer of operation-log entries. The device list, once it exists,
// installs itself (it also shows each entry in the bottom pane's lists,
// IOperLogRows); until then the entries only go to the file.
class IOperLogWriter {
 public:
  virtual ~IOperLogWriter() = default;
  // 8-bit texts; kind 0 for an ordinary entry.
  virtual void WriteOperLog(std::string_view operator_name, std::string_view recorder, std::string_view text,
                            int kind) = 0;
};

// The installed writer (the file writer when none is installed).
IOperLogWriter& OperLogWriter();
// Installs a writer; null restores the file writer. User-interface thread.
void SetOperLogWriter(IOperLogWriter* writer);
// An ordinary entry (kind 0) of the current operator, through the installed
// writer.
void LogOperation(std::string_view recorder, std::string_view text);

// The bottom pane's real-time information list and alarm list, where the
// device list's writer shows each entry as it writes it: a row (recorder,
// time, text) in the real-time list, and for a kind other than 0 the same
// row in the alarm list; each list then shows its last row.
// User-interface thread.
class IOperLogRows {
 public:
  virtual ~IOperLogRows() = default;
  virtual void AddOperLogRow(std::string_view recorder, std::string_view time, std::string_view text, int kind) = 0;
};
