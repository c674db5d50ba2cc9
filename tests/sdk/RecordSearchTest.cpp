// Record folder search: record names and headers, the date search, the file
// search over a recorder's tree (local and through a share backend), and the
// search by time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>

#include "platform/FileLayer.h"
#include "sdk/record/aviinfo.h"
#include "sdk/record/RecordSearch.h"
#include "solbrin/NetDvr.h"
#include "support/FolderShare.h"
#include "testbed/RecordFixture.h"
#include "tests/sdk/RecordTestUtil.h"

namespace {

using namespace record_test;
using plat::DateTimeFields;

// Runs a test in a time zone of its own.
class TimeZone {
 public:
  // The old value is copied into a string before setenv, because the pointer getenv returns may no
  // longer be valid once the environment changes.
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    // The C library keeps its zone rules in globals, and tzset makes it read the new TZ value
    // before the test converts a time.
    tzset();
  }
  ~TimeZone() {
    // An unset TZ and an empty one are different settings, so old_ is an optional: with no saved
    // value the variable is removed, not set to "".
    if (old_) ::setenv("TZ", old_->c_str(), 1);
    else ::unsetenv("TZ");
    tzset();
  }
  // A copy would restore the environment a second time, possibly while another object's zone is
  // still meant to apply.
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// Turns calendar fields into seconds since 1970 with timegm, which ignores TZ, so expected values
// stay the same whichever zone a test sets. Out-of-range fields are normalised: hour 24 of 31
// December is midnight on 1 January.
int64_t utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return timegm(&t);
}

// Builds a header whose fields differ from those in the names used here (type 3, two streams,
// divisor 2), so a test can tell which source a result was read from. Times are cut to 32 bits.
sol::RecordHeader header_for(int64_t start, int64_t end, uint8_t end_flag = 2, const char* bus = "HDR-BUS") {
  sol::RecordHeader h;
  h.end_flag = end_flag;
  h.file_type = 3;
  h.standard = 1;
  h.stream_count = 2;
  h.frame_rate_divisor = 2;
  h.video_system = 0;
  h.protection = 0x10;
  h.start_time = static_cast<uint32_t>(start);
  h.end_time = static_cast<uint32_t>(end);
  // Copies the characters without a terminator and without a length check, so the bus text must
  // fit in the data field.
  std::memcpy(h.data.data(), bus, std::strlen(bus));
  return h;
}

// Under UTC0 local time equals UTC, so the times in names, the write times and the values from
// utc() can be compared directly. The zone is restored before the base class part is destroyed.
struct RecordSearch : ScratchDir {
  TimeZone zone{"UTC0"};

  // A header-only record file with a last write time.
  std::string record(const std::string& relative, int64_t write_time, const sol::RecordHeader& h = header_for(0, 0)) {
    const fs::path p = dir / relative;
    fs::create_directories(p.parent_path());
    fixture::write_header_only(p, h);
    // Set last, since writing the file would replace the time. For names that read, this time
    // becomes the record's end.
    fixture::set_write_time(p, write_time);
    return p.string();
  }
};

// Reads an open search until a call returns something other than an item, so the end and an error
// look alike here. The handle stays open and the caller closes it.
std::vector<FileFindRecord> all_records(int32_t handle) {
  std::vector<FileFindRecord> out;
  FileFindRecord r{};
  while (NET_DVR_FindNextFile_V30(handle, &r) == NET_DVR_FIND_ITEM) out.push_back(r);
  return out;
}

std::vector<std::string> paths_of(const std::vector<FileFindRecord>& records) {
  std::vector<std::string> out;
  for (const FileFindRecord& r : records) out.emplace_back(r.path);
  return out;
}

