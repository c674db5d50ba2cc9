/*
 * Asks for a record's password in a modal dialog and packs it into a fixed field.
 * AskRecordPassword runs the dialog and takes over what OnOk stored; PackRecordPassword then
 * checks the length in bytes.
 */
#include "ui/widgets/PlayPasswordDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstring>

#include "ui/widgets/UiText.h"

// Any template number but kExplorerTemplate is treated as kClientTemplate.
CPlayPasswordDlg::CPlayPasswordDlg(wxWindow* parent, int template_id, const RecordPasswordMemory* memory)
    : wxDialog(parent, template_id == kExplorerTemplate ? kExplorerTemplate : kClientTemplate,
               wxString::FromUTF8("提示")) {
  const bool explorer = template_id == kExplorerTemplate;
  auto* body = new wxBoxSizer(wxVERTICAL);
  body->Add(new wxStaticText(this, kIdPrompt,
                             wxString::FromUTF8(explorer ? "该文件为加密播放文件,请输入密码：" : "该文件为加密文件,请输入密码：")),
            0, wxBOTTOM, 8);
  password_edit_ = new wxTextCtrl(this, kIdPassword, wxEmptyString, wxDefaultPosition, wxSize(200, -1), wxTE_PASSWORD);
  // This limits characters, not bytes: a Chinese character takes two bytes in GBK, so a text that
  // fits here can still be refused by PackRecordPassword.
  password_edit_->SetMaxLength(kPasswordBytes);
  body->Add(password_edit_, 0, wxEXPAND | wxBOTTOM, 8);
  remember_box_ = new wxCheckBox(this, kIdRemember, wxString::FromUTF8("记住密码"));
  body->Add(remember_box_, 0, wxBOTTOM, 4);
  auto* ok = new wxButton(this, wxID_OK, wxString::FromUTF8("确定"));
  ok->SetDefault();
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(body, 1, wxEXPAND | wxALL, 12);
  top->Add(ok, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizer(top);

  // Initialisation: the box takes the library's remember flag, the
  // controls the members, then the template's texts.
  if (memory != nullptr) remember_ = memory->remember ? 1 : 0;
  password_edit_->SetValue(FromGbk(password_));
  remember_box_->SetValue(remember_ != 0);
  TranslateDialog(this, GetId());
  // The size is taken after TranslateDialog, so that it fits the final texts.
  top->SetSizeHints(this);
  Centre();
  password_edit_->SetFocus();

  // No Cancel button: Escape cancels (wx would take OK for it otherwise),
  // as the close box does.
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && IsModal()) {
      EndModal(wxID_CANCEL);
      return;
    }
    // Other keys have to pass on, or nothing could be typed.
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    if (IsModal()) EndModal(wxID_CANCEL);
  });
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
}

// The members are filled before EndModal, since the caller reads them once ShowModal returns.
void CPlayPasswordDlg::OnOk() {
  password_ = ToGbk(password_edit_->GetValue());
  remember_ = remember_box_->GetValue() ? 1 : 0;
  EndModal(wxID_OK);
}

// Cancelling leaves memory untouched, both password and flag.
bool AskRecordPassword(wxWindow* parent, int template_id, RecordPasswordMemory& memory) {
  CPlayPasswordDlg prompt(parent, template_id, &memory);
  if (prompt.ShowModal() != wxID_OK) return false;
  memory.password = prompt.Password();
  memory.remember = prompt.Remember();
  return true;
}

bool PackRecordPassword(const std::string& password, uint8_t (&field)[CPlayPasswordDlg::kPasswordBytes]) {
  // Clearing first pads a short password with zeros and leaves the field all zero when a long one
  // is refused. A password that fills the field has no closing zero.
  std::memset(field, 0, sizeof field);
  if (password.size() > sizeof field) return false;
  std::memcpy(field, password.data(), password.size());
  return true;
}
