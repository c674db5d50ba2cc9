/*
 * Keeps two linked values for the bar: the integer position_ and the thumb's pixel offset thumb_.
 * Pointer input sets the pixel and derives the position from it (MoveThumbTo); SetScrollPos and
 * the arrow steps set the position and derive the pixel (PositionThumb). CreateFromStatic comes
 * first, since it makes the window, measures the thumb bitmap and binds the handlers. A press on
 * the thumb or an arrow sets a flag that motion, the timers and the release read; release or loss
 * of capture clears it. Painting records thumb_rect_, so the hover tests follow the thumb as last
 * drawn.
 */
#include "ui/widgets/XScrollBar.h"

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cstdlib>

// The bitmap is at least 1 x 1 because wx can't make an empty one. The target is held by reference
// and must outlive this object.
CMemDC1::CMemDC1(wxDC& target, const wxRect& rect)
    : target_(target), rect_(rect), bitmap_(std::max(rect.width, 1), std::max(rect.height, 1)) {
  SelectObject(bitmap_);
  // Shifts the origin so that the target's point (rect.x, rect.y) lands on the bitmap's pixel (0,
  // 0).
  SetDeviceOrigin(-rect.x, -rect.y);
}

CMemDC1::~CMemDC1() {
  target_.Blit(rect_.x, rect_.y, rect_.width, rect_.height, this, rect_.x, rect_.y, wxCOPY);
  // bitmap_ is destroyed before the wxMemoryDC base, so it has to be deselected here first.
  SelectObject(wxNullBitmap);
}

CXScrollBar::CXScrollBar(const Look& look)
    : look_(look), repeat_timer_(this, kTimerRepeat), delay_timer_(this, kTimerDelay), hover_timer_(this, kTimerHover) {}

CXScrollBar::~CXScrollBar() {
  repeat_timer_.Stop();
  delay_timer_.Stop();
  hover_timer_.Stop();
  // wx doesn't allow a window to be destroyed while it still holds the mouse capture.
  if (HasCapture()) ReleaseMouse();
}

bool CXScrollBar::CreateFromStatic(long style, wxWindow* parent, int placeholder_id, int id) {
  wxWindow* placeholder = parent != nullptr ? parent->FindWindow(placeholder_id) : nullptr;
  if (placeholder == nullptr) return false;
  const wxRect place = placeholder->GetRect();
  placeholder->Hide();
  horizontal_ = (style & kVertical) == 0;
  if (!Create(parent, id, place.GetPosition(), place.GetSize(), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)) {
    return false;
  }
  parent_ = parent;
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  const SkinBitmap thumb = ScrollBarBitmap(horizontal_ ? kBmpHorzThumb : kBmpVertThumb);
  along_ = horizontal_ ? thumb.width : thumb.height;
  across_ = horizontal_ ? thumb.height : thumb.width;
  // The near arrow takes the first along_ pixels, so this is the thumb's lowest place, right
  // behind it.
  thumb_ = along_;

  Bind(wxEVT_PAINT, &CXScrollBar::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CXScrollBar::OnLeftDown, this);
  // The second press of a quick pair arrives as a double click; without this binding it would be
  // lost.
  Bind(wxEVT_LEFT_DCLICK, &CXScrollBar::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CXScrollBar::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CXScrollBar::OnMotion, this);
  Bind(wxEVT_ENTER_WINDOW, &CXScrollBar::OnMotion, this);
  Bind(wxEVT_SET_CURSOR, &CXScrollBar::OnSetCursor, this);
  Bind(wxEVT_TIMER, &CXScrollBar::OnTimer, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CXScrollBar::OnCaptureLost, this);
  return true;
}

// The range is a distance: both -50..50 and 50..-50 give 100. The position and the thumb stay as
// they are, so set the range before calling SetScrollPos, which places the thumb by it.
void CXScrollBar::SetScrollRange(int minimum, int maximum, bool redraw) {
  minimum_ = minimum;
  maximum_ = maximum;
  range_ = std::abs(maximum - minimum);
  if (redraw) Refresh();
}

// Sends no event, so the parent may call it from its own scroll handler without a loop.
int CXScrollBar::SetScrollPos(int position, bool redraw) {
  const int previous = position_;
  position_ = position;
  PositionThumb();
  if (redraw) Refresh();
  return previous;
}

int CXScrollBar::Length() const {
  const wxSize size = GetClientSize();
  return horizontal_ ? size.x : size.y;
}

namespace {

// A rectangle from a stretch along the bar and its whole width across.
wxRect AlongRect(bool horizontal, const wxSize& client, int start, int length) {
  return horizontal ? wxRect(start, 0, length, client.y) : wxRect(0, start, client.x, length);
}

}  // namespace

wxRect CXScrollBar::ThumbRect() const { return AlongRect(horizontal_, GetClientSize(), thumb_, along_); }
wxRect CXScrollBar::NearArrowRect() const { return AlongRect(horizontal_, GetClientSize(), 0, along_); }
wxRect CXScrollBar::FarArrowRect() const {
  return AlongRect(horizontal_, GetClientSize(), Length() - along_, along_);
}

