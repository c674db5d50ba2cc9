// The explorer's record folder scanner over a generated folder with good
// and damaged headers, and the log page's records: lines, types, dates,
// both log files of a recorder and the filter.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "explorer/pages/LogRecords.h"
#include "explorer/source/InquireDirFile.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"

using testsupport::ScopedEnv;
using testsupport::TempFolder;
using testsupport::write_file;

namespace {

namespace fs = std::filesystem;
using Fields = std::array<int32_t, 6>;

// Breaks seconds down into the year, month, day, hour, minute and second that the records use. The
// C library counts years from 1900 and months from 0, so May 2024 arrives as 124 and 4 and leaves
// as 2024 and 5. The result depends on the zone in force, so expected values must be worked out
// after SetUp has set it.
Fields LocalFieldsOf(int64_t t) {
  const std::time_t v = static_cast<std::time_t>(t);
  std::tm f{};
  localtime_r(&v, &f);
  return {f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec};
}

// The inverse of LocalFieldsOf: fields on the local clock become seconds since 1970, with the
// shifts of year and month undone.
int64_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // A value of -1 leaves it to mktime to find out whether daylight saving applies. With 0, 09:40
  // on a May day would be taken as winter time and come out as 10:40 on the Berlin clock.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// The recorder's clock: its fields as UTC seconds.
uint32_t RecorderClock(int y, int mo, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mo - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  // timegm ignores the zone, unlike mktime in LocalTime. 08:00 given here is 08:00 UTC, which a
  // plain conversion to Berlin time in May would show as 10:00.
  return static_cast<uint32_t>(timegm(&t));
}

class FolderScan : public testing::Test {
 protected:
  void SetUp() override {
    // A zone with daylight saving, so that the recorder's clock and the
    // local time differ from UTC.
    env_.set("TZ", "Europe/Berlin");
    // localtime_r need not look at TZ by itself, so the new zone has to be loaded before a test
    // converts a time.
    tzset();
    root_ = dir_.path() + "card";
    fs::create_directories(root_ + "/video/2024050108");
    fs::create_directories(root_ + "/alarm/2024050108");
    fs::create_directories(root_ + "/2024050108");
  }

  // A header-only record file with the header's fields.
  std::string Header(const std::string& folder, const std::string& name, uint8_t end_flag, uint32_t start,
                     uint32_t end, int64_t write_time) {
    // The constants are values the scan test looks for again: channel_code 3 is expected as flag2
    // and stream_count 2 as count. Changing one here means changing those expectations.
    sol::RecordHeader h;
    h.end_flag = end_flag;
    h.file_type = 1;
    h.channel_code = 3;
    h.standard = 1;
    h.stream_count = 2;
    h.start_time = start;
    h.end_time = end;
    const std::string path = root_ + folder + "/" + name;
    fixture::write_header_only(path, h);
    // The write time has to be set last, since writing the file would replace it with the current
    // time. The scanner uses it as the end of a record whose header gives none.
    fixture::set_write_time(path, write_time);
    return path;
  }
  // A file whose header block is damaged (zeros where the flags are).
  std::string Damaged(const std::string& folder, const std::string& name, int64_t write_time, size_t size = 300) {
    const std::string path = root_ + folder + "/" + name;
    // The length is passed explicitly because the content is zero bytes. A size of 0 makes an
    // empty file, which the scan test needs as a case of its own.
    write_file(path, std::string(size, '\0'));
    fixture::set_write_time(path, write_time);
    return path;
  }

