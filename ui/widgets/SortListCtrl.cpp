/*
 * Shows the rows held in rows_ as a virtual list: the toolkit asks for texts and colours by row
 * index while it draws, and each change to rows_ is followed by a new item count or a redraw. The
 * toolkit keeps selection and focus by index, not by row, so sorting and dropping rows must carry
 * them to the new positions by hand. Column widths travel through the header's Archive to and from
 * the registry.
 */
#include "ui/widgets/SortListCtrl.h"

#include "platform/Registry.h"

namespace {

constexpr const char* kListStateSection = "ListCtrls";

std::string Utf8Of(const wxString& text) {
  const wxScopedCharBuffer bytes = text.utf8_str();
  return std::string(bytes.data(), bytes.length());
}

// Packs the colour as 0xRRGGBB, so red 255, green 128, blue 0 becomes 0xFF8000; ColourOf undoes
// it. Alpha is lost.
uint32_t RgbOf(const wxColour& colour) {
  return (uint32_t{colour.Red()} << 16) | (uint32_t{colour.Green()} << 8) | colour.Blue();
}

wxColour ColourOf(uint32_t rgb) {
  return wxColour(static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                  static_cast<unsigned char>(rgb));
}

// An empty key gives plain "ListCtrls"; a key "A" gives "A\ListCtrls".
std::string StatePath(const std::string& profile_key) {
  return profile_key.empty() ? std::string(kListStateSection) : profile_key + "\\" + kListStateSection;
}

}  // namespace

void CSortHeaderCtrl::SetSortArrow(int column, bool ascending) {
  column_ = column;
  ascending_ = ascending;
  list_.ShowSortIndicator(column, ascending);
}

// One function serves both directions, chosen by archive.storing. Loading passes the present
// column count to the decoder, so the columns must be inserted before a state is loaded.
void CSortHeaderCtrl::Serialize(Archive& archive) {
  const int count = list_.GetColumnCount();
  if (archive.storing) {
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) widths.push_back(list_.GetColumnWidth(i));
    archive.bytes = EncodeColumnState(widths);
    return;
  }
  const auto widths = DecodeColumnState(archive.bytes, static_cast<size_t>(count));
  if (!widths) return;
  for (int i = 0; i < count; ++i) list_.SetColumnWidth(i, (*widths)[static_cast<size_t>(i)]);
}

// Report and virtual mode are added to whatever style the caller passes, since the drawing
// callbacks depend on them.
CSortListCtrl::CSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxListCtrl(parent, id, pos, size, style | wxLC_REPORT | wxLC_VIRTUAL) {
  Bind(wxEVT_LIST_COL_CLICK, &CSortListCtrl::OnColumnClick, this);
}

// Before anyone handles a right click on a row (the owner's menu): a row
// that is not selected becomes the selected and current row, as a left
// click would make it; on a selected row the selection stays. The
// toolkit's list, while it has no current row, first reports a click on a
// row as a click on no row and then once more with the row (after the
// press, with the context menu event): the first is dropped, so that the
// owner sees one click, with its row.
bool CSortListCtrl::TryBefore(wxEvent& event) {
  if (event.GetEventType() == wxEVT_LIST_ITEM_RIGHT_CLICK && event.GetEventObject() == this) {
    const long row = static_cast<wxListEvent&>(event).GetIndex();
    // Returning true ends the event's handling here, so the owner's handlers do not run for it. A
    // click on truly empty space has no row under its point and passes on.
    if (row < 0 && RowAt(static_cast<wxListEvent&>(event).GetPoint()) >= 0) return true;
    SelectForMenu(row);
  }
  return wxListCtrl::TryBefore(event);
}

// The row under a point of the list (its client coordinates, the header's
// height included); -1 for none. The rows' own window is the list's
// tallest child (the header is the other).
long CSortListCtrl::RowAt(const wxPoint& point) const {
  const wxWindow* rows = nullptr;
  for (const wxWindow* child : GetChildren()) {
    if (rows == nullptr || child->GetSize().y > rows->GetSize().y) rows = child;
  }
  if (rows == nullptr || !rows->GetRect().Contains(point)) return -1;
  int flags = 0;
  // The position of the rows' window is subtracted, so the hit test gets a point measured from the
  // first row's area rather than from the header.
  const long row = HitTest(point - rows->GetPosition(), flags);
  return (flags & wxLIST_HITTEST_ONITEM) != 0 ? row : -1;
}

