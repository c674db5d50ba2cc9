// The row of play controls under the play panes: Pause/Play, Stop, Step,
// FullScreen, Snap, Save As and the video, audio and speed lists, each
// acting on every playing window through the playback's owner; the
// progress timer; what the playback shows in the dialog's windows.
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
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
#include "explorer/core/RecordPassword.h"
#include "explorer/main/CalendarWnd.h"
#include "explorer/main/MainWindow.h"
#include "explorer/main/PlayControls.h"
#include "explorer/pages/TabFileListDlg.h"
#include "explorer/play/ImageDlg.h"
#include "explorer/play/PlaybackPort.h"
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

PlayControlRow::PlayControlRow(wxWindow& window, MainWindow& main)
    : window_(window), main_(main), progress_timer_(&window, MainWindow::kProgressTimer) {}

PlayControlRow::~PlayControlRow() {
  progress_timer_.Stop();
  save_as_alive_->store(false);
  if (save_as_worker_.joinable()) save_as_worker_.join();
}

void PlayControlRow::Bind(PlayGroup& group) {
  group_ = &group;
  video_list_ = static_cast<wxChoice*>(window_.FindWindow(MainWindow::kVideoList));
  audio_list_ = static_cast<wxChoice*>(window_.FindWindow(MainWindow::kAudioList));
  speed_list_ = static_cast<wxChoice*>(window_.FindWindow(MainWindow::kSpeedList));
  window_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { group_->Tick(); }, MainWindow::kProgressTimer);
  main_.AddCommand(MainWindow::kPlay, [this] { OnPlay(); });
  main_.AddCommand(MainWindow::kStop, [this] { OnStop(); });
  main_.AddCommand(MainWindow::kStep, [this] { OnStep(); });
  main_.AddCommand(MainWindow::kSnap, [this] { OnSnap(); });
  main_.AddCommand(MainWindow::kSaveAs, [this] { OnSaveAs(); });
  main_.AddCommand(MainWindow::kVideoList, [this] { OnVideoSelect(); });
  main_.AddCommand(MainWindow::kAudioList, [this] { OnAudioSelect(); });
  main_.AddCommand(MainWindow::kSpeedList, [this] { OnSpeedSelect(); });
}

void PlayControlRow::ShowWaiting(bool waiting) {
  if (waiting) {
    busy_.emplace();
  } else {
    busy_.reset();
  }
}

void PlayControlRow::ProgressTimer(bool on) {
  if (on) {
    progress_timer_.Start(1000);
  } else {
    progress_timer_.Stop();
  }
}

// Play's face while paused (or stopped), Pause's while playing.
void PlayControlRow::ShowPaused(bool paused) {
  auto* button = static_cast<CBmpButton*>(window_.FindWindow(MainWindow::kPlay));
  if (paused) {
    button->SetBitmaps(151, 211, 151, 212);
  } else {
    button->SetBitmaps(159, 222, 159, 159);
  }
  button->SizeToContent();
  const char* key = paused ? "IDS_PLAY" : "IDS_PAUSE";
  button->SetLabel(LangUi(key));
  button->SetTooltipText(LangUi(key), true);
  window_.FindWindow(MainWindow::kPlayLabel)->SetLabel(LangUi(paused ? "IDS_STATIC_PLAY" : "IDS_STATIC_PAUSE"));
}

void PlayControlRow::EnableControls(bool on) {
  for (int id : {MainWindow::kStop, MainWindow::kStep, MainWindow::kFullScreen, MainWindow::kSnap,
                 MainWindow::kVideoList, MainWindow::kAudioList, MainWindow::kSpeedList}) {
    window_.FindWindow(id)->Enable(on);
  }
}

