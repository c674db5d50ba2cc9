// The playback of the four play windows, without windows: the windows'
// found clips and play lists, their play states and handles, the shared
// play time and the play-start day, armed, stopped and paused, the speed
// and the audio choice. One entry plays every window from a time
// (PlayAt); the progress timer's tick, Stop, Pause and Step move it on.
//
// The device library's playback calls go through the playback port
// (PlaybackPort.h), which runs them off the user-interface thread; what
// follows from their results runs in their answers. Every group start and
// stop begins a new generation: an answer of an earlier one changes
// nothing. What the playback shows goes to its host (PlayGroupHost): the
// listeners of the play time, the end and the password, and the windows
// it plays in.
//
// Times are time_t seconds; clips' fields are local dates and times (see
// SyncPlayback.h). User-interface thread only.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "explorer/play/ClipInfo.h"
#include "explorer/play/MarkRects.h"
#include "explorer/play/PlayState.h"
#include "explorer/play/PlaybackPort.h"
#include "explorer/play/SyncPlayback.h"
#include "ui/widgets/PlayPasswordDlg.h"

class PlayDataLink;

// What the playback needs of its windows, and its listeners.
class PlayGroupHost {
 public:
  virtual ~PlayGroupHost() = default;

  // ---- Listeners
  // The play time moved on, or a group starts at it (the calendar's
  // cursor follows).
  virtual void PlayTimeMoved(std::time_t t) = 0;
  // Nothing is left to play: the playback has stopped and disarmed; the
  // controls show what a stop shows.
  virtual void PlaybackEnded() = 0;
  // A recording's password is needed: true when the operator gave one
  // (`memory` holds it and the remember choice), false when cancelled.
  virtual bool PasswordNeeded(RecordPasswordMemory& memory) = 0;
  // The password given was wrong.
  virtual void PasswordRefused() = 0;
  // The play time is not shown until the group tells it again (the
  // calendar's time cursor goes).
  virtual void HideTimeCursor() = 0;

  // ---- The windows
  // The record source's login handle the clips are opened with.
  virtual int32_t SourceLogin() const = 0;
  virtual void ProgressTimer(bool on) = 0;
  // A play time came (Save As becomes usable).
  virtual void PlayAsked() = 0;
  // A group opens: the play controls usable, the Pause face.
  virtual void GroupOpening() = 0;
  // Pause/Play's face: Play while paused, Pause while playing.
  virtual void ShowPaused(bool paused) = 0;
  // The video target of window w's pane.
  virtual uintptr_t PaneTarget(int w) const = 0;
  // Window w's pane (every pane for -1) shows nothing.
  virtual void ClearPane(int w) = 0;
  // A composite recording: pane 0 over the video area, unless it is the
  // one pane shown already.
  virtual void EnlargePaneZero() = 0;
  virtual void SelectPane(int w) = 0;
  // The audio list shows window w's sound as the one heard.
  virtual void HearWindow(int w) = 0;
  // The video list: all windows and `cameras` cameras, the item of what
  // the panes show chosen (a composite recording: all its cameras);
  // `apply`: the choice acted on.
  virtual void FillVideoList(int cameras, bool apply) = 0;
  // The file list's rows of these recordings marked as playing, and no
  // others (none: every mark gone).
  virtual void ShowPlayingRows(const std::vector<std::string>& paths) = 0;
  // A played frame's text data of window w.
  virtual void PlayText(int w, const std::string& text) = 0;
};

// The steps a player of a time asks before the windows play from it.
struct PlayStart {
  // The play lists made afresh from the found clips (only the alarm clips
  // while alarm-only is on) and the playback armed.
  bool fill_lists = false;
  // The playback no longer counts as stopped.
  bool clear_stopped = false;
  // The play-start day.
  std::optional<std::time_t> start_day;
  // The calendar's time cursor taken away until the group tells where it
  // starts (a start asked from a page's row or entry).
  bool hide_time_cursor = false;
};

class PlayGroup {
 public:
  static constexpr int kWindows = 4;

  // The link hands the played frames' text data over (its receiver calls
  // OnPlayText).
  PlayGroup(PlaybackPort& port, PlayGroupHost& host, std::shared_ptr<PlayDataLink> link);
  PlayGroup(const PlayGroup&) = delete;
  PlayGroup& operator=(const PlayGroup&) = delete;

  // ---- Playing from a time
  // WM_PLAYATTIME, after the steps `how` asks: every window plays from t
  // (each at the clip of its play list that holds t, or the group at the
  // earliest next clip). Unarmed, t is only kept as the play-start day.
  void PlayAt(std::time_t t, const PlayStart& how = {});
  // The Play command's first start: the play lists made, the chosen day
  // (or window 0's first clip's) from its midnight. False, with nothing
  // started, when window 0 has nothing to play or the day is none.
  bool PlayDay();
  // The progress timer's tick (every second).
  void Tick();
  // Every window stopped, the timer off, disarmed, stopped.
  void Stop();
  // Pause/Play while playing: paused windows go on, playing ones pause.
  void PauseOrResume();
  // Every window one frame on, paused.
  void Step();
  // The speed level asked (-4 to 4): sent while the speed applies, and to
  // each clip opened later.
  void SetSpeed(int level);
  // The audio list's choice: 0 mute, k the sound of window k - 1 (or of a
  // composite recording's stream k - 1); -1 none.
  void SetAudio(int selection);
  // A composite recording's camera view (the display mode of code 28).
  void SetCompositeView(int view);
  // The mark rectangles drawn into every playing window, or taken away.
  void ShowMarks(bool on);
  // Window w's mark rectangle of `slot` kept from the pane's set, and the
  // set stored in its recording's header.
  void SaveMark(int w, int slot, const MarkSet& pane_set);
  // A played frame's text data (from the link): the followed window's to
  // the host.
  void OnPlayText(int32_t handle, const std::string& text);
  // The next job's answers wait for what was posted before (the port, for
  // snapshots and Save As).
  PlaybackPort& Port() { return port_; }