TEST_F(RecordSearch, RecordNames) {
  struct Case {
    const char* name;
    int64_t write_time;
    int expected;  // 0 readable by name, -1 not
    DateTimeFields end;
  };
  // 23:59:59 is one second before midnight, so an end only slightly later must carry over into the
  // next day and month.
  const int64_t start = utc(2012, 1, 31, 23, 59, 59);
  // The end must lie 0 to 3600 s after the start in the name. A write time of 16:10:00 is before
  // 23:59:59, but 8 hours more gives 00:10:00, 601 s after it. One second before the start fails
  // both ways, as 8 hours more puts it 28799 s after. For the 20:59:59 name, 21:59:59 is exactly
  // 3600 s and passes, while 3601 s does not.
  const Case cases[] = {
      // A clock 8 hours behind: the end moves 8 hours later, past midnight.
      {"1_20120131-235959_1101n1_X1.avi", utc(2012, 1, 31, 16, 10, 0), 0, {2012, 2, 1, 0, 10, 0}},
      {"1_20120131-235959_1101n1_X1.avi", start, 0, {2012, 1, 31, 23, 59, 59}},
      {"1_20120131-235959_1101n1_X1.avi", start - 1, -1, {}},
      {"1_20120131-205959_1101n1_X1.avi", start - 3600 * 3 + 3600, 0, {2012, 1, 31, 21, 59, 59}},
      {"1_20120131-205959_1101n1_X1.avi", start - 3600 * 3 + 3601, -1, {}},
      {"1_2012013", start, -1, {}},
  };
  for (const Case& c : cases) {
    sol::RecInfo info;
    ASSERT_EQ(sol::getRecInfo_by_filename(std::string("/x/") + c.name, &info, 2, c.write_time), c.expected) << c.name;
    // A refused name has no end to compare.
    if (c.expected != 0) continue;
    EXPECT_EQ(info.end.year, c.end.year);
    EXPECT_EQ(info.end.month, c.end.month);
    EXPECT_EQ(info.end.day, c.end.day);
    EXPECT_EQ(info.end.hour, c.end.hour);
    EXPECT_EQ(info.end.minute, c.end.minute);
  }

  sol::RecInfo info;
  // The folder part is dropped at backslashes as well as at slashes. The write time equals the
  // start, which is the shortest record accepted.
  ASSERT_EQ(sol::getRecInfo_by_filename("\\\\10.0.0.5\\share\\1_20120131-235959_1101n1_X1.avi", &info, 2, start), 0);
  EXPECT_EQ(info.file_type, 1);
  EXPECT_EQ(info.start.year, 2012);
  EXPECT_EQ(info.start.month, 1);
  EXPECT_EQ(info.start.day, 31);
  EXPECT_EQ(info.start.hour, 23);
  EXPECT_EQ(info.start.minute, 59);
  EXPECT_EQ(info.start.second, 59);
  EXPECT_EQ(info.channel_mask, 1);
  EXPECT_EQ(info.standard, 1);
  EXPECT_EQ(info.video_system, 0);
  // The letter n in the name selects 29.97 frames a second, and the divisor of 1 leaves the rate
  // whole.
  EXPECT_FLOAT_EQ(info.frame_rate, 29.97f);
  EXPECT_EQ(info.multi_stream, 1);
  EXPECT_EQ(info.stream_count, 1);
  EXPECT_EQ(info.protection, 1);
  EXPECT_EQ(info.bus_number, "X1");

  // Seven fields are enough; the rest read as 0 (a divisor of 0 counts as 1).
  ASSERT_EQ(sol::getRecInfo_by_filename("2_20120131-101010.avi", &info, 2, utc(2012, 1, 31, 10, 20, 0)), 0);
  EXPECT_EQ(info.file_type, 2);
  EXPECT_EQ(info.channel_mask, 0);
  EXPECT_EQ(info.standard, 0);
  // With no letter in the name the video system reads as 1, which is why the rate below is 25 and
  // not 29.97.
  EXPECT_EQ(info.video_system, 1);
  EXPECT_FLOAT_EQ(info.frame_rate, 25.0f);
  EXPECT_EQ(info.multi_stream, 0);
  // The count is 1 even though multi_stream is 0, so a plain record still reports one stream.
  EXPECT_EQ(info.stream_count, 1);
  EXPECT_EQ(info.bus_number, "");
  // Other systems, divisors and stream counts; a bus number cut to 32.
  const std::string long_bus(40, 'B');
  ASSERT_EQ(sol::getRecInfo_by_filename("4_20120131-101010_f002pa_" + long_bus + ".x.avi", &info, 2,
                                        utc(2012, 1, 31, 10, 20, 0)),
            0);
  // The channel digit is hexadecimal: f gives 15, all four low bits set.
  EXPECT_EQ(info.channel_mask, 15);
  EXPECT_EQ(info.standard, 0);
  // The divisor of 2 halves the 25 frames a second that p stands for.
  EXPECT_FLOAT_EQ(info.frame_rate, 12.5f);
  EXPECT_EQ(info.multi_stream, 1);
  EXPECT_EQ(info.stream_count, 2);
  EXPECT_EQ(info.protection, 0);
  EXPECT_EQ(info.bus_number, std::string(32, 'B'));
}

