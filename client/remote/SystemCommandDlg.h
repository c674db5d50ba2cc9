// CSystemCommandDlg: the send-command dialog (template 191, "Send
// Command"), modal: five command lines, each with its Send button, which
// sends the line's text to the recorder as a system command
// (NET_DVR_SystemCommand; the library sends at most 256 bytes). The result
// is not looked at and nothing is shown, so several lines can be sent one
// after the other; OK and Cancel close the dialog without sending. The
// device tree's command 32812 runs it for the recorder of the menu's item;
// no menu holds that command. The dialog is not translated.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <cstdint>

class CSystemCommandDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 191;
  // Rows 1 to 5: the edit and its Send button.
  static constexpr std::array<int, 5> kIdEdits = {1240, 1241, 1242, 1243, 1244};
  static constexpr std::array<int, 5> kIdSends = {1204, 1207, 1206, 1205, 1208};

  explicit CSystemCommandDlg(wxWindow* parent);

  void SetLoginHandle(int32_t handle) { login_handle_ = handle; }
  int32_t LoginHandle() const { return login_handle_; }

 private:
  void Send(size_t row);

  int32_t login_handle_ = 0;
};
