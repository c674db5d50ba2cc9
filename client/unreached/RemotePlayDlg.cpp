/*
 * Plays one recorder file through the device library's playback calls and keeps the window in step
 * with it. The file list hands over a started playback with TakePlayback; the buttons and seek bar
 * then send commands on its handle, while the list's timer drives OnPositionTick, which updates
 * the times and the bar and notices the end. The pause, step and speed flags change with the
 * library's answers, and OnPlay reads them before it considers starting a record again. Snapshots
 * run in two halves with a one-shot timer between them.
 */
#include "client/unreached/RemotePlayDlg.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/stattext.h>

#include <filesystem>
#include <system_error>

#include "client/shell/AppValues.h"
#include "client/shell/JPGShowDlg.h"
#include "client/shell/OperLog.h"
#include "client/unreached/RemoteRecords.h"
#include "solbrin/NetDvr.h"
#include "ui/core/ColorValue.h"
#include "ui/core/FileCopy.h"
#include "ui/widgets/SnapshotPrint.h"
#include "ui/widgets/UiText.h"
#include "ui/widgets/WxVideoTarget.h"
#include "ui/widgets/XScrollBar.h"

namespace {

// Set at the end of the constructor and cleared by the destructor, but only while it still points
// to the window being destroyed.
CRemotePlayDlg* g_window = nullptr;

constexpr int kVideoX = 10, kVideoY = 10, kVideoW = 640, kVideoH = 480;
constexpr int kSnapshotWaitMs = 300;
// The speed levels of Slow and Fast (0 is normal speed).
constexpr int kSlowLevel = -1;
constexpr int kFastLevel = 1;
constexpr ColorRef kSeekBarColour = 0x643B23;

// The snapshot files in the settings folder.
constexpr const char* kShotJpeg = "temp.jpg";
constexpr const char* kShotJpegCopy = "temp1.jpg";
constexpr const char* kShotBmp = "temp.bmp";

// The video area: the playback's video target, black until a picture comes.
class CVideoArea : public wxWindow {
 public:
  CVideoArea(wxWindow* parent, CRemotePlayDlg* owner)
      : wxWindow(parent, CRemotePlayDlg::kIdVideo, wxPoint(kVideoX, kVideoY), wxSize(kVideoW, kVideoH),
                 wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    SetBackgroundColour(*wxBLACK);
    target_ = std::make_unique<WxVideoTarget>(this);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
      wxAutoBufferedPaintDC dc(this);
      target_->Paint(dc);
    });
    // A double click here is the window's (the full-screen toggle).
    Bind(wxEVT_LEFT_DCLICK, [this, owner](wxMouseEvent& event) {
      // Mouse events do not travel to the parent by themselves, so a copy is sent on in the
      // window's coordinates: with the area at (10, 10), a click at (5, 5) arrives as (15, 15),
      // which OnDoubleClick can test against the area's rectangle.
      wxMouseEvent copy(event);
      copy.SetPosition(GetPosition() + event.GetPosition());
      copy.SetEventObject(owner);
      owner->GetEventHandler()->ProcessEvent(copy);
    });
  }
  ~CVideoArea() override { target_.reset(); }  // no picture arrives once the target is gone

  WxVideoTarget& Target() { return *target_; }

 private:
  std::unique_ptr<WxVideoTarget> target_;
};

// The cast holds because video_area_ is only ever given a CVideoArea, in the constructor.
CVideoArea* AreaOf(wxWindow* window) { return static_cast<CVideoArea*>(window); }

}  // namespace

CRemotePlayDlg* CRemotePlayDlg::Instance() { return g_window; }