// The video list: all windows, then one item per camera. It shows the
// panes' layout (a pane left enlarged stays so as the next recordings
// play), or a composite recording's view of all its cameras.
void PlayControlRow::FillVideoList(int cameras, bool apply) {
  video_list_->Clear();
  video_list_->Append(LangUi("IDS_QUAD"));
  const char* const names[] = {"IDS_CAM1", "IDS_CAM2", "IDS_CAM3", "IDS_CAM4"};
  for (int i = 0; i < cameras && i < 4; ++i) video_list_->Append(LangUi(names[i]));
  const int shown = group_->CompositePlaying() ? 0 : main_.Panes().ShownItem();
  video_list_->SetSelection(shown < static_cast<int>(video_list_->GetCount()) ? shown : 0);
  if (apply) OnVideoSelect();
}

// ---- What the playback shows ------------------------------------------------------------------

void PlayControlRow::PlayTimeMoved(std::time_t t) { main_.ShowPlayTime(t); }

// Nothing is left to play at the play time (the day's last recording has
// ended): the controls show what a stop shows, so Play reads "Play" and
// starts the day again, and Snap no longer offers a picture that is gone.
// The calendar's cursor stays where the playback ended.
void PlayControlRow::PlaybackEnded() {
  EnableControls(false);
  ShowPaused(true);
}

bool PlayControlRow::PasswordNeeded(RecordPasswordMemory& memory) {
  return ::AskRecordPassword(&window_, CPlayPasswordDlg::kExplorerTemplate, memory);
}

void PlayControlRow::PasswordRefused() {
  AppMessageBox(LangUi("IDS_Play_Password_Error"), wxOK | wxCENTRE, &window_);
}

void PlayControlRow::HideTimeCursor() {
  if (CCalendarWnd* calendar = main_.Calendar()) calendar->EraseTimeCursor();
}

int32_t PlayControlRow::SourceLogin() const { return main_.SourceLogin(); }

void PlayControlRow::PlayAsked() { window_.FindWindow(MainWindow::kSaveAs)->Enable(); }

void PlayControlRow::GroupOpening() {
  EnableControls(true);
  ShowPaused(false);
}

uintptr_t PlayControlRow::PaneTarget(int w) const { return reinterpret_cast<uintptr_t>(main_.Pane(w)); }

void PlayControlRow::ClearPane(int w) {
  for (int i = 0; i < kPlayPaneCount; ++i) {
    if (w >= 0 && i != w) continue;
    main_.Pane(i)->Video().Clear();
    main_.Pane(i)->Refresh();
  }
}

void PlayControlRow::EnlargePaneZero() {
  PlayPaneLayout& panes = main_.Panes();
  const auto shown = [&](int i) { return main_.Pane(i)->IsShown(); };
  if (!(shown(0) && !shown(1) && !shown(2) && !shown(3))) panes.Toggle(0);
}

void PlayControlRow::SelectPane(int w) { main_.Panes().Select(w); }

void PlayControlRow::HearWindow(int w) { audio_list_->SetSelection(w + 1); }

void PlayControlRow::ShowPlayingRows(const std::vector<std::string>& paths) {
  if (CTabFileListDlg* page = main_.FileListPage()) page->MarkPlayingRows(paths);
}

// The editions with the speed curve switch show the G-sensor curves.
void PlayControlRow::PlayText(int w, const std::string& text) {
  main_.OnGpsData(w, text);
  if (main_.Edition().speed_curve_switch) main_.OnGsensorData(w, text);
}

// ---- Pause/Play, Stop, Step, speed ----------------------------------------------------------

void PlayControlRow::OnPlay() {
  // 1. Every window goes on or pauses.
  group_->PauseOrResume();
  // 2.
  if (group_->Armed()) return;
  // 3 to 7: the chosen day played from its start.
  if (!group_->PlayDay()) {
    if (group_->PlayList(0).empty()) AppMessageBox(LangUi("IDS_NoFileToPlay"), wxOK | wxCENTRE, &window_);
    return;
  }
  EnableControls(true);
  ShowPaused(false);
}

void PlayControlRow::OnStop() {
  // 1.
  EnableControls(false);
  // 2, 3.
  group_->Stop();
  ShowPaused(true);
}

void PlayControlRow::OnStep() { group_->Step(); }

