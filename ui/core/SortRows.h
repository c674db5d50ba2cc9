// What a sortable list (CSortListCtrl, SortListCtrl.h) holds, without its
// window: a copy of every cell text per row with the caller's value of the
// row, the text colours and backgrounds of single rows, the sort rule, and
// the saved state of the column widths. Tests of the rules link only this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// How two cells of the sort column compare. The kind is chosen once per
// sort, from one text (SortRows::Sort): a text of digits only (an empty
// text counts) compares as numbers, a date dd/mm/yyyy by year, month and
// day, anything else as text in the user's collation.
enum class CompareKind { Number, Date, Text };
CompareKind CompareKindOf(std::string_view text);

// A cell's text as the sort sees it: in column 3 without its last
// character (a unit such as "%").
std::string_view SortTextOf(int column, std::string_view text);

// The decimal number a text starts with, as atoi reads it (blanks, a sign,
// digits; 0 when there is none; kept within 64 bits).
int64_t LeadingNumber(std::string_view text);

// Negative, zero or positive as a sorts before, with or after b by the kind
// (ascending).
int CompareCells(CompareKind kind, std::string_view a, std::string_view b);

class SortRows {
 public:
  // Columns of every row added from now on.
  void SetColumnCount(int count) { columns_ = count < 0 ? 0 : count; }
  int ColumnCount() const { return columns_; }
  size_t Count() const { return rows_.size(); }

  // Appends a row with exactly the column count of texts (UTF-8; missing
  // ones empty, extra ones dropped) and the user value 0; its index.
  size_t Add(std::vector<std::string> texts);
  // "" for a cell that is not there.
  const std::string& Text(size_t row, int column) const;
  bool SetText(size_t row, int column, std::string text);
  // False for a row at or past the count.
  bool SetUserValue(size_t row, uint32_t value);
  uint32_t UserValue(size_t row) const;
  bool Delete(size_t row);
  void Clear();
  // Removes the `count` rows added first of those there (every row when
  // there are fewer); the others keep their order. The colour of a row that
  // stays moves with it, those of the rows removed go, and colours set past
  // the last row move down by the number of rows removed. Returns, for each
  // index before, the index after (kGone for a row removed).
  static constexpr size_t kGone = static_cast<size_t>(-1);
  std::vector<size_t> DropOldest(size_t count);

  // Text colours of single rows (0xRRGGBB), by row index: a colour stays
  // with the index through sorting, adding and deleting.
  void SetColour(size_t row, uint32_t rgb) { colours_[row] = rgb; }
  std::optional<uint32_t> Colour(size_t row) const;
  // The background colour of a row (0xRRGGBB; nullopt for none). Unlike a
  // text colour it is the row's own, like its value: it goes with the row
  // through sorting and deleting. False for a row at or past the count.
  bool SetBackground(size_t row, std::optional<uint32_t> rgb);
  std::optional<uint32_t> Background(size_t row) const;

  // Sorts the rows by the column (stable: equal cells keep their order).
  // The compare kind comes from the column's text of the row added first
  // of those there, so one sort uses one kind and a second sort of the
  // column the other way gives the reverse order. Returns, for each new
  // index, the row's index before (empty when nothing moved).
  std::vector<size_t> Sort(int column, bool ascending);
  int SortColumn() const { return sort_column_; }
  bool Ascending() const { return ascending_; }

 private:
  struct Row {
    std::vector<std::string> texts;
    uint32_t user = 0;
    uint64_t added = 0;  // order of adding
    std::optional<uint32_t> background;
  };
  int columns_ = 0;
  std::vector<Row> rows_;  // in the order shown
  uint64_t next_added_ = 0;
  std::unordered_map<size_t, uint32_t> colours_;
  int sort_column_ = -1;
  bool ascending_ = true;
};

// The columns a headings text declares: entries "title,width" separated
// by ';' (a ';' after the last is allowed); the width is the decimal
// number after the ',' (LeadingNumber). Parsing stops where no ',' follows.
struct Heading {
  std::string title;
  int width = 0;
};
std::vector<Heading> ParseHeadings(std::string_view text);

// The saved state of a list's column widths: little-endian 32-bit numbers,
// the number of columns, then the width of each in pixels.
std::string EncodeColumnState(const std::vector<int>& widths);
// The widths of a state saved for that many columns; nullopt for another
// number of columns or a state that is cut short.
std::optional<std::vector<int>> DecodeColumnState(std::string_view state, size_t columns);