CRemotePlayDlg::CRemotePlayDlg(wxWindow* parent)
    : wxDialog(parent, kTemplate, wxEmptyString, wxDefaultPosition, wxSize(660, 600),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      snapshot_timer_(this) {
  video_area_ = new CVideoArea(this, this);
  played_ = new wxStaticText(this, kIdPlayed, "00:00", wxPoint(10, 498), wxSize(60, 18));
  total_ = new wxStaticText(this, kIdTotal, "00:00", wxPoint(590, 498), wxSize(60, 18), wxALIGN_RIGHT);
  new wxStaticText(this, kIdSeekBar, wxEmptyString, wxPoint(75, 498), wxSize(510, 16));
  struct Button {
    int id;
    const char* caption;
  };
  const Button buttons[] = {{kIdPlay, "播放"},     {kIdPause, "暂停"}, {kIdStop, "停止"},
                            {kIdSlow, "慢放"},     {kIdFast, "快放"},  {kIdStep, "单帧放"},
                            {kIdSnapshot, "抓图"}, {kIdClose, "关闭"}};
  // Steps of 80 pixels put the eighth button at 570 to 646, within the window's width of 660.
  int x = 10;
  for (const Button& b : buttons) {
    new wxButton(this, b.id, wxString::FromUTF8(b.caption), wxPoint(x, 526), wxSize(76, 28));
    x += 80;
  }

  // Initialisation: translated, flags cleared, the caption, the seek bar in
  // place of its placeholder.
  TranslateDialog(this, kTemplate);
  SetLabel(LangUi("IDS_RemotePlayTitle"));
  CXScrollBar::Look look;
  look.thumb_colour = kSeekBarColour;
  look.coloured_thumb = true;
  look.gripper = true;
  seek_bar_ = new CXScrollBar(look);
  seek_bar_->CreateFromStatic(0, this, kIdSeekBar, kIdSeekBar);
  // A range of 0 to 100 makes bar positions percentages, so they pass to and from the library
  // unconverted.
  seek_bar_->SetScrollRange(0, 100, true);
  seek_bar_->Show();
  Centre();

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPlay(); }, kIdPlay);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPause(); }, kIdPause);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStop(); }, kIdStop);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSlow(); }, kIdSlow);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnFast(); }, kIdFast);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStep(); }, kIdStep);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSnapshot(); }, kIdSnapshot);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); }, kIdClose);
  Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& event) { OnSeek(event.GetPosition()); }, kIdSeekBar);
  Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) { OnDoubleClick(event.GetPosition()); });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnSnapshotReady(); }, snapshot_timer_.GetId());
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    AreaOf(video_area_)->Target().UpdateSize();
  });
  // Closing stops the playback and only hides the window.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
    StopPlayback();
    if (event.CanVeto()) {
      Hide();
      event.Veto();
    } else {
      // A close that cannot be refused goes on to the dialog's own handling.
      event.Skip();
    }
  });
  g_window = this;
}

CRemotePlayDlg::~CRemotePlayDlg() {
  snapshot_timer_.Stop();
  // Calls the library directly instead of StopPlayback, so neither the list nor the seek bar is
  // touched during destruction. It runs before the base class destroys the video area that
  // receives the pictures.
  if (play_handle_ > 0) NET_DVR_StopPlayBack(play_handle_);
  play_handle_ = 0;
  if (g_window == this) g_window = nullptr;
}

uintptr_t CRemotePlayDlg::VideoHandle() const { return AreaOf(video_area_)->Target().Handle(); }

uint64_t CRemotePlayDlg::PicturesShown() const { return AreaOf(video_area_)->Target().PicturesShown(); }

// Uses the bus and file names from the last TakePlayback; StopPlayback keeps them, so a stop can
// still be logged afterwards.
void CRemotePlayDlg::Log(const char* key) {
  OperLogWriter().WriteOperLog(Shell().operator_name, bus_name_, LangTextWith(key, file_name_), 0);
}

// Works with nothing playing too: a null list is skipped and a handle of 0 is not sent to the
// library. It leaves stopped_ alone, because OnStop uses that flag to tell the operator's stop
// from the other ways a playback ends.
void CRemotePlayDlg::StopPlayback() {
  if (list_ != nullptr) list_->StopPositionTimer();
  paused_ = false;
  stepping_ = false;
  seek_bar_->SetScrollPos(0, true);
  if (play_handle_ > 0) NET_DVR_StopPlayBack(play_handle_);
  play_handle_ = 0;
}

void CRemotePlayDlg::TakePlayback(int32_t play_handle, int32_t login_handle, const std::string& bus_name,
                                  const std::string& file_name) {
  // The old handle is overwritten without being stopped, so a running playback has to be ended
  // with StopPlayback first. That call also clears the pause and step flags, which are not reset
  // here.
  play_handle_ = play_handle;
  login_handle_ = login_handle;
  bus_name_ = bus_name;
  file_name_ = file_name;
  stopped_ = false;
}

