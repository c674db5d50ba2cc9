/*
 * Paints button images and icons in memory and returns them by number. ExplorerBitmap maps a
 * number to a glyph and a look, and Button paints face, border and glyph in that look's colours.
 * ExplorerIcon hands a drawing function to Icon, which supplies the background and makes it
 * transparent. The two functions number separately: 166 is a button in one and a 32 pixel icon in
 * the other. Nothing is cached, so each call draws anew.
 */
#include "explorer/main/ExplorerArt.h"

#include <wx/dcmemory.h>

#include <functional>

namespace {

constexpr int kButtonWidth = 46;
constexpr int kButtonHeight = 28;

enum class Glyph { Play, Pause, Stop, Step, FullScreen, Snap, SaveAs };
enum class Look { Normal, Pressed, Disabled };

// Draws around the centre (cx, cy) with the pen and brush the caller has set. Some glyphs leave a
// transparent brush behind, so anything filled afterwards needs its brush set again.
void DrawGlyph(wxDC& dc, Glyph glyph, int cx, int cy) {
  switch (glyph) {
    case Glyph::Play: {
      const wxPoint tri[] = {{cx - 5, cy - 7}, {cx + 7, cy}, {cx - 5, cy + 7}};
      dc.DrawPolygon(3, tri);
      break;
    }
    case Glyph::Pause:
      dc.DrawRectangle(cx - 6, cy - 7, 4, 14);
      dc.DrawRectangle(cx + 2, cy - 7, 4, 14);
      break;
    case Glyph::Stop: dc.DrawRectangle(cx - 6, cy - 6, 12, 12); break;
    case Glyph::Step: {
      const wxPoint tri[] = {{cx - 7, cy - 7}, {cx + 3, cy}, {cx - 7, cy + 7}};
      dc.DrawPolygon(3, tri);
      dc.DrawRectangle(cx + 4, cy - 7, 3, 14);
      break;
    }
    case Glyph::FullScreen:
      // Four corner brackets, each a 6 x 2 bar and a 2 x 6 bar. The signs pick the corner, and the
      // subtractions make the right and lower bars end on the corner pixel: with cx = 23 the right
      // corner is x = 31 and its bar covers 26 to 31.
      for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
          const int x = cx + sx * 8, y = cy + sy * 7;
          dc.DrawRectangle(sx < 0 ? x : x - 5, sy < 0 ? y : y - 1, 6, 2);
          dc.DrawRectangle(sx < 0 ? x : x - 1, sy < 0 ? y : y - 5, 2, 6);
        }
      }
      break;
    case Glyph::Snap:
      dc.DrawRectangle(cx - 9, cy - 5, 18, 12);
      dc.DrawRectangle(cx - 3, cy - 8, 6, 3);
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawCircle(cx, cy + 1, 4);
      break;
    case Glyph::SaveAs:
      dc.DrawRectangle(cx - 8, cy - 8, 16, 16);
      dc.SetBrush(*wxTRANSPARENT_BRUSH);
      dc.DrawRectangle(cx - 4, cy - 8, 8, 5);
      dc.DrawRectangle(cx - 5, cy + 1, 10, 6);
      break;
  }
}

wxBitmap Button(Glyph glyph, Look look) {
  wxBitmap bitmap(kButtonWidth, kButtonHeight, 24);
  wxMemoryDC dc(bitmap);
  const wxColour face = look == Look::Normal ? wxColour(58, 74, 94)
                        : look == Look::Pressed ? wxColour(30, 42, 56)
                                                : wxColour(184, 188, 194);
  const wxColour ink = look == Look::Disabled ? wxColour(138, 142, 148) : wxColour(236, 240, 244);
  dc.SetBackground(wxBrush(face));
  dc.Clear();
  dc.SetPen(wxPen(look == Look::Pressed ? wxColour(12, 18, 26) : wxColour(96, 110, 128)));
  // The border is drawn with no fill, otherwise it would paint over the face colour just cleared.
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(0, 0, kButtonWidth, kButtonHeight);
  dc.SetPen(wxPen(ink));
  dc.SetBrush(wxBrush(ink));
  // A pressed button's glyph moves one pixel right and down, from the centre (23, 14) to (24, 15),
  // so it seems to sink.
  const int shift = look == Look::Pressed ? 1 : 0;
  DrawGlyph(dc, glyph, kButtonWidth / 2 + shift, kButtonHeight / 2 + shift);
  // The bitmap is released from the drawing context before it is handed out, as wxWidgets requires
  // for its use elsewhere.
  dc.SelectObject(wxNullBitmap);
  return bitmap;
}

