// CTabFileListDlg: the explorer's first tab page, where the operator
// chooses what to browse: the source list offers the logged-in recorders
// (recorder mode) or the drives with an editable folder text (folder
// mode), the folder browser opens a folder, and every change of source has
// the owner list the source's days in the date list and search the day
// chosen. The day's recordings fill the list (1018, a CSortListCtrl whose
// rows' values name the search's results); a click shows a clip's backup
// note, a double click or the menu's Play plays every window from the
// row's start, and the go-to-time controls play from a date and time. Two
// editions (Tessan, RudEZEzoduv) filter the search by unit (bus number).
//
// User-interface thread only.
#pragma once

#include <wx/colour.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "explorer/backup/FileListDownloads.h"
#include "explorer/source/RecordSource.h"
#include "solbrin/NetDvr.h"

class CSortListCtrl;
class wxButton;
class wxChoice;
class wxComboBox;
class wxDatePickerCtrl;
class wxMenu;
class wxStaticText;
class wxTimePickerCtrl;
struct ClipInfoInDisk;

// What the page needs of the main dialog.
class FileListOwner {
 public:
  virtual ~FileListOwner() = default;
  // Lists the days of the source in the page's date list. The owner's
  // source work lists the days and searches them in the order asked, on
  // its worker, the page's status line telling so meanwhile.
  virtual void LoadDateList(int refill) = 0;
  // The drive the recorder cards are mounted on.
  virtual std::string RecorderCardDrive() const = 0;
  virtual void RepaintPanes() = 0;
  // The log page's two log files of the source (folder mode).
  virtual void SetLogPaths(const std::string& path1, const std::string& path2) = 0;
  // Searches the day selected in the date list, the refill flag set or
  // cleared first (SearchRecordFiles in search mode); `then` runs once the
  // day's recordings are listed.
  virtual void SearchSelectedDay(bool refill, std::function<void()> then = {}) = 0;
  // Playback stopped and the calendar back to its 24-hour view (a folder
  // chosen in the browser).
  virtual void StopAndShowWholeDay() = 0;
  // Only alarm recordings are played and drawn (the type list's second
  // entry).
  virtual void SetAlarmOnly(bool on) = 0;
  // The day chosen in the date list: the dialog's chosen day and the
  // calendar's.
  virtual void ChooseDay(std::time_t day_start) = 0;
  // Plays every window from t: the play lists filled from the found clips,
  // playback armed. reset_windows: the go-to-time search (the windows'
  // play states reset) rather than a row of the list (the progress timer
  // stopped).
  virtual void PlayFromFileList(std::time_t t, bool reset_windows) = 0;
  // The search's result behind a row's value; null for none.
  virtual const FileFindRecord* ResultOfRow(uint32_t value) const = 0;
  virtual const std::vector<ClipInfoInDisk>& WindowFoundClips(int window) const = 0;
  // The list menu's Download (32790) and Burn (32785), and the copy button
  // (1082).
  virtual void RunDownloadCommand(int command) = 0;
  // The list menu's Check (32784): the check dialog over a recording.
  virtual void CheckRecordFile(const std::string& path) = 0;
  // The list menu's Save GPS data (32773): one recording's route, with a
  // Save dialog; button 8053: every found clip's route, automatic.
  virtual void SaveRoute(const std::string& path) = 0;
  virtual void ExportAllRoutes() = 0;
};

class CTabFileListDlg : public wxPanel, public DateListView, public FileListRowsView {
 public:
  static constexpr int kTemplate = 133;
  enum Control {
    kSourceGroup = 1039,
    kSourceLabel = 1040,
    kSourceList = 1021,
    kBrowse = 1068,
    kDateLabel = 1041,
    kDateList = 1020,
    kTypeLabel = 1043,
    kTypeList = 1022,
    kStatus = 8018,
    kList = 1018,
    kUnitLabel = 1044,
    kUnitList = 1023,
    kGoGroup = 1042,
    kGoDate = 1028,
    kGoTime = 1029,
    kGoUnitList = 1024,
    kGoToTime = 1030,
    kGoDateLabel = 8039,
    kGoTimeLabel = 8040,
    kGoUnitLabel = 8041,
    kClipNote = 1033,
    kCopyButton = 1082,
    kExportAllGps = 8053,
  };
  // The list's menu (resource 253).
  enum Command { kMenuPlay = 32791, kMenuDownload = 32790, kMenuCheck = 32784, kMenuBurn = 32785,
                 kMenuSaveGps = 32773, kMenuRefresh = 32771 };
  static constexpr int kRescanTimer = 0x80000;
  static constexpr int kRescanFirstMs = 100;

