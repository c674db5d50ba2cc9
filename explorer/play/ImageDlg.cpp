/*
 * Turns mouse drags on a pane into rectangles in video pixels, and paints the pane's picture. A
 * press records the start, moves redraw the slot in progress, and the release draws it a last
 * time, reports it and advances to the next slot. Playback handle, video size and mark switch are
 * not stored here but asked of the host when needed, so a drag follows changes made while it runs.
 */
#include "explorer/play/ImageDlg.h"

#include <wx/dcbuffer.h>

#include "solbrin/NetDvr.h"

namespace {

// Set when the library loads; the first press in any pane gives that pane
// its window's stored rectangles and clears it for good.
bool g_first_press = true;

}  // namespace

wxString CImageDlg::PaneName(int index) { return wxString::Format("pane%d", index); }

CImageDlg::CImageDlg(wxWindow* owner, int index, PlayPaneHost* host)
    : wxWindow(owner, wxID_ANY, wxDefaultPosition, wxSize(100, 80), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE,
               PaneName(index)),
      index_(index),
      host_(host) {
  SetBackgroundColour(kBackground);
  video_ = std::make_unique<WxVideoTarget>(this);
  Bind(wxEVT_LEFT_DOWN, &CImageDlg::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CImageDlg::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CImageDlg::OnLeftUp, this);
  Bind(wxEVT_LEFT_DCLICK, &CImageDlg::OnDoubleClick, this);
  Bind(wxEVT_PAINT, &CImageDlg::OnPaint, this);
}

CImageDlg::~CImageDlg() {
  video_.reset();  // no picture arrives once the target is gone
}

void CImageDlg::OnLeftDown(wxMouseEvent& event) {
  event.Skip();
  host_->OnPaneClick(index_);
  dragging_ = true;
  start_ = last_ = event.GetPosition();
  if (g_first_press) {
    buffer_ = host_->WindowMarks(index_);
    g_first_press = false;
  }
}

void CImageDlg::DrawDrag(const wxPoint& to, int32_t handle) {
  const wxSize pane = GetClientSize();
  const wxSize video = host_->VideoSize();
  const VideoPoint a = PaneToVideo(start_.x, start_.y, pane.x, pane.y, video.x, video.y);
  const VideoPoint b = PaneToVideo(to.x, to.y, pane.x, pane.y, video.x, video.y);
  // Moves within one drag overwrite the same slot, because next_ changes only on release.
  buffer_[static_cast<size_t>(next_)] = {a.x, a.y, b.x, b.y};
  const auto words = DrawRectWords(buffer_);
  NET_DVR_DrawRect(handle, words.data(), 1);
}

void CImageDlg::OnMotion(wxMouseEvent& event) {
  event.Skip();
  if (!dragging_ || !host_->MarkBoxOn()) return;
  const int32_t handle = host_->PlayHandle(index_);
  if (handle != 0 && event.GetPosition() != start_) DrawDrag(event.GetPosition(), handle);
  last_ = event.GetPosition();
}

void CImageDlg::OnLeftUp(wxMouseEvent& event) {
  event.Skip();
  if (!dragging_) return;
  dragging_ = false;
  const int32_t handle = host_->PlayHandle(index_);
  // A press released where it began counts as a plain click: nothing is reported and the slot
  // stays.
  if (handle == 0 || !host_->MarkBoxOn() || event.GetPosition() == start_) return;
  DrawDrag(event.GetPosition(), handle);
  host_->OnPaneRect(index_);
  // Wraps after the last slot: from 3, (3 + 1) % 4 gives 0.
  next_ = (next_ + 1) % static_cast<int>(buffer_.size());
}

void CImageDlg::OnDoubleClick(wxMouseEvent& event) {
  event.Skip();
  host_->OnPaneDoubleClick(this, index_);
}

void CImageDlg::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  if (video_->HasPicture()) {
    video_->Paint(dc);
    return;
  }
  // Brush and pen share the colour, otherwise the default pen would outline the pane.
  dc.SetBrush(wxBrush(kBackground));
  dc.SetPen(wxPen(kBackground));
  dc.DrawRectangle(GetClientRect());
}
