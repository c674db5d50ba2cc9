// A modeless dialog that the main frame creates hidden for a window the
// client does not have yet (the local settings window, the recorder list
// page, password change, remote playback, upgrade and file check
// dialogs). It has the window's template number as its
// id and an empty body.
#pragma once

#include <wx/dialog.h>

class CPlaceholderDlg : public wxDialog {
 public:
  CPlaceholderDlg(wxWindow* parent, int template_id, const wxString& caption = wxEmptyString)
      : wxDialog(parent, template_id, caption, wxDefaultPosition, wxSize(400, 300)) {
    Centre();
  }
};
