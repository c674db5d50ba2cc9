/*
 * Shows a picture with a text over it and lets the mouse move or resize the text's box. A loaded
 * picture becomes picture_bitmap_; Compose copies that into composed_ and draws the text,
 * DrawTextBoxFrame adds the box's frame, and OnPaint copies composed_ to the screen between grey
 * bands. A change of text or box therefore has to go through Compose before Refresh can show it.
 * The box is kept in the control's coordinates, as the mouse is, and BoxInPicture converts it for
 * drawing. The mouse handlers drive CRectTrackerEx from BeginTrack through TrackTo to EndTrack.
 */
#include "ui/widgets/BmpShow.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <fstream>

#include "ui/widgets/UiText.h"

namespace {

constexpr int kHandle = 6;  // the side of a resize handle
const wxColour kGrey(200, 200, 200);
const wxColour kShadow(220, 220, 220);

// TrackRect's right and bottom lie one past the last pixel: {10, 10, 30, 20} becomes 20 x 10,
// whose GetRight() is 29. Hence the + 1 wherever GetRight() or GetBottom() is turned back into
// such an edge.
wxRect ToWx(const TrackRect& r) { return wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// The overlay's font: 12 pixels high, normal weight, Swiss family.
wxFont OverlayFont() { return wxFont(wxSize(0, 12), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }

// Draws the text broken at its line breaks and, where a line is wider than
// the rectangle, between words; clipped to the rectangle.
void DrawWordBroken(wxDC& dc, const wxString& text, const wxRect& rect) {
  wxDCClipper clip(dc, rect);
  const int line_height = dc.GetCharHeight();
  int y = rect.y;
  wxString all = text;
  all.Replace("\r\n", "\n");
  // The '\0' turns off wxSplit's escape character, a backslash by default, so backslashes in the
  // text are drawn as they stand.
  for (const wxString& line : wxSplit(all, '\n', '\0')) {
    wxString current;
    for (const wxString& word : wxSplit(line, ' ', '\0')) {
      const wxString tried = current.empty() ? word : current + " " + word;
      // With room for 10 characters of equal width, "grey north gate" breaks into "grey north" and
      // "gate". A single word that is too wide still gets its line, since current is empty then,
      // and the clipper cuts it off.
      if (!current.empty() && dc.GetTextExtent(tried).x > rect.width) {
        dc.DrawText(current, rect.x, y);
        y += line_height;
        current = word;
      } else {
        current = tried;
      }
    }
    dc.DrawText(current, rect.x, y);
    y += line_height;
  }
}

}  // namespace

// ---- CRectTrackerEx -------------------------------------------------------------------

bool CRectTrackerEx::SetMinSize(int width, int height) {
  // A refused call leaves both former minimums in place; zero is accepted.
  if (width < 0 || height < 0) return false;
  min_width_ = width;
  min_height_ = height;
  return true;
}

// Corners are tested before edge handles, so where they overlap on a small box the corner wins. On
// a box from 0 to 100 across, the left handle takes x 0 to 5, the middle one 47 to 53 and the
// right one 94 to 99. A border point between handles counts as kMiddle, so it moves the box.
CRectTrackerEx::Hit CRectTrackerEx::HitTest(const wxPoint& p) const {
  const wxRect r = ToWx(rect);
  if (!r.Contains(p)) return kNothing;
  const bool left = p.x < r.x + kHandle, right = p.x >= r.GetRight() + 1 - kHandle;
  const bool top = p.y < r.y + kHandle, bottom = p.y >= r.GetBottom() + 1 - kHandle;
  const bool mid_x = std::abs(p.x - (r.x + r.width / 2)) <= kHandle / 2;
  const bool mid_y = std::abs(p.y - (r.y + r.height / 2)) <= kHandle / 2;
  if (top && left) return kTopLeft;
  if (top && right) return kTopRight;
  if (bottom && right) return kBottomRight;
  if (bottom && left) return kBottomLeft;
  if (top && mid_x) return kTop;
  if (right && mid_y) return kRight;
  if (bottom && mid_x) return kBottom;
  if (left && mid_y) return kLeft;
  return kMiddle;
}

bool CRectTrackerEx::CursorAt(const wxPoint& point, wxCursor* cursor) const {
  switch (HitTest(point)) {
    case kNothing: return false;
    case kTopLeft: case kBottomRight: *cursor = wxCursor(wxCURSOR_SIZENWSE); break;
    case kTopRight: case kBottomLeft: *cursor = wxCursor(wxCURSOR_SIZENESW); break;
    case kTop: case kBottom: *cursor = wxCursor(wxCURSOR_SIZENS); break;
    case kLeft: case kRight: *cursor = wxCursor(wxCURSOR_SIZEWE); break;
    case kMiddle: *cursor = wxCursor(wxCURSOR_SIZING); break;
  }
  return true;
}

// Draws at the rectangle given, not at rect, because the DC may have another origin than the
// control.
void CRectTrackerEx::Draw(wxDC& dc, const TrackRect& at) const {
  const wxRect r = ToWx(at);
  dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(r);
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  const int xs[] = {r.x, r.x + (r.width - kHandle) / 2, r.GetRight() + 1 - kHandle};
  const int ys[] = {r.y, r.y + (r.height - kHandle) / 2, r.GetBottom() + 1 - kHandle};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (i != 1 || j != 1) dc.DrawRectangle(xs[i], ys[j], kHandle, kHandle);
    }
  }
}

