// The page of a tab whose contents are still to come (the log, map and TAX
// pages): an empty page under its tab, with the page's template number as
// its id.
#pragma once

#include <wx/panel.h>

class CPendingPage : public wxPanel {
 public:
  CPendingPage(wxWindow* parent, int id) : wxPanel(parent, id) {}
};
