/*
 * Finds record files in a folder tree and describes them, for stepping through dates, stepping
 * through files, or looking up one moment. Opening a search walks the whole tree, collects matches
 * in a fixed-limit table and only then registers a handle, so the later next calls just move a
 * cursor under the search's lock. Both walks descend through the known folder names and stop at
 * hour folders, which the date walk takes by name and the file walk enters only when their hour
 * can touch the query. A record's details come from its file name and modified time when these
 * agree, otherwise from its header. The search by time keeps no handle and looks straight into the
 * hour folders of the folder it is given.
 */
#include "sdk/record/RecordSearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/DebugLog.h"
#include "platform/FileLayer.h"
#include "platform/HandleRegistry.h"
#include "platform/Immortal.h"
#include "sdk/frame/HandleKinds.h"
#include "sdk/record/aviinfo.h"

namespace sol {
namespace {

using plat::EntryKind;
using plat::FolderEntry;

// Folds ASCII letters only and ignores the locale, so bytes of multi-byte characters in names pass
// through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_no_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Carries header times into the type LocalClock works on. The initializer goes by position, so the
// order year, month, day, hour, minute, second has to hold on both sides.
plat::DateTimeFields fields_of(const RecordDateTime& t) {
  return plat::DateTimeFields{t.year, t.month, t.day, t.hour, t.minute, t.second};
}

// Record information from the name; the file's time from `known` when the
// caller has it.
bool rec_info_by_name(std::string_view path, RecInfo* info, const plat::FileInfo* known, plat::LocalClock& clock) {
  // Writes to info only on success, so when this returns false rec_info can go on to the header
  // without leftovers from a half-read name.
  const std::string title(plat::path_title(path));
  int type = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  unsigned mask = 0, streams = 0;
  int standard = 0, divisor = 0;
  char system = 0;
  char bus[256] = {};
  // The fields after the mandatory start time sit side by side and are split by width alone. For
  // "2_20240305-141500_1101n2_B12.avi" this gives type 2, the start 2024-03-05 14:15:00, mask 1,
  // standard 1, divisor 1, system 'n', streams 2 and bus "B12".
  const int fields = std::sscanf(title.c_str(), "%1d_%04d%02d%02d-%02d%02d%02d_%01x%01d%02d%c%01x_%255[^.]", &type,
                                 &year, &month, &day, &hour, &minute, &second, &mask, &standard, &divisor, &system,
                                 &streams, bus);
  // Seven conversions cover the type and the full start time. A shorter match has no usable start;
  // fields missing after the seventh keep their zeros and fall to the defaults below.
  if (fields < 7) return false;
  RecInfo r;
  // Only the low three bits count streams, and zero stands for a single stream: digit 0 gives
  // multi_stream 0 and stream_count 1, while digit 2 gives 1 and 2.
  r.multi_stream = (streams & 7) != 0 ? 1 : 0;
  r.stream_count = static_cast<uint8_t>((streams & 7) != 0 ? streams & 7 : 1);
  r.file_type = static_cast<uint8_t>(type);
  r.standard = standard == 1 ? 1 : 0;
  // Anything but 'n', including a name that ends before this letter, counts as the 25 frames per
  // second system.
  r.video_system = system == 'n' ? 0 : 1;
  // A divisor that is absent or 0 counts as 1, as in the header.
  r.frame_rate = static_cast<float>((system == 'n' ? 29.97 : 25.0) / (divisor == 0 ? 1 : divisor));
  r.protection = static_cast<int32_t>(streams & 1);
  r.start = plat::DateTimeFields{year, month, day, hour, minute, second};
  r.channel_mask = static_cast<uint8_t>(mask);
  // The scan accepts up to 255 characters, but no more than kBusNumberSize of them are kept.
  r.bus_number.assign(bus, strnlen(bus, kBusNumberSize));

  // The name holds no end time, so the file's modified time stands in for it. A time the caller
  // already has from a listing saves one look-up per file.
  const plat::FileInfo file = known ? *known : plat::file_info(path);
  if (file.kind == EntryKind::kMissing) return false;
  plat::DateTimeFields end;
  if (!clock.fields(file.modified, &end)) return false;
  // Recorders whose clock runs 8 hours behind the zone write times 8 hours
  // early.
  if (r.start.hour - end.hour == 7 || r.start.hour - end.hour == 8) {
    // A record that starts at 14:50 and ends at 15:20 shows 07:20 on such a recorder; 14 - 7 is 7,
    // and adding 8 gives 15:20. One ending at 14:55 shows 06:55, a difference of 8. Both values
    // are needed because a record may run into the next hour.
    end.hour += 8;
  } else if (end.day < r.start.day) {
    // The early clock can also put the end on the day before: a start on the 5th at 03:10 with a
    // file time of the 4th at 19:40 becomes hour 27, which the carry below turns into the 5th at
    // 03:40.
    end.hour += 8;
  }
  // The shift adds at most 8 hours, so a single carry is enough. A start on 31 January at 23:50
  // with a file time of 16:20 becomes hour 24, then day 32 at 00:20.
  if (end.hour > 23) {
    end.hour -= 24;
    end.day += 1;
  }
  const int64_t start_s = clock.seconds(r.start);
  const int64_t end_s = clock.seconds(end);
  // This is the test that the name and the file time belong together. A file copied or touched
  // later gets an end before its start or more than an hour after it and is refused here, which
  // sends rec_info to the header.
  if (start_s == -1 || end_s == -1 || end_s < start_s || end_s - start_s > 3600) return false;
  // The end as a calendar date (a day moved past the month's end names the
  // next month's day).
  if (!clock.fields(end_s, &r.end)) return false;
  r.start_seconds = start_s;
  r.end_seconds = end_s;
  *info = std::move(r);
  return true;
}

// The fallback for files whose name or modified time tells nothing usable. Like the reading by
// name it fills a local RecInfo and hands it over only at the end, so a failure leaves the
// caller's info as it was.
bool rec_info_by_header(std::string_view path, RecInfo* info, const plat::FileInfo* known, plat::LocalClock& clock) {
  const std::string file(path);
  RecordHeader h;
  // An end flag of 0 is refused just like an unreadable header, so nothing below has to deal with
  // it.
  if (aviinfo_readheader(file.c_str(), &h) != 0 || h.end_flag == 0) return false;
  RecInfo r;
  const int streams = h.stream_count & 7;
  r.multi_stream = streams != 0 ? 1 : 0;
  r.stream_count = static_cast<uint8_t>(streams != 0 ? streams : 1);
  r.file_type = h.file_type;
  r.channel_mask = 0;
  r.standard = h.standard == 1 ? 1 : 0;
  r.video_system = h.video_system == 0 ? 0 : 1;
  const int divisor = static_cast<int8_t>(h.frame_rate_divisor);
  r.frame_rate = static_cast<float>((h.video_system == 0 ? 29.97 : 25.0) / (divisor == 0 ? 1 : divisor));
  r.protection = h.protection_kind() == 1 ? 1 : 0;
  r.start = fields_of(record_time_fields(h.start_time));
  // With end flag 1 the end is taken from the file's modified time; with any other non-zero flag
  // the header's own end time is used.
  if (h.end_flag == 1) {
    const plat::FileInfo f = known ? *known : plat::file_info(path);
    if (f.kind == EntryKind::kMissing || !clock.fields(f.modified, &r.end)) return false;
  } else {
    r.end = fields_of(record_time_fields(h.end_time));
  }
  const char* data = reinterpret_cast<const char*>(h.data.data());
  // The header text need not be zero-terminated, so the length is bounded by the size of its
  // field.
  r.bus_number.assign(data, strnlen(data, h.data.size()));
  r.endFlag = h.end_flag;
  // Unlike the reading by name, this one does not refuse times that cannot be converted. They stay
  // as -1 in the info, and checkAviFile tests for that before comparing.
  r.start_seconds = clock.seconds(r.start);
  r.end_seconds = clock.seconds(r.end);
  *info = std::move(r);
  return true;
}

// The name goes first because it needs no file to be opened. The order also decides which values
// win when both sources can be read.
bool rec_info(std::string_view path, RecInfo* info, const plat::FileInfo* known, plat::LocalClock& clock) {
  return rec_info_by_name(path, info, known, clock) || rec_info_by_header(path, info, known, clock);
}

// True for an empty string as well, so callers check the length first.
bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "YYYYMMDDhh" only (the form the search by time looks at).
bool hour_folder_time10(std::string_view name, plat::DateTimeFields* hour) {
  // Checks the form only: length, century and digits. "2024030514" yields 2024-03-05 14:00:00.
  // Whether the fields make a real time shows when a caller converts them to seconds.
  if (name.size() != 10 || name.substr(0, 2) != "20" || !all_digits(name)) return false;
  const auto num = [&](size_t at, size_t n) {
    int v = 0;
    for (size_t i = 0; i < n; ++i) v = v * 10 + (name[at + i] - '0');
    return v;
  };
  *hour = plat::DateTimeFields{num(0, 4), num(4, 2), num(6, 2), num(8, 2), 0, 0};
  return true;
}

// Both walks ask this before listing a folder. As each level lengthens the path, it also bounds
// how deep the recursion can go.
bool too_deep(const std::string& folder) {
  if (folder.size() < kSearchPathMax) return false;
  plat::debug_log("record search: %s is too long to be searched\n", folder.c_str());
  PLAT_INTERNAL_ERROR();
  return true;
}

// Lists a folder of the tree, with the size and time of each entry: record
// files need them, and a listing tells them more cheaply than a look-up of
// each file's path.
bool list_folder(const std::string& folder, std::vector<FolderEntry>* entries) {
  // A folder that cannot be listed is logged and skipped by the callers, which carry on with the
  // rest of the tree; it does not make the search fail.
  if (plat::folder_list(folder, entries, plat::ListDetail::kInfo)) return true;
  plat::debug_log("record search: cannot list %s\n", folder.c_str());
  PLAT_INTERNAL_ERROR();
  return false;
}

// ---- Date search ---------------------------------------------------------------

struct DateSearch {
  // Guards the cursor once the handle is known to callers. The walk fills the other members before
  // the search is registered, so it runs without the lock.
  std::mutex lock;
  plat::LocalClock clock;
  std::string root;
  int login_kind = 0;
  std::vector<RecordDateEntry> dates;  // newest first
  size_t cursor = 0;
};

plat::HandleRegistry<DateSearch>& date_searches() {
  static plat::Immortal<plat::HandleRegistry<DateSearch>> registry(kHandleDateSearch);  // see Immortal.h
  return *registry;
}

bool earlier(const RecordDateEntry& a, const RecordDateEntry& b) {
  if (a.year != b.year) return a.year < b.year;
  if (a.month != b.month) return a.month < b.month;
  return a.day < b.day;
}

// Keeps the table sorted from newest to oldest and free of duplicates by walking to the first
// entry earlier than the new date. Adding 4 March to 5 March, 3 March stops at the 3rd and inserts
// before it.
void add_date(DateSearch& d, int32_t year, int32_t month, int32_t day) {
  const RecordDateEntry date{year, month, day};
  auto it = d.dates.begin();
  for (; it != d.dates.end(); ++it) {
    // Because of the order, an equal date is met before any earlier one, so the loop cannot break
    // out ahead of a duplicate. Looking for it before the size check keeps known dates from being
    // logged as left out when the table is full.
    if (it->year == year && it->month == month && it->day == day) return;
    if (earlier(*it, date)) break;
  }
  if (d.dates.size() >= kDateTableSize) {
    plat::debug_log("record search: the date table is full; %04d-%02d-%02d left out\n", year, month, day);
    PLAT_INTERNAL_ERROR();
    return;
  }
  d.dates.insert(it, date);
}

void walk_dates(DateSearch& d, const std::string& folder) {
  if (too_deep(folder)) return;
  std::vector<FolderEntry> entries;
  if (!list_folder(folder, &entries)) return;
  for (const FolderEntry& e : entries) {
    if (e.kind == EntryKind::kFile && is_record_file_name(e.name)) {
      RecInfo info;
      // A null pointer makes the reading look up the file's time itself when the listing did not
      // supply it.
      if (rec_info(plat::path_join(folder, e.name), &info, e.info_known ? &e.info : nullptr, d.clock)) {
        add_date(d, info.start.year, info.start.month, info.start.day);
      }
    } else if (e.kind == EntryKind::kFolder) {
      plat::DateTimeFields hour;
      // The folder name already tells the date, so hour folders are not opened. This saves listing
      // every hour of the tree, and it means that an hour folder counts as a date even when it is
      // empty.
      if (hour_folder_time(e.name, &hour)) {
        add_date(d, hour.year, hour.month, hour.day);
      } else if (is_walked_folder_name(e.name)) {
        walk_dates(d, plat::path_join(folder, e.name));
      }
    }
  }
}

// ---- File search ---------------------------------------------------------------

struct FoundRecord {
  // The start in seconds, kept beside the record because the record itself holds the time only as
  // separate fields; findFile_open sorts by it.
  int64_t start = 0;
  FileFindRecord record{};
};

struct FileSearch {
  std::mutex lock;
  plat::LocalClock clock;
  FindFileQuery query;
  std::vector<FoundRecord> records;
  size_t cursor = 0;
  // Summed as a double so that large totals keep their whole bytes; it is narrowed to float only
  // when findFile_get reports it.
  double total_size = 0;
};

plat::HandleRegistry<FileSearch>& file_searches() {
  static plat::Immortal<plat::HandleRegistry<FileSearch>> registry(kHandleSearch);  // see Immortal.h
  return *registry;
}

void put_fields(int32_t* out, const plat::DateTimeFields& t) {
  out[0] = t.year;
  out[1] = t.month;
  out[2] = t.day;
  out[3] = t.hour;
  out[4] = t.minute;
  out[5] = t.second;
}

// Adds the record when it matches the search.
void checkAviFile(FileSearch& s, const std::string& path, const plat::FileInfo& file) {
  const FindFileQuery& q = s.query;
  RecInfo info;
  if (!rec_info(path, &info, &file, s.clock)) return;
  if (q.standard_filter == 1 && info.standard != 1) return;
  // File type 0 in the query stands for every type; findFile_open turns values outside 1 to 4 into
  // it.
  if (q.file_type != 0 && info.file_type != q.file_type) return;
  const int64_t start = info.start_seconds;
  const int64_t end = info.end_seconds;
  if (start == -1 || end == -1) return;
  // Keeps records that overlap the queried span, even if they only touch it. A record from 14:10
  // to 14:40 matches a query from 14:30 to 15:00 although it starts before it.
  if (end < q.start || start > q.end) return;
  if (s.records.size() >= kFileTableSize) {
    plat::debug_log("record search: the record table is full; %s left out\n", path.c_str());
    PLAT_INTERNAL_ERROR();
    return;
  }
  if (path.size() >= sizeof(FileFindRecord::path)) {
    // A cut path would name another file.
    plat::debug_log("record search: %s is too long to be listed\n", path.c_str());
    PLAT_INTERNAL_ERROR();
    return;
  }
  FoundRecord found;
  found.start = start;
  FileFindRecord& r = found.record;
  // No terminator is written: the record starts out zeroed, and the length check above leaves at
  // least one zero byte after the path.
  std::memcpy(r.path, path.data(), path.size());
  put_fields(r.start, info.start);
  put_fields(r.end, info.end);
  r.fileSize = static_cast<uint32_t>(file.size);
  // The smaller of both lengths is copied. A bus number that fills its field ends without a zero
  // byte, so readers have to bound their reading by the field's size.
  std::memcpy(r.busNumber, info.bus_number.data(), std::min(info.bus_number.size(), sizeof r.busNumber));
  r.multiStream = info.multi_stream;
  r.standard = info.standard;
  r.videoSystem = info.video_system;
  r.frameRate = info.frame_rate;
  r.protection = info.protection;
  r.fileType = info.file_type;
  r.channelMask = info.channel_mask;
  r.streamCount = info.stream_count;
  s.records.push_back(found);
  // Adds the size from the listing, not r.fileSize, which holds only 32 bits.
  s.total_size += static_cast<double>(file.size);
}

void walk_files(FileSearch& s, const std::string& folder) {
  if (too_deep(folder)) return;
  std::vector<FolderEntry> entries;
  if (!list_folder(folder, &entries)) return;
  for (const FolderEntry& e : entries) {
    if (e.kind == EntryKind::kFile && is_record_file_name(e.name)) {
      const std::string path = plat::path_join(folder, e.name);
      // checkAviFile needs both size and time, so a listing without them costs a look-up here. An
      // entry that is no longer a file by then is dropped by the next line.
      const plat::FileInfo file = e.info_known ? e.info : plat::file_info(path);
      if (file.kind == EntryKind::kFile) checkAviFile(s, path, file);
    } else if (e.kind == EntryKind::kFolder) {
      plat::DateTimeFields hour;
      if (hour_folder_time(e.name, &hour)) {
        // Records start within their hour and last at most an hour.
        const int64_t hour_start = s.clock.seconds(hour);
        // A record in the 14:00 folder can start just before 15:00 and run to just before 16:00,
        // hence the two hours. A query starting at 15:50 still enters that folder; one starting at
        // 16:10 skips it.
        if (hour_start != -1 && hour_start + 7200 >= s.query.start && hour_start <= s.query.end) {
          walk_files(s, plat::path_join(folder, e.name));
        }
      } else if (is_walked_folder_name(e.name)) {
        walk_files(s, plat::path_join(folder, e.name));
      }
    }
  }
}

}  // namespace

// ---- Names and record information ----------------------------------------------------

bool is_record_file_name(std::string_view name) {
  // The length check comes first because the subtraction would wrap around for shorter names. The
  // ending matches in any case, but "_tmp" only in lower case and anywhere in the name.
  return name.size() >= 4 && equals_no_case(name.substr(name.size() - 4), ".avi") &&
         name.find("_tmp") == std::string_view::npos;
}

bool hour_folder_time(std::string_view name, plat::DateTimeFields* hour) {
  if (name.size() == 10) return hour_folder_time10(name, hour);
  // The second accepted form has an underscore before the hour: "20240305_14" is joined to
  // "2024030514" and read like the first. The length is tested before name[8] is touched.
  if (name.size() != 11 || name.substr(0, 2) != "20" || name[8] != '_') return false;
  if (!all_digits(name.substr(0, 8)) || !all_digits(name.substr(9))) return false;
  const std::string joined = std::string(name.substr(0, 8)) + std::string(name.substr(9));
  return hour_folder_time10(joined, hour);
}

bool is_walked_folder_name(std::string_view name) {
  for (const char* n : {"video", "alarm", "ch1", "ch2", "ch3", "ch4"}) {
    // The whole name has to match, in any case, so "CH1" is walked and "ch10" is not.
    if (equals_no_case(name, n)) return true;
  }
  return false;
}

int getRecInfo_by_filename(std::string_view path, RecInfo* info, int /*login_kind*/, int64_t listing_time) {
  if (info == nullptr) return -1;
  plat::LocalClock clock;
  // A listing time of 0 means that none is known. With any other value the file itself is not
  // looked up, so the path need not be reachable from here.
  if (listing_time != 0) {
    plat::FileInfo known;
    // The reading by name refuses a file whose kind is kMissing, so the kind has to be set along
    // with the time.
    known.kind = EntryKind::kFile;
    known.modified = listing_time;
    return rec_info_by_name(path, info, &known, clock) ? 0 : -1;
  }
  return rec_info_by_name(path, info, nullptr, clock) ? 0 : -1;
}

int getRecInfo(std::string_view path, RecInfo* info, int login_kind, int64_t listing_time) {
  if (info == nullptr) return -1;
  if (getRecInfo_by_filename(path, info, login_kind, listing_time) == 0) return 0;
  plat::LocalClock clock;
  return rec_info_by_header(path, info, nullptr, clock) ? 0 : -1;
}

// ---- Date search ---------------------------------------------------------------------

int32_t findDate_open(std::string_view root, int login_kind) {
  if (root.size() >= kSearchPathMax) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  std::shared_ptr<DateSearch> d;
  try {
    d = std::make_shared<DateSearch>();
    d->root = std::string(root);
    d->login_kind = login_kind;
    walk_dates(*d, d->root);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  // Registered only after the walk, so no other thread can reach a search that is still being
  // filled.
  const int32_t handle = date_searches().add(std::move(d));
  if (handle == 0) PLAT_INTERNAL_ERROR();
  return handle;
}

int32_t findDate_next(int32_t handle, RecordDateEntry* date) {
  if (date == nullptr) return -1;
  // The shared pointer keeps the search alive until this call returns, even if another thread
  // closes the handle meanwhile.
  const std::shared_ptr<DateSearch> d = date_searches().lookup(handle);
  if (!d) return -1;
  std::lock_guard<std::mutex> guard(d->lock);
  // The cursor stays at the end, so further calls keep reporting the end and leave the caller's
  // date untouched.
  if (d->cursor >= d->dates.size()) return NET_DVR_FIND_END;
  *date = d->dates[d->cursor++];
  return NET_DVR_FIND_ITEM;
}

void findDate_close(int32_t handle) {
  if (!date_searches().remove(handle)) PLAT_INTERNAL_ERROR();
}

// ---- File search ---------------------------------------------------------------------

int32_t findFile_open(const FindFileQuery& query) {
  if (query.root.size() >= kSearchPathMax) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  std::shared_ptr<FileSearch> s;
  try {
    s = std::make_shared<FileSearch>();
    s->query = query;
    // An unknown type widens the search to all types instead of failing it. This has to happen
    // before the walk, which compares against the stored query.
    if (s->query.file_type < 1 || s->query.file_type > 4) s->query.file_type = 0;
    walk_files(*s, s->query.root);
    // Oldest start first; records with equal starts stay in the order found.
    // (Sorted as small keys, then moved once.)
    std::vector<std::pair<int64_t, uint32_t>> order(s->records.size());
    // Each key pairs a start with its place in the table: starts 300, 100, 300 become (300,0),
    // (100,1), (300,2) and sort to places 1, 0, 2. Only these small pairs move while sorting, not
    // the records with their paths.
    for (size_t i = 0; i < order.size(); ++i) order[i] = {s->records[i].start, static_cast<uint32_t>(i)};
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<FoundRecord> sorted;
    sorted.reserve(order.size());
    for (const auto& [start, index] : order) sorted.push_back(s->records[index]);
    s->records = std::move(sorted);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return 0;
  }
  const int32_t handle = file_searches().add(std::move(s));
  if (handle == 0) PLAT_INTERNAL_ERROR();
  return handle;
}

int32_t findFile_next(int32_t handle, FileFindRecord* record) {
  if (record == nullptr) return -1;
  const std::shared_ptr<FileSearch> s = file_searches().lookup(handle);
  if (!s) return -1;
  std::lock_guard<std::mutex> guard(s->lock);
  if (s->cursor >= s->records.size()) return NET_DVR_FIND_END;
  *record = s->records[s->cursor++].record;
  return NET_DVR_FIND_ITEM;
}

bool findFile_get(int32_t handle, FindFileTotals* totals) {
  const std::shared_ptr<FileSearch> s = file_searches().lookup(handle);
  if (!s || totals == nullptr) return false;
  std::lock_guard<std::mutex> guard(s->lock);
  // The totals cover the whole search, whatever the cursor has passed, so they can be asked for at
  // any time between open and close. As a float the size is rounded for large totals.
  totals->total_size = static_cast<float>(s->total_size);
  totals->count = static_cast<int32_t>(s->records.size());
  return true;
}

void findFile_close(int32_t handle) {
  if (!file_searches().remove(handle)) PLAT_INTERNAL_ERROR();
}

// ---- Search by time --------------------------------------------------------------------

int findFile_byTime(const plat::DateTimeFields& moment, std::string_view folder_view, std::string* path, int32_t* offset) {
  // Cleared before anything can fail, so the caller sees 0 whenever nothing is found. The path, in
  // contrast, is written only on a match.
  if (offset != nullptr) *offset = 0;
  plat::LocalClock clock;
  const int64_t when = clock.seconds(moment);
  plat::DateTimeFields hour_fields = moment;
  hour_fields.minute = 0;
  hour_fields.second = 0;
  const int64_t hour = clock.seconds(hour_fields);
  if (when == -1 || hour == -1) return 0;
  const std::string folder(folder_view);
  std::vector<FolderEntry> hours;
  // The hour folders have to lie directly in this folder; unlike the walks, this search does not
  // descend through "video" or "ch1".
  if (!list_folder(folder, &hours)) return 0;
  // Of the records that hold the moment, the one that starts latest: the
  // nearest before it (equal starts: the first found).
  bool found = false;
  int64_t found_start = 0;
  for (const FolderEntry& h : hours) {
    plat::DateTimeFields fields;
    if (h.kind != EntryKind::kFolder || !hour_folder_time10(h.name, &fields)) continue;
    const int64_t difference = hour - clock.seconds(fields);
    // Takes the moment's own hour and the one before it, since a record that starts at 13:50 lies
    // in the 13:00 folder and can still hold 14:05.
    if (difference != 0 && difference != 3600) continue;
    const std::string hour_folder = plat::path_join(folder, h.name);
    std::vector<FolderEntry> files;
    if (!list_folder(hour_folder, &files)) continue;
    for (const FolderEntry& f : files) {
      if (f.kind != EntryKind::kFile || f.name.size() <= 26) continue;
      const std::string file = plat::path_join(hour_folder, f.name);
      if (file.size() >= kSearchPathMax) continue;  // the caller's field holds 260 characters
      plat::DateTimeFields start_fields, end_fields;
      int type = 0;
      char bus[256] = {};
      const int fields_read =
          std::sscanf(f.name.c_str(), "%1d_%04d%02d%02d-%02d%02d%02d_%*[^_]_%255[^.]", &type, &start_fields.year,
                      &start_fields.month, &start_fields.day, &start_fields.hour, &start_fields.minute,
                      &start_fields.second, bus);
      // The group between the time and the bus number is skipped without being stored and does not
      // count, so seven still means a complete start time.
      if (fields_read >= 7) {
        // The recorder's clock keeps local time as if it were UTC.
        const plat::FileInfo info = f.info_known ? f.info : plat::file_info(file);
        if (info.kind != EntryKind::kFile) continue;
        // These fields pass through the same clock.seconds as the start below, which puts both on
        // one scale: a file time of 14:40 in UTC counts as 14:40 local time.
        end_fields = plat::utc_fields(info.modified);
      } else {
        RecordHeader header;
        if (aviinfo_readheader(file.c_str(), &header) != 0 || header.end_flag == 0) continue;
        start_fields = fields_of(record_time_fields(header.start_time));
        end_fields = fields_of(record_time_fields(header.end_time));
      }
      const int64_t start = clock.seconds(start_fields);
      const int64_t end = clock.seconds(end_fields);
      if (start == -1 || end == -1) continue;
      // A record counts as holding the five seconds before its start, but not its end. With
      // records from 14:00 to 14:10 and from 14:10 to 14:20, the moment 14:09:57 lies in both, and
      // the later start wins.
      if (start - 5 <= when && when < end && (!found || start > found_start)) {
        found = true;
        found_start = start;
        if (path != nullptr) *path = file;
        // Measured from five seconds before the start, so it cannot be negative: 14:09:57 in a
        // record starting at 14:10:00 gives 2, and 14:20:00 in one starting at 14:10:00 would give
        // 605.
        if (offset != nullptr) *offset = static_cast<int32_t>(when - (start - 5));
      }
    }
  }
  return found ? 1 : 0;
}

}  // namespace sol

// ---- Exports ---------------------------------------------------------------------------

extern "C" {

// Takes handles from findFile_open. Date searches live in a registry of their own, so their
// handles belong to the NextDate and DateClose calls below.
int32_t NET_DVR_FindNextFile_V30(int32_t handle, FileFindRecord* record) { return sol::findFile_next(handle, record); }

void NET_DVR_FindClose_V30(int32_t handle) { sol::findFile_close(handle); }

int32_t NET_DVR_FindNextDate(int32_t handle, RecordDateEntry* date) { return sol::findDate_next(handle, date); }

// Closing drops the registry's hold on the search; a findDate_next still running on another thread
// finishes on its own reference.
void NET_DVR_FindDateClose(int32_t handle) { sol::findDate_close(handle); }

}  // extern "C"
