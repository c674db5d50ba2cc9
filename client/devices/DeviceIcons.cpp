#include "client/devices/DeviceIcons.h"

#include <wx/dcmemory.h>

namespace {

const wxColour kTransparent(255, 0, 255);
const wxColour kOutline(40, 40, 40);

// Draws on a transparent square and masks it.
template <class Draw>
wxBitmap Picture(int size, Draw draw) {
  wxBitmap bitmap(size, size, 24);
  {
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(kTransparent));
    dc.Clear();
    dc.SetPen(wxPen(kOutline));
    draw(dc);
  }
  bitmap.SetMask(new wxMask(bitmap, kTransparent));
  return bitmap;
}

// A camera: body and lens, in the colour of its state.
wxBitmap Camera(const wxColour& body) {
  return Picture(kTreeImageSize, [&](wxDC& dc) {
    dc.SetBrush(wxBrush(body));
    dc.DrawRectangle(1, 5, 11, 9);
    const wxPoint lens[] = {{12, 9}, {17, 5}, {17, 13}};
    dc.DrawPolygon(3, lens);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawCircle(6, 9, 2);
  });
}

// A recorder: a flat box with a light in the colour of its state.
wxBitmap Recorder(const wxColour& light) {
  return Picture(kTreeImageSize, [&](wxDC& dc) {
    dc.SetBrush(wxBrush(wxColour(150, 160, 175)));
    dc.DrawRectangle(1, 5, 16, 9);
    dc.SetBrush(wxBrush(wxColour(70, 80, 95)));
    dc.DrawRectangle(3, 8, 8, 3);
    dc.SetBrush(wxBrush(light));
    dc.DrawCircle(14, 9, 2);
  });
}

}  // namespace

wxBitmap TreeImage(int index) {
  switch (index) {
    case 1: return Camera(wxColour(40, 170, 70));
    case 2: return Recorder(wxColour(30, 200, 60));
    case 3: return Recorder(wxColour(120, 120, 120));
    case 4: return Recorder(wxColour(230, 30, 30));
    default: return Camera(wxColour(150, 150, 150));
  }
}

wxBitmap AlarmIcon() {
  return Picture(kAlarmIconSize, [](wxDC& dc) {
    dc.SetBrush(wxBrush(wxColour(230, 30, 30)));
    const wxPoint sign[] = {{8, 1}, {15, 14}, {1, 14}};
    dc.DrawPolygon(3, sign);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(8, 5, 8, 10);
    dc.DrawPoint(8, 12);
  });
}
