/*
 * Turns a live pane's mouse, menu, timer and paint events into calls on its host, the live view
 * and its video target. Menu commands go through RunPaneCommand, which looks up the live view and
 * the PTZ dialog in the pane registry each time and skips what it does not find. A snapshot takes
 * two steps: the command writes the pictures and starts a one-shot timer, whose handler copies the
 * JPEG and opens the viewer.
 */
#include "client/live/RealImage.h"

#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/utils.h>

#include <ctime>

#include "client/live/LiveView.h"
#include "client/live/PTZControlDlg.h"
#include "client/shell/ExitMessageBoxDlg.h"
#include "client/shell/AppValues.h"
#include "client/shell/JPGShowDlg.h"
#include "client/shell/MainMenu.h"
#include "client/shell/PaneRegistry.h"
#include "ui/widgets/UiText.h"

CRealImage1::CRealImage1(wxWindow* parent, int index, LivePaneHost* host)
    : VideoAreaPane(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      index_(index),
      host_(host),
      snapshot_timer_(this) {
  // wxAutoBufferedPaintDC in OnPaint requires this style; it also keeps the background from being
  // erased before each paint.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(*wxBLACK);
  // Made before the handlers are bound, since they use video_ without checking it.
  video_ = std::make_unique<WxVideoTarget>(this);
  Bind(wxEVT_LEFT_DOWN, &CRealImage1::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CRealImage1::OnLeftDClick, this);
  Bind(wxEVT_RIGHT_DOWN, &CRealImage1::OnRightDown, this);
  Bind(wxEVT_PAINT, &CRealImage1::OnPaint, this);
  Bind(wxEVT_MENU, &CRealImage1::OnMenu, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    video_->UpdateSize();
  });
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    video_->UpdateSize();
    if (event.IsShown()) Raise();
  });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ShowSnapshot(); }, snapshot_timer_.GetId());
}

void CRealImage1::ShowSnapshot() {
  std::string failed;
  // The viewer is given the copy's name, so it opens only once the copy has succeeded.
  if (!LiveViewCore::CopySnapshot(&failed)) {
    ShowSaveFileFailed(failed, this);
    return;
  }
  CJPGShowDlg viewer(this);
  viewer.recorder_name = snapshot_name_;
  viewer.jpeg_file = SysConfigFile(kSnapshotJpegCopy);
  viewer.bmp_file = SysConfigFile(kSnapshotBmp);
  viewer.shown_file = SysConfigFile(kSnapshotJpeg);
  viewer.snapshot_time = snapshot_time_;
  viewer.mode = 1;
  viewer.ShowModal();
}

CRealImage1::~CRealImage1() {
  snapshot_timer_.Stop();
  video_.reset();  // no picture arrives once the target is gone
}

void CRealImage1::ClearVideo() {
  video_->Clear();
  repaint_ = false;
}

void CRealImage1::ShowConnecting(bool connecting) {
  if (connecting_ == connecting) return;
  connecting_ = connecting;
  Refresh(false);
}

void CRealImage1::OnSelectClick() {
  // The null pane marks a mere selection; OnZoomClick passes the pane itself.
  if (host_ != nullptr) host_->OnLivePaneMessage(nullptr, index_);
}

void CRealImage1::OnZoomClick() {
  if (host_ != nullptr && !full_screen_) host_->OnLivePaneMessage(this, index_);
}

// A click only selects, locked or not; the lock prompt belongs to the
// double click and the right click.
void CRealImage1::OnLeftDown(wxMouseEvent& event) {
  event.Skip();
  OnSelectClick();
}

void CRealImage1::OnLeftDClick(wxMouseEvent& event) {
  event.Skip();
  if (PromptIfSessionLocked()) return;
  // The first press of the double click has already gone through OnLeftDown, so the pane is
  // selected by now.
  OnZoomClick();
}

void CRealImage1::OnRightDown(wxMouseEvent& event) {
  event.Skip();
  if (PromptIfSessionLocked()) return;
  OnSelectClick();
  const LiveViewCore* live = Panes().Find<LiveViewCore>();
  // The slot is filled only after the library has answered, so a pane still connecting gets the
  // menu of a free one.
  const bool in_use = live != nullptr && live->Slot(index_).inUse != 0;
  wxMenu menu;
  AppendMenuEntries(&menu, PaneMenuSpec(CurrentEdition(), in_use, full_screen_));
  PopupMenu(&menu, event.GetPosition());
}

void CRealImage1::OnMenu(wxCommandEvent& event) { RunPaneCommand(MenuCommand(event.GetId())); }

void CRealImage1::RunPaneCommand(int command) {
  LiveViewCore* live = Panes().Find<LiveViewCore>();
  switch (command) {
    case kCmdPaneClose:
      if (live != nullptr) live->ClosePane(index_);
      break;
    case kCmdPaneSnapshot:
      // The picture viewer opens once the copy exists.
      if (live != nullptr) {
        DavirNetNode* node = live->NodeOfPane(index_);
        // Name and time are kept now, because the viewer opens 300 ms later, when the pane may
        // show another channel.
        snapshot_name_ = node != nullptr ? node->busName : std::string();
        snapshot_time_ = static_cast<int64_t>(std::time(nullptr));
        std::string failed;
        if (live->TakeSnapshot(index_, &failed)) {
          // A second snapshot within the delay restarts the timer, so one viewer opens for both.
          snapshot_timer_.StartOnce(kSnapshotCopyDelayMs);
        } else if (!failed.empty()) {
          // An empty name means the pane shows nothing, which brings no message.
          ShowSaveFileFailed(failed, this);
        }
      }
      break;
    case kCmdPanePtz:
      if (auto* ptz = Panes().Find<CPTZControlDlg>()) {
        // Panes count from 0 here but from 1 in the dialog: index 3 becomes pane 4.
        ptz->SetPaneNumber(index_ + 1);
        ptz->Show();
        ptz->Raise();
      }
      break;
    case kCmdPaneFullScreen: ToggleFullScreen(); break;
    default: break;
  }
}

void CRealImage1::ToggleFullScreen() {
  if (!full_screen_) {
    // Read before the host is told, as the frame's change to full screen may move the pane.
    saved_rect_ = GetRect();
    full_screen_ = true;
    if (host_ != nullptr) host_->OnPaneFullScreen(true);
    const wxSize screen = wxGetDisplaySize();
    SetSize(0, 0, screen.x, screen.y);
    Raise();
    SetFocus();
  } else {
    full_screen_ = false;
    SetSize(saved_rect_);
    if (host_ != nullptr) host_->OnPaneFullScreen(false);  // the frame's outlines come back around the pane
  }
  Refresh(false);
}

void CRealImage1::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  video_->Paint(dc);
  // The first picture hides the text even while connecting_ is still set.
  if (!connecting_ || video_->HasPicture()) return;
  dc.SetTextForeground(*wxWHITE);
  const wxString text = LangUi("IDS_ShowConnecting");
  const wxSize size = dc.GetTextExtent(text);
  const wxSize area = GetClientSize();
  // Centred: an 80 x 16 text in a 352 x 288 pane starts at (136, 136).
  dc.DrawText(text, (area.x - size.x) / 2, (area.y - size.y) / 2);
}
