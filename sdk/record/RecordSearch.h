// Record folder search: which dates hold recordings, which record files
// overlap a time range, which file holds a moment. A search walks the tree
// through the file layer (a local record folder or a recorder's share) when
// it is opened; its handle then hands out the results in order.
//
// Folder layout as searched:
// - folders "video", "alarm", "ch1" to "ch4" (any letter case) are entered
//   at any depth;
// - hour folders: 10 characters "YYYYMMDDhh" or 11 "YYYYMMDD_hh", beginning
//   with "20";
// - record files: extension ".avi" (any case), name without "_tmp" (a file
//   still being written);
// - everything else is passed over.
//
// Record file name (its title):
//   T_YYYYMMDD-hhmmss_ABCCDE_<bus number>.avi
// T file type (decimal digit); start, the recorder's local time; A channel
// mask (hex digit); B `standard` (1 sets it); CC frame-rate divisor; D "n"
// for the 29.97 base (video system 0), anything else 25 (video system 1);
// E (hex digit) & 7 the stream count of a multi-stream record (0: one
// stream), bit 0 the protection flag; the bus number up to the next ".".
// The end is the file's last write time. A name that does not read so, or
// whose end is not within an hour after its start, gives way to the
// record header.
//
// Times are the recorder's local time and are converted to seconds with the
// C library's local-time rules (the process's time zone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/LocalTime.h"
#include "solbrin/NetDvr.h"

namespace sol {

inline constexpr size_t kSearchPathMax = 260;   // paths of 260 characters or more are refused
inline constexpr size_t kDateTableSize = 356;
inline constexpr size_t kFileTableSize = 16384;
inline constexpr size_t kBusNumberSize = 32;

// What the search knows of one record.
struct RecInfo {
  int32_t multi_stream = 0;  // 0 or 1
  int32_t standard = 0;
  int32_t video_system = 0;  // 0 or 1
  float frame_rate = 0;
  int32_t protection = 0;  // 0 or 1
  plat::DateTimeFields start;
  plat::DateTimeFields end;
  uint8_t file_type = 0;
  uint8_t channel_mask = 0;
  std::string bus_number;  // at most 32 characters
  int32_t endFlag = 0;     // from the header only
  uint8_t stream_count = 0;
  // Start and end as local seconds (plat::LocalClock::seconds); -1 when they do
  // not convert.
  int64_t start_seconds = -1;
  int64_t end_seconds = -1;
};

// Record information from the name (and the file's last write time, or
// `listing_time` when it is not 0): 0 when the name reads and its end is
// not before its start and at most 3600 seconds after it, else -1. The
// login kind is passed through and not used for files.
int getRecInfo_by_filename(std::string_view path, RecInfo* info, int login_kind, int64_t listing_time = 0);
// From the name, else from the record header (valid, endFlag not 0): 0
// readable, -1 not.
int getRecInfo(std::string_view path, RecInfo* info, int login_kind, int64_t listing_time = 0);

// True for a name of the record-file form (".avi" without "_tmp").
bool is_record_file_name(std::string_view name);
// An hour folder's hour start as fields; false for other names.
bool hour_folder_time(std::string_view name, plat::DateTimeFields* hour);
// "video", "alarm", "ch1" to "ch4" in any letter case.
bool is_walked_folder_name(std::string_view name);

// ---- Date search ---------------------------------------------------------------

// NET_DVR_FindDate's body: a date-search handle holding every date found
// (newest first, each once, at most 356), or 0 for a root of 260
// characters or more.
int32_t findDate_open(std::string_view root, int login_kind);
int32_t findDate_next(int32_t handle, RecordDateEntry* date);
void findDate_close(int32_t handle);

// ---- File search ---------------------------------------------------------------

struct FindFileQuery {
  int32_t file_type = 0;        // 1 to 4; anything else: any type
  int32_t standard_filter = 0;  // 1: only records whose `standard` is 1
  int64_t start = 0;            // seconds, local time
  int64_t end = 0;
  std::string root;
  int32_t login_kind = 0;
};

// NET_DVR_FindFile_V30's body: a search handle holding every record found
// (at most 16384, oldest start first, equal starts in the order found), or
// 0 for a root of 260 characters or more (nothing inside it could be
// named in the 260-character fields).
int32_t findFile_open(const FindFileQuery& query);
int32_t findFile_next(int32_t handle, FileFindRecord* record);
struct FindFileTotals {
  float total_size = 0;  // bytes of the records found
  int32_t count = 0;
};
// False for an invalid handle.
bool findFile_get(int32_t handle, FindFileTotals* totals);
void findFile_close(int32_t handle);

// NET_DVR_FindFileByTime's body: looks in the hour folders ("YYYYMMDDhh")
// of `folder` for the hour of the moment and the hour before for the
// records with start - 5 s <= moment < end and takes the one that starts
// latest (of equal starts the first found). 1 found (`path` and `offset`,
// the seconds from start - 5 s, filled), else 0 (`offset` 0).
int findFile_byTime(const plat::DateTimeFields& moment, std::string_view folder, std::string* path, int32_t* offset);

}  // namespace sol
