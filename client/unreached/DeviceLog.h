// The recorder's event log as the device log viewer (LogListDlg.h) reads it,
// without windows: the log ("dvr.log" on the recorder's share, as
// NET_DVR_GetLogFileName names it) and its backup ("dvrbak.log") read
// through the file layer, line by line, into entries with their type,
// time and description; the days found; the viewer's type and day filters.
//
// A line is "<TYPE>...@YYYY/MM/DD_hh:mm:ss description": read in pieces of
// at most 511 bytes (a longer line is split and each piece parsed by
// itself); a piece is kept when it has a type of 1 to 16 bytes, a time of
// six numbers and a description. Texts stay 8-bit (code page 936).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DeviceLogEntry {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string type;         // up to 16 bytes, as the recorder wrote it
  std::string description;  // up to 511 bytes
  int32_t typeIndex = 0;    // 0: no known type, else 1 to 9
};

// The texts of the ten log-type slots (slot 0 and 9 hold no key: slot 0 is
// never compared, slot 9 is the language lookup's text for a missing key).
using LogTypeTexts = std::array<std::string, 10>;
// The language keys of slots 1 to 8.
extern const std::array<const char*, 10> kLogTypeKeys;

struct DeviceLogTable {
  static constexpr size_t kMaxEntries = 409600;
  static constexpr size_t kMaxDates = 10240;
  std::vector<DeviceLogEntry> entries;  // in the order read
  std::vector<std::string> dates;       // "%04d-%02d-%02d", one per day, in the order found
};

// The fields of one piece: false when the piece is dropped.
bool SplitLogPiece(std::string_view piece, std::string* type, std::string* time, std::string* description);
// One piece as an entry: false when it is dropped (also for a time that is
// not six numbers).
bool ParseLogPiece(std::string_view piece, const LogTypeTexts& types, DeviceLogEntry* entry);
// The type index of a type text: the first of slots 1 to 9 whose text is a
// prefix of it, else 0.
int32_t LogTypeIndex(std::string_view type, const LogTypeTexts& types);
// The backup log's path: the log path with its last four characters
// replaced by "bak.log".
std::string BackupLogPath(const std::string& log_path);
// The pieces of a file's bytes as reading them 511 bytes at most up to and
// with each line break gives them.
std::vector<std::string_view> LogPieces(std::string_view bytes);

// Reads the log and then its backup into the table (emptied first); a file
// that cannot be opened is skipped. Reading stops when the entry table is
// full; a day found once the date table is full is not listed. `stop` (may
// be null) ends the reading early. True when at least one file was read.
bool ReadDeviceLog(const std::string& log_path, const LogTypeTexts& types, DeviceLogTable* table,
                   const std::atomic<bool>* stop = nullptr);
// Appends the entries of one file's bytes.
void AddLogBytes(std::string_view bytes, const LogTypeTexts& types, DeviceLogTable* table);

// "%04d-%02d-%02d" and "%04d-%02d-%02d %02d:%02d:%02d" of an entry.
std::string LogEntryDay(const DeviceLogEntry& entry);
std::string LogEntryTime(const DeviceLogEntry& entry);

// The type filter a position of the type list selects (the Marrowby
// edition's list has another order).
int LogTypeFilter(int position, bool marrowby);
// The type list's language keys, in list order.
const std::array<const char*, 6>& LogTypeListKeys(bool marrowby);

// A day of the filter; year 0: every day.
struct LogDay {
  int year = 0, month = 0, day = 0;
};
// Whether an entry is listed: filter 0 passes every type, else its type
// index must equal the filter (in the Marrowby edition filter 9 also passes
// indexes 2, 3 and 4); with a day, its date must be that day.
bool LogEntryPasses(const DeviceLogEntry& entry, int type_filter, bool marrowby, const LogDay& day);
// The day of a date text ("%04d-%02d-%02d"); year 0 when it is none.
LogDay ParseLogDay(const std::string& text);

// Dates in descending text order (newest first).
void SortLogDatesDescending(std::vector<std::string>* dates);

// The moment a listed time text names ("%04d-%02d-%02d %02d:%02d:%02d"):
// false when it does not hold six numbers.
bool ParseLogRowTime(const std::string& text, int32_t fields[6]);

// The export's proposed file name: "%04d%02d%02d-%02d%02d%02d_<recorder
// name>" of the local time.
std::string LogExportName(int year, int month, int day, int hour, int minute, int second,
                          const std::string& recorder_name);
