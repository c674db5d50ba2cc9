// The main dialog's download information panel (the running and finished
// downloads below the play panes), its switches to the time diagram
// (calendar and play controls) and the curve diagram, and the file list
// page's downloads, copies and backups with what they need of the dialog.
// Provides the downloads (CFileListDownloads) and itself as their host
// (DownloadsHost).
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "explorer/backup/FileListDownloads.h"
#include "explorer/main/ExplorerFeature.h"

class wxListCtrl;
class wxTreeCtrl;
class wxTreeEvent;

class DownloadPanelFeature : public ExplorerFeature, public DownloadsHost {
 public:
  // The switches (8034, 8035, 8037) and the panel's caption, tree and list,
  // hidden; the switches' commands.
  void CreateControls(CMainDialog& dialog) override;
  // The panel's places, tree and columns; the page's downloads.
  void Start(CMainDialog& dialog) override;

  // The panel shown in the place of the calendar and the play controls ...
  void ShowDownloadPanel() override;
  // ... the calendar and the play controls back ...
  void ShowTimeDiagram();
  // ... or the curve chart with the play controls.
  void ShowCurveDiagram();
  // The panel's list: the running (1) or finished (2) downloads.
  void FillDownloadList(int mode);

  // DownloadsHost.
  int PanelMode() const override { return panel_mode_; }
  void SetProgressText(int row, const std::string& text) override;
  void ShowRunningDownloads() override;
  void ShowFinishedDownloads() override;
  int32_t SourceHandle() const override;
  CalendarDay ChosenDay() const override;
  void WriteOperLog(const std::string& text, const std::string& recorder) override;
  // BackUp.ini's note of a backed-up file (8-bit note).
  bool WriteBackupInfo(const std::string& path, const std::string& note) override;
  std::optional<std::string> AskRecordPassword(wxWindow* parent) override;
  CBurnDVDDlg* BurnDialog() override;

 private:
  // The play buttons, the lists and their captions (8019 to 8029).
  void ShowPlayRow(bool shown);
  // What shows below the play panes: the calendar, the play row, the curve
  // chart, the panel (its caption, tree and list).
  void ShowBelowPanes(bool calendar, bool play_row, bool curve, bool panel);
  void OnPanelTreeSelection(wxTreeEvent& event);
  void OnPanelListActivated();

  CMainDialog* dialog_ = nullptr;
  CBurnDVDDlg* burn_dialog_ = nullptr;
  wxTreeCtrl* panel_tree_ = nullptr;
  wxListCtrl* panel_list_ = nullptr;
  std::array<void*, 3> panel_items_{};  // root, running, finished (wxTreeItemId ids)
  int panel_mode_ = kGroupInProgress;
  std::unique_ptr<CFileListDownloads> downloads_;
};
