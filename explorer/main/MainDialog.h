// CMainDialog: the explorer's one main window (template 8000), a modeless
// dialog holding the four play panes over the video area, the calendar's
// place, the row of play controls, the tab control with the file list and
// log pages and the curve chart's place; its features (ExplorerFeature.h)
// add the rest: the download information panel with its switches, the map
// page with the curve chart, the TAX page of one edition.
//
// The dialog keeps its layout, controls, features and commands; what they
// drive has owners of its own, which the dialog makes and connects:
// - the playback of the four windows: play/PlayGroup.h, without windows,
//   its library calls on the playback port (play/PlaybackPort.h); the
//   row of play controls and what the playback shows (PlayControls.h);
// - the record source, the days' search and the source work that runs
//   them off the user-interface thread (RecordSearch.h), the owner of the
//   file list and log pages and the calendar's host;
// - the panes with their frames and layout (PaneWindows.h).
// Where the windows play from a time they ask the playback's owner, which
// tells the calendar the play time back.
//
// The commands of the dialog's buttons, lists and check box go through a
// table (AddCommand): the play controls register theirs, every feature its
// own.
//
// The play panes are child windows laid over the video area (control 8030),
// so they move with the dialog; PlayPaneLayout places them. Closing the dialog
// only hides it and stops playback: the dialog, its pages and their
// contents stay for the next show while the process runs.
//
// The dialog is set up in its constructor in the order of its steps; a
// one-shot timer (2184, 1 ms) finishes the set-up once the event loop runs:
// the buttons' bitmaps and tips, the lists' items and the pages.
// User-interface thread only.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "explorer/backup/FileListDownloads.h"
#include "explorer/core/Edition.h"
#include "explorer/main/CalendarWnd.h"
#include "explorer/main/ExplorerFeature.h"
#include "explorer/main/MainWindow.h"
#include "explorer/main/PlayControls.h"
#include "explorer/main/PlayPaneLayout.h"
#include "explorer/pages/LogDlg.h"
#include "explorer/pages/TabFileListDlg.h"
#include "explorer/play/ClipInfo.h"
#include "explorer/play/ImageDlg.h"
#include "explorer/play/PlayDataLink.h"
#include "explorer/play/PlayGroup.h"
#include "explorer/play/PlayState.h"
#include "explorer/play/SyncPlayback.h"
#include "explorer/source/DaySearch.h"
#include "explorer/source/InquireDirFile.h"
#include "explorer/source/RecordSource.h"
#include "ui/core/TypeRegistry.h"
#include "ui/widgets/FullScreen.h"
#include "ui/widgets/UiText.h"

class CBmpButton;
class CFileCheckDlg;
class CXPTabCtrl;
class wxCheckBox;
class wxChoice;
class PaneWindows;
class RecordBrowser;

class CMainDialog : public wxDialog, public MainWindow {
 public:
  static constexpr int kTemplate = 8000;
  // The dialog's client size as built.
  static constexpr int kClientWidth = 1020;
  static constexpr int kClientHeight = 676;
  // Pages of the tab control (templates).
  static constexpr int kFileListPage = CTabFileListDlg::kTemplate;
  static constexpr int kLogPage = 134;
  using Snapshot = PlayControlRow::Snapshot;

  // borderless: laid over a host (folder mode) instead of a captioned
  // window of its own; the features, in the order of their steps.
  CMainDialog(bool borderless, ExplorerFeatures features);
  ~CMainDialog() override;

  // ---- For the features ---------------------------------------------------
  // The command of a button, list or check box of the dialog (its id): a
  // later handler for the same id replaces the earlier one; an id without
  // one goes on as if the dialog had no table.
  void AddCommand(int id, std::function<void()> handler) override;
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
  const ExplorerEdition& Edition() const override { return edition_; }
  // Null until the set-up has finished.
  CXPTabCtrl* Tabs() const { return tabs_; }

  // Hides the dialog and its panes and stops playback (also
  // MIRKETDLL_UnInit).
  void OnClose();
  void ArrangePlayWindows(int count) override;
  // An entry of the operation log (8-bit texts).
  void WriteOperLog(const std::string& text, const std::string& recorder) override;
  // Offers an open-file dialog; the chosen recording's folder becomes the
  // source.
  void OpenSingleFile();
  // Text data of a played frame, on the UI thread: the GPS sentences and
  // the G-sensor lines, to every feature.
  void OnGpsData(int window, const std::string& text) override;
  void OnGsensorData(int window, const std::string& text) override;
  // A snapshot just saved, shown in the snapshot preview.
  void ShowSnapshot(const std::string& path) override;

