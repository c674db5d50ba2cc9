#include "client/shell/ExitMessageBoxDlg.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "client/shell/AppValues.h"
#include "client/shell/MainFrame.h"
#include "ui/UiText.h"

CExitMessageBoxDlg::CExitMessageBoxDlg() : wxDialog(nullptr, kTemplate, AppMessageCaption()) {
  auto* text = new wxStaticText(this, kIdText, "Login timeout, exit or login?");
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(text, 1, wxEXPAND);
  wxSizer* top = LayOutWithOkCancel(this, body, 16);
  TranslateDialog(this, kTemplate);
  top->SetSizeHints(this);
  Centre();
}

void RunSessionLockPrompt() {
  int answer = wxID_CANCEL;
  {
    CExitMessageBoxDlg prompt;
    answer = prompt.ShowModal();
  }
  auto* frame = dynamic_cast<CMainFrame*>(AppMainWindow());
  if (frame == nullptr) return;
  if (answer == wxID_OK) frame->Close(true);
  else frame->ToggleLogin();
}

bool PromptIfSessionLocked() {
  if (Shell().session_locked == 0) return false;
  RunSessionLockPrompt();
  return true;
}