// The position is derived from the clamped thumb, so a pointer beyond the bar's ends can't push it
// further. Callers refresh the window themselves.
void CXScrollBar::MoveThumbTo(int thumb) {
  thumb_ = ClampThumb(thumb, Length(), along_);
  position_ = PositionFromThumb(thumb_, range_, Length(), along_);
}

void CXScrollBar::PositionThumb() {
  thumb_ = ThumbFromPosition(position_, range_, Length(), along_);
  Refresh();
}

// The parent's handler runs before this returns, so position_ must already hold the new value.
void CXScrollBar::TellParent(wxEventType type) {
  if (parent_ == nullptr || parent_->IsBeingDeleted()) return;
  wxScrollEvent event(type, GetId(), position_, horizontal_ ? wxHORIZONTAL : wxVERTICAL);
  event.SetEventObject(this);
  parent_->GetEventHandler()->ProcessEvent(event);
}

void CXScrollBar::StepBack() {
  if (horizontal_ || position_ <= 0) return;
  --position_;
  TellParent(wxEVT_SCROLL_LINEUP);
  // Placed after the parent has run, so a position it sets in its handler is the one the thumb
  // shows.
  PositionThumb();
}

void CXScrollBar::StepForward() {
  if (horizontal_ || position_ >= range_) return;
  ++position_;
  TellParent(wxEVT_SCROLL_LINEDOWN);
  PositionThumb();
}

wxBitmap CXScrollBar::ToBitmap(const SkinBitmap& skin) const {
  wxImage image(skin.width, skin.height);
  for (int y = 0; y < skin.height; ++y) {
    for (int x = 0; x < skin.width; ++x) {
      const ColorRef c = skin.At(x, y);
      image.SetRGB(x, y, RedOf(c), GreenOf(c), BlueOf(c));
    }
  }
  return wxBitmap(image);
}

void CXScrollBar::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  const wxSize client = GetClientSize();
  if (client.x <= 0 || client.y <= 0) return;
  // Declared after the paint context and so destroyed before it: the finished picture is copied
  // while that context still exists.
  CMemDC1 dc(paint, wxRect(client));
  const int w = along_;
  const int length = Length();
  const int start = w;                 // the channel's start
  const int channel = length - 2 * w;  // and its length
  const auto stretched = [&](const SkinBitmap& skin, const wxRect& r) {
    // A bar shorter than its two arrows gives a negative channel length, and wxImage can't be
    // scaled to an empty size.
    if (r.width <= 0 || r.height <= 0) return;
    wxImage image = ToBitmap(skin).ConvertToImage();
    image.Rescale(r.width, r.height, wxIMAGE_QUALITY_NORMAL);
    dc.DrawBitmap(wxBitmap(image), r.x, r.y);
  };
  const auto framed = [&](const wxRect& r) {
    dc.SetPen(wxPen(wxColour(RedOf(kFrameColour), GreenOf(kFrameColour), BlueOf(kFrameColour))));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(r);
  };
  const SkinBitmap channel_bmp = ScrollBarBitmap(horizontal_ ? kBmpHorzChannel : kBmpVertChannel);

  // 1: the near arrow, one pixel in from the bar's side, then framed.
  const wxRect near_arrow = NearArrowRect();
  stretched(ScrollBarBitmap(horizontal_ ? kBmpLeftArrow : kBmpUpArrow),
            horizontal_ ? wxRect(0, 1, w, client.y - 1) : wxRect(1, 0, client.x - 1, w));
  framed(near_arrow);
  // 2: the channel beyond the thumb's middle (all of it without a thumb).
  const int middle = range_ != 0 ? thumb_ + w / 2 : start;
  // The two channel pieces meet under the thumb's middle, which hides the seam. With w = 25, a
  // length of 200 and thumb_ = 60, middle is 72: this piece covers 72 to 175 and the one before it
  // 25 to 72.
  stretched(channel_bmp, AlongRect(horizontal_, client, middle, start + channel - middle));
  // 3, 4: the channel before it, recoloured from a coloured thumb.
  const bool recolour = look_.coloured_channel && look_.coloured_thumb;
  const SkinBitmap before = recolour ? RecolouredChannel(channel_bmp, look_.thumb_colour) : channel_bmp;
  stretched(before, AlongRect(horizontal_, client, start, middle - start));
  // 5: the far arrow.
  const wxRect far_arrow = FarArrowRect();
  stretched(ScrollBarBitmap(horizontal_ ? kBmpRightArrow : kBmpDownArrow), far_arrow);
  framed(far_arrow);
  // 6: the thumb, its markers replaced.
  if (range_ == 0) {
    // An empty rectangle contains no point, so a bar without a range never counts as hovered.
    thumb_rect_ = wxRect(-1, -1, 0, 0);
  } else {
    ThumbColours colours;
    colours.coloured = look_.coloured_thumb;
    colours.gripper = look_.gripper;
    colours.body = mouse_over_thumb_ ? look_.hover_colour : look_.thumb_colour;
    for (const ColorRef c : before.pixels) colours.start.push_back(c);
    for (const ColorRef c : channel_bmp.pixels) colours.end.push_back(c);
    const SkinBitmap thumb = ScrollBarBitmap(horizontal_ ? (look_.coloured_thumb ? kBmpHorzThumb : kBmpHorzThumbPlain)
                                                         : (look_.coloured_thumb ? kBmpVertThumb : kBmpVertThumbPlain));
    thumb_rect_ = ThumbRect();
    stretched(PaintThumb(thumb, colours, !horizontal_), thumb_rect_);
  }
  // 7: the whole bar framed.
  framed(wxRect(client));
}

