// CBackupTimeDlg (template 146): backs up a clip, or a stretch of it
// between two times of day, from a record folder into the backup folder:
// deciphered when asked (with the record password), converted by ffmpeg
// when asked (FormatConverter.h), noted in the operation log when it
// starts and in BackUp.ini beside the copy once it is complete. The file
// list page's clip backup batch fills it for each selected row and shows
// it; for several rows the batch presses Start itself for each row after
// the first, paced by the page's next-file event.
//
// The temporary files of a backup (the deciphered copy, the copy to
// convert) lie in a staging folder of their own under the backup root, so
// that the final rename stays on one file system; it is removed when the
// backup ends (by the conversion thread when one runs).
//
// A range mode (labels and time pickers 1084 to 1087, a worker that copies
// every clip of the folder scanner's table that overlaps a time window) is
// built, but every caller hides its pickers.
//
// User-interface thread, except the conversion thread (its own files and
// result) and the range worker (which hands its window work over).
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "explorer/backup/BackupPlan.h"
#include "explorer/backup/ExplorerDownloads.h"
#include "explorer/backup/FormatConverter.h"
#include "explorer/backup/UiHandOff.h"
#include "solbrin/NetDvr.h"

class wxButton;
class wxGauge;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;
class wxTimePickerCtrl;

// What the backup dialogs need of the main dialog and the page.
class BackupOwner {
 public:
  virtual ~BackupOwner() = default;
  // An operation-log entry (8-bit texts).
  virtual void WriteOperLog(const std::string& text, const std::string& recorder) = 0;
  // BackUp.ini's note of a backed-up file; false when it cannot be written.
  virtual bool WriteBackupInfo(const std::string& path, const std::string& note) = 0;
  // The main dialog's chosen day.
  virtual CalendarDay ChosenDay() const = 0;
  // The record password prompt: the typed password (8-bit), nullopt when
  // cancelled.
  virtual std::optional<std::string> AskRecordPassword(wxWindow* parent) = 0;
  // The file list page's next-file event.
  virtual NextFileEvent& NextFile() = 0;
};

struct BackupCalls {
  int32_t (*check_password)(const char* path, const char* password) = NET_DVR_RecordCheckPassword;
  int32_t (*decrypt)(const char* source, const char* destination, uint8_t* password, int32_t flag) =
      NET_DVR_DecryptAviFile;
  int32_t (*copy)(const char* source, const char* destination, const CopyAviRange* range) = NET_DVR_CopyAviFile;
  int32_t (*progress)(int32_t handle) = NET_DVR_GetCopyProgress;
  void (*stop)(int32_t handle) = NET_DVR_StopCopyAviFile;
};

// What the file list page hands the dialog for one clip.
struct BackupClip {
  std::string source;          // the clip's file (a file-system path)
  std::string plate;           // vehicle text (8-bit)
  std::string size_text;
  CalendarDay day;             // the clip's date
  TimeOfDay clip_start;        // of the whole clip
  TimeOfDay clip_end;
  bool encrypted = false;
  int format = kFormatNone;    // the stored conversion choice
  bool several = false;        // more than one row: the time fields locked
  int row = 0;
};

// A clip of the folder scanner's table, for the range mode.
struct RangeClip {
  std::string path;
  std::string plate;  // bus-number text (8-bit)
  uint32_t size = 0;
  std::array<int32_t, 6> start{};
  std::array<int32_t, 6> end{};
};

// The parts the clip backup and the range backup (CSelectFileBackupDlg too)
// share: the time edits and the checks.
struct BackupTimeEdits {
  std::array<wxTextCtrl*, 6> edits{};  // 1020 to 1025
  TimeOfDay Start() const;
  TimeOfDay End() const;
  void Show(const TimeOfDay& start, const TimeOfDay& end);
  void Enable(bool on);
};

class CBackupTimeDlg : public wxDialog {
 public:
  static constexpr int kTemplate = 146;
  enum Control {
    kRoot = 1088, kBrowse = 1082,
    kStartHour = 1020, kStartMinute = 1021, kStartSecond = 1022,
    kEndHour = 1023, kEndMinute = 1024, kEndSecond = 1025,
    kDecrypt = 8051, kNoDecrypt = 8052,
    kFormat0 = 8053, kFormat1 = 8054, kFormat2 = 8055,
    kNote = 8056, kProgress = 1006, kStatus = 1089,
    kStart = 1004, kEnd = 1005, kHide = 1007, kClose = 1008,
    kRangeStartLabel = 1084, kRangeEndLabel = 1085, kRangeStart = 1086, kRangeEnd = 1087,
  };
  static constexpr int kTimer = 62787;

