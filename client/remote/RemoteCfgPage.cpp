/*
 * Closes a page's Set: a failed send ends without a log entry, a declined restart prompt still
 * writes it, and a confirmed one leaves it to the restart sequence, which calls it last.
 */
#include "client/remote/RemoteCfgPage.h"

#include "client/remote/ResetDVRDlg.h"
#include "client/shell/OperLog.h"
#include "ui/widgets/UiText.h"

void CRemoteCfgPage::EndSet(bool sent, bool needs_restart, IRemoteCfgWindow::Restart restart, const char* log_key) {
  if (!sent) {
    AppMessageBox(LangUi("IDS_SetCFGFail"));
    return;
  }
  auto log = [this, log_key] { LogOperation(window_.RecorderName(), LoadLangString(log_key).Gbk()); };
  if (needs_restart) {
    CResetDVRDlg prompt(this);
    if (prompt.ShowModal() == wxID_OK) {
      window_.RestartRecorder(restart, log);
      return;
    }
  } else {
    AppMessageBox(LangUi("IDS_SetCFGSuccess"));
  }
  log();
}