TEST_F(RecordSearch, HeaderWhenTheNameDoesNotTell) {
  const int64_t s = utc(2024, 5, 1, 9, 0, 0);
  sol::RecInfo info;
  // The name's end is 3601 s after its start: the header tells.
  const std::string late = record("1_20240501-090000_1101p0_N.avi", s + 3601, header_for(s, s + 1800));
  ASSERT_EQ(sol::getRecInfo(late, &info, 2), 0);
  EXPECT_EQ(info.file_type, 3);
  // The name's channel digit is 1, so a 0 here shows that nothing from the rejected name is left
  // in the result.
  EXPECT_EQ(info.channel_mask, 0);
  EXPECT_EQ(info.multi_stream, 1);
  EXPECT_EQ(info.stream_count, 2);
  // Video system 0 gives 29.97, divided by the header's divisor of 2.
  EXPECT_FLOAT_EQ(info.frame_rate, 29.97f / 2);
  EXPECT_EQ(info.protection, 1);
  EXPECT_EQ(info.end.minute, 30);
  EXPECT_EQ(info.bus_number, "HDR-BUS");
  EXPECT_EQ(info.endFlag, 2);
  // endFlag 1: the end is the last write time.
  const std::string by_time = record("unnamed.avi", s + 600, header_for(s, s + 1800, 1));
  ASSERT_EQ(sol::getRecInfo(by_time, &info, 2), 0);
  EXPECT_EQ(info.end.minute, 10);
  // No end, or an invalid header: not readable.
  EXPECT_EQ(sol::getRecInfo(record("no-end.avi", s, header_for(s, s, 0)), &info, 2), -1);
  sol::RecordHeader bad = header_for(s, s + 10);
  bad.standard = 7;
  // The write time is again 3601 s late, so the name cannot answer and the invalid header decides
  // the result.
  EXPECT_EQ(sol::getRecInfo(record("1_20240501-090000_1101p0_B.avi", s + 3601, bad), &info, 2), -1);
  EXPECT_EQ(sol::getRecInfo(path("missing.avi"), &info, 2), -1);
}

// Mixes dates that must be listed with near misses that must not be. Folder dates count even
// without a record, while a loose file needs a finished .avi record in a place that is searched.
TEST_F(RecordSearch, DatesNewestFirstEachOnce) {
  fixture::TreeSpec tree;
  // The alarm tree repeats the dates of the video tree, so the result shows that a date found
  // twice is listed once.
  tree.alarm = true;
  fixture::write_record_tree(dir, tree);  // 2024-05-01 to 03
  record("1_20231231-100000_1101p0_R.avi", utc(2023, 12, 31, 10, 5, 0));  // at the root
  fs::create_directories(dir / "video" / "2025010100");                    // no records, still a date
  fs::create_directories(dir / "Ch3" / "20200101_00");                      // the 11-character form
  // Channel folders match in either letter case, as both Ch3 and CH3 give a date.
  fs::create_directories(dir / "CH3" / "2019010100");
  fs::create_directories(dir / "ch4" / "2018_0101_0");                      // not an hour folder
  record("video/1_20220101-100000_1101p0_T_tmp.avi", utc(2022, 1, 1, 10, 5, 0));  // being written
  record("other/1_20210101-100000_1101p0_O.avi", utc(2021, 1, 1, 10, 5, 0));      // not a record folder
  record("video/1_20180101-100000_1101p0_U.txt", utc(2018, 1, 1, 10, 5, 0));

  const int32_t h = sol::findDate_open(dir.string(), 2);
  ASSERT_GT(h, 0);
  std::vector<std::array<int, 3>> dates;
  RecordDateEntry d{};
  while (NET_DVR_FindNextDate(h, &d) == NET_DVR_FIND_ITEM) dates.push_back({d.year, d.month, d.day});
  const std::vector<std::array<int, 3>> expected = {
      {2025, 1, 1}, {2024, 5, 3}, {2024, 5, 2}, {2024, 5, 1}, {2023, 12, 31}, {2020, 1, 1}, {2019, 1, 1}};
  EXPECT_EQ(dates, expected);
  EXPECT_EQ(NET_DVR_FindNextDate(h, &d), NET_DVR_FIND_END);
  // A null output is an error even on an open search that has reached its end, so it is not
  // mistaken for the end code.
  EXPECT_EQ(NET_DVR_FindNextDate(h, nullptr), -1);
  NET_DVR_FindDateClose(h);
  EXPECT_EQ(NET_DVR_FindNextDate(h, &d), -1);  // closed
  EXPECT_EQ(NET_DVR_FindNextDate(0, &d), -1);
}

