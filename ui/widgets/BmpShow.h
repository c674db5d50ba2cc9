// CBmpShow shows a true-colour BMP picture inside a control, centred when it
// is smaller than the control (grey bands around it), with a text drawn over
// the picture inside a movable, resizable text box (CRectTrackerEx). The
// device list shows CarTitle.bmp in one and sets its text.
//
// CRectTrackerEx is that text box: a rectangle tracker (a dotted frame with
// resize handles inside) that keeps the box at least its minimum size and,
// when bounded, inside its bounding rectangle.
#pragma once

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/window.h>

#include <string>
#include <vector>

#include "ui/core/BmpPicture.h"

class CRectTrackerEx {
 public:
  // Where a point lies on the box: outside, on one of its eight handles or
  // inside it.
  enum Hit { kNothing = -1, kTopLeft, kTopRight, kBottomRight, kBottomLeft, kTop, kRight, kBottom, kLeft, kMiddle };

  virtual ~CRectTrackerEx() = default;

  TrackRect rect;

  void SetBoundRect(const TrackRect& bound) {
    bound_ = bound;
    bounded_ = true;
  }
  void SetBoundRect(int left, int top, int right, int bottom) { SetBoundRect(TrackRect{left, top, right, bottom}); }
  // False when either is negative.
  bool SetMinSize(int width, int height);
  int MinWidth() const { return min_width_; }
  int MinHeight() const { return min_height_; }

  Hit HitTest(const wxPoint& point) const;
  // The cursor for a point over the box; false when the point is not on it.
  bool CursorAt(const wxPoint& point, wxCursor* cursor) const;
  // The dotted frame with its handles.
  void Draw(wxDC& dc, const TrackRect& at) const;

  // Tracking: the owner feeds the mouse from a button press on the box to its
  // release; every step goes through AdjustRect.
  bool BeginTrack(const wxPoint& point);
  void TrackTo(const wxPoint& point);
  void EndTrack() { hit_ = kNothing; }
  bool Tracking() const { return hit_ != kNothing; }

  virtual void AdjustRect(Hit handle, TrackRect& r);
  virtual void OnChangedRect(const TrackRect&) {}

 private:
  bool bounded_ = false;
  TrackRect bound_{0, 0, 100, 100};
  int min_height_ = 5;
  int min_width_ = 5;
  Hit hit_ = kNothing;
  wxPoint start_;
  TrackRect start_rect_;
};

class CBmpShow : public wxWindow {
 public:
  CBmpShow(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
           const wxSize& size = wxDefaultSize);

  // Loads and shows a BMP file; false (after its message box) when the file
  // is unreadable, not a bitmap or not true-colour. `text_capacity` gets how
  // many characters fit over the picture.
  bool LoadBmpFile(const std::string& path, int* text_capacity = nullptr);
  // The same from an information header and pixel rows.
  bool SetBitmap(const uint8_t* info_header, const uint8_t* pixels, size_t pixel_bytes, int* text_capacity = nullptr);
  // The text over the picture (8-bit, code page 936).
  void SetText(const std::string& text, bool redraw);
  // The picture with its text as a BMP file.
  bool SaveBmpFile(const std::string& path);
  // The composed picture's pixels, 0xRRGGBB, top row first.
  std::vector<uint32_t> GetBits();

  const wxRect& PictureRect() const { return picture_rect_; }
  CRectTrackerEx& TextBox() { return text_box_; }

 protected:
  // The viewer's message boxes.
  virtual void ShowMessage(const wxString& text);

 private:
  bool TakePicture(BmpError error, BmpPicture&& picture, int* text_capacity);
  void BuildPicture(int* text_capacity);
  void LayOut();
  void Compose();
  void DrawTextBoxFrame();
  TrackRect BoxInPicture() const;
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnSetCursor(wxSetCursorEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);

  BmpPicture picture_;
  wxBitmap picture_bitmap_;  // the picture alone
  wxBitmap composed_;        // (width + 10) x (height + 10): the picture with its text
  std::string text_;
  wxRect picture_rect_;
  CRectTrackerEx text_box_;
};
