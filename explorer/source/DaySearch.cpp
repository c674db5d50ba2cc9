/*
 * Searches a recorder for one day's recordings and turns them into list rows, clips and plate
 * names. Run empties the stored results, collects records from the search handle into four
 * fixed-size window tables, sorts each table, and only then builds the rows. A row's value encodes
 * its window and sorted position, so ResultOf finds the right record only until the next Run or
 * Clear. Backup notes are read from the ini file beside each recording, through a cache that lasts
 * for one Run.
 */
#include "explorer/source/DaySearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "explorer/core/Edition.h"
#include "platform/IniFile.h"
#include "platform/LocalTime.h"

namespace {

bool InDateRange(int year, int month, int day, int low_year, int high_year) {
  return year >= low_year && year <= high_year && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The pair is compared only when both dates lie in the range the sort
// takes.
bool Comparable(const FileFindRecord& r) { return InDateRange(r.start[0], r.start[1], r.start[2], 1971, 2038); }

bool TimeOfDay(const FileFindRecord& r) {
  return r.start[3] >= 0 && r.start[3] <= 23 && r.start[4] >= 0 && r.start[4] <= 59 && r.start[5] >= 0 &&
         r.start[5] <= 59;
}

std::string Hms(const int32_t* fields) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", fields[3], fields[4], fields[5]);
  return text;
}

}  // namespace

bool& SearchRefillFlag() {
  static bool refill = true;
  return refill;
}

// Only the shape is checked here: "2024-13-01" parses, and IsSearchableDate turns it down later in
// Run.
std::optional<SearchDay> ParseSearchDay(const std::string& text) {
  SearchDay d;
  if (std::sscanf(text.c_str(), "%04d-%02d-%02d", &d.year, &d.month, &d.day) != 3) return std::nullopt;
  return d;
}

FileFindCond DayCondition(const SearchDay& day, int type) {
  FileFindCond c{};
  c.fileType = 0;  // every channel
  c.standard = type;
  c.start[0] = day.year;
  c.start[1] = day.month;
  c.start[2] = day.day - 1;
  c.start[3] = 23;
  c.start[4] = 0;
  c.start[5] = 0;
  c.end[0] = day.year;
  c.end[1] = day.month;
  c.end[2] = day.day;
  c.end[3] = 23;
  c.end[4] = 59;
  c.end[5] = 59;
  return c;
}

int WindowOfResult(const FileFindRecord& r, int* channel) {
  int c = r.fileType;
  if (r.multiStream == 1 && !(r.videoSystem != 0 && r.frameRate == 1.0f)) c = 1;
  if (channel != nullptr) *channel = c;
  return c >= 1 && c <= kSearchWindows ? c - 1 : -1;
}

bool IsSearchableDate(int year, int month, int day) {
  if (!InDateRange(year, month, day, 1900, 1 << 30)) return false;
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  // -1 lets mktime decide whether daylight saving applies. It also carries a day past the month's
  // end into the next month, so 30 February is accepted.
  t.tm_isdst = -1;
  return std::mktime(&t) != static_cast<std::time_t>(-1);
}