  // The zone read again once the environment is restored (destroyed last).
  struct ZoneReset {
    ~ZoneReset() { tzset(); }
  } zone_reset_;
  // Members are destroyed in reverse order of declaration, so this one must stay below
  // zone_reset_. TZ is then restored before ~ZoneReset calls tzset; the other way round, the
  // Berlin zone would be loaded again and stay in force for later tests.
  ScopedEnv env_;
  TempFolder dir_;
  std::string root_;
};

TEST_F(FolderScan, ReadsHeadersFallsBackToNamesAndSortsTheDayByStart) {
  // Later than the start of the records that are expected in the list, and different from the end
  // times in the headers, so an end of 09:40 can only have come from the file's write time.
  const int64_t written = LocalTime(2024, 5, 1, 9, 40, 0);
  Header("/video/2024050108", "1_20240501-080000_1101p0_BUS7.avi", 2, RecorderClock(2024, 5, 1, 8, 0, 0),
         RecorderClock(2024, 5, 1, 8, 5, 0), written);
  // No end time in the header: the end is the last write.
  Header("/video/2024050108", "1_20240501-083000_1101p0_BUS7.avi", 1, RecorderClock(2024, 5, 1, 8, 30, 0),
         RecorderClock(2024, 5, 1, 8, 35, 0), written);
  // Damaged headers: the name and the last write tell the times.
  Damaged("/video/2024050108", "1_20240501-090000_4101p0_BUS7.avi", written);
  // Differs from the file before it in digits, size and length of bus number, so that the
  // fallback's values are seen to follow the file: 4101p0 with 300 bytes gives flag3 1 and count
  // 1, 2031p5 with 777 bytes gives flag3 0 and count 5.
  Damaged("/video/2024050108", "1_20240501-091500_2031p5_ABCDEFGHIJKLMNOPQRS.avi", written, 777);
  // Skipped: a damaged header with a name that does not fit, a year out
  // of range, an empty file, an upper-case extension, a folder.
  Damaged("/video/2024050108", "garbage.avi", written);
  Damaged("/video/2024050108", "1_19690501-090000_4101p0_OLD.avi", written);
  Damaged("/video/2024050108", "1_20240501-100000_4101p0_EMPTY.avi", written, 0);
  Header("/video/2024050108", "1_20240501-110000_1101p0_UPPER.AVI", 2, RecorderClock(2024, 5, 1, 11, 0, 0),
         RecorderClock(2024, 5, 1, 11, 5, 0), written);
  fs::create_directories(root_ + "/video/2024050108/folder.avi");
  // The same start in the alarm folder: after the video folder's.
  Header("/alarm/2024050108", "2_20240501-080000_1101p0_ALARM.avi", 2, RecorderClock(2024, 5, 1, 8, 0, 0),
         RecorderClock(2024, 5, 1, 8, 1, 0), written);
  // Besides the day's folders under video and alarm, the scan takes in the day's folder directly
  // under the root and the files in the root itself.
  Damaged("/2024050108", "1_20240501-070000_4101p0_DAY.avi", written);
  Damaged("", "1_20240501-060000_4101p0_ROOT.avi", written);

  CInquireDirFile scanner;
  scanner.SetRootFolder(root_);
  // Four files from video and one each from alarm, the day's folder and the root make 7; the five
  // skipped entries must not count.
  ASSERT_EQ(scanner.InquireDir("2024050108"), 7);
  const std::vector<RecordFileEntry>& r = scanner.Records();
  std::vector<std::string> names;
  for (const RecordFileEntry& e : r) names.push_back(fs::path(e.path).filename().string());
  // The order follows the start time and not the name or folder: the 2_ file of 08:00 stands
  // before the 1_ file of 08:30, which a sort by name would reverse.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "1_20240501-060000_4101p0_ROOT.avi", "1_20240501-070000_4101p0_DAY.avi",
                       "1_20240501-080000_1101p0_BUS7.avi", "2_20240501-080000_1101p0_ALARM.avi",
                       "1_20240501-083000_1101p0_BUS7.avi", "1_20240501-090000_4101p0_BUS7.avi",
                       "1_20240501-091500_2031p5_ABCDEFGHIJKLMNOPQRS.avi"}));
  EXPECT_EQ(r[2].path, root_ + "/video/2024050108/1_20240501-080000_1101p0_BUS7.avi");

  // The header: the recorder's clock shown unchanged in local time.
  const RecordFileEntry& header = r[2];
  EXPECT_EQ(header.start, (Fields{2024, 5, 1, 8, 0, 0}));
  EXPECT_EQ(header.end, (Fields{2024, 5, 1, 8, 5, 0}));
  // Header() sets no bus number, so this one comes from the last part of the file name even though
  // the times come from the header.
  EXPECT_EQ(header.bus_number, "BUS7");
  EXPECT_EQ(header.flag1, 1);
  EXPECT_EQ(header.flag2, 3);
  EXPECT_EQ(header.flag3, 1);
  EXPECT_EQ(header.count, 2);
  EXPECT_EQ(header.size, 0u) << "the header branch clears the size word";
  EXPECT_EQ(r[4].start, (Fields{2024, 5, 1, 8, 30, 0}));
  // The header does hold an end of 08:35, but with end flag 1 it is passed over in favour of the
  // write time, 09:40.
  EXPECT_EQ(r[4].end, LocalFieldsOf(written)) << "end flag 1: the last write";

  // The fallback: the name's start, the last write, the name's digits and
  // the file's size; a count byte whose three low bits are 0 counts 1.
  const RecordFileEntry& named = r[5];
  EXPECT_EQ(named.start, (Fields{2024, 5, 1, 9, 0, 0}));
  EXPECT_EQ(named.end, LocalFieldsOf(written));
  EXPECT_EQ(named.flag3, 1);
  EXPECT_EQ(named.count, 1);
  EXPECT_EQ(named.size, 300u);
  EXPECT_EQ(named.flag1, 0);
  const RecordFileEntry& long_bus = r[6];
  // The name carries the 19 letters A to S; the last four are cut off and the record is still
  // listed.
  EXPECT_EQ(long_bus.bus_number, "ABCDEFGHIJKLMNO") << "15 characters at most";
  EXPECT_EQ(long_bus.flag3, 0);
  EXPECT_EQ(long_bus.count, 5);
  EXPECT_EQ(long_bus.size, 777u);

  // A further scan adds after the records there; clearing empties.
  EXPECT_EQ(scanner.InquireDir("2024050108"), 14);
  scanner.ClearRecords();
  EXPECT_EQ(scanner.InquireDir("missing"), 1) << "the root's file and nothing else";
  EXPECT_TRUE(scanner.DayFolders().empty());
}

