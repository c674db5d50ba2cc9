// CDecryptLogfileDlg (template 184): the modal choice whether a recorder's
// log is exported enciphered or plain (the encipher value goes to
// NET_DVR_GetLogFile). The kit's, so that the client and the explorer show
// the same dialog.
#pragma once

#include <wx/dialog.h>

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
