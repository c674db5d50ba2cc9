// CBackupPasswordDlg (template 414): asks whether an enciphered record file
// is deciphered (with its record password) before it is saved, or saved
// unchanged. Modal, run on the opener's stack and read after it ends with
// OK. The client and the explorer both ask it.
#pragma once

#include <wx/dialog.h>

#include <string>

class wxRadioButton;
class wxTextCtrl;

class CBackupPasswordDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 414;
  enum ControlId {
    kIdDecipher = 1091,
    kIdUnchanged = 1092,
    kIdPassword = 1093,
    kIdPrompt = 1094,
    kIdPasswordLabel = 1095,
  };

  explicit CBackupPasswordDlg(wxWindow* parent);

  // Read after OK: 1 to decipher before saving, 0 to save unchanged, and
  // the password as typed (8-bit, code page 936).
  int decipher() const { return decipher_; }
  const std::string& password() const { return password_; }

 private:
  void OnOk();

  int decipher_ = 0;
  std::string password_;
  wxRadioButton* decipher_radio_ = nullptr;
  wxRadioButton* unchanged_radio_ = nullptr;
  wxTextCtrl* password_edit_ = nullptr;
};
