/*
 * Builds the password form and turns its Save button into one call of ChangeOwnPassword, whose
 * result picks the message and the edit to focus. Texts go from the controls to the account code
 * as GBK bytes, and the operator's name comes from the shell in the same code. The constructor
 * sets plain English captions and leaves the login name empty, so the owner has to call
 * ShowCaptions and ShowOperator afterwards.
 */
#include "client/settings/OwnPasswordForm.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "client/settings/SettingsMessages.h"
#include "client/settings/UserAccounts.h"
#include "client/shell/Accounts.h"
#include "client/shell/AppValues.h"
#include "client/shell/FormGrid.h"
#include "ui/widgets/UiText.h"

OwnPasswordForm::OwnPasswordForm(wxWindow* parent, const Keys& keys) : keys_(keys) {
  sizer_ = new wxStaticBoxSizer(new wxStaticBox(parent, kIdUserBox, "User"), wxVERTICAL);
  wxStaticBox* frame = sizer_->GetStaticBox();
  FormGrid form(frame, {.gap = wxSize(8, 8)});
  // The edit is passed as a reference to the member pointer, so each call also fills the member
  // that Save and ShowOperator use later.
  const auto add_row = [&](int label_id, const char* label, wxTextCtrl*& edit, int edit_id, long style) {
    form.Label(label, label_id);
    edit = form.Fill(new wxTextCtrl(frame, edit_id, wxEmptyString, wxDefaultPosition, wxSize(180, -1), style));
  };
  add_row(kIdLoginNameLabel, "Login name", login_name_, kIdLoginName, 0);
  add_row(kIdOldLabel, "Old password", old_, kIdOld, wxTE_PASSWORD);
  add_row(kIdNewLabel, "New password", new_, kIdNew, wxTE_PASSWORD);
  add_row(kIdConfirmLabel, "Confirm password", confirm_, kIdConfirm, wxTE_PASSWORD);
  sizer_->Add(form.Grid(), 0, wxEXPAND | wxALL, 8);
  sizer_->Add(new wxButton(frame, kIdSave, "Save"), 0, wxALIGN_RIGHT | wxALL, 8);
  login_name_->Enable(false);
  // The edits limit characters while ChangeOwnPassword counts GBK bytes, so a text of two-byte
  // characters can fit here and still come back as TooLong.
  for (wxTextCtrl* edit : {old_, new_, confirm_}) edit->SetMaxLength(kAccountPasswordMax);
  frame->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Save(); }, kIdSave);
}

wxWindow* OwnPasswordForm::Box() const { return sizer_->GetStaticBox(); }

void OwnPasswordForm::ShowCaptions() {
  // FindWindow tests the window itself before its children, so the box's own caption can be set
  // through the same list.
  SetCaptions(Box(), {{kIdUserBox, keys_.box},
                      {kIdLoginNameLabel, keys_.login_name},
                      {kIdOldLabel, keys_.old_password},
                      {kIdNewLabel, keys_.new_password},
                      {kIdConfirmLabel, keys_.confirm},
                      {kIdSave, keys_.save}});
}

void OwnPasswordForm::ShowOperator() {
  login_name_->ChangeValue(FromGbk(Shell().operator_name));
  for (wxTextCtrl* edit : {old_, new_, confirm_}) edit->ChangeValue(wxEmptyString);
}

void OwnPasswordForm::Save() {
  switch (ChangeOwnPassword(ToGbk(login_name_->GetValue()), ToGbk(old_->GetValue()), ToGbk(new_->GetValue()),
                            ToGbk(confirm_->GetValue()))) {
    case OwnPasswordResult::NameEmpty:
      ShowSettingsMessage(keys_.name_empty);
      return;
    case OwnPasswordResult::OldWrong:
      ShowSettingsMessage(keys_.old_wrong);
      old_->SetFocus();
      return;
    case OwnPasswordResult::Mismatch:
      ShowSettingsMessage(keys_.mismatch);
      confirm_->SetFocus();
      return;
    case OwnPasswordResult::TooLong:
      ShowSettingsMessage("IDS_User_TextTooLong");
      new_->SetFocus();
      return;
    case OwnPasswordResult::NotStored:
      ShowSettingsMessage(keys_.not_stored);
      return;
    case OwnPasswordResult::Changed:
      break;
  }
  ShowSettingsMessage(keys_.changed);
  // Reached only after a change; every failure returns above and leaves the typed texts in place.
  for (wxTextCtrl* edit : {old_, new_, confirm_}) edit->ChangeValue(wxEmptyString);
}
