// The log page's records, without windows: a recorder's log lines read,
// typed and dated, and the rule by which the page lists them.
//
// A log line: "<" type ">", anything up to "@", the time as
// "%04d/%02d/%02d_%02d:%02d:%02d", a blank, the description to the line's
// end. Lines are read as fgets reads them into 512 bytes (at most 511
// characters each; a longer line goes on as a further line). Texts are
// 8-bit as the file holds them.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ExplorerLogEntry {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::string type;         // the text between '<' and '>', 1 to 16 characters
  std::string description;  // at most 127 characters
  int32_t type_code = 0;    // 0, or 1 to 9 by the type table
  int32_t row = -1;         // the list row that shows it after the last filtering
};

inline constexpr size_t kMaxLogRecords = 409600;
inline constexpr size_t kMaxLogDates = 10240;
inline constexpr size_t kLogTypeCount = 9;

// The texts that give type codes 1 to 9 (a type text that begins with
// texts[i] has code i + 1; the first such code counts).
using ExplorerLogTypes = std::array<std::string, kLogTypeCount>;
// The language texts of the type table (8-bit), looked up now.
ExplorerLogTypes LoadLogTypeTexts();

struct LogReadResult {
  std::vector<ExplorerLogEntry> records;
  std::vector<std::string> dates;  // "%04d-%02d-%02d", distinct, greatest first after OrderLogDates
};

// Parses one line into the record; false when it does not fit (the type
// text must be 1 to 16 characters, the time and description not empty).
// `dated` tells whether the time gave all six fields.
bool ParseLogLine(std::string_view line, const ExplorerLogTypes& types, ExplorerLogEntry* record, bool* dated);

// Adds the records of the log text (a whole file's bytes) to the result:
// each dated line is counted and its date added when new. Stops at the
// record limit or when `stop` is raised.
void AddLogText(std::string_view text, const ExplorerLogTypes& types, LogReadResult& result,
                const std::atomic<bool>* stop = nullptr);

// Reads the files in order through the file layer (local paths and
// recorders' share paths); an empty path or a file that cannot be opened
// adds nothing. The dates are ordered (OrderLogDates).
LogReadResult ReadLogFiles(const std::vector<std::string>& paths, const ExplorerLogTypes& types,
                           const std::atomic<bool>* stop = nullptr);

// One pass from the end towards the start, swapping each neighbour pair
// whose later text is greater: the greatest date comes first.
void OrderLogDates(std::vector<std::string>& dates);

// Whether the page lists the record under the type filter code and the
// date (year 0: every date). In the Marrowby edition filter 9 lists codes
// 2, 3, 4 and 9.
bool LogRecordListed(const ExplorerLogEntry& record, int filter, bool marrowby, int year, int month, int day);

// The type list's items (language keys) and the filter code of each.
struct LogTypeItem {
  const char* key;
  int filter;
};
std::vector<LogTypeItem> LogTypeItems(bool marrowby);
