// The recorder log as the log viewer reads it: lines into entries (type,
// time, description, type index), the backup log after the current one
// through the file layer, days, filters and the export name.
#include <gtest/gtest.h>

#include <string>

#include "client/unreached/DeviceLog.h"
#include "support/TempFolders.h"

namespace {

// The slot numbers matter: the tests below expect them as typeIndex. Slot 0 stays unset, because
// LogTypeIndex answers 0 for a type that no slot matches.
LogTypeTexts Types() {
  LogTypeTexts t;
  t[1] = "ALARM";
  t[2] = "ERROR";
  t[3] = "SYSTEM";
  t[4] = "OPERATION";
  t[5] = "ACCESS";
  t[6] = "TECHNICIAN";
  t[7] = "Duress";
  t[8] = "EVENT";
  t[9] = "Not found";
  return t;
}

}  // namespace

TEST(DeviceLog, LinesBecomeEntriesOrAreDropped) {
  const LogTypeTexts types = Types();
  DeviceLogEntry e;
  ASSERT_TRUE(ParseLogPiece("<ALARM>@2012/03/04_05:06:07 input 1 on\r\n", types, &e));
  EXPECT_EQ(e.type, "ALARM");
  EXPECT_EQ(LogEntryTime(e), "2012-03-04 05:06:07");
  EXPECT_EQ(e.description, "input 1 on");
  EXPECT_EQ(e.typeIndex, 1);

  // Something between ">" and "@" is skipped; blanks before the description too.
  ASSERT_TRUE(ParseLogPiece("<SYSTEM-BOOT> x y @2020/1/2_3:4:5    started", types, &e));
  EXPECT_EQ(e.type, "SYSTEM-BOOT");
  EXPECT_EQ(e.typeIndex, 3) << "its text begins with slot 3's";
  EXPECT_EQ(LogEntryTime(e), "2020-01-02 03:04:05");

  // Each line breaks one rule of the format. A blank right after "@" leaves the time empty, and a
  // "-" in place of "_" leaves the time with its first three numbers only.
  const char* dropped[] = {
      "<ABCDEFGHIJKLMNOPQ>@2012/03/04_05:06:07 seventeen",  // type of 17
      "<>@2012/03/04_05:06:07 no type",
      "<ALARM@2012/03/04_05:06:07 no closing mark",
      "<ALARM>2012/03/04_05:06:07 no at",
      "<ALARM>@2012/03/04_05:06:07",                        // no description
      "<ALARM>@2012/03/04_05:06:07 \r\n",
      "<ALARM>@ 2012/03/04_05:06:07 empty time",
      "<ALARM>@2012/03/04-05:06:07 time of three numbers",
      "ALARM>@2012/03/04_05:06:07 no opening mark",
      "",
  };
  for (const char* line : dropped) EXPECT_FALSE(ParseLogPiece(line, types, &e)) << line;
  // Sixteen characters is the longest type accepted, one fewer than the first dropped line. A type
  // that matches no slot still makes an entry, with index 0.
  ASSERT_TRUE(ParseLogPiece("<ABCDEFGHIJKLMNOP>@2012/03/04_05:06:07 sixteen", types, &e));
  EXPECT_EQ(e.typeIndex, 0);
}

// The match runs one way: the slot's text must be a prefix of the type, so "ERRORS" finds "ERROR"
// but "ALAR" does not find "ALARM".
TEST(DeviceLog, TypeIndexIsTheFirstSlotWhoseTextBeginsTheType) {
  LogTypeTexts types = Types();
  EXPECT_EQ(LogTypeIndex("ERRORS", types), 2);
  EXPECT_EQ(LogTypeIndex("EVENT", types), 8);
  EXPECT_EQ(LogTypeIndex("Not found!", types), 9);
  EXPECT_EQ(LogTypeIndex("ALAR", types), 0) << "shorter than the slot's text";
  // Both slots now begin "SYSTEM", so the slot order alone decides the result.
  types[3] = "SYS";
  types[2] = "SYSTEM";
  EXPECT_EQ(LogTypeIndex("SYSTEM", types), 2) << "the first match wins";
}

TEST(DeviceLog, LongLinesAreReadInPiecesOf511Bytes) {
  // The part before the description is 28 bytes, so with 600 letters and the newline this line is
  // 629 bytes: one piece of 511 and one of 118.
  std::string line = "<ALARM>@2012/03/04_05:06:07 " + std::string(600, 'd') + "\n";
  line += "<EVENT>@2012/03/05_05:06:07 next\n";
  const auto pieces = LogPieces(line);
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].size(), 511u);
  EXPECT_EQ(pieces[1].back(), '\n');
  DeviceLogTable table;
  AddLogBytes(line, Types(), &table);
  ASSERT_EQ(table.entries.size(), 2u);
  // The first piece keeps 483 letters. The other 117 fall in the second piece, which has no "<"
  // and is dropped, so a long line gives one shortened entry.
  EXPECT_EQ(table.entries[0].description.size(), 511u - 28u);
  EXPECT_EQ(table.entries[1].type, "EVENT");
}

