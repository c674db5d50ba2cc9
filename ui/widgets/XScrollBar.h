// CXScrollBar: a horizontal or vertical scroll bar drawn from its bitmaps
// (ScrollBarSkin.h), which takes the place of a placeholder control in a
// dialog and tells its parent its position with wx scroll events: a click
// in the channel and a drag of the thumb send wxEVT_SCROLL_THUMBTRACK with
// the new position; on a vertical bar the arrows step the position by one
// and send wxEVT_SCROLL_LINEUP / wxEVT_SCROLL_LINEDOWN with it (the arrows
// of a horizontal bar change nothing). Events are sent, not posted, to the
// parent, with the bar's id and the bar as their object. Positions run
// from 0 to the range (the difference of the range's ends).
//
// CMemDC1: the off-screen context the bar draws through, copied onto its
// target when it goes.
#pragma once

#include <wx/dcmemory.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "ui/core/ColorValue.h"
#include "ui/core/ScrollBarSkin.h"

class CMemDC1 : public wxMemoryDC {
 public:
  // Drawing uses the target's coordinates.
  CMemDC1(wxDC& target, const wxRect& rect);
  ~CMemDC1() override;

 private:
  wxDC& target_;
  wxRect rect_;
  wxBitmap bitmap_;
};

class CXScrollBar : public wxWindow {
 public:
  static constexpr long kVertical = 0x1;  // style bit: a vertical bar
  static constexpr int kTimerRepeat = 1;  // 100 ms steps while an arrow is held
  static constexpr int kTimerDelay = 2;   // 150 ms before the steps repeat
  static constexpr int kTimerHover = 3;   // 50 ms: has the pointer left the thumb?

  struct Look {
    ColorRef thumb_colour = 0;
    ColorRef hover_colour = kHoverColour;
    bool coloured_thumb = false;
    bool coloured_channel = true;
    bool gripper = true;
  };

  explicit CXScrollBar(const Look& look);
  CXScrollBar() : CXScrollBar(Look{}) {}
  ~CXScrollBar() override;

  // Takes the place of the parent's control `placeholder_id` (which is
  // hidden) with the id `id`: vertical when `style` has kVertical.
  bool CreateFromStatic(long style, wxWindow* parent, int placeholder_id, int id);

  void SetScrollRange(int minimum, int maximum, bool redraw = true);
  // The previous position.
  int SetScrollPos(int position, bool redraw = true);
  int GetScrollPos() const { return position_; }
  int GetRange() const { return range_; }
  bool IsVertical() const { return !horizontal_; }
  // The thumb's near edge along the bar, in the bar's client coordinates.
  int ThumbStart() const { return thumb_; }
  int ThumbLength() const { return along_; }
  bool MouseOverThumb() const { return mouse_over_thumb_; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnSetCursor(wxSetCursorEvent& event);
  void OnTimer(wxTimerEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  int Length() const;  // along the bar
  int Along(const wxPoint& p) const { return horizontal_ ? p.x : p.y; }
  wxRect ThumbRect() const;
  wxRect NearArrowRect() const;
  wxRect FarArrowRect() const;
  void MoveThumbTo(int thumb);   // kept in bounds; the position follows
  void PositionThumb();          // the thumb from the position
  void TellParent(wxEventType type);
  void StepBack();
  void StepForward();
  void StartTimer(wxTimer& timer, int ms) { timer.Start(ms, wxTIMER_CONTINUOUS); }
  wxBitmap ToBitmap(const SkinBitmap& skin) const;

  Look look_;
  wxWindow* parent_ = nullptr;
  bool horizontal_ = true;
  int along_ = 25;   // thumb bitmap's length along the bar
  int across_ = 12;  // and across it
  int thumb_ = 25;
  int position_ = 0;
  int minimum_ = 0;
  int maximum_ = 0;
  int range_ = 0;
  wxRect thumb_rect_{-1, -1, 0, 0};
  bool mouse_over_thumb_ = false;
  bool near_arrow_pressed_ = false;  // left or up
  bool far_arrow_pressed_ = false;   // right or down
  bool thumb_pressed_ = false;
  bool dragging_ = false;
  wxTimer repeat_timer_;
  wxTimer delay_timer_;
  wxTimer hover_timer_;
};