// Makes 360 day folders, 2024-01-01 to 2024-12-25, four more than the table takes. The search
// still opens and ends normally. Which dates are kept is not checked, only their number and order.
TEST_F(RecordSearch, DateTableHolds356Dates) {
  for (int i = 0; i < 360; ++i) {
    std::tm t{};
    const std::time_t day = static_cast<std::time_t>(utc(2024, 1, 1, 0, 0, 0) + 86400LL * i);
    gmtime_r(&day, &t);
    char name[16];
    std::strftime(name, sizeof name, "%Y%m%d00", &t);
    fs::create_directories(dir / "video" / name);
  }
  const int32_t h = sol::findDate_open(dir.string(), 2);
  ASSERT_GT(h, 0);
  std::vector<RecordDateEntry> dates;
  RecordDateEntry d{};
  while (NET_DVR_FindNextDate(h, &d) == NET_DVR_FIND_ITEM) dates.push_back(d);
  NET_DVR_FindDateClose(h);
  ASSERT_EQ(dates.size(), 356u);
  for (size_t i = 1; i < dates.size(); ++i) {
    // Packs a date into one number that sorts by time, so 2024-12-25 becomes 20241225. The strict
    // comparison rules out duplicates as well as wrong order.
    const auto key = [](const RecordDateEntry& e) { return e.year * 10000 + e.month * 100 + e.day; };
    EXPECT_GT(key(dates[i - 1]), key(dates[i]));
  }
}

TEST_F(RecordSearch, RootsThatCannotBeSearched) {
  // 260 characters or more: nothing inside could be named in 260.
  sol::FindFileQuery q;
  // An end far beyond the dates used here, so the length of the root is what makes the open return
  // 0.
  q.end = 1LL << 40;
  for (const size_t length : {260, 261}) {
    EXPECT_EQ(sol::findDate_open(std::string(length, 'a'), 2), 0) << length;
    q.root = std::string(length, 'a');
    EXPECT_EQ(sol::findFile_open(q), 0) << length;
  }
  // A missing folder contributes nothing.
  q.root = path("missing");
  const int32_t h = sol::findFile_open(q);
  // A missing folder still gives a valid handle, and the search is simply empty. Only a root that
  // is too long is refused with 0.
  ASSERT_GT(h, 0);
  FileFindRecord r{};
  EXPECT_EQ(NET_DVR_FindNextFile_V30(h, &r), NET_DVR_FIND_END);
  NET_DVR_FindClose_V30(h);
  const int32_t d = sol::findDate_open(path("missing"), 2);
  ASSERT_GT(d, 0);
  RecordDateEntry e{};
  EXPECT_EQ(NET_DVR_FindNextDate(d, &e), NET_DVR_FIND_END);
  NET_DVR_FindDateClose(d);
}

