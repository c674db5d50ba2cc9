/*
 * Keeps the account records in rows_ and the list control in step, row for row, so a list index is
 * also an index into rows_. Adding, changing and deleting alter both and then save. ShowOperator
 * reloads everything and shows either the account list or the own-password form, depending on the
 * operator's level. Rights and row indexes are tested again after each modal dialog, because the
 * session may lock and the rows be reloaded while it is open.
 */
#include "client/settings/LocalTabUserManageDlg.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>

#include "client/settings/EditUserDlg.h"
#include "client/settings/OwnPasswordForm.h"
#include "client/settings/SettingsMessages.h"
#include "client/shell/AppValues.h"
#include "client/shell/Edition.h"
#include "ui/widgets/UiText.h"

CLocalTabUserManageDlg::CLocalTabUserManageDlg(wxWindow* parent, int id) : wxPanel(parent, id) {
  // The administrator's account list and its buttons.
  list_ = new wxListCtrl(this, kIdList, wxDefaultPosition, wxSize(420, 240),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  add_ = new wxButton(this, kIdAdd, "Add");
  modify_ = new wxButton(this, kIdModify, "Modify");
  delete_ = new wxButton(this, kIdDelete, "Delete");
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  for (wxButton* b : {add_, modify_, delete_}) buttons->Add(b, 0, wxRIGHT, 8);

  // The own-password form.
  form_ = std::make_unique<OwnPasswordForm>(
      this, OwnPasswordForm::Keys{"lDS_TabUserUser", "lDS_TabUser_Login_Name", "lDS_TabUser_Old_Pass",
                                  "lDS_TabUser_New_Pass", "lDS_TabUser_Confirm_Pass", "lDS_TabUser_Save",
                                  "lDS_User_Empty", "lDS_Orig_PassInvalid", "lDS_Pass_Disaccord", "lDS_UserSet_Fail",
                                  "lDS_UserSet_OK"});

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(list_, 1, wxEXPAND | wxALL, 8);
  top->Add(buttons, 0, wxLEFT | wxBOTTOM, 8);
  top->Add(form_->Sizer(), 0, wxALL, 8);
  SetSizer(top);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  form_->ShowCaptions();
  SetCaptions(this, {{kIdAdd, "lDS_TabUser_Add"}, {kIdModify, "lDS_TabUser_Modify"}, {kIdDelete, "lDS_TabUser_Delete"}});
  list_->InsertColumn(0, LangUi("lDS_TabUserUser"), wxLIST_FORMAT_LEFT, 200);
  list_->InsertColumn(1, LangUi("lDS_TabUserLevel"), wxLIST_FORMAT_LEFT, 200);
  // Every control gets its size at the page's best size first: the ones
  // hidden then keep that size, not one of the page before it was sized.
  SetSize(GetBestSize());
  Layout();
  // Once the list is laid out (its rows' window is the lowest of its
  // children). A double click changes the selected row.
  selection_.emplace(list_, [this] { EnableButtons(); },
                     [this](long row) { EditUser(false, static_cast<int>(row)); });
  // Needs selection_ to be set already, since it selects a row and asks for the selection.
  ShowOperator();

  // An added account has no row yet, hence -1.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditUser(true, -1); }, kIdAdd);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
    const long row = selection_->FirstSelected();
    if (row >= 0) EditUser(false, static_cast<int>(row));
  }, kIdModify);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DeleteSelected(); }, kIdDelete);
  SwallowEnter(this);
}

// Can be called again whenever the operator changes: the list and rows_ are emptied together
// before the records are read, so old rows never mix with new ones.
void CLocalTabUserManageDlg::ShowOperator() {
  form_->ShowOperator();
  list_->DeleteAllItems();
  rows_.clear();
  for (UserRecord& record : LoadUserRecords().rows) AppendRow(record);
  if (!rows_.empty()) selection_->Select(0);
  EnableButtons();
  // Level 1 is the administrator. Any other level sees just the own-password form.
  const bool administrator = Shell().operator_level == 1;
  for (wxWindow* w : {static_cast<wxWindow*>(list_), static_cast<wxWindow*>(add_), static_cast<wxWindow*>(modify_),
                      static_cast<wxWindow*>(delete_)}) {
    w->Show(administrator);
  }
  form_->Box()->Show(!administrator);
  Layout();
}

