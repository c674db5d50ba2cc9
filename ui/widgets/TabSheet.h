// Tab controls that own a set of pages and show the page of the selected
// tab: CTabSheet, a plain tab control (the client's local settings window,
// the remote configuration windows), and CXPTabCtrl, a tab control with an
// icon per tab whose tabs may stand on any of the four sides (the panes of
// the client's main frame, the explorer). Both are the toolkit's notebook,
// so the desktop theme (GTK's) draws the tabs, in every orientation; GTK
// draws the labels of tabs on the left or right side upright, not turned.
//
// Pages are added first, each with its title, the template number that
// becomes its window id and what makes its window; InitPages makes every
// page's window as a child of the control (running its initialisation),
// inserts the tabs in order and shows the first page. The notebook lays the
// pages out again when the control is resized.
#pragma once

#include <wx/notebook.h>

#include <functional>

#include "ui/widgets/TabPageTable.h"

// Makes a page's window as a child of the tab control, with the id given.
using TabPageMaker = std::function<wxWindow*(wxWindow* parent, int template_id)>;

class TabPageHost : public wxNotebook {
 public:
  static constexpr int kMaxPages = 19;

  // False when 19 pages are held already.
  bool AddPage(const wxString& title, TabPageMaker make, int template_id);
  // Once the control exists: the pages' windows, the tabs, page 0 shown.
  // With no pages it does nothing.
  void InitPages();
  // -1 for an index below 0 or at or past the count; otherwise the page
  // shown before, and the index's page is shown and its tab selected. A
  // keyboard focus outside the control stays where it is.
  int SelectPage(int index);
  int GetCurSel() const { return GetSelection(); }

  int PageCount() const { return table_.Count(); }
  // The window of a page (null before InitPages or outside the table).
  wxWindow* PageWindow(int index) const;
  int CurrentPage() const { return table_.Current(); }

 protected:
  TabPageHost(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
  virtual int ImageOf(int index) const {
    (void)index;
    return -1;
  }
  // A page change the control made itself (a click, a key): the new page
  // becomes current.
  void NotePageChanged(int selection);
  bool Initialising() const { return initialising_; }

 private:
  struct Page {
    wxString title;
    TabPageMaker make;
    int template_id = 0;
    wxWindow* window = nullptr;
  };
  TabPageTable<Page> table_;
  bool initialising_ = false;
};

// The parent sees the control's page-change notifications as usual.
class CTabSheet : public TabPageHost {
 public:
  CTabSheet(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
            const wxSize& size = wxDefaultSize, long style = 0);
};

// Tab i shows image i of the control's image list (AssignImageList or
// SetImageList, 16x16), where the list has one. The control answers its
// page-change notifications itself; its parent does not see them. A guard,
// where one is set, may refuse a page change the operator asks for (the
// client's session lock); the explorer sets none, so a click always
// switches pages there.
class CXPTabCtrl : public TabPageHost {
 public:
  // style: wxNB_TOP, wxNB_BOTTOM, wxNB_LEFT or wxNB_RIGHT.
  CXPTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = wxNB_TOP);

  // 0 tabs on top, 1 at the bottom, 2 on the left, 3 on the right.
  int Orientation() const;

  // Asked before each page change the operator makes; false refuses it
  // (the guard itself tells the operator why).
  void SetPageChangeGuard(std::function<bool()> may_change) { guard_ = std::move(may_change); }

 protected:
  int ImageOf(int index) const override;

 private:
  std::function<bool()> guard_;
};
