/*
 * Works out what a clip backup copies and what it is called, from plain values and paths. Typed
 * times are first checked against the clip, then turned into millisecond offsets and a start day;
 * that day and time give the new file name. Both time functions use the same midnight test, so
 * they must agree on which day an hour belongs to. The remaining functions build paths and row
 * texts, clear the staging folder and keep two ini files; no state is held between calls.
 */
#include "explorer/backup/BackupPlan.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/IniFile.h"
#include "platform/LocalTime.h"
#include "platform/ProfileIni.h"

namespace fs = std::filesystem;

// Looks at the hours alone: a clip from 23:50 to 00:10 crosses.
bool CrossesMidnight(const TimeOfDay& clip_start, const TimeOfDay& clip_end) {
  return clip_start.hour == 23 && clip_end.hour == 0;
}

BackupTimeCheck CheckBackupTimes(const TimeOfDay& clip_start, const TimeOfDay& clip_end, const TimeOfDay& start,
                                 const TimeOfDay& end) {
  if (start.hour > 23 || end.hour > 23) return {"IDS_023", kStartHourEdit};
  if (start.minute > 59 || end.minute > 59) return {"IDS_059", kStartMinuteEdit};
  if (start.second > 59 || end.second > 59) return {"IDS_059", kStartSecondEdit};
  // Seconds of the day restart at midnight, so the two values compare directly only when both lie
  // on the same day.
  const int s = start.Seconds(), e = end.Seconds();
  if (CrossesMidnight(clip_start, clip_end)) {
    bool ok = false;
    // Each pair of hours needs its own bounds. For a clip 23:50:00 to 00:10:00, a stretch 23:55:00
    // to 00:05:00 gives s = 86100 against 85800 and e = 300 against 600, and passes though e < s.
    // A start in hour 0 with an end in hour 23 matches no branch and is refused.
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
  // The range is tested before the order: in a clip 10:00 to 11:00, 10:30 to 10:20 lies inside it
  // and gets the order message.
  if (s < clip_start.Seconds() || e > clip_end.Seconds()) return {"IDS_OutRange", kStartHourEdit};
  if (e < s) return {"IDS_BgnGTEnd", kStartHourEdit};
  return {};
}

BackupRange BackupRangeOf(const CalendarDay& clip_day, const TimeOfDay& clip_start, const TimeOfDay& clip_end,
                          const TimeOfDay& start, const TimeOfDay& end) {
  const bool crosses = CrossesMidnight(clip_start, clip_end);
  // Calendar arithmetic in UTC seconds: no zone's offset changes a day.
  const int64_t midnight = plat::utc_seconds(plat::DateTimeFields{clip_day.year, clip_day.month, clip_day.day});
  // Hour 0 moves on a day only for a crossing clip; in other clips it is the clip day's own.
  const auto day_of = [&](const TimeOfDay& t) { return midnight + (crosses && t.hour == 0 ? 86400 : 0); };
  const int64_t origin = midnight + clip_start.Seconds();
  BackupRange range;
  // With a clip start of 23:50:00, 23:55:00 becomes 300000 and 00:05:00 becomes (86400 + 300 -
  // 85800) * 1000 = 900000.
  range.start_ms = static_cast<int32_t>((day_of(start) + start.Seconds() - origin) * 1000);
  range.end_ms = static_cast<int32_t>((day_of(end) + end.Seconds() - origin) * 1000);
  const plat::DateTimeFields start_day = plat::utc_fields(day_of(start));
  range.start_day = {start_day.year, start_day.month, start_day.day};
  return range;
}

std::string FileNameOf(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string WithoutExtension(std::string_view path) {
  const size_t name = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  // A dot before the last separator belongs to a folder name, so "a.b/clip" comes back unchanged.
  if (dot == std::string_view::npos || (name != std::string_view::npos && dot < name)) return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string BackupFileName(std::string_view source_name, const CalendarDay& day, const TimeOfDay& start) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d%02d%02d-%d%02d%02d", day.year, day.month, day.day, start.hour, start.minute,
                start.second);
  std::string name(source_name);
  // Clamped because replace throws when the position is past the end; a shorter name just gets the
  // stamp appended. Hour 9 makes the stamp 14 characters, so the name shrinks by one.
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
  // A missing folder sets ec and the loop doesn't run.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Its own error code, so that one entry that can't be removed doesn't end the loop.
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
    // A missing sum counts as 0, which makes the first section FILE01.
    const std::optional<std::string> sum = doc.find("FILENUM", "sum");
    const int n = sum ? plat::ini::parse_int(*sum, 0) : 0;
    char section[32];
    int chosen = 0;
    for (int i = 1; i <= n && chosen == 0; ++i) {
      std::snprintf(section, sizeof section, "FILE%02d", i);
      if (doc.find(section, "FILENAME").value_or("") == name) chosen = i;
    }
    // With sum 2 and no match, sum becomes 3 and the name goes into FILE03.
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
  // The folder must exist before the file can be written; an error creating it is not reported.
  std::error_code ec;
  fs::create_directories(root + "/SDFile/Config", ec);
  CIniFile(FormatConvertFile(root)).WriteInt("FormatConvert", "FormatConvert", format);
}

std::string RecordTimeText(const int32_t (&t)[6]) {
  char text[32];
  // Indexes 3 to 5 are hour, minute and second; the date before them isn't shown.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t[3], t[4], t[5]);
  return text;
}

std::string RecordSizeText(uint32_t bytes) {
  char text[32];
  // Divides by 1024 twice: 1572864 bytes show as "1.5 M".
  std::snprintf(text, sizeof text, "%0.1f M", static_cast<double>(bytes) / 1024.0 / 1024.0);
  return text;
}