// A 16 x 16 (or 32 x 32) icon drawn on a masked background.
wxIcon Icon(int size, const std::function<void(wxDC&)>& draw) {
  wxBitmap bitmap(size, size, 24);
  {
    wxMemoryDC dc(bitmap);
    // Magenta is the key colour: whatever the drawing function leaves uncovered becomes
    // transparent, so no icon may use this colour itself.
    dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
    dc.Clear();
    draw(dc);
    dc.SelectObject(wxNullBitmap);
  }
  // The mask can be built only once the bitmap is out of the drawing context, hence the inner
  // block above. The bitmap takes ownership of the mask.
  bitmap.SetMask(new wxMask(bitmap, wxColour(255, 0, 255)));
  wxIcon icon;
  icon.CopyFromBitmap(bitmap);
  return icon;
}

}  // namespace

// Pause has no disabled image, unlike the other glyphs. Callers can tell an unlisted number by
// IsOk being false.
wxBitmap ExplorerBitmap(int id) {
  switch (id) {
    case 151: return Button(Glyph::Play, Look::Normal);
    case 211: return Button(Glyph::Play, Look::Pressed);
    case 212: return Button(Glyph::Play, Look::Disabled);
    case 159: return Button(Glyph::Pause, Look::Normal);
    case 222: return Button(Glyph::Pause, Look::Pressed);
    case 152: return Button(Glyph::Stop, Look::Normal);
    case 213: return Button(Glyph::Stop, Look::Pressed);
    case 214: return Button(Glyph::Stop, Look::Disabled);
    case 158: return Button(Glyph::Step, Look::Normal);
    case 215: return Button(Glyph::Step, Look::Pressed);
    case 216: return Button(Glyph::Step, Look::Disabled);
    case 154: return Button(Glyph::FullScreen, Look::Normal);
    case 217: return Button(Glyph::FullScreen, Look::Pressed);
    case 218: return Button(Glyph::FullScreen, Look::Disabled);
    case 155: return Button(Glyph::Snap, Look::Normal);
    case 219: return Button(Glyph::Snap, Look::Pressed);
    case 220: return Button(Glyph::Snap, Look::Disabled);
    case 166: return Button(Glyph::SaveAs, Look::Normal);
    case 226: return Button(Glyph::SaveAs, Look::Pressed);
    case 227: return Button(Glyph::SaveAs, Look::Disabled);
    default: return wxBitmap();
  }
}

wxIcon ExplorerIcon(int id) {
  const wxColour ink(40, 70, 110);
  switch (id) {
    case 141:  // a sheet with lines: the file list
      // Capturing ink by reference is fine here because Icon runs the function before it returns.
      return Icon(16, [&](wxDC& dc) {
        dc.SetPen(wxPen(ink));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(2, 1, 12, 14);
        // Gives three lines, at y = 4, 7 and 10.
        for (int y = 4; y <= 12; y += 3) dc.DrawLine(4, y, 12, y);
      });
    case 142:  // lines of a log
      return Icon(16, [&](wxDC& dc) {
        dc.SetPen(wxPen(ink, 2));
        for (int y = 3; y <= 13; y += 5) dc.DrawLine(2, y, 14, y);
      });
    case 143:  // a map pin
      return Icon(16, [&](wxDC& dc) {
        dc.SetPen(wxPen(wxColour(170, 30, 30)));
        dc.SetBrush(wxBrush(wxColour(220, 50, 50)));
        dc.DrawCircle(8, 6, 5);
        // The triangle's upper corners lie on the circle: 3 below its centre, a radius of 5 leaves
        // a half width of 4, so x = 4 and 12. The two shapes join without a step.
        const wxPoint tip[] = {{4, 9}, {12, 9}, {8, 15}};
        dc.DrawPolygon(3, tip);
      });
    case 166:  // a film frame: the explorer
      return Icon(32, [&](wxDC& dc) {
        dc.SetPen(wxPen(wxColour(20, 20, 20)));
        dc.SetBrush(wxBrush(wxColour(45, 45, 45)));
        dc.DrawRectangle(3, 5, 26, 22);
        dc.SetBrush(wxBrush(wxColour(158, 201, 240)));
        dc.DrawRectangle(8, 9, 16, 14);
        dc.SetBrush(*wxWHITE_BRUSH);
        // Five holes down each edge of the film, at y = 7, 11, 15, 19 and 23.
        for (int y = 7; y <= 23; y += 4) {
          dc.DrawRectangle(4, y, 2, 2);
          dc.DrawRectangle(26, y, 2, 2);
        }
      });
    default: return wxIcon();
  }
}

wxCursor ExplorerCursor(int id) { return id == 245 ? wxCursor(wxCURSOR_HAND) : wxCursor(); }
