#include "explorer/main/FileCheckDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <cstdio>
#include <mutex>

#include "solbrin/NetDvr.h"
#include "ui/widgets/UiText.h"

namespace {

// The dialog the reports go to: one check at a time in the process.
struct Receiver {
  std::mutex lock;
  CFileCheckDlg* dialog = nullptr;
};

Receiver& receiver() {
  static Receiver& r = *new Receiver;  // used by the library's threads up to the process's end
  return r;
}

}  // namespace

std::string DamageLine(uint32_t from, uint32_t to) {
  char line[96];
  std::snprintf(line, sizeof line, "check error, from [%9d] to [%9d]\n ", static_cast<int32_t>(from),
                static_cast<int32_t>(to));
  return line;
}

void CheckFileCallback(int32_t kind, int32_t check_handle, intptr_t value) {
  FileCheckReport report;
  report.kind = kind;
  report.handle = check_handle;
  report.value = value;
  if (kind == CHECK_REPORT_MISMATCH && value != 0) {
    // The library's record of the stretch is overwritten by the next one
    // and freed with the check: copied now.
    const auto* range = reinterpret_cast<const CheckRange*>(value);
    report.from = range->startOffset;
    report.to = range->endOffset;
  }
  Receiver& r = receiver();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.dialog == nullptr) return;
  CFileCheckDlg* dialog = r.dialog;
  // Queued to the dialog itself: dropped with it should it go first.
  dialog->CallAfter([dialog, report] { dialog->OnCheckProgress(report); });
}

CFileCheckDlg::CFileCheckDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, "File Integrity Check", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE) {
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

  {
    Receiver& r = receiver();
    std::lock_guard<std::mutex> guard(r.lock);
    r.dialog = this;
  }
  // 3. Stop: the check closed, then hidden.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    CloseCheck();
    Hide();
    status_->SetLabel(wxString());
  }, kStop);
  // 4. Close: hidden, then the check closed.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    Hide();
    CloseCheck();
    status_->SetLabel(wxString());
  }, kClose);
  // 5. The close box: the check closed, hidden; the dialog stays.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    CloseCheck();
    Hide();
    status_->SetLabel(wxString());
    if (event.CanVeto()) {
      event.Veto();
    } else {
      event.Skip();
    }
  });
}

CFileCheckDlg::~CFileCheckDlg() {
  {
    Receiver& r = receiver();
    std::lock_guard<std::mutex> guard(r.lock);
    if (r.dialog == this) r.dialog = nullptr;
  }
  CloseCheck();
}

void CFileCheckDlg::StartCheck() {
  damage_->Clear();
  CloseCheck();  // one check at a time
  handle_ = NET_DVR_CheckAviFile(file_name_.c_str(), CheckFileCallback);
}

void CFileCheckDlg::CloseCheck() {
  if (handle_ == 0) return;
  const int32_t handle = handle_;
  handle_ = 0;
  NET_DVR_CloseCheckAviFile(handle);
}

void CFileCheckDlg::OnCheckProgress(const FileCheckReport& report) {
  if (report.handle == 0 || report.handle != handle_) return;  // a check closed or replaced since
  switch (report.kind) {
    case CHECK_REPORT_ENDED:
      status_->SetLabel(report.value == 0 ? "File Integrity Check Completed, No Errors Found!"
                                          : "check completed, error found");
      break;
    case CHECK_REPORT_TOO_LARGE:
      status_->SetLabel("check failed");
      break;
    case CHECK_REPORT_MISMATCH:
      damage_->Append(wxString::FromUTF8(DamageLine(report.from, report.to)));
      break;
    case CHECK_REPORT_PROGRESS:
      progress_->SetValue(static_cast<int>(report.value));
      status_->SetLabel(wxString::Format("%d%%", static_cast<int>(report.value)));
      break;
    default:
      break;
  }
}
