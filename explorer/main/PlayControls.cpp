// The row of play controls under the play panes: Pause/Play, Stop, Step,
// FullScreen, Snap, Save As and the video, audio and speed lists, each
// acting on every playing window; the progress timer's switch.
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "explorer/core/ExplorerApp.h"
#include "explorer/main/MainDialog.h"
#include "platform/FileLayer.h"
#include "platform/IniFile.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/BackupPasswordDlg.h"
#include "ui/widgets/BmpButton.h"
#include "ui/core/FileCopy.h"
#include "ui/widgets/PlayPasswordDlg.h"
#include "ui/widgets/SnapshotPrint.h"
#include "ui/widgets/UiText.h"

namespace {

// The snapshot's screen area (snapshot mode): below the dialog's origin.
constexpr int kGrabWidth = 1020;
constexpr int kGrabHeight = 726;
constexpr int kGrabDrop = 5;

// The file name of a path (after the last '/' or backslash).
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// "\%Y%m%d-%H%M%S<extension>" of the local time; "" when it cannot be
// broken down.
std::string SnapshotName(std::time_t t, const char* extension) {
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return {};
  char name[128] = {};
  if (std::strftime(name, sizeof name, "/%Y%m%d-%H%M%S", &tm) == 0) return {};
  return std::string(name) + extension;
}

}  // namespace

void CMainDialog::BindPlayControls() {
  play_data_ = std::make_unique<PlayDataLink>([this](int32_t handle, const std::string& text) { OnPlayText(handle, text); });
  progress_timer_.SetOwner(this, kProgressTimer);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnProgressTick(); }, kProgressTimer);
  AddCommand(kPlay, [this] { OnPlayButton(); });
  AddCommand(kStop, [this] { OnStopButton(); });
  AddCommand(kStep, [this] { OnStepButton(); });
  AddCommand(kFullScreen, [this] { OnFullScreenButton(); });
  AddCommand(kSnap, [this] { OnSnapButton(); });
  AddCommand(kSaveAs, [this] { OnSaveAs(); });
  AddCommand(kVideoList, [this] { OnVideoSelect(); });
  AddCommand(kAudioList, [this] { OnAudioSelect(); });
  AddCommand(kSpeedList, [this] { OnSpeedSelect(); });
  // Escape leaves full screen, as a double click in a pane does.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (full_screen_ && event.GetKeyCode() == WXK_ESCAPE) {
      LeaveFullScreen();
      return;
    }
    event.Skip();
  });
}

void CMainDialog::EnableProgressTimer(bool on) {
  if (on) {
    progress_timer_.Start(1000);
  } else {
    progress_timer_.Stop();
  }
  progress_timer_on_ = on;
}

void CMainDialog::ShowPauseAppearance(bool pause) {
  auto* button = static_cast<CBmpButton*>(FindWindow(kPlay));
  if (pause) {
    button->SetBitmaps(159, 222, 159, 159);
  } else {
    button->SetBitmaps(151, 211, 151, 212);
  }
  button->SizeToContent();
  const char* key = pause ? "IDS_PAUSE" : "IDS_PLAY";
  button->SetLabel(LangUi(key));
  button->SetTooltipText(LangUi(key), true);
  FindWindow(kPlayLabel)->SetLabel(LangUi(pause ? "IDS_STATIC_PAUSE" : "IDS_STATIC_PLAY"));
}

void CMainDialog::EnablePlayControls(bool on) {
  for (wxWindow* w : {FindWindow(kStop), FindWindow(kStep), FindWindow(kFullScreen), FindWindow(kSnap),
                      static_cast<wxWindow*>(video_list_), static_cast<wxWindow*>(audio_list_),
                      static_cast<wxWindow*>(speed_list_)}) {
    w->Enable(on);
  }
}

// The video list: all windows, then one item per camera.
void CMainDialog::FillVideoList(int count) {
  video_list_->Clear();
  video_list_->Append(LangUi("IDS_QUAD"));
  const char* const cameras[] = {"IDS_CAM1", "IDS_CAM2", "IDS_CAM3", "IDS_CAM4"};
  for (int i = 0; i < count && i < 4; ++i) video_list_->Append(LangUi(cameras[i]));
  video_list_->SetSelection(0);
}

