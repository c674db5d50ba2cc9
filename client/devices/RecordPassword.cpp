/*
 * Finds the password for a recording: the remembered one if the file accepts it, else one asked
 * for once. A cancelled prompt or a wrong entry gives nullopt.
 */
#include "client/devices/RecordPassword.h"

#include <wx/defs.h>

#include <cstring>

#include "solbrin/NetDvr.h"
#include "ui/PlayPasswordDlg.h"
#include "ui/UiText.h"

namespace {

// The record password field has 8 bytes: a longer password is cut to them.
bool Fits(const std::string& path, const std::string& password) {
  // The ninth byte stays zero and terminates a full eight-byte password.
  char field[9] = {};
  std::memcpy(field, password.data(), std::min<size_t>(password.size(), 8));
  return NET_DVR_RecordCheckPassword(path.c_str(), field) == 1;
}

}  // namespace

RecordPasswordMemory& ClientRecordPassword() {
  static RecordPasswordMemory memory;
  return memory;
}

std::optional<std::string> RecordPasswordFor(wxWindow* parent, const std::string& path) {
  RecordPasswordMemory& memory = ClientRecordPassword();
  // Checked against each file anew, so a remembered password that does not fit this one leads to
  // the prompt.
  if (memory.remember && Fits(path, memory.password)) return memory.password;
  CPlayPasswordDlg prompt(parent, 175);
  if (prompt.ShowModal() != wxID_OK) return std::nullopt;
  memory.password = prompt.Password();
  memory.remember = prompt.Remember();
  if (!Fits(path, memory.password)) {
    AppMessageBox(LangUi("IDS_Play_Password_Error"), wxOK | wxCENTRE, parent);
    return std::nullopt;
  }
  return memory.password;
}
