/*
 * Holds a list's rows in the order shown and sorts, trims and recolours them, apart from the
 * helpers for heading texts and saved column widths. Every row carries a number from a counter
 * that rises with each Add; Sort takes its compare kind from the row with the lowest number, and
 * DropOldest removes the lowest ones, whatever order is shown. Backgrounds travel inside the rows,
 * while text colours sit in a map by index that Sort leaves alone and DropOldest rebuilds. The
 * index lists returned run in opposite directions: Sort gives new to old, DropOldest old to new.
 */
#include "ui/core/SortRows.h"

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <numeric>
#include <tuple>

#include "platform/LittleEndian.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), is_digit);
}

// dd/mm/yyyy
bool is_date(std::string_view text) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  // Only the shape is checked, so 99/99/9999 counts as a date as well.
  for (size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (!is_digit(text[i])) return false;
  }
  return true;
}

// Year, month and day of a text, each its characters at the date's places
// read as a number (so any text has them; only the kind of the sort asks
// for a date).
std::tuple<int64_t, int64_t, int64_t> date_of(std::string_view text) {
  const auto part = [&](size_t at, size_t n) {
    // The test keeps substr from throwing on a short text. "05/11/2023" gives (2023, 11, 5), and
    // "7" gives (0, 0, 7).
    return at < text.size() ? LeadingNumber(text.substr(at, n)) : 0;
  };
  return {part(6, 4), part(3, 2), part(0, 2)};
}

// Whether texts compare as their bytes (the C collation).
bool byte_collation() {
  // A null locale only asks for the current setting and changes nothing.
  const char* name = std::setlocale(LC_COLLATE, nullptr);
  return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

// The key whose byte order is the collation's order of the text.
std::string collation_key(const std::string& text) {
  // A first guess at the room needed, 56 bytes for a text of 10. strxfrm returns the full key
  // length without its terminator, so a result that does not fit tells the size for the second
  // call.
  std::string key(text.size() * 4 + 16, '\0');
  size_t n = std::strxfrm(key.data(), text.c_str(), key.size());
  if (n >= key.size()) {
    key.resize(n + 1);
    n = std::strxfrm(key.data(), text.c_str(), key.size());
  }
  // Cuts off the terminator and the unused zeros, which would otherwise take part in comparing
  // keys.
  key.resize(n);
  return key;
}

template <class T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

CompareKind CompareKindOf(std::string_view text) {
  if (all_digits(text)) return CompareKind::Number;
  if (is_date(text)) return CompareKind::Date;
  return CompareKind::Text;
}

std::string_view SortTextOf(int column, std::string_view text) {
  if (column != 3 || text.empty()) return text;
  // The last character of UTF-8 text: back over its continuation bytes.
  size_t end = text.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // "85%" becomes "85", which then counts as a number. A unit of several bytes goes as a whole.
  return text.substr(0, end);
}

int64_t LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Below this bound another digit cannot overflow. Once n reaches it, further digits are dropped;
  // numbers of up to 18 digits are read exactly.
  constexpr int64_t kMax = INT64_MAX / 10 - 10;
  int64_t n = 0;
  for (; i < text.size() && is_digit(text[i]); ++i) {
    if (n < kMax) n = n * 10 + (text[i] - '0');
  }
  return negative ? -n : n;
}

