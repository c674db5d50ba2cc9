/*
 * Asks, while the session is locked, whether to leave or log in again, and carries out the answer
 * on the main window. Pane actions and tab changes both test Shell().session_locked and end up in
 * RunSessionLockPrompt.
 */
#include "client/shell/ExitMessageBoxDlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "client/shell/AppValues.h"
#include "client/shell/MainMenu.h"
#include "ui/widgets/TabSheet.h"
#include "ui/widgets/UiText.h"

CExitMessageBoxDlg::CExitMessageBoxDlg() : wxDialog(AppMainWindow(), kTemplate, AppMessageCaption()) {
  auto* text = new wxStaticText(this, kIdText, "Login timeout, exit or login?");
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(text, 1, wxEXPAND);
  wxSizer* top = LayOutWithOkCancel(this, body, 16);
  TranslateDialog(this, kTemplate);
  // After a log-out (not the idle time) the prompt says so.
  if (Shell().locked_by_logout) {
    text->SetLabel(ToUi(FormatLangText(LoadLangString("IDS_User_LogoutOK"), {Shell().operator_name})));
  }
  // Sized only now, so that the log-out text set above fits.
  top->SetSizeHints(this);
  Centre();
}

void RunSessionLockPrompt() {
  int answer = wxID_CANCEL;
  {
    // The block destroys the dialog, a child of the main window, before that window is closed or
    // sent a command.
    CExitMessageBoxDlg prompt;
    answer = prompt.ShowModal();
  }
  wxWindow* frame = AppMainWindow();
  if (frame == nullptr) return;
  if (answer == wxID_OK) {
    // The forced close cannot be vetoed.
    frame->Close(true);
    return;
  }
  // The frame's log-out / log-in-again command.
  wxCommandEvent login(wxEVT_MENU, MenuItemId(kCmdToggleLogin));
  login.SetEventObject(frame);
  frame->GetEventHandler()->ProcessEvent(login);
}

bool PromptIfSessionLocked() {
  if (Shell().session_locked == 0) return false;
  RunSessionLockPrompt();
  return true;
}

void UseSessionLockRule(CXPTabCtrl& tabs) {
  tabs.SetPageChangeGuard([&tabs] {
    if (Shell().session_locked == 0) return true;
    tabs.CallAfter([] { RunSessionLockPrompt(); });
    return false;
  });
}