bool CRectTrackerEx::BeginTrack(const wxPoint& point) {
  hit_ = HitTest(point);
  start_ = point;
  start_rect_ = rect;
  return hit_ != kNothing;
}

// Each step starts again from the rectangle and point saved by BeginTrack, so a drag held up by a
// limit leaves no drift behind. Dragging kRight from x 90 to 100 adds 10 to the saved right edge,
// however many steps lie between.
void CRectTrackerEx::TrackTo(const wxPoint& point) {
  if (hit_ == kNothing) return;
  const int dx = point.x - start_.x, dy = point.y - start_.y;
  TrackRect r = start_rect_;
  const bool moves = hit_ == kMiddle;
  if (moves || hit_ == kTopLeft || hit_ == kBottomLeft || hit_ == kLeft) r.left += dx;
  if (moves || hit_ == kTopRight || hit_ == kBottomRight || hit_ == kRight) r.right += dx;
  if (moves || hit_ == kTopLeft || hit_ == kTopRight || hit_ == kTop) r.top += dy;
  if (moves || hit_ == kBottomLeft || hit_ == kBottomRight || hit_ == kBottom) r.bottom += dy;
  // The limits are applied to the copy, so that rect and OnChangedRect get the adjusted rectangle.
  AdjustRect(hit_, r);
  rect = r;
  OnChangedRect(rect);
}

void CRectTrackerEx::AdjustRect(Hit, TrackRect& r) {
  AdjustTrackerRect(r, min_width_, min_height_, bounded_, bound_);
}

// ---- CBmpShow ---------------------------------------------------------------------------

CBmpShow::CBmpShow(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size)
    : wxWindow(parent, id, position, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
  // With this style the toolkit does not erase the background, so OnPaint has to cover the whole
  // client area.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CBmpShow::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CBmpShow::OnLeftDown, this);
  Bind(wxEVT_MOTION, &CBmpShow::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CBmpShow::OnLeftUp, this);
  Bind(wxEVT_SET_CURSOR, &CBmpShow::OnSetCursor, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBmpShow::OnCaptureLost, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    if (picture_bitmap_.IsOk()) LayOut();
  });
}

void CBmpShow::ShowMessage(const wxString& text) { wxMessageBox(text, wxEmptyString, wxOK, this); }

bool CBmpShow::LoadBmpFile(const std::string& path, int* text_capacity) {
  BmpPicture picture;
  const BmpError error = ReadBmpFile(path, picture);
  return TakePicture(error, std::move(picture), text_capacity);
}

bool CBmpShow::SetBitmap(const uint8_t* info_header, const uint8_t* pixels, size_t pixel_bytes,
                         int* text_capacity) {
  BmpPicture picture;
  const BmpError error = BmpFromMemory(info_header, pixels, pixel_bytes, picture);
  return TakePicture(error, std::move(picture), text_capacity);
}

// On an error the former picture stays and text_capacity is not written. LayOut reads the size
// from picture_, so the new picture has to be moved in first.
bool CBmpShow::TakePicture(BmpError error, BmpPicture&& picture, int* text_capacity) {
  if (error != BmpError::None) {
    ShowMessage(wxString::FromUTF8(BmpErrorText(error)));
    return false;
  }
  picture_ = std::move(picture);
  BuildPicture(text_capacity);
  LayOut();
  SetCursor(wxCursor(wxCURSOR_HAND));
  Refresh();
  return true;
}

