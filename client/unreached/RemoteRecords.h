// The remote file list's and the remote playback's rules without windows:
// the day's search condition, the texts of a found record's row, where a
// download goes, the download worker with what it asks of the
// user-interface thread, the download progress tick, and the played-time
// texts. The windows are CFileListDlg (FileListDlg.h) and CRemotePlayDlg
// (RemotePlayDlg.h).
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "solbrin/NetDvr.h"
#include "ui/core/DownloadTasks.h"

// ---- Search -------------------------------------------------------------------------

// The file type of alarm records (the first digit of their names; normal
// records have 1).
inline constexpr int kAlarmFileType = 2;
// The day's condition, from 00:00:00 to 23:59:59 of the day: type 0 every
// record, 1 alarm records only.
FileFindCond DaySearchCond(int year, int month, int day, int type);
// The dates of a login's recordings as the date search lists them (at most
// 100 asks), "%d-%02d-%02d" each; nullopt when the date search cannot be
// made.
std::optional<std::vector<std::string>> ListRecordDays(int32_t login);
// Reads "%04d-%02d-%02d"; false when the text is not such a date.
bool ParseDayText(std::string_view text, int* year, int* month, int* day);
// Every record of the day search (at most kRemoteResultsMax).
inline constexpr size_t kRemoteResultsMax = 1024;
std::vector<FileFindRecord> SearchDay(int32_t login, int year, int month, int day, int type);

// The five cells of a record's row (8-bit): bus number, channel, start and
// stop time of day, size "%0.1f M".
std::vector<std::string> RemoteFileRowTexts(const FileFindRecord& record);
std::string RemoteFileSizeText(uint32_t size);
// A record's channel (1-based, from the lowest bit of its channel mask; 0
// without one) and its kind for the task tables (1 an alarm record, else 0).
int RecordChannel(const FileFindRecord& record);
int RecordAlarmType(const FileFindRecord& record);
// The bus number text of a record (up to 32 bytes, up to its first NUL).
std::string RecordBusNumber(const FileFindRecord& record);

// The file name of a record path: after its last backslash (or slash).
std::string RecordFileName(std::string_view path);

// ---- Downloads ----------------------------------------------------------------------

// Where a record goes: <root>/SDFile/Record/<YYYYMMDD of its start>/<name>,
// with "_d.avi" in place of everything from the name's last "." when the
// download deciphers.
struct DownloadTarget {
  std::string folder;
  std::string path;
};
DownloadTarget RemoteDownloadTarget(const std::string& backup_root, const FileFindRecord& record, bool decipher);

// The process-wide decipher choice of downloads: 0 at start, set by the
// save-choice dialog and never reset.
int RemoteDecipherChoice();
void SetRemoteDecipherChoice(int choice);

// The save-choice dialog's answer.
struct SaveChoiceAnswer {
  int decipher = 0;
  std::string password;  // as typed (8-bit)
};

// What the download worker asks of the user-interface thread; called on the
// worker's thread. The password question waits for the answer; the others
// hand their work over and return.
class RemoteDownloadUi {
 public:
  virtual ~RemoteDownloadUi() = default;
  // The save-choice dialog; nullopt when cancelled (or the worker is
  // stopped while it waits).
  virtual std::optional<SaveChoiceAnswer> AskBackupPassword(std::stop_token stop) = 0;
  // An OK message box with the language text of the key.
  virtual void ShowMessage(const char* key) = 0;
  // The bottom pane's download page: its tab, the group selected and
  // listed.
  virtual void ShowDownloadGroup(int group) = 0;
  // An operation-log entry (kind 0) for the recorder (8-bit texts).
  virtual void WriteLog(const std::string& recorder, const std::string& text) = 0;
  // Waits the time unless the worker is stopped first; false when stopped.
  virtual bool Pause(int milliseconds, std::stop_token stop) = 0;
};

// One download command: the recorder and the selected records (copies, in
// row order), and the backup root.
struct RemoteDownloadJob {
  int32_t login = 0;
  std::string bus_name;  // the recorder's bus number (8-bit)
  std::string backup_root;
  std::vector<FileFindRecord> records;
};

// The download worker: for each record the log entry, the header check, the
// record password (asked once per run, for the first protected record),
// the task entry, the fetch's start and the download page, then 500 ms.
void RunRemoteDownload(const RemoteDownloadJob& job, RemoteDownloadUi& ui, DownloadTaskTables& tables,
                       std::stop_token stop);

// What the progress tick changes of the download page.
class DownloadProgressView {
 public:
  virtual ~DownloadProgressView() = default;
  // 0 none, 1 in progress, 2 completed.
  virtual int ListMode() const = 0;
  // Lists the group (without selecting it in the tree).
  virtual void FillList(int group) = 0;
  // Selects the group in the tree and lists it.
  virtual void ShowGroup(int group) = 0;
  // The progress column of the listed task with the table index (nothing
  // when it is not listed), and of every row.
  virtual void SetProgressText(int index, const std::string& text) = 0;
  virtual void SetAllProgressTexts(const std::string& text) = 0;
};

// Timer 9 of the file list (every 200 ms): each in-progress entry with a
// download handle, in table order: a failure stops the fetch and marks the
// task failed (its log entry "IDS_FileList_Download%sFail"); 100 stops it
// and completes the task; above 100 writes "IDS_FileList_Download%sWrong";
// 1 to 100 shows the percentage. `log` writes an operation-log entry.
template <class Log>
void DownloadProgressTick(DownloadTaskTables& tables, DownloadProgressView* view, Log log);

// ---- Playback -----------------------------------------------------------------------

// "%02d:%02d" of the minutes and seconds of a time in milliseconds.
std::string PlayTimeText(int64_t milliseconds);
// The language text of the key with "%s" formatted by the text (8-bit).
std::string LangTextWith(const char* key, std::string_view text);

// ---- Template -----------------------------------------------------------------------

std::string ProgressText(int position);

template <class Log>
void DownloadProgressTick(DownloadTaskTables& tables, DownloadProgressView* view, Log log) {
  for (const IndexedTask& entry : tables.Snapshot(kGroupInProgress)) {
    const DownloadTask& task = entry.task;
    if (task.state != kTaskDownloading || task.downloadHandle == 0) continue;
    const int32_t position = NET_DVR_GetDownloadPos(task.downloadHandle);
    if (position == NET_DVR_DOWNLOAD_FAILED) {
      NET_DVR_StopGetFile(task.downloadHandle);
      tables.Fail(entry.index);
      log(task.busNumber, LangTextWith("IDS_FileList_Download%sFail", task.recordPath));
      if (view != nullptr && view->ListMode() == kGroupInProgress) view->FillList(kGroupInProgress);
      continue;
    }
    if (position <= 0) continue;
    if (position > 100) {
      log(task.busNumber, LangTextWith("IDS_FileList_Download%sWrong", task.recordPath));
      continue;
    }
    if (position == 100) {
      NET_DVR_StopGetFile(task.downloadHandle);
      log(task.busNumber, LangTextWith("IDS_FileList_Download%sSucc", task.recordPath));
      tables.Complete(entry.index);
      if (view != nullptr) {
        if (tables.ActiveCount() > 0) view->FillList(kGroupInProgress);
        else view->ShowGroup(kGroupCompleted);
      }
    }
    if (view == nullptr) continue;
    if (view->ListMode() == kGroupInProgress) view->SetProgressText(entry.index, ProgressText(position));
    else if (view->ListMode() == kGroupCompleted) view->SetAllProgressTexts("100%");
  }
}
