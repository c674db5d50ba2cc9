// The main dialog's playback: play lists, the shared play time, the four
// windows played in step (placing, opening, the progress timer, ended
// windows and their next clips), the password step and where the played
// frames' text data goes.
#include <wx/choice.h>

#include <climits>
#include <cstring>

#include "explorer/core/Edition.h"
#include "explorer/core/ExplorerLog.h"
#include "explorer/core/RecordPassword.h"
#include "explorer/main/MainDialog.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/UiText.h"

// Rebuilds the four windows' play lists from the found clips; with alarm_only set, only clips of
// type 1 are kept. A window state's clip is an index into its list, so after a refill the windows
// have to be placed again before those indexes are used.
void CMainDialog::FillPlayLists(bool alarm_only) {
  alarm_only_ = alarm_only;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    ClipList& list = PlayList(w);
    list.clear();
    for (const ClipInfoInDisk& clip : FoundClips(w)) {
      if (!alarm_only || clip.type == 1) list.push_back(clip);
    }
  }
}

namespace {

// The calendar's chosen date as local midnight within the year bounds; -1
// outside them. Before the calendar has chosen a date, the day of t.
std::time_t ChosenMidnight(const std::array<int, 3>& date, std::time_t t, int min_year, int max_year) {
  if (date[0] == 0) {
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) return -1;
    return LocalMidnight(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, min_year, max_year);
  }
  return LocalMidnight(date[0], date[1], date[2], min_year, max_year);
}

}  // namespace

// WM_PLAYATTIME: every window plays at t.
void CMainDialog::PlayAtTime(std::time_t t) {
  // 1.
  FindWindow(kSaveAs)->Enable();
  // Stored before the armed_ test, so a dialog that is not armed still remembers the chosen time.
  play_time_ = t;
  // 2.
  if (!armed_) {
    // Here the start day takes t itself; the armed path below stores a local midnight instead.
    play_start_day_ = t;
    return;
  }
  // 3.
  ResetPlayStates(play_states_);
  StopAllWindows();
  // Set after StopAllWindows, so that the flag and the timer are on from here whatever the stop
  // did to them.
  armed_ = true;
  EnableProgressTimer(true);
  // 4.
  for (int w = 0; w < kPlayPaneCount; ++w) {
    PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    s.active = 1;
    s.window = w;
    PlaceWindowAt(s, PlayList(w), t, alarm_only_);
  }
  // 5.
  FillVideoList(kPlayPaneCount);
  UpdateFollowedWindow();
  // 6.
  bool any = false;
  for (const PlayWindowState& s : play_states_) any = any || (s.active != 0 && s.has_clip != 0);
  // PlayNextClips jumps the gap to the next recording. When it returns false the timer goes off,
  // and OnProgressTick reads that as the end of the playback.
  if (!any) {
    if (!PlayNextClips()) EnableProgressTimer(false);
    return;
  }
  // 7, 8.
  if (file_list_ != nullptr) file_list_->ClearRowSelection();
  refused_ = {};
  for (int w = 0; w < kPlayPaneCount; ++w) {
    const PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (PlayList(w).empty() || s.clip < 0) continue;
    const ClipInfoInDisk& clip = PlayList(w)[static_cast<size_t>(s.clip)];
    if (file_list_ != nullptr) file_list_->MarkRowsOfPath(clip.path, true);
    CurrentFileRecord& record = current_records_[static_cast<size_t>(w)];
    // The offset is in seconds from the clip's start: a clip that began at 10:00:00 and is played
    // from 10:01:30 gets 90. CheckRecordPassword copies it into the playback option.
    record = {clip.path, static_cast<int32_t>(t - s.clip_start), w};
    current_files_[static_cast<size_t>(w)] = clip.path;
    // A composite recording needs pane 0 shown alone. The test skips the toggle when that is
    // already so.
    if (clip.resolution == 1 && !(PaneShown(0) && !PaneShown(1) && !PaneShown(2) && !PaneShown(3))) TogglePane(0);
    options_[static_cast<size_t>(w)] = PlayBackOption{};
    // One refused password ends the whole start before a window is opened. PlayNextClips differs:
    // there only the refused window stays dark.
    if (CheckRecordPassword(record, options_[static_cast<size_t>(w)]) == 0) return;
  }
  // 9.
  armed_ = true;
  const std::time_t day = ChosenMidnight(chosen_date_, t, 1971, 2038);
  if (day < 0) return;
  play_start_day_ = day;
  // 10.
  EnablePlayControls(true);
  ShowPauseAppearance(true);
  // 11.
  speed_apply_ = true;
  {
    // Taken only now, after the password step: its dialogs can stay open for long and must not
    // hold the lock that opening and stopping a window share.
    std::lock_guard<std::mutex> guard(play_start_lock_);
    OpenWindows();
  }
  // Called a second time because the handles exist only after OpenWindows, and the followed window
  // is passed on by its handle.
  UpdateFollowedWindow();
  // The calendar's cursor goes where the group starts.
  ShowPlayTime(play_time_);
}

