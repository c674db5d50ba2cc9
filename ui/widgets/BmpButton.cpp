/*
 * Turns mouse events into the held, pressed and hover flags and paints the bitmap that these and
 * the enabled state select. A press captures the mouse, so moves and the release arrive even from
 * outside the button, and pressed follows the pointer out and back in while the button is held.
 * The release frees the capture, settles the flags and only then sends the click.
 */
#include "ui/widgets/BmpButton.h"

#include <wx/dcbuffer.h>
#include <wx/tooltip.h>

CBmpButton::CBmpButton(wxWindow* parent, int id, Resources resources, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      resources_(std::move(resources)) {
  // wxAutoBufferedPaintDC needs this style; OnPaint therefore clears the whole area itself, in the
  // parent's colour.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetCursorResource(kDefaultCursor, false);
  Bind(wxEVT_PAINT, &CBmpButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CBmpButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &CBmpButton::OnLeftDown, this);  // a quick second click acts too
  Bind(wxEVT_LEFT_UP, &CBmpButton::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CBmpButton::OnMotion, this);
  Bind(wxEVT_ENTER_WINDOW, &CBmpButton::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &CBmpButton::OnLeave, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CBmpButton::OnCaptureLost, this);
}

CBmpButton::~CBmpButton() {
  if (HasCapture()) ReleaseMouse();
}

bool CBmpButton::SetBitmaps(int normal, int pressed, int hover, int disabled) {
  normal_ = pressed_image_ = hover_image_ = disabled_image_ = wxBitmap();
  const auto load = [this](int id, wxBitmap* to) {
    if (id == 0) return true;
    if (resources_.bitmap) *to = resources_.bitmap(id);
    return to->IsOk();
  };
  bool all = load(normal, &normal_) && normal != 0;
  if (all) {
    // The single & loads all three even when one fails: with the pressed bitmap missing, hover and
    // disabled are still set, though the result is false.
    all = load(pressed, &pressed_image_) & load(hover, &hover_image_) & load(disabled, &disabled_image_);
  }
  InvalidateBestSize();
  Refresh(false);
  return all;
}

void CBmpButton::SizeToContent() {
  if (!normal_.IsOk()) return;
  SetSize(normal_.GetWidth(), normal_.GetHeight());
}

bool CBmpButton::SetCursorResource(int id, bool repaint) {
  cursor_ = wxCursor();
  if (id != 0 && resources_.cursor) cursor_ = resources_.cursor(id);
  SetCursor(cursor_.IsOk() ? cursor_ : wxNullCursor);
  if (repaint) Refresh(false);
  return cursor_.IsOk();
}

void CBmpButton::SetTooltipText(const wxString& text, bool activate) {
  tip_ = text;
  if (activate) {
    SetToolTip(tip_);
  } else {
    UnsetToolTip();
  }
}

CBmpButton::Image CBmpButton::CurrentImage() const {
  if (pressed_ && pressed_image_.IsOk()) return Image::Pressed;
  // Hover only while the button could take the focus: a button disabled
  // with the pointer on it never sees the pointer leave.
  if (hover_ && IsEnabled() && hover_image_.IsOk()) return Image::Hover;
  // IsThisEnabled looks at the button alone, while IsEnabled above also needs enabled parents:
  // under a disabled dialog the button loses its hover image but does not turn to the disabled
  // one.
  if (!IsThisEnabled() && disabled_image_.IsOk()) return Image::Disabled;
  return normal_.IsOk() ? Image::Normal : Image::None;
}

wxSize CBmpButton::DoGetBestSize() const {
  return normal_.IsOk() ? wxSize(normal_.GetWidth(), normal_.GetHeight()) : wxSize(16, 16);
}

void CBmpButton::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
  dc.Clear();
  const wxBitmap* image = nullptr;
  switch (CurrentImage()) {
    case Image::Pressed: image = &pressed_image_; break;
    case Image::Hover: image = &hover_image_; break;
    case Image::Disabled: image = &disabled_image_; break;
    case Image::Normal: image = &normal_; break;
    case Image::None: break;
  }
  if (image != nullptr) dc.DrawBitmap(*image, 0, 0, false);
}

// The point is in client coordinates: at a width of 16, x from 0 to 15 is inside and 16 is not.
bool CBmpButton::Inside(const wxPoint& point) const { return wxRect(GetClientSize()).Contains(point); }

void CBmpButton::OnLeftDown(wxMouseEvent& event) {
  if (!held_) {
    held_ = true;
    if (!HasCapture()) CaptureMouse();
  }
  pressed_ = true;
  Refresh(false);
  event.Skip();
}

void CBmpButton::OnLeftUp(wxMouseEvent& event) {
  event.Skip();
  // A release whose press began elsewhere is no click.
  if (!held_) return;
  held_ = false;
  if (HasCapture()) ReleaseMouse();
  const bool click = pressed_ && Inside(event.GetPosition());
  pressed_ = false;
  hover_ = Inside(event.GetPosition());
  Refresh(false);
  // Sent last, with the mouse free and the flags at rest, so that a handler may open a dialog
  // without the button staying pressed.
  if (click && IsThisEnabled()) {
    wxCommandEvent press(wxEVT_BUTTON, GetId());
    press.SetEventObject(this);
    ProcessWindowEvent(press);
  }
}

void CBmpButton::OnMotion(wxMouseEvent& event) {
  event.Skip();
  const bool inside = Inside(event.GetPosition());
  const bool pressed = held_ && inside;
  if (inside != hover_ || pressed != pressed_) {
    hover_ = inside;
    pressed_ = pressed;
    Refresh(false);
  }
}

void CBmpButton::OnLeave(wxMouseEvent& event) {
  event.Skip();
  if (held_) return;  // the capture keeps the press until the button comes up
  hover_ = false;
  Refresh(false);
}

void CBmpButton::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // The capture is already gone here, so it is not released again; with held_ cleared, a later
  // release sends no click.
  held_ = pressed_ = false;
  Refresh(false);
}
