/*
 * Turns the bytes of a recorder's log and its backup into a table of entries and days, and answers
 * the viewer's filter questions about them. ReadDeviceLog loads each file whole and hands it to
 * AddLogBytes, which cuts it into pieces, parses each one and appends what passes. The type index
 * given at parsing is the number the filters compare later, so the slot order of the type texts,
 * the filter tables and the list keys must agree. Day texts made here are read back by
 * ParseLogDay.
 */
#include "client/unreached/DeviceLog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "platform/FileLayer.h"

namespace {

constexpr size_t kPieceMax = 511;
constexpr size_t kTypeMax = 16;

}  // namespace

// A key's position is the type index its entries get; LogTypeFilter and LogEntryPasses use these
// numbers, so moving a key changes what they select.
const std::array<const char*, 10> kLogTypeKeys = {
    nullptr,           "IDS_LOGTYPE_ALARM",   "IDS_LOGTYPE_ERROR",      "IDS_LOGTYPE_SYSTEM", "IDS_LOGTYPE_OPERATION",
    "IDS_LOGTYPE_ACCESS", "IDS_LOGTYPE_TECHNICIAN", "IDS_LOGTYPE_Duress", "IDS_LOGTYPE_EVENT",  nullptr};

// "<ALARM>x@2024/01/02_03:04:05 Door" gives "ALARM", "2024/01/02_03:04:05" and "Door". The outputs
// are filled as parsing goes, so after a false result they may hold some fields.
bool SplitLogPiece(std::string_view p, std::string* type, std::string* time, std::string* description) {
  // "<", the type up to ">", at least one byte up to "@", "@", the time up
  // to a blank, blanks, the description up to the line's end.
  size_t at = 0;
  if (p.empty() || p[0] != '<') return false;
  at = 1;
  const size_t type_end = p.find('>', at);
  const size_t type_len = (type_end == std::string_view::npos ? p.size() : type_end) - at;
  if (type_len == 0 || type_end == std::string_view::npos) return false;
  *type = std::string(p.substr(at, type_len));
  at = type_end;
  // The search starts on the ">" itself, which counts as the byte needed before "@"; "<ALARM>@..."
  // is therefore accepted.
  const size_t mark = p.find('@', at);
  if (mark == std::string_view::npos || mark == at) return false;
  at = mark + 1;
  // Without a blank the time runs to the end of the piece, and the empty description then drops
  // it.
  const size_t time_end = std::min(p.find(' ', at), p.size());
  if (time_end == at) return false;
  *time = std::string(p.substr(at, time_end - at));
  at = time_end;
  while (at < p.size() && (p[at] == ' ' || p[at] == '\t' || p[at] == '\n' || p[at] == '\r' || p[at] == '\v' ||
                           p[at] == '\f')) {
    ++at;
  }
  size_t end = at;
  while (end < p.size() && p[end] != '\r' && p[end] != '\n') ++end;
  if (end == at) return false;
  *description = std::string(p.substr(at, end - at));
  return type->size() <= kTypeMax;
}

// The lowest matching slot wins, so where one text is the prefix of another, their order decides.
// An empty text matches every type and ends the search at its slot.
int32_t LogTypeIndex(std::string_view type, const LogTypeTexts& types) {
  for (int32_t i = 1; i <= 9; ++i) {
    const std::string& text = types[static_cast<size_t>(i)];
    if (type.substr(0, text.size()) == text && type.size() >= text.size()) return i;
  }
  return 0;
}

bool ParseLogPiece(std::string_view piece, const LogTypeTexts& types, DeviceLogEntry* entry) {
  std::string type, time, description;
  if (!SplitLogPiece(piece, &type, &time, &description)) return false;
  DeviceLogEntry e;
  // The widths are upper limits for sscanf, so "2024/1/2_3:4:5" is read as well. *entry is written
  // only after all six numbers are found.
  if (std::sscanf(time.c_str(), "%04d/%02d/%02d_%02d:%02d:%02d", &e.year, &e.month, &e.day, &e.hour, &e.minute,
                  &e.second) != 6) {
    return false;
  }
  e.typeIndex = LogTypeIndex(type, types);
  e.type = std::move(type);
  e.description = std::move(description);
  *entry = std::move(e);
  return true;
}

// "dvr.log" becomes "dvrbak.log"; a path shorter than four characters becomes just "bak.log".
std::string BackupLogPath(const std::string& log_path) {
  const size_t keep = log_path.size() >= 4 ? log_path.size() - 4 : 0;
  return log_path.substr(0, keep) + "bak.log";
}

// A line of 600 bytes with its line break gives pieces of 511 and 89 bytes. The pieces are views
// into `bytes`, which must outlive them.
std::vector<std::string_view> LogPieces(std::string_view bytes) {
  std::vector<std::string_view> pieces;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = at;
    while (end < bytes.size() && end - at < kPieceMax) {
      if (bytes[end++] == '\n') break;
    }
    pieces.push_back(bytes.substr(at, end - at));
    at = end;
  }
  return pieces;
}

// The buffer has room for three ints of any value, and the zero padding is what lets the dates be
// sorted as text.
std::string LogEntryDay(const DeviceLogEntry& e) {
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", e.year, e.month, e.day);
  return text;
}