void CBmpShow::BuildPicture(int* text_capacity) {
  const int w = picture_.width, h = picture_.rows();
  wxImage image(w, h);
  unsigned char* data = image.GetData();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The colour is split into wxImage's red, green, blue byte order: 0x123456 is stored as
      // 0x12, 0x34, 0x56.
      const uint32_t c = BmpPixel(picture_, x, y);
      *data++ = static_cast<unsigned char>(c >> 16);
      *data++ = static_cast<unsigned char>(c >> 8);
      *data++ = static_cast<unsigned char>(c);
    }
  }
  picture_bitmap_ = wxBitmap(image);
  composed_ = wxBitmap(w + 10, h + 10);
  // Compose selects composed_ into a DC of its own. It has to finish before the DC below is made,
  // as a bitmap can be selected into only one DC at a time.
  Compose();
  if (text_capacity != nullptr) {
    wxMemoryDC dc(composed_);
    dc.SetFont(GetFont());
    // For a 220 x 60 picture and characters of 8 x 16, this gives 200 / 8 = 25 per line and 40 /
    // 16 = 2 lines, so 50.
    const int per_line = (w - 20) / std::max(1, dc.GetCharWidth());
    const int lines = (h - 20) / std::max(1, dc.GetCharHeight());
    *text_capacity = std::max(1, per_line * lines);
  }
}

// Centres the picture along each axis where it is smaller than the control; otherwise the
// rectangle takes the control's full extent there. A 200 x 40 picture in a 300 x 100 control lies
// at (50, 30). The text box is set anew too, so a resize of the control undoes the user's placing
// of it.
void CBmpShow::LayOut() {
  const wxSize client = GetClientSize();
  picture_rect_ = wxRect(wxPoint(0, 0), client);
  const int w = picture_.width, h = picture_.rows();
  if (w < client.x) {
    picture_rect_.x = (client.x - w) / 2;
    picture_rect_.width = w;
  }
  if (h < client.y) {
    picture_rect_.y = (client.y - h) / 2;
    picture_rect_.height = h;
  }
  const TrackRect bound{picture_rect_.x, picture_rect_.y, picture_rect_.GetRight() + 1, picture_rect_.GetBottom() + 1};
  text_box_.SetBoundRect(bound);
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  const int line = dc.GetCharHeight();
  // 8 pixels below the picture's top, or higher up when the picture is too
  // low for that (the title strip), so that the whole box shows.
  const int top = std::max(bound.top, std::min(bound.top + 8, bound.bottom - line));
  text_box_.rect = {bound.left + 4, top, bound.right + 15, top + line};
  text_box_.SetMinSize(dc.GetTextExtent("W").x, line);
}

// With the picture at (50, 30), a box corner at (54, 38) becomes (4, 8).
TrackRect CBmpShow::BoxInPicture() const {
  const TrackRect& r = text_box_.rect;
  return {r.left - picture_rect_.x, r.top - picture_rect_.y, r.right - picture_rect_.x, r.bottom - picture_rect_.y};
}

void CBmpShow::Compose() {
  if (!composed_.IsOk()) return;
  wxMemoryDC dc(composed_);
  dc.SetBackground(*wxWHITE_BRUSH);
  dc.Clear();
  // Starting from the untouched picture wipes the former text and frame, which would otherwise
  // pile up with every step of a drag.
  dc.DrawBitmap(picture_bitmap_, 0, 0);
  if (text_.empty()) return;
  dc.SetFont(OverlayFont());
  dc.SetBackgroundMode(wxTRANSPARENT);
  const TrackRect box = BoxInPicture();
  wxRect r(box.left + 1, box.top + 1, box.right - box.left + 2, box.bottom - box.top);
  const int per_line = std::max(0, r.width / std::max(1, dc.GetCharWidth()) + 2);
  const std::string shown = PadOverlayText(WrapOverlayText(text_, per_line));
  // The text stays inside the box, below its top edge, so that the box's
  // frame never runs through the letters.
  r.x += 5;
  r.width += 10;
  const wxString text = FromGbk(shown);
  // The shadow goes first, one pixel right of and below the black text, so that the black covers
  // it where they meet.
  dc.SetTextForeground(kShadow);
  DrawWordBroken(dc, text, r);
  r.Offset(-1, -1);
  dc.SetTextForeground(*wxBLACK);
  DrawWordBroken(dc, text, r);
}

