// CImgFrameWnd: a child window that draws a frame 2 pixels wide in its
// colour along its edges. The main frame places one around each visible
// live pane and one, red, around the selected pane; the windows are created
// before the panes, so the panes lie above them and only the frame shows.
#pragma once

#include <wx/colour.h>
#include <wx/window.h>

class CImgFrameWnd : public wxWindow {
 public:
  CImgFrameWnd() = default;
  // A visible child with an empty rectangle; the owner places it.
  bool Create(wxWindow* parent, const wxColour& colour, int id);
  void SetColor(const wxColour& colour) { colour_ = colour; }
  const wxColour& GetColor() const { return colour_; }

 private:
  void OnPaint(wxPaintEvent& event);

  wxColour colour_;
};
