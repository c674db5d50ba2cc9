// Columns of a report list as wide as their texts need: a column is
// widened (never narrowed) to the widest of the texts given, measured in
// the list's own font, with the room the list leaves on both sides of a
// cell's text.
#pragma once

#include <wx/listctrl.h>

#include <algorithm>

// What the list leaves on both sides of a cell's text.
inline constexpr int kListCellMargin = 16;

template <class Texts>
void FitColumn(wxListCtrl* list, int column, const Texts& texts) {
  int needed = 0;
  for (const auto& text : texts) needed = std::max(needed, list->GetTextExtent(text).GetWidth() + kListCellMargin);
  if (needed > list->GetColumnWidth(column)) list->SetColumnWidth(column, needed);
}

// A column of times as "2024-05-30 08:00:00" (the digits of the usual
// fonts are all of one width).
inline void FitTimeColumn(wxListCtrl* list, int column) {
  const wxString times[] = {"0000-00-00 00:00:00"};
  FitColumn(list, column, times);
}

// Every column at least as wide as its heading.
inline void FitHeadings(wxListCtrl* list) {
  for (int column = 0; column < list->GetColumnCount(); ++column) {
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    if (!list->GetColumn(column, heading)) continue;
    const wxString text[] = {heading.GetText()};
    FitColumn(list, column, text);
  }
}
