/*
 * Turns log files into records: ReadLogFiles gathers a file's bytes, AddLogText cuts them into
 * lines, and ParseLogLine makes a record of each line that fits. The files add to one
 * LogReadResult, so the limits and the list of distinct days span them together. Reading works on
 * its arguments alone, which lets a worker run it while the page applies LogRecordListed to
 * records already loaded.
 */
#include "explorer/pages/LogRecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/FileLayer.h"
#include "ui/core/Language.h"

namespace {

constexpr size_t kLineCapacity = 512;  // fgets' buffer: at most 511 characters a line
constexpr size_t kMaxTypeText = 16;
constexpr size_t kMaxDescription = 127;

}  // namespace

ExplorerLogTypes LoadLogTypeTexts() {
  static const char* const kKeys[kLogTypeCount] = {
      "IDS_LOGTYPE_ALARM",  "IDS_LOGTYPE_ERROR",      "IDS_LOGTYPE_SYSTEM", "IDS_LOGTYPE_OPERATION",
      "IDS_LOGTYPE_ACCESS", "IDS_LOGTYPE_TECHNICIAN", "IDS_LOGTYPE_Duress", "IDS_LOGTYPE_EVENT",
      "",  // no key: the lookup's failure text
  };
  ExplorerLogTypes texts;
  for (size_t i = 0; i < kLogTypeCount; ++i) texts[i] = LoadLangString(kKeys[i]).Gbk();
  return texts;
}

bool ParseLogLine(std::string_view line, const ExplorerLogTypes& types, ExplorerLogEntry* record, bool* dated) {
  const std::string text(line.substr(0, kLineCapacity - 1));
  // The sscanf fields have no widths, so each buffer is as long as the whole line plus its
  // terminator and no field can overrun. "<Alarm>@2024/03/05_08:09:10 Door open" gives "Alarm",
  // the time text and "Door open"; the skipped part needs at least one character, and the '>'
  // itself is one.
  std::string type(text.size() + 1, '\0'), time(text.size() + 1, '\0'), description(text.size() + 1, '\0');
  if (std::sscanf(text.c_str(), "<%[^>]%*[^@]@%[^ ] %[^\r\n]", type.data(), time.data(), description.data()) != 3) {
    return false;
  }
  type.resize(std::strlen(type.c_str()));
  time.resize(std::strlen(time.c_str()));
  description.resize(std::strlen(description.c_str()));
  if (type.empty() || type.size() > kMaxTypeText || time.empty() || description.empty()) return false;
  ExplorerLogEntry r;
  r.type = type;
  r.description = description.substr(0, kMaxDescription);
  *dated = std::sscanf(time.c_str(), "%4d/%2d/%2d_%2d:%2d:%2d", &r.year, &r.month, &r.day, &r.hour, &r.minute,
                       &r.second) == 6;
  for (size_t i = 0; i < kLogTypeCount; ++i) {
    if (type.compare(0, types[i].size(), types[i]) == 0) {
      r.type_code = static_cast<int32_t>(i + 1);
      break;
    }
  }
  *record = std::move(r);
  return true;
}

void AddLogText(std::string_view text, const ExplorerLogTypes& types, LogReadResult& result,
                const std::atomic<bool>* stop) {
  size_t at = 0;
  while (at < text.size() && result.records.size() < kMaxLogRecords) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return;
    // One fgets: up to the line feed (kept) or 511 characters.
    size_t end = text.find('\n', at);
    end = end == std::string_view::npos ? text.size() : end + 1;
    // A longer line is cut: 1200 bytes come out as 511, 511 and 178, and a later piece counts only
    // if it parses by itself.
    end = std::min(end, at + kLineCapacity - 1);
    const std::string_view line = text.substr(at, end - at);
    at = end;
    ExplorerLogEntry record;
    bool dated = false;
    if (!ParseLogLine(line, types, &record, &dated) || !dated) continue;
    char day[32];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d", record.year, record.month, record.day);
    if (std::find(result.dates.begin(), result.dates.end(), day) == result.dates.end() &&
        result.dates.size() < kMaxLogDates) {
      result.dates.emplace_back(day);
    }
    result.records.push_back(std::move(record));
  }
}

LogReadResult ReadLogFiles(const std::vector<std::string>& paths, const ExplorerLogTypes& types,
                           const std::atomic<bool>* stop) {
  LogReadResult result;
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    std::unique_ptr<plat::LayerFile> file = plat::file_open(path, plat::OpenMode::kRead);
    if (!file) continue;
    // The whole file is gathered before parsing because a block may end in the middle of a line.
    std::string text;
    char block[65536];
    for (;;) {
      if (stop != nullptr && stop->load(std::memory_order_relaxed)) return result;
      const int64_t n = file->read(block, sizeof block);
      // The end of the file and a failed read both end the loop; what came before is still parsed.
      if (n <= 0) break;
      text.append(block, static_cast<size_t>(n));
    }
    AddLogText(text, types, result, stop);
  }
  OrderLogDates(result.dates);
  return result;
}

void OrderLogDates(std::vector<std::string>& dates) {
  // Comparing as text works because the dates are zero-padded with the largest unit first.
  // Ascending days 1, 2, 3 become 3, 1, 2.
  for (size_t i = dates.size(); i > 1; --i) {
    if (dates[i - 1] > dates[i - 2]) std::swap(dates[i - 1], dates[i - 2]);
  }
}

bool LogRecordListed(const ExplorerLogEntry& record, int filter, bool marrowby, int year, int month, int day) {
  // A record whose type_code stayed 0 is listed under filter 0 alone.
  bool type_ok = filter == 0;
  if (!type_ok && marrowby && filter == 9) {
    type_ok = record.type_code == 2 || record.type_code == 3 || record.type_code == 4 || record.type_code == 9;
  } else if (!type_ok) {
    type_ok = record.type_code == filter;
  }
  if (!type_ok) return false;
  return year == 0 || (record.year == year && record.month == month && record.day == day);
}

// Code 7 has no item in either list, so its records show under filter 0 alone; so do codes 8 and 9
// outside the Marrowby edition.
std::vector<LogTypeItem> LogTypeItems(bool marrowby) {
  if (marrowby) {
    return {{"IDS_LOG_DIA", 0},        {"IDS_LOG_ACCESS", 5}, {"IDS_LOG_TECHNICIAN", 6},
            {"IDS_LOG_ALARM", 1},      {"IDS_LOG_EVENT", 8},  {"IDS_LOG_NEW", 9}};
  }
  return {{"IDS_ALL_LOG", 0},    {"IDS_LOG_ALARM", 1},  {"IDS_LOG_ERROR", 2},      {"IDS_LOG_SYSTEM", 3},
          {"IDS_LOG_OPERATION", 4}, {"IDS_LOG_ACCESS", 5}, {"IDS_LOG_TECHNICIAN", 6}};
}
