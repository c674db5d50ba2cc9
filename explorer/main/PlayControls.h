// The row of play controls under the play panes (Pause/Play, Stop, Step,
// Snap, Save As and the video, audio and speed lists) and what the
// playback shows in the main dialog's windows: the playback's host
// (PlayGroupHost) over the dialog's panes, lists, file list and calendar.
// The commands act on the playback's owner (play/PlayGroup.h); the row
// keeps only what is the controls' own: their faces, the progress timer,
// the last snapshot and the Save As in progress. User-interface thread
// only.
#pragma once

#include <wx/timer.h>
#include <wx/utils.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "explorer/play/PlayGroup.h"

class MainWindow;
class wxChoice;
class wxWindow;

class PlayControlRow final : public PlayGroupHost {
 public:
  // The last snapshot: the vehicle text of its clip's name, its BMP and
  // JPEG files and its time.
  struct Snapshot {
    std::string vehicle;
    std::string bmp;
    std::string jpeg;
    std::time_t time = 0;
  };

  // window: the main dialog as a window; main: what its parts reach of it.
  PlayControlRow(wxWindow& window, MainWindow& main);
  ~PlayControlRow() override;
  PlayControlRow(const PlayControlRow&) = delete;
  PlayControlRow& operator=(const PlayControlRow&) = delete;

  // The commands registered with the dialog, the timer bound; `group` is
  // what they act on.
  void Bind(PlayGroup& group);
  // The busy cursor while the operator waits for the playback port.
  void ShowWaiting(bool waiting);

  // The commands (8004, 8006, 8014, 8016, 8036 and the lists 8019 to 8021).
  void OnPlay();
  void OnStop();
  void OnStep();
  void OnSnap();
  void OnSaveAs();
  void OnVideoSelect();
  void OnAudioSelect();
  void OnSpeedSelect();
  // The controls waiting for the next Play, or usable (Stop, Step, Full
  // screen, Snap and the three lists).
  void EnableControls(bool on);

  const Snapshot& LastSnapshot() const { return last_snapshot_; }
  // A Save As reads, asks, copies or deciphers.
  bool SavingAs() const { return save_as_running_; }

  // PlayGroupHost.
  void PlayTimeMoved(std::time_t t) override;
  void PlaybackEnded() override;
  bool PasswordNeeded(RecordPasswordMemory& memory) override;
  void PasswordRefused() override;
  void HideTimeCursor() override;
  int32_t SourceLogin() const override;
  void ProgressTimer(bool on) override;
  void PlayAsked() override;
  void GroupOpening() override;
  void ShowPaused(bool paused) override;
  uintptr_t PaneTarget(int w) const override;
  void ClearPane(int w) override;
  void EnlargePaneZero() override;
  void SelectPane(int w) override;
  void HearWindow(int w) override;
  void FillVideoList(int cameras, bool apply) override;
  void ShowPlayingRows(const std::vector<std::string>& paths) override;
  void PlayText(int w, const std::string& text) override;

 private:
  void TakeSnapshot(int w, std::time_t when, const std::string& vehicle);
  void ShowSnapshotTaken(const Snapshot& snapshot, bool captured);
  bool GrabScreen(const std::string& bmp_path);
  void SaveAsChoose(const std::string& source, bool deciphered, const std::array<uint8_t, 8>& password);

  wxWindow& window_;
  MainWindow& main_;
  PlayGroup* group_ = nullptr;
  wxChoice* video_list_ = nullptr;
  wxChoice* audio_list_ = nullptr;
  wxChoice* speed_list_ = nullptr;
  wxTimer progress_timer_;
  std::optional<wxBusyCursor> busy_;
  bool snap_mode_ = false;
  Snapshot last_snapshot_;
  // Save As: its worker, and whether the row still takes its result.
  std::thread save_as_worker_;
  std::shared_ptr<std::atomic<bool>> save_as_alive_ = std::make_shared<std::atomic<bool>>(true);
  bool save_as_running_ = false;
};