std::string LogEntryTime(const DeviceLogEntry& e) {
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", e.year, e.month, e.day, e.hour, e.minute,
                e.second);
  return text;
}

void AddLogBytes(std::string_view bytes, const LogTypeTexts& types, DeviceLogTable* table) {
  // Starting from the days already listed keeps a day found in both the log and its backup from
  // appearing twice.
  std::unordered_set<std::string> known(table->dates.begin(), table->dates.end());
  for (std::string_view piece : LogPieces(bytes)) {
    if (table->entries.size() >= DeviceLogTable::kMaxEntries) return;
    DeviceLogEntry entry;
    // A piece is parsed as a text: up to its first NUL byte.
    const size_t nul = piece.find('\0');
    if (!ParseLogPiece(piece.substr(0, nul), types, &entry)) continue;
    std::string day = LogEntryDay(entry);
    // The size is tested first, so a full date table leaves the set alone; the entry itself is
    // still added below.
    if (table->dates.size() < DeviceLogTable::kMaxDates && known.insert(day).second) {
      table->dates.push_back(std::move(day));
    }
    table->entries.push_back(std::move(entry));
  }
}

bool ReadDeviceLog(const std::string& log_path, const LogTypeTexts& types, DeviceLogTable* table,
                   const std::atomic<bool>* stop) {
  table->entries.clear();
  table->dates.clear();
  bool any = false;
  for (const std::string& path : {log_path, BackupLogPath(log_path)}) {
    if (stop != nullptr && stop->load()) break;
    std::unique_ptr<plat::LayerFile> file = plat::file_open(path, plat::OpenMode::kRead);
    if (file == nullptr) continue;
    std::string bytes;
    char block[65536];
    for (;;) {
      // This leaves only the block loop: the bytes read so far are still parsed, and the test at
      // the top of the outer loop then skips the next file.
      if (stop != nullptr && stop->load()) break;
      const int64_t n = file->read(block, sizeof block);
      // A read error ends the file just as its end does, and what was read before is kept.
      if (n <= 0) break;
      bytes.append(block, static_cast<size_t>(n));
    }
    file->close();
    any = true;
    AddLogBytes(bytes, types, table);
  }
  return any;
}

// In the common list the position is the type index itself. In the Marrowby list position 3
// selects index 1, the alarms, matching the fourth key in LogTypeListKeys; the two tables must be
// changed together. A position outside 0 to 5 selects all types.
int LogTypeFilter(int position, bool marrowby) {
  static constexpr int kMarrowby[6] = {0, 5, 6, 1, 8, 9};
  if (position < 0 || position > 5) return 0;
  return marrowby ? kMarrowby[position] : position;
}

const std::array<const char*, 6>& LogTypeListKeys(bool marrowby) {
  static constexpr std::array<const char*, 6> kOthers = {"IDS_ALL_LOG",    "IDS_LOG_ALARM",     "IDS_LOG_ERROR",
                                                         "IDS_LOG_SYSTEM", "IDS_LOG_OPERATION", "IDS_LOG_ACCESS"};
  static constexpr std::array<const char*, 6> kMarrowby = {"IDS_LOG_DIA",   "IDS_LOG_ACCESS", "IDS_LOG_TECHNICIAN",
                                                           "IDS_LOG_ALARM", "IDS_LOG_EVENT",  "IDS_LOG_NEW"};
  return marrowby ? kMarrowby : kOthers;
}

bool LogEntryPasses(const DeviceLogEntry& e, int type_filter, bool marrowby, const LogDay& day) {
  if (type_filter != 0 && e.typeIndex != type_filter) {
    // Indexes 2, 3 and 4 have no position of their own in the Marrowby list, so its last position
    // gathers them along with index 9.
    const bool new_kind = marrowby && type_filter == 9 && (e.typeIndex == 2 || e.typeIndex == 3 || e.typeIndex == 4);
    if (!new_kind) return false;
  }
  if (day.year != 0 && (e.year != day.year || e.month != day.month || e.day != day.day)) return false;
  return true;
}

LogDay ParseLogDay(const std::string& text) {
  LogDay day;
  // A partial match may already have set the year, which would turn the day filter on; a fresh
  // LogDay keeps it off.
  if (std::sscanf(text.c_str(), "%04d-%02d-%02d", &day.year, &day.month, &day.day) != 3) return LogDay{};
  return day;
}

void SortLogDatesDescending(std::vector<std::string>* dates) {
  // Text order equals date order for four-digit years because the fields have fixed widths:
  // "2024-10-01" sorts before "2024-09-30".
  std::sort(dates->begin(), dates->end(), [](const std::string& a, const std::string& b) { return a > b; });
}

// Reads back the form LogEntryTime writes. On false, the leading fields may already have been
// overwritten.
bool ParseLogRowTime(const std::string& text, int32_t f[6]) {
  return std::sscanf(text.c_str(), "%04d-%02d-%02d %02d:%02d:%02d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) == 6;
}

std::string LogExportName(int year, int month, int day, int hour, int minute, int second,
                          const std::string& recorder_name) {
  char text[96];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d_", year, month, day, hour, minute, second);
  std::string name = recorder_name;
  // A "/" in the recorder's name would act as a folder separator; "A/B" becomes "A_B".
  std::replace(name.begin(), name.end(), '/', '_');
  return text + name;
}
