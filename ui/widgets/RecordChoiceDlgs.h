// Two small modal choice dialogs, run on the opener's stack and read after
// they end with OK: CBackupPasswordDlg (template 414, ui/widgets/BackupPasswordDlg.h)
// asks whether an enciphered record file is deciphered (with its record
// password) before it is saved, or saved unchanged; CDecryptLogfileDlg
// (template 184) asks whether a recorder's log is exported enciphered or
// plain (the encipher value goes to NET_DVR_GetLogFile). The explorer's
// downloads and Save As ask the first.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "ui/widgets/BackupPasswordDlg.h"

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