TEST_F(FolderScan, TheBlockOfOneFile) {
  RecordBlock block{};
  CInquireDirFile scanner;
  EXPECT_EQ(scanner.GetRecordFileInfo(root_ + "/none.avi", block), -1);
  // The name is well formed, so the failure is due to the file not being there: the name alone is
  // not enough.
  EXPECT_EQ(scanner.GetFileInfoByName(root_ + "/1_20240501-060000_4101p0_NONE.avi", block), -1);
  const std::string path = Damaged("", "1_20240501-060000_4101p0_ROOT.avi", LocalTime(2024, 5, 1, 6, 10, 0));
  // The header is all zeros, so success here means that GetRecordFileInfo went on to the name.
  ASSERT_EQ(scanner.GetRecordFileInfo(path, block), 0);
  // Puts a 32-bit word together from the block, lowest byte first: a size of 300 is stored as 2C
  // 01 00 00.
  const auto word = [&](size_t at) {
    return static_cast<uint32_t>(block[at] | block[at + 1] << 8 | block[at + 2] << 16 | block[at + 3] << 24);
  };
  // The block holds the start at byte 8, the end at 12, the bus number from 24 and the size at 40.
  // The start is true local time in seconds, so 06:00 in Berlin in May is 04:00 UTC.
  EXPECT_EQ(word(8), static_cast<uint32_t>(LocalTime(2024, 5, 1, 6, 0, 0)));
  EXPECT_EQ(word(12), static_cast<uint32_t>(LocalTime(2024, 5, 1, 6, 10, 0)));
  EXPECT_EQ(word(40), 300u);
  // Read up to the first zero byte, so the block must hold a terminator after the text. Fifteen
  // characters and their zero fill bytes 24 to 39, right up to the size at 40.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.data() + 24)), "ROOT");
}

