// CFileListDlg: the remote file list pane (template 405). It lists the days
// that hold recordings on a logged-in recorder, searches a day's record
// files (normal or alarm), plays one in the remote playback window
// (CRemotePlayDlg, RemotePlayDlg.h, which calls the pane back through
// IRemotePlayList) and downloads the selected ones into
// SDFile/Record/<day> under the backup root, one worker thread per download
// command, with the tasks in the client's download tables shown on the
// bottom pane's download page (timer 9 follows their progress). Timer 8
// follows the playback's position for the playback window.
//
// The pane is made hidden with the main frame as a child of the side pane,
// never one of its tab pages, so the operator never sees it; its
// initialisation makes it the process-wide file list (Instance()), through
// which the playback window's Play button and the device log viewer call
// PlayRemoteFile. The rules without windows are in RemoteRecords.h.
//
// The day listing and the day's search wait on the recorder: they run on
// the pane's search worker, the pane busy meanwhile (the busy cursor, its
// controls disabled; the status line tells that files are being found),
// and their results come back to the user-interface thread, which lists
// them. A listing or search asked while one runs is not started.
// User-interface thread, except for the search worker and the download
// workers.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/playback/RemotePlayDlg.h"
#include "client/shell/QuietTimer.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/BusyLook.h"
#include "ui/widgets/UiText.h"
#include "ui/core/UiWorker.h"

class CSortListCtrl;
class wxChoice;
class wxDatePickerCtrl;
class wxDateEvent;
class wxMenu;
class wxStaticText;

class CFileListDlg : public wxPanel, public IRemotePlayList {
 public:
  static constexpr int kTemplate = 405;
  enum ControlId {
    kIdList = 1012,
    kIdRecorder = 1013,
    kIdDate = 1014,
    kIdFileType = 1015,
    kIdRecorderLabel = 1017,
    kIdDateLabel = 1018,
    kIdFileTypeLabel = 1019,
    kIdDatePicker = 1141,
    kIdStatus = 1191,
  };
  enum Command {
    kCmdDownload = 32790,
    kCmdPlay = 32791,
    kCmdRefresh = 32798,
  };
  static constexpr int kMenu = 253;
  static constexpr int kTimerPosition = 8;
  static constexpr int kPositionPeriodMs = 1000;
  static constexpr int kProgressPeriodMs = 200;

  // The pane in the side pane's client size.
  CFileListDlg(wxWindow* parent, const wxSize& size);
  ~CFileListDlg() override;

  // The pane last initialised (null when there is none).
  static CFileListDlg* Instance();

  // The recorder combo: every logged-in recorder's key, the first selected
  // and its days listed.
  void FillRecorderCombo();
  // The day's records (type 0 normal, 1 alarm) in the list, once the
  // search worker has them.
  void SearchFiles(int year, int month, int day, int type);
  // A listing of days or a search runs on the search worker.
  bool Searching() const { return search_.Running(); }
  // Plays a record file in the remote playback window, from the start
  // offset (seconds into the file): the header checked, the record
  // password asked for a protected file, the playback started.
  void PlayRemoteFile(const std::string& path, int32_t start_offset) override;

  // The playback's state that timer 8 and the playback window share.
  void StopPositionTimer() override;
  bool TotalTimeKnown() const override { return total_known_; }
  int32_t TotalTime() const override { return total_ms_; }
  void SetTotalTime(int32_t ms) override {
    total_ms_ = ms;
    total_known_ = true;
  }
  bool PlaybackEnded() const override { return ended_; }
  void SetPlaybackEnded(bool ended) override { ended_ = ended; }
  // The record path of the list's selected row ("" without one).
  std::string SelectedRecordPath() const override;

  wxChoice* RecorderCombo() const { return recorder_; }
  wxChoice* DateCombo() const { return date_; }
  wxChoice* FileTypeCombo() const { return file_type_; }
  CSortListCtrl* List() const { return list_; }
  wxStaticText* StatusLine() const { return status_; }
  int32_t LoginHandle() const { return login_; }
  const std::vector<FileFindRecord>& Results() const { return results_; }
  // The close: the timers stopped, the download workers stopped and
  // waited for.
  void StopWork();
  // Download workers that have not ended yet.
  int RunningWorkers() const;

 private:
  void OnRecorderChanged();
  void ListDays(bool with_status);
  void OnDateChanged();
  void OnFileTypeChanged();
  void OnPickerChanged(wxDateEvent& event);
  void OnListRightClick();
  void OnListDoubleClick();
  void OnPlay(bool double_click);
  void OnDownload();
  void OnMenu(int command);
  void OnProgressTick();
  // Runs the job on the search worker, the pane busy until `done` (on the
  // user-interface thread); false (nothing started) while one runs.
  template <class R>
  bool RunSearchJob(std::function<R()> job, std::function<void(R)> done);

  class DownloadUi;
  struct Worker;

  wxStaticText* status_ = nullptr;
  wxStaticText* file_type_label_ = nullptr;
  wxChoice* file_type_ = nullptr;
  wxDatePickerCtrl* picker_ = nullptr;
  wxStaticText* date_label_ = nullptr;
  wxStaticText* recorder_label_ = nullptr;
  wxChoice* date_ = nullptr;
  wxChoice* recorder_ = nullptr;
  CSortListCtrl* list_ = nullptr;
  std::string bus_name_;
  int32_t login_ = 0;
  std::vector<FileFindRecord> results_;
  std::unique_ptr<wxMenu> menu_;
  wxTimer position_timer_;
  // Timer 9: it ticks for the whole run, so it is a quiet one, and a tick
  // with a download in progress asks for the idle pass that brings the
  // lists it changed up to date.
  QuietTimer progress_timer_;
  bool total_known_ = false;
  int32_t total_ms_ = 0;
  bool ended_ = false;
  std::string playing_file_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::optional<BusyLook> busy_;
  UiWorker search_{AppUiPoster()};  // last: dropped first
};
