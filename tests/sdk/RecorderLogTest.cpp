// Recorder logs: the line form, plain and enciphered logs, the vehicle id,
// lines across blocks and handles.
#include <gtest/gtest.h>

#include "sdk/record/RecorderLog.h"
#include "sdk/util/Container.h"
#include "solbrin/NetDvr.h"
#include "support/FolderShare.h"
#include "testbed/RecordFixture.h"
#include "tests/sdk/RecordTestUtil.h"

namespace {

using namespace record_test;

// Checks how recorder logs are split into lines and how a line becomes a log entry. The first test
// calls parse_log_line directly. The others put a log file into the scratch folder, open it with
// NET_DVR_FindDVRLog, draw its entries through read_log and close the handle. Entries are copied
// into this comparable form, so that a whole log can be checked against an expected list. A handle
// above 0 is open; 0 reports a failed open.
struct Line {
  int32_t year, month, day, hour, minute, second;
  std::string kind;
  std::string message;
  bool operator==(const Line&) const = default;
};

std::vector<Line> read_log(int32_t h) {
  std::vector<Line> out;
  DvrLogEntry e{};
  int32_t result;
  // Any result other than an item ends the loop, so an error stops it too and then fails the check
  // for the regular end. The handle stays open and the caller closes it.
  while ((result = NET_DVR_FindNextLog(h, &e)) == NET_DVR_FIND_ITEM) {
    // A kind may fill all 16 bytes with no zero after it, so its length is bounded here, while the
    // message is read up to its terminator.
    out.push_back(Line{e.year, e.month, e.day, e.hour, e.minute, e.second, std::string(e.kind, strnlen(e.kind, 16)),
                       e.message});
  }
  EXPECT_EQ(result, NET_DVR_FIND_END);
  EXPECT_EQ(NET_DVR_FindNextLog(h, &e), NET_DVR_FIND_END);  // and it stays so
  return out;
}

TEST(RecorderLogLine, Form) {
  struct Case {
    const char* line;
    bool taken;
    Line expected;
  };
  // Text between ">" and "@" is skipped. A time that cannot be read does not refuse the line, it
  // leaves zeros: "yesterday" gives 0 in all six fields, and a date alone leaves only the clock at
  // 0. The message starts after the blanks and ends at a CR.
  const Case cases[] = {
      {"<ALM>x @2012/01/31_23:59:59 disk full", true, {2012, 1, 31, 23, 59, 59, "ALM", "disk full"}},
      {"<ALM>@2012/01/31_23:59:59 disk full", true, {2012, 1, 31, 23, 59, 59, "ALM", "disk full"}},
      {"<ALM>x 2012/01/31_23:59:59 disk full", false, {}},  // no "@"
      {"ALM>x @2012/01/31_23:59:59 disk full", false, {}},
      {"<>x @2012/01/31_23:59:59 disk full", false, {}},   // no kind
      {"<ALM>x @ disk full", false, {}},                   // no time
      {"<ALM>x @2012/01/31_23:59:59", false, {}},          // no message
      {"<ALM>x @2012/01/31_23:59:59 ", false, {}},
      {"<ALM>x @2012/01/31_23:59:59 \t  spaced out", true, {2012, 1, 31, 23, 59, 59, "ALM", "spaced out"}},
      {"<0123456789ABCDEF>@2012/01/31_23:59:59 m", true, {2012, 1, 31, 23, 59, 59, "0123456789ABCDEF", "m"}},
      {"<0123456789ABCDEFG>@2012/01/31_23:59:59 m", false, {}},  // a kind of 17
      {"<SYS>@yesterday boot", true, {0, 0, 0, 0, 0, 0, "SYS", "boot"}},
      {"<SYS>@2012/01/31 boot\rmore", true, {2012, 1, 31, 0, 0, 0, "SYS", "boot"}},
  };
  for (const Case& c : cases) {
    // Zeroed anew for each case, so no field of an earlier line can pass for a parsed one.
    DvrLogEntry e{};
    EXPECT_EQ(sol::parse_log_line(c.line, &e), c.taken) << c.line;
    if (!c.taken) continue;
    const Line got{e.year, e.month, e.day, e.hour, e.minute, e.second, std::string(e.kind, strnlen(e.kind, 16)),
                   e.message};
    EXPECT_EQ(got, c.expected) << c.line;
  }
  // A message as long as a line can be fits, terminated.
  DvrLogEntry e{};
  // The prefix has 6 characters, which leaves 2041 of the 2047 for the message.
  const std::string longest = "<K>@t " + std::string(2047 - 6, 'm');
  ASSERT_TRUE(sol::parse_log_line(longest, &e));
  EXPECT_EQ(std::string(e.message), std::string(2041, 'm'));
}

struct RecorderLog : ScratchDir {};

TEST_F(RecorderLog, PlainAndEncipheredLogs) {
  std::vector<std::string> lines;
  std::vector<Line> expected;
  for (int i = 0; i < 150; ++i) {  // several blocks
    // The 0 to 39 dots vary the line length, so block ends fall at different places within the
    // lines.
    const std::string message = "entry " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 40), '.');
    lines.push_back(fixture::log_line(i % 2 ? "REC" : "ALM", 2024, 5, 1, 8, i / 60, i % 60, message));
    expected.push_back(Line{2024, 5, 1, 8, i / 60, i % 60, i % 2 ? "REC" : "ALM", message});
    // These 15 lines are not in the expected list: the reader passes over them without an error or
    // an empty entry.
    if (i % 10 == 0) lines.push_back("a line without the form");
  }
  fixture::write_recorder_log(path("plain.log"), lines, false);
  fixture::write_recorder_log(path("enciphered.log"), lines, true, "CAR-000123456789");
  for (const char* name : {"plain.log", "enciphered.log"}) {
    const int32_t h = NET_DVR_FindDVRLog(path(name).c_str());
    ASSERT_GT(h, 0) << name;
    EXPECT_EQ(read_log(h), expected) << name;
    char id[20];
    // The filler shows how much is written: exactly 16 bytes, with no terminator at id[16]. An id
    // of 16 characters therefore has to be read with its length.
    std::memset(id, 'z', sizeof id);
    EXPECT_EQ(NET_DVR_GetCarId(h, id, 16), 0);
    // A plain log carries no id, yet the call succeeds and gives 16 zero bytes.
    const std::string want = name[0] == 'p' ? std::string(16, '\0') : "CAR-000123456789";
    EXPECT_EQ(std::string(id, 16), want) << name;
    EXPECT_EQ(id[16], 'z');
    EXPECT_EQ(NET_DVR_GetCarId(h, id, 15), -1);
    EXPECT_EQ(NET_DVR_GetCarId(h, nullptr, 16), -1);
    NET_DVR_FindLogClose(h);
    EXPECT_EQ(NET_DVR_GetCarId(h, id, 16), -1);  // closed
    DvrLogEntry e{};
    EXPECT_EQ(NET_DVR_FindNextLog(h, &e), -1);
  }
}

