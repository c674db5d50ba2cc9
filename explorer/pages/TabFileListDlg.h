// CTabFileListDlg: the explorer's first tab page, where the operator
// chooses what to browse. So far the page holds its source, date and type
// lists and its status line: the source list offers the logged-in
// recorders (recorder mode) or the drives with an editable folder text
// (folder mode), the folder browser opens a folder, and every change of
// source has the owner list the source's days in the date list.
//
// User-interface thread only.
#pragma once

#include <wx/panel.h>
#include <wx/timer.h>

#include <string>

#include "explorer/source/RecordSource.h"

class wxButton;
class wxChoice;
class wxComboBox;
class wxStaticText;

// What the page needs of the main dialog.
class FileListOwner {
 public:
  virtual ~FileListOwner() = default;
  // Lists the days of the source in the page's date list.
  virtual int LoadDateList(int refill) = 0;
  // The drive the recorder cards are mounted on.
  virtual std::string RecorderCardDrive() const = 0;
  virtual void RepaintPanes() = 0;
  // The log page's two log files of the source (folder mode).
  virtual void SetLogPaths(const std::string& path1, const std::string& path2) = 0;
};

class CTabFileListDlg : public wxPanel, public DateListView {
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
  };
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
  wxTimer rescan_timer_;
  bool rescan_ = false;
};