  CBackupTimeDlg(wxWindow* parent, BackupOwner& owner, BackupCalls calls = {});
  ~CBackupTimeDlg() override;

  // The batch's inputs for one clip; the dialog is not shown here.
  void Prepare(const BackupClip& clip);
  // The number of rows of a batch.
  void SetSelectedCount(int count) { selected_count_ = count; }
  // The converter program (tests may give another).
  void SetConverter(const std::string& program) { converter_ = program; }
  // The folder scanner's table for the range mode.
  void SetRangeSource(std::function<std::vector<RangeClip>()> source) { range_source_ = std::move(source); }
  void ShowRangeControls(bool show);

  void OnStart();
  void OnEnd();
  void OnCloseDialog();
  void OnTimer();

  // A backup runs: its decipher or its copy (and conversion).
  bool Copying() const { return deciphering_ || timer_.IsRunning(); }
  const std::string& Destination() const { return destination_; }
  const std::string& FinalPath() const { return final_path_; }
  int Format() const { return format_; }

 private:
  void OnDecryptRadio(bool decrypt);
  void OnBrowse();
  void SetStatus(const char* key);
  void SetStatusText(const wxString& text);
  void FinishCopy();
  // Steps 11 to 14: the copy of the clip (or of its deciphered copy).
  void StartCopy();
  void DecipherEnded(int run, bool done);
  // Ends the backup as failed: the status and a message tell why.
  void FailBackup(const wxString& text);
  void RemoveStaging();
  void StartRange();
  void RangeWorker(std::time_t window_start, std::time_t window_end);
  void StartRangeCopy(const RangeClip& clip, int32_t start_ms, int32_t end_ms);

  BackupOwner& owner_;
  BackupCalls calls_;
  std::string converter_ = "ffmpeg";
  wxTextCtrl* root_ = nullptr;
  BackupTimeEdits times_;
  std::array<wxRadioButton*, 2> decrypt_{};
  std::array<wxRadioButton*, 3> formats_{};
  wxTextCtrl* note_ = nullptr;
  wxGauge* progress_ = nullptr;
  wxStaticText* status_ = nullptr;
  wxButton* start_ = nullptr;
  wxButton* end_ = nullptr;
  wxButton* hide_ = nullptr;
  wxStaticText* range_label_ = nullptr;
  wxTimePickerCtrl* range_start_ = nullptr;
  wxTimePickerCtrl* range_end_ = nullptr;
  wxTimer timer_;

  BackupClip clip_;
  int selected_count_ = 0;
  int pending_ = 0;
  int32_t handle_ = -1;
  int format_ = kFormatNone;
  std::string copy_source_;
  std::string destination_;
  std::string temporary_;
  std::string final_path_;
  std::string deciphered_;
  // The note of the running backup and the path it names (empty: none),
  // written once the backup is complete.
  std::string note_path_;
  std::string note_text_;
  std::string staging_;  // this backup's staging folder; empty when none
  BackupRange range_{};

  // The decipher of an encrypted clip, on its worker.
  std::thread decipher_worker_;
  std::shared_ptr<std::atomic<bool>> decipher_alive_ = std::make_shared<std::atomic<bool>>(true);
  bool deciphering_ = false;
  int decipher_run_ = 0;

  // The conversion of the finished copy.
  struct Conversion {
    std::thread thread;
    std::shared_ptr<std::atomic<int>> result;
    std::shared_ptr<std::string> reason;
    std::shared_ptr<std::atomic<pid_t>> pid;
  };
  std::optional<Conversion> conversion_;
  std::vector<Conversion> retired_;  // conversions a later backup left running

  // The range mode.
  std::function<std::vector<RangeClip>()> range_source_;
  NextFileEvent next_clip_;
  std::atomic<int> range_selected_{0};
  std::thread range_worker_;
  UiHandOff hand_off_;
};
