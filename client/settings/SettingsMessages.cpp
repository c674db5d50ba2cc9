#include "client/settings/SettingsMessages.h"

#include <wx/textctrl.h>
#include <wx/window.h>

#include <string>

#include "client/settings/UserAccounts.h"
#include "ui/UiText.h"

void ShowSettingsMessage(const char* key) { AppMessageBox(LangUi(key)); }

void SetCaptions(wxWindow* window, std::initializer_list<Caption> captions) {
  for (const Caption& c : captions) {
    if (wxWindow* control = window->FindWindow(c.id)) control->SetLabel(LangUi(c.key));
  }
}

void SaveOwnPasswordFrom(wxTextCtrl* name, wxTextCtrl* old_password, wxTextCtrl* new_password,
                         wxTextCtrl* confirm, const char* key_prefix) {
  const auto show = [key_prefix](const char* key) { ShowSettingsMessage((std::string(key_prefix) + key).c_str()); };
  switch (ChangeOwnPassword(ToGbk(name->GetValue()), ToGbk(old_password->GetValue()),
                            ToGbk(new_password->GetValue()), ToGbk(confirm->GetValue()))) {
    case OwnPasswordResult::NameEmpty:
      show("User_Empty");
      return;
    case OwnPasswordResult::OldWrong:
      show("Orig_PassInvalid");
      old_password->SetFocus();
      return;
    case OwnPasswordResult::Mismatch:
      show("Pass_Disaccord");
      confirm->SetFocus();
      return;
    case OwnPasswordResult::TooLong:
      ShowSettingsMessage("IDS_User_TextTooLong");
      new_password->SetFocus();
      return;
    case OwnPasswordResult::NotStored:
      show("UserSet_Fail");
      return;
    case OwnPasswordResult::Changed:
      break;
  }
  show("UserSet_OK");
  for (wxTextCtrl* edit : {old_password, new_password, confirm}) edit->ChangeValue(wxEmptyString);
}
