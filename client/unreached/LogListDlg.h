// CLogListDlg: the device log viewer (dialog 415), a page of the side pane's
// kind: it reads the event log a logged-in recorder keeps on its share
// (DeviceLog.h), lists its lines with type, time and description, filters
// them by type and by day, exports the recorder's log (plain or enciphered,
// NET_DVR_GetLogFile) and opens the recording made at a line's time.
//
// The side pane of this client adds only its device list page, so nothing
// in the client makes this page; a pane that hosts it calls
// RefreshDeviceList when its tab is clicked.
//
// - RefreshDeviceList (also the list's menu command 32799): does nothing
//   while a load runs; else the recorder list is refilled with the DVR ids
//   of the logged-in nodes, the first chosen and its log loaded.
// - A recorder's log is read off the user-interface thread (a log of many
//   lines never holds up the window); while it is read the page is busy:
//   the status reads "IDS_READING_LOG_FILE" and the recorder, date and type
//   lists and the export button are disabled. Then the lines are listed
//   newest first and the days newest first after "IDS_ALL_DATE".
// - The type and date lists filter the rows (in the order read).
// - Export (operator level 2 refused): the log export choice, a save
//   dialog in <backup root>/SDFile/Log, NET_DVR_GetLogFile, one operation
//   log entry once the choice was confirmed.
// - A double click (operator level 2 refused) looks for the recording that
//   holds the row's time (NET_DVR_FindFileByTime) and plays it from there in
//   the remote playback window, through the remote file list
//   (CFileListDlg::PlayRemoteFile).
// - Enter and Escape are swallowed.
#pragma once

#include <wx/panel.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "client/unreached/DeviceLog.h"

class CSortListCtrl;
class IDeviceList;
class wxButton;
class wxChoice;
class wxMenu;
class wxStaticText;

class CLogListDlg : public wxPanel {
 public:
  static constexpr int kTemplate = 415;
  static constexpr int kMenu = 181;
  static constexpr int kCmdRefresh = 32799;
  enum ControlId {
    kIdList = 1024,
    kIdType = 1025,
    kIdDate = 1026,
    kIdRecorder = 1027,
    kIdExport = 1035,
    kIdImport = 1036,
    kIdDateLabel = 1043,
    kIdTypeLabel = 1044,
    kIdRecorderLabel = 1045,
    kIdGroup = 1184,
    kIdStatus = 1185,
  };

  // `pane_size`: the side pane's client size (W, H), which places the
  // controls.
  CLogListDlg(wxWindow* parent, const wxSize& pane_size, IDeviceList* list);
  ~CLogListDlg() override;

  void RefreshDeviceList();

  bool Busy() const { return busy_; }
  const DeviceLogTable& Table() const { return table_; }
  int TypeFilter() const { return type_filter_; }
  int32_t LoginHandle() const { return login_handle_; }
  const std::string& RecorderName() const { return recorder_name_; }
  const std::string& LogPath() const { return log_path_; }
  const std::string& ImportPath() const { return import_path_; }
  CSortListCtrl* List() const { return list_; }
  wxMenu* Menu() const { return menu_.get(); }
  // The recording the last double click found, and its offset.
  const std::string& FoundPath() const { return found_path_; }
  int32_t FoundOffset() const { return found_offset_; }

  // The export: false when it was refused or the choice not confirmed.
  bool Export();
  // The import button's open dialog, then the current recorder's log again.
  void Import();
  // A double click: the recording of the selection-mark row's time.
  void OpenRecordingOfRow();

 private:
  void OnRecorderChange();
  void LoadDeviceLog();
  void OnLoaded(DeviceLogTable table);
  void FillLogList();
  void EnableControls(bool enable);
  void SetStatus(const wxString& text);
  void ShowMenu();
  // Plays the recording found for a row, from the offset found with it.
  void PlayFoundRecording(const std::string& path, int32_t offset);

  IDeviceList* device_list_;
  std::string import_path_;
  std::string log_path_;
  std::unique_ptr<wxMenu> menu_;
  CSortListCtrl* list_ = nullptr;
  wxChoice* recorder_ = nullptr;
  wxChoice* date_ = nullptr;
  wxChoice* type_ = nullptr;
  wxButton* export_ = nullptr;
  wxStaticText* status_ = nullptr;

  DeviceLogTable table_;
  int type_filter_ = 0;
  int selected_date_ = 0;
  int32_t login_handle_ = 0;
  std::string recorder_name_;
  bool busy_ = false;
  std::string found_path_;
  int32_t found_offset_ = 0;

  // The reader of the current load; its result reaches the page through
  // the user-interface thread while the page lives.
  struct Reader;
  std::shared_ptr<Reader> reader_;
};

// Set once a log page has been made.
bool LogPageReady();