// ---- Pause/Play, Stop, Step, speed ----------------------------------------------------------

void CMainDialog::OnPlayButton() {
  // 1.
  if (speed_apply_) {
    if (paused_) {
      for (int32_t handle : play_handles_) {
        if (handle > 0) NET_DVR_PlayBackControl(handle, PLAYBACK_PLAY_AGAIN, 0, nullptr);
      }
      ApplySpeed();
      paused_ = false;
      ShowPauseAppearance(true);
    } else {
      for (int32_t handle : play_handles_) {
        if (handle > 0) NET_DVR_PlayBackControl(handle, PLAYBACK_PAUSE, 0, nullptr);
      }
      paused_ = true;
      ShowPauseAppearance(false);
    }
  }
  // 2.
  if (armed_) return;
  // 3. The play lists from the found clips (the day the calendar chose).
  FillPlayLists(alarm_only_);
  // 4.
  if (PlayList(0).empty()) {
    AppMessageBox(LangUi("IDS_NoFileToPlay"), wxOK | wxCENTRE, this);
    return;
  }
  // 5.
  std::time_t day = -1;
  if (chosen_date_[0] != 0) {
    day = LocalMidnight(chosen_date_[0], chosen_date_[1], chosen_date_[2], 1900, INT32_MAX);
  } else {
    // No date chosen yet: the day of window 0's first clip.
    const auto& s = PlayList(0).front().start;
    day = LocalMidnight(s[0], s[1], s[2], 1900, INT32_MAX);
  }
  if (day < 0) return;
  EnableProgressTimer(true);
  armed_ = true;
  play_start_day_ = day;
  // 6.
  EnablePlayControls(true);
  stopped_ = false;
  ShowPauseAppearance(true);
  paused_ = false;
  speed_apply_ = true;
  // 7.
  PlayAtTime(day);
}

void CMainDialog::StopAllWindows() {
  // Four passes, so that a window whose stop failed is tried again.
  for (int pass = 0; pass < 4; ++pass) {
    std::lock_guard<std::mutex> guard(play_start_lock_);
    for (int w = 0; w < kPlayPaneCount; ++w) {
      const size_t i = static_cast<size_t>(w);
      panes_[i]->Video().Clear();
      panes_[i]->Refresh();
      play_states_[i].next_clip = -1;
      int32_t& handle = play_handles_[i];
      if (handle > 0) {
        play_data_->Unlink(handle);
        if (NET_DVR_StopPlayBack(handle) == 1) handle = 0;
      }
    }
  }
  play_data_->Follow(0);
}

void CMainDialog::OnStopButton() {
  // 1.
  EnablePlayControls(false);
  // 2.
  StopAllWindows();
  // 3.
  stopped_ = true;
  EnableProgressTimer(false);
  armed_ = false;
  ShowPauseAppearance(false);
}

// Nothing is left to play at the play time (the day's last recording has
// ended): the controls show what a stop shows, so Play reads "Play" and
// starts the day again, and Snap no longer offers a picture that is gone.
// The calendar's cursor stays where the playback ended.
void CMainDialog::EndOfPlayback() {
  EnablePlayControls(false);
  stopped_ = true;
  EnableProgressTimer(false);
  armed_ = false;
  ShowPauseAppearance(false);
}

void CMainDialog::OnStepButton() {
  if (!speed_apply_) return;
  for (int32_t handle : play_handles_) {
    if (handle > 0) NET_DVR_PlayBackControl(handle, PLAYBACK_STEP, 0, nullptr);
  }
  paused_ = true;
  ShowPauseAppearance(false);
}

void CMainDialog::OnSpeedSelect() {
  const int item = speed_list_->GetSelection();
  if (item == wxNOT_FOUND) return;
  requested_speed_ = SpeedLevelOfItem(item);
  ApplySpeed();
}

