#include "ui/widgets/BackupPasswordDlg.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/widgets/UiText.h"

CBackupPasswordDlg::CBackupPasswordDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, wxString::FromUTF8("提示")) {
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(new wxStaticText(this, kIdPrompt, wxString::FromUTF8("该文件为加密文件,请选择备份方式:")), 0,
            wxBOTTOM, 8);
  auto* choices = new wxBoxSizer(wxHORIZONTAL);
  // The two group boxes frame the two choices; the buttons are the
  // dialog's own children (siblings of the boxes), so they form one group.
  auto* first = new wxStaticBoxSizer(wxVERTICAL, this);
  auto* second = new wxStaticBoxSizer(wxVERTICAL, this);
  decipher_radio_ = new wxRadioButton(this, kIdDecipher, wxString::FromUTF8("解密后保存"), wxDefaultPosition,
                                      wxDefaultSize, wxRB_GROUP);
  unchanged_radio_ = new wxRadioButton(this, kIdUnchanged, wxString::FromUTF8("不解密保存"));
  first->Add(decipher_radio_, 0, wxALL, 6);
  first->Add(new wxStaticText(this, kIdPasswordLabel, wxString::FromUTF8("请输入解密密码:")), 0, wxLEFT | wxRIGHT, 6);
  password_edit_ = new wxTextCtrl(this, kIdPassword, wxEmptyString, wxDefaultPosition, wxSize(160, -1),
                                  wxTE_PASSWORD);
  first->Add(password_edit_, 0, wxALL, 6);
  second->Add(unchanged_radio_, 0, wxALL, 6);
  choices->Add(first, 1, wxEXPAND | wxRIGHT, 8);
  choices->Add(second, 1, wxEXPAND);
  body->Add(choices, 1, wxEXPAND);
  wxSizer* top = LayOutWithOkCancel(this, body, 12);
  if (wxWindow* button = FindWindow(wxID_OK)) button->SetLabel(wxString::FromUTF8("确定"));
  if (wxWindow* button = FindWindow(wxID_CANCEL)) button->SetLabel(wxString::FromUTF8("取消"));
  // The password label and edit are shown (the decipher choice asks for
  // the password and OK waits for it) and enabled by the decipher choice.
  password_edit_->Enable(false);

  // Initialisation.
  decipher_ = 0;
  TranslateDialog(this, kTemplate);
  unchanged_radio_->SetValue(true);
  decipher_radio_->SetValue(false);
  top->SetSizeHints(this);
  Centre();

  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    decipher_ = 1;
    password_edit_->Enable(true);
  }, kIdDecipher);
  Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
    decipher_ = 0;
    password_edit_->Enable(false);
  }, kIdUnchanged);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

void CBackupPasswordDlg::OnOk() {
  password_ = ToGbk(password_edit_->GetValue());
  if (decipher_radio_->GetValue() && password_.empty()) {
    password_edit_->SetFocus();
    return;
  }
  EndModal(wxID_OK);
}
