/*
 * Shows the course of a record file check that RecordCheckCore runs, and closes that check
 * whenever the dialog is dismissed. The constructor builds the controls and then connects the
 * core's reports. The core answers through the private RecordCheckView methods, which write
 * straight into the slider, the status line and the list. Dismissing only hides the dialog, so the
 * same one serves the next check.
 */
#include "explorer/main/FileCheckDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "ui/widgets/UiText.h"

CFileCheckDlg::CFileCheckDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, "File Integrity Check", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE),
      core_(*this, kExplorerCheckTexts) {
  progress_ = new wxSlider(this, kProgress, 0, 0, 100, wxDefaultPosition, wxSize(480, -1));
  status_ = new wxStaticText(this, kStatus, wxString(), wxDefaultPosition, wxSize(480, -1), wxST_NO_AUTORESIZE);
  damage_ = new wxListBox(this, kDamage, wxDefaultPosition, wxSize(480, 160));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, kStop, "Stop"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kClose, "Close"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(progress_, 0, wxEXPAND | wxALL, 10);
  top->Add(status_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  top->Add(damage_, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  SetSizerAndFit(top);
  // 1. Translated, then the slider's range and position.
  TranslateDialog(this, kTemplate);
  progress_->SetRange(0, 100);
  progress_->SetValue(0);
  Centre();

  // Connected after the controls exist, because the report methods use their pointers without a
  // test.
  core_.ConnectReports(AppUiPoster());
  // 3. Stop: the check closed, then hidden.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    core_.CloseCheck();
    Hide();
    // Cleared so the next showing does not open with the last verdict. The damage list keeps its
    // lines until StartCheck empties it.
    status_->SetLabel(wxString());
  }, kStop);
  // 4. Close: hidden, then the check closed.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    Hide();
    core_.CloseCheck();
    status_->SetLabel(wxString());
  }, kClose);
  // 5. The close box: the check closed, hidden; the dialog stays.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    core_.CloseCheck();
    Hide();
    status_->SetLabel(wxString());
    // A normal close is vetoed, which keeps the dialog alive for reuse. One that cannot be refused
    // is passed on to the default handling.
    if (event.CanVeto()) {
      event.Veto();
    } else {
      event.Skip();
    }
  });
}

// The core disconnects its reports and closes a check still running.
CFileCheckDlg::~CFileCheckDlg() = default;

void CFileCheckDlg::ShowStatus(const std::string& text) { status_->SetLabel(wxString::FromUTF8(text)); }

void CFileCheckDlg::ShowProgress(int percent) { progress_->SetValue(percent); }

void CFileCheckDlg::AddRange(const std::string& text) { damage_->Append(wxString::FromUTF8(text)); }

void CFileCheckDlg::ClearRanges() { damage_->Clear(); }