// Opens every placed window; a composite recording (one file with the
// four cameras) is the last one opened.
void CMainDialog::OpenWindows() {
  // Counts the windows that have a clip; a lone one is selected and given the sound further down.
  int placed = 0;
  for (const PlayWindowState& s : play_states_) placed += s.clip >= 0 ? 1 : 0;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    const PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (s.clip < 0 || static_cast<size_t>(s.clip) >= PlayList(w).size()) continue;
    OpenWindow(w);
    const int32_t handle = play_handles_[static_cast<size_t>(w)];
    // In a composite recording the audio selection picks a stream inside the one file: selection 3
    // asks for stream 2. With separate recordings the same selection picks a window.
    if (PlayList(w)[static_cast<size_t>(s.clip)].resolution == 1) {
      if (audio_selection_ == 0) {
        NET_DVR_ConnectAudio(0);
      } else if (audio_selection_ > 0) {
        NET_DVR_ConnectAudio(handle);
        NET_DVR_PlayBackControl(handle, PLAYBACK_AUDIO_STREAM, audio_selection_ - 1, nullptr);
      }
      // The channel mask was read from the recording's header in CheckRecordPassword, which
      // therefore has to run before the windows are opened.
      if (TwoChannelComposite(header_channels_[static_cast<size_t>(w)])) {
        FillVideoList(2);
        OnVideoSelect();
      }
      return;
    }
    if (placed == 1) {
      SelectPane(w);
      if (s.has_clip != 0 && handle > 0) {
        // Entry 0 of the audio list belongs to no window, so window 2 is entry 3. The list and
        // audio_selection_ are set together to stay in step.
        audio_list_->SetSelection(w + 1);
        audio_selection_ = w + 1;
        NET_DVR_ConnectAudio(handle);
      }
    } else if (w == audio_selection_ - 1 && s.has_clip != 0 && handle > 0) {
      NET_DVR_ConnectAudio(handle);
    }
  }
}

// Opens window w's current file into its pane (under the play-start lock).
void CMainDialog::OpenWindow(int w) {
  // Callers must have filled current_records_, options_ and refused_ for this window: the path and
  // the options come from there, not from the play list.
  const size_t i = static_cast<size_t>(w);
  const PlayWindowState& s = play_states_[i];
  const ClipInfoInDisk& clip = PlayList(w)[static_cast<size_t>(s.clip)];
  video_size_ = clip.resolution == 1 ? wxSize(1280, 1024) : wxSize(720, 576);
  WriteLog("debug", "-----PlayBack %d windows", w);
  // A zero handle marks the window as not playing, so the progress timer passes over it.
  if (refused_[i]) {
    play_handles_[i] = 0;
    return;
  }
  play_handles_[i] = NET_DVR_PlayBackByName(source_.Handle(), current_records_[i].path.c_str(),
                                            reinterpret_cast<uintptr_t>(panes_[i]), &options_[i]);
  const int32_t handle = play_handles_[i];
  if (handle <= 0) return;
  // The marks come from the recording's header and are drawn only when all of them pass the check
  // against the picture size set above.
  if (mark_on_ && AllMarkRectsPass(marks_[i], video_size_.x, video_size_.y)) {
    const auto words = DrawRectWords(marks_[i]);
    NET_DVR_DrawRect(handle, words.data(), 1);
  }
  play_data_->Link(handle);
  ApplySpeed();
}