// The offset has to be found for each moment separately. On 31 March 01:59:59 is UTC+1 and
// 03:00:00 is UTC+2, so the two are one second apart although the clock shows an hour more.
TEST_F(FolderScan, NameTimesAroundChangesOfOffsetAreTheSystemsLocalTimes) {
  // Berlin: 2024-03-31 02:00 does not exist, 2024-10-27 02:00-03:00 twice.
  const std::vector<std::array<int, 6>> times = {
      {2024, 3, 30, 23, 0, 0}, {2024, 3, 31, 1, 59, 59}, {2024, 3, 31, 2, 30, 0}, {2024, 3, 31, 3, 0, 0},
      {2024, 3, 31, 4, 30, 0}, {2024, 10, 27, 1, 30, 0}, {2024, 10, 27, 2, 30, 0}, {2024, 10, 27, 3, 0, 0},
      {2024, 10, 27, 5, 0, 0}, {2024, 7, 1, 12, 0, 0},  {2024, 1, 15, 0, 0, 0}};
  CInquireDirFile scanner;
  for (const auto& t : times) {
    char name[64];
    std::snprintf(name, sizeof name, "1_%04d%02d%02d-%02d%02d%02d_4101p0_B.avi", t[0], t[1], t[2], t[3], t[4], t[5]);
    const std::string path = Damaged("", name, LocalTime(2024, 5, 1, 6, 10, 0));
    RecordBlock block{};
    ASSERT_EQ(scanner.GetFileInfoByName(path, block), 0) << name;
    const uint32_t start = static_cast<uint32_t>(block[8] | block[9] << 8 | block[10] << 16 | block[11] << 24);
    // The expected value is asked of mktime and not written out, so for the hour that does not
    // exist and the one that comes twice the scanner must make the same choice as the system.
    EXPECT_EQ(start, static_cast<uint32_t>(LocalTime(t[0], t[1], t[2], t[3], t[4], t[5]))) << name;
  }
}

TEST_F(FolderScan, TessanNamesGiveTheBusNumberOfAHeader) {
  Header("/video/2024050108", "2_2024-05-01_08-00-00_TBUS.avi", 2, RecorderClock(2024, 5, 1, 8, 0, 0),
         RecorderClock(2024, 5, 1, 8, 5, 0), LocalTime(2024, 5, 1, 8, 5, 0));
  // The constructor's flag selects the name form with dashes in the date and underscores between
  // the parts; the default is the standard form.
  CInquireDirFile tessan(true);
  tessan.SetRootFolder(root_);
  ASSERT_EQ(tessan.InquireDir("2024050108"), 1);
  EXPECT_EQ(tessan.Records()[0].bus_number, "TBUS");
  CInquireDirFile other;
  other.SetRootFolder(root_);
  // The file still counts, because its header is good and gives the times. A name that does not
  // fit costs only the bus number here, whereas with a damaged header it costs the whole record.
  ASSERT_EQ(other.InquireDir("2024050108"), 1);
  EXPECT_EQ(other.Records()[0].bus_number, "") << "the standard name form does not fit";
}

TEST_F(FolderScan, TheTableHoldsAtMost1024Records) {
  for (int i = 0; i < 1030; ++i) {
    char name[64];
    // Turns the counter into a time of day so that each file has its own start: 1029 becomes
    // 00:17:09.
    std::snprintf(name, sizeof name, "1_20240501-%02d%02d%02d_4101p0_B.avi", i / 3600, i / 60 % 60, i % 60);
    Damaged("/video/2024050108", name, LocalTime(2024, 5, 1, 12, 0, 0), 100);
  }
  CInquireDirFile scanner;
  scanner.SetRootFolder(root_);
  // The six files beyond the limit are left out without an error. Which ones remain is not
  // checked, only that the table is in order.
  EXPECT_EQ(scanner.InquireDir("2024050108"), 1024);
  const auto& r = scanner.Records();
  // The fields compare from the year down to the second, so comparing the arrays compares the
  // times. ASSERT ends the test at the first pair out of order.
  for (size_t i = 1; i < r.size(); ++i) ASSERT_LE(r[i - 1].start, r[i].start);
}

TEST(FolderScanAttribute, EveryRegularFileOutsideFatIsArchived) {
  TempFolder dir;
  write_file(dir.path() + "a.avi", "x");
  EXPECT_TRUE(HasArchiveAttribute(dir.path() + "a.avi"));
}

