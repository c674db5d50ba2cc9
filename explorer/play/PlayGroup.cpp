// The main dialog's playback: play lists, the shared play time, the four
// windows played in step (placing, opening, the progress timer, ended
// windows and their next clips), the password step and where the played
// frames' text data goes.
//
// The device library's playback calls run on the playback port
// (play/PlaybackPort.h), in the order posted; what follows from their
// results runs in their answers on this thread. Every group start and stop
// begins a new generation of the playback: an answer of an earlier one
// (a window prepared, opened or read before the stop) changes nothing.
#include <wx/choice.h>

#include <climits>
#include <cstring>

#include "explorer/core/Edition.h"
#include "explorer/core/ExplorerLog.h"
#include "explorer/core/RecordPassword.h"
#include "explorer/main/MainDialog.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/UiText.h"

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
  play_time_ = t;
  // 2.
  if (!armed_) {
    play_start_day_ = t;
    return;
  }
  // 3.
  ResetPlayStates(play_states_);
  StopAllWindows();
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
  if (!any) {
    if (!PlayNextClips()) EnableProgressTimer(false);
    return;
  }
  // 7, 8: each placed window prepared in turn; a refused password opens
  // nothing.
  if (file_list_ != nullptr) file_list_->ClearRowSelection();
  refused_ = {};
  preparing_ = true;
  PrepareWindows(0, true, play_generation_);
}

// Steps 8 of a group start (and of PlayNextClips) from window `from` on,
// each window's password step waited for; then the group opens.
void CMainDialog::PrepareWindows(int from, bool group_start, uint64_t generation) {
  for (int w = from; w < kPlayPaneCount; ++w) {
    const PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (PlayList(w).empty() || s.clip < 0) continue;
    const ClipInfoInDisk& clip = PlayList(w)[static_cast<size_t>(s.clip)];
    if (group_start && file_list_ != nullptr) file_list_->MarkRowsOfPath(clip.path, true);
    CurrentFileRecord& record = current_records_[static_cast<size_t>(w)];
    record = {clip.path, static_cast<int32_t>(play_time_ - s.clip_start), w};
    current_files_[static_cast<size_t>(w)] = clip.path;
    if (clip.resolution == 1 && !(PaneShown(0) && !PaneShown(1) && !PaneShown(2) && !PaneShown(3))) TogglePane(0);
    options_[static_cast<size_t>(w)] = PlayBackOption{};
    CheckRecordPassword(record, [this, w, group_start, generation](bool accepted) {
      if (generation != play_generation_) return;
      if (!accepted && group_start) {
        preparing_ = false;  // nothing is opened
        return;
      }
      // A refused password leaves the window dark rather than playing
      // enciphered pictures.
      refused_[static_cast<size_t>(w)] = !accepted;
      PrepareWindows(w + 1, group_start, generation);
    });
    return;
  }
  // 9.
  armed_ = true;
  const std::time_t day = group_start ? ChosenMidnight(chosen_date_, play_time_, 1971, 2038)
                                      : ChosenMidnight(chosen_date_, play_time_, 1900, INT_MAX);
  if (day < 0) {
    preparing_ = false;
    return;
  }
  play_start_day_ = day;
  // 10.
  EnablePlayControls(true);
  ShowPauseAppearance(true);
  // 11.
  speed_apply_ = true;
  OpenWindows();
}