TEST_F(RecordSearch, FilesOverlappingARangeOldestFirst) {
  fixture::TreeSpec tree;
  tree.alarm = true;
  tree.files_per_hour = 3;
  // The returned list is the reference for the random ranges. The two records added below are not
  // in it, so finding either of them in those rounds fails the comparison.
  const std::vector<fixture::TreeFile> files = fixture::write_record_tree(dir, tree);
  record("video/2024050108/1_20240501-083000_1101p0_BUS1_tmp.avi", utc(2024, 5, 1, 8, 35, 0));
  record("video/2024050108/1_20240501-084000_1001p0_STD0.avi", utc(2024, 5, 1, 8, 45, 0));  // standard 0

  // Ranges against a plain overlap test of every file written.
  std::mt19937 random(3);
  const int64_t first = utc(2024, 5, 1, 7, 0, 0);
  for (int round = 0; round < 8; ++round) {
    sol::FindFileQuery q;
    q.root = dir.string();
    q.start = first + static_cast<int64_t>(random() % (3 * 86400));
    // Up to 19999 s, about five and a half hours, so a range often crosses several hour folders
    // and sometimes midnight.
    q.end = q.start + static_cast<int64_t>(random() % 20000);
    // Rounds 0, 3 and 6 ask for type 2, rounds 1, 4 and 7 for 0, and rounds 2 and 5 for 9. The
    // reference filters only for 2, so 0 must let every type through just as 9 does.
    q.file_type = round % 3 == 0 ? 2 : round % 3 == 1 ? 0 : 9;  // 9: any type
    q.standard_filter = 1;
    std::vector<std::pair<int64_t, std::string>> expected;
    for (const fixture::TreeFile& f : files) {
      // Both ends are inclusive: a record that ends exactly at the range's start, or starts
      // exactly at its end, still counts.
      if (f.end < q.start || f.start > q.end || (q.file_type == 2 && f.file_type != 2)) continue;
      expected.emplace_back(f.start, f.path.string());
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    const int32_t h = sol::findFile_open(q);
    ASSERT_GT(h, 0);
    const std::vector<FileFindRecord> found = all_records(h);
    // Equal starts (the video and alarm copies) may come in either order.
    std::vector<std::pair<int64_t, std::string>> seen;
    for (const FileFindRecord& r : found) {
      seen.emplace_back(utc(r.start[0], r.start[1], r.start[2], r.start[3], r.start[4], r.start[5]), r.path);
    }
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end(),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
    // Order by start has been checked by now, so both lists can be sorted by start and path to
    // compare them whatever the order of ties.
    std::sort(expected.begin(), expected.end());
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, expected) << "round " << round;
    sol::FindFileTotals totals;
    ASSERT_TRUE(sol::findFile_get(h, &totals));
    EXPECT_EQ(totals.count, static_cast<int32_t>(expected.size()));
    // Each header-only file is 2048 bytes, so the total follows from the count.
    EXPECT_FLOAT_EQ(totals.total_size, 2048.0f * static_cast<float>(expected.size()));
    NET_DVR_FindClose_V30(h);
  }

  // Without the standard filter the standard-0 record comes too; the file
  // still being written never does.
  sol::FindFileQuery q;
  q.root = dir.string();
  q.start = utc(2024, 5, 1, 8, 30, 0);
  // The standard-0 record starts exactly at this end, which also tests the inclusive limit. The
  // unfinished one runs from 08:30 to 08:35 and would match if its name did not exclude it.
  q.end = utc(2024, 5, 1, 8, 40, 0);
  const int32_t h = sol::findFile_open(q);
  const std::vector<std::string> found = paths_of(all_records(h));
  EXPECT_NE(std::find(found.begin(), found.end(), path("video/2024050108/1_20240501-084000_1001p0_STD0.avi")),
            found.end());
  for (const std::string& p : found) EXPECT_EQ(p.find("_tmp"), std::string::npos);
  NET_DVR_FindClose_V30(h);
}

TEST_F(RecordSearch, FoundRecordFields) {
  const std::string p = record("video/2024050108/2_20240501-081500_3101n3_BUS-0042.avi", utc(2024, 5, 1, 8, 20, 0));
  // A name that does not read: the header's fields.
  const std::string q = record("alarm/2024050108/strange name.avi", utc(2024, 5, 1, 9, 0, 0),
                               header_for(utc(2024, 5, 1, 8, 16, 0), utc(2024, 5, 1, 8, 18, 0)));
  sol::FindFileQuery query;
  query.root = dir.string();
  query.start = utc(2024, 5, 1, 8, 0, 0);
  query.end = utc(2024, 5, 1, 9, 0, 0);
  const int32_t h = sol::findFile_open(query);
  const std::vector<FileFindRecord> found = all_records(h);
  // They come in start order, 08:15 and then 08:16, so the indexes below are fixed.
  ASSERT_EQ(found.size(), 2u);
  const FileFindRecord& a = found[0];
  EXPECT_EQ(std::string(a.path), p);
  const int32_t start[6] = {2024, 5, 1, 8, 15, 0};
  const int32_t end[6] = {2024, 5, 1, 8, 20, 0};
  EXPECT_TRUE(std::equal(start, start + 6, a.start));
  EXPECT_TRUE(std::equal(end, end + 6, a.end));
  EXPECT_EQ(a.fileSize, 2048u);
  EXPECT_EQ(std::string(a.busNumber), "BUS-0042");
  EXPECT_EQ(a.multiStream, 1);
  EXPECT_EQ(a.standard, 1);
  EXPECT_EQ(a.videoSystem, 0);
  EXPECT_FLOAT_EQ(a.frameRate, 29.97f);
  EXPECT_EQ(a.protection, 1);
  EXPECT_EQ(a.fileType, 2);
  EXPECT_EQ(a.channelMask, 3);
  EXPECT_EQ(a.streamCount, 3);
  const FileFindRecord& b = found[1];
  EXPECT_EQ(std::string(b.path), q);
  EXPECT_EQ(b.start[4], 16);
  // Minute 18 is the header's end; the file's write time would have given 09:00.
  EXPECT_EQ(b.end[4], 18);
  EXPECT_EQ(b.fileType, 3);
  EXPECT_EQ(std::string(b.busNumber), "HDR-BUS");
  // The end, and every call after it.
  FileFindRecord r{};
  EXPECT_EQ(NET_DVR_FindNextFile_V30(h, &r), NET_DVR_FIND_END);
  EXPECT_EQ(NET_DVR_FindNextFile_V30(h, &r), NET_DVR_FIND_END);
  EXPECT_EQ(NET_DVR_FindNextFile_V30(h, nullptr), -1);
  NET_DVR_FindClose_V30(h);
  EXPECT_EQ(NET_DVR_FindNextFile_V30(h, &r), -1);
  NET_DVR_FindClose_V30(h);  // refused, no harm
}

