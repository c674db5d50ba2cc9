// Reading the operation log as the log page shows it: records split into
// their fields, cut at 199 bytes, alarm entries only, and files that are
// missing, damaged or huge.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/TempFolders.h"
#include "ui/core/OperLogFile.h"

using testsupport::TempFolder;
using testsupport::write_file;

namespace {

const std::string kSep = "\xA1\xEC";

std::string Record(int kind, const std::string& text) {
  return std::to_string(kind) + kSep + "pc" + kSep + "ann" + kSep + "bus" + kSep + "2024-01-05 10:00:00" + kSep +
         text + kSep;
}

std::vector<std::string> Texts(const OperLogContents& log) {
  std::vector<std::string> out;
  for (const OperLogRecord& r : log.records) out.push_back(r.text);
  return out;
}

TEST(OperLogRead, RecordsSplitIntoTheirFields) {
  const OperLogRecord whole = DecodeOperLogRecord(Record(3, "hello"));
  EXPECT_EQ(whole.kind, 3);
  EXPECT_EQ(whole.computer, "pc");
  EXPECT_EQ(whole.operator_name, "ann");
  EXPECT_EQ(whole.recorder, "bus");
  EXPECT_EQ(whole.time, "2024-01-05 10:00:00");
  EXPECT_EQ(whole.text, "hello");

  // Three separators: computer and operator, the rest empty.
  const OperLogRecord three = DecodeOperLogRecord("0" + kSep + "pc" + kSep + "ann" + kSep + "bus");
  EXPECT_EQ(three.computer, "pc");
  EXPECT_EQ(three.operator_name, "ann");
  EXPECT_EQ(three.recorder, "");
  EXPECT_EQ(three.text, "");

  // A separator is found on character boundaries only: here A1 is the
  // trail byte of one double-byte character and EC the lead of the next.
  const OperLogRecord trail = DecodeOperLogRecord("0" + kSep + "\xB0\xA1\xEC\x40" + kSep + "x" + kSep);
  EXPECT_EQ(trail.computer, "\xB0\xA1\xEC\x40");
  EXPECT_EQ(trail.operator_name, "x");
  EXPECT_EQ(DecodeOperLogRecord("x" + kSep).kind, 0);
}

TEST(OperLogRead, AllOrAlarmEntriesInNumberOrder) {
  TempFolder dir;
  const std::string path = dir / "OperLog.ini";
  EXPECT_TRUE(ReadOperLog(path, false).records.empty()) << "no file";
  EXPECT_TRUE(ReadOperLog(path, false).readable);

  const std::string long_text(300, 'x');
  write_file(path, "[OPERATE LOG]\r\nsum=4\r\n2=" + Record(1, "alarm") + "\r\n1=" + Record(0, "first") +
                       "\r\n3=" + Record(0, long_text) + "\r\n4=" + Record(2, "second alarm") + "\r\n");
  const OperLogContents all = ReadOperLog(path, false);
  ASSERT_EQ(all.records.size(), 4u);
  EXPECT_EQ(all.records[0].text, "first");
  EXPECT_EQ(all.records[1].text, "alarm");
  // Cut at 199 bytes: the text field lost its separator, so it is empty.
  EXPECT_EQ(all.records[2].time, "2024-01-05 10:00:00");
  EXPECT_EQ(all.records[2].text, "");
  EXPECT_EQ(Texts(ReadOperLog(path, true)), (std::vector<std::string>{"alarm", "second alarm"}));

  // The writer's own records read back.
  ASSERT_TRUE(AppendOperLogRecord(path, OperLogRecord{5, "pc2", "bob", "", "2024-02-01 08:00:00", "written"}));
  const OperLogContents after = ReadOperLog(path, true);
  ASSERT_EQ(after.records.size(), 3u);
  EXPECT_EQ(after.records[2].operator_name, "bob");
  EXPECT_EQ(after.records[2].text, "written");

  write_file(path, "[OPERATE LOG]\r\nsum=0\r\n1=" + Record(0, "hidden") + "\r\n");
  EXPECT_TRUE(ReadOperLog(path, false).records.empty()) << "sum 0";
}

TEST(OperLogRead, DamagedAndHugeFiles) {
  TempFolder dir;
  const std::string path = dir / "operlog.INI";  // found without case
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> texts;
  };
  const Case cases[] = {
      {"a huge sum reads the records there", "[OPERATE LOG]\r\nsum=2147483647\r\n7=" + Record(0, "seven") + "\r\n",
       {"seven"}},
      {"a sum that is no number", "[OPERATE LOG]\r\nsum=lots\r\n1=" + Record(0, "a") + "\r\n", {}},
      {"numbers past the sum, odd names and garbage",
       "[OPERATE LOG]\r\nsum=3\r\n\x01\x02\xFF garbage\r\n01=" + Record(0, "zero-led") + "\r\n4=" +
           Record(0, "past") + "\r\n-1=" + Record(0, "negative") + "\r\n2=" + Record(0, "two") + "\r\n",
       {"two"}},
      {"the first of a number counts, a key without '=' hides the rest",
       "[OPERATE LOG]\r\nsum=2\r\n1=" + Record(0, "first") + "\r\n1=" + Record(0, "again") + "\r\n2\r\n2=" +
           Record(0, "hidden") + "\r\n",
       {"first"}},
      {"a record without separators", "[OPERATE LOG]\r\nsum=1\r\n1=just text\r\n", {""}},
      {"the first section of the name", "[operate log]\r\nsum=1\r\n1=" + Record(0, "one") +
           "\r\n[OPERATE LOG]\r\nsum=2\r\n2=" + Record(0, "two") + "\r\n", {"one"}},
      {"a line far longer than a record",
       "[OPERATE LOG]\r\nsum=2\r\n1=" + Record(0, std::string(1 << 20, 'y')) + "\r\n2=" + Record(0, "after") + "\r\n",
       {"", "after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(path, c.file);
    const OperLogContents log = ReadOperLog(dir / "OperLog.ini", false);
    EXPECT_TRUE(log.readable);
    EXPECT_EQ(Texts(log), c.texts);
  }

  // More records than the limit: the newest are kept.
  std::string many = "[OPERATE LOG]\r\nsum=10\r\n";
  for (int i = 1; i <= 10; ++i) many += std::to_string(i) + "=" + Record(i % 2, std::to_string(i)) + "\r\n";
  write_file(path, many);
  const OperLogContents newest = ReadOperLog(path, false, 3);
  EXPECT_EQ(Texts(newest), (std::vector<std::string>{"8", "9", "10"}));
  EXPECT_EQ(newest.left_out, 7u);
  EXPECT_EQ(Texts(ReadOperLog(path, true, 4)), (std::vector<std::string>{"7", "9"}));

  // A folder in the file's place cannot be read.
  std::filesystem::remove(path);
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  EXPECT_FALSE(ReadOperLog(path, false).readable);
}

}  // namespace