// Opens every placed window; a composite recording (one file with the
// four cameras) is the last one opened. The group's preparation ends with
// the answer.
void CMainDialog::OpenWindows() {
  int placed = 0;
  for (const PlayWindowState& s : play_states_) placed += s.clip >= 0 ? 1 : 0;
  std::array<WindowOpen, kPlayPaneCount> windows;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    const PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (s.clip < 0 || static_cast<size_t>(s.clip) >= PlayList(w).size()) continue;
    const bool composite = PlayList(w)[static_cast<size_t>(s.clip)].resolution == 1;
    windows[static_cast<size_t>(w)] = WindowOpenOf(w);
    if (composite) break;
  }
  const int32_t login = source_.Handle();
  const int speed = requested_speed_;
  const int audio = audio_selection_;
  const uint64_t generation = play_generation_;
  playback_->Post(
      [this, windows, login, speed, audio, placed, generation](PlaySide& side) -> PlaybackPort::Answer {
        int single = -1;
        bool single_heard = false;
        int composite = -1;
        for (int w = 0; w < kPlayPaneCount; ++w) {
          const WindowOpen& o = windows[static_cast<size_t>(w)];
          if (!o.open) continue;
          const int32_t handle = OpenWindowOn(side, w, login, o, true, speed);
          if (o.composite) {
            if (audio == 0) {
              side.calls.ConnectAudio(0);
            } else if (audio > 0) {
              side.calls.ConnectAudio(handle);
              side.calls.Control(handle, PLAYBACK_AUDIO_STREAM, audio - 1, nullptr);
            }
            composite = w;
            break;
          }
          if (placed == 1) {
            single = w;
            if (o.has_clip && handle > 0) {
              side.calls.ConnectAudio(handle);
              single_heard = true;
            }
          } else if (w == audio - 1 && o.has_clip && handle > 0) {
            side.calls.ConnectAudio(handle);
          }
        }
        return [this, handles = side.handles, single, single_heard, composite, speed, generation] {
          if (generation != play_generation_) return;
          play_handles_ = handles;
          applied_speed_ = speed;
          if (composite >= 0 && TwoChannelComposite(header_channels_[static_cast<size_t>(composite)])) {
            FillVideoList(2);
            OnVideoSelect();
          }
          if (single >= 0) {
            SelectPane(single);
            if (single_heard) {
              audio_list_->SetSelection(single + 1);
              audio_selection_ = single + 1;
            }
          }
          preparing_ = false;
          UpdateFollowedWindow();
          // The calendar's cursor goes where the group starts.
          ShowPlayTime(play_time_);
        };
      },
      true);
}

// What opening window w's current file needs; the picture size follows
// its clip.
WindowOpen CMainDialog::WindowOpenOf(int w) {
  const size_t i = static_cast<size_t>(w);
  const ClipInfoInDisk& clip = PlayList(w)[static_cast<size_t>(play_states_[i].clip)];
  video_size_ = clip.resolution == 1 ? wxSize(1280, 1024) : wxSize(720, 576);
  WriteLog("debug", "-----PlayBack %d windows", w);
  WindowOpen o;
  o.open = true;
  o.path = current_records_[i].path;
  o.pane = reinterpret_cast<uintptr_t>(panes_[i]);
  o.option = options_[i];
  o.refused = refused_[i];
  o.composite = clip.resolution == 1;
  o.has_clip = play_states_[i].has_clip != 0;
  o.draw_marks = mark_on_ && AllMarkRectsPass(marks_[i], video_size_.x, video_size_.y);
  if (o.draw_marks) o.marks = DrawRectWords(marks_[i]);
  return o;
}

// No window has a clip at the play time: the group starts again at the
// earliest next clip of the active windows.
bool CMainDialog::PlayNextClips() {
  int best = -1;
  std::time_t best_time = 0;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    if (play_states_[static_cast<size_t>(w)].active == 0) continue;
    std::time_t t = play_time_;
    if (FindNextClipStartIn(PlayList(w), t, false, alarm_only_) && (best < 0 || t < best_time)) {
      best = w;
      best_time = t;
    }
  }
  if (best < 0) return false;
  if (ChosenMidnight(chosen_date_, best_time, 1900, INT_MAX) < 0) return false;
  play_time_ = best_time;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (s.active != 0) PlaceWindowAt(s, PlayList(w), best_time, alarm_only_);
  }
  if (file_list_ != nullptr) file_list_->ClearRowSelection();
  refused_ = {};
  preparing_ = true;
  PrepareWindows(0, false, play_generation_);
  return true;
}

// Timer 10: the play time follows the first window that plays; ended
// windows move on, and when all have ended the group starts again. The
// positions are read on the playback port; a tick while the port is busy
// or a group is being prepared does nothing.
void CMainDialog::OnProgressTick() {
  if (preparing_ || playback_->Busy()) return;
  std::array<std::time_t, kPlayPaneCount> starts{};
  for (int w = 0; w < kPlayPaneCount; ++w) starts[static_cast<size_t>(w)] = play_states_[static_cast<size_t>(w)].clip_start;
  const uint64_t generation = play_generation_;
  playback_->Post(
      [this, starts, generation](PlaySide& side) -> PlaybackPort::Answer {
        int window = -1;
        int32_t result = 0;
        int32_t ms = 0;
        for (int w = 0; w < kPlayPaneCount; ++w) {
          const int32_t handle = side.handles[static_cast<size_t>(w)];
          if (handle <= 0 || starts[static_cast<size_t>(w)] <= 0) continue;
          int32_t played = 0;
          const int32_t answer = side.calls.Control(handle, PLAYBACK_GET_PLAYED_MS, 0, &played);
          if (answer == 1 || answer == 2) {
            window = w;
            result = answer;
            ms = played;
            break;
          }
        }
        return [this, window, result, ms, generation] {
          if (generation == play_generation_) OnProgress(window, result, ms);
        };
      },
      false);
}