TEST_F(RecorderLog, LinesAcrossBlocksLoneReturnsAndLongLines) {
  // A CR LF split between two blocks, a CR without LF kept in its line, and
  // a line too long for the line buffer.
  std::string text = fixture::log_line("A", 2024, 1, 1, 0, 0, 1, "first") + "\r\n";
  const size_t bare = fixture::log_line("B", 2024, 1, 1, 0, 0, 2, "second").size();
  // The padding makes both lines and the first line end come to 2047 bytes. If the first line with
  // its CR LF took 40 and the bare second one 40, 1967 would be added. The CR then lands at offset
  // 2047 and its LF opens the next block.
  const std::string second_message = "second" + std::string(2047 - text.size() - bare, 'x');
  text += fixture::log_line("B", 2024, 1, 1, 0, 0, 2, second_message) + "\r\n";  // CR is the block's last byte
  text += fixture::log_line("C", 2024, 1, 1, 0, 0, 3, "has a\rlone return") + "\r\n";
  // The reader must drop this line whole and pick up again at the next one, not deliver its tail
  // as a line.
  text += "<D>@" + std::string(3000, 'L') + " too long\r\n";
  text += fixture::log_line("E", 2024, 1, 1, 0, 0, 5, "after the long one") + "\r\n";
  text += fixture::log_line("F", 2024, 1, 1, 0, 0, 6, "no line end");
  // Guards the setup: if the CR moved, the test could pass without a split line end.
  ASSERT_EQ(text[2047], '\r');
  write_bytes(path("x.log"), Bytes(text.begin(), text.end()));
  const int32_t h = NET_DVR_FindDVRLog(path("x.log").c_str());
  ASSERT_GT(h, 0);
  const std::vector<Line> lines = read_log(h);
  NET_DVR_FindLogClose(h);
  // Four of the six lines arrive: D is too long, and F, with no line end before the end of the
  // file, is not delivered.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].message, "first");
  EXPECT_EQ(lines[1].message, second_message);
  EXPECT_EQ(lines[2].message, "has a");  // the message ends at the lone CR
  EXPECT_EQ(lines[3].message, "after the long one");
}

