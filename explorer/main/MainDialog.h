// CMainDialog: the explorer's one main window (template 8000), a modeless
// dialog holding the four play panes over the video area, the calendar's
// place, the row of play controls, the tab control with the file list and
// log pages and the curve chart's place; its features (ExplorerFeature.h)
// add the rest: the download information panel with its switches, the map
// page with the curve chart, the TAX page of one edition.
//
// The commands of the dialog's buttons, lists and check box go through a
// table (AddCommand): the dialog registers its play controls', every
// feature its own.
//
// The play panes are child windows laid over the video area (control 8030),
// so they move with the dialog; PlayPaneLayout places them. Closing the dialog
// only hides it and stops playback: the dialog, its pages and their
// contents stay for the next show while the process runs.
//
// The dialog is set up in its constructor in the order of its steps; a
// one-shot timer (2184, 1 ms) finishes the set-up once the event loop runs:
// the buttons' bitmaps and tips, the lists' items and the pages.
//
// The record source's work that waits on the library (a source's date
// list, a day's search) runs on the dialog's source worker, one step after
// the other in the order asked, never on the user-interface thread:
// meanwhile the busy cursor shows, and the file list page its progress
// (the date list emptied or the list disabled, the status line telling
// that recordings are being found); what the operator asks meanwhile waits
// its turn. Each step's outcome comes back to the user-interface thread,
// which lists it and runs what the caller asked to follow.
// User-interface thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <array>
#include <atomic>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "explorer/backup/FileListDownloads.h"
#include "explorer/core/Edition.h"
#include "explorer/main/CalendarWnd.h"
#include "explorer/main/ExplorerFeature.h"
#include "explorer/main/PlayPaneLayout.h"
#include "explorer/pages/LogDlg.h"
#include "explorer/pages/TabFileListDlg.h"
#include "explorer/play/ClipInfo.h"
#include "explorer/play/ImageDlg.h"
#include "explorer/play/PlayDataLink.h"
#include "explorer/play/PlayState.h"
#include "explorer/source/InquireDirFile.h"
#include "explorer/source/DaySearch.h"
#include "explorer/play/SyncPlayback.h"
#include "explorer/source/RecordSource.h"
#include "ui/widgets/FullScreen.h"
#include "ui/widgets/ImgFrameWnd.h"
#include "ui/core/TypeRegistry.h"
#include "ui/core/UiWorker.h"
#include "ui/widgets/UiText.h"

class CBmpButton;
class CFileCheckDlg;
class CXPTabCtrl;
class wxCheckBox;
class wxChoice;
class wxImageList;

