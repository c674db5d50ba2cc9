/*
 * Builds the restart prompt in Chinese, then translates it, and takes the size last so that it
 * fits the final texts.
 */
#include "client/remote/ResetDVRDlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ui/widgets/UiText.h"

CResetDVRDlg::CResetDVRDlg(wxWindow* parent) : wxDialog(parent, kTemplate, wxString::FromUTF8("注意")) {
  auto* text = new wxStaticText(this, kIdText, wxString::FromUTF8("需要重启设备参数才能生效，是否需要自动重启?"));
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(text, 1, wxEXPAND);
  wxSizer* top = LayOutWithOkCancel(this, body, 16);
  // LayOutWithOkCancel has made both buttons by now.
  FindWindow(wxID_OK)->SetLabel(wxString::FromUTF8("确定"));
  FindWindow(wxID_CANCEL)->SetLabel(wxString::FromUTF8("取消"));
  // Initialisation.
  TranslateDialog(this, kTemplate);
  top->SetSizeHints(this);
  Centre();
}
