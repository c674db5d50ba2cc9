// The sortable list's rows without its window: the compare rule (numbers,
// dates dd/mm/yyyy, texts; column 3 without its last character), the sort
// (one kind per sort, stable, reversible), row values and colours, the
// headings text and the saved column widths.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/SortRows.h"

namespace {

std::vector<std::string> Column(const SortRows& rows, int column) {
  std::vector<std::string> out;
  for (size_t i = 0; i < rows.Count(); ++i) out.push_back(rows.Text(i, column));
  return out;
}

SortRows RowsOf(const std::vector<std::string>& cells, int column = 0) {
  SortRows rows;
  rows.SetColumnCount(column + 1);
  for (const std::string& cell : cells) {
    std::vector<std::string> texts(static_cast<size_t>(column + 1));
    texts[static_cast<size_t>(column)] = cell;
    rows.Add(texts);
  }
  return rows;
}

TEST(SortRule, KindsAndComparisons) {
  EXPECT_EQ(CompareKindOf("12"), CompareKind::Number);
  EXPECT_EQ(CompareKindOf(""), CompareKind::Number);
  EXPECT_EQ(CompareKindOf("01/02/2009"), CompareKind::Date);
  EXPECT_EQ(CompareKindOf("1/02/2009"), CompareKind::Text);
  EXPECT_EQ(CompareKindOf("01-02-2009"), CompareKind::Text);
  EXPECT_EQ(CompareKindOf("12.5"), CompareKind::Text);

  struct Case {
    CompareKind kind;
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {CompareKind::Number, "12", "abc", 1},  // abc reads as 0
      {CompareKind::Number, "9", "10", -1},
      {CompareKind::Number, "007", "7", 0},
      {CompareKind::Number, "99999999999999999999999", "1", 1},  // kept within 64 bits
      {CompareKind::Date, "01/02/2009", "31/01/2010", -1},
      {CompareKind::Date, "31/12/2009", "01/01/2009", 1},
      {CompareKind::Date, "15/06/2009", "15/06/2009", 0},
      {CompareKind::Text, "apple", "banana", -1},
      {CompareKind::Text, "12.5", "3.1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(CompareCells(c.kind, c.a, c.b), c.expected);
  }
  // Column 3 drops the last character (a unit), a whole UTF-8 character.
  EXPECT_EQ(SortTextOf(3, "10%"), "10");
  EXPECT_EQ(SortTextOf(3, "5\xE5\x88\x86"), "5");
  EXPECT_EQ(SortTextOf(2, "10%"), "10%");
  EXPECT_EQ(LeadingNumber("  -42abc"), -42);
}

TEST(SortRows, SortsByTheKindOfTheFirstRowAddedAndReverses) {
  {
    SortRows rows = RowsOf({"10", "9", "100"});
    rows.Sort(0, true);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"9", "10", "100"}));
    rows.Sort(0, false);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"100", "10", "9"}));
  }
  {
    // Column 3: 10% and 9% compare as 10 and 9.
    SortRows rows = RowsOf({"10%", "9%", "100%"}, 3);
    rows.Sort(3, true);
    EXPECT_EQ(Column(rows, 3), (std::vector<std::string>{"9%", "10%", "100%"}));
  }
  {
    // 12.5M and 3.1M are no numbers: compared as texts.
    SortRows rows = RowsOf({"3.1M", "12.5M"}, 3);
    rows.Sort(3, true);
    EXPECT_EQ(Column(rows, 3), (std::vector<std::string>{"12.5M", "3.1M"}));
  }
  {
    SortRows rows = RowsOf({"31/12/2008", "01/02/2009", "01/01/2009"});
    rows.Sort(0, true);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"31/12/2008", "01/01/2009", "01/02/2009"}));
  }
  {
    // The first row added is a number: every text compares as a number
    // (abc as 0), whatever the order the rows stand in at the next sort.
    SortRows rows = RowsOf({"12", "abc", "5"});
    rows.Sort(0, true);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"abc", "5", "12"}));
    rows.Sort(0, false);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"12", "5", "abc"}));
  }
  {
    // The first row added is a text: byte order of the text here (the C
    // collation of the tests).
    SortRows rows = RowsOf({"abc", "12", "5"});
    rows.Sort(0, true);
    EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"12", "5", "abc"}));
  }
}