void CMainDialog::ApplySpeed() {
  if (!speed_apply_) return;
  for (int32_t handle : play_handles_) {
    if (handle <= 0) continue;
    if (requested_speed_ == 0) {
      NET_DVR_PlayBackControl(handle, PLAYBACK_NORMAL, 0, nullptr);
    } else if (requested_speed_ < 0) {
      NET_DVR_PlayBackControl(handle, PLAYBACK_SLOWER, requested_speed_, nullptr);
    } else {
      NET_DVR_PlayBackControl(handle, PLAYBACK_FASTER, requested_speed_, nullptr);
    }
  }
  applied_speed_ = requested_speed_;
}

// ---- Video and audio -------------------------------------------------------------------------

void CMainDialog::OnVideoSelect() {
  const int item = video_list_->GetSelection();
  // 1.
  composite_ = false;
  for (int w = 0; w < kPlayPaneCount && !composite_; ++w) {
    const PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (s.clip >= 0 && static_cast<size_t>(s.clip) < PlayList(w).size()) {
      composite_ = PlayList(w)[static_cast<size_t>(s.clip)].resolution == 1;
    }
  }
  // 2.
  if (composite_) {
    video_selection_ = item;
    int v = item;
    if (speed_apply_ && TwoChannelComposite(header_channels_[0])) {
      panes_[0]->Refresh();
      v += 5;
    }
    NET_DVR_PlayBackControl(play_handles_[0], PLAYBACK_SCALE_MODE, v, nullptr);
    return;
  }
  // 3.
  if (item == 0) {
    ArrangePlayWindows(kPlayPaneCount);
  } else if (item >= 1 && item <= kPlayPaneCount) {
    for (int i = 0; i < kPlayPaneCount; ++i) ShowPane(i, false);
    MovePane(item - 1, layout_.WholeArea());
    ShowPane(item - 1, true);
    SelectPane(item - 1);
  }
}

void CMainDialog::ConnectWindowAudio(int w) {
  const int32_t handle = play_handles_[static_cast<size_t>(w)];
  if (handle > 0) NET_DVR_ConnectAudio(handle);
}

void CMainDialog::OnAudioSelect() {
  const int a = audio_list_->GetSelection();
  audio_selection_ = a;
  if (a < 0) {
    NET_DVR_ConnectAudio(0);
    return;
  }
  for (int w = 0; w < kPlayPaneCount; ++w) {
    const PlayWindowState& s = play_states_[static_cast<size_t>(w)];
    if (s.has_clip == 0 || s.clip < 0 || static_cast<size_t>(s.clip) >= PlayList(w).size()) continue;
    const bool composite = PlayList(w)[static_cast<size_t>(s.clip)].resolution == 1;
    if (a == 0) {
      NET_DVR_ConnectAudio(0);
    } else if (composite) {
      const int32_t handle = play_handles_[static_cast<size_t>(w)];
      NET_DVR_ConnectAudio(handle);
      NET_DVR_PlayBackControl(handle, PLAYBACK_AUDIO_STREAM, a - 1, nullptr);
    } else {
      ConnectWindowAudio(a - 1);
    }
  }
}

// ---- Full screen -----------------------------------------------------------------------------

// The dialog itself covers the screen (FullScreenPlacement: the window
// manager's full-screen state, which also covers the desktop's panels, or
// on a plain X screen the screen's rectangle); its other controls are
// hidden meanwhile and the panes take the screen.
void CMainDialog::OnFullScreenButton() {
  if (full_screen_) return;
  const int display = wxDisplay::GetFromWindow(this);
  const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetGeometry();
  const int W = screen.width, H = screen.height;
  hidden_for_full_screen_.clear();
  for (wxWindow* c : controls_) {
    if (c->IsShown()) {
      c->Hide();
      hidden_for_full_screen_.push_back(c);
    }
  }
  for (CImgFrameWnd& frame : pane_frames_) frame.Hide();
  selection_frame_.Hide();
  full_screen_ = true;
  layout_.SetFullScreen(true);
  full_screen_place_.Enter(*this, screen);
  if (!layout_.Enlarged() && !edition_.tessan) {
    const PaneBox quarters[] = {{0, 0, W / 2, H / 2},
                                {W / 2 + 1, 0, W - W / 2 - 1, H / 2},
                                {0, H / 2 + 1, W / 2, H - H / 2 - 1},
                                {W / 2 + 1, H / 2 + 1, W - W / 2 - 1, H - H / 2 - 1}};
    for (int i = 0; i < kPlayPaneCount; ++i) {
      MovePane(i, quarters[i]);
      ShowPane(i, true);
    }
  } else {
    for (int i = 0; i < kPlayPaneCount; ++i) ShowPane(i, false);
    MovePane(layout_.Selected(), PaneBox{0, 0, W, H});
    ShowPane(layout_.Selected(), true);
  }
  // The keys (Escape) go to the selected pane: the control that had them
  // is hidden.
  panes_[static_cast<size_t>(layout_.Selected())]->SetFocus();
}

