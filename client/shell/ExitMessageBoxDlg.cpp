#include "client/shell/ExitMessageBoxDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "client/shell/MainFrame.h"
#include "client/shell/UiText.h"

CExitMessageBoxDlg::CExitMessageBoxDlg() : wxDialog(nullptr, kTemplate, AppMessageCaption()) {
  auto* text = new wxStaticText(this, kIdText, "Login timeout, exit or login?");
  auto* buttons = new wxStdDialogButtonSizer();
  auto* ok = new wxButton(this, wxID_OK, "OK");
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(this, wxID_CANCEL, "Cancel"));
  buttons->Realize();
  ok->SetDefault();
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(text, 1, wxEXPAND | wxALL, 16);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizer(top);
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
