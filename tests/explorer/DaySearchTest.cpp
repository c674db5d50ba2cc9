// The day's search (window-free): the condition, the windows, the order,
// the rows per edition, the plate filter, backup notes and open-file mode,
// with a scripted library and with the device library over a generated
// record folder; and the calendar's layout, time window, zoom and bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "explorer/core/Edition.h"
#include "explorer/main/CalendarModel.h"
#include "explorer/source/DaySearch.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"

using testsupport::TempFolder;
using testsupport::write_file;

namespace {

// ---- A scripted library -----------------------------------------------------------------------

struct Script {
  // Each entry pairs the return code of one NextFile call with the record it delivers. The order
  // of the queue is the library's order, which the sorting tests rely on.
  std::deque<std::pair<int32_t, FileFindRecord>> answers;
  FileFindCond cond{};
  int closed = 0;
  int asked = 0;
};
// The three scripted calls are free functions with no context argument, so what they share has to
// live at namespace scope. It outlives a test, which is why SetUp replaces it.
Script g_script;

// The condition is copied out so that a test can read it after Run has returned. The handle 7 is
// arbitrary; the other two calls ignore theirs.
int32_t FindFile(int32_t, const FileFindCond* cond) {
  g_script.cond = *cond;
  return 7;
}
// An empty queue answers with the end code, so a test queues its records and busy answers and no
// terminator. The caller's record is written for a found item and left as it was for other
// answers.
int32_t NextFile(int32_t, FileFindRecord* r) {
  ++g_script.asked;
  if (g_script.answers.empty()) return NET_DVR_FIND_END;
  auto [answer, record] = g_script.answers.front();
  g_script.answers.pop_front();
  if (answer == NET_DVR_FIND_ITEM) *r = record;
  return answer;
}
void CloseFile(int32_t) { ++g_script.closed; }

// Builds a record lasting five minutes. The end minute stops at 59 instead of carrying into the
// next hour, so a start at 08:57 would end at 08:59. The path follows from channel and start:
// channel 2 at 09:00:00 gives /rec/2_090000.avi, the name the open-file test asks for.
FileFindRecord Rec(int channel, int h, int m, int s, const char* bus = "BUS1", int alarm = 0) {
  FileFindRecord r{};
  std::snprintf(r.path, sizeof r.path, "/rec/%d_%02d%02d%02d.avi", channel, h, m, s);
  const int32_t start[6] = {2024, 3, 1, h, m, s};
  const int32_t end[6] = {2024, 3, 1, h, m + 5 > 59 ? 59 : m + 5, s};
  std::memcpy(r.start, start, sizeof start);
  std::memcpy(r.end, end, sizeof end);
  // 3 MiB and 100 KiB are about 3.098 MiB, which the rows show as "3.1 M".
  r.fileSize = 3 * 1024 * 1024 + 1024 * 100;
  // The copy brings no terminator. Shorter names end at the zeros from the initialiser; a name as
  // long as the field would have none.
  std::memcpy(r.busNumber, bus, std::min(std::strlen(bus), sizeof r.busNumber));
  r.standard = alarm;
  r.videoSystem = 1;
  r.frameRate = 25.0f;
  r.fileType = static_cast<uint8_t>(channel);
  return r;
}

void Answer(const FileFindRecord& r) { g_script.answers.emplace_back(NET_DVR_FIND_ITEM, r); }

DaySearchRequest Request() {
  DaySearchRequest q;
  q.login = 3;
  q.day = {2024, 3, 1};
  return q;
}

constexpr DaySearchCalls kScripted{FindFile, NextFile, CloseFile};

class ScriptedSearch : public testing::Test {
 protected:
  // Without this, answers left in the queue or the closed count of an earlier test would show up
  // in the next one.
  void SetUp() override { g_script = Script{}; }
  DaySearch search_{kScripted};
};

// The search begins an hour before the day, by taking one from the day number without a calendar
// carry: 1 March becomes day 0 of March at 23:00, not 29 February. The queue is empty, so the
// listing ends at once and the condition and the closed handle are what is checked.
TEST_F(ScriptedSearch, TheFirstOfAMonthAsksFrom23HoursOfDayZeroToTheDaysEnd) {
  DaySearchRequest q = Request();
  q.type = 1;
  search_.Run(q);
  const FileFindCond& c = g_script.cond;
  EXPECT_EQ(c.fileType, 0) << "every channel";
  EXPECT_EQ(c.standard, 1) << "the type list's index";
  EXPECT_EQ((std::vector<int>(c.start, c.start + 6)), (std::vector<int>{2024, 3, 0, 23, 0, 0}));
  EXPECT_EQ((std::vector<int>(c.end, c.end + 6)), (std::vector<int>{2024, 3, 1, 23, 59, 59}));
  EXPECT_EQ(g_script.closed, 1) << "the search handle is freed";
}

// An ordinary record goes to the window one below its channel, so channel 2 fills window 1. Seven
// records are queued and five listed, because channels 0 and 5 lie outside the four windows.
TEST_F(ScriptedSearch, ResultsGoToTheirChannelsWindowInStartOrderAndBusyAnswersAreAskedAgain) {
  FileFindRecord composite = Rec(3, 9, 0, 0);
  composite.multiStream = 1;  // a 1280 x 1024 picture: window 0, channel 1
  FileFindRecord one_fps = Rec(3, 9, 30, 0);
  one_fps.multiStream = 1;
  one_fps.frameRate = 1.0f;  // ... but not at exactly 1 frame a second of a video system
  FileFindRecord first = Rec(2, 10, 0, 0, "A");
  FileFindRecord second = Rec(2, 10, 0, 0, "B");  // the same start: stays behind
  // The 11:00 record is queued ahead of the 10:00 ones, so the expected order can come only from
  // sorting.
  Answer(Rec(2, 11, 0, 0));
  Answer(first);
  // The busy answer stands between two equal starts: it must neither end the listing nor add a
  // row, and B must still follow A.
  g_script.answers.emplace_back(kFindFileBusy, FileFindRecord{});
  Answer(second);
  Answer(composite);
  Answer(one_fps);
  Answer(Rec(0, 8, 0, 0));  // no window's channel
  Answer(Rec(5, 8, 0, 0));
  const DaySearchOutcome out = search_.Run(Request());
  ASSERT_EQ(out.result, DaySearchOutcome::Listed);
  EXPECT_EQ(search_.Count(0), 1);
  EXPECT_EQ(search_.Count(1), 3);
  EXPECT_EQ(search_.Count(2), 1);
  EXPECT_EQ(search_.Count(3), 0);
  ASSERT_EQ(out.rows.size(), 5u);
  // Window 0 first, then window 1 oldest first (equal starts in the
  // library's order), then window 2.
  EXPECT_EQ(out.rows[0].cells, (std::vector<std::string>{"BUS1", "1", "09:00:00", "09:05:00", "3.1 M"}));
  EXPECT_EQ(out.rows[1].cells[0], "A");
  EXPECT_EQ(out.rows[2].cells[0], "B");
  EXPECT_EQ(out.rows[3].cells[2], "11:00:00");
  EXPECT_EQ(out.rows[4].cells[1], "3");
  EXPECT_EQ(out.rows[4].cells[2], "09:30:00");
  // Rows name their results; clips follow the rows of each window.
  EXPECT_EQ(search_.ResultOf(out.rows[2].value)->busNumber, std::string("B"));
  // Window 1 holds results 0 to 2, so index 3 is one past the last and gives null rather than a
  // neighbour's result.
  EXPECT_EQ(search_.ResultOf(RowValue(1, 3)), nullptr);
  ASSERT_EQ(out.found[1].size(), 3u);
  EXPECT_EQ(out.found[1][0].start, (std::array<int32_t, 6>{2024, 3, 1, 10, 0, 0}));
  EXPECT_EQ(out.found[1][2].path, "/rec/2_110000.avi");
  EXPECT_EQ(out.found[0][0].resolution, 1);
}

TEST_F(ScriptedSearch, ColumnsByEditionAndThePlateFilterOfTheUnitEditions) {
  // A run drains the queue, so it has to be loaded again before each one; otherwise the next run
  // would list an empty day.
  const auto load = [] {
    Answer(Rec(1, 8, 0, 0, "P1", 1));
    Answer(Rec(2, 8, 0, 0, "P2"));
    Answer(Rec(3, 8, 0, 0, "P1"));
  };
  DaySearchRequest q = Request();
  struct Case {
    FileListColumns columns;
    std::vector<std::string> first_row;
  };
  // Against the Standard columns, Tessan leaves out the channel and Relbo has one more cell after
  // it, empty here. The headings must be as many as the cells, or the columns would shift against
  // their titles.
  for (const Case& c : {Case{FileListColumns::Tessan, {"P1", "08:00:00", "08:05:00", "3.1 M"}},
                        Case{FileListColumns::Relbo, {"P1", "1", "", "08:00:00", "08:05:00", "3.1 M"}},
                        Case{FileListColumns::Standard, {"P1", "1", "08:00:00", "08:05:00", "3.1 M"}}}) {
    load();
    q.columns = c.columns;
    const DaySearchOutcome out = search_.Run(q);
    ASSERT_EQ(out.rows.size(), 3u);
    EXPECT_EQ(out.rows[0].cells, c.first_row);
    EXPECT_EQ(out.found[0][0].type, 1) << "the alarm flag";
    EXPECT_EQ(FileListHeadings(c.columns).size(), c.first_row.size());
  }
  // Refilling lists the plates once each, "All" first.
  load();
  // P1 occurs on channels 1 and 3 but is listed once, so three results give two plates after
  // "All". Refilling does not thin out the rows.
  q.unit_lists = true;
  q.refill = true;
  DaySearchOutcome out = search_.Run(q);
  EXPECT_EQ(out.plates, (std::vector<std::string>{"All", "P1", "P2"}));
  EXPECT_EQ(out.rows.size(), 3u);
  // Not refilling, a plate other than "All" keeps only its results.
  load();
  q.refill = false;
  // P1 keeps channels 1 and 3. Window 1, which held P2, must be empty in the clips as well as in
  // the rows, since the two are matched by position.
  q.plate = "P1";
  out = search_.Run(q);
  ASSERT_EQ(out.rows.size(), 2u);
  EXPECT_TRUE(out.found[1].empty());
  EXPECT_EQ(out.found[2].size(), 1u);
  load();
  q.plate = "All";
  EXPECT_EQ(search_.Run(q).rows.size(), 3u);
}

TEST_F(ScriptedSearch, OpenFileModeListsOnlyTheFileAndABadDateEndsTheSearch) {
  Answer(Rec(1, 8, 0, 0));
  Answer(Rec(2, 9, 0, 0));
  DaySearchRequest q = Request();
  // This is the path Rec gives the second record, so the file is found in window 1 and the record
  // of channel 1 is dropped from both rows and clips.
  q.open_file = "/rec/2_090000.avi";
  DaySearchOutcome out = search_.Run(q);
  ASSERT_TRUE(out.opened);
  EXPECT_EQ(out.opened->window, 1);
  ASSERT_EQ(out.rows.size(), 1u);
  EXPECT_TRUE(out.found[0].empty());
  EXPECT_EQ(out.found[1].size(), 1u);

  Answer(Rec(1, 8, 0, 0));
  // When no result has the wanted path the list stays empty, although the library did deliver a
  // record.
  q.open_file = "/rec/elsewhere.avi";
  out = search_.Run(q);
  EXPECT_FALSE(out.opened);
  EXPECT_TRUE(out.rows.empty());

  // Month 13 makes the whole search end with DateError; the record is not just skipped. The
  // request is a fresh one, so open-file mode plays no part.
  FileFindRecord bad = Rec(1, 8, 0, 0);
  bad.start[1] = 13;
  Answer(bad);
  EXPECT_EQ(search_.Run(Request()).result, DaySearchOutcome::DateError);
}

TEST(DaySearchOrder, ResultsOutsideTheSortedYearsKeepTheirPlaces) {
  std::vector<FileFindRecord> r = {Rec(1, 10, 0, 0), Rec(1, 9, 0, 0), Rec(1, 8, 0, 0)};
  // The 1970 entry also parts its neighbours: 10:00 stays ahead of 08:00 although both have a
  // valid year.
  r[1].start[0] = 1970;  // compared with nothing
  ASSERT_TRUE(SortResultsByStart(r.data(), 3));
  EXPECT_EQ(r[0].start[3], 10);
  EXPECT_EQ(r[1].start[3], 9);
  EXPECT_EQ(r[2].start[3], 8);
  // A time of day that is none ends the sort when it is compared.
  r = {Rec(1, 10, 0, 0), Rec(1, 9, 0, 0)};
  // 24 is the first hour past the valid range. With two entries the bad one is sure to be
  // compared, and the sort reports false.
  r[1].start[3] = 24;
  EXPECT_FALSE(SortResultsByStart(r.data(), 2));
}

TEST(DaySearchNotes, TheLaterEntryOfTheSameFileGivesTheNote) {
  TempFolder dir;
  // The note is looked up by file name in the BackUp.ini of the file's own folder; none of the
  // .avi files exists here. FILE01 and FILE03 both name a.avi and the higher number wins. Its note
  // is not ASCII and comes back byte for byte.
  write_file(dir / "BackUp.ini",
             "[FILENUM]\r\nsum=3\r\n[FILE01]\r\nFILENAME=a.avi\r\nFILEBACKUPINFO=first\r\n"
             "[FILE02]\r\nFILENAME=b.avi\r\nFILEBACKUPINFO=other\r\n"
             "[FILE03]\r\nFILENAME=a.avi\r\nFILEBACKUPINFO=\xB1\xB8\xB7\xDD\r\n");
  EXPECT_EQ(BackupNoteOf(dir / "a.avi"), "\xB1\xB8\xB7\xDD");
  EXPECT_EQ(BackupNoteOf(dir / "b.avi"), "other");
  EXPECT_EQ(BackupNoteOf(dir / "c.avi"), "");
  EXPECT_EQ(BackupNoteOf(dir / "sub/a.avi"), "") << "no BackUp.ini there";
  EXPECT_EQ(BackupNoteOf("a.avi"), "");
}

TEST(DaySearchLibrary, ADayOfAGeneratedFolderIsSortedIntoTheFourWindows) {
  TempFolder dir;
  fixture::TreeSpec spec;
  spec.year = 2024;
  spec.month = 3;
  spec.day = 1;
  spec.days = 2;
  spec.channels = 4;
  spec.hours = 2;
  spec.files_per_hour = 3;
  spec.alarm = true;
  spec.channel_types = true;
  fixture::write_record_tree(dir / "rec", spec);
  const int32_t login = NET_DVR_Login_Path((dir / "rec").c_str());
  ASSERT_GT(login, 0);
  DaySearch search;
  DaySearchRequest q;
  q.login = login;
  // The second of the two generated days is asked for, so the check of start[2] below shows that
  // nothing of the first day slips in.
  q.day = {2024, 3, 2};
  DaySearchOutcome out = search.Run(q);
  ASSERT_EQ(out.result, DaySearchOutcome::Listed);
  // Two hours of three records a channel, in "video" and in "alarm".
  for (int w = 0; w < 4; ++w) {
    // 2 hours x 3 files x 2 folders make 12 a channel, and 4 channels make 48 rows. Row 12 is
    // therefore the first of channel 2, and the alarm half alone is 24.
    ASSERT_EQ(out.found[static_cast<size_t>(w)].size(), 12u) << w;
    for (const ClipInfoInDisk& clip : out.found[static_cast<size_t>(w)]) EXPECT_EQ(clip.start[2], 2);
  }
  EXPECT_EQ(out.rows.size(), 48u);
  EXPECT_EQ(out.rows[12].cells[1], "2");
  // Alarm recordings only.
  q.type = 1;
  out = search.Run(q);
  EXPECT_EQ(out.rows.size(), 24u);
  for (const ClipInfoInDisk& clip : out.found[3]) EXPECT_EQ(clip.type, 1);
  // A day without recordings is listed empty; a folder that cannot be
  // reached is a failed search, not an empty day.
  q.day = {2024, 3, 5};
  out = search.Run(q);
  EXPECT_EQ(out.result, DaySearchOutcome::Listed);
  EXPECT_TRUE(out.rows.empty());
  // The folder goes away while the login is still held, so the failure has to come from the search
  // itself.
  std::filesystem::remove_all(dir / "rec");
  q.day = {2024, 3, 2};
  out = search.Run(q);
  EXPECT_EQ(out.result, DaySearchOutcome::SearchFailed);
  EXPECT_TRUE(out.rows.empty());
}

TEST(FileListEditions, ColumnsUnitListsAndTheDownloadOnlyMenuByEditionKey) {
  struct Case {
    const char* key;
    FileListColumns columns;
    bool units, download_only;
    const char* first_heading;
  };
  // Columns and unit lists are set apart from each other: one edition here has unit lists with the
  // Standard columns. Marrowby's first heading holds plain text where the others hold an IDS_ key.
  for (const Case& c : {Case{"Harnwell", FileListColumns::Standard, false, false, "IDS_PLATE"},
                        Case{"Relbo", FileListColumns::Relbo, false, false, "IDS_EngineNo"},
                        Case{"Marrowby", FileListColumns::Marrowby, false, false, "Cab No."},
                        Case{"Tessan", FileListColumns::Tessan, true, false, "IDS_PLATE"},
                        Case{"RudEZEzoduv", FileListColumns::Standard, true, false, "IDS_PLATE"},
                        Case{"Redarerodiz", FileListColumns::Standard, false, true, "IDS_PLATE"},
                        Case{"Rozeruvozev1", FileListColumns::Standard, false, true, "IDS_PLATE"}}) {
    const ExplorerEdition e = ExplorerEditionOf(c.key);
    EXPECT_EQ(FileListColumnsOf(e), c.columns) << c.key;
    EXPECT_EQ(e.unit_lists, c.units) << c.key;
    EXPECT_EQ(e.download_only_menu, c.download_only) << c.key;
    EXPECT_STREQ(FileListHeadings(FileListColumnsOf(e))[0].key, c.first_heading) << c.key;
  }
}

// ---- The calendar -----------------------------------------------------------------------------

TEST(CalendarModel, LayoutOfTheStripRowsAndRuler) {
  // The strip is 31 cells wide, one for each possible day of a month: 31 x 10 = 310 here and 31 x
  // 16 = 496 at the main dialog's width. The ruler spans 36 cells, which the zoom divides into 12
  // slots of 3.
  const CalendarLayout l = LayOutCalendar(400, 118, false);
  EXPECT_EQ(l.strip_width, 310);
  EXPECT_EQ(l.cell, 10);
  EXPECT_EQ(l.x1 - l.x0, 36 * l.cell);
  EXPECT_EQ(l.rows[3].top, l.rows_area.top + 1 + 42);
  const CalendarLayout main = LayOutCalendar(652, 118, false);  // the main dialog's place
  EXPECT_EQ(main.strip_width, 496);
  EXPECT_EQ(main.x0, 650 - 496 - 6 * 16);
  EXPECT_EQ(LayOutCalendar(652, 118, true).row_count, 1);
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  // Century years are leap years only when divisible by 400, so 1900 has 28 days and 2000 has 29.
  // A month that does not exist gives 0.
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
}

TEST(CalendarModel, TimesAndXAtTheZoomLevels) {
  const std::time_t day = DayStart(2024, 5, 30);
  const TimeWindow whole = TimeWindowOf(day, kZoomDay, 0);
  // 576 pixels cover 86400 seconds, 150 seconds a pixel; noon is 43200 / 150 = 288 pixels in, at
  // 388. A time outside the window gives -1, which must not be used as a position.
  EXPECT_EQ(TimeToX(whole, 100, 676, day + 43200), 388);
  EXPECT_EQ(TimeToX(whole, 100, 676, day - 1), -1);
  EXPECT_EQ(XToTime(whole, 100, 676, 388), day + 43200);

  // Zoom in at slot 1 (02:00-04:00), then slot 0 (02:00-02:10); out again.
  const int c = 10, x0 = 100;
  // A slot is 3 cells, 30 pixels, so 31 pixels past x0 is slot 1 of the twelve two-hour slots, and
  // the offset is 1 x 7200.
  auto z = ZoomIn({}, x0 + 3 * c + 1, x0, c);
  ASSERT_TRUE(z);
  EXPECT_EQ(z->level, kZoomTwoHours);
  EXPECT_EQ(z->offset, 7200);
  z = ZoomIn(*z, x0 - 5, x0, c);  // left of x0 by less than a slot: slot 0
  ASSERT_TRUE(z);
  EXPECT_EQ(z->level, kZoomTenMinutes);
  EXPECT_EQ(z->offset, 7200);
  const TimeWindow ten = TimeWindowOf(day, z->level, z->offset);
  EXPECT_EQ(ten.end - ten.start, 600);
  // At the ten-minute level a click on a valid slot goes back to the day, so an empty answer here
  // shows that the position is checked at this level too.
  EXPECT_FALSE(ZoomIn(*z, x0 - 3 * c - 1, x0, c)) << "further left: nothing";
  EXPECT_FALSE(ZoomIn(*z, x0 + 36 * c, x0, c)) << "slot 12";
  const ZoomState out = ZoomOut(*z);
  EXPECT_EQ(out.level, kZoomTwoHours);
  EXPECT_EQ(TimeWindowOf(day, out.level, out.offset).start, day + 7200);
  EXPECT_EQ(TimeWindowOf(day, out.level, out.offset).end, day + 4 * 3600);
  EXPECT_EQ(ZoomOut(out).level, kZoomDay);
  EXPECT_EQ(ZoomIn(*z, x0, x0, c)->level, kZoomDay) << "from 10 minutes back to the day";
}

TEST(CalendarModel, ClipBarsOnTheSelectedDayCutAtMidnightAndFilteredByType) {
  ClipInfoInDisk clip;
  clip.start = {2024, 5, 30, 23, 50, 0};
  clip.end = {2024, 5, 31, 0, 10, 0};
  const int x0 = 0, x1 = 8640;  // 10 s a pixel over the day
  // The same clip is asked for on either day, with the window of that day, to get its part before
  // and after midnight.
  const auto bar = [&](int day) {
    return ClipBarOf(clip, 2024, 5, day, TimeWindowOf(DayStart(2024, 5, day), kZoomDay, 0), x0, x1);
  };
  ASSERT_TRUE(bar(30));
  // An hour is 360 pixels at this scale and 50 minutes are 300, so 23:50 lies at 8580.
  EXPECT_EQ(bar(30)->left, 23 * 360 + 300);
  EXPECT_EQ(bar(30)->right, 8639);  // 23:59:59
  ASSERT_TRUE(bar(31));
  // On the second day the start is cut to midnight, pixel 0, and the ten minutes left are 60
  // pixels.
  EXPECT_EQ(bar(31)->left, 0);
  EXPECT_EQ(bar(31)->right, 60);
  // Outside a zoomed window: no bar; a clip of no length: 2 pixels.
  const std::time_t day = DayStart(2024, 5, 30);
  EXPECT_FALSE(ClipBarOf(clip, 2024, 5, 30, TimeWindowOf(day, kZoomTwoHours, 0), x0, x1));
  clip.start = {2024, 5, 30, 12, 0, 0};
  clip.end = clip.start;
  EXPECT_EQ(ClipBarOf(clip, 2024, 5, 30, TimeWindowOf(day, kZoomDay, 0), x0, x1)->right, 4320 + 2);

  // The first argument is the clip's type, the second the filter: 0 shows all three types, 1
  // leaves no colour for type 0, which means no bar.
  EXPECT_EQ(ClipBarColour(0, 0), 0x0000FFu);
  EXPECT_EQ(ClipBarColour(1, 0), 0xC00000u);
  EXPECT_EQ(ClipBarColour(2, 0), 0xC000C0u);
  EXPECT_FALSE(ClipBarColour(0, 1)) << "the alarm filter hides the others";
  EXPECT_EQ(ClipBarColour(1, 1), 0xC00000u);
}

}  // namespace