TEST_F(RecordSearch, HourFoldersOnlyWhenTheyCanOverlap) {
  // A record of the 05:00 folder that starts at 06:59 and runs to 07:30.
  record("video/2012013105/1_20120131-065900_1101p0_H.avi", utc(2012, 1, 31, 7, 30, 0));
  // Counts the records found in a range and closes the search each time, so one call cannot affect
  // the next.
  const auto count = [&](int64_t from, int64_t to) {
    sol::FindFileQuery q;
    q.root = dir.string();
    q.start = from;
    q.end = to;
    const int32_t h = sol::findFile_open(q);
    const size_t n = all_records(h).size();
    NET_DVR_FindClose_V30(h);
    return n;
  };
  // Records of a folder start within its hour and last at most an hour by name, so the 05 folder
  // can matter until 07:00. This record starts later than its folder allows: a range from 07:00
  // still finds it, but one from 07:01 does not, though it runs to 07:30.
  EXPECT_EQ(count(utc(2012, 1, 31, 6, 30, 0), utc(2012, 1, 31, 7, 0, 0)), 1u);
  EXPECT_EQ(count(utc(2012, 1, 31, 7, 0, 0), utc(2012, 1, 31, 8, 0, 0)), 1u);
  EXPECT_EQ(count(utc(2012, 1, 31, 7, 1, 0), utc(2012, 1, 31, 8, 0, 0)), 0u);  // the folder is passed over
  EXPECT_EQ(count(utc(2012, 1, 31, 4, 0, 0), utc(2012, 1, 31, 4, 59, 59)), 0u);
}

TEST_F(RecordSearch, ShareResultsKeepTheShareFormAndTheOrderFound) {
  const std::string share = "\\\\127.0.0.9\\share";
  testsupport::ScopedFolderShare mounted(share, dir.string());  // lists in reverse name order
  record("video/2024050108/1_20240501-081500_1101p0_A.avi", utc(2024, 5, 1, 8, 20, 0));
  record("video/2024050108/1_20240501-081500_2101p0_B.avi", utc(2024, 5, 1, 8, 20, 0));
  record("video/2024050108/1_20240501-081000_4101p0_C.avi", utc(2024, 5, 1, 8, 20, 0));
  sol::FindFileQuery q;
  q.root = share;
  q.start = utc(2024, 5, 1, 0, 0, 0);
  q.end = utc(2024, 5, 2, 0, 0, 0);
  const int32_t h = sol::findFile_open(q);
  // C is listed last but starts at 08:10, so sorting by start puts it first. A and B both start at
  // 08:15 and keep the order of the listing, so the sort must be stable.
  const std::vector<std::string> expected = {
      share + "\\video\\2024050108\\1_20240501-081000_4101p0_C.avi",
      share + "\\video\\2024050108\\1_20240501-081500_2101p0_B.avi",  // listed before A
      share + "\\video\\2024050108\\1_20240501-081500_1101p0_A.avi",
  };
  EXPECT_EQ(paths_of(all_records(h)), expected);
  NET_DVR_FindClose_V30(h);

  const int32_t d = sol::findDate_open(share, 2);
  RecordDateEntry e{};
  EXPECT_EQ(NET_DVR_FindNextDate(d, &e), NET_DVR_FIND_ITEM);
  EXPECT_EQ(e.day, 1);
  NET_DVR_FindDateClose(d);

  std::string found;
  int32_t offset = -1;
  // The search by time takes the folder that holds the hour folders, not the recorder's root that
  // the file search takes.
  EXPECT_EQ(sol::findFile_byTime(DateTimeFields{2024, 5, 1, 8, 12, 0}, share + "\\video", &found, &offset), 1);
  EXPECT_EQ(found, expected[0]);
  // The offset is counted from 5 s before the start: 08:10 to 08:12 is 120 s, plus 5.
  EXPECT_EQ(offset, 125);
}