  // ---- The playback (its owner, PlayGroup) ---------------------------------
  PlayGroup& Group() { return *group_; }
  // WM_PLAYATTIME, the dialog's one play entry: every window plays at t
  // (local seconds since 1970); unarmed, t is only kept as the play-start
  // day. Every sender arms playback first.
  void PlayAtTime(std::time_t t) { group_->PlayAt(t); }
  void ArmPlayback() { group_->Arm(); }
  bool Armed() const { return group_->Armed(); }
  ClipList& FoundClips(int window) { return group_->FoundClips(window); }
  ClipList& PlayList(int window) { return group_->PlayList(window); }
  const PlayWindowState& WindowState(int window) const { return group_->WindowState(window); }
  int32_t PlayHandle(int index) const { return group_->Handle(index); }
  const ClipInfoInDisk* PlayingClip() const { return group_->PlayingClip(); }
  std::time_t PlayTime() const { return group_->PlayTime(); }
  std::time_t PlayStartDay() const { return group_->PlayStartDay(); }
  std::time_t DayTime() const { return group_->ChosenDay(); }
  bool AlarmOnly() const { return group_->AlarmOnly(); }
  // The calendar's chosen date (the calendar sets it): the day that Play
  // and every group start take as the play-start day.
  void SetChosenDate(int year, int month, int day) { group_->SetChosenDate(year, month, day); }
  // Paused on the playback port (the answer of Pause or Step came).
  bool Paused() const { return group_->Paused(); }
  int AppliedSpeed() const { return group_->AppliedSpeed(); }
  // The shared play time moved on: the calendar follows it.
  void ShowPlayTime(std::time_t t) override;

  // ---- The play controls (PlayControls.h) -----------------------------------
  void OnPlayButton() { play_controls_->OnPlay(); }
  void OnStopButton() { play_controls_->OnStop(); }
  void OnSpeedSelect() { play_controls_->OnSpeedSelect(); }
  // Save As of window 0's recording (also MIRKETDLL_SaveAsCurrentFile).
  void OnSaveAs() { play_controls_->OnSaveAs(); }
  const Snapshot& LastSnapshot() const { return play_controls_->LastSnapshot(); }
  // A Save As reads, asks, copies or deciphers.
  bool SavingAs() const { return play_controls_->SavingAs(); }
  bool InFullScreen() const { return full_screen_; }
  void LeaveFullScreen() override;

  // ---- The record source (RecordSearch.h) ------------------------------------
  RecordSource& Source();
  int32_t SourceLogin() const override;
  // A step of the source work runs or waits.
  bool SourceWorkRunning() const;
  int SearchCount() const;

  // ---- Windows ----------------------------------------------------------------
  CCalendarWnd* Calendar() const override { return calendar_; }
  PlayPaneLayout& Panes() override;
  CImageDlg* Pane(int index) const override;
  // The pages are null until the set-up has finished; the file check
  // dialog is made hidden with the dialog.
  CTabFileListDlg* FileListPage() const override { return file_list_; }
  CLogDlg* LogPage() const override { return log_page_; }
  CFileCheckDlg* FileCheckDialog() const override { return check_dialog_; }
  // The page's downloads, copies and backups (a feature provides them);
  // null until the set-up has finished.
  CFileListDownloads* Downloads() const override { return Find<CFileListDownloads>(); }
  bool SetUpDone() const override { return set_up_done_; }

 private:
  void CreateControls();
  void FinishSetUp();
  void SetUpPages();
  void OnSize(wxSizeEvent& event);
  void OnCommand(wxCommandEvent& event);
  void OnFullScreenButton();

  ExplorerEdition edition_;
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
  CCalendarWnd* calendar_ = nullptr;
  wxTimer set_up_timer_;
  bool initialised_ = false;
  bool set_up_done_ = false;
  wxSize reference_size_;
  std::string computer_;
  bool full_screen_ = false;
  // Left full screen, the window not yet back at its size: the screen's
  // size, which may still be reported (a window manager's answers come
  // late), scales nothing, nor does the way back to the former size.
  bool returning_from_full_screen_ = false;
  wxSize full_screen_size_;
  FullScreenPlacement full_screen_place_;
  std::vector<wxWindow*> hidden_for_full_screen_;

  // The features, what they provide and the commands' table.
  TypeRegistry registry_;
  std::map<int, std::function<void()>> commands_;
  ExplorerFeatures features_;

  // The playback: the play data's hand-over, the port its library calls
  // run on, its owner; the play controls; the panes; the record source.
  std::unique_ptr<PlayControlRow> play_controls_;
  std::shared_ptr<PlayDataLink> play_data_;
  std::unique_ptr<PlaybackPort> playback_;
  std::unique_ptr<PlayGroup> group_;
  std::unique_ptr<PaneWindows> panes_;
  std::unique_ptr<RecordBrowser> browser_;
};

// The main dialog's video area (control 8030) in its client coordinates.
PaneBox VideoAreaOf(const wxWindow* dialog);
