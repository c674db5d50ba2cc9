// The record password prompt: the small modal dialog that asks for the
// password of an encrypted recording before it is played, and the
// remembered password that spares the operator the question for the next
// recordings.
//
// One dialog on two templates: 175, the client's ("该文件为加密文件,请输入
// 密码："), and 177, the explorer's ("该文件为加密播放文件,请输入密码："). Each
// library keeps its own RecordPasswordMemory for the run of the process
// (the client's and the explorer's are not shared). The caller decides when
// to ask and checks the typed password with NET_DVR_RecordCheckPassword.
// User-interface thread only.
#pragma once

#include <wx/dialog.h>

#include <cstdint>
#include <string>

class wxCheckBox;
class wxTextCtrl;

// The remembered record password of one library: the text last typed into
// the prompt (8-bit) and whether it is tried before asking (set at start).
struct RecordPasswordMemory {
  std::string password;
  bool remember = true;
};

class CPlayPasswordDlg : public wxDialog {
 public:
  static constexpr int kClientTemplate = 175;
  static constexpr int kExplorerTemplate = 177;
  enum ControlId {
    kIdPrompt = 1175,
    kIdPassword = 1176,
    kIdRemember = 1113,
  };
  // The record password field of a recording holds 8 bytes.
  static constexpr size_t kPasswordBytes = 8;

  // template_id: kClientTemplate or kExplorerTemplate (any other shows the
  // client's prompt). The check box starts with the memory's remember flag
  // when one is given, else ticked. There is no Cancel button: Escape and
  // the close box cancel.
  CPlayPasswordDlg(wxWindow* parent, int template_id, const RecordPasswordMemory* memory = nullptr);

  // Read after OK: the password as typed (8-bit, code page 936) and the
  // state of the remember box.
  std::string Password() const { return password_; }
  bool Remember() const { return remember_ != 0; }

 private:
  void OnOk();

  wxTextCtrl* password_edit_ = nullptr;
  wxCheckBox* remember_box_ = nullptr;
  std::string password_;
  int32_t remember_ = 1;
};

// Shows the prompt with the memory's remember flag; on OK the memory takes
// the typed password and the state of the remember box. True on OK.
bool AskRecordPassword(wxWindow* parent, int template_id, RecordPasswordMemory& memory);

// The password as a recording's 8-byte password field (zero-padded). A
// password longer than 8 bytes cannot be a recording's: false, with the
// field zeroed, so that it is refused rather than cut to a prefix that
// might match.
bool PackRecordPassword(const std::string& password, uint8_t (&field)[CPlayPasswordDlg::kPasswordBytes]);