// A moment is looked up in its own hour folder and in the one before, with 5 s allowed ahead of a
// start. Here a record's end is exclusive, unlike in the file search, and the latest start wins
// when several records hold the moment.
TEST_F(RecordSearch, RecordHoldingAMoment) {
  record("video/2024050108/1_20240501-085000_1101p0_A.avi", utc(2024, 5, 1, 9, 10, 0));
  record("video/2024050109/1_20240501-091000_1101p0_B.avi", utc(2024, 5, 1, 9, 20, 0));
  // Holds 09:00 to 09:05 together with A: the later start wins there.
  record("video/2024050109/2_20240501-090000_1101p0_C.avi", utc(2024, 5, 1, 9, 5, 0));
  // Names that do not read: the header's times.
  record("video/2024050110/recorded by the second camera.avi", utc(2024, 5, 1, 12, 0, 0),
         header_for(utc(2024, 5, 1, 10, 0, 0), utc(2024, 5, 1, 10, 30, 0)));
  record("video/2024050111/recorded by the third camera.avi", utc(2024, 5, 1, 12, 0, 0),
         header_for(utc(2024, 5, 1, 11, 0, 0), utc(2024, 5, 1, 11, 30, 0), 0));  // no end
  record("video/2024050112_/1_20240501-120000_1101p0_D.avi", utc(2024, 5, 1, 12, 20, 0));  // not a 10-character folder
  struct Case {
    DateTimeFields moment;
    int found;
    const char* file;
    int32_t offset;
  };
  // For 08:55 in A the offset is 300 + 5 = 305. At 09:05:00 C has just ended, so A from the 08
  // folder answers with 900 + 5 = 905. At 09:10:00 A has ended too, and B, which starts then,
  // gives 5.
  const Case cases[] = {
      {{2024, 5, 1, 8, 55, 0}, 1, "video/2024050108/1_20240501-085000_1101p0_A.avi", 305},
      {{2024, 5, 1, 8, 49, 55}, 1, "video/2024050108/1_20240501-085000_1101p0_A.avi", 0},  // 5 s early
      {{2024, 5, 1, 8, 49, 54}, 0, "", 0},
      {{2024, 5, 1, 9, 2, 0}, 1, "video/2024050109/2_20240501-090000_1101p0_C.avi", 125},  // starts after A
      // C's 5 s lead lies in the hour before its folder, which is not looked at.
      {{2024, 5, 1, 8, 59, 55}, 1, "video/2024050108/1_20240501-085000_1101p0_A.avi", 600},
      {{2024, 5, 1, 9, 5, 0}, 1, "video/2024050108/1_20240501-085000_1101p0_A.avi", 905},  // the hour before
      {{2024, 5, 1, 9, 10, 0}, 1, "video/2024050109/1_20240501-091000_1101p0_B.avi", 5},   // A has ended
      {{2024, 5, 1, 10, 15, 0}, 1, "video/2024050110/recorded by the second camera.avi", 905},
      {{2024, 5, 1, 11, 15, 0}, 0, "", 0},
      {{2024, 5, 1, 12, 10, 0}, 0, "", 0},
      {{2024, 5, 1, 7, 0, 0}, 0, "", 0},
  };
  for (const Case& c : cases) {
    std::string found;
    int32_t offset = -1;
    EXPECT_EQ(sol::findFile_byTime(c.moment, path("video"), &found, &offset), c.found) << c.moment.hour << ":"
                                                                                       << c.moment.minute;
    // The offset began as -1, so this also shows that a search without a result sets it to 0.
    EXPECT_EQ(offset, c.offset);
    if (c.found) {
      EXPECT_EQ(found, path(c.file));
    }
  }
  std::string found;
  int32_t offset = -1;
  EXPECT_EQ(sol::findFile_byTime(DateTimeFields{2024, 5, 1, 8, 55, 0}, path("missing"), &found, &offset), 0);
  EXPECT_EQ(offset, 0);
}

