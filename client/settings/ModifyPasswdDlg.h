// CModifyPasswdDlg: the stand-alone password dialog (template 347), the
// operator's own-password form (OwnPasswordForm.h, its controls) in a
// window of its own, writing into the same account store as the user page. The main frame makes it hidden;
// nothing in the client shows it yet.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "client/settings/OwnPasswordForm.h"

class CModifyPasswdDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 347;

  explicit CModifyPasswdDlg(wxWindow* parent);

  // The login name of the operator logged in now; the password fields
  // emptied (at the making and at each later login).
  void ShowOperator();

 private:
  std::unique_ptr<OwnPasswordForm> form_;
};
