/*
 * Finds texts that a window cuts off, by comparing the room each control or list column has with
 * the room its text needs. CollectCut walks the shown children and asks CutReason about each one,
 * while CutCells does the same for a column of a report list. Findings come back as readable
 * strings for a failure message, and an empty result means that nothing is cut.
 */
#include "support/WholeTexts.h"

#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

namespace {

// What the list leaves on either side of a cell's text.
constexpr int kCellRoom = 4;

std::string Utf8(const wxString& s) { return s.utf8_string(); }

}  // namespace

wxString Unwrapped(const wxString& label) {
  wxString text = label;
  text.Replace("\n", " ");
  return text;
}

std::string DescribeWindow(const wxWindow* w) {
  return Utf8(w->GetClassInfo()->GetClassName()) + " " + std::to_string(w->GetId()) + " \"" + Utf8(w->GetLabel()) +
         "\"";
}

std::string CutReason(const wxWindow* w, const wxRect& area) {
  const wxRect r = w->GetScreenRect();
  wxSize best = w->GetBestSize();
  // An edit's best width is a default, not what it needs: its text.
  if (const auto* edit = dynamic_cast<const wxTextCtrl*>(w)) best.x = edit->GetTextExtent(edit->GetValue()).x;
  // Checked before the size, so a control that is both outside the area and too small is reported
  // once, as leaving it.
  if (!area.Contains(r)) return DescribeWindow(w) + " leaves its area";
  // A control of 100x20 whose best size is 120x20 is reported as "is 100x20, needs 120x20"; an
  // exact fit passes.
  if (best.x > r.width || best.y > r.height) {
    return DescribeWindow(w) + " is " + std::to_string(r.width) + "x" + std::to_string(r.height) + ", needs " +
           std::to_string(best.x) + "x" + std::to_string(best.y);
  }
  return {};
}

void CollectCut(const wxWindow* parent, const wxRect& area, std::vector<std::string>& cut) {
  for (const wxWindow* w : parent->GetChildren()) {
    // A hidden container is skipped with all it holds.
    if (!w->IsShown()) continue;
    const std::string reason = CutReason(w, area);
    if (!reason.empty()) cut.push_back(reason);
    if (dynamic_cast<const wxStaticBox*>(w) != nullptr || w->IsKindOf(wxCLASSINFO(wxPanel))) {
      // The same area is passed down, so nested controls are held against the outer area and not
      // against their panel.
      CollectCut(w, area, cut);
    }
  }
}

std::vector<std::string> CutCells(wxListCtrl* list, int column) {
  std::vector<std::string> cut;
  const int width = list->GetColumnWidth(column);
  int right = 0;
  // The column's right edge is the sum of the widths up to and including it: with widths 80 and
  // 100, column 1 ends at 180 and is reported if the list shows 170.
  for (int c = 0; c <= column; ++c) right += list->GetColumnWidth(c);
  if (right > list->GetClientSize().x) {
    cut.push_back("column " + std::to_string(column) + " ends at " + std::to_string(right) + ", the list shows " +
                  std::to_string(list->GetClientSize().x));
  }
  const auto check = [&](const wxString& text) {
    // A text 50 wide needs 58 with the room on both sides, so a column of 58 passes and one of 57
    // is reported.
    const int needed = list->GetTextExtent(text).x + 2 * kCellRoom;
    if (needed > width) cut.push_back("\"" + Utf8(text) + "\" needs " + std::to_string(needed) + " of " + std::to_string(width));
  };
  wxListItem heading;
  // The mask tells GetColumn which fields to fill in; without it the heading's text would not be
  // fetched.
  heading.SetMask(wxLIST_MASK_TEXT);
  if (list->GetColumn(column, heading)) check(heading.GetText());
  for (long row = 0; row < list->GetItemCount(); ++row) check(list->GetItemText(row, column));
  return cut;
}