void PlayControlRow::OnSpeedSelect() {
  const int item = speed_list_->GetSelection();
  if (item == wxNOT_FOUND) return;
  group_->SetSpeed(SpeedLevelOfItem(item));
}

// ---- Video and audio -------------------------------------------------------------------------

void PlayControlRow::OnVideoSelect() {
  const int item = video_list_->GetSelection();
  // 1, 2.
  if (group_->CompositePlaying()) {
    int v = item;
    if (group_->SpeedApplies() && TwoChannelComposite(group_->HeaderChannel(0))) {
      main_.Pane(0)->Refresh();
      v += 5;
    }
    group_->SetCompositeView(v);
    return;
  }
  // 3.
  if (item == 0) {
    main_.ArrangePlayWindows(kPlayPaneCount);
  } else if (item >= 1 && item <= kPlayPaneCount) {
    main_.Panes().ShowAlone(item - 1);
  }
}

void PlayControlRow::OnAudioSelect() { group_->SetAudio(audio_list_->GetSelection()); }

// ---- Snapshot --------------------------------------------------------------------------------

void PlayControlRow::OnSnap() {
  // 1.
  const int w = main_.Panes().Selected();
  const ClipInfoInDisk* clip = group_->CurrentClip(w);
  if (clip == nullptr) return;
  const std::string name = FileNameOf(clip->path);
  int n[12] = {};
  char c1 = 0, c2 = 0;
  char vehicle[16] = {};
  std::sscanf(name.c_str(), "%1d_%04d%02d%02d-%02d%02d%02d_%c%01d%01d%01d%c%01d_%15[^.]", &n[0], &n[1], &n[2], &n[3],
              &n[4], &n[5], &n[6], &c1, &n[7], &n[8], &n[9], &c2, &n[10], vehicle);
  // 2. The played time, read on the playback port.
  const std::time_t clip_start = group_->WindowState(w).clip_start;
  group_->Port().Post(
      [this, w, clip_start, vehicle = std::string(vehicle)](PlaySide& side) -> PlaybackPort::Answer {
        int32_t ms = 0;
        side.calls.Control(side.handles[static_cast<size_t>(w)], PLAYBACK_GET_PLAYED_MS, 0, &ms);
        const std::time_t when = clip_start + static_cast<std::time_t>(static_cast<uint32_t>(ms) / 1000);
        return [this, w, when, vehicle] { TakeSnapshot(w, when, vehicle); };
      },
      true);
}

// Steps 3 to 7 of Snap: the picture of window w at its time.
void PlayControlRow::TakeSnapshot(int w, std::time_t when, const std::string& vehicle) {
  // 3.
  const std::string root = Explorer().snapshot_root;
  const std::string bmp = root + SnapshotName(when, ".bmp");
  const std::string jpeg = root + SnapshotName(when, ".jpg");
  // 4.
  const std::string mode = CIniFile(Explorer().settings_file).GetString("Setting", "SnapMode", "");
  if (!mode.empty()) snap_mode_ = std::atoi(mode.c_str()) != 0;
  // 5. A picture that could not be written is told, and nothing is shown.
  const Snapshot snapshot{vehicle, bmp, jpeg, when};
  if (snap_mode_) {
    ShowSnapshotTaken(snapshot, GrabScreen(bmp));
    return;
  }
  group_->Port().Post(
      [this, w, snapshot](PlaySide& side) -> PlaybackPort::Answer {
        const bool captured = side.calls.Capture(side.handles[static_cast<size_t>(w)], snapshot.bmp);
        return [this, snapshot, captured] { ShowSnapshotTaken(snapshot, captured); };
      },
      true);
}

