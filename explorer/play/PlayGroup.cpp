// The playback of the four play windows: play lists, the shared play time,
// the windows played in step (placing, opening, the progress timer, ended
// windows and their next clips), the password step, the play controls'
// library calls and where the played frames' text data goes.
//
// The device library's playback calls run on the playback port
// (play/PlaybackPort.h), in the order posted; what follows from their
// results runs in their answers on this thread. Every group start and stop
// begins a new generation of the playback: an answer of an earlier one
// (a window prepared, opened or read before the stop) changes nothing.
#include "explorer/play/PlayGroup.h"

#include <climits>
#include <cstring>

#include "explorer/core/ExplorerLog.h"
#include "explorer/core/RecordPassword.h"
#include "explorer/play/PlayDataLink.h"
#include "solbrin/NetDvr.h"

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

PlayGroup::PlayGroup(PlaybackPort& port, PlayGroupHost& host, std::shared_ptr<PlayDataLink> link)
    : port_(port), host_(host), link_(std::move(link)) {
  ResetPlayStates(states_);
}

// ---- Clips -----------------------------------------------------------------------------------

void PlayGroup::FillPlayLists(bool alarm_only) {
  alarm_only_ = alarm_only;
  for (int w = 0; w < kWindows; ++w) {
    ClipList& list = PlayList(w);
    list.clear();
    for (const ClipInfoInDisk& clip : FoundClips(w)) {
      if (!alarm_only || clip.type == 1) list.push_back(clip);
    }
  }
}

void PlayGroup::ClearFoundClips() {
  for (ClipList& clips : found_) clips.clear();
}

void PlayGroup::ClearClips() {
  ClearFoundClips();
  for (ClipList& clips : play_lists_) clips.clear();
}

const ClipInfoInDisk* PlayGroup::CurrentClip(int w) const {
  const PlayWindowState& state = states_[static_cast<size_t>(w)];
  const ClipList& list = play_lists_[static_cast<size_t>(w)];
  if (state.clip < 0 || static_cast<size_t>(state.clip) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(state.clip)];
}

bool PlayGroup::CompositePlaying() const {
  for (int w = 0; w < kWindows; ++w) {
    const ClipInfoInDisk* clip = CurrentClip(w);
    if (clip != nullptr && clip->resolution == 1) return true;
  }
  return false;
}

// ---- The chosen day, the timer -----------------------------------------------------------------

void PlayGroup::ChooseDay(std::time_t day_start) {
  day_time_ = day_start;
  std::tm parts{};
  if (day_start != static_cast<std::time_t>(-1) && localtime_r(&day_start, &parts) != nullptr) {
    SetChosenDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  }
}

bool PlayGroup::NoRecordingsOn(std::time_t day_start) {
  ClearFoundClips();
  if (day_start == play_start_day_) {
    SetProgressTimer(true);
    stopped_ = false;
    return true;
  }
  SetProgressTimer(false);
  stopped_ = true;
  return false;
}

void PlayGroup::SetProgressTimer(bool on) {
  timer_on_ = on;
  host_.ProgressTimer(on);
}

// ---- Playing from a time -------------------------------------------------------------------

// WM_PLAYATTIME: every window plays at t.
void PlayGroup::PlayAt(std::time_t t, const PlayStart& how) {
  if (how.hide_time_cursor) host_.HideTimeCursor();
  if (how.clear_stopped) stopped_ = false;
  if (how.start_day) play_start_day_ = *how.start_day;
  if (how.fill_lists) {
    FillPlayLists(alarm_only_);
    armed_ = true;
  }
  // 1.
  host_.PlayAsked();
  play_time_ = t;
  // 2.
  if (!armed_) {
    play_start_day_ = t;
    return;
  }
  // 3.
  ResetPlayStates(states_);
  StopAllWindows();
  armed_ = true;
  SetProgressTimer(true);
  // 4.
  for (int w = 0; w < kWindows; ++w) {
    PlayWindowState& s = states_[static_cast<size_t>(w)];
    s.active = 1;
    s.window = w;
    PlaceWindowAt(s, PlayList(w), t, alarm_only_);
  }
  // 5.
  host_.FillVideoList(kWindows, false);
  UpdateFollowedWindow();
  // 6.
  bool any = false;
  for (const PlayWindowState& s : states_) any = any || (s.active != 0 && s.has_clip != 0);
  if (!any) {
    if (!PlayNextClips()) SetProgressTimer(false);
    return;
  }
  // 7, 8: each placed window prepared in turn; a refused password opens
  // nothing.
  refused_ = {};
  preparing_ = true;
  PrepareWindows(0, true, generation_);
}

