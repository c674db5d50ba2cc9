// The window-free rules of a clip backup: the checks of the typed times
// against the clip, the copied stretch in milliseconds, the new file name
// and folder, the staging folder's names, the note in BackUp.ini beside the
// backed-up clips, and the file names of a download.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int Seconds() const { return hour * 3600 + minute * 60 + second; }
};

struct CalendarDay {
  int year = 1970;
  int month = 1;
  int day = 1;
};

// What the typed times are refused for: the language key of the message
// box and the control that takes the focus; a null key when accepted.
struct BackupTimeCheck {
  const char* key = nullptr;
  int focus = 0;
  bool ok() const { return key == nullptr; }
};

// Edits of the start and end times.
inline constexpr int kStartHourEdit = 1020, kStartMinuteEdit = 1021, kStartSecondEdit = 1022;

// Hours above 23 ("IDS_023"), minutes or seconds above 59 ("IDS_059"), then
// the range against the clip: a clip from hour 23 to hour 0 crosses
// midnight, and a time in hour 0 then lies on the following day.
BackupTimeCheck CheckBackupTimes(const TimeOfDay& clip_start, const TimeOfDay& clip_end, const TimeOfDay& start,
                                 const TimeOfDay& end);

bool CrossesMidnight(const TimeOfDay& clip_start, const TimeOfDay& clip_end);

// The copied stretch in milliseconds from the clip start and the date the
// start lies on (the following day for hour 0 of a clip that crosses
// midnight).
struct BackupRange {
  int32_t start_ms = 0;
  int32_t end_ms = 0;
  CalendarDay start_day;
};
BackupRange BackupRangeOf(const CalendarDay& clip_day, const TimeOfDay& clip_start, const TimeOfDay& clip_end,
                          const TimeOfDay& start, const TimeOfDay& end);

// The file name part of a path (after the last '/' or '\').
std::string FileNameOf(std::string_view path);
// The path without its extension (the part from the file name's last '.').
std::string WithoutExtension(std::string_view path);

// The backup's file name: the source's name with the 15 characters from
// index 2 (the recorder's start stamp) replaced by "%d%02d%02d-%d%02d%02d"
// of the start's date and time (the hour not zero-padded).
std::string BackupFileName(std::string_view source_name, const CalendarDay& day, const TimeOfDay& start);
// The day's folder under the backup root: "%d%02d%02d".
std::string BackupDayFolder(const std::string& root, const CalendarDay& day);

// Where a backup stages its temporary files: a folder under the backup root,
// so that the final rename stays on one file system.
std::string BackupStagingFolder(const std::string& root);
// Deletes every file in the staging folder (the folder stays).
void EmptyStagingFolder(const std::string& folder);

// Notes of BackUp.ini in the folder of `path`: the file name's section
// ("FILE%02d", counted in [FILENUM] sum) is reused when the name is there
// (compared exactly), else a new one is added; FILEBACKUPINFO = note.
// Texts are 8-bit. The file is replaced once, whole; false when it cannot
// be (it stays as it was).
bool WriteBackupNote(const std::string& path, const std::string& note);
// The BackUp.ini beside a backed-up file.
std::string BackupNotesFile(const std::string& path);

// Row texts: "%02d:%02d:%02d" of a record's start or end (year to
// second), "%0.1f M" of a size in bytes.
std::string RecordTimeText(const int32_t (&t)[6]);
std::string RecordSizeText(uint32_t bytes);

// OtherSet.ini's conversion choice: SDFile/Config under the backup root.
std::string FormatConvertFile(const std::string& root);
int ReadFormatConvert(const std::string& root);
void WriteFormatConvert(const std::string& root, int format);