// No window has a clip at the play time: the group starts again at the
// earliest next clip of the active windows.
bool CMainDialog::PlayNextClips() {
  int best = -1;
  std::time_t best_time = 0;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    if (play_states_[static_cast<size_t>(w)].active == 0) continue;
    std::time_t t = play_time_;
    // FindNextClipStartIn writes the start it found into t, so each window searches from its own
    // copy of the play time. With next starts at 10:05 and 10:02 the group goes to 10:02.
    if (FindNextClipStartIn(PlayList(w), t, false, alarm_only_) && (best < 0 || t < best_time)) {
      best = w;
      best_time = t;
    }
  }
  if (best < 0) return false;
  play_time_ = best_time;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (s.active != 0) PlaceWindowAt(s, PlayList(w), best_time, alarm_only_);
  }
  if (file_list_ != nullptr) file_list_->ClearRowSelection();
  refused_ = {};
  for (int w = 0; w < kPlayPaneCount; ++w) {
    const PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (PlayList(w).empty() || s.clip < 0) continue;
    const ClipInfoInDisk& clip = PlayList(w)[static_cast<size_t>(s.clip)];
    CurrentFileRecord& record = current_records_[static_cast<size_t>(w)];
    record = {clip.path, static_cast<int32_t>(best_time - s.clip_start), w};
    current_files_[static_cast<size_t>(w)] = clip.path;
    if (clip.resolution == 1 && !(PaneShown(0) && !PaneShown(1) && !PaneShown(2) && !PaneShown(3))) TogglePane(0);
    options_[static_cast<size_t>(w)] = PlayBackOption{};
    // A refused password leaves the window dark rather than playing
    // enciphered pictures.
    refused_[static_cast<size_t>(w)] = CheckRecordPassword(record, options_[static_cast<size_t>(w)]) == 0;
  }
  armed_ = true;
  // The year bounds are wider here than in PlayAtTime. A day outside them returns false, and
  // PlayAtTime then switches the timer off.
  const std::time_t day = ChosenMidnight(chosen_date_, best_time, 1900, INT_MAX);
  if (day < 0) return false;
  play_start_day_ = day;
  EnablePlayControls(true);
  ShowPauseAppearance(true);
  speed_apply_ = true;
  {
    std::lock_guard<std::mutex> guard(play_start_lock_);
    OpenWindows();
  }
  UpdateFollowedWindow();
  ShowPlayTime(play_time_);
  return true;
}

// Timer 10: the play time follows the first window that plays; ended
// windows move on, and when all have ended the group starts again.
void CMainDialog::OnProgressTick() {
  // The password dialogs run their own event loop, in which this timer can fire again; busy_ makes
  // such a tick do nothing.
  if (busy_) return;
  busy_ = true;
  // Clears busy_ on every way out of the tick, early returns included.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{busy_};
  for (int w = 0; w < kPlayPaneCount; ++w) {
    const int32_t handle = play_handles_[static_cast<size_t>(w)];
    const PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (handle <= 0 || s.clip_start <= 0) continue;
    int32_t ms = 0;
    const int32_t result = NET_DVR_PlayBackControl(handle, PLAYBACK_GET_PLAYED_MS, 0, &ms);
    if (result == 1) {
      // The milliseconds are read as unsigned and cut to whole seconds: 12999 ms adds 12 to the
      // clip's start.
      play_time_ = s.clip_start + static_cast<std::time_t>(static_cast<uint32_t>(ms) / 1000);
      ShowPlayTime(play_time_);
      break;
    }
    if (result == 2) {
      // The clip has ended: the cursor follows the play time here too, so
      // that it moves also over recordings shorter than the timer's tick.
      play_time_ = s.clip_end + 1;
      ShowPlayTime(play_time_);
      break;
    }
  }
  // This is more than a question: when only some windows have ended, the call itself closes them
  // and opens their next clips.
  if (IsAllPlayEnd()) {
    const std::time_t t = play_time_;
    PlayAtTime(t);
    // Nothing was left to play at that time (the timer went off): the
    // playback has played out.
    if (!progress_timer_on_) EndOfPlayback();
  }
}