TEST_F(RecorderLog, DamagedAndMissingLogs) {
  const std::vector<std::string> lines = {fixture::log_line("ALM", 2024, 5, 1, 8, 0, 0, "one")};
  fixture::write_recorder_log(path("good.log"), lines, true, "CAR");
  Bytes data = read_bytes(path("good.log"));
  ASSERT_EQ(data.size(), 4096u);
  // Offset 3000 lies 952 bytes into the second 2048-byte block. The damage is already reported by
  // the open, before an entry is read.
  data[3000] ^= 0x40;  // a data block that no longer adds up
  write_bytes(path("bad-sum.log"), data);
  EXPECT_EQ(NET_DVR_FindDVRLog(path("bad-sum.log").c_str()), 0);
  data = read_bytes(path("good.log"));
  data.resize(3000);  // a cut block
  write_bytes(path("cut.log"), data);
  EXPECT_EQ(NET_DVR_FindDVRLog(path("cut.log").c_str()), 0);
  EXPECT_EQ(NET_DVR_FindDVRLog(path("missing.log").c_str()), 0);
  EXPECT_EQ(NET_DVR_FindDVRLog(nullptr), 0);
  EXPECT_EQ(NET_DVR_FindNextLog(0, nullptr), -1);
  NET_DVR_FindLogClose(0);
  // An empty file is an empty plain log.
  write_bytes(path("empty.log"), {});
  const int32_t h = NET_DVR_FindDVRLog(path("empty.log").c_str());
  ASSERT_GT(h, 0);
  // The open succeeds and the first read gives the regular end, unlike a missing file, which gets
  // no handle.
  EXPECT_TRUE(read_log(h).empty());
  DvrLogEntry e{};
  // A null entry is refused even at the end of the log, and the handle still has to be closed.
  EXPECT_EQ(NET_DVR_FindNextLog(h, nullptr), -1);
  NET_DVR_FindLogClose(h);
  EXPECT_EQ(NET_DVR_FindNextLog(h, &e), -1);
}

TEST_F(RecorderLog, LogOnAShare) {
  fixture::write_recorder_log(path("dvr.log"), {fixture::log_line("NET", 2024, 5, 1, 8, 0, 0, "up")}, true, "BUS7");
  // Declared before the open and alive until the test ends, so the share outlasts the handle. The
  // log is written by its local path and read by its share name.
  testsupport::ScopedFolderShare share("\\\\127.0.0.9\\share", dir.string());
  const int32_t h = NET_DVR_FindDVRLog("\\\\127.0.0.9\\share\\dvr.log");
  ASSERT_GT(h, 0);
  const std::vector<Line> lines = read_log(h);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "up");
  char id[16];
  EXPECT_EQ(NET_DVR_GetCarId(h, id, 16), 0);
  // The id has 4 characters, and only those are compared.
  EXPECT_EQ(std::string(id, 4), "BUS7");
  NET_DVR_FindLogClose(h);
}

}  // namespace
