/*
 * Collects a name, a password typed twice and a level, and turns them into an account record once
 * the check accepts them. The constructor fills the form from the edited row or with defaults.
 * OnOk gathers the form, has it judged against the rows, and either shows the refusal or stores
 * the record and ends the dialog. The rows are held by reference, so the caller's vector must
 * outlive the dialog.
 */
#include "client/settings/EditUserDlg.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/settings/SettingsMessages.h"
#include "client/shell/Accounts.h"
#include "client/shell/FormGrid.h"
#include "ui/widgets/UiText.h"

CEditUserDlg::CEditUserDlg(wxWindow* owner, const std::vector<UserRecord>& rows, bool adding, int edited_row,
                           const std::array<wxString, 3>& level_names)
    : wxDialog(owner, kTemplate, "User"), rows_(rows), adding_(adding), edited_row_(edited_row) {
  name_ = new wxTextCtrl(this, kIdName, wxEmptyString, wxDefaultPosition, wxSize(180, -1));
  name_->SetMaxLength(kAccountNameMax);
  password_ = new wxTextCtrl(this, kIdPassword, wxEmptyString, wxDefaultPosition, wxSize(180, -1), wxTE_PASSWORD);
  password_->SetMaxLength(kAccountPasswordMax);
  confirm_ = new wxTextCtrl(this, kIdConfirm, wxEmptyString, wxDefaultPosition, wxSize(180, -1), wxTE_PASSWORD);
  confirm_->SetMaxLength(kAccountPasswordMax);
  level_ = new wxChoice(this, kIdLevel);
  FormGrid form(this, {.gap = wxSize(8, 8)});
  form.Row("User name", name_, kIdNameLabel);
  form.Row("Password", password_, kIdPasswordLabel);
  form.Row("Confirm password", confirm_, kIdConfirmLabel);
  form.Row("Level", level_, kIdLevelLabel);
  LayOutWithOkCancel(this, form.Grid(), 12);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  SetTitle(LangUi(adding_ ? "lDS_EditUser_AddUser" : "lDS_EditUser_ModifyUser"));
  SetCaptions(this, {{kIdNameLabel, "lDS_EditUser_UserName"},
                     {kIdPasswordLabel, "lDS_EditUser_Passwd"},
                     {kIdConfirmLabel, "lDS_EditUser_ConfirmPasswd"},
                     {kIdLevelLabel, "lDS_EditUser_Level"},
                     {wxID_OK, "lDS_EditUser_Ok"},
                     {wxID_CANCEL, "lDS_EditUser_Cancel"}});
  for (const wxString& name : level_names) level_->Append(name);
  // An index outside the rows gives the same starting form as a new account: an empty name and the
  // default level.
  const bool changing = !adding_ && edited_row_ >= 0 && static_cast<size_t>(edited_row_) < rows_.size();
  if (changing) {
    const UserRecord& record = rows_[static_cast<size_t>(edited_row_)];
    // Levels count from 1 and choice entries from 0, so level 3 is entry 2; OnOk adds the 1 back.
    level_->SetSelection(record.level - 1);
    name_->ChangeValue(FromGbk(record.name));
  } else {
    level_->SetSelection(2);
  }
  GetSizer()->SetSizeHints(this);
  CentreOnParent();
  name_->SetFocus();
  Bind(wxEVT_BUTTON, &CEditUserDlg::OnOk, this, wxID_OK);
}

void CEditUserDlg::OnOk(wxCommandEvent&) {
  EditUserForm form;
  form.adding = adding_;
  form.edited_row = edited_row_;
  form.name = ToGbk(name_->GetValue());
  form.password = ToGbk(password_->GetValue());
  form.confirm = ToGbk(confirm_->GetValue());
  // With nothing selected GetSelection gives -1, and the form carries level 0 into the check.
  form.level = level_->GetSelection() + 1;
  if (const auto refused = CheckEditUser(rows_, form)) {
    ShowSettingsMessage(*refused);
    return;  // the dialog stays open
  }
  // Made only from a form that passed the check; until then result_ is a default record.
  result_ = RecordOfForm(rows_, form);
  EndModal(wxID_OK);
}