void PlayControlRow::ShowSnapshotTaken(const Snapshot& snapshot, bool captured) {
  if (!captured) {
    ShowSaveFileFailed(snapshot.bmp, &window_);
    return;
  }
  // 6. The JPEG beside it (quality 80).
  if (wxImage::FindHandler(wxBITMAP_TYPE_JPEG) == nullptr) wxImage::AddHandler(new wxJPEGHandler);
  wxImage image;
  {
    wxLogNull quiet;  // a failed capture leaves no valid picture
    if (image.LoadFile(wxString::FromUTF8(snapshot.bmp), wxBITMAP_TYPE_BMP) && image.IsOk()) {
      image.SetOption(wxIMAGE_OPTION_QUALITY, 80);
      // Whole or not at all: the preview shows no cut picture.
      if (!SaveSnapshotImage(image, snapshot.jpeg, wxBITMAP_TYPE_JPEG)) {
        ShowSaveFileFailed(snapshot.jpeg, &window_);
        return;
      }
    }
  }
  // 7.
  last_snapshot_ = snapshot;
  main_.ShowSnapshot(snapshot.bmp);
}

// The screen area under the dialog into a BMP file, as the X server has it.
bool PlayControlRow::GrabScreen(const std::string& bmp_path) {
  wxBusyCursor busy;
  const wxPoint origin = window_.GetScreenPosition() + wxPoint(0, kGrabDrop);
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

void PlayControlRow::OnSaveAs() {
  if (save_as_running_) return;  // one Save As at a time
  // 1.
  if (!group_->Armed()) {
    AppMessageBox(LangUi("IDS_PleasePlayFile"), wxOK | wxCENTRE, &window_);
    return;
  }
  // 2. The header is read on the playback port.
  const ClipInfoInDisk* clip = group_->CurrentClip(0);
  if (clip == nullptr) return;
  const std::string source = clip->path;
  save_as_running_ = true;
  group_->Port().Post(
      [this, source](PlaySide& side) -> PlaybackPort::Answer {
        RecordHeaderInfo info{};
        const bool encrypted = side.calls.ReadHeader(source, &info) && info.protection == 1;
        return [this, source, encrypted] {
          if (!encrypted) {
            SaveAsChoose(source, false, {});
            return;
          }
          // 3.
          CBackupPasswordDlg ask(&window_);
          if (ask.ShowModal() != wxID_OK) {
            save_as_running_ = false;
            return;
          }
          uint8_t field[8] = {};
          const bool fits = PackRecordPassword(ask.password(), field);
          const std::array<uint8_t, 8> password = std::to_array(field);
          if (ask.decipher() != 1) {
            SaveAsChoose(source, false, password);
            return;
          }
          group_->Port().Post(
              [this, source, password, fits](PlaySide& side) -> PlaybackPort::Answer {
                const bool ok = fits && side.calls.CheckPassword(source, password);
                return [this, source, password, ok] {
                  if (ok) {
                    SaveAsChoose(source, true, password);
                    return;
                  }
                  AppMessageBox(LangUi("IDS_Play_Password_Error"), wxOK | wxCENTRE, &window_);
                  save_as_running_ = false;
                };
              },
              true);
        };
      },
      true);
}

// Steps 4 and 5 of Save As: the target chosen, the copy or the deciphered
// copy made on a worker.
void PlayControlRow::SaveAsChoose(const std::string& source, bool deciphered, const std::array<uint8_t, 8>& password) {
  // 4.
  const std::string file = FileNameOf(source);
  const std::string stem = file.substr(0, file.rfind('.'));
  wxFileDialog save(&window_, FileDialogTitle(wxFD_SAVE), wxString(), wxString::FromUTF8(stem), "AVI Files(*.AVI)|*.AVI|All Files(*.*)|*.*",
                    wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (save.ShowModal() != wxID_OK) {
    save_as_running_ = false;
    return;
  }
  const std::string target = save.GetPath().utf8_string() + ".avi";
  // 5. On a worker, under a temporary name that becomes the target's only
  // when the whole file is there; a failure is shown with the target.
  if (save_as_worker_.joinable()) save_as_worker_.join();
  save_as_worker_ = std::thread([this, alive = save_as_alive_, source, target, password, deciphered]() mutable {
    bool saved = false;
    if (deciphered) {
      // The typed password is enciphered by the library first (flag 1).
      const std::string part = target + ".part";
      std::array<uint8_t, 8> typed = password;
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
        ShowSaveFileFailed(target, &window_);
      }
    });
  });
}