// ---- The log page's records ------------------------------------------------------------------

const ExplorerLogTypes kTypes = {"Alarm",  "Error",  "System", "Operation", "Access",
                             "Technician", "Duress", "Event", "Not found"};

// The code is the position in kTypes counted from 1, and an entry also matches a longer type that
// begins with it: AlarmIn gives 1 and "Not found yet" gives 9. Unknown types give 0 and still
// parse. The type text is kept as the line has it.
TEST(LogLines, ParsedIntoTypeTimeAndDescription) {
  struct Case {
    std::string line;
    bool parsed;
    // Separate from parsed: a line with an unreadable time still yields its type and description,
    // and only this flag tells the caller not to use the date.
    bool dated;
    std::string type;
    int code;
    std::string description;
  };
  // These sit on both sides of the limit for a type: 6 + 10 = 16 characters are accepted, while
  // with 17 the whole line is refused rather than the type shortened.
  const std::string sixteen = "System" + std::string(10, 'x'), seventeen = sixteen + "y";
  const std::vector<Case> cases = {
      {"<Alarm>x@2024/05/01_08:00:00 Motion on 1\r\n", true, true, "Alarm", 1, "Motion on 1"},
      {"<AlarmIn> any text @2024/05/01_08:00:00 In 2\n", true, true, "AlarmIn", 1, "In 2"},
      {"<Operation>@2024/05/01_08:00:00 Login admin", true, true, "Operation", 4, "Login admin"},
      {"<Unknown>@2024/05/01_08:00:00 what", true, true, "Unknown", 0, "what"},
      {"<Not found yet>@2024/05/01_08:00:00 nine", true, true, "Not found yet", 9, "nine"},
      {"<" + sixteen + ">@2024/05/01_08:00:00 sixteen", true, true, sixteen, 3, "sixteen"},
      {"<" + seventeen + ">@2024/05/01_08:00:00 seventeen", false, false, "", 0, ""},
      {"<Alarm>@2024/05/01 bad time", true, false, "Alarm", 1, "bad time"},
      {"<Alarm>@2024/05/01_08:00:00 \r\n", false, false, "", 0, ""},
      {"<>@2024/05/01_08:00:00 empty type", false, false, "", 0, ""},
      {"Alarm@2024/05/01_08:00:00 no brackets", false, false, "", 0, ""},
      {"<Alarm> no at sign", false, false, "", 0, ""},
  };
  for (const Case& c : cases) {
    // A new entry for each line, so that a field left unset cannot pass with the value of the line
    // before.
    ExplorerLogEntry r;
    bool dated = false;
    EXPECT_EQ(ParseLogLine(c.line, kTypes, &r, &dated), c.parsed) << c.line;
    if (!c.parsed) continue;
    EXPECT_EQ(dated, c.dated) << c.line;
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.type_code, c.code) << c.line;
    EXPECT_EQ(r.description, c.description);
  }
  ExplorerLogEntry r;
  bool dated = false;
  ASSERT_TRUE(ParseLogLine("<System>@2023/12/31_23:59:58 x", kTypes, &r, &dated));
  // The six values all differ, so two fields exchanged by mistake would show.
  EXPECT_EQ((std::array<int, 6>{r.year, r.month, r.day, r.hour, r.minute, r.second}),
            (std::array<int, 6>{2023, 12, 31, 23, 59, 58}));
}