// Shows the refusal itself, so callers simply return. A locked session is refused even at level 1.
bool CLocalTabUserManageDlg::AdministratorNow() {
  if (Shell().operator_level == 1 && Shell().session_locked == 0) return true;
  ShowSettingsMessage("IDS_Invalidfunction");
  return false;
}

std::array<wxString, 3> CLocalTabUserManageDlg::LevelNames() const {
  const auto keys = LevelNameKeys(CurrentEdition());
  return {LangUi(keys[0]), LangUi(keys[1]), LangUi(keys[2])};
}

void CLocalTabUserManageDlg::ShowRow(long row, const UserRecord& record) {
  list_->SetItem(row, 0, FromGbk(record.name));
  // Levels count from 1 and the names from 0, so level 2 takes name 1. The level must be 1 to 3,
  // as the array access is not checked.
  list_->SetItem(row, 1, LevelNames()[static_cast<size_t>(record.level - 1)]);
}

void CLocalTabUserManageDlg::AppendRow(const UserRecord& record) {
  rows_.push_back(record);
  // Inserting at the end gives the new row the same index as its record in rows_.
  const long row = list_->InsertItem(list_->GetItemCount(), FromGbk(record.name));
  ShowRow(row, record);
}

void CLocalTabUserManageDlg::EnableButtons() {
  const bool selected = selection_->FirstSelected() >= 0;
  modify_->Enable(selected);
  delete_->Enable(selected);
}

void CLocalTabUserManageDlg::SaveUsers(int row) {
  // The leading :: picks the free function; without it the member of the same name would be found.
  if (!::SaveUsers(rows_, row)) ShowSettingsMessage("IDS_User_AccountsNotSaved");
}

void CLocalTabUserManageDlg::EditUser(bool adding, int row) {
  if (!AdministratorNow()) return;
  CEditUserDlg editor(this, rows_, adding, row, LevelNames());
  // The right is tested again because the session may have locked while the editor was open.
  if (editor.ShowModal() != wxID_OK || !AdministratorNow()) return;
  const UserRecord& record = editor.Result();
  if (adding) {
    AppendRow(record);
    // The new record's index, which SaveUsers needs in place of -1.
    row = static_cast<int>(rows_.size()) - 1;
    selection_->Select(row);
  } else {
    // The rows may have become fewer while the editor was open.
    if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
    rows_[static_cast<size_t>(row)] = record;
    ShowRow(row, record);
  }
  EnableButtons();
  SaveUsers(row);
}

void CLocalTabUserManageDlg::DeleteSelected() {
  const long row = selection_->FirstSelected();
  if (row < 0) {
    ShowSettingsMessage("lDS_TabUser_SelectOne");
    return;
  }
  if (rows_.empty() || static_cast<size_t>(row) >= rows_.size() || !AdministratorNow()) return;
  // At least one administrator stays, as the editor keeps one.
  const UserRecord& record = rows_[static_cast<size_t>(row)];
  // The count leaves out the row itself: with two administrators it is 1 and the deletion may go
  // on, with one it is 0 and is refused.
  if (record.level == 1 && CountOtherAdministrators(rows_, false, static_cast<int>(row)) == 0) {
    ShowSettingsMessage("lDS_TabEditUser_First_User");
    return;
  }
  // A copy, because the reference would dangle if rows_ were reloaded during the question. It also
  // lets the test below notice that the index now means another account.
  const std::string name = record.name;
  const wxString question = ToUi(FormatLangText(LoadLangString("IDS_User_DeleteConfirm"), {name}));
  if (AppMessageBox(question, wxYES_NO | wxNO_DEFAULT | wxCENTRE) != wxYES) return;
  // The session may have locked (and the rows been reloaded) while the
  // question waited.
  if (!AdministratorNow() || static_cast<size_t>(row) >= rows_.size() || rows_[static_cast<size_t>(row)].name != name) {
    return;
  }
  // Removed from both sides, so the rows after it move up by one in the list and in rows_ alike.
  list_->DeleteItem(row);
  rows_.erase(rows_.begin() + row);
  selection_->SelectAfterDelete(row);
  SaveUsers(-1);
}