void CXScrollBar::OnLeftDown(wxMouseEvent& event) {
  // With the capture, motion and the release still arrive when the pointer leaves the bar during a
  // drag.
  if (!HasCapture()) CaptureMouse();
  const wxPoint p = event.GetPosition();
  if (ThumbRect().Contains(p) && range_ != 0) {
    thumb_pressed_ = true;
  } else if (FarArrowRect().Contains(p)) {
    far_arrow_pressed_ = true;
    // The press itself doesn't step. On a vertical bar a quick click steps once, on release; an
    // arrow held for 400 ms steps at about 250 and 350 ms and once more on release.
    delay_timer_.Start(150, wxTIMER_ONE_SHOT);
  } else if (NearArrowRect().Contains(p)) {
    near_arrow_pressed_ = true;
    delay_timer_.Start(150, wxTIMER_ONE_SHOT);
  } else {
    // Centres the thumb on the pointer: a click at 100 with a 25 pixel thumb asks for a start of
    // 88.
    MoveThumbTo(Along(p) - along_ / 2);
    Refresh();
    TellParent(wxEVT_SCROLL_THUMBTRACK);
  }
}

void CXScrollBar::OnMotion(wxMouseEvent& event) {
  event.Skip();
  const wxPoint p = event.GetPosition();
  const bool over = thumb_rect_.Contains(p);
  if (thumb_pressed_) dragging_ = true;
  if (dragging_) {
    MoveThumbTo(Along(p) - along_ / 2);
    TellParent(wxEVT_SCROLL_THUMBTRACK);
    Refresh();
  }
  if (over != mouse_over_thumb_) {
    mouse_over_thumb_ = over;
    Refresh();
    // No motion arrives once the pointer is outside the window, so the timer polls until it has
    // left the thumb.
    StartTimer(hover_timer_, 50);
  }
}

void CXScrollBar::OnLeftUp(wxMouseEvent& event) {
  // After a drag this moves the thumb from the pointer's pixel to the place that belongs to its
  // whole-number position.
  PositionThumb();
  repeat_timer_.Stop();
  delay_timer_.Stop();
  if (HasCapture()) ReleaseMouse();
  if (near_arrow_pressed_) StepBack();
  if (far_arrow_pressed_) StepForward();
  // Tested after the steps, which may have moved the thumb under a pointer that stands still.
  if (ThumbRect().Contains(event.GetPosition()) && range_ != 0) {
    mouse_over_thumb_ = true;
    Refresh();
    StartTimer(hover_timer_, 50);
  }
  // Cleared last, because the steps above still read the arrow flags.
  near_arrow_pressed_ = far_arrow_pressed_ = thumb_pressed_ = dragging_ = false;
}

// wx requires this handler of a window that captures the mouse. The press ends without a step, and
// a dragged thumb stays where it got to.
void CXScrollBar::OnCaptureLost(wxMouseCaptureLostEvent&) {
  repeat_timer_.Stop();
  delay_timer_.Stop();
  near_arrow_pressed_ = far_arrow_pressed_ = thumb_pressed_ = dragging_ = false;
}

void CXScrollBar::OnSetCursor(wxSetCursorEvent& event) {
  event.SetCursor(mouse_over_thumb_ ? wxCursor(wxCURSOR_HAND) : wxCursor(wxCURSOR_ARROW));
}

void CXScrollBar::OnTimer(wxTimerEvent& event) {
  switch (event.GetId()) {
    case kTimerDelay:
      delay_timer_.Stop();
      if (near_arrow_pressed_ || far_arrow_pressed_) StartTimer(repeat_timer_, 100);
      break;
    case kTimerRepeat:
      if (near_arrow_pressed_) StepBack();
      if (far_arrow_pressed_) StepForward();
      break;
    case kTimerHover:
      // Asks for the pointer's current place rather than a stored one, so it also notices a
      // pointer that left without a motion event.
      if (!thumb_rect_.Contains(ScreenToClient(wxGetMousePosition()))) {
        mouse_over_thumb_ = false;
        hover_timer_.Stop();
        SetCursor(wxCursor(wxCURSOR_ARROW));
        Refresh();
      }
      break;
    default:
      event.Skip();
  }
}
