// The remote recordings as a feature of the main frame: the remote
// playback window (CRemotePlayDlg, template 174), made hidden and centred,
// and the remote file list pane (CFileListDlg, 405), made hidden inside the
// side pane without a tab page of its own, so that the playback and the
// file list's calls (PlayRemoteFile) are there for those that reach them
// (the device log viewer, tests) while the operator is offered neither.
// Both are in the pane registry while the frame lives; the close stops the
// pane's download workers and the playback first.
#pragma once

#include "client/shell/ClientFeature.h"

class CFileListDlg;
class CRemotePlayDlg;

class RemoteRecordsFeature final : public ClientFeature {
 public:
  void CreatePanes(CMainFrame& frame) override;
  void Stop() override;
  void ShutDown() override;

 private:
  CRemotePlayDlg* window_ = nullptr;
  CFileListDlg* pane_ = nullptr;
};
