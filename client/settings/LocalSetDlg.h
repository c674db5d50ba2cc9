// CLocalSetDlg: the local settings window (template 317), a captioned
// window holding one tab control (CTabSheet, 1156) with the user page
// (left out in the "Marrowby" edition), the operation log page and the
// other-settings page. The main frame makes it once, hidden, after the
// operator's login: making its pages loads the accounts and the client's
// process-wide options. Closing it (its Close button, Escape, the close
// box) only hides it. Selecting the log tab shows all log entries again.
#pragma once

#include <wx/dialog.h>

class CLocalTabLogDlg;
class CLocalTabOtherDlg;
class CLocalTabUserManageDlg;
class CTabSheet;

class CLocalSetDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 317;
  static constexpr int kIdTabs = 1156;
  // Close is the window's Cancel (2).
  static constexpr int kIdClose = wxID_CANCEL;

  explicit CLocalSetDlg(wxWindow* parent);

  CTabSheet* Tabs() const { return tabs_; }
  // Null when the edition has no such page.
  CLocalTabUserManageDlg* UserPage() const { return user_; }
  CLocalTabLogDlg* LogPage() const { return log_; }
  CLocalTabOtherDlg* OtherPage() const { return other_; }

 private:
  CTabSheet* tabs_ = nullptr;
  CLocalTabUserManageDlg* user_ = nullptr;
  CLocalTabLogDlg* log_ = nullptr;
  CLocalTabOtherDlg* other_ = nullptr;
};
