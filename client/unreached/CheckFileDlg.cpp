/*
 * Shows the progress and findings of a record file check in a small window and ties that window to
 * the main frame's life. Buttons and the close box drive the check core, and the core answers
 * through the four view overrides, which only pass values to the controls. CheckFileFeature makes
 * the window, connects the core's reports to the UI poster, and later cuts them off before it ends
 * the check.
 */
#include "client/unreached/CheckFileDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "ui/widgets/UiText.h"

// core_ receives this window as its view before the controls exist, so the body has to create them
// all before a check can report.
CCheckFileDlg::CCheckFileDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, "Check", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      core_(*this, kClientCheckTexts) {
  progress_ = new wxSlider(this, kIdProgress, 0, 0, 100, wxDefaultPosition, wxSize(520, -1));
  status_ = new wxStaticText(this, kIdStatus, wxEmptyString);
  ranges_ = new wxListBox(this, kIdRanges, wxDefaultPosition, wxSize(520, 150));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  buttons->Add(new wxButton(this, kIdStop, "Stop"), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, kIdClose, "Close"));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(progress_, 0, wxEXPAND | wxALL, 10);
  top->Add(status_, 0, wxEXPAND | wxLEFT | wxRIGHT, 10);
  top->Add(ranges_, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  // The fitted size also becomes the minimum size; when the user enlarges the window, only the
  // list gains height, being the one item with a proportion of 1.
  SetSizerAndFit(top);
  Centre();

  // Stop closes the check before the window hides, Close hides it first;
  // the close box ends the check too and then closes (hides) as usual.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    core_.CloseCheck();
    Hide();
    status_->SetLabel(wxEmptyString);
  }, kIdStop);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    Hide();
    EndCheck();
  }, kIdClose);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    EndCheck();
    // A close that cannot be vetoed goes on to the toolkit's own handling.
    if (event.CanVeto()) {
      Hide();  // a modeless window of the frame: only hidden
      event.Veto();
    } else {
      event.Skip();
    }
  });
}

CCheckFileDlg::~CCheckFileDlg() = default;

void CCheckFileDlg::EndCheck() {
  core_.CloseCheck();
  status_->SetLabel(wxEmptyString);
}

void CCheckFileDlg::ShowStatus(const std::string& text) { status_->SetLabel(wxString::FromUTF8(text)); }

void CCheckFileDlg::ShowProgress(int percent) { progress_->SetValue(percent); }

void CCheckFileDlg::AddRange(const std::string& text) { ranges_->Append(wxString::FromUTF8(text)); }

void CCheckFileDlg::ClearRanges() { ranges_->Clear(); }

void CheckFileFeature::CreatePanes(CMainFrame& frame) {
  // The frame is the parent and so owns the window; dialog_ only borrows it.
  dialog_ = new CCheckFileDlg(&frame);
  Panes().Provide(dialog_);
  dialog_->Core().ConnectReports(AppUiPoster());
}

void CheckFileFeature::Stop() {
  // Without a prior CreatePanes there is no window and nothing to stop.
  if (dialog_ == nullptr) return;
  dialog_->Core().DisconnectReports();
  dialog_->Core().CloseCheck();
}

void CheckFileFeature::ShutDown() { Panes().Withdraw<CCheckFileDlg>(); }