void CBmpShow::DrawTextBoxFrame() {
  if (!composed_.IsOk()) return;
  wxMemoryDC dc(composed_);
  text_box_.Draw(dc, BoxInPicture());
}

void CBmpShow::SetText(const std::string& text, bool redraw) {
  text_ = text;
  Compose();
  DrawTextBoxFrame();
  if (redraw) Refresh();
}

// Composes again without the frame, so that neither dots nor handles get into the result.
// composed_ then stays without a frame until SetText or a drag draws it. The 10 extra pixels on
// the right and at the bottom are left out.
std::vector<uint32_t> CBmpShow::GetBits() {
  std::vector<uint32_t> rows;
  if (!composed_.IsOk()) return rows;
  Compose();
  const wxImage image = composed_.ConvertToImage();
  const int w = picture_.width, h = picture_.rows();
  rows.reserve(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      rows.push_back(static_cast<uint32_t>(image.GetRed(x, y)) << 16 | image.GetGreen(x, y) << 8 |
                     image.GetBlue(x, y));
    }
  }
  return rows;
}

bool CBmpShow::SaveBmpFile(const std::string& path) {
  if (picture_.image_size == 0) return false;
  const std::vector<uint8_t> file = EncodeBmpFile(picture_, GetBits());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The flush pushes buffered bytes out, so that a write error shows here and not unnoticed when
  // the stream closes.
  if (!out || !out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size())) ||
      !out.flush()) {
    ShowMessage(wxString::FromUTF8("保存位图失败"));
    return false;
  }
  return true;
}

void CBmpShow::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  const wxSize client = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(kGrey));
  if (!composed_.IsOk()) {
    dc.DrawRectangle(wxPoint(0, 0), client);
    return;
  }
  // With the picture at (50, 30), 200 x 40, in a 300 x 100 control, the right band starts at x 250
  // and is 50 wide, and the lower one starts at y 70 and is 30 high.
  const wxRect& p = picture_rect_;
  dc.DrawRectangle(0, 0, p.x, client.y);                                       // left
  dc.DrawRectangle(p.GetRight() + 1, 0, client.x - p.GetRight() - 1, client.y);  // right
  dc.DrawRectangle(p.x, 0, p.width, p.y);                                      // above
  dc.DrawRectangle(p.x, p.GetBottom() + 1, p.width, client.y - p.GetBottom() - 1);  // below
  wxMemoryDC source(composed_);
  dc.Blit(p.x, p.y, p.width, p.height, &source, 0, 0);
}

void CBmpShow::OnLeftDown(wxMouseEvent& event) {
  event.Skip();
  if (!composed_.IsOk() || !text_box_.BeginTrack(event.GetPosition())) return;
  // Capture keeps motion and the release coming when the pointer leaves the control during a drag.
  if (!HasCapture()) CaptureMouse();
}

void CBmpShow::OnMotion(wxMouseEvent& event) {
  event.Skip();
  if (!text_box_.Tracking()) return;
  text_box_.TrackTo(event.GetPosition());
  Compose();
  DrawTextBoxFrame();
  Refresh();
}

void CBmpShow::OnLeftUp(wxMouseEvent& event) {
  event.Skip();
  if (!text_box_.Tracking()) return;
  text_box_.TrackTo(event.GetPosition());
  text_box_.EndTrack();
  if (HasCapture()) ReleaseMouse();
  Compose();
  DrawTextBoxFrame();
  Refresh();
}

// The capture is already gone, so there is nothing to release; the box stays where the last step
// put it.
void CBmpShow::OnCaptureLost(wxMouseCaptureLostEvent&) { text_box_.EndTrack(); }

void CBmpShow::OnSetCursor(wxSetCursorEvent& event) {
  wxCursor cursor;
  if (composed_.IsOk() && text_box_.CursorAt(wxPoint(event.GetX(), event.GetY()), &cursor)) {
    event.SetCursor(cursor);
    return;
  }
  // Off the box the event passes on, and the window's own cursor applies, the hand set by
  // TakePicture.
  event.Skip();
}
