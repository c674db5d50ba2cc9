// ListSelection: the selection rule that the local settings' lists share
// (the user page's account list, the recorder list window's list). A click
// that leaves no row selected selects the last row; a double click then
// opens the selected row; a delete leaves the row that took the deleted
// row's place selected (the last row when the deleted one was last). Each
// change of the selection calls the owner back (which enables its buttons).
// The list has handled the mouse first. User-interface thread only.
#pragma once

#include <functional>

class wxListCtrl;
class wxWindow;

class ListSelection {
 public:
  // Made once the list is laid out, so that its rows' window is known
  // (RowsWindowOf). open gets the selected row (never -1).
  ListSelection(wxListCtrl* list, std::function<void()> changed, std::function<void(long row)> open);
  ListSelection(const ListSelection&) = delete;
  ListSelection& operator=(const ListSelection&) = delete;

  // The first selected row; -1 when none is.
  long FirstSelected() const;
  // Selects and focuses the row and scrolls it into view (other selected
  // rows stay selected).
  void Select(long row);
  // After the row was deleted: the row now at its place, else the last.
  void SelectAfterDelete(long row);

 private:
  void SelectLastWhenNone();

  wxListCtrl* list_;
  std::function<void()> changed_;
  std::function<void(long)> open_;
};

// The window of a list control that takes the mouse input of its rows (the
// lowest of the list's children once it is laid out).
wxWindow* RowsWindowOf(wxListCtrl* list);
