// CSortListCtrl: the report list of the client's and the explorer's list
// panes. It keeps its own copy of every cell text (SortRows.h) and shows the
// rows as a virtual list, so a list of 100,000 rows is filled, sorted and
// drawn without the toolkit holding a copy of each; a click on a column
// header sorts by that column (number, date dd/mm/yyyy or text; a second
// click the other way), single rows can have their own text colour and
// background, and the column widths can be saved to and restored from the
// application profile.
// Its header (CSortHeaderCtrl) shows the sort arrow with the toolkit's own
// sort indicator.
//
// The list answers the column clicks itself; its parent does not see them.
// A right click on a row selects that row first (unless it is selected),
// so a menu opened by the click acts on the row under the pointer.
// Texts are UTF-8 (or wxString); a caller converts 8-bit texts at the user
// interface (FromGbk, plat::to_utf8).
#pragma once

#include <wx/listctrl.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/SortRows.h"

class CSortListCtrl;

class CSortHeaderCtrl {
 public:
  explicit CSortHeaderCtrl(CSortListCtrl& list) : list_(list) {}

  // Shows the arrow on the column (up for ascending), and none on the others.
  void SetSortArrow(int column, bool ascending);
  int SortColumn() const { return column_; }
  bool Ascending() const { return ascending_; }

  // The column widths to and from a saved state (EncodeColumnState):
  // storing writes the number of columns and each width; loading applies
  // the widths only when the state was saved for as many columns as the
  // list has, and otherwise leaves them.
  struct Archive {
    bool storing = false;
    std::string bytes;
  };
  void Serialize(Archive& archive);

 private:
  CSortListCtrl& list_;
  int column_ = -1;
  bool ascending_ = true;
};

class CSortListCtrl : public wxListCtrl {
 public:
  // A report list with grid lines and whole-row selection.
  CSortListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxLC_HRULES | wxLC_VRULES);

  // One left-aligned column per "title,width" entry of the text, entries
  // separated by ';' (a ';' after the last is allowed), after the columns
  // there are; the width is the decimal number after the ','. False as soon
  // as a column cannot be inserted. An empty text inserts nothing.
  bool SetHeadings(const wxString& headings);
  int ColumnCount() const { return rows_.ColumnCount(); }

  // Appends a row: one text per column (missing ones empty, extra ones
  // dropped), user value 0. The new row's index.
  long AddItem(std::vector<std::string> utf8_texts);
  long AddItem(std::initializer_list<wxString> texts);
  // These hide wxListCtrl's functions of the same names: the list's rows
  // are its own.
  bool SetItemText(long row, int column, const wxString& text);
  // False for a row at or past the row count.
  bool SetItemData(long row, uint32_t value);
  uint32_t GetItemData(long row) const { return rows_.UserValue(static_cast<size_t>(row)); }
  bool DeleteItem(long row);
  bool DeleteAllItems();
  // Removes the `count` rows added first (SortRows::DropOldest): the rows
  // that stay keep their text colours, selection and focus.
  void DropOldest(size_t count);
  wxString CellText(long row, int column) const;

  // The text colour of the row at that index (it stays with the index).
  void SetItemColor(long row, const wxColour& colour);
  // The background of a row that is not selected (a selected row shows the
  // selection's colours); it goes with the row through sorting. An invalid
  // colour (wxNullColour) removes it. False for a row past the rows.
  bool SetRowBackground(long row, const wxColour& colour);
  // wxNullColour for none.
  wxColour RowBackground(long row) const;

  // Sorts by the column, shows the arrow and redraws; selected rows stay
  // selected.
  void SortColumn(int column, bool ascending);

  // The column widths from the profile's section "ListCtrls" (value named
  // by the list's id in decimal) under the profile key (a path of the
  // current user's root), when a state is saved there; and back.
  void LoadColumnState(const std::string& profile_key);
  void SaveColumnState(const std::string& profile_key);

  CSortHeaderCtrl& Header() { return header_; }
  const SortRows& Rows() const { return rows_; }

 protected:
  wxString OnGetItemText(long item, long column) const override;
  wxItemAttr* OnGetItemAttr(long item) const override;
  bool TryBefore(wxEvent& event) override;

 private:
  long RowAt(const wxPoint& point) const;
  void SelectForMenu(long row);
  void OnColumnClick(wxListEvent& event);

  SortRows rows_;
  CSortHeaderCtrl header_{*this};
  mutable wxItemAttr attr_;
};
