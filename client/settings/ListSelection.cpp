/*
 * Hooks a list control's selection and mouse events and applies its own rule after the control has
 * reacted. Mouse work is put off with CallAfter, so the rule sees the selection that the click
 * left. The handlers capture this and are never unbound, so the object must stay in place while
 * the list can send events.
 */
#include "client/settings/ListSelection.h"

#include <wx/listctrl.h>

#include <utility>

wxWindow* RowsWindowOf(wxListCtrl* list) {
  // The toolkit's generic list has a header window above it, and it is the
  // lowest of the list's children.
  wxWindow* rows = list;
  for (wxWindow* child : list->GetChildren()) {
    // The first child always replaces the list itself, and a later one must lie strictly lower.
    // Without children the list is the answer.
    if (rows == list || child->GetPosition().y > rows->GetPosition().y) rows = child;
  }
  return rows;
}

ListSelection::ListSelection(wxListCtrl* list, std::function<void()> changed, std::function<void(long row)> open)
    : list_(list), changed_(std::move(changed)), open_(std::move(open)) {
  list_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    event.Skip();
    changed_();
  });
  list_->Bind(wxEVT_LIST_ITEM_DESELECTED, [this](wxListEvent& event) {
    event.Skip();
    changed_();
  });
  wxWindow* rows_window = RowsWindowOf(list_);
  rows_window->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    event.Skip();
    list_->CallAfter([this] { SelectLastWhenNone(); });
  });
  rows_window->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) {
    event.Skip();
    list_->CallAfter([this] {
      SelectLastWhenNone();
      const long row = FirstSelected();
      if (row >= 0) open_(row);
    });
  });
}

long ListSelection::FirstSelected() const { return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

void ListSelection::Select(long row) {
  list_->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  list_->EnsureVisible(row);
}

void ListSelection::SelectAfterDelete(long row) {
  const long count = list_->GetItemCount();
  // With 5 rows, deleting row 4 leaves a count of 4 and selects row 3; deleting row 1 selects the
  // new row 1.
  if (count > 0) Select(row < count ? row : count - 1);
  changed_();
}

void ListSelection::SelectLastWhenNone() {
  if (FirstSelected() < 0 && list_->GetItemCount() > 0) Select(list_->GetItemCount() - 1);
  // Comes on top of the event that Select causes, so the callback can run twice for one click and
  // must bear repeating.
  changed_();
}
