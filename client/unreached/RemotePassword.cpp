/*
 * Tests the remembered password against the record and prompts once when it is not usable,
 * checking both through Fits.
 */
#include "client/unreached/RemotePassword.h"

#include <wx/defs.h>

#include <algorithm>
#include <iterator>

#include "client/unreached/RecordPassword.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/PlayPasswordDlg.h"
#include "ui/widgets/UiText.h"

namespace {

bool Fits(const std::string& path, const std::string& password) {
  uint8_t field[CPlayPasswordDlg::kPasswordBytes];
  if (!PackRecordPassword(password, field)) return false;
  // One zeroed byte beyond the field keeps a password of the full 8 bytes null-terminated.
  char text[CPlayPasswordDlg::kPasswordBytes + 1] = {};
  std::copy(std::begin(field), std::end(field), text);
  return NET_DVR_RecordCheckPassword(path.c_str(), text) == 1;
}

}  // namespace

std::optional<std::string> RecordPasswordFor(wxWindow* parent, const std::string& path) {
  RecordPasswordMemory& memory = ClientRecordPassword();
  if (memory.remember && Fits(path, memory.password)) return memory.password;
  if (!AskRecordPassword(parent, CPlayPasswordDlg::kClientTemplate, memory)) return std::nullopt;
  // The memory already holds the rejected entry; a later call that finds the remember flag set
  // tries it, then prompts.
  if (!Fits(path, memory.password)) {
    AppMessageBox(LangUi("IDS_Play_Password_Error"), wxOK | wxCENTRE, parent);
    return std::nullopt;
  }
  return memory.password;
}
