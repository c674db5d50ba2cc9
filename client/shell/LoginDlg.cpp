/*
 * Builds the login form, applies a language to it and hands the typed name and password to the
 * login procedure. The constructor fills the language list, preselects the wanted entry and
 * translates the dialog; a later choice goes through the same SelectLanguage. The typed texts are
 * copied only on OK, and WxLoginUi reads them after the modal loop has ended.
 */
#include "client/shell/LoginDlg.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/snglinst.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>

#include "client/shell/Accounts.h"
#include "client/shell/Edition.h"
#include "client/shell/FormGrid.h"
#include "client/shell/LanguageChoice.h"
#include "ui/widgets/Icons.h"
#include "ui/widgets/UiText.h"

CLoginDlg::CLoginDlg(wxWindow* parent, int mode) : wxDialog(parent, kTemplate, "Login"), mode_(mode) {
  FormGrid form(this, {.gap = wxSize(8, 8)});
  form.Label("User name:", kIdNameLabel);
  name_edit_ = form.Fill(
      new wxTextCtrl(this, kIdName, wxEmptyString, wxDefaultPosition, wxSize(180, -1), wxTE_PROCESS_ENTER));
  name_edit_->SetMaxLength(kAccountNameMax);
  form.Label("Password:", kIdPasswordLabel);
  password_edit_ =
      form.Fill(new wxTextCtrl(this, kIdPassword, wxEmptyString, wxDefaultPosition, wxSize(180, -1), wxTE_PASSWORD));
  password_edit_->SetMaxLength(kAccountPasswordMax);
  language_label_ = form.Label("Language:", kIdLanguageLabel);
  language_ = form.Fill(new wxChoice(this, kIdLanguage));
  LayOutWithOkCancel(this, form.Grid(), 12);

  // Initialisation.
  language_->Show(mode_ == 0);
  language_label_->Show(mode_ == 0);
  for (const LanguageFile& file : ClientLanguageFiles()) {
    // The names are stored in the order of the list entries, because SelectLanguage uses the
    // selected index to look up the exact name.
    language_names_.push_back(file.name);
    language_->Append(wxString::FromUTF8(file.name));
  }
  // The match ignores case and needs only a prefix: a wanted "eng" selects the first entry
  // beginning with "English". Without a match nothing is selected.
  const wxString wanted = wxString::FromUTF8(WantedClientLanguage()).Lower();
  for (unsigned i = 0; i < language_->GetCount(); ++i) {
    if (language_->GetString(i).Lower().StartsWith(wanted)) {
      language_->SetSelection(static_cast<int>(i));
      break;
    }
  }
  const Edition edition = CurrentEdition();
  SetIcon(AppIcon(edition == Edition::Tessan ? 190 : 128));
  SelectLanguage();
  name_edit_->SetFocus();
  if (edition == Edition::Tessan) SetTitle("TAL-OREN Login");
  GetSizer()->SetSizeHints(this);
  Centre();

  language_->Bind(wxEVT_CHOICE, &CLoginDlg::OnLanguage, this);
  name_edit_->Bind(wxEVT_TEXT_ENTER, &CLoginDlg::OnNameEnter, this);
  Bind(wxEVT_BUTTON, &CLoginDlg::OnOk, this, wxID_OK);
}

void CLoginDlg::SelectLanguage() {
  const int selected = language_->GetSelection();
  // With no selection an empty name is passed, which falls back to the name in Language.ini.
  SelectClientLanguage(selected == wxNOT_FOUND ? std::string() : language_names_[static_cast<size_t>(selected)]);
  TranslateDialog(this, kTemplate);
  // Translated labels differ in length, so the minimum size is computed again after each
  // translation.
  Layout();
  GetSizer()->SetSizeHints(this);
  Refresh();
}

void CLoginDlg::OnLanguage(wxCommandEvent&) { SelectLanguage(); }

// Enter in the name field moves on to the next control.
void CLoginDlg::OnNameEnter(wxCommandEvent&) { name_edit_->Navigate(); }

void CLoginDlg::OnOk(wxCommandEvent&) {
  name_ = ToGbk(name_edit_->GetValue());
  password_ = ToGbk(password_edit_->GetValue());
  EndModal(wxID_OK);
}

bool WxLoginUi::RunLoginDialog(int mode, std::string& name, std::string& password) {
  CLoginDlg dialog(AppMainWindow(), mode);
  if (dialog.ShowModal() != wxID_OK) return false;
  name = dialog.TypedName();
  password = dialog.TypedPassword();
  return true;
}

void WxLoginUi::ShowMessage(const LangText& text, const std::string& caption) {
  wxMessageBox(ToUi(text), wxString::FromUTF8(caption), wxOK | wxCENTRE, nullptr);
}

bool WxLoginUi::AcquireSingleInstance() {
  // Static, because the lock must outlive this object: LogInAgain, for one, uses a WxLoginUi that
  // lives for a single call.
  static std::unique_ptr<wxSingleInstanceChecker> instance;  // held until the process ends
  if (!instance) instance = std::make_unique<wxSingleInstanceChecker>("O_MRA_CLIENT");
  return !instance->IsAnotherRunning();
}

void WxLoginUi::PostQuit() {
  if (wxTheApp != nullptr) wxTheApp->ExitMainLoop();
}