// The tick's positions read: window's answer (1 playing, 2 ended) and its
// played milliseconds; -1 when no window told.
void CMainDialog::OnProgress(int window, int32_t result, int32_t ms) {
  if (window >= 0) {
    const PlayWindowState& s = play_states_[static_cast<size_t>(window)];
    if (result == 1) {
      play_time_ = s.clip_start + static_cast<std::time_t>(static_cast<uint32_t>(ms) / 1000);
    } else {
      // The clip has ended: the cursor follows the play time here too, so
      // that it moves also over recordings shorter than the timer's tick.
      play_time_ = s.clip_end + 1;
    }
    ShowPlayTime(play_time_);
  }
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
  if (all) return true;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (!WindowEnded(s, play_time_)) continue;
    if (play_handles_[static_cast<size_t>(w)] > 0) {
      StopWindow(w);
      if (file_list_ != nullptr && s.clip >= 0 && static_cast<size_t>(s.clip) < PlayList(w).size()) {
        file_list_->MarkRowsOfPath(PlayList(w)[static_cast<size_t>(s.clip)].path, false);
      }
    }
    std::time_t t = play_time_;
    if (FindNextClipStartIn(PlayList(w), t, true, alarm_only_) && play_time_ >= t) {
      PlaceWindowAt(s, PlayList(w), play_time_, alarm_only_);
      WriteLog("debug", "In CMainDialog::IsAllPlayEnd, Send WM_ADDFILEPLAY Message");
      OnAddFilePlay(w);
    }
  }
  UpdateFollowedWindow();
  return false;
}

// Window w's playback stops; its pane goes dark once it has.
void CMainDialog::StopWindow(int w) {
  play_handles_[static_cast<size_t>(w)] = 0;
  playback_->Post(
      [this, w](PlaySide& side) -> PlaybackPort::Answer {
        int32_t& handle = side.handles[static_cast<size_t>(w)];
        if (handle > 0) {
          side.calls.LinkPlayData(handle, false);
          side.calls.Stop(handle);
        }
        handle = 0;
        return [this, w] {
          panes_[static_cast<size_t>(w)]->Video().Clear();
          panes_[static_cast<size_t>(w)]->Refresh();
        };
      },
      false);
}

// WM_ADDFILEPLAY: window w opens its placed clip from the beginning.
void CMainDialog::OnAddFilePlay(int w) {
  const size_t i = static_cast<size_t>(w);
  current_records_[i] = {};
  const PlayWindowState& s = play_states_[i];
  if (s.clip < 0 || static_cast<size_t>(s.clip) >= PlayList(w).size()) return;
  const ClipInfoInDisk& clip = PlayList(w)[static_cast<size_t>(s.clip)];
  current_records_[i] = {clip.path, 0, w};
  current_files_[i] = clip.path;
  if (file_list_ != nullptr) file_list_->MarkRowsOfPath(clip.path, true);
  options_[i] = PlayBackOption{};
  const uint64_t generation = play_generation_;
  CheckRecordPassword(current_records_[i], [this, w, generation](bool accepted) {
    if (generation != play_generation_) return;
    const size_t i = static_cast<size_t>(w);
    refused_[i] = !accepted;
    const PlayWindowState& s = play_states_[i];
    if (s.clip < 0 || static_cast<size_t>(s.clip) >= PlayList(w).size()) return;
    const WindowOpen o = WindowOpenOf(w);
    const int32_t login = source_.Handle();
    const int speed = requested_speed_;
    const bool speed_apply = speed_apply_;
    const bool heard = w == audio_selection_ - 1;
    playback_->Post(
        [this, w, o, login, speed, speed_apply, heard, generation](PlaySide& side) -> PlaybackPort::Answer {
          const int32_t handle = OpenWindowOn(side, w, login, o, speed_apply, speed);
          if (heard && o.has_clip && handle > 0) side.calls.ConnectAudio(handle);
          return [this, handles = side.handles, speed, speed_apply, generation] {
            if (generation != play_generation_) return;
            play_handles_ = handles;
            if (speed_apply) applied_speed_ = speed;
            UpdateFollowedWindow();
          };
        },
        true);
  });
}

