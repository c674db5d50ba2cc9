// The main dialog's record source and the search of its days: the source
// (a recorder or a record folder) and its date list, the day's search into
// the file list page and the playback's found clips, the source work that
// runs them one after the other off the user-interface thread, and what
// the file list page, the log page and the calendar ask of the record
// source (their owners' interfaces). Where they play from a time, they ask
// the playback's owner (play/PlayGroup.h). User-interface thread only.
#pragma once

#include <wx/utils.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer/main/CalendarWnd.h"
#include "explorer/pages/LogDlg.h"
#include "explorer/pages/TabFileListDlg.h"
#include "explorer/source/DaySearch.h"
#include "explorer/source/InquireDirFile.h"
#include "explorer/source/RecordSource.h"
#include "ui/core/StepQueue.h"

class MainWindow;
class PlayGroup;

class RecordBrowser final : public FileListOwner, public LogPageOwner, public CalendarHost {
 public:
  // window: the main dialog as a window; main: what its parts reach of
  // it; clips_found: a day's search found window 0's clips (or the single
  // file's); day_chosen: the calendar's day (its midnight).
  RecordBrowser(wxWindow& window, MainWindow& main, PlayGroup& group,
                std::function<void(const ClipList&)> clips_found, std::function<void(std::time_t)> day_chosen);

  RecordSource& Source() { return source_; }
  int SearchCount() const { return search_count_; }
  // A step of the source work runs or waits.
  bool Running() const { return work_.Running(); }
  // Offers an open-file dialog; the chosen recording's folder becomes the
  // source, and the recording plays once a day's search has found it.
  void OpenSingleFile();

  // FileListOwner.
  // The record source's days in the file-list page's date list (the
  // argument changes nothing): a step of the source work.
  void LoadDateList(int refill) override;
  std::string RecorderCardDrive() const override { return card_drive_; }
  void RepaintPanes() override;
  void SetLogPaths(const std::string& path1, const std::string& path2) override;
  void SearchSelectedDay(bool refill, std::function<void()> then = {}) override;
  void StopAndShowWholeDay() override;
  void SetAlarmOnly(bool on) override;
  void ChooseDay(std::time_t day_start) override;
  void PlayFromFileList(std::time_t t, bool reset_windows) override;
  const FileFindRecord* ResultOfRow(uint32_t value) const override { return day_search_->ResultOf(value); }
  const ClipList& WindowFoundClips(int window) const override;
  void RunDownloadCommand(int command) override;
  void CheckRecordFile(const std::string& path) override;
  void SaveRoute(const std::string& path) override;
  void ExportAllRoutes() override;

  // LogPageOwner.
  void WriteOperLog(const std::string& text, const std::string& recorder) override;
  int32_t SourceLogin() const override { return source_.Handle(); }
  bool SelectSourceDay(const std::string& day) override;
  void PlayFromLog(std::time_t t) override;

  // CalendarHost.
  bool CalendarSetUpDone() const override;
  int CalendarSearchCount() const override { return search_count_; }
  std::vector<std::string> RecordDays() const override;
  bool SearchRecordDay(const std::string& day) override;
  void SetChosenDay(std::time_t day_start) override;

 private:
  // Searches the day selected in the file list page's date list: every
  // window's found clips, the page's list, the calendar's day. Mode 0
  // lists every recording; mode 1 lists only the file to play
  // (OpenSingleFile) and plays it. The library is asked on the source
  // work's worker; `done` gets, on the user-interface thread, 1 when no day
  // is selected, 3 when mode 1 found and started its file, else 0. Only a
  // step of the source work calls it.
  void SearchRecordFiles(int mode, std::function<void(int)> done);
  // Mode 1 over the date list from its entry `index` on, until a day holds
  // the file to play.
  void SearchDaysForSingleFile(int index, std::function<void()> finished);
  // The search's outcome listed (steps 8 to 12); the call's result.
  int ShowSearch(int mode, const SearchDay& day, const DaySearchRequest& request, DaySearchOutcome outcome);

  wxWindow& window_;
  MainWindow& main_;
  PlayGroup& group_;
  std::function<void(const ClipList&)> clips_found_;
  std::function<void(std::time_t)> day_chosen_;
  std::string card_drive_;    // the recorder cards' drive
  std::string scanner_root_;  // where the folder scanner looks: that drive, or SDFile/Record in Marrowby
  CInquireDirFile scanner_;
  RecordSource source_;
  // The results the lists point into, and a second set of arrays the next
  // search fills on the worker (the two change places when it ends).
  std::shared_ptr<DaySearch> day_search_ = std::make_shared<DaySearch>();
  std::shared_ptr<DaySearch> spare_search_ = std::make_shared<DaySearch>();
  int search_count_ = 0;
  // The source work, the busy cursor while its job runs (last: dropped
  // first).
  std::optional<wxBusyCursor> busy_;
  StepQueue work_;
};
