/*
 * Draws a coloured frame along its window's edges; colour_ is read at paint time, so a new colour
 * shows at the next paint.
 */
#include "client/shell/ImgFrameWnd.h"

#include <wx/dcclient.h>
#include <wx/pen.h>

bool CImgFrameWnd::Create(wxWindow* parent, const wxColour& colour, int id) {
  colour_ = colour;
  if (!wxWindow::Create(parent, id, wxPoint(0, 0), wxSize(0, 0), wxBORDER_NONE)) return false;
  Bind(wxEVT_PAINT, &CImgFrameWnd::OnPaint, this);
  return true;
}

void CImgFrameWnd::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(wxPen(colour_, 2, wxPENSTYLE_SOLID));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  // Inset by 1 for the 2-pixel pen; the first corner is repeated to close the frame.
  const wxPoint corners[] = {{1, 1}, {size.x - 1, 1}, {size.x - 1, size.y - 1}, {1, size.y - 1}, {1, 1}};
  dc.DrawLines(5, corners);
}
