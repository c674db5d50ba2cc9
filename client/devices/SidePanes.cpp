#include "client/devices/SidePanes.h"

#include <wx/listbox.h>
#include <wx/sizer.h>

#include "client/shell/UiText.h"

CRightDlg::CRightDlg(wxWindow* parent, const wxSize& size) : wxPanel(parent, kTemplate, wxDefaultPosition, size) {
  view_ = new wxListBox(this, wxID_ANY);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view_, 1, wxEXPAND | wxALL, 4);
  SetSizer(sizer);
  list_.SetChangedHandler([this] { ShowTexts(); });
}

void CRightDlg::ShowTexts() {
  wxArrayString items;
  for (const std::string& text : list_.Texts()) items.Add(FromGbk(text));
  view_->Set(items);
}