TEST(RecordSearchZone, SearchByTimeReadsTheRecordersClock) {
  // A recorder keeps local time in its clock as if it were UTC, so a file's
  // write time, split as UTC, gives the local end.
  TimeZone zone("CST-8");
  testsupport::TempFolder folder;
  const fs::path p = fs::path(folder.path()) / "2024050108" / "1_20240501-085000_1101p0_A.avi";
  fs::create_directories(p.parent_path());
  fixture::write_header_only(p, header_for(0, 0));
  fixture::set_write_time(p, utc(2024, 5, 1, 9, 0, 0));  // 09:00 on the recorder's clock
  std::string found;
  int32_t offset = -1;
  EXPECT_EQ(sol::findFile_byTime(DateTimeFields{2024, 5, 1, 8, 59, 0}, folder.path(), &found, &offset), 1);
  // From 08:50 to 08:59 is 540 s, plus the 5 s lead.
  EXPECT_EQ(offset, 545);
  // The end is exclusive, so a moment equal to the write time finds nothing.
  EXPECT_EQ(sol::findFile_byTime(DateTimeFields{2024, 5, 1, 9, 0, 0}, folder.path(), &found, &offset), 0);
}

}  // namespace

namespace {

// The search's local-time arithmetic answers what mktime and localtime_r
// answer, also around changes of the zone's offset.
TEST(RecordSearchZone, LocalClockAgreesWithTheCLibrary) {
  // The first two zones change their offset in opposite seasons, the second by only half an hour,
  // which catches code that assumes whole hours. The last two never change.
  for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "LHST-10:30LHDT-11,M10.1.0,M4.1.0", "UTC0", "CST-8"}) {
    TimeZone tz(zone);
    plat::LocalClock clock;  // one clock throughout, so its remembered offset is used
    // An ASSERT that fails in here leaves only the lambda, so the remaining days and zones are
    // still checked.
    const auto check_day = [&](int y, int mo, int d) {
      // Runs from one hour before the day to nearly one hour past the day after it, so a change on
      // that second day is crossed with time on both sides.
      for (int minute = -60; minute < 49 * 60; minute += 7) {
        const DateTimeFields f{y, mo, d, 0, minute, 13};  // minutes out of range: normalised
        std::tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_min = minute;
        t.tm_sec = 13;
        // Lets mktime decide whether summer time applies, which also fixes the answer for local
        // times that are skipped or occur twice.
        t.tm_isdst = -1;
        const int64_t expected = std::mktime(&t);
        ASSERT_EQ(clock.seconds(f), expected) << zone << " " << y << "-" << mo << "-" << d << " +" << minute;
        DateTimeFields back;
        // Converts the instant back instead of expecting the input fields again, since a skipped
        // local time comes back as a different one.
        ASSERT_TRUE(clock.fields(expected, &back));
        std::tm local{};
        const std::time_t e = static_cast<std::time_t>(expected);
        localtime_r(&e, &local);
        ASSERT_EQ(back.hour * 60 + back.minute, local.tm_hour * 60 + local.tm_min) << zone;
        ASSERT_EQ(back.day, local.tm_mday);
        ASSERT_EQ(back.month, local.tm_mon + 1);
      }
    };
    // The first four dates are Saturdays before a Sunday change: 31 March and 27 October in the
    // first zone, 7 April and 6 October in the second. The last two cover a day far from any
    // change and a new year.
    check_day(2024, 3, 30);
    check_day(2024, 4, 6);
    check_day(2024, 10, 5);
    check_day(2024, 10, 26);
    check_day(2024, 7, 1);
    check_day(2023, 12, 31);
  }
  // Month 13 of 2012 is January 2013, day 0 is the day before its first, and hour 24 moves on to
  // midnight of 1 January 2013.
  EXPECT_EQ(plat::utc_seconds(DateTimeFields{2012, 13, 0, 24, 0, 0}), utc(2012, 12, 31, 24, 0, 0));
  // One second before 1970 is a valid time, so -1 here is a result and not an error code.
  EXPECT_EQ(plat::utc_seconds(DateTimeFields{1969, 12, 31, 23, 59, 59}), -1);
  // 2000 is divisible by 400 and so has a 29 February, unlike most century years.
  const DateTimeFields f = plat::utc_fields(utc(2000, 2, 29, 12, 34, 56));
  EXPECT_EQ(f.year * 10000 + f.month * 100 + f.day, 20000229);
  EXPECT_EQ(f.hour * 10000 + f.minute * 100 + f.second, 123456);
}

}  // namespace
