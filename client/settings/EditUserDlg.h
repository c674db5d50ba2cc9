// CEditUserDlg: the add/modify dialog of the user page (template 346), run
// modally by the page for a new account or for one row. It checks the form
// against the page's rows (CheckEditUser) and leaves the record to store.
// When it changes an account its password fields start empty, and empty
// fields keep the stored password (stored passwords are hashes, which the
// dialog never shows).
#pragma once

#include <wx/dialog.h>

#include <array>
#include <vector>

#include "client/settings/UserAccounts.h"

class wxChoice;
class wxTextCtrl;

class CEditUserDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 346;
  enum ControlId {
    kIdConfirm = 1221,
    kIdPasswordLabel = 1252,
    kIdPassword = 1253,
    kIdName = 1582,
    kIdLevel = 1585,
    kIdNameLabel = 1586,
    kIdConfirmLabel = 1587,
    kIdLevelLabel = 1588,
  };

  // rows: the page's rows; edited_row: the row changed (when not adding).
  CEditUserDlg(wxWindow* owner, const std::vector<UserRecord>& rows, bool adding, int edited_row,
               const std::array<wxString, 3>& level_names);

  // The record to store, once the dialog ended with OK.
  const UserRecord& Result() const { return result_; }

 private:
  void OnOk(wxCommandEvent& event);

  const std::vector<UserRecord>& rows_;
  bool adding_;
  int edited_row_;
  wxTextCtrl* name_ = nullptr;
  wxTextCtrl* password_ = nullptr;
  wxTextCtrl* confirm_ = nullptr;
  wxChoice* level_ = nullptr;
  UserRecord result_;
};
