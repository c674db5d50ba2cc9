// CLocalTabUserManageDlg: the user page of the local settings window
// (template 319). For an administrator (level 1) the account list with
// Add, Modify and Delete; for any other operator the form that changes his
// own password. Which of the two it shows, and the login name, follow the
// operator logged in: set when the page is made (with the main frame, after
// the operator's login) and again at each later login (ShowOperator). The
// list is the working copy of the account store; each add, change and
// delete is written to the store at once (UserAccounts.h), and only for an
// administrator while the session is not locked. A delete asks first and
// never removes the last administrator. Enter and Escape do nothing on the
// page.
#pragma once

#include <wx/panel.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "client/settings/ListSelection.h"
#include "client/settings/OwnPasswordForm.h"
#include "client/settings/UserAccounts.h"

class wxButton;
class wxListCtrl;

class CLocalTabUserManageDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 319;
  enum ControlId {
    kIdAdd = 1180,
    kIdModify = 1181,
    kIdDelete = 1182,
    kIdList = 1578,
  };  // and the own-password form's (OwnPasswordForm::ControlId)

  CLocalTabUserManageDlg(wxWindow* parent, int id = kTemplate);

  const std::vector<UserRecord>& Rows() const { return rows_; }
  wxListCtrl* List() const { return list_; }

  // The view, login name and rows for the operator logged in now (the
  // account list reloaded from the store, the password fields emptied).
  void ShowOperator();

  // Runs the add/modify dialog: a new account, or the given row.
  void EditUser(bool adding, int row);
  void DeleteSelected();

 private:
  // True for an administrator while the session is not locked; otherwise
  // says "IDS_Invalidfunction".
  static bool AdministratorNow();
  std::array<wxString, 3> LevelNames() const;
  void AppendRow(const UserRecord& record);
  void ShowRow(long row, const UserRecord& record);
  void EnableButtons();
  // Writes the list to the store (row -1: all); tells the operator when
  // the store cannot be written.
  void SaveUsers(int row);

  std::vector<UserRecord> rows_;
  wxListCtrl* list_ = nullptr;
  std::optional<ListSelection> selection_;
  wxButton* add_ = nullptr;
  wxButton* modify_ = nullptr;
  wxButton* delete_ = nullptr;
  std::unique_ptr<OwnPasswordForm> form_;
};

