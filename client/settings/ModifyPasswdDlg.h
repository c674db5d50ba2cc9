// CModifyPasswdDlg: the stand-alone password dialog (template 347), the
// operator's own-password change in a window of its own, writing into the
// same account store as the user page. The main frame makes it hidden;
// nothing in the client shows it yet.
#pragma once

#include <wx/dialog.h>

class wxTextCtrl;

class CModifyPasswdDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 347;
  enum ControlId {
    kIdLoginName = 1217,
    kIdNew = 1218,
    kIdConfirm = 1221,
    kIdSave = 1222,
    kIdUserBox = 1227,
    kIdLoginNameLabel = 1228,
    kIdNewLabel = 1229,
    kIdConfirmLabel = 1230,
    kIdOldLabel = 1576,
    kIdOld = 1577,
  };

  explicit CModifyPasswdDlg(wxWindow* parent);

  // The login name of the operator logged in now; the password fields
  // emptied (at the making and at each later login).
  void ShowOperator();

  void SaveOwnPassword();

 private:
  wxTextCtrl* login_name_ = nullptr;
  wxTextCtrl* old_ = nullptr;
  wxTextCtrl* new_ = nullptr;
  wxTextCtrl* confirm_ = nullptr;
};
