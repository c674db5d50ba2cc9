// The main dialog's playback entry points: play lists, the shared play
// time and where the played frames' text data goes.
#include "explorer/main/MainDialog.h"

void CMainDialog::FillPlayLists(bool alarm_only) {
  for (int w = 0; w < kPlayPaneCount; ++w) {
    ClipList& list = PlayList(w);
    list.clear();
    for (const ClipInfoInDisk& clip : FoundClips(w)) {
      if (!alarm_only || clip.type == 1) list.push_back(clip);
    }
  }
}

void CMainDialog::PlayAtTime(std::time_t t) {
  play_time_ = t;
  if (!armed_) {
    play_start_day_ = t;
    return;
  }
}

void CMainDialog::ShowPlayTime(std::time_t t) { calendar_->OnSetPlayTime(t); }

void CMainDialog::OnGpsData(int, const std::string&) {}

void CMainDialog::OnGsensorData(int, const std::string&) {}

void CMainDialog::ShowSnapshot(const std::string&) {}