  // ---- Clips
  ClipList& FoundClips(int w) { return found_[static_cast<size_t>(w)]; }
  const ClipList& FoundClips(int w) const { return found_[static_cast<size_t>(w)]; }
  ClipList& PlayList(int w) { return play_lists_[static_cast<size_t>(w)]; }
  void SetFoundClips(std::array<ClipList, kWindows> found) { found_ = std::move(found); }
  void ClearFoundClips();
  // Every window's found clips and play list emptied.
  void ClearClips();
  // Every window's play list from its found clips: all, or the alarm clips
  // (type 1) only when alarm_only (kept as the alarm-only setting).
  void FillPlayLists(bool alarm_only);
  bool AlarmOnly() const { return alarm_only_; }
  void SetAlarmOnly(bool on) { alarm_only_ = on; }
  // The clip window w plays (null for none); window 0's for the Tessan
  // edition's progress bar.
  const ClipInfoInDisk* CurrentClip(int w) const;
  const ClipInfoInDisk* PlayingClip() const { return CurrentClip(0); }

  // ---- State
  void Arm() { armed_ = true; }
  bool Armed() const { return armed_; }
  bool Stopped() const { return stopped_; }
  void SetStopped(bool stopped) { stopped_ = stopped; }
  std::time_t PlayTime() const { return play_time_; }
  std::time_t PlayStartDay() const { return play_start_day_; }
  // The calendar's chosen date, which every group start takes its
  // play-start day from; ChooseDay sets it from a day's midnight.
  void SetChosenDate(int year, int month, int day) { chosen_date_ = {year, month, day}; }
  void ChooseDay(std::time_t day_start);
  std::time_t ChosenDay() const { return day_time_; }
  // A day without recordings was chosen: its clips go; the playback goes
  // on (true) only when the day is the play-start day, else it stops.
  bool NoRecordingsOn(std::time_t day_start);
  // The progress timer on or off.
  void SetProgressTimer(bool on);
  bool ProgressTimerOn() const { return timer_on_; }
  const PlayWindowState& WindowState(int w) const { return states_[static_cast<size_t>(w)]; }
  // The windows' play handles as the port's answers told them.
  int32_t Handle(int w) const { return handles_[static_cast<size_t>(w)]; }
  bool Paused() const { return paused_; }
  bool SpeedApplies() const { return speed_apply_; }
  int AppliedSpeed() const { return applied_speed_; }
  // A composite recording plays in some window.
  bool CompositePlaying() const;
  uint8_t HeaderChannel(int w) const { return header_channels_[static_cast<size_t>(w)]; }
  const MarkSet& Marks(int w) const { return marks_[static_cast<size_t>(w)]; }
  bool MarksShown() const { return marks_on_; }
  // The pictures' size (1280 x 1024 or 720 x 576) the marks are scaled to.
  int VideoWidth() const { return video_width_; }
  int VideoHeight() const { return video_height_; }
  // The recording window w opened last.
  const std::string& CurrentFile(int w) const { return current_files_[static_cast<size_t>(w)]; }
  // The recordings that play now: those of the windows whose playback is
  // open, in window order.
  std::vector<std::string> PlayingPaths() const;
  // A group's windows are being prepared (their password steps), or a
  // password prompt is up.
  bool Preparing() const { return preparing_; }

 private:
  void StopAllWindows();
  void PrepareWindows(int from, bool group_start, uint64_t generation);
  void OpenWindows();
  WindowOpen WindowOpenOf(int w);
  bool PlayNextClips();
  void OnProgress(int window, int32_t result, int32_t ms);
  bool IsAllPlayEnd();
  void StopWindow(int w);
  void OnAddFilePlay(int w);
  void CheckRecordPassword(const CurrentFileRecord& record, std::function<void(bool)> done);
  void PostToEveryWindow(int32_t code, std::function<void()> answer);
  void EndOfPlayback();
  void UpdateFollowedWindow();
  // The host's marked rows follow the windows' open playbacks; run
  // wherever the handles change.
  void UpdatePlayingRows();

  PlaybackPort& port_;
  PlayGroupHost& host_;
  std::shared_ptr<PlayDataLink> link_;

  std::array<ClipList, kWindows> found_;
  std::array<ClipList, kWindows> play_lists_;
  std::array<PlayWindowState, kWindows> states_{};
  std::array<int32_t, kWindows> handles_{};
  std::array<CurrentFileRecord, kWindows> records_{};
  std::array<std::string, kWindows> current_files_;
  std::array<PlayBackOption, kWindows> options_{};
  std::array<uint8_t, kWindows> header_channels_{};
  std::array<MarkSet, kWindows> marks_{};
  std::array<bool, kWindows> refused_{};  // the password step refused the window's clip
  std::array<int, 3> chosen_date_{0, 0, 0};
  std::time_t play_time_ = 0;
  std::time_t play_start_day_ = 0;
  std::time_t day_time_ = 0;
  bool armed_ = false;
  bool stopped_ = true;
  bool alarm_only_ = false;
  bool speed_apply_ = false;
  bool paused_ = false;       // paused on the port (the answer came)
  bool want_paused_ = false;  // what Pause and Step asked, ahead of their answers
  int requested_speed_ = 0;
  int applied_speed_ = 0;
  int audio_selection_ = 1;
  bool marks_on_ = false;
  int video_width_ = 720;
  int video_height_ = 576;
  bool timer_on_ = false;
  bool preparing_ = false;
  uint64_t generation_ = 0;
};
