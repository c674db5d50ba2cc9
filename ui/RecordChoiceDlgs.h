// Two small modal choice dialogs, run on the opener's stack and read after
// they end with OK: CBackupPasswordDlg (template 414) asks whether an
// enciphered record file is deciphered (with its record password) before
// it is saved, or saved unchanged; CDecryptLogfileDlg (template 184) asks
// whether a recorder's log is exported enciphered or plain (the encipher
// value goes to NET_DVR_GetLogFile). The explorer's downloads ask the
// first.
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

class CDecryptLogfileDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 184;
  enum ControlId {
    kIdEncipher = 1219,
    kIdPlain = 1220,
    kIdGroup = 1222,
  };

  explicit CDecryptLogfileDlg(wxWindow* parent);

  // Read after OK: 1 to export the log enciphered, 0 plain.
  int encipher() const { return encipher_; }

 private:
  int encipher_ = 1;
};
