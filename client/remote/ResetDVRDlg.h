// CResetDVRDlg: the restart prompt (dialog 177), modal: a change takes
// effect only after the recorder restarts; shall it restart now? OK ends it
// with wxID_OK, Cancel with wxID_CANCEL; the caller restarts only on OK.
#pragma once

#include <wx/dialog.h>

class CResetDVRDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 177;
  static constexpr int kIdText = 1183;

  explicit CResetDVRDlg(wxWindow* parent);
};