TEST(SortRows, EqualCellsKeepTheirOrderAndValuesTravelWithTheirRows) {
  SortRows rows;
  rows.SetColumnCount(2);
  rows.Add({"b", "1"});
  rows.Add({"a", "2"});
  rows.Add({"b", "3"});
  rows.Add({"a", "4", "extra"});  // extra texts are dropped
  EXPECT_EQ(rows.Text(3, 2), "");
  for (size_t i = 0; i < rows.Count(); ++i) ASSERT_TRUE(rows.SetUserValue(i, static_cast<uint32_t>(100 + i)));
  EXPECT_FALSE(rows.SetUserValue(rows.Count(), 7)) << "a row at the count";
  rows.SetColour(0, 0xFF0000);
  ASSERT_TRUE(rows.SetBackground(0, 0x00FF00));
  EXPECT_FALSE(rows.SetBackground(rows.Count(), 0x00FF00));

  const std::vector<size_t> order = rows.Sort(0, true);
  EXPECT_EQ(order, (std::vector<size_t>{1, 3, 0, 2}));
  EXPECT_EQ(Column(rows, 1), (std::vector<std::string>{"2", "4", "1", "3"}));
  EXPECT_EQ(rows.UserValue(0), 101u);
  EXPECT_EQ(rows.Colour(0), 0xFF0000u) << "a colour stays with the row index";
  EXPECT_FALSE(rows.Colour(2).has_value());
  EXPECT_EQ(rows.Background(2), 0x00FF00u) << "a background goes with its row";
  EXPECT_FALSE(rows.Background(0).has_value());

  EXPECT_TRUE(rows.Delete(0));
  EXPECT_EQ(rows.Background(1), 0x00FF00u);
  ASSERT_TRUE(rows.SetBackground(1, std::nullopt));
  EXPECT_FALSE(rows.Background(1).has_value());
  EXPECT_EQ(rows.Count(), 3u);
  EXPECT_EQ(rows.Text(0, 1), "4");
  EXPECT_FALSE(rows.Delete(3));
  EXPECT_TRUE(rows.SetText(0, 1, "x"));
  EXPECT_FALSE(rows.SetText(0, 2, "x"));
}

// A bounded list drops its oldest rows: what stays keeps its order, and a
// colour goes with its row (the red of an alarm entry stays on the entry),
// also after a sort, when the oldest rows are not the first ones.
TEST(SortRows, DroppingTheOldestRowsMovesColoursWithTheRows) {
  SortRows rows = RowsOf({"r0", "r1", "r2", "r3", "r4"});
  rows.SetColour(1, 0x0000FF);  // goes with r1
  rows.SetColour(3, 0xFF0000);  // r3
  rows.SetColour(7, 0x00FF00);  // past the last row
  EXPECT_EQ(rows.DropOldest(2), (std::vector<size_t>{SortRows::kGone, SortRows::kGone, 0, 1, 2}));
  EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"r2", "r3", "r4"}));
  EXPECT_FALSE(rows.Colour(0).has_value());
  EXPECT_EQ(rows.Colour(1), 0xFF0000u) << "r3's colour moved with it";
  EXPECT_FALSE(rows.Colour(2).has_value());
  EXPECT_EQ(rows.Colour(5), 0x00FF00u) << "colours past the rows move down by the rows removed";

  rows.Add({"r5"});
  rows.Sort(0, false);  // r5 r4 r3 r2: the oldest now last
  ASSERT_EQ(Column(rows, 0), (std::vector<std::string>{"r5", "r4", "r3", "r2"}));
  rows.SetColour(2, 0xFF0000);  // r3 at its new place
  rows.SetColour(1, 0x123456);  // r4
  EXPECT_EQ(rows.DropOldest(2), (std::vector<size_t>{0, 1, SortRows::kGone, SortRows::kGone}));
  EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"r5", "r4"}));
  EXPECT_EQ(rows.Colour(1), 0x123456u);
  EXPECT_FALSE(rows.Colour(2).has_value()) << "the colour of a dropped row goes with it";

  EXPECT_EQ(rows.DropOldest(0), (std::vector<size_t>{0, 1}));
  EXPECT_EQ(rows.DropOldest(9).size(), 2u);
  EXPECT_EQ(rows.Count(), 0u);
}

TEST(SortRows, HeadingsAndSavedWidths) {
  const auto two = ParseHeadings("Time,140;Text,550");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].title, "Time");
  EXPECT_EQ(two[0].width, 140);
  EXPECT_EQ(two[1].title, "Text");
  EXPECT_EQ(two[1].width, 550);
  EXPECT_EQ(ParseHeadings("Time,140;Text,550;").size(), 2u);
  EXPECT_TRUE(ParseHeadings("").empty());
  EXPECT_EQ(ParseHeadings("A,10;no comma").size(), 1u);

  const std::string state = EncodeColumnState({90, 75, 140});
  EXPECT_EQ(state, std::string("\x03\0\0\0\x5A\0\0\0\x4B\0\0\0\x8C\0\0\0", 16));
  EXPECT_EQ(DecodeColumnState(state, 3), (std::vector<int>{90, 75, 140}));
  EXPECT_FALSE(DecodeColumnState(state, 4).has_value()) << "saved for another number of columns";
  EXPECT_FALSE(DecodeColumnState(state.substr(0, 10), 3).has_value()) << "cut short";
  EXPECT_FALSE(DecodeColumnState("", 0).has_value());
}

}  // namespace