bool SortResultsByStart(FileFindRecord* results, int count) {
  // For fields in range the order of local times is the order of the
  // fields, year first.
  const auto key = [](const FileFindRecord& r) {
    int64_t k = 0;
    // Two decimal digits per field after the year: 2024-03-05 07:08:09 becomes 20240305070809,
    // which needs 64 bits. This holds only for month to second values from 0 to 99, hence the
    // range checks before a key is used.
    for (int i = 0; i < 6; ++i) k = k * 100 + r.start[i];
    return k;
  };
  bool plain = true;
  for (int i = 0; i < count; ++i) plain = plain && Comparable(results[i]) && TimeOfDay(results[i]);
  if (plain) {
    // Every pair is compared: a stable sort by start gives what the
    // neighbour exchange gives.
    std::vector<std::pair<int64_t, int>> order;
    order.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order.emplace_back(key(results[i]), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bool moved = false;
    for (int i = 0; i < count; ++i) moved = moved || order[static_cast<size_t>(i)].second != i;
    // Results already in order are left untouched, which saves copying every record out and back.
    if (!moved) return true;
    std::vector<FileFindRecord> sorted;
    sorted.reserve(static_cast<size_t>(count));
    for (const auto& o : order) sorted.push_back(results[o.second]);
    std::copy(sorted.begin(), sorted.end(), results);
    return true;
  }
  // Some results keep their places: neighbour exchange, a pair exchanged
  // only when both can be compared and the first starts later.
  for (int pass = 0; pass < count; ++pass) {
    bool swapped = false;
    for (int i = 0; i + 1 < count - pass; ++i) {
      FileFindRecord& a = results[i];
      FileFindRecord& b = results[i + 1];
      // A record with an unusable date acts as a wall: nothing is exchanged across it, so the
      // stretches on either side are sorted separately.
      if (!Comparable(a) || !Comparable(b)) continue;
      // Exchanges made before this return stay, so after false the results may be partly sorted.
      if (!TimeOfDay(a) || !TimeOfDay(b)) return false;
      if (key(a) > key(b)) {
        std::swap(a, b);
        swapped = true;
      }
    }
    if (!swapped) break;
  }
  return true;
}

const std::string& BackupNotes::Of(const std::string& path) {
  // The result is a reference, so a miss needs a string that outlives the call. A found note lives
  // as long as this object: adding folders to an unordered_map does not move the elements it
  // already holds.
  static const auto* none_text = new std::string();  // kept to the end
  const std::string& none = *none_text;
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return none;
  const std::string folder = path.substr(0, slash);
  auto it = folders_.find(folder);
  if (it == folders_.end()) {
    std::unordered_map<std::string, std::string> notes;
    const std::string ini = folder + "/BackUp.ini";
    std::error_code ec;
    if (std::filesystem::is_regular_file(ini, ec)) {
      const CIniFile file(ini);
      const int sum = file.GetInt("FILENUM", "sum", 0);
      for (int n = 1; n <= sum; ++n) {
        char section[32];
        std::snprintf(section, sizeof section, "FILE%02d", n);
        // A later entry of the same name replaces an earlier one.
        notes[file.GetString(section, "FILENAME", "")] = file.GetString(section, "FILEBACKUPINFO", "");
      }
    }
    // A folder without BackUp.ini is stored too, with no notes, so the disk is asked only once per
    // folder.
    it = folders_.emplace(folder, std::move(notes)).first;
  }
  const auto note = it->second.find(path.substr(slash + 1));
  return note == it->second.end() ? none : note->second;
}

// Returning by value copies the note before the temporary BackupNotes, which owns it, is
// destroyed.
std::string BackupNoteOf(const std::string& path) { return BackupNotes().Of(path); }

std::time_t LocalTimeOf(const int32_t* f) {
  return static_cast<std::time_t>(plat::local_seconds({f[0], f[1], f[2], f[3], f[4], f[5]}));
}

std::time_t LocalTimeOf(const std::array<int32_t, 6>& fields) { return LocalTimeOf(fields.data()); }

std::string BusNumberOf(const FileFindRecord& r) {
  // strnlen stops at the array's end, so a number that fills the whole field without a closing
  // zero is still read correctly.
  return std::string(r.busNumber, strnlen(r.busNumber, sizeof r.busNumber));
}

// The first flag that is set decides, so the order of the tests matters when an edition carries
// several.
FileListColumns FileListColumnsOf(const ExplorerEdition& e) {
  if (e.tax_page) return FileListColumns::Relbo;  // the railway edition
  if (e.marrowby) return FileListColumns::Marrowby;
  if (e.tessan) return FileListColumns::Tessan;
  return FileListColumns::Standard;
}

std::vector<ColumnHeading> FileListHeadings(FileListColumns columns) {
  switch (columns) {
    case FileListColumns::Relbo:
      return {{"IDS_EngineNo", 70}, {"IDS_ListChannel", 60}, {"IDS_TrainNo", 55},
              {"IDS_STARTTIME", 65}, {"IDS_STOPTIME", 65},   {"IDS_SIZE", 50}};
    case FileListColumns::Marrowby:
      return {{"Cab No.", 70}, {"IDS_ListChannel", 60}, {"IDS_STARTTIME", 75}, {"IDS_STOPTIME", 75}, {"IDS_SIZE", 50}};
    case FileListColumns::Tessan:
      return {{"IDS_PLATE", 90}, {"IDS_STARTTIME", 85}, {"IDS_STOPTIME", 85}, {"IDS_SIZE", 70}};
    case FileListColumns::Standard:
      break;
  }
  return {{"IDS_PLATE", 70}, {"IDS_ListChannel", 60}, {"IDS_STARTTIME", 75}, {"IDS_STOPTIME", 75}, {"IDS_SIZE", 50}};
}

ClipInfoInDisk ClipOfResult(const FileFindRecord& r, BackupNotes* notes) {
  ClipInfoInDisk clip;
  clip.path = std::string(r.path, strnlen(r.path, sizeof r.path));
  clip.backup_note = notes != nullptr ? notes->Of(clip.path) : BackupNoteOf(clip.path);
  std::copy(r.start, r.start + 6, clip.start.begin());
  std::copy(r.end, r.end + 6, clip.end.begin());
  clip.type = r.standard;
  clip.resolution = r.multiStream;
  return clip;
}

DaySearch::DaySearch(DaySearchCalls calls)
    : calls_(calls), results_(std::make_unique<std::array<std::array<FileFindRecord, kWindowResults>, kSearchWindows>>()) {}

void DaySearch::Clear() {
  for (int w = 0; w < kSearchWindows; ++w) {
    std::memset((*results_)[static_cast<size_t>(w)].data(), 0, sizeof(FileFindRecord) * kWindowResults);
  }
  // The counts decide which records are valid; they must go back to zero together with the tables.
  counts_ = {};
}

const FileFindRecord* DaySearch::ResultOf(uint32_t value) const {
  // Reverses RowValue: 2053 is window 2, index 5, and gives null unless that window holds at least
  // 6 results. The window is tested first, so counts_ is not indexed past its end.
  const int window = static_cast<int>(value / kWindowResults);
  const int index = static_cast<int>(value % kWindowResults);
  if (window >= kSearchWindows || index >= counts_[static_cast<size_t>(window)]) return nullptr;
  return &Result(window, index);
}

void DaySearch::KeepOnlyOpened(const std::string& path) {
  FileFindRecord& first = (*results_)[0][0];
  std::memset(first.path, 0, sizeof first.path);
  // At most one byte less than the field is copied, so the cleared last byte still ends the text.
  std::memcpy(first.path, path.data(), std::min(path.size(), sizeof first.path - 1));
  counts_[0] = 1;
}

DaySearchOutcome DaySearch::Run(const DaySearchRequest& q) {
  DaySearchOutcome out;
  Clear();
  const FileFindCond cond = DayCondition(q.day, q.type);
  const int32_t search = calls_.find_file(q.login, &cond);
  if (search <= 0) {
    out.result = DaySearchOutcome::SearchFailed;
    return out;
  }
  for (;;) {
    FileFindRecord r{};
    const int32_t answer = calls_.next_file(search, &r);
    // A busy answer carries no record; the same handle is asked again at once. Any other answer
    // that is not an item ends the collecting.
    if (answer == kFindFileBusy) continue;
    if (answer != NET_DVR_FIND_ITEM) break;
    int channel = 0;
    const int window = WindowOfResult(r, &channel);
    // This comes before the window test, so even a result that no window would take ends the
    // search when its date is unusable. The handle has to be closed here because the return skips
    // the close after the loop.
    if (!IsSearchableDate(q.day.year, q.day.month, q.day.day) || !IsSearchableDate(r.start[0], r.start[1], r.start[2])) {
      calls_.close_file(search);
      out.result = DaySearchOutcome::DateError;
      return out;
    }
    // A result of no window's channel, or beyond a full window, is left out.
    if (window < 0 || counts_[static_cast<size_t>(window)] >= kWindowResults) continue;
    // The row's channel cell is made from this field, so a picture moved to window 0 shows as
    // channel 1 whatever channel it was recorded on.
    r.fileType = static_cast<uint8_t>(channel);
    (*results_)[static_cast<size_t>(window)][static_cast<size_t>(counts_[static_cast<size_t>(window)]++)] = r;
  }
  calls_.close_file(search);

  // Sorting must be finished before RowValue is taken, as a later exchange would leave rows
  // pointing at other records.
  for (int w = 0; w < kSearchWindows; ++w) {
    if (!SortResultsByStart((*results_)[static_cast<size_t>(w)].data(), counts_[static_cast<size_t>(w)])) {
      out.result = DaySearchOutcome::DateError;
      return out;
    }
  }

  if (q.refill) out.plates.push_back("All");
  BackupNotes notes;
  for (int w = 0; w < kSearchWindows; ++w) {
    for (int i = 0; i < counts_[static_cast<size_t>(w)]; ++i) {
      const FileFindRecord& r = Result(w, i);
      const std::string bus = BusNumberOf(r);
      if (q.open_file) {
        if (std::string(r.path, strnlen(r.path, sizeof r.path)) != *q.open_file) continue;
      }
      if (q.unit_lists) {
        if (q.refill) {
          // While refilling, rows of every plate are listed and the selected plate is ignored;
          // filtering happens only on a search without refill.
          if (std::find(out.plates.begin(), out.plates.end(), bus) == out.plates.end()) out.plates.push_back(bus);
        } else if (q.plate != "All" && q.plate != bus) {
          continue;
        }
      }
      char size[48];
      // Dividing twice by 1024 turns a fileSize of 1572864 into "1.5 M".
      std::snprintf(size, sizeof size, "%0.1f M", static_cast<double>(r.fileSize) * (1.0 / 1024) * (1.0 / 1024));
      DaySearchRow row;
      row.window = w;
      row.index = i;
      row.value = RowValue(w, i);
      const std::string channel = std::to_string(r.fileType);
      switch (q.columns) {
        case FileListColumns::Tessan: row.cells = {bus, Hms(r.start), Hms(r.end), size}; break;
        // The empty cell stands under the IDS_TrainNo heading; the cells must match
        // FileListHeadings in number and order.
        case FileListColumns::Relbo: row.cells = {bus, channel, "", Hms(r.start), Hms(r.end), size}; break;
        default: row.cells = {bus, channel, Hms(r.start), Hms(r.end), size}; break;
      }
      // Clips are added in step with the rows, but row.index counts all sorted results. If a plate
      // filter skips result 1, result 2 becomes found clip 1 while its row keeps index 2.
      out.found[static_cast<size_t>(w)].push_back(ClipOfResult(r, &notes));
      out.rows.push_back(row);
      if (q.open_file) {
        out.opened = row;
        return out;
      }
    }
  }
  return out;
}