bool PlayGroup::PlayDay() {
  // 3. The play lists from the found clips (the day the calendar chose).
  FillPlayLists(alarm_only_);
  // 4.
  if (PlayList(0).empty()) return false;
  // 5.
  std::time_t day = -1;
  if (chosen_date_[0] != 0) {
    day = LocalMidnight(chosen_date_[0], chosen_date_[1], chosen_date_[2], 1900, INT32_MAX);
  } else {
    // No date chosen yet: the day of window 0's first clip.
    const auto& s = PlayList(0).front().start;
    day = LocalMidnight(s[0], s[1], s[2], 1900, INT32_MAX);
  }
  if (day < 0) return false;
  SetProgressTimer(true);
  armed_ = true;
  play_start_day_ = day;
  // 6.
  stopped_ = false;
  paused_ = false;
  want_paused_ = false;
  speed_apply_ = true;
  // 7.
  PlayAt(day);
  return true;
}

// Steps 8 of a group start (and of PlayNextClips) from window `from` on,
// each window's password step waited for; then the group opens.
void PlayGroup::PrepareWindows(int from, bool group_start, uint64_t generation) {
  for (int w = from; w < kWindows; ++w) {
    const PlayWindowState& s = states_[static_cast<size_t>(w)];
    if (PlayList(w).empty() || s.clip < 0) continue;
    const ClipInfoInDisk& clip = PlayList(w)[static_cast<size_t>(s.clip)];
    CurrentFileRecord& record = records_[static_cast<size_t>(w)];
    record = {clip.path, static_cast<int32_t>(play_time_ - s.clip_start), w};
    current_files_[static_cast<size_t>(w)] = clip.path;
    if (clip.resolution == 1) host_.EnlargePaneZero();
    options_[static_cast<size_t>(w)] = PlayBackOption{};
    CheckRecordPassword(record, [this, w, group_start, generation](bool accepted) {
      if (generation != generation_) return;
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
  host_.GroupOpening();
  // 11.
  speed_apply_ = true;
  OpenWindows();
}

// Opens every placed window; a composite recording (one file with the
// four cameras) is the last one opened. The group's preparation ends with
// the answer.
void PlayGroup::OpenWindows() {
  int placed = 0;
  for (const PlayWindowState& s : states_) placed += s.clip >= 0 ? 1 : 0;
  std::array<WindowOpen, kWindows> windows;
  for (int w = 0; w < kWindows; ++w) {
    const ClipInfoInDisk* clip = CurrentClip(w);
    if (clip == nullptr) continue;
    windows[static_cast<size_t>(w)] = WindowOpenOf(w);
    if (clip->resolution == 1) break;
  }
  const int32_t login = host_.SourceLogin();
  const int speed = requested_speed_;
  const int audio = audio_selection_;
  const uint64_t generation = generation_;
  port_.Post(
      [this, windows, login, speed, audio, placed, generation](PlaySide& side) -> PlaybackPort::Answer {
        int single = -1;
        bool single_heard = false;
        int composite = -1;
        for (int w = 0; w < kWindows; ++w) {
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
          if (generation != generation_) return;
          handles_ = handles;
          UpdatePlayingRows();
          applied_speed_ = speed;
          if (composite >= 0 && TwoChannelComposite(header_channels_[static_cast<size_t>(composite)])) {
            host_.FillVideoList(2, true);
          }
          if (single >= 0) {
            host_.SelectPane(single);
            if (single_heard) {
              audio_selection_ = single + 1;
              host_.HearWindow(single);
            }
          }
          preparing_ = false;
          UpdateFollowedWindow();
          // The calendar's cursor goes where the group starts.
          host_.PlayTimeMoved(play_time_);
        };
      },
      true);
}

// What opening window w's current file needs; the picture size follows
// its clip.
WindowOpen PlayGroup::WindowOpenOf(int w) {
  const size_t i = static_cast<size_t>(w);
  const ClipInfoInDisk& clip = *CurrentClip(w);
  video_width_ = clip.resolution == 1 ? 1280 : 720;
  video_height_ = clip.resolution == 1 ? 1024 : 576;
  WriteLog("debug", "-----PlayBack %d windows", w);
  WindowOpen o;
  o.open = true;
  o.path = records_[i].path;
  o.pane = host_.PaneTarget(w);
  o.option = options_[i];
  o.refused = refused_[i];
  o.composite = clip.resolution == 1;
  o.has_clip = states_[i].has_clip != 0;
  o.draw_marks = marks_on_ && AllMarkRectsPass(marks_[i], video_width_, video_height_);
  if (o.draw_marks) o.marks = DrawRectWords(marks_[i]);
  return o;
}

// No window has a clip at the play time: the group starts again at the
// earliest next clip of the active windows.
bool PlayGroup::PlayNextClips() {
  int best = -1;
  std::time_t best_time = 0;
  for (int w = 0; w < kWindows; ++w) {
    if (states_[static_cast<size_t>(w)].active == 0) continue;
    std::time_t t = play_time_;
    if (FindNextClipStartIn(PlayList(w), t, false, alarm_only_) && (best < 0 || t < best_time)) {
      best = w;
      best_time = t;
    }
  }
  if (best < 0) return false;
  if (ChosenMidnight(chosen_date_, best_time, 1900, INT_MAX) < 0) return false;
  play_time_ = best_time;
  for (int w = 0; w < kWindows; ++w) {
    PlayWindowState& s = states_[static_cast<size_t>(w)];
    if (s.active != 0) PlaceWindowAt(s, PlayList(w), best_time, alarm_only_);
  }
  refused_ = {};
  preparing_ = true;
  PrepareWindows(0, false, generation_);
  return true;
}

// ---- The progress timer's tick -------------------------------------------------------------

// Timer 10: the play time follows the first window that plays; ended
// windows move on, and when all have ended the group starts again. The
// positions are read on the playback port; a tick while the port is busy
// or a group is being prepared does nothing.
void PlayGroup::Tick() {
  if (preparing_ || port_.Busy()) return;
  std::array<std::time_t, kWindows> starts{};
  for (int w = 0; w < kWindows; ++w) starts[static_cast<size_t>(w)] = states_[static_cast<size_t>(w)].clip_start;
  const uint64_t generation = generation_;
  port_.Post(
      [this, starts, generation](PlaySide& side) -> PlaybackPort::Answer {
        int window = -1;
        int32_t result = 0;
        int32_t ms = 0;
        for (int w = 0; w < kWindows; ++w) {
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
          if (generation == generation_) OnProgress(window, result, ms);
        };
      },
      false);
}

// The tick's positions read: window's answer (1 playing, 2 ended) and its
// played milliseconds; -1 when no window told.
void PlayGroup::OnProgress(int window, int32_t result, int32_t ms) {
  if (window >= 0) {
    const PlayWindowState& s = states_[static_cast<size_t>(window)];
    if (result == 1) {
      play_time_ = s.clip_start + static_cast<std::time_t>(static_cast<uint32_t>(ms) / 1000);
    } else {
      // The clip has ended: the cursor follows the play time here too, so
      // that it moves also over recordings shorter than the timer's tick.
      play_time_ = s.clip_end + 1;
    }
    host_.PlayTimeMoved(play_time_);
  }
  if (IsAllPlayEnd()) {
    const std::time_t t = play_time_;
    PlayAt(t);
    // Nothing was left to play at that time (the timer went off): the
    // playback has played out.
    if (!timer_on_) EndOfPlayback();
  }
}

bool PlayGroup::IsAllPlayEnd() {
  WriteLog("debug", "In CMainDialog::IsAllPlayEnd");
  bool all = true;
  for (const PlayWindowState& s : states_) all = all && WindowEnded(s, play_time_);
  if (all) return true;
  for (int w = 0; w < kWindows; ++w) {
    PlayWindowState& s = states_[static_cast<size_t>(w)];
    if (!WindowEnded(s, play_time_)) continue;
    if (handles_[static_cast<size_t>(w)] > 0) StopWindow(w);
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

// Nothing is left to play at the play time (the day's last recording has
// ended): what a stop leaves, and the host shows it.
void PlayGroup::EndOfPlayback() {
  stopped_ = true;
  SetProgressTimer(false);
  armed_ = false;
  host_.PlaybackEnded();
}

// Window w's playback stops; its pane goes dark once it has.
void PlayGroup::StopWindow(int w) {
  handles_[static_cast<size_t>(w)] = 0;
  UpdatePlayingRows();
  port_.Post(
      [this, w](PlaySide& side) -> PlaybackPort::Answer {
        int32_t& handle = side.handles[static_cast<size_t>(w)];
        if (handle > 0) {
          side.calls.LinkPlayData(handle, false);
          side.calls.Stop(handle);
        }
        handle = 0;
        return [this, w] { host_.ClearPane(w); };
      },
      false);
}

// WM_ADDFILEPLAY: window w opens its placed clip from the beginning.
void PlayGroup::OnAddFilePlay(int w) {
  const size_t i = static_cast<size_t>(w);
  records_[i] = {};
  const ClipInfoInDisk* clip = CurrentClip(w);
  if (clip == nullptr) return;
  records_[i] = {clip->path, 0, w};
  current_files_[i] = clip->path;
  options_[i] = PlayBackOption{};
  const uint64_t generation = generation_;
  CheckRecordPassword(records_[i], [this, w, generation](bool accepted) {
    if (generation != generation_ || CurrentClip(w) == nullptr) return;
    refused_[static_cast<size_t>(w)] = !accepted;
    const WindowOpen o = WindowOpenOf(w);
    const int32_t login = host_.SourceLogin();
    const int speed = requested_speed_;
    const bool speed_apply = speed_apply_;
    const bool heard = w == audio_selection_ - 1;
    port_.Post(
        [this, w, o, login, speed, speed_apply, heard, generation](PlaySide& side) -> PlaybackPort::Answer {
          const int32_t handle = OpenWindowOn(side, w, login, o, speed_apply, speed);
          if (heard && o.has_clip && handle > 0) side.calls.ConnectAudio(handle);
          return [this, handles = side.handles, speed, speed_apply, generation] {
            if (generation != generation_) return;
            handles_ = handles;
            UpdatePlayingRows();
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
void PlayGroup::CheckRecordPassword(const CurrentFileRecord& record, std::function<void(bool)> done) {
  RecordPasswordMemory& memory = ExplorerRecordPassword();
  std::optional<std::array<uint8_t, 8>> remembered;
  if (memory.remember) {
    uint8_t field[8] = {};
    if (PackRecordPassword(memory.password, field)) remembered = std::to_array(field);
  }
  const uint64_t generation = generation_;
  port_.Post(
      [this, record, remembered, generation, done = std::move(done)](PlaySide& side) mutable -> PlaybackPort::Answer {
        RecordHeaderInfo info{};
        const bool header = side.calls.ReadHeader(record.path, &info);
        const bool encrypted = header && info.protection == 1;
        const bool accepted = encrypted && remembered && side.calls.CheckPassword(record.path, *remembered);
        return [this, record, info, header, encrypted, accepted, remembered, generation, done = std::move(done)] {
          if (generation != generation_) return;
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
          // The password as typed: the library enciphers it into the key
          // the recording's frames are enciphered with.
          option.encipherFirst = 1;
          if (accepted) {
            std::memcpy(option.password, remembered->data(), sizeof option.password);
            done(true);
            return;
          }
          const bool was_preparing = preparing_;
          preparing_ = true;  // the timer's ticks meanwhile do nothing
          RecordPasswordMemory& memory = ExplorerRecordPassword();
          const bool answered = host_.PasswordNeeded(memory);
          preparing_ = was_preparing;
          if (generation != generation_) return;
          if (!answered) {
            done(false);
            return;
          }
          const bool fits = PackRecordPassword(memory.password, option.password);
          const std::array<uint8_t, 8> typed = std::to_array(option.password);
          port_.Post(
              [this, path = record.path, typed, fits, generation, done](PlaySide& side) -> PlaybackPort::Answer {
                const bool ok = fits && side.calls.CheckPassword(path, typed);
                return [this, ok, generation, done] {
                  if (generation != generation_) return;
                  if (!ok) {
                    const bool was = preparing_;
                    preparing_ = true;
                    host_.PasswordRefused();
                    preparing_ = was;
                    if (generation != generation_) return;
                  }
                  done(ok);
                };
              },
              true);
        };
      },
      true);
}

// ---- Stop, pause, step, speed, sound, marks ---------------------------------------------------------

void PlayGroup::Stop() {
  StopAllWindows();
  stopped_ = true;
  SetProgressTimer(false);
  armed_ = false;
}

// Every window stops on the playback port; the panes go dark once they
// have. What the playback still had in hand (a group being prepared, the
// answers of earlier jobs) is dropped.
void PlayGroup::StopAllWindows() {
  ++generation_;
  preparing_ = false;
  for (PlayWindowState& s : states_) s.next_clip = -1;
  handles_ = {};
  UpdatePlayingRows();
  link_->Follow(0);
  const uint64_t generation = generation_;
  port_.Post(
      [this, generation](PlaySide& side) -> PlaybackPort::Answer {
        // Four passes, so that a window whose stop failed is tried again.
        for (int pass = 0; pass < 4; ++pass) {
          for (int32_t& handle : side.handles) {
            if (handle <= 0) continue;
            side.calls.LinkPlayData(handle, false);
            if (side.calls.Stop(handle)) handle = 0;
          }
        }
        return [this, handles = side.handles, generation] {
          host_.ClearPane(-1);
          if (generation != generation_) return;
          handles_ = handles;
          UpdatePlayingRows();
        };
      },
      true);
}

// The control code to every window that plays, on the playback port; the
// answer runs once it has been sent.
void PlayGroup::PostToEveryWindow(int32_t code, std::function<void()> answer) {
  port_.Post(
      [code, answer = std::move(answer)](PlaySide& side) -> PlaybackPort::Answer {
        for (int32_t handle : side.handles) {
          if (handle > 0) side.calls.Control(handle, code, 0, nullptr);
        }
        return answer;
      },
      true);
}

// Pause/Play and Step show their face at once and count as paused once
// the port's answer came (unless a group start or a stop came between).
void PlayGroup::PauseOrResume() {
  if (!speed_apply_) return;
  const uint64_t generation = generation_;
  if (want_paused_) {
    want_paused_ = false;
    host_.ShowPaused(false);
    const int speed = requested_speed_;
    port_.Post(
        [this, speed, generation](PlaySide& side) -> PlaybackPort::Answer {
          for (int32_t handle : side.handles) {
            if (handle > 0) side.calls.Control(handle, PLAYBACK_PLAY_AGAIN, 0, nullptr);
          }
          SendSpeedOn(side, speed);
          return [this, speed, generation] {
            applied_speed_ = speed;
            if (generation == generation_) paused_ = false;
          };
        },
        true);
  } else {
    want_paused_ = true;
    host_.ShowPaused(true);
    PostToEveryWindow(PLAYBACK_PAUSE, [this, generation] {
      if (generation == generation_) paused_ = true;
    });
  }
}

void PlayGroup::Step() {
  if (!speed_apply_) return;
  want_paused_ = true;
  host_.ShowPaused(true);
  const uint64_t generation = generation_;
  PostToEveryWindow(PLAYBACK_STEP, [this, generation] {
    if (generation == generation_) paused_ = true;
  });
}

void PlayGroup::SetSpeed(int level) {
  requested_speed_ = level;
  if (!speed_apply_) return;
  port_.Post(
      [this, level](PlaySide& side) -> PlaybackPort::Answer {
        SendSpeedOn(side, level);
        return [this, level] { applied_speed_ = level; };
      },
      true);
}

// The sound each window gives, on the playback port: per playing window,
// none (every sound off), its own composite recording's stream a - 1, or
// the sound of window a - 1.
void PlayGroup::SetAudio(int a) {
  audio_selection_ = a;
  std::vector<int> steps;  // -1: sound off; w: window w's stream a - 1; w + 4: window w's sound
  if (a < 0) {
    steps.push_back(-1);
  } else {
    for (int w = 0; w < kWindows; ++w) {
      const ClipInfoInDisk* clip = CurrentClip(w);
      if (states_[static_cast<size_t>(w)].has_clip == 0 || clip == nullptr) continue;
      if (a == 0) {
        steps.push_back(-1);
      } else if (clip->resolution == 1) {
        steps.push_back(w);
      } else {
        steps.push_back(a - 1 + kWindows);
      }
    }
  }
  port_.Post(
      [steps, a](PlaySide& side) -> PlaybackPort::Answer {
        for (int step : steps) {
          if (step < 0) {
            side.calls.ConnectAudio(0);
          } else if (step < kWindows) {
            const int32_t handle = side.handles[static_cast<size_t>(step)];
            side.calls.ConnectAudio(handle);
            side.calls.Control(handle, PLAYBACK_AUDIO_STREAM, a - 1, nullptr);
          } else {
            const int32_t handle = side.handles[static_cast<size_t>(step - kWindows)];
            if (handle > 0) side.calls.ConnectAudio(handle);
          }
        }
        return {};
      },
      true);
}

void PlayGroup::SetCompositeView(int view) {
  port_.Post(
      [view](PlaySide& side) -> PlaybackPort::Answer {
        side.calls.Control(side.handles[0], PLAYBACK_SCALE_MODE, view, nullptr);
        return {};
      },
      true);
}

void PlayGroup::ShowMarks(bool on) {
  marks_on_ = on;
  std::array<std::optional<std::array<int32_t, 8>>, kWindows> words;  // none: nothing to draw
  for (int i = 0; i < kWindows; ++i) {
    const MarkSet& set = marks_[static_cast<size_t>(i)];
    if (!on) {
      words[static_cast<size_t>(i)] = DrawRectWords(MarkSet{});
    } else if (AllMarkRectsPass(set, video_width_, video_height_)) {
      words[static_cast<size_t>(i)] = DrawRectWords(set);
    }
  }
  const int32_t enable = on ? 1 : 0;
  port_.Post(
      [words, enable](PlaySide& side) -> PlaybackPort::Answer {
        for (int i = 0; i < kWindows; ++i) {
          const int32_t handle = side.handles[static_cast<size_t>(i)];
          if (handle != 0 && words[static_cast<size_t>(i)]) side.calls.DrawRect(handle, *words[static_cast<size_t>(i)], enable);
        }
        return {};
      },
      false);
}

void PlayGroup::SaveMark(int w, int slot, const MarkSet& pane_set) {
  marks_[static_cast<size_t>(w)][static_cast<size_t>(slot)] = pane_set[static_cast<size_t>(slot)];
  const PackedMarks packed = PackMarkRects(pane_set);
  port_.Post(
      [path = current_files_[static_cast<size_t>(w)], packed](PlaySide& side) -> PlaybackPort::Answer {
        side.calls.CheckRect(path, packed);
        return {};
      },
      false);
}

// ---- The rows marked as playing ----------------------------------------------------------------

std::vector<std::string> PlayGroup::PlayingPaths() const {
  std::vector<std::string> paths;
  for (size_t w = 0; w < kWindows; ++w) {
    if (handles_[w] > 0) paths.push_back(current_files_[w]);
  }
  return paths;
}

void PlayGroup::UpdatePlayingRows() { host_.ShowPlayingRows(PlayingPaths()); }

// ---- The frames' text data -----------------------------------------------------------------

// The window whose frames are used: the first that has a clip, else 0.
void PlayGroup::UpdateFollowedWindow() {
  int followed = 0;
  for (int w = 0; w < kWindows; ++w) {
    if (states_[static_cast<size_t>(w)].has_clip != 0) {
      followed = w;
      break;
    }
  }
  const int32_t handle = handles_[static_cast<size_t>(followed)];
  link_->Follow(handle > 0 ? handle : 0);
}

void PlayGroup::OnPlayText(int32_t handle, const std::string& text) {
  int window = -1;
  for (int w = 0; w < kWindows; ++w) {
    if (handles_[static_cast<size_t>(w)] == handle) window = w;
  }
  if (window >= 0) host_.PlayText(window, text);
}
