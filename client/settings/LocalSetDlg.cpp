/*
 * Builds a window around a tab control by registering a factory for each page and then having
 * InitPages make them. The factories store the page pointers, which are null until they run. After
 * that the window only has to hide on Close and to refresh the log page when its tab is chosen.
 */
#include "client/settings/LocalSetDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "client/settings/LocalTabLogDlg.h"
#include "client/settings/LocalTabOtherDlg.h"
#include "client/settings/LocalTabUserManageDlg.h"
#include "client/shell/Edition.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

CLocalSetDlg::CLocalSetDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  tabs_ = new CTabSheet(this, kIdTabs);
  auto* close = new wxButton(this, kIdClose, wxString::FromUTF8("关闭"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(tabs_, 1, wxEXPAND | wxALL, 6);
  top->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 6);
  SetSizer(top);

  // Initialisation: the pages, in tab order, made by InitPages.
  TranslateDialog(this, kTemplate);
  if (CurrentEdition() != Edition::Marrowby) {
    tabs_->AddPage(LangUi("IDS_LocalTab_UserManage"),
                   [this](wxWindow* tabs, int id) { return user_ = new CLocalTabUserManageDlg(tabs, id); },
                   CLocalTabUserManageDlg::kTemplate);
  }
  tabs_->AddPage(LangUi("IDS_LocalTab_Log"),
                 [this](wxWindow* tabs, int id) { return log_ = new CLocalTabLogDlg(tabs, id); },
                 CLocalTabLogDlg::kTemplate);
  tabs_->AddPage(LangUi("IDS_LocalTab_Other"),
                 [this](wxWindow* tabs, int id) { return other_ = new CLocalTabOtherDlg(tabs, id); },
                 CLocalTabOtherDlg::kTemplate);
  tabs_->InitPages();
  // Follows InitPages, so that the smallest size can take the pages into account.
  top->SetSizeHints(this);
  Centre();

  // Close, and Escape (which presses it), hide the window.
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Hide(); });

  // Bound after InitPages, so page changes while the tabs are being filled do not refresh the log.
  tabs_->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
    event.Skip();
    // Book events travel up from child windows, so one sent by a notebook inside a page must be
    // told apart.
    if (event.GetEventObject() != tabs_ || log_ == nullptr) return;
    // Compared by window, since the log page is tab 1 when the user page is present and tab 0 when
    // it is left out.
    if (tabs_->PageWindow(event.GetSelection()) == log_) log_->RefreshLog();
  });
}
