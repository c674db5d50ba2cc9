#include "ui/widgets/TabSheet.h"

#include <gtk/gtk.h>
#include <wx/imaglist.h>

TabPageHost::TabPageHost(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxNotebook(parent, id, pos, size, style) {}

bool TabPageHost::AddPage(const wxString& title, TabPageMaker make, int template_id) {
  return table_.Add(Page{title, std::move(make), template_id, nullptr});
}

void TabPageHost::InitPages() {
  if (table_.Count() == 0) return;
  initialising_ = true;
  for (int i = 0; i < table_.Count(); ++i) {
    Page& page = table_.At(i);
    if (page.window == nullptr && page.make) page.window = page.make(this, page.template_id);
  }
  for (int i = 0; i < table_.Count(); ++i) {
    Page& page = table_.At(i);
    if (page.window != nullptr) wxNotebook::AddPage(page.window, page.title, i == 0, ImageOf(i));
  }
  table_.Select(0);
  if (GetPageCount() > 0) ChangeSelection(0);
  initialising_ = false;
}

int TabPageHost::SelectPage(int index) {
  const int before = table_.Select(index);
  if (before < 0) return -1;
  if (index == before || static_cast<size_t>(index) >= GetPageCount()) return before;
  wxWindow* focus = FindFocus();
  if (focus == nullptr || focus == this || IsDescendant(focus)) {
    ChangeSelection(static_cast<size_t>(index));  // the page takes the focus
    return before;
  }
  // The focus is outside the control (in another window, or this one is
  // hidden): the page is shown and the focus stays. The notebook's own
  // switch would hand the page the focus, which leaves the toolkit naming
  // the page as focused while the keys go elsewhere. Its handlers see no
  // change the program makes, as with ChangeSelection.
  GtkWidget* book = GetHandle();
  g_signal_handlers_block_matched(book, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  gtk_notebook_set_current_page(GTK_NOTEBOOK(book), index);
  g_signal_handlers_unblock_matched(book, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
  m_selection = index;
  return before;
}

wxWindow* TabPageHost::PageWindow(int index) const {
  return index < 0 || index >= table_.Count() ? nullptr : table_.At(index).window;
}

void TabPageHost::NotePageChanged(int selection) { table_.Select(selection); }

CTabSheet::CTabSheet(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : TabPageHost(parent, id, pos, size, style) {
  Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    if (event.GetEventObject() == this) NotePageChanged(event.GetSelection());
    event.Skip();  // the parent sees it too
  });
}

CXPTabCtrl::CXPTabCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : TabPageHost(parent, id, pos, size, style) {
  Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
    if (event.GetEventObject() != this) {
      event.Skip();  // a notebook inside a page
      return;
    }
    if (!Initialising() && guard_ && !guard_()) event.Veto();
  });
  Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    if (event.GetEventObject() != this) {
      event.Skip();
      return;
    }
    NotePageChanged(event.GetSelection());
  });
}

int CXPTabCtrl::Orientation() const {
  if (HasFlag(wxNB_RIGHT)) return 3;
  if (HasFlag(wxNB_LEFT)) return 2;
  if (HasFlag(wxNB_BOTTOM)) return 1;
  return 0;
}

int CXPTabCtrl::ImageOf(int index) const {
  const wxImageList* images = GetImageList();
  return images != nullptr && index < images->GetImageCount() ? index : -1;
}
