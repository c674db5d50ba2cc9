// The session-lock prompt (dialog 1224): while the session is locked, every
// pane action runs it instead of acting. OK closes the client; Cancel logs
// the operator in again. Its text is the template's ("Login timeout, exit
// or login?") after the idle lock, and "IDS_User_LogoutOK" with the
// operator's name after a log-out.
#pragma once

#include <wx/dialog.h>

class CExitMessageBoxDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 1224;
  static constexpr int kIdText = 1225;

  // Over the main window (AppMainWindow), which it stays above.
  CExitMessageBoxDlg();
};

// Runs the prompt modally and then closes the main window (OK) or runs its
// log-out / log-in-again command, 32779 (Cancel).
void RunSessionLockPrompt();
// While the session is locked: runs the prompt and returns true (the pane
// action does not go on).
bool PromptIfSessionLocked();

// The client's rule for its themed tab controls: while the session is
// locked a page change is refused and the prompt runs instead (once the
// refused change is over).
class CXPTabCtrl;
void UseSessionLockRule(CXPTabCtrl& tabs);
