/*
 * Lays out rows of a command line and a Send button; a press passes that row's text, converted to
 * GBK, to the recorder of login_handle_. The handle starts at 0, so SetLoginHandle belongs before
 * the dialog is shown.
 */
#include "client/remote/SystemCommandDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "client/shell/FormGrid.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/UiText.h"

CSystemCommandDlg::CSystemCommandDlg(wxWindow* parent) : wxDialog(parent, kTemplate, "Send Command") {
  FormGrid rows(this, {.gap = wxSize(8, 8), .growable = {0}});
  // Edits and buttons pair by row index, since the button ids do not rise with the rows: 1204 is
  // followed by 1207.
  for (size_t row = 0; row < kIdEdits.size(); ++row) {
    rows.Fill(new wxTextCtrl(this, kIdEdits[row], wxEmptyString, wxDefaultPosition, wxSize(560, -1)));
    auto* send = rows.Place(new wxButton(this, kIdSends[row], "Send"));
    send->Bind(wxEVT_BUTTON, [this, row](wxCommandEvent&) { Send(row); });
  }
  LayOutWithOkCancel(this, rows.Grid(), 12)->SetSizeHints(this);
  Centre();
}

void CSystemCommandDlg::Send(size_t row) {
  const auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(kIdEdits[row]));
  if (edit == nullptr) return;
  // Whatever the recorder answers, nothing is shown.
  NET_DVR_SystemCommand(login_handle_, ToGbk(edit->GetValue()).c_str());
}