bool CMainDialog::IsAllPlayEnd() {
  WriteLog("debug", "In CMainDialog::IsAllPlayEnd");
  bool all = true;
  for (const PlayWindowState& s : play_states_) all = all && WindowEnded(s, play_time_);
  // Nothing is closed here, because the caller restarts the whole group through PlayAtTime.
  if (all) return true;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (!WindowEnded(s, play_time_)) continue;
    // A reference, so that setting it to 0 below also clears the window's entry and a later tick
    // does not stop the same playback twice.
    int32_t& handle = play_handles_[static_cast<size_t>(w)];
    if (handle > 0) {
      {
        std::lock_guard<std::mutex> guard(play_start_lock_);
        // Unlinked before the stop, so play_data_ is not left linked to a handle that has been
        // stopped.
        play_data_->Unlink(handle);
        NET_DVR_StopPlayBack(handle);
      }
      panes_[static_cast<size_t>(w)]->Video().Clear();
      panes_[static_cast<size_t>(w)]->Refresh();
      handle = 0;
      if (file_list_ != nullptr && s.clip >= 0 && static_cast<size_t>(s.clip) < PlayList(w).size()) {
        file_list_->MarkRowsOfPath(PlayList(w)[static_cast<size_t>(s.clip)].path, false);
      }
    }
    std::time_t t = play_time_;
    // The next clip opens only once the shared play time has reached its start. If it starts at
    // 10:05:00 and the play time is 10:04:58, the window stays dark and a later tick tries again.
    if (FindNextClipStartIn(PlayList(w), t, true, alarm_only_) && play_time_ >= t) {
      PlaceWindowAt(s, PlayList(w), play_time_, alarm_only_);
      WriteLog("debug", "In CMainDialog::IsAllPlayEnd, Send WM_ADDFILEPLAY Message");
      // OnAddFilePlay takes play_start_lock_ itself, and a std::mutex cannot be locked twice by
      // one thread; the guard above must have ended by now.
      OnAddFilePlay(w);
    }
  }
  UpdateFollowedWindow();
  return false;
}

// WM_ADDFILEPLAY: window w opens its placed clip from the beginning.
void CMainDialog::OnAddFilePlay(int w) {
  const size_t i = static_cast<size_t>(w);
  // Cleared first, so a window without a valid clip keeps no record of its earlier file.
  current_records_[i] = {};
  const PlayWindowState& s = play_states_[i];
  if (s.clip < 0 || static_cast<size_t>(s.clip) >= PlayList(w).size()) return;
  const ClipInfoInDisk& clip = PlayList(w)[static_cast<size_t>(s.clip)];
  current_records_[i] = {clip.path, 0, w};
  current_files_[i] = clip.path;
  if (file_list_ != nullptr) file_list_->MarkRowsOfPath(clip.path, true);
  options_[i] = PlayBackOption{};
  // A refusal does not return here: OpenWindow still runs and sets the window's handle to 0.
  refused_[i] = CheckRecordPassword(current_records_[i], options_[i]) == 0;
  {
    std::lock_guard<std::mutex> guard(play_start_lock_);
    OpenWindow(w);
  }
  const int32_t handle = play_handles_[i];
  // The new clip has a new handle, so the sound has to be connected again if this window is the
  // selected one.
  if (w == audio_selection_ - 1 && s.has_clip != 0 && handle > 0) NET_DVR_ConnectAudio(handle);
  UpdateFollowedWindow();
}

