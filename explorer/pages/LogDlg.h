// CLogDlg: the explorer's log page (template 134), the second page of the
// main dialog's tab control. It lists a recorder's event log: beside the
// client (window mode 0) the device log and its backup log of a logged-in
// recorder chosen in its host list, read from the recorder's share; over a
// host (other modes) the two log files of the record source the file-list
// page names, or any log file imported. It filters the entries by date and
// type, exports a recorder's log to a local file, and a double click plays
// the recordings of the entry's day from the entry's time.
//
// The files are read and parsed by a worker thread (a recorder's share may
// be slow and a log long); the lists stay disabled until its result is
// back on the user-interface thread. Everything else runs on that thread.
#pragma once

#include <wx/panel.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "explorer/pages/LogRecords.h"

class CSortListCtrl;
class wxButton;
class wxChoice;
class wxStaticText;

// What the page needs of the main dialog.
class LogPageOwner {
 public:
  virtual ~LogPageOwner() = default;
  virtual void WriteOperLog(const std::string& text, const std::string& recorder) = 0;
  // The record source's login handle (the file-list page's source).
  virtual int32_t SourceLogin() const = 0;
  // Selects every item of the file-list page's date list equal to the day
  // text ("%d-%02d-%02d"); false when none is.
  virtual bool SelectSourceDay(const std::string& day) = 0;
  // Searches the day selected in the file-list page's date list (its
  // plates refilled); `then` runs once the day's recordings are listed.
  virtual void SearchSelectedDay(bool refill, std::function<void()> then) = 0;
  // Makes the play lists from the day's recordings, arms playback and
  // plays every window from t (local seconds).
  virtual void PlayFromLog(std::time_t t) = 0;
};

class CLogDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 134;
  enum Control {
    kList = 1024,
    kTypeList = 1025,
    kDateList = 1026,
    kHostList = 1027,
    kExport = 1035,
    kImport = 1036,
    kStatus = 1038,
    kDateLabel = 1043,
    kTypeLabel = 1044,
    kHostLabel = 1045,
    kGroup = 8058,
  };

  CLogDlg(wxWindow* parent, int id, LogPageOwner* owner);
  ~CLogDlg() override;

  // Run when the log tab is clicked.
  void Activate();
  // The paths the file-list page sets for its source (folder mode).
  void SetLogPaths(const std::string& path1, const std::string& path2);
  const std::string& LogPath1() const { return path1_; }
  const std::string& LogPath2() const { return path2_; }
  // kind 1: log file paths 1 and 2; kind 2: path 1 alone. The records are
  // read by the worker; the page is busy until they are listed.
  void LoadLogFiles(int kind);
  void FilterLog();
  // A text shown in the status line (8-bit language text or plain text).
  void SetStatusText(const wxString& text);

  bool Busy() const { return busy_; }
  const std::vector<ExplorerLogEntry>& Records() const { return records_; }
  int32_t HostHandle() const { return host_handle_; }

  // Commands (also reached by the controls).
  void OnHostChange();
  void OnImport();
  void OnExport();
  void OnListDoubleClick();

 private:
  struct Load;
  void OnLoaded(const std::shared_ptr<Load>& load);
  void StopLoad();
  void EnableLists(bool enable);
  void OnSize(wxSizeEvent& event);

  LogPageOwner* owner_;
  CSortListCtrl* list_ = nullptr;
  wxChoice* hosts_ = nullptr;
  wxChoice* dates_ = nullptr;
  wxChoice* types_ = nullptr;
  wxButton* export_ = nullptr;
  wxButton* import_ = nullptr;
  wxStaticText* status_ = nullptr;

  std::string path1_, path2_;
  std::vector<ExplorerLogEntry> records_;
  std::vector<std::string> date_texts_;
  std::vector<int> type_filters_;
  int type_filter_ = 0;
  int date_selection_ = 0;
  bool busy_ = false;
  int32_t host_handle_ = 0;
  std::string host_vehicle_;
  wxSize reference_size_;

  std::shared_ptr<Load> load_;
  std::thread worker_;
};
