#include "client/settings/ModifyPasswdDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "client/settings/SettingsMessages.h"
#include "client/settings/UserAccounts.h"
#include "client/shell/Accounts.h"
#include "client/shell/AppValues.h"
#include "client/shell/FormGrid.h"
#include "ui/widgets/UiText.h"

CModifyPasswdDlg::CModifyPasswdDlg(wxWindow* parent) : wxDialog(parent, kTemplate, "Change password") {
  auto* box = new wxStaticBoxSizer(new wxStaticBox(this, kIdUserBox, "User"), wxVERTICAL);
  wxStaticBox* frame = box->GetStaticBox();
  FormGrid form(frame, {.gap = wxSize(8, 8)});
  const auto add_row = [&](int label_id, const char* label, wxTextCtrl*& edit, int edit_id, long style) {
    form.Label(label, label_id);
    edit = form.Fill(new wxTextCtrl(frame, edit_id, wxEmptyString, wxDefaultPosition, wxSize(180, -1), style));
  };
  add_row(kIdLoginNameLabel, "Login name", login_name_, kIdLoginName, 0);
  add_row(kIdOldLabel, "Old password", old_, kIdOld, wxTE_PASSWORD);
  add_row(kIdNewLabel, "New password", new_, kIdNew, wxTE_PASSWORD);
  add_row(kIdConfirmLabel, "Confirm password", confirm_, kIdConfirm, wxTE_PASSWORD);
  box->Add(form.Grid(), 0, wxEXPAND | wxALL, 8);
  box->Add(new wxButton(frame, kIdSave, "Save"), 0, wxALIGN_RIGHT | wxALL, 8);
  login_name_->Enable(false);
  for (wxTextCtrl* edit : {old_, new_, confirm_}) edit->SetMaxLength(kAccountPasswordMax);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(box, 1, wxEXPAND | wxALL, 12);
  SetSizer(top);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  SetCaptions(this, {{kIdUserBox, "lDS_ModPw_User"},
                     {kIdLoginNameLabel, "lDS_ModPw_Login_Name"},
                     {kIdOldLabel, "lDS_ModPw_Old_Pass"},
                     {kIdNewLabel, "lDS_ModPw_New_Pass"},
                     {kIdConfirmLabel, "lDS_ModPw_Confirm_Pass"},
                     {kIdSave, "lDS_ModPw_Save"}});
  SetTitle(LangUi("IDS_ModPw_ModPw"));
  ShowOperator();
  top->SetSizeHints(this);
  Centre();
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveOwnPassword(); }, kIdSave);
}

void CModifyPasswdDlg::ShowOperator() {
  login_name_->ChangeValue(FromGbk(Shell().operator_name));
  for (wxTextCtrl* edit : {old_, new_, confirm_}) edit->ChangeValue(wxEmptyString);
}

void CModifyPasswdDlg::SaveOwnPassword() {
  SaveOwnPasswordFrom(login_name_, old_, new_, confirm_,
                      {"lDS_ModPw_User_Empty", "lDS_ModPw_Orig_PassInvalid", "lDS_ModPw_Pass_Disaccord",
                       "lDS_ModPw_UserSet_Fail", "lDS_ModPw_UserSet_OK"});
}
