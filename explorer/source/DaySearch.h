// The search of one day of the record source: every recording that
// overlaps the day (from 23:00 of the day before), sorted into the four
// play windows by channel and by start, turned into the file list's rows
// and the windows' found clips, with the plate (bus number) list of the
// editions that filter by unit.
//
// Window-free: the device library is reached through DaySearchCalls (its
// exports unless a test gives others); CMainDialog::SearchRecordFiles
// (main/RecordSearch.cpp) runs a search on its source worker and puts the
// outcome into the file list page, the calendar and the play lists on the
// user-interface thread. One thread at a time uses a DaySearch.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "explorer/play/ClipInfo.h"
#include "solbrin/NetDvr.h"

struct DaySearchCalls {
  int32_t (*find_file)(int32_t login, const FileFindCond* cond) = NET_DVR_FindFile_V30;
  int32_t (*next_file)(int32_t search, FileFindRecord* record) = NET_DVR_FindNextFile_V30;
  void (*close_file)(int32_t search) = NET_DVR_FindClose_V30;
};

inline constexpr int kSearchWindows = 4;
inline constexpr int kWindowResults = 1024;
// The answer of a record search that asks to be asked again.
inline constexpr int32_t kFindFileBusy = 1002;

// A day "%04d-%02d-%02d" of the date list.
struct SearchDay {
  int year = 0, month = 0, day = 0;
};
std::optional<SearchDay> ParseSearchDay(const std::string& text);

// The condition of a day's search: every channel, the type (0 all, 1 alarm
// only), from 23:00:00 of the day before (day - 1, which is 0 on the 1st)
// to 23:59:59.
FileFindCond DayCondition(const SearchDay& day, int type);

// The window (0 to 3) of a result, and the channel its row shows: a
// 1280 x 1024 picture (resolution flag 1) goes to window 0 as channel 1,
// unless its video system is not 0 and its frame rate exactly 1.0; any
// other result to the window of its channel. -1 for a channel that is no
// window's (0, above 4).
int WindowOfResult(const FileFindRecord& r, int* channel);

// Year 1900 on, month 1 to 12, day 1 to 31, and a local time can be made
// of it.
bool IsSearchableDate(int year, int month, int day);

// Sorts one window's results by start, oldest first; equal starts keep
// their order, and a result whose date lies outside 1971..2038, month 1 to
// 12, day 1 to 31 keeps its place against any other. False when a compared
// result's time of day is no time (hour above 23 and so on).
bool SortResultsByStart(FileFindRecord* results, int count);

// The note of a file in the BackUp.ini beside it ([FILENUM] sum, then
// [FILE%02d] FILENAME and FILEBACKUPINFO; a later entry of the same name
// wins); "" when there is none.
std::string BackupNoteOf(const std::string& path);
// The same, each folder's BackUp.ini read once.
class BackupNotes {
 public:
  const std::string& Of(const std::string& path);

 private:
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> folders_;
};

// The local time of year .. second fields (-1 when there is none).
std::time_t LocalTimeOf(const std::array<int32_t, 6>& fields);
std::time_t LocalTimeOf(const int32_t* fields);

// The 8-bit text of a result's bus number (at most 32 bytes).
std::string BusNumberOf(const FileFindRecord& r);

// Which columns the file list shows, by edition.
enum class FileListColumns { Standard, Relbo, Marrowby, Tessan };
struct ExplorerEdition;
FileListColumns FileListColumnsOf(const ExplorerEdition& edition);
// The headings text of the list for the edition (language texts resolved
// by the caller: the keys and widths).
struct ColumnHeading {
  const char* key;  // a language key, or a text used as it is ("Cab No.")
  int width;
};
std::vector<ColumnHeading> FileListHeadings(FileListColumns columns);

struct DaySearchRow {
  int window = 0;
  int index = 0;                    // in the window's sorted results
  std::vector<std::string> cells;   // 8-bit texts, in column order
  uint32_t value = 0;               // the row's item value (RowValue)
};

// The row's item value of a result: window × 1024 + its index.
inline uint32_t RowValue(int window, int index) {
  return static_cast<uint32_t>(window * kWindowResults + index);
}

struct DaySearchRequest {
  int32_t login = 0;
  SearchDay day;
  int type = 0;
  bool refill = true;              // the plate list is made afresh from the results
  std::string plate = "All";       // the selected plate (8-bit) when not refilling
  bool unit_lists = false;         // the editions that list and filter by plate
  FileListColumns columns = FileListColumns::Standard;
  // Open-file mode: only this recording, byte for byte, is listed.
  std::optional<std::string> open_file;
};

struct DaySearchOutcome {
  // SearchFailed: the source could not be searched (its folder or share
  // cannot be reached, or did not answer in time); nothing is known of the
  // day, which is not the same as a day without recordings.
  enum Result { Listed, DateError, SearchFailed } result = Listed;
  std::vector<DaySearchRow> rows;
  std::array<ClipList, kSearchWindows> found;
  // When refilling: the plates of the results in their first order ("All" first).
  std::vector<std::string> plates;
  // Open-file mode: the row of the recording, when found.
  std::optional<DaySearchRow> opened;
};

class DaySearch {
 public:
  explicit DaySearch(DaySearchCalls calls = {});

  // Runs the search: the previous results are discarded first.
  DaySearchOutcome Run(const DaySearchRequest& request);
  // Discards the results.
  void Clear();

  int Count(int window) const { return counts_[static_cast<size_t>(window)]; }
  // The result behind a row's item value; null for none.
  const FileFindRecord* ResultOf(uint32_t value) const;
  const FileFindRecord& Result(int window, int index) const {
    return (*results_)[static_cast<size_t>(window)][static_cast<size_t>(index)];
  }
  // Open-file mode: window 0 holds only the opened file, as its first result.
  void KeepOnlyOpened(const std::string& path);

 private:
  DaySearchCalls calls_;
  std::unique_ptr<std::array<std::array<FileFindRecord, kWindowResults>, kSearchWindows>> results_;
  std::array<int, kSearchWindows> counts_{};
};

// The library-wide refill flag of the day's search (set when the library
// loads): set, the search makes the plate lists afresh; clear, it filters
// by the plate selected. Callers set or clear it before each search.
bool& SearchRefillFlag();

// The clip record of a result (its note from BackUp.ini beside it).
ClipInfoInDisk ClipOfResult(const FileFindRecord& r, BackupNotes* notes = nullptr);
