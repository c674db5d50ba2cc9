// The download, copy and backup commands of the file list page and their
// background work: CFileListDownloads holds the page's tables of running
// and finished downloads (ExplorerDownloads), its timers 9 (download poll,
// 200 ms) and 404 (copy by time, 1000 ms), the next-file event, the copy
// dialog, the backup-by-time dialog and the file backup dialog, and runs
// the download runs and clip backup batches on threads of their own. What
// those threads show or ask goes to the user-interface thread by blocking
// hand-offs (UiHandOff), so only that thread touches windows.
//
// The page calls OnDownload (menu 32790), OnCopyButton (button 1082) and
// OnBurn (menu 32785); the page's list is reached through FileListRowsView,
// the main dialog through DownloadsHost.
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "explorer/backup/BackupTimeDlg.h"
#include "explorer/backup/CopyDialogs.h"
#include "explorer/backup/ExplorerDownloads.h"
#include "explorer/backup/SelectBackupDlgs.h"
#include "explorer/backup/UiHandOff.h"

// The file list page's list of recordings.
class FileListRowsView {
 public:
  virtual ~FileListRowsView() = default;
  // The selected rows in list order.
  virtual std::vector<int> SelectedRows() const = 0;
  virtual bool RowRecord(int row, FileFindRecord* record) const = 0;
  // A cell's text (UTF-8).
  virtual std::string RowText(int row, int column) const = 0;
  // The list's marked row (its selection mark), -1 when none.
  virtual int MarkedRow() const = 0;
  virtual void SelectRow(int row) = 0;
  // The date list's text ("%d-%d-%d").
  virtual std::string DateText() const = 0;
};

// What the commands need of the main dialog.
class DownloadsHost : public DownloadPanelView {
 public:
  virtual void ShowDownloadPanel() = 0;
  virtual int32_t SourceHandle() const = 0;
  virtual CalendarDay ChosenDay() const = 0;
  virtual void WriteOperLog(const std::string& text, const std::string& recorder) = 0;
  virtual bool WriteBackupInfo(const std::string& path, const std::string& note) = 0;
  // The record password prompt of the explorer: the typed password, or
  // nullopt when cancelled.
  virtual std::optional<std::string> AskRecordPassword(wxWindow* parent) = 0;
  // The burn dialog the main dialog keeps.
  virtual CBurnDVDDlg* BurnDialog() = 0;
};

// What the download command and the copy button do in an edition.
struct DownloadEdition {
  bool copy_dialog = false;        // Tessan: both open the copy dialog
  bool clip_backup_batch = false;  // Velstad, Rezize_Diz, G-Sensor: downloads go to the backup dialog
  bool copy_by_time = false;       // Redarerodiz: the copy button copies a channel by time
  DownloadLayout layout = DownloadLayout::kHourFolders;
};
DownloadEdition DownloadEditionOf(std::string_view key);

// Column texts "hh:mm:ss": characters 1-2, 4-5 and 7-8 as decimal numbers.
TimeOfDay TimeOfColumn(const std::string& text);
// The date list's text "%d-%d-%d".
CalendarDay DayOfDateText(const std::string& text);

class CFileListDownloads : public wxEvtHandler, public BackupOwner {
 public:
  static constexpr int kPollTimer = 9;
  static constexpr int kPollMs = 200;
  static constexpr int kCopyByTimeTimer = 404;

  // The dialogs are made hidden with the page as parent.
  CFileListDownloads(wxWindow* page, DownloadsHost& host, DownloadCalls calls = {});
  ~CFileListDownloads() override;

  void SetRows(FileListRowsView* rows) { rows_ = rows; }
  void SetEdition(const DownloadEdition& edition) { edition_ = edition; }

  void OnDownload();
  void OnCopyButton();
  void OnBurn();

  // Timers 404 and 9.
  void OnCopyByTimeTimer();
  void OnPollTimer();

  ExplorerDownloads& Downloads() { return downloads_; }
  CFilesToCopyDlg* CopyDialog() const { return copy_dialog_; }
  CBackupTimeDlg* BackupDialog() const { return backup_dialog_; }
  CSelectFileBackupDlg* FileBackupDialog() const { return file_backup_dialog_; }
  // The rows a clip backup batch started with.
  int BatchRows() const { return batch_rows_; }

  // BackupOwner.
  void WriteOperLog(const std::string& text, const std::string& recorder) override;
  bool WriteBackupInfo(const std::string& path, const std::string& note) override;
  CalendarDay ChosenDay() const override;
  std::optional<std::string> AskRecordPassword(wxWindow* parent) override;
  NextFileEvent& NextFile() override { return next_file_; }

 private:
  class RunUi;
  std::vector<ListedRow> SelectedRows() const;
  void ShowCopyDialog();
  void StartDownloadRun();
  void StartClipBackupBatch();
  void CopyByTime();
  void TellCopyByTimeFailed(const std::string& destination);
  void ClipBackupBatch(std::vector<ListedRow> rows, std::string date_text);

  wxWindow* page_;
  DownloadsHost& host_;
  FileListRowsView* rows_ = nullptr;
  DownloadEdition edition_;
  ExplorerDownloads downloads_;
  NextFileEvent next_file_;
  UiHandOff hand_off_;
  std::unique_ptr<RunUi> run_ui_;
  wxTimer poll_timer_;
  wxTimer copy_by_time_timer_;
  CBackupTimeDlg* backup_dialog_ = nullptr;
  CFilesToCopyDlg* copy_dialog_ = nullptr;
  CSelectFileBackupDlg* file_backup_dialog_ = nullptr;
  int batch_rows_ = 0;
  std::vector<std::thread> workers_;
};
