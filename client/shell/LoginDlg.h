// CLoginDlg: the local operator's login dialog (template 129), and the
// login's user interface built on it.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

#include "client/shell/LocalLogin.h"

class wxChoice;
class wxStaticText;
class wxTextCtrl;

class CLoginDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 129;
  enum ControlId {
    kIdName = 1000,
    kIdPassword = 1001,
    kIdLanguage = 1115,
    kIdNameLabel = 1116,
    kIdPasswordLabel = 1117,
    kIdLanguageLabel = 1118,
  };

  // Mode 0 shows the language choice; mode 1 hides it.
  CLoginDlg(wxWindow* parent, int mode);

  // What was typed, once the dialog ended with OK (8-bit, code page 936).
  const std::string& TypedName() const { return name_; }
  const std::string& TypedPassword() const { return password_; }

 private:
  void SelectLanguage();
  void OnLanguage(wxCommandEvent& event);
  void OnNameEnter(wxCommandEvent& event);
  void OnOk(wxCommandEvent& event);

  int mode_;
  wxTextCtrl* name_edit_ = nullptr;
  wxTextCtrl* password_edit_ = nullptr;
  wxChoice* language_ = nullptr;
  wxStaticText* language_label_ = nullptr;
  std::vector<std::string> language_names_;  // UTF-8, in the order of the choice
  std::string name_;
  std::string password_;
};

// The login's user interface on wx: the dialog, message boxes with no
// owner, the single-instance lock and quitting.
class WxLoginUi : public LoginUi {
 public:
  bool RunLoginDialog(int mode, std::string& name, std::string& password) override;
  void ShowMessage(const LangText& text, const std::string& caption) override;
  bool AcquireSingleInstance() override;
  void PostQuit() override;
};
