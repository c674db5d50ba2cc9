// CImgFrameWnd: a frame 2 pixels wide in one colour along the inside of a
// rectangle of its parent. The main frame places one around each visible
// live pane (the pane's rectangle grown by 2 pixels on every side) and one,
// red, around the selected pane.
//
// The frame is four thin child windows, one per side, so it covers only the
// 2-pixel ring and never what it frames: whatever the order of the parent's
// children, a click inside the ring reaches the framed window. Each side is
// disabled and takes no input of its own.
#pragma once

#include <wx/colour.h>
#include <wx/gdicmn.h>

#include <array>

class wxWindow;

class CImgFrameWnd {
 public:
  static constexpr int kWidth = 2;  // the frame's width in pixels

  CImgFrameWnd() = default;
  CImgFrameWnd(const CImgFrameWnd&) = delete;
  CImgFrameWnd& operator=(const CImgFrameWnd&) = delete;

  // Creates the sides as visible children of `parent` with an empty
  // rectangle (the owner places the frame). The sides belong to the parent
  // and go with it.
  bool Create(wxWindow* parent, const wxColour& colour, int id);
  void SetColor(const wxColour& colour);
  const wxColour& GetColor() const { return colour_; }

  // The rectangle whose inside the frame runs along, in the parent's client
  // coordinates.
  void SetSize(const wxRect& rect);
  const wxRect& GetRect() const { return rect_; }
  bool Show(bool show = true);
  bool Hide() { return Show(false); }
  bool IsShown() const { return shown_; }
  // Puts the frame above its parent's other children (where two frames
  // meet, the one raised last shows).
  void Raise();
  void Refresh();

 private:
  std::array<wxWindow*, 4> sides_{};  // top, bottom, left, right
  wxColour colour_;
  wxRect rect_;
  bool shown_ = true;
};