// ---- Password step ---------------------------------------------------------------------------

// The header is read (and a remembered password checked) on the playback
// port; the prompt, when one is needed, shows here and the typed password
// is checked there again. done(true): the window's option is filled.
void CMainDialog::CheckRecordPassword(const CurrentFileRecord& record, std::function<void(bool)> done) {
  RecordPasswordMemory& memory = ExplorerRecordPassword();
  std::optional<std::array<uint8_t, 8>> remembered;
  if (memory.remember) {
    uint8_t field[8] = {};
    if (PackRecordPassword(memory.password, field)) remembered = std::to_array(field);
  }
  const uint64_t generation = play_generation_;
  playback_->Post(
      [this, record, remembered, generation, done = std::move(done)](PlaySide& side) mutable -> PlaybackPort::Answer {
        RecordHeaderInfo info{};
        const bool header = side.calls.ReadHeader(record.path, &info);
        const bool encrypted = header && info.protection == 1;
        const bool accepted = encrypted && remembered && side.calls.CheckPassword(record.path, *remembered);
        return [this, record, info, header, encrypted, accepted, remembered, generation, done = std::move(done)] {
          if (generation != play_generation_) return;
          const size_t w = static_cast<size_t>(record.window);
          if (w >= options_.size()) return;
          if (header) {
            marks_[w] = UnpackMarkRects(info.checkRect);
            header_channels_[w] = info.channelMask;
          }
          PlayBackOption& option = options_[w];
          option.startPosition = record.start_offset;
          if (!encrypted) {
            option.encrypted = 0;
            done(true);
            return;
          }
          option.encrypted = 1;
          if (accepted) {
            std::memcpy(option.password, remembered->data(), sizeof option.password);
            done(true);
            return;
          }
          RecordPasswordMemory& memory = ExplorerRecordPassword();
          const bool was_preparing = preparing_;
          preparing_ = true;  // the timer's ticks meanwhile do nothing
          const bool answered = ::AskRecordPassword(this, CPlayPasswordDlg::kExplorerTemplate, memory);
          preparing_ = was_preparing;
          if (generation != play_generation_) return;
          if (!answered) {
            done(false);
            return;
          }
          const bool fits = PackRecordPassword(memory.password, option.password);
          const std::array<uint8_t, 8> typed = std::to_array(option.password);
          playback_->Post(
              [this, path = record.path, typed, fits, generation, done](PlaySide& side) -> PlaybackPort::Answer {
                const bool ok = fits && side.calls.CheckPassword(path, typed);
                return [this, ok, generation, done] {
                  if (generation != play_generation_) return;
                  if (!ok) {
                    const bool was = preparing_;
                    preparing_ = true;
                    AppMessageBox(LangUi("IDS_Play_Password_Error"), wxOK | wxCENTRE, this);
                    preparing_ = was;
                    if (generation != play_generation_) return;
                  }
                  done(ok);
                };
              },
              true);
        };
      },
      true);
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
  play_data_->Follow(handle > 0 ? handle : 0);
}

void CMainDialog::OnPlayText(int32_t handle, const std::string& text) {
  int window = -1;
  for (int w = 0; w < kPlayPaneCount; ++w) {
    if (play_handles_[static_cast<size_t>(w)] == handle) window = w;
  }
  if (window < 0) return;
  OnGpsData(window, text);
  // The editions with the speed curve switch show the G-sensor curves.
  if (edition_.speed_curve_switch) OnGsensorData(window, text);
}

void CMainDialog::OnGpsData(int window, const std::string& text) {
  for (const auto& feature : features_) feature->OnGpsData(*this, window, text);
}

void CMainDialog::OnGsensorData(int window, const std::string& text) {
  for (const auto& feature : features_) feature->OnGsensorData(*this, window, text);
}

void CMainDialog::ShowPlayTime(std::time_t t) { calendar_->OnSetPlayTime(t); }