void CRemotePlayDlg::OnPlay() {
  // The flag falls only when the library accepts the command, so a refused resume can be tried
  // again with the next press.
  if (paused_ && NET_DVR_PlayBackControl(play_handle_, PLAYBACK_PLAY_AGAIN, 0, nullptr) != 0) {
    paused_ = false;
    Log("IDS_ResumePlay");
  }
  if ((stepping_ || speed_changed_) && NET_DVR_PlayBackControl(play_handle_, PLAYBACK_NORMAL, 0, nullptr) != 0) {
    stepping_ = false;
    speed_changed_ = false;
  }
  IRemotePlayList* list = list_;
  const bool ended = list != nullptr && list->PlaybackEnded();
  // A playback neither stopped nor ended needs nothing more than the resume or normal speed above;
  // going on would start the record anew.
  if (!stopped_ && !ended) return;
  stopped_ = false;
  if (list != nullptr) list->SetPlaybackEnded(false);
  // Level 2 is refused only the new start; leaving pause, step or a changed speed above does not
  // depend on the level.
  if (Shell().operator_level == 2) {
    AppMessageBox(LangUi("IDS_Invalidfunction"), wxOK | wxCENTRE, this);
    return;
  }
  if (list == nullptr) return;
  // This is the row selected now, which may be another record than the one last played.
  const std::string path = list->SelectedRecordPath();
  if (!path.empty()) list->PlayRemoteFile(path, 0);
}

void CRemotePlayDlg::OnPause() {
  if (NET_DVR_PlayBackControl(play_handle_, PLAYBACK_PAUSE, 0, nullptr) == 0) return;
  paused_ = true;
  Log("IDS_PausePlay");
}

void CRemotePlayDlg::OnStop() {
  stopped_ = true;
  StopPlayback();
  // StopPlayback sets the bar to 0, so this move to 100 has to follow it.
  seek_bar_->SetScrollPos(100, true);
  Log("IDS_StopPlay");
}

void CRemotePlayDlg::OnSlow() {
  video_area_->Show();
  // The flag makes the next OnPlay ask the library for normal speed.
  if (NET_DVR_PlayBackControl(play_handle_, PLAYBACK_SLOWER, kSlowLevel, nullptr) != 0) speed_changed_ = true;
}

void CRemotePlayDlg::OnFast() {
  if (NET_DVR_PlayBackControl(play_handle_, PLAYBACK_FASTER, kFastLevel, nullptr) != 0) speed_changed_ = true;
}

void CRemotePlayDlg::OnStep() {
  if (NET_DVR_PlayBackControl(play_handle_, PLAYBACK_STEP, 0, nullptr) == 0) return;
  // Playback stays in single steps until OnPlay sends PLAYBACK_NORMAL or StopPlayback clears the
  // flag.
  stepping_ = true;
  Log("IDS_StepPlay");
}

void CRemotePlayDlg::OnSeek(int position) {
  // Each tracking event renews the hold, so the bar does not jump back under the operator's hand
  // during a drag.
  seek_hold_ = kSeekHoldTicks;
  NET_DVR_PlayBackControl(play_handle_, PLAYBACK_SEEK_PERCENT, position, nullptr);
}

void CRemotePlayDlg::OnPositionTick() {
  if (!IsShown()) return;
  IRemotePlayList* list = list_;
  if (list == nullptr) return;
  // The total is asked for on each tick until the library gives a non-zero one; the list then
  // keeps it.
  if (!list->TotalTimeKnown()) {
    int32_t total = 0;
    NET_DVR_PlayBackControl(play_handle_, PLAYBACK_GET_TOTAL_MS, 0, &total);
    if (total != 0) {
      total_->SetLabel(PlayTimeText(total));
      list->SetTotalTime(total);
    }
  }
  int32_t played = 0;
  NET_DVR_PlayBackControl(play_handle_, PLAYBACK_GET_PLAYED_MS, 0, &played);
  // Keeps the played time from passing the total: with a total of 61000 ms, a reported 61200 is
  // shown as 61000.
  if (list->TotalTimeKnown() && played >= list->TotalTime()) played = list->TotalTime();
  played_->SetLabel(PlayTimeText(played));
  int32_t position = 0;
  NET_DVR_PlayBackControl(play_handle_, PLAYBACK_GET_PERCENT, 0, &position);
  // The unsigned cast catches negative values in the same test: -1 becomes 4294967295. Such a
  // position stops the playback without marking it as ended.
  if (static_cast<uint32_t>(position) > 100) {
    StopPlayback();
    return;
  }
  // After a seek to 40 with the library still reporting 12, three ticks count the hold from 3 to 0
  // and leave the bar at 40; the fourth moves it again. The end test below waits for the hold as
  // well.
  if (seek_hold_ > 0) {
    --seek_hold_;
    return;
  }
  seek_bar_->SetScrollPos(position, true);
  if (position == 100) {
    // The ended flag lets OnPlay start the selected record again, as stopped_ stays false here.
    list->SetPlaybackEnded(true);
    StopPlayback();
  }
}

