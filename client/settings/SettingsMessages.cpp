#include "client/settings/SettingsMessages.h"

#include <wx/textctrl.h>
#include <wx/window.h>

#include "client/settings/UserAccounts.h"
#include "ui/widgets/UiText.h"

void ShowSettingsMessage(const char* key) { AppMessageBox(LangUi(key)); }

void SetCaptions(wxWindow* window, std::initializer_list<Caption> captions) {
  for (const Caption& c : captions) {
    if (wxWindow* control = window->FindWindow(c.id)) control->SetLabel(LangUi(c.key));
  }
}

void SaveOwnPasswordFrom(wxTextCtrl* name, wxTextCtrl* old_password, wxTextCtrl* new_password,
                         wxTextCtrl* confirm, const OwnPasswordKeys& keys) {
  switch (ChangeOwnPassword(ToGbk(name->GetValue()), ToGbk(old_password->GetValue()),
                            ToGbk(new_password->GetValue()), ToGbk(confirm->GetValue()))) {
    case OwnPasswordResult::NameEmpty:
      ShowSettingsMessage(keys.name_empty);
      return;
    case OwnPasswordResult::OldWrong:
      ShowSettingsMessage(keys.old_wrong);
      old_password->SetFocus();
      return;
    case OwnPasswordResult::Mismatch:
      ShowSettingsMessage(keys.mismatch);
      confirm->SetFocus();
      return;
    case OwnPasswordResult::TooLong:
      ShowSettingsMessage("IDS_User_TextTooLong");
      new_password->SetFocus();
      return;
    case OwnPasswordResult::NotStored:
      ShowSettingsMessage(keys.not_stored);
      return;
    case OwnPasswordResult::Changed:
      break;
  }
  ShowSettingsMessage(keys.changed);
  for (wxTextCtrl* edit : {old_password, new_password, confirm}) edit->ChangeValue(wxEmptyString);
}
