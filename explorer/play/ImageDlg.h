// CImageDlg: one of the main dialog's four play panes, the window the
// device library plays a recording into (its video target, registered under
// the pane's window handle). The pane is a child window of the main dialog,
// laid over the video area (the main dialog places it).
//
// A press in the pane selects it, a double click enlarges it or brings the
// grid back (the owner decides, PlayPaneHost). While the owner's "Mark" box
// is on and the pane's window plays, a drag draws a mark rectangle into the
// video (NET_DVR_DrawRect): the pane keeps four rectangles, the next drag
// writes the next of them (the fifth the first again), and each finished
// drag is handed to the owner, which asks whether to store it in the
// recording.
#pragma once

#include <wx/window.h>

#include <memory>

#include "explorer/play/MarkRects.h"
#include "ui/widgets/WxVideoTarget.h"

class PlayPaneHost {
 public:
  virtual ~PlayPaneHost() = default;
  // A press in the pane.
  virtual void OnPaneClick(int index) = 0;
  // A double click in the pane.
  virtual void OnPaneDoubleClick(wxWindow* pane, int index) = 0;
  // A finished drag drew the rectangle at the pane's next slot; the pane
  // moves on to the following slot once this returns.
  virtual void OnPaneRect(int index) = 0;
  // The playback of the pane's window (0: none).
  virtual int32_t PlayHandle(int index) const = 0;
  virtual bool MarkBoxOn() const = 0;
  // The size of the recordings in video pixels.
  virtual wxSize VideoSize() const = 0;
  // The mark rectangles stored for the pane's window.
  virtual const MarkSet& WindowMarks(int index) const = 0;
};

class CImageDlg : public wxWindow {
 public:
  static constexpr int kTemplate = 130;
  static inline const wxColour kBackground{16, 16, 16};

  CImageDlg(wxWindow* owner, int index, PlayPaneHost* host);
  // The pane's window name: "pane0" to "pane3".
  static wxString PaneName(int index);
  ~CImageDlg() override;

  int Index() const { return index_; }
  WxVideoTarget& Video() { return *video_; }
  // The pane's rectangles, and the one the next drag writes.
  const MarkSet& Buffer() const { return buffer_; }
  int NextSlot() const { return next_; }

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnDoubleClick(wxMouseEvent& event);
  void OnPaint(wxPaintEvent& event);
  // The rectangle from the drag's start to the point, in video pixels, at
  // the next slot, drawn with the other three.
  void DrawDrag(const wxPoint& to, int32_t handle);

  int index_;
  PlayPaneHost* host_;
  std::unique_ptr<WxVideoTarget> video_;
  MarkSet buffer_{};
  int next_ = 0;
  bool dragging_ = false;
  wxPoint start_;
  wxPoint last_;
};
