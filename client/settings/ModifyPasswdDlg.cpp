/*
 * Puts an OwnPasswordForm in a dialog and hands it this dialog's language keys; the checks, the
 * saving and the messages all happen inside the form.
 */
#include "client/settings/ModifyPasswdDlg.h"

#include <wx/sizer.h>

#include "client/settings/OwnPasswordForm.h"
#include "ui/widgets/UiText.h"

CModifyPasswdDlg::CModifyPasswdDlg(wxWindow* parent) : wxDialog(parent, kTemplate, "Change password") {
  form_ = std::make_unique<OwnPasswordForm>(
      this, OwnPasswordForm::Keys{"lDS_ModPw_User", "lDS_ModPw_Login_Name", "lDS_ModPw_Old_Pass",
                                  "lDS_ModPw_New_Pass", "lDS_ModPw_Confirm_Pass", "lDS_ModPw_Save",
                                  "lDS_ModPw_User_Empty", "lDS_ModPw_Orig_PassInvalid", "lDS_ModPw_Pass_Disaccord",
                                  "lDS_ModPw_UserSet_Fail", "lDS_ModPw_UserSet_OK"});
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(form_->Sizer(), 1, wxEXPAND | wxALL, 12);
  SetSizer(top);

  // Initialisation.
  TranslateDialog(this, kTemplate);
  // Comes after TranslateDialog, which would otherwise set the form's captions its own way.
  form_->ShowCaptions();
  SetTitle(LangUi("IDS_ModPw_ModPw"));
  ShowOperator();
  // Sized last, so that the translated captions count towards the minimum size.
  top->SetSizeHints(this);
  Centre();
}

void CModifyPasswdDlg::ShowOperator() { form_->ShowOperator(); }
