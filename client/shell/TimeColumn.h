// The time column of a list of the operation log's entries (the bottom
// pane's lists, the log page): its heading gives a width, which is widened
// when a whole time ("2024-05-30 08:00:00", as the operation log writes it)
// needs more in the list's own font, so no time shows cut.
#pragma once

#include <wx/listctrl.h>

#include <algorithm>

inline void FitTimeColumn(wxListCtrl* list, int column) {
  // Digits of the usual fonts are all of one width; the margin is what the
  // list leaves on both sides of a cell's text.
  constexpr int kCellMargin = 16;
  const int needed = list->GetTextExtent("0000-00-00 00:00:00").GetWidth() + kCellMargin;
  list->SetColumnWidth(column, std::max(list->GetColumnWidth(column), needed));
}