void CSortListCtrl::SelectForMenu(long row) {
  if (row < 0 || row >= GetItemCount()) return;
  if ((GetItemState(row, wxLIST_STATE_SELECTED) & wxLIST_STATE_SELECTED) == 0) {
    // Clearing row i does not disturb the walk, because the next search starts after i.
    for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
      SetItemState(i, 0, wxLIST_STATE_SELECTED);
    }
    SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  SetItemState(row, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
}

bool CSortListCtrl::SetHeadings(const wxString& headings) {
  for (const Heading& heading : ParseHeadings(Utf8Of(headings))) {
    const int column = rows_.ColumnCount();
    rows_.SetColumnCount(column + 1);  // counted also when the column cannot be inserted
    if (InsertColumn(column, wxString::FromUTF8(heading.title), wxLIST_FORMAT_LEFT, heading.width) < 0) return false;
  }
  return true;
}

long CSortListCtrl::AddItem(std::vector<std::string> utf8_texts) {
  const size_t row = rows_.Add(std::move(utf8_texts));
  // The count must include the new row before that row is refreshed.
  SetItemCount(static_cast<long>(rows_.Count()));
  RefreshItem(static_cast<long>(row));
  return static_cast<long>(row);
}

long CSortListCtrl::AddItem(std::initializer_list<wxString> texts) {
  std::vector<std::string> utf8;
  for (const wxString& t : texts) utf8.push_back(Utf8Of(t));
  return AddItem(std::move(utf8));
}

bool CSortListCtrl::SetItemText(long row, int column, const wxString& text) {
  // A negative row is refused before the cast, which would turn it into a huge unsigned index.
  if (row < 0 || !rows_.SetText(static_cast<size_t>(row), column, Utf8Of(text))) return false;
  RefreshItem(row);
  return true;
}

bool CSortListCtrl::SetItemData(long row, uint32_t value) {
  return row >= 0 && rows_.SetUserValue(static_cast<size_t>(row), value);
}

bool CSortListCtrl::DeleteItem(long row) {
  // The stored row goes first, so that by the time the toolkit's list shrinks, its indexes again
  // match rows_.
  if (row < 0 || !rows_.Delete(static_cast<size_t>(row))) return false;
  wxListCtrl::DeleteItem(row);  // moves the selection of the rows below
  Refresh();
  return true;
}

bool CSortListCtrl::DeleteAllItems() {
  rows_.Clear();
  wxListCtrl::DeleteAllItems();
  SetItemCount(0);
  Refresh();
  return true;
}

// The rows added first may stand anywhere once the list is sorted, so the selection cannot simply
// be shifted up by count. It is noted and cleared by old index, then set again through the map
// that SortRows::DropOldest returns. In an unsorted list of five rows, dropping two moves a
// selected row 3 to row 1.
void CSortListCtrl::DropOldest(size_t count) {
  std::vector<long> selected;
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    selected.push_back(i);
  }
  const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  for (long i : selected) SetItemState(i, 0, wxLIST_STATE_SELECTED);
  const std::vector<size_t> moved = rows_.DropOldest(count);
  SetItemCount(static_cast<long>(rows_.Count()));
  // Maps an old index to its new one. An index outside the map, such as the -1 of a list without
  // focus, counts as gone and is skipped below.
  const auto now = [&](long i) {
    return i >= 0 && static_cast<size_t>(i) < moved.size() ? moved[static_cast<size_t>(i)] : SortRows::kGone;
  };
  for (long i : selected) {
    if (now(i) != SortRows::kGone) SetItemState(static_cast<long>(now(i)), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  if (now(focused) != SortRows::kGone) {
    SetItemState(static_cast<long>(now(focused)), wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
  }
  Refresh();
}

wxString CSortListCtrl::CellText(long row, int column) const {
  return row < 0 ? wxString() : wxString::FromUTF8(rows_.Text(static_cast<size_t>(row), column));
}

void CSortListCtrl::SetItemColor(long row, const wxColour& colour) {
  if (row < 0) return;
  // The colour is passed on even for a row past the item count; only the repaint needs the row to
  // exist.
  rows_.SetColour(static_cast<size_t>(row), RgbOf(colour));
  if (row < GetItemCount()) {
    RefreshItem(row);
    Update();
  }
}

bool CSortListCtrl::SetRowBackground(long row, const wxColour& colour) {
  // An invalid colour becomes an empty optional, which clears the row's background.
  const std::optional<uint32_t> rgb = colour.IsOk() ? std::optional(RgbOf(colour)) : std::nullopt;
  if (row < 0 || !rows_.SetBackground(static_cast<size_t>(row), rgb)) return false;
  RefreshItem(row);
  return true;
}

wxColour CSortListCtrl::RowBackground(long row) const {
  const auto rgb = row < 0 ? std::nullopt : rows_.Background(static_cast<size_t>(row));
  return rgb ? ColourOf(*rgb) : wxNullColour;
}

void CSortListCtrl::SortColumn(int column, bool ascending) {
  std::vector<long> selected;
  for (long i = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
       i = GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    selected.push_back(i);
  }
  const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  // order[i] is the old index of the row now at i. An empty result leaves selection and focus
  // untouched.
  const std::vector<size_t> order = rows_.Sort(column, ascending);
  header_.SetSortArrow(column, ascending);
  if (!order.empty() && (!selected.empty() || focused >= 0)) {
    // Where each row went.
    std::vector<long> now(order.size());
    // Inverts the order to look up by old index: with order {2, 0, 1}, now becomes {1, 2, 0}, so a
    // selected row 2 moves to 0.
    for (size_t i = 0; i < order.size(); ++i) now[order[i]] = static_cast<long>(i);
    // All old marks are cleared before any new one is set. In a single pass, with rows 0 and 1
    // selected and row 0 moving to 1, clearing row 1 afterwards would wipe the mark just set.
    for (long i : selected) SetItemState(i, 0, wxLIST_STATE_SELECTED);
    for (long i : selected) SetItemState(now[static_cast<size_t>(i)], wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    if (focused >= 0 && static_cast<size_t>(focused) < now.size()) {
      SetItemState(now[static_cast<size_t>(focused)], wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    }
  }
  Refresh();
}

void CSortListCtrl::LoadColumnState(const std::string& profile_key) {
  CRegistry reg;
  if (!reg.Open(StatePath(profile_key), false)) return;
  // The value name is the window id, so lists that share an id and a profile key share one saved
  // state.
  const std::string name = std::to_string(GetId());
  const int size = reg.GetValueSize(name);
  // With no stored value the columns keep their present widths.
  if (size <= 0) return;
  CSortHeaderCtrl::Archive archive;
  archive.bytes.resize(static_cast<size_t>(size));
  int code = 0;
  reg.ReadValue(name, archive.bytes.data(), archive.bytes.size(), code);
  header_.Serialize(archive);
  Refresh();
}

void CSortListCtrl::SaveColumnState(const std::string& profile_key) {
  CSortHeaderCtrl::Archive archive;
  archive.storing = true;
  // The widths are collected before the registry is opened; if opening fails, nothing is written.
  header_.Serialize(archive);
  CRegistry reg;
  if (!reg.Open(StatePath(profile_key), true)) return;
  reg.WriteValue(std::to_string(GetId()), archive.bytes.data(), archive.bytes.size(), CRegistry::kCodeBinary);
}

wxString CSortListCtrl::OnGetItemText(long item, long column) const {
  return wxString::FromUTF8(rows_.Text(static_cast<size_t>(item), static_cast<int>(column)));
}

wxItemAttr* CSortListCtrl::OnGetItemAttr(long item) const {
  const auto colour = rows_.Colour(static_cast<size_t>(item));
  const auto background = rows_.Background(static_cast<size_t>(item));
  // A null attribute makes the toolkit draw the row in its default colours.
  if (!colour && !background) return nullptr;
  // The result is a pointer, so the attribute lives in a member that outlasts the call. It is
  // reset each time, or a row with only a background would inherit the text colour of the row
  // asked for before.
  attr_ = wxItemAttr();
  if (colour) attr_.SetTextColour(ColourOf(*colour));
  if (background) attr_.SetBackgroundColour(ColourOf(*background));
  return &attr_;
}

void CSortListCtrl::OnColumnClick(wxListEvent& event) {
  const int column = event.GetColumn();
  // A click beyond the last column carries no column and leaves the order alone.
  if (column < 0) return;
  // The sorted column again: the other way; another column: ascending.
  const bool ascending = column == rows_.SortColumn() ? !rows_.Ascending() : true;
  SortColumn(column, ascending);
}
