// Whether a window shows its texts whole, measured in its own font: a
// control gets at least its best size (for a label, the extent of its text
// and of each of its lines) and lies inside the area given; a report
// list's column is as wide as its heading and every text in it need, with
// the room the list leaves on either side of a cell's text.
#pragma once

#include <wx/listctrl.h>
#include <wx/window.h>

#include <string>
#include <vector>

// A label's text as one line (the lines it was broken into joined by
// blanks).
wxString Unwrapped(const wxString& label);

// The window's class, id and label, to name it in a failure.
std::string DescribeWindow(const wxWindow* w);

// Why the shown window is not whole: cut below its best size (an edit:
// below its text's width), or reaching out of `area` (screen
// coordinates); empty when it is whole.
std::string CutReason(const wxWindow* w, const wxRect& area);

// The shown children of `parent` that are not whole (CutReason); static
// boxes and panels are walked into (their controls are their children).
void CollectCut(const wxWindow* parent, const wxRect& area, std::vector<std::string>& cut);

// The texts of the list's column (its heading, then its cells) that need
// more than the column's width, and the column itself when it reaches
// beyond what the list shows (unscrolled).
std::vector<std::string> CutCells(wxListCtrl* list, int column);