int CompareCells(CompareKind kind, std::string_view a, std::string_view b) {
  switch (kind) {
    case CompareKind::Number:
      return three_way(LeadingNumber(a), LeadingNumber(b));
    case CompareKind::Date:
      return three_way(date_of(a), date_of(b));
    case CompareKind::Text:
      break;
  }
  // strcoll needs terminated strings, which a view does not promise, hence the copies.
  const int c = std::strcoll(std::string(a).c_str(), std::string(b).c_str());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

size_t SortRows::Add(std::vector<std::string> texts) {
  texts.resize(static_cast<size_t>(columns_));
  rows_.push_back(Row{std::move(texts), 0, next_added_++, std::nullopt});
  return rows_.size() - 1;
}

const std::string& SortRows::Text(size_t row, int column) const {
  static const std::string kNone;
  // Checked against the row's own cells, since rows added before a SetColumnCount keep their old
  // number of them.
  if (row >= rows_.size() || column < 0 || static_cast<size_t>(column) >= rows_[row].texts.size()) return kNone;
  return rows_[row].texts[static_cast<size_t>(column)];
}

bool SortRows::SetText(size_t row, int column, std::string text) {
  if (row >= rows_.size() || column < 0 || static_cast<size_t>(column) >= rows_[row].texts.size()) return false;
  rows_[row].texts[static_cast<size_t>(column)] = std::move(text);
  return true;
}

bool SortRows::SetUserValue(size_t row, uint32_t value) {
  if (row >= rows_.size()) return false;
  rows_[row].user = value;
  return true;
}

uint32_t SortRows::UserValue(size_t row) const { return row < rows_.size() ? rows_[row].user : 0; }

bool SortRows::SetBackground(size_t row, std::optional<uint32_t> rgb) {
  if (row >= rows_.size()) return false;
  rows_[row].background = rgb;
  return true;
}

std::optional<uint32_t> SortRows::Background(size_t row) const {
  return row < rows_.size() ? rows_[row].background : std::nullopt;
}

bool SortRows::Delete(size_t row) {
  if (row >= rows_.size()) return false;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  return true;
}

// Text colours and the adding counter stay, so rows added next find the old colours at their
// indices.
void SortRows::Clear() { rows_.clear(); }

std::vector<size_t> SortRows::DropOldest(size_t count) {
  const size_t before = rows_.size();
  count = std::min(count, before);
  std::vector<size_t> moved(before, kGone);
  if (count == 0) {
    std::iota(moved.begin(), moved.end(), size_t{0});
    return moved;
  }
  // The rows added before `first_kept` go (the order of adding is unique).
  std::vector<uint64_t> added(before);
  for (size_t i = 0; i < before; ++i) added[i] = rows_[i].added;
  // Stays at the maximum when every row goes, because added[count] would then lie past the end.
  uint64_t first_kept = UINT64_MAX;
  if (count < before) {
    // Puts the value at place count that a full sort would put there. For rows numbered 7, 3, 9, 5
    // and count 2 that is 7, so 7 and 9 stay and the result is 0, kGone, 1, kGone.
    std::nth_element(added.begin(), added.begin() + static_cast<std::ptrdiff_t>(count), added.end());
    first_kept = added[count];
  }
  std::vector<Row> kept;
  kept.reserve(before - count);
  for (size_t i = 0; i < before; ++i) {
    if (rows_[i].added < first_kept) continue;
    moved[i] = kept.size();
    kept.push_back(std::move(rows_[i]));
  }
  rows_ = std::move(kept);
  // Built afresh because changing keys in place could overwrite an entry not yet moved. New keys
  // cannot collide: rows that stay land below before - count, colours past the end at or above it.
  std::unordered_map<size_t, uint32_t> colours;
  for (const auto& [row, rgb] : colours_) {
    if (row >= before) colours[row - count] = rgb;
    else if (moved[row] != kGone) colours[moved[row]] = rgb;
  }
  colours_ = std::move(colours);
  return moved;
}

std::optional<uint32_t> SortRows::Colour(size_t row) const {
  const auto it = colours_.find(row);
  if (it == colours_.end()) return std::nullopt;
  return it->second;
}

std::vector<size_t> SortRows::Sort(int column, bool ascending) {
  // Recorded even when the sort below does not run, so SortColumn and Ascending report the last
  // request.
  sort_column_ = column;
  ascending_ = ascending;
  // An empty result means that no sort ran; one that leaves every row in place still returns the
  // full list of indices.
  if (rows_.size() < 2 || column < 0 || column >= columns_) return {};
  const auto text = [&](size_t i) { return SortTextOf(column, Text(i, column)); };
  const auto first =
      std::min_element(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) { return a.added < b.added; });
  const CompareKind kind = CompareKindOf(text(static_cast<size_t>(first - rows_.begin())));

  // One key per row, then a stable sort of the row indices by key.
  std::vector<size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  const auto sort_by = [&](auto& keys) {
    if (ascending) {
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    } else {
      // Swapping the operands, rather than reversing an ascending result, keeps equal cells in
      // their present order.
      std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[b] < keys[a]; });
    }
  };
  if (kind == CompareKind::Number) {
    std::vector<int64_t> keys(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) keys[i] = LeadingNumber(text(i));
    sort_by(keys);
  } else if (kind == CompareKind::Date) {
    std::vector<std::tuple<int64_t, int64_t, int64_t>> keys(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) keys[i] = date_of(text(i));
    sort_by(keys);
  } else if (byte_collation()) {
    // These views point into the cell texts, so the rows may be moved only after sorting is done.
    std::vector<std::string_view> keys(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) keys[i] = text(i);
    sort_by(keys);
  } else {
    // One key per row spares a collation call in each comparison.
    std::vector<std::string> keys(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) keys[i] = collation_key(std::string(text(i)));
    sort_by(keys);
  }
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (size_t i : order) sorted.push_back(std::move(rows_[i]));
  rows_ = std::move(sorted);
  return order;
}

std::vector<Heading> ParseHeadings(std::string_view text) {
  std::vector<Heading> out;
  size_t pos = 0;
  for (;;) {
    // "Name,120;Size,80;" gives Name with 120 and Size with 80; after the last ';' no comma is
    // found and parsing ends.
    const size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) return out;
    const size_t end = text.find(';', comma + 1);
    const std::string_view width =
        text.substr(comma + 1, end == std::string_view::npos ? std::string_view::npos : end - comma - 1);
    // Brought within int before the cast, since LeadingNumber can return far larger values.
    const int64_t n = std::clamp<int64_t>(LeadingNumber(width), INT_MIN, INT_MAX);
    out.push_back(Heading{std::string(text.substr(pos, comma - pos)), static_cast<int>(n)});
    if (end == std::string_view::npos) return out;
    pos = end + 1;
  }
}

// Widths 100 and 50 become 12 bytes holding 2, 100 and 50.
std::string EncodeColumnState(const std::vector<int>& widths) {
  std::string out;
  const auto put = [&](uint32_t v) {
    uint8_t bytes[4];
    plat::put_u32(bytes, v);
    out.append(reinterpret_cast<const char*>(bytes), 4);
  };
  put(static_cast<uint32_t>(widths.size()));
  for (int w : widths) put(static_cast<uint32_t>(w));
  return out;
}

std::optional<std::vector<int>> DecodeColumnState(std::string_view state, size_t columns) {
  const auto get = [&](size_t i) {
    return plat::get_u32(reinterpret_cast<const uint8_t*>(state.data()) + 4 * i);
  };
  // The length is tested before the count is read. Bytes after the last width are ignored.
  if (state.size() < 4 || get(0) != columns || state.size() < 4 * (columns + 1)) return std::nullopt;
  std::vector<int> widths;
  for (size_t i = 1; i <= columns; ++i) {
    const uint32_t w = get(i);
    // A negative width was stored as a number above 0x7FFFFFFF and comes back as 0.
    widths.push_back(w > 0x7FFFFFFF ? 0 : static_cast<int>(w));
  }
  return widths;
}