TEST(LogFiles, BothLogsOfARecorderInFileOrderWithTheirDates) {
  TempFolder dir;
  // Of the five lines three become records. The garbage line does not parse and the last one has
  // no readable time, and neither leaves a record or a date.
  write_file(dir.path() + "dvr.log",
             fixture::log_line("Alarm", 2024, 5, 1, 8, 0, 0, "first") + "\r\n" +
                 fixture::log_line("Error", 2024, 5, 3, 9, 0, 0, "second") + "\r\n" + "garbage line\r\n" +
                 fixture::log_line("System", 2024, 5, 1, 10, 0, 0, "third") + "\r\n" + "<Alarm>@not a time x\r\n");
  write_file(dir.path() + "dvrbak.log", fixture::log_line("Operation", 2024, 5, 2, 7, 0, 0, "old") + "\n" +
                                            "<Event>@2024/05/02_07:30:00 " + std::string(600, 'd') + "\n");
  // The empty path and the missing file are passed over without ending the read, so dvrbak.log
  // after them still contributes its two records.
  const LogReadResult r =
      ReadLogFiles({dir.path() + "dvr.log", "", dir.path() + "missing.log", dir.path() + "dvrbak.log"}, kTypes);
  std::vector<std::string> descriptions;
  for (const ExplorerLogEntry& record : r.records) descriptions.push_back(record.description.substr(0, 6));
  EXPECT_EQ(descriptions, (std::vector<std::string>{"first", "second", "third", "old", "dddddd"}));
  // The text before the description takes 28 characters, so 483 of the 600 letters are within the
  // 511 read, and 127 of those are kept. The rest of the line must not turn up as a further
  // record.
  EXPECT_EQ(r.records[4].description.size(), 127u) << "a long line: its first 511 characters, 127 kept";
  // One pass brings the greatest date first; the rest stay as found.
  EXPECT_EQ(r.dates, (std::vector<std::string>{"2024-05-03", "2024-05-01", "2024-05-02"}));
}

TEST(LogFiles, AnEncipheredOrMissingLogGivesNothing) {
  TempFolder dir;
  std::string blocks(4096, '\0');
  // Fixed arithmetic stands in for enciphered data: the bytes look random but are the same on each
  // run, so a failure can be repeated.
  for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = static_cast<char>((i * 7919) >> 3);
  write_file(dir.path() + "dvr.log", blocks);
  const LogReadResult r = ReadLogFiles({dir.path() + "dvr.log", dir.path() + "none.log"}, kTypes);
  EXPECT_TRUE(r.records.empty());
  EXPECT_TRUE(r.dates.empty());
}

TEST(LogFilter, TypesDatesAndTheMarrowbyNewEntries) {
  std::vector<ExplorerLogEntry> records(5);
  for (int i = 0; i < 5; ++i) {
    records[static_cast<size_t>(i)].type_code = std::array<int, 5>{1, 2, 3, 4, 9}[static_cast<size_t>(i)];
    records[static_cast<size_t>(i)].year = 2024;
    records[static_cast<size_t>(i)].month = 5;
    // Codes 1 and 2 fall on 1 May, codes 3, 4 and 9 on 2 May, so that a filter by date and one by
    // type give different lists.
    records[static_cast<size_t>(i)].day = i < 2 ? 1 : 2;
  }
  const auto listed = [&](int filter, bool marrowby, int y, int m, int d) {
    std::vector<int> codes;
    for (const ExplorerLogEntry& r : records) {
      if (LogRecordListed(r, filter, marrowby, y, m, d)) codes.push_back(r.type_code);
    }
    return codes;
  };
  // Filter 0 stands for any type, and a date of zeros for any day.
  EXPECT_EQ(listed(0, false, 0, 0, 0), (std::vector<int>{1, 2, 3, 4, 9}));
  EXPECT_EQ(listed(2, false, 0, 0, 0), (std::vector<int>{2}));
  EXPECT_EQ(listed(9, false, 0, 0, 0), (std::vector<int>{9}));
  // With the marrowby flag the same filter 9 widens from its own code to 2, 3 and 4 as well; code
  // 1 stays out.
  EXPECT_EQ(listed(9, true, 0, 0, 0), (std::vector<int>{2, 3, 4, 9})) << "IDS_LOG_NEW";
  EXPECT_EQ(listed(0, false, 2024, 5, 2), (std::vector<int>{3, 4, 9}));
  // Type and date must both match: the only record with code 1 is dated 1 May, so nothing is left
  // for 2 May.
  EXPECT_EQ(listed(1, false, 2024, 5, 2), (std::vector<int>{}));
  EXPECT_EQ(LogTypeItems(true).back().filter, 9);
  EXPECT_EQ(LogTypeItems(false).size(), 7u);
}

}  // namespace