// ---- Password step ---------------------------------------------------------------------------

int CMainDialog::CheckRecordPassword(const CurrentFileRecord& record, PlayBackOption& option) {
  // Returns 1 when the recording may be played and 0 when the password was refused. On the way it
  // fills the option and the window's marks and channel mask, which the opening needs.
  RecordHeaderInfo info{};
  const bool header = NET_DVR_RecordInfoHeader(record.path.c_str(), &info) == 1;
  if (header && record.window >= 0 && record.window < kPlayPaneCount) {
    marks_[static_cast<size_t>(record.window)] = UnpackMarkRects(info.checkRect);
    header_channels_[static_cast<size_t>(record.window)] = info.channelMask;
  }
  option.startPosition = record.start_offset;
  // A recording whose header cannot be read is handled like an unprotected one.
  if (!header || info.protection != 1) {
    option.encrypted = 0;
    return 1;
  }
  option.encrypted = 1;
  RecordPasswordMemory& memory = ExplorerRecordPassword();
  const auto accepted = [&] {
    // Packing also writes the password into the option, so the last call leaves there the one used
    // to open the file.
    if (!PackRecordPassword(memory.password, option.password)) return false;
    // One byte longer than the packed field, so that a password filling the whole field still ends
    // in a zero.
    char typed[sizeof option.password + 1] = {};
    std::memcpy(typed, option.password, sizeof option.password);
    return NET_DVR_RecordCheckPassword(record.path.c_str(), typed) == 1;
  };
  // A remembered password is tried on this file first, and the user is asked only if it fails.
  // Without the remember setting the question comes for each protected recording.
  if (!memory.remember || !accepted()) {
    // The earlier value is put back rather than false, because this can run inside a tick that has
    // already set busy_.
    const bool was_busy = busy_;
    busy_ = true;
    const bool answered = ::AskRecordPassword(this, CPlayPasswordDlg::kExplorerTemplate, memory);
    busy_ = was_busy;
    if (!answered) return 0;
  }
  // Checks what was just typed. There is one try: a wrong password shows the message and counts as
  // refused.
  if (accepted()) return 1;
  const bool was_busy = busy_;
  busy_ = true;
  AppMessageBox(LangUi("IDS_Play_Password_Error"), wxOK | wxCENTRE, this);
  busy_ = was_busy;
  return 0;
}

// ---- The frames' text data -----------------------------------------------------------------

// The window whose frames are used: the first that has a clip, else 0.
void CMainDialog::UpdateFollowedWindow() {
  int followed = 0;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    if (play_states_[static_cast<size_t>(w)].has_clip != 0) {
      followed = w;
      break;
    }
  }
  const int32_t handle = play_handles_[static_cast<size_t>(followed)];
  // 0 is passed when the followed window has no open playback.
  play_data_->Follow(handle > 0 ? handle : 0);
}

void CMainDialog::OnPlayText(int32_t handle, const std::string& text) {
  int window = -1;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    if (play_handles_[static_cast<size_t>(w)] == handle) window = w;
  }
  // Text whose handle no window holds, such as that of a playback already stopped, is dropped.
  if (window < 0) return;
  OnGpsData(window, text);
  // The editions with the speed curve switch show the G-sensor curves.
  if (edition_.speed_curve_switch) OnGsensorData(window, text);
}

// The features get the text unparsed, in list order, and judge it themselves; MapFeature, for one,
// ignores text without a position.
void CMainDialog::OnGpsData(int window, const std::string& text) {
  for (const auto& feature : features_) feature->OnGpsData(*this, window, text);
}

// MapFeature also tests the edition's gsensor_curves, so for text coming through OnPlayText both
// switches must be on before the chart's cursor moves.
void CMainDialog::OnGsensorData(int window, const std::string& text) {
  for (const auto& feature : features_) feature->OnGsensorData(*this, window, text);
}

void CMainDialog::ShowPlayTime(std::time_t t) { calendar_->OnSetPlayTime(t); }

