#include "client/remote/SystemCommandDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "solbrin/NetDvr.h"
#include "ui/widgets/UiText.h"

CSystemCommandDlg::CSystemCommandDlg(wxWindow* parent) : wxDialog(parent, kTemplate, "Send Command") {
  auto* rows = new wxFlexGridSizer(2, 8, 8);
  rows->AddGrowableCol(0, 1);
  for (size_t row = 0; row < kIdEdits.size(); ++row) {
    rows->Add(new wxTextCtrl(this, kIdEdits[row], wxEmptyString, wxDefaultPosition, wxSize(560, -1)), 1, wxEXPAND);
    auto* send = new wxButton(this, kIdSends[row], "Send");
    rows->Add(send, 0, wxALIGN_CENTRE_VERTICAL);
    send->Bind(wxEVT_BUTTON, [this, row](wxCommandEvent&) { Send(row); });
  }
  LayOutWithOkCancel(this, rows, 12)->SetSizeHints(this);
  Centre();
}

void CSystemCommandDlg::Send(size_t row) {
  const auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kIdEdits[row]));
  if (edit == nullptr) return;
  // Whatever the recorder answers, nothing is shown.
  NET_DVR_SystemCommand(login_handle_, ToGbk(edit->GetValue()).c_str());
}