TEST(DeviceLog, TheBackupLogFollowsTheLogAndDaysAreListedOnce) {
  testsupport::TempFolder dir;
  const std::string log = dir.path() + "/dvr.log";
  EXPECT_EQ(BackupLogPath(log), dir.path() + "/dvrbak.log");
  // A share path keeps its backslashes; "bak" goes in before the extension.
  EXPECT_EQ(BackupLogPath("\\\\1.2.3.4\\share\\dvr.log"), "\\\\1.2.3.4\\share\\dvrbak.log");
  testsupport::write_file(log,
                          "<ALARM>@2012/03/04_05:06:07 a\r\n"
                          "garbage line\r\n"
                          "<ERROR>@2012/03/04_09:00:00 b\r\n");
  testsupport::write_file(dir.path() + "/dvrbak.log", "<SYSTEM>@2012/03/01_01:00:00 old\r\n");
  DeviceLogTable table;
  ASSERT_TRUE(ReadDeviceLog(log, Types(), &table));
  ASSERT_EQ(table.entries.size(), 3u);
  EXPECT_EQ(table.entries[0].description, "a");
  EXPECT_EQ(table.entries[2].description, "old") << "the backup log comes last";
  // Days stand in the order first met, so newest first takes the separate sort below.
  EXPECT_EQ(table.dates, (std::vector<std::string>{"2012-03-04", "2012-03-01"}));
  std::vector<std::string> dates = {"2012-03-01", "2013-01-01", "2012-03-04"};
  SortLogDatesDescending(&dates);
  EXPECT_EQ(dates, (std::vector<std::string>{"2013-01-01", "2012-03-04", "2012-03-01"}));

  // Neither file: nothing read.
  EXPECT_FALSE(ReadDeviceLog(dir.path() + "/none.log", Types(), &table));
  // The table still held three entries from the read above, so a failed read must clear it.
  EXPECT_TRUE(table.entries.empty());
  // A stop asked for reads nothing.
  std::atomic<bool> stop{true};
  // The same log gave three entries before, so the empty table here comes from the flag, set
  // before the call.
  ReadDeviceLog(log, Types(), &table, &stop);
  EXPECT_TRUE(table.entries.empty());
}

TEST(DeviceLog, FiltersByTypeAndDay) {
  DeviceLogEntry e;
  e.year = 2012;
  e.month = 3;
  e.day = 4;
  // An entry must pass both filter and day. Filter 0 lets every type through, and a day left at
  // zero lets every day through.
  struct Case {
    int index, filter;
    bool marrowby;
    LogDay day;
    bool passes;
  } cases[] = {
      {3, 0, false, {}, true},
      {3, 3, false, {}, true},
      {1, 3, false, {}, false},
      {2, 9, true, {}, true},   // the Marrowby edition's "new" kinds
      {4, 9, true, {}, true},
      {5, 9, true, {}, false},
      {2, 9, false, {}, false},
      {3, 0, false, {2012, 3, 4}, true},
      {3, 0, false, {2012, 3, 5}, false},
      {3, 3, false, {2012, 3, 5}, false},
  };
  for (const Case& c : cases) {
    e.typeIndex = c.index;
    EXPECT_EQ(LogEntryPasses(e, c.filter, c.marrowby, c.day), c.passes) << c.index << " " << c.filter;
  }
  // The position in the type list is the filter itself, except in the Marrowby edition, where
  // position 1 means type 5 and position 5 the combined filter 9.
  EXPECT_EQ(LogTypeFilter(3, false), 3);
  EXPECT_EQ(LogTypeFilter(1, true), 5);
  EXPECT_EQ(LogTypeFilter(5, true), 9);
  EXPECT_STREQ(LogTypeListKeys(true)[0], "IDS_LOG_DIA");
  EXPECT_EQ(ParseLogDay("2012-03-04").day, 4);
  // Text that is not a day gives year 0, the value that filters nothing.
  EXPECT_EQ(ParseLogDay("all").year, 0);
  int32_t f[6] = {};
  EXPECT_TRUE(ParseLogRowTime("2012-03-04 05:06:07", f));
  EXPECT_EQ(f[5], 7);
  // The slash in the recorder name would split the path, so it becomes an underscore.
  EXPECT_EQ(LogExportName(2026, 1, 2, 3, 4, 5, "bus/7"), "20260102-030405_bus_7");
}