class CMainDialog : public wxDialog,
                    public PlayPaneHost,
                    public FileListOwner,
                    public LogPageOwner,
                    public CalendarHost,
                    private PlayPaneLayout::Windows {
 public:
  static constexpr int kTemplate = 8000;
  enum Control {
    kPlay = 8004,
    kStop = 8006,
    kTabs = 8007,
    kCalendar = 8010,
    kCurvePlace = 8011,
    kStep = 8014,
    kFullScreen = 8015,
    kSnap = 8016,
    kVideoList = 8019,
    kAudioList = 8020,
    kSpeedList = 8021,
    kPlayLabel = 8022,  // 8022 to 8029: the captions of the play controls
    kVideoArea = 8030,
    kPanelTree = 8031,
    kPanelList = 8032,
    kPanelCaption = 8033,
    kDownloadInfo = 8034,
    kTimeDiagram = 8035,
    kSaveAs = 8036,
    kSpeedDiagram = 8037,
    kSaveAsLabel = 8038,
    kMarkBox = 8048,
  };
  static constexpr int kSelectionFrame = 300;  // 301 to 304: the panes' frames
  static constexpr int kSetUpTimer = 2184;
  static constexpr int kProgressTimer = 10;
  // The dialog's client size as built.
  static constexpr int kClientWidth = 1020;
  static constexpr int kClientHeight = 676;
  // Pages of the tab control (templates).
  static constexpr int kFileListPage = CTabFileListDlg::kTemplate;
  static constexpr int kLogPage = 134;

  // borderless: laid over a host (folder mode) instead of a captioned
  // window of its own; the features, in the order of their steps.
  CMainDialog(bool borderless, ExplorerFeatures features);
  ~CMainDialog() override;

  // ---- For the features ---------------------------------------------------
  // The command of a button, list or check box of the dialog (its id): a
  // later handler for the same id replaces the earlier one; an id without
  // one goes on as if the dialog had no table.
  void AddCommand(int id, std::function<void()> handler);
  // A control of the dialog, scaled when the dialog is resized; returned.
  wxWindow* KeepControl(wxWindow* control);
  // No longer scaled (the control is going).
  void ForgetControl(wxWindow* control);
  // What a feature provides for the others, by type (ui/core/TypeRegistry.h).
  template <class T>
  void Provide(T* object) {
    registry_.Provide(object);
  }
  template <class T>
  T* Find() const {
    return registry_.Find<T>();
  }
  const ExplorerEdition& Edition() const { return edition_; }
  // Null until the set-up has finished.
  CXPTabCtrl* Tabs() const { return tabs_; }

  // Hides the dialog and its panes and stops playback (also
  // MIRKETDLL_UnInit).
  void OnClose();
  void ArrangePlayWindows(int count);
  void SelectPane(int index);
  void TogglePane(int index);
  void ShowFrames();
  // An entry of the operation log (8-bit texts).
  void WriteOperLog(const std::string& text, const std::string& recorder) override;
  // The record source's days in the file-list page's date list (the
  // argument changes nothing): a step of the source work.
  void LoadDateList(int refill) override;
  // Offers an open-file dialog; the chosen recording's folder becomes the
  // source.
  void OpenSingleFile();

  // ---- Playback of the four windows --------------------------------------
  // Each window's found clips and play list (window 0 to 3).
  ClipList& FoundClips(int window) { return found_clips_[static_cast<size_t>(window)]; }
  ClipList& PlayList(int window) { return play_lists_[static_cast<size_t>(window)]; }
  // Every window's play list from its found clips: all of them, or only
  // the alarm clips (type 1) when alarm_only.
  void FillPlayLists(bool alarm_only);
  // Arms playback; every sender of a play time arms before it sends, a
  // stop disarms.
  void ArmPlayback() { armed_ = true; }
  bool Armed() const { return armed_; }
  // Plays every window at time t (local seconds since 1970). While
  // playback is not armed, t is only kept as the play-start day.
  void PlayAtTime(std::time_t t);
  std::time_t PlayTime() const { return play_time_; }
  std::time_t PlayStartDay() const { return play_start_day_; }
  // The shared play time moved on: the calendar follows it.
  void ShowPlayTime(std::time_t t);
  // Text data of a played frame, on the UI thread: the GPS sentences and
  // the G-sensor lines, to every feature.
  void OnGpsData(int window, const std::string& text);
  void OnGsensorData(int window, const std::string& text);
  // A snapshot just saved, shown in the snapshot preview.
  void ShowSnapshot(const std::string& path);

  // ---- The day's search, the calendar (main/RecordSearch.cpp) -----------
  // Searches the day selected in the file list page's date list: every
  // window's found clips, the page's list, the calendar's day. Mode 0
  // lists every recording; mode 1 lists only the file to play
  // (OpenSingleFile) and plays it. The library is asked on the source
  // worker; `done` gets, on the user-interface thread, 1 when no day is
  // selected, 3 when mode 1 found and started its file, else 0. Only a
  // step of the source work calls it.
  void SearchRecordFiles(int mode, std::function<void(int)> done);
  // A step of the source work runs or waits.
  bool SourceWorkRunning() const { return source_step_running_ || !source_steps_.empty(); }
  int SearchCount() const { return search_count_; }
  std::time_t DayTime() const { return day_time_; }
  bool AlarmOnly() const { return alarm_only_; }
  // Playback stopped by the operator (Stop), or by a day without
  // recordings chosen on the calendar.
  bool Stopped() const { return stopped_; }
  void SetStopped(bool stopped) { stopped_ = stopped; }
  // The playback's one-second progress timer on or off.
  void SetPlayProgressTimer(bool on) override { EnableProgressTimer(on); }
  CCalendarWnd* Calendar() const { return calendar_; }
  const DaySearch& DayResults() const { return *day_search_; }
  // ---- Play controls and synchronised playback (MainDialogPlay.cpp,
  // PlayControls.cpp) -------------------------------------------------------
  // The calendar's chosen date (the calendar sets it): the day that Play
  // and every group start take as the play-start day.
  void SetChosenDate(int year, int month, int day) { chosen_date_ = {year, month, day}; }
  // The play controls' commands (8004, 8006, 8014, 8015, 8016, 8036 and the
  // selection changes of 8019 to 8021).
  void OnPlayButton();
  void OnStopButton();
  void OnStepButton();
  void OnFullScreenButton();
  void OnSnapButton();
  void OnSaveAs();
  void OnVideoSelect();
  void OnAudioSelect();
  void OnSpeedSelect();
  void StopAllWindows();
  void ApplySpeed();
  void EnableProgressTimer(bool on);
  // The password step before a window's clip is opened: 1 to open it with
  // the filled option, 0 not to.
  int CheckRecordPassword(const CurrentFileRecord& record, PlayBackOption& option);
  // The progress timer's tick (timer 10, every second).
  void OnProgressTick();
  bool PlayNextClips();
  bool IsAllPlayEnd();
  void OnAddFilePlay(int window);
  const PlayWindowState& WindowState(int window) const { return play_states_[static_cast<size_t>(window)]; }
  bool Paused() const { return paused_; }
  int AppliedSpeed() const { return applied_speed_; }
  bool InFullScreen() const { return full_screen_; }
  // The last snapshot: the vehicle text of its clip's name, its BMP and
  // JPEG files and its time.
  struct Snapshot {
    std::string vehicle;
    std::string bmp;
    std::string jpeg;
    std::time_t time = 0;
  };
  const Snapshot& LastSnapshot() const { return last_snapshot_; }
  // A Save As copies or deciphers on its worker.
  bool SavingAs() const { return save_as_running_; }
  void LeaveFullScreen();

  PlayPaneLayout& Panes() { return layout_; }
  CImageDlg* Pane(int index) const { return panes_[static_cast<size_t>(index)]; }
  // Null until the set-up has finished.
  CTabFileListDlg* FileListPage() const { return file_list_; }
  RecordSource& Source() { return source_; }
  bool SetUpDone() const { return set_up_done_; }

  // The page's downloads, copies and backups (a feature provides them);
  // null until the set-up has finished.
  CFileListDownloads* Downloads() const { return Find<CFileListDownloads>(); }

  // FileListOwner.
  std::string RecorderCardDrive() const override { return card_drive_; }
  void RepaintPanes() override;
  void SetLogPaths(const std::string& path1, const std::string& path2) override;

  // The log page, the file check dialog (made hidden with the dialog) and
  // the folder scanner; the pages are null until the set-up has finished.
  CLogDlg* LogPage() const { return log_page_; }
  CFileCheckDlg* FileCheckDialog() const { return check_dialog_; }
  CInquireDirFile& FolderScanner() { return scanner_; }
  // LogPageOwner.
  int32_t SourceLogin() const override { return source_.Handle(); }
  bool SelectSourceDay(const std::string& day) override;
  void PlayFromLog(std::time_t t) override;
  void SearchSelectedDay(bool refill, std::function<void()> then = {}) override;
  void StopAndShowWholeDay() override;
  void SetAlarmOnly(bool on) override { alarm_only_ = on; }
  void ChooseDay(std::time_t day_start) override;
  void PlayFromFileList(std::time_t t, bool reset_windows) override;
  const FileFindRecord* ResultOfRow(uint32_t value) const override { return day_search_->ResultOf(value); }
  const ClipList& WindowFoundClips(int window) const override { return found_clips_[static_cast<size_t>(window)]; }
  void RunDownloadCommand(int command) override;
  void CheckRecordFile(const std::string& path) override;
  void SaveRoute(const std::string& path) override;
  void ExportAllRoutes() override;

  // CalendarHost.
  bool CalendarSetUpDone() const override { return set_up_done_; }
  bool CalendarStopped() const override { return stopped_; }
  void SetCalendarStopped(bool stopped) override { stopped_ = stopped; }
  int CalendarSearchCount() const override { return search_count_; }
  std::vector<std::string> RecordDays() const override;
  bool SearchRecordDay(const std::string& day) override;
  const ClipList& WindowClips(int window) const override { return found_clips_[static_cast<size_t>(window)]; }
  void ClearWindowClips() override;
  int RecordTypeFilter() const override { return alarm_only_ ? 1 : 0; }
  void SetChosenDay(std::time_t day_start) override;
  void SetPlayStartDay(std::time_t day_start) override { play_start_day_ = day_start; }
  std::time_t ChosenDayStart() const override { return day_time_; }
  std::time_t CalendarPlayStartDay() const override { return play_start_day_; }
  void ResetPlayWindows() override { ResetPlayStates(play_states_); }
  void FillWindowPlayLists(bool alarm_only) override { FillPlayLists(alarm_only); }
  void PlayEveryWindowAt(std::time_t t) override;
  const ClipInfoInDisk* PlayingClip() const override;

  // PlayPaneHost.
  void OnPaneClick(int index) override;
  void OnPaneDoubleClick(wxWindow* pane, int index) override;
  void OnPaneRect(int index) override;
  int32_t PlayHandle(int index) const override { return play_handles_[static_cast<size_t>(index)]; }
  bool MarkBoxOn() const override { return mark_on_; }
  wxSize VideoSize() const override { return video_size_; }
  const MarkSet& WindowMarks(int index) const override { return marks_[static_cast<size_t>(index)]; }

 private:
  // PlayPaneLayout::Windows.
  void MovePane(int index, const PaneBox& box) override;
  void ShowPane(int index, bool show) override;
  bool PaneShown(int index) const override;
  PaneBox PaneRect(int index) const override;
  void ShowPaneFrame(int index, const PaneBox* box) override;
  void ShowSelectionFrame(const PaneBox* box) override;
  void SelectVideoItem(int item) override;
  void WriteWindowCount(int count) override;
  void ShowDialog() override;

  void CreateControls();
  void BindPlayControls();
  void OpenWindows();
  void OpenWindow(int w);
  void ShowPauseAppearance(bool pause);
  void EnablePlayControls(bool on);
  // The playback has played out: the controls as after Stop.
  void EndOfPlayback();
  void FillVideoList(int count);
  void ConnectWindowAudio(int w);
  std::string WindowClipPath(int w) const;
  void OnPlayText(int32_t handle, const std::string& text);
  void UpdateFollowedWindow();
  bool GrabScreen(const std::string& bmp_path);
  void FinishSetUp();
  void SetUpPages();
  void OnTabChanged(int selection);
  void StopPlayback();
  void OnMarkBox();
  void OnSize(wxSizeEvent& event);
  PaneBox VideoAreaBox() const;
  void OnCommand(wxCommandEvent& event);
  // The source work (RecordSearch.cpp): a step gets the call that ends it,
  // made once its outcome is shown; the next step starts then.
  using SourceStep = std::function<void(std::function<void()> finished)>;
  void QueueSourceStep(SourceStep step);
  void RunSourceSteps();
  // Runs the job on the source worker, the busy cursor shown until `done`
  // (user-interface thread).
  template <class R>
  void RunSourceJob(std::function<R()> job, std::function<void(R)> done);
  // Mode 1 over the date list from its entry `index` on, until a day holds
  // the file to play.
  void SearchDaysForSingleFile(int index, std::function<void()> finished);
  // The search's outcome listed (steps 8 to 12); the call's result.
  int ShowSearch(int mode, const SearchDay& day, const DaySearchRequest& request, DaySearchOutcome outcome);

  ExplorerEdition edition_;
  PlayPaneLayout layout_;
  std::array<CImageDlg*, kPlayPaneCount> panes_{};
  std::array<CImgFrameWnd, kPlayPaneCount> pane_frames_;
  CImgFrameWnd selection_frame_;
  // The controls the dialog scales when it is resized (not the panes and
  // frames, which the layout places).
  std::vector<wxWindow*> controls_;
  std::array<CBmpButton*, 6> buttons_{};
  wxChoice* video_list_ = nullptr;
  wxChoice* audio_list_ = nullptr;
  wxChoice* speed_list_ = nullptr;
  wxCheckBox* mark_box_ = nullptr;
  CXPTabCtrl* tabs_ = nullptr;
  CTabFileListDlg* file_list_ = nullptr;
  CLogDlg* log_page_ = nullptr;
  CFileCheckDlg* check_dialog_ = nullptr;
  CInquireDirFile scanner_{edition_.tessan};
  wxTimer set_up_timer_;
  bool initialised_ = false;
  bool set_up_done_ = false;
  wxSize reference_size_;

  std::string computer_;
  std::string card_drive_;    // the recorder cards' drive
  std::string scanner_root_;  // where the folder scanner looks: that drive, or SDFile/Record in Marrowby
  RecordSource source_;
  std::mutex play_start_lock_;  // held while playbacks are opened and stopped
  std::time_t now_ = 0;
  std::array<PlayWindowState, kPlayPaneCount> play_states_{};
  std::array<ClipList, kPlayPaneCount> found_clips_;
  std::array<ClipList, kPlayPaneCount> play_lists_;
  bool armed_ = false;
  std::time_t play_time_ = 0;
  std::time_t play_start_day_ = 0;
  std::array<int, kPlayPaneCount> window_channel_{0, 1, 2, 3};
  std::array<int32_t, kPlayPaneCount> play_handles_{};
  std::array<std::string, kPlayPaneCount> current_files_;
  std::array<MarkSet, kPlayPaneCount> marks_{};
  // The day's search and the calendar.
  CCalendarWnd* calendar_ = nullptr;
  // The results the lists point into, and a second set of arrays the next
  // search fills on the worker (the two change places when it ends).
  std::shared_ptr<DaySearch> day_search_ = std::make_shared<DaySearch>();
  std::shared_ptr<DaySearch> spare_search_ = std::make_shared<DaySearch>();
  int search_count_ = 0;
  std::time_t day_time_ = 0;
  // Play controls and synchronised playback.
  std::array<CurrentFileRecord, kPlayPaneCount> current_records_{};
  std::array<PlayBackOption, kPlayPaneCount> options_{};
  std::array<uint8_t, kPlayPaneCount> header_channels_{};
  std::array<bool, kPlayPaneCount> refused_{};  // the password step refused the window's clip
  std::array<int, 3> chosen_date_{0, 0, 0};
  bool alarm_only_ = false;
  bool speed_apply_ = false;
  bool paused_ = false;
  bool stopped_ = true;
  int requested_speed_ = 0;
  int applied_speed_ = 0;
  int audio_selection_ = 1;
  int video_selection_ = 0;
  bool composite_ = false;
  bool snap_mode_ = false;
  bool full_screen_ = false;
  FullScreenPlacement full_screen_place_;
  std::vector<wxWindow*> hidden_for_full_screen_;
  bool progress_timer_on_ = false;
  // A tick runs, or the password prompt is up: the timer's ticks meanwhile
  // (also inside the prompt's modal loop) do nothing.
  bool busy_ = false;
  wxTimer progress_timer_;
  std::unique_ptr<PlayDataLink> play_data_;
  Snapshot last_snapshot_;
  // Save As: its worker, and whether the dialog still takes its result.
  std::thread save_as_worker_;
  std::shared_ptr<std::atomic<bool>> save_as_alive_ = std::make_shared<std::atomic<bool>>(true);
  bool save_as_running_ = false;
  bool mark_on_ = false;
  wxSize video_size_{720, 576};

  // The features, what they provide and the commands' table.
  TypeRegistry registry_;
  std::map<int, std::function<void()>> commands_;
  ExplorerFeatures features_;

  // The source work: the steps waiting, whether one runs, the busy cursor
  // while its job runs, and the worker (last: dropped first).
  std::deque<SourceStep> source_steps_;
  bool source_step_running_ = false;
  bool in_source_steps_ = false;
  std::optional<wxBusyCursor> source_busy_;
  UiWorker source_worker_{AppUiPoster()};
};
