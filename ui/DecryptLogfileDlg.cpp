/*
 * Builds a choice of two radio buttons with the enciphered one preselected and follows it in
 * encipher_ through the radio events, so the result can be read without the controls.
 */
#include "ui/DecryptLogfileDlg.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include "ui/UiText.h"

CDecryptLogfileDlg::CDecryptLogfileDlg(wxWindow* parent) : wxDialog(parent, kTemplate, wxEmptyString) {
  auto* group = new wxStaticBoxSizer(new wxStaticBox(this, kIdGroup, wxEmptyString), wxVERTICAL);
  auto* enciphered = new wxRadioButton(group->GetStaticBox(), kIdEncipher,
                                       wxString::FromUTF8("日志进行加密后进行导出"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP);
  auto* plain = new wxRadioButton(group->GetStaticBox(), kIdPlain, wxString::FromUTF8("日志不加密导出"));
  group->Add(enciphered, 0, wxALL, 6);
  group->Add(plain, 0, wxALL, 6);
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(group, 1, wxEXPAND);
  wxSizer* top = LayOutWithOkCancel(this, body, 12);
  // The second button ("关闭", close) ends the dialog with Cancel.
  if (wxWindow* button = FindWindow(wxID_OK)) button->SetLabel(wxString::FromUTF8("确定"));
  if (wxWindow* button = FindWindow(wxID_CANCEL)) button->SetLabel(wxString::FromUTF8("关闭"));

  // Initialisation.
  enciphered->SetValue(true);
  TranslateDialog(this, kTemplate);
  // After TranslateDialog, so that the box has no caption whatever the translation set.
  group->GetStaticBox()->SetLabel(wxEmptyString);
  // The minimum size depends on the label widths, so it is taken once the texts are final.
  top->SetSizeHints(this);
  Centre();

  // SetValue sends no event; the preselection therefore relies on encipher_ starting at 1.
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { encipher_ = 1; }, kIdEncipher);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { encipher_ = 0; }, kIdPlain);
}
