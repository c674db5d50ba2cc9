// CAboutDlg: the about box (template 100), shown modally.
#pragma once

#include <wx/dialog.h>

class CAboutDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 100;
  enum ControlId { kIdPicture = 1226, kIdVersion = 1182, kIdLibraryVersion = 1183 };

  explicit CAboutDlg(wxWindow* parent);
};
