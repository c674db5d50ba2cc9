#include "explorer/backup/BackupPlan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/IniFile.h"
#include "platform/ProfileIni.h"

namespace fs = std::filesystem;

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CalendarDay CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  return {y, m, d};
}

}  // namespace

bool CrossesMidnight(const TimeOfDay& clip_start, const TimeOfDay& clip_end) {
  return clip_start.hour == 23 && clip_end.hour == 0;
}

BackupTimeCheck CheckBackupTimes(const TimeOfDay& clip_start, const TimeOfDay& clip_end, const TimeOfDay& start,
                                 const TimeOfDay& end) {
  if (start.hour > 23 || end.hour > 23) return {"IDS_023", kStartHourEdit};
  if (start.minute > 59 || end.minute > 59) return {"IDS_059", kStartMinuteEdit};
  if (start.second > 59 || end.second > 59) return {"IDS_059", kStartSecondEdit};
  const int s = start.Seconds(), e = end.Seconds();
  if (CrossesMidnight(clip_start, clip_end)) {
    bool ok = false;
    if (start.hour == 23 && end.hour == 23) {
      ok = s <= e && s >= clip_start.Seconds();
    } else if (start.hour == 23 && end.hour == 0) {
      ok = s >= clip_start.Seconds() && e <= clip_end.Seconds();
    } else if (start.hour == 0 && end.hour == 0) {
      ok = s <= e && e <= clip_end.Seconds();
    }
    if (!ok) return {"IDS_OutRange", kStartMinuteEdit};
    return {};
  }
  if (s < clip_start.Seconds() || e > clip_end.Seconds()) return {"IDS_OutRange", kStartHourEdit};
  if (e < s) return {"IDS_BgnGTEnd", kStartHourEdit};
  return {};
}

BackupRange BackupRangeOf(const CalendarDay& clip_day, const TimeOfDay& clip_start, const TimeOfDay& clip_end,
                          const TimeOfDay& start, const TimeOfDay& end) {
  const bool crosses = CrossesMidnight(clip_start, clip_end);
  const int64_t day0 = DaysFromCivil(clip_day.year, clip_day.month, clip_day.day);
  const auto placed = [&](const TimeOfDay& t) {
    const int64_t day = day0 + (crosses && t.hour == 0 ? 1 : 0);
    return day * 86400 + t.Seconds();
  };
  const int64_t origin = day0 * 86400 + clip_start.Seconds();
  BackupRange range;
  range.start_ms = static_cast<int32_t>((placed(start) - origin) * 1000);
  range.end_ms = static_cast<int32_t>((placed(end) - origin) * 1000);
  range.start_day = CivilFromDays(day0 + (crosses && start.hour == 0 ? 1 : 0));
  return range;
}

std::string FileNameOf(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string WithoutExtension(std::string_view path) {
  const size_t name = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (name != std::string_view::npos && dot < name)) return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string BackupFileName(std::string_view source_name, const CalendarDay& day, const TimeOfDay& start) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d%02d%02d-%d%02d%02d", day.year, day.month, day.day, start.hour, start.minute,
                start.second);
  std::string name(source_name);
  const size_t at = std::min<size_t>(2, name.size());
  name.replace(at, 15, stamp);
  return name;
}

std::string BackupDayFolder(const std::string& root, const CalendarDay& day) {
  char folder[32];
  std::snprintf(folder, sizeof folder, "%d%02d%02d", day.year, day.month, day.day);
  return root + "/" + folder;
}

std::string BackupStagingFolder(const std::string& root) { return root + "/SDFile/BackupStaging"; }

void EmptyStagingFolder(const std::string& folder) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);
  }
}

std::string BackupNotesFile(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return (cut == std::string::npos ? std::string(".") : path.substr(0, cut)) + "/BackUp.ini";
}

bool WriteBackupNote(const std::string& path, const std::string& note) {
  const std::string name = FileNameOf(path);
  // One replacement of the file: the entry is there whole, or not at all.
  return plat::ini::update(BackupNotesFile(path), [&name, &note](plat::ini::Document& doc) {
    const std::optional<std::string> sum = doc.find("FILENUM", "sum");
    const int n = sum ? plat::ini::parse_int(*sum, 0) : 0;
    char section[32];
    int chosen = 0;
    for (int i = 1; i <= n && chosen == 0; ++i) {
      std::snprintf(section, sizeof section, "FILE%02d", i);
      if (doc.find(section, "FILENAME").value_or("") == name) chosen = i;
    }
    if (chosen == 0) {
      chosen = n + 1;
      std::snprintf(section, sizeof section, "FILE%02d", chosen);
      if (!doc.write("FILENUM", "sum", std::to_string(chosen)) || !doc.write(section, "FILENAME", name)) return false;
    }
    std::snprintf(section, sizeof section, "FILE%02d", chosen);
    return doc.write(section, "FILEBACKUPINFO", note);
  });
}

std::string FormatConvertFile(const std::string& root) { return root + "/SDFile/Config/OtherSet.ini"; }

int ReadFormatConvert(const std::string& root) {
  return CIniFile(FormatConvertFile(root)).GetInt("FormatConvert", "FormatConvert", 0);
}

void WriteFormatConvert(const std::string& root, int format) {
  std::error_code ec;
  fs::create_directories(root + "/SDFile/Config", ec);
  CIniFile(FormatConvertFile(root)).WriteInt("FormatConvert", "FormatConvert", format);
}

std::string RecordTimeText(const int32_t (&t)[6]) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t[3], t[4], t[5]);
  return text;
}

std::string RecordSizeText(uint32_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.1f M", static_cast<double>(bytes) / 1024.0 / 1024.0);
  return text;
}