// Back to the dialog's former place and size, its controls shown and the
// panes in their places of the layout.
void CMainDialog::LeaveFullScreen() {
  if (!full_screen_) return;
  full_screen_place_.Leave(*this);
  for (wxWindow* c : hidden_for_full_screen_) c->Show();
  hidden_for_full_screen_.clear();
  // A control shown again comes to the top of its siblings: the panes go
  // back above the video area (their frames above them, placed below).
  for (int i = 0; i < kPlayPaneCount; ++i) {
    if (PaneShown(i)) panes_[static_cast<size_t>(i)]->Raise();
  }
  full_screen_ = false;
  layout_.SetFullScreen(false);
  layout_.SetVideoArea(VideoAreaBox());
  layout_.Refit();
}

// ---- Snapshot --------------------------------------------------------------------------------

void CMainDialog::OnSnapButton() {
  // 1.
  const int w = layout_.Selected();
  const PlayWindowState& s = play_states_[static_cast<size_t>(w)];
  if (s.clip < 0 || static_cast<size_t>(s.clip) >= PlayList(w).size()) return;
  const ClipInfoInDisk& clip = PlayList(w)[static_cast<size_t>(s.clip)];
  const std::string name = FileNameOf(clip.path);
  int n[12] = {};
  char c1 = 0, c2 = 0;
  char vehicle[16] = {};
  std::sscanf(name.c_str(), "%1d_%04d%02d%02d-%02d%02d%02d_%c%01d%01d%01d%c%01d_%15[^.]", &n[0], &n[1], &n[2], &n[3],
              &n[4], &n[5], &n[6], &c1, &n[7], &n[8], &n[9], &c2, &n[10], vehicle);
  // 2.
  const int32_t handle = play_handles_[static_cast<size_t>(w)];
  int32_t ms = 0;
  NET_DVR_PlayBackControl(handle, PLAYBACK_GET_PLAYED_MS, 0, &ms);
  const std::time_t when = s.clip_start + static_cast<std::time_t>(static_cast<uint32_t>(ms) / 1000);
  // 3.
  const std::string root = Explorer().snapshot_root;
  const std::string bmp = root + SnapshotName(when, ".bmp");
  const std::string jpeg = root + SnapshotName(when, ".jpg");
  // 4.
  const std::string mode = CIniFile(Explorer().settings_file).GetString("Setting", "SnapMode", "");
  if (!mode.empty()) snap_mode_ = std::atoi(mode.c_str()) != 0;
  // 5. A picture that could not be written is told, and nothing is shown.
  const bool captured = snap_mode_ ? GrabScreen(bmp) : NET_DVR_PlayBackCaptureFile(handle, bmp.c_str()) == 1;
  if (!captured) {
    ShowSaveFileFailed(bmp, this);
    return;
  }
  // 6. The JPEG beside it (quality 80).
  if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
  wxImage image;
  {
    wxLogNull quiet;  // a failed capture leaves no valid picture
    if (image.LoadFile(wxString::FromUTF8(bmp), wxBITMAP_TYPE_BMP) && image.IsOk()) {
      image.SetOption(wxIMAGE_OPTION_QUALITY, 80);
      // Whole or not at all: the preview shows no cut picture.
      if (!SaveSnapshotImage(image, jpeg, wxBITMAP_TYPE_JPEG)) {
        ShowSaveFileFailed(jpeg, this);
        return;
      }
    }
  }
  // 7.
  last_snapshot_ = {vehicle, bmp, jpeg, when};
  ShowSnapshot(bmp);
}