// Snapshot: the picture as JPEG and BMP in the settings folder, then, once
// the library has written them, the BMP made the JPEG (quality 80), the log
// entry, the copy and the snapshot viewer.
void CRemotePlayDlg::OnSnapshot() {
  int32_t played = 0;
  NET_DVR_PlayBackControl(play_handle_, PLAYBACK_GET_PLAYED_MS, 0, &played);
  // The division drops part seconds: 2500 ms played adds 2 to the start time.
  shot_time_ = start_time_ + played / 1000;
  const std::string jpeg = SysConfigFile(kShotJpeg), bmp = SysConfigFile(kShotBmp);
  if (NET_DVR_PlayBackCaptureJPEGFile(play_handle_, jpeg.c_str()) != 1) {
    ShowSaveFileFailed(jpeg, this);
    return;
  }
  if (NET_DVR_PlayBackCaptureFile(play_handle_, bmp.c_str()) != 1) {
    ShowSaveFileFailed(bmp, this);
    return;
  }
  // The wait runs on the event loop, so the window stays responsive. Another snapshot within it
  // restarts the timer, and both use the same file names, so one viewer opens for the later
  // picture.
  snapshot_timer_.StartOnce(kSnapshotWaitMs);
}

void CRemotePlayDlg::OnSnapshotReady() {
  const std::string jpeg = SysConfigFile(kShotJpeg), copy = SysConfigFile(kShotJpegCopy), bmp = SysConfigFile(kShotBmp);
  {
    wxLogNull quiet;  // a missing picture is no message
    wxImage picture;
    // If the BMP does not load, the JPEG the library captured stays in place and is used for the
    // copy and the viewer.
    if (picture.LoadFile(wxString(bmp.c_str(), *wxConvFileName), wxBITMAP_TYPE_BMP)) {
      picture.SetOption(wxIMAGE_OPTION_QUALITY, 80);
      // Whole or not at all; a picture that could not be written is shown
      // and not logged.
      if (!SaveSnapshotImage(picture, jpeg, wxBITMAP_TYPE_JPEG)) {
        ShowSaveFileFailed(jpeg, this);
        return;
      }
    }
  }
  if (!CopyFileThroughLayer(jpeg, copy)) {  // whole or not at all
    ShowSaveFileFailed(copy, this);
    return;
  }
  // Logged before the viewer opens, since ShowModal returns only when the viewer is closed.
  Log("IDS_SnapPlay");
  CJPGShowDlg viewer(this);
  viewer.recorder_name = bus_name_;
  viewer.source_caption = file_name_;
  viewer.jpeg_file = copy;
  viewer.bmp_file = bmp;
  viewer.shown_file = jpeg;
  viewer.snapshot_time = shot_time_;
  viewer.mode = 0;
  viewer.ShowModal();
}

// The full-screen toggle: entering it keeps the video area's and the
// window's rectangles and, for a double click on the video area, gives
// the video area the whole maximised window; leaving it puts both back.
void CRemotePlayDlg::OnDoubleClick(const wxPoint& in_window) {
  // The flag flips wherever the double click falls; after one outside the video area, the next
  // takes the leaving branch and puts back the rectangles saved here.
  full_screen_ = !full_screen_;
  if (full_screen_) {
    // Both rectangles have to be read before Maximize and SetSize change them.
    saved_video_rect_ = video_area_->GetRect();
    saved_window_rect_ = GetRect();
    if (!saved_video_rect_.Contains(in_window)) return;
    Maximize(true);
    // Without a window manager nothing maximises: the window takes the
    // display's work area itself.
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    SetSize(area);
    played_->Hide();
    total_->Hide();
    // Taken after the window has its new size, so the area covers the whole enlarged client area.
    video_area_->SetSize(wxRect(wxPoint(0, 0), GetClientSize()));
    // The buttons and the seek bar are not hidden, so the area has to lie above them.
    video_area_->Raise();
  } else {
    video_area_->SetSize(saved_video_rect_);
    played_->Show();
    total_->Show();
    // The maximised state ends first, so that the saved rectangle is applied to a normal window.
    Maximize(false);
    SetSize(saved_window_rect_);
  }
}
