/*
 * Creates the two remote-record windows, puts them in the pane registry, and stops and withdraws
 * them at close.
 */
#include "client/unreached/RemoteRecordsFeature.h"

#include "client/panes/SidePanes.h"
#include "client/shell/MainFrame.h"
#include "client/shell/PaneRegistry.h"
#include "client/unreached/FileListDlg.h"
#include "client/unreached/RemotePlayDlg.h"
#include "ui/widgets/TabSheet.h"

void RemoteRecordsFeature::CreatePanes(CMainFrame& frame) {
  window_ = new CRemotePlayDlg(&frame);
  Panes().Provide(window_);
  // The pane needs the side pane as its parent, so that one must be registered earlier; otherwise
  // pane_ stays null, which Stop allows for.
  if (CRightDlg* side = Panes().Find<CRightDlg>()) {
    pane_ = new CFileListDlg(side, side->Tabs()->GetClientSize());
    pane_->Hide();
    Panes().Provide(pane_);
  }
}

void RemoteRecordsFeature::Stop() {
  if (pane_ != nullptr) pane_->StopWork();
  if (window_ != nullptr) window_->StopPlayback();
}

void RemoteRecordsFeature::ShutDown() {
  Panes().Withdraw<CFileListDlg>();
  Panes().Withdraw<CRemotePlayDlg>();
}