  CTabFileListDlg(wxWindow* parent, int id, FileListOwner* owner);
  ~CTabFileListDlg() override;

  // The source list, made afresh: the logged-in recorders, or the drives
  // with the remembered folder; then the days of the source.
  void FillSourceCombo();
  // Recorder mode, the explorer shown again: the logged-in recorders of the
  // list read just now, item 0 selected.
  void ListLoggedInRecorders();
  // Set once the page is made: each new show in recorder mode fills the
  // source list again (StartRescan).
  bool RescanOnShow() const { return rescan_; }
  void StartRescan(int delay_ms);
  // The folder browser; a chosen folder becomes the source.
  void BrowseRecordFolder();
  // The source list's text (UI) and the text put there.
  wxString SourceValue() const;
  void SetSourceValue(const wxString& text);

  // DateListView.
  bool HasSources() const override;
  std::string SourceText() const override;
  void ClearDates() override;
  void AddDate(const std::string& text) override;
  int DateCount() const override;
  void SelectDate(int index) override;
  void ShowStatus(const char* key) override;

  // ---- The day's recordings (TabFileListRows.cpp) ---------------------------
  CSortListCtrl* List() const { return list_; }
  // The date list's selected text ("" for none) and the type's index.
  std::string SelectedDateText() const;
  int TypeIndex() const;
  // Every item of the date list.
  std::vector<std::string> DateTexts() const;
  // Selects the day's item; false when the list does not hold it.
  bool SelectDateText(const std::string& text);
  void SetStatusText(const wxString& text);
  // The go-to-time date shows the chosen day (local fields).
  void ShowChosenDay(int year, int month, int day);
  // The plate (unit) lists: made afresh with these plates (8-bit), the
  // first selected; and the plate selected (8-bit).
  void SetPlates(const std::vector<std::string>& plates);
  std::string SelectedPlate() const;
  // FileListRowsView (the downloads' view of the list).
  std::vector<int> SelectedRows() const override;
  bool RowRecord(int row, FileFindRecord* record) const override;
  std::string RowText(int row, int column) const override;
  int MarkedRow() const override { return static_cast<int>(MarkedListRow()); }
  void SelectRow(int row) override;
  std::string DateText() const override { return SelectedDateText(); }

  // The menu entries the list's menu holds in this edition.
  std::vector<int> MenuCommands() const;

  void OnDateChange();
  void OnTypeChange();
  void OnRefresh();
  void OnListClick();
  void OnListDoubleClick();
  void OnPlay();
  void OnGoToTime();

 private:
  void CreateListControls();
  void ScaleControls();
  void OnListRightClick();
  // The marked row (the focused row when selected, else the first
  // selected), -1 for none.
  long MarkedListRow() const;
  // The local start of a row's result, -1 for none.
  std::time_t RowStart(long row) const;
  void PlayRow(long row);
  void Message(const wxString& text);
  void OnCheckFile();
  void OnSaveGps();
  // The marked row's recording; empty without a marked row.
  std::string MarkedRowPath() const;
 public:
  // The playback marks the rows of the recordings its windows play: the
  // rows of these recordings get the playing background
  // (kPlayingRowColour), every other row loses it. The marks are the rows'
  // colours only: what the operator selected, and the row marked for the
  // menu's commands, stay as they are, so the list's commands act on the
  // rows the operator chose.
  static inline const wxColour kPlayingRowColour{175, 200, 235};
  void MarkPlayingRows(const std::vector<std::string>& paths);

 private:
  void OnSourceChange();
  void OnSourceDropDown();
  // Folder mode: the drives, the last fixed or removable one selected
  // (the recorder card's drive where it is among them).
  void ListDrives(bool prefer_card);
  void RememberFolder(const std::string& folder);
  // The log page's paths: dvr.log and dvrbak.log in the folder.
  void SetLogFolder(const std::string& folder);

  FileListOwner* owner_;
  wxComboBox* source_ = nullptr;
  wxButton* browse_ = nullptr;
  wxChoice* dates_ = nullptr;
  wxChoice* types_ = nullptr;
  wxStaticText* status_ = nullptr;
  CSortListCtrl* list_ = nullptr;
  wxComboBox* units_ = nullptr;
  wxComboBox* go_units_ = nullptr;
  wxDatePickerCtrl* go_date_ = nullptr;
  wxTimePickerCtrl* go_time_ = nullptr;
  wxStaticText* clip_note_ = nullptr;
  wxSize scale_from_;  // the size the controls were last placed for
  wxTimer rescan_timer_;
  bool rescan_ = false;
};
