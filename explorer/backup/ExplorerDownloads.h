// The downloads and copies by time of the explorer's file list page,
// without windows: the tables of running and finished downloads, the
// download run over a snapshot of the selected rows, the copy by time and
// the two progress polls. What the run must show or ask goes through
// DownloadRunUi (on the real page: a blocking hand-off to the user-interface
// thread); the download panel through DownloadPanelView; the device library
// through DownloadCalls (its exports unless a test gives others).
//
// The run happens on a worker thread; the polls and the copy by time on the
// user-interface thread. The tables take their own lock.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "explorer/backup/BackupPlan.h"
#include "solbrin/NetDvr.h"
#include "ui/core/DownloadTasks.h"

// A selected row of the file list, copied on the user-interface thread.
struct ListedRow {
  int row = 0;
  FileFindRecord record{};
  std::vector<std::string> columns;  // the row's texts (UTF-8)
};

struct DownloadCalls {
  int32_t (*record_header)(const char* path, RecordHeaderInfo* info) = NET_DVR_RecordInfoHeader;
  int32_t (*check_password)(const char* path, const char* password) = NET_DVR_RecordCheckPassword;
  int32_t (*get_file)(int32_t login, const char* remote, const char* local, const uint8_t* option) =
      NET_DVR_GetFileByName_V30;
  int32_t (*download_pos)(int32_t handle) = NET_DVR_GetDownloadPos;
  void (*stop_get_file)(int32_t handle) = NET_DVR_StopGetFile;
  int32_t (*copy_by_time)(int32_t login, const char* destination, const CopyByTimeCond* cond) =
      NET_DVR_CopyAviFileByTime;
  int32_t (*copy_by_time_progress)(int32_t handle) = NET_DVR_GetCopyAviFileByTimeProgress;
  void (*stop_copy_by_time)(int32_t handle) = NET_DVR_StopCopyAviFileByTime;
};

// Where downloads go, by edition.
enum class DownloadLayout {
  kHourFolders,  // SDFile/Record/<YYYYMMDDhh>/ under the backup root
  kChosenFile,   // Redarerodiz: a Save dialog proposes the marked row's name
  kFlat,         // Rozeruvozev1: the backup root itself
};

struct BackupPasswordAnswer {
  bool decipher = false;
  std::string password;  // as typed (8-bit)
};

// What a download run shows and asks; every call returns once answered.
class DownloadRunUi {
 public:
  virtual ~DownloadRunUi() = default;
  virtual void Message(const char* key) = 0;
  // The choice of CBackupPasswordDlg; nullopt when cancelled.
  virtual std::optional<BackupPasswordAnswer> AskBackupPassword() = 0;
  // The Save dialog: the path chosen, or empty when cancelled.
  virtual std::string AskSavePath(const std::string& proposed) = 0;
  // The download panel shown; the running downloads selected and listed.
  virtual void ShowDownloadPanel() = 0;
  virtual void ShowRunningDownloads() = 0;
  // True once the run must end (its page is going).
  virtual bool Stopped() const { return false; }
};

// The main dialog's download panel, for the polls (user-interface thread).
class DownloadPanelView {
 public:
  virtual ~DownloadPanelView() = default;
  // 1: the panel lists the running downloads, 2: the finished ones.
  virtual int PanelMode() const = 0;
  virtual void SetProgressText(int row, const std::string& text) = 0;
  virtual void ShowRunningDownloads() = 0;
  virtual void ShowFinishedDownloads() = 0;
};

// The run's 16-byte option record of NET_DVR_GetFileByName_V30.
std::array<uint8_t, 16> DownloadOptionBytes(bool decipher, const std::array<uint8_t, 8>& password);
// The 8-byte record password: the typed text, cut or zero-padded.
std::array<uint8_t, 8> RecordPasswordBytes(const std::string& typed);
// The task a row's download fills.
DownloadTask DownloadTaskOf(const FileFindRecord& record, const std::string& local_path);
// "YYYYMMDDhh" of a record's start.
std::string HourFolderOf(const FileFindRecord& record);

class ExplorerDownloads {
 public:
  explicit ExplorerDownloads(DownloadCalls calls = {}) : calls_(calls) {}

  DownloadTaskTables& Tables() { return tables_; }
  const DownloadTaskTables& Tables() const { return tables_; }

  // One download run over the rows (in list order), from the login handle
  // into the backup root; `marked` is the list's marked row (Redarerodiz).
  void RunDownload(const std::vector<ListedRow>& rows, const FileFindRecord* marked, int32_t login,
                   const std::string& backup_root, DownloadLayout layout, DownloadRunUi& ui);

  // The copy by time of one channel of a day: starts it and keeps its
  // handle. A copy the library does not start (a handle of 0 or below)
  // has failed: its entry is listed, then marked failed, for the page to
  // tell.
  struct CopyByTimeStart {
    int entry = -1;        // the table entry, -1 when none was free
    int32_t handle = 0;    // the library's handle
    bool failed = false;   // the library did not start it
    std::string destination;
  };
  CopyByTimeStart StartCopyByTime(int32_t login, const std::string& backup_root, const CopyByTimeCond& cond,
                                  DownloadRunUi& ui);
  int32_t CopyByTimeHandle() const { return copy_by_time_handle_; }

  // Timer 404: the copy by time's progress into row 0; then the download
  // poll (timer 9). A copy whose progress turns negative has failed: its
  // handle is freed, its entry marked failed, and its destination returned
  // (nullopt otherwise) for the page to tell.
  std::optional<std::string> PollCopyByTime(DownloadPanelView& panel);
  void PollDownloads(DownloadPanelView& panel);

  bool DecryptChoice() const { return decrypt_choice_.load(); }
  void SetDecryptChoice(bool on) { decrypt_choice_ = on; }

 private:
  DownloadCalls calls_;
  DownloadTaskTables tables_;
  std::atomic<bool> decrypt_choice_{false};
  int32_t copy_by_time_handle_ = 0;
  int copy_by_time_entry_ = -1;
  std::string copy_by_time_destination_;
};

// A manual-reset event (created signalled): the file list page's next-file
// event that paces the clip backup batch. Waits end early on Stop.
class NextFileEvent {
 public:
  void Set();
  void Reset();
  // Waits until the event is set or Stop was called: false when stopped.
  bool Wait();
  void Stop();
  bool IsSet() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = true;
  bool stopped_ = false;
};