// The screen area under the dialog into a BMP file, as the X server has it.
bool CMainDialog::GrabScreen(const std::string& bmp_path) {
  wxBusyCursor busy;
  const wxPoint origin = GetScreenPosition() + wxPoint(0, kGrabDrop);
  wxBitmap grab(kGrabWidth, kGrabHeight, 24);
  {
    wxScreenDC screen;
    wxMemoryDC memory(grab);
    memory.Blit(0, 0, kGrabWidth, kGrabHeight, &screen, origin.x, origin.y);
  }
  wxImage image = grab.ConvertToImage();
  image.SetOption(wxIMAGE_OPTION_BMP_FORMAT, wxBMP_24BPP);
  return SaveSnapshotImage(image, bmp_path, wxBITMAP_TYPE_BMP);
}

// ---- Save As ---------------------------------------------------------------------------------

void CMainDialog::OnSaveAs() {
  if (save_as_running_) return;  // one Save As at a time
  // 1.
  if (!armed_) {
    AppMessageBox(LangUi("IDS_PleasePlayFile"), wxOK | wxCENTRE, this);
    return;
  }
  // 2.
  const PlayWindowState& s = play_states_[0];
  if (s.clip < 0 || static_cast<size_t>(s.clip) >= PlayList(0).size()) return;
  const std::string source = PlayList(0)[static_cast<size_t>(s.clip)].path;
  RecordHeaderInfo info{};
  const bool encrypted = NET_DVR_RecordInfoHeader(source.c_str(), &info) == 1 && info.protection == 1;
  uint8_t password[8] = {};
  bool decipher = false;
  // 3.
  if (encrypted) {
    CBackupPasswordDlg ask(this);
    if (ask.ShowModal() != wxID_OK) return;
    const bool fits = PackRecordPassword(ask.password(), password);
    decipher = ask.decipher() == 1;
    if (decipher) {
      char typed[sizeof password + 1] = {};
      std::memcpy(typed, password, sizeof password);
      if (!fits || NET_DVR_RecordCheckPassword(source.c_str(), typed) != 1) {
        AppMessageBox(LangUi("IDS_Play_Password_Error"), wxOK | wxCENTRE, this);
        return;
      }
    }
  }
  // 4.
  const std::string file = FileNameOf(source);
  const std::string stem = file.substr(0, file.rfind('.'));
  wxFileDialog save(this, wxString(), wxString(), wxString::FromUTF8(stem), "AVI Files(*.AVI)|*.AVI|All Files(*.*)|*.*",
                    wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (save.ShowModal() != wxID_OK) return;
  const std::string target = save.GetPath().utf8_string() + ".avi";
  // 5. On a worker, under a temporary name that becomes the target's only
  // when the whole file is there; a failure is shown with the target.
  save_as_running_ = true;
  if (save_as_worker_.joinable()) save_as_worker_.join();
  std::array<uint8_t, 8> typed{};
  std::memcpy(typed.data(), password, typed.size());
  const bool deciphered = encrypted && decipher;
  save_as_worker_ = std::thread([this, alive = save_as_alive_, source, target, typed, deciphered]() mutable {
    bool saved = false;
    if (deciphered) {
      // The typed password is enciphered by the library first (flag 1).
      const std::string part = target + ".part";
      saved = NET_DVR_DecryptAviFile(source.c_str(), part.c_str(), typed.data(), 1) == 1 &&
              plat::file_rename(part, target);
      if (!saved) plat::file_remove(part);
    } else {
      saved = CopyFileThroughLayer(source, target);
    }
    AppUiPoster().Post([this, alive, saved, target] {
      if (!alive->load()) return;
      save_as_running_ = false;
      if (!saved) {
        ShowSaveFileFailed(target, this);
      }
    });
  });
}
