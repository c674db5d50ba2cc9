// CBmpButton: a push button drawn as one of four bitmaps, for the normal,
// pressed, hover and disabled states (the explorer's play controls). It
// shows the hover image while the pointer is over it, its own cursor, and a
// tooltip.
//
// The image drawn is chosen in this order: pressed (the button is held down
// with the pointer on it), hover (the pointer is on it, the button enabled),
// disabled, normal;
// a state whose bitmap is missing falls through to the next. The image is
// drawn unscaled from the button's top-left corner.
//
// A click (press and release on the button) sends wxEVT_BUTTON with the
// button's id. A double click counts as a second press, so rapid clicks all
// act.
//
// Bitmaps and cursors are a program's resources by number, which the
// program hands the button as two functions. User-interface thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/cursor.h>

#include <functional>

class CBmpButton : public wxControl {
 public:
  // A program's bitmap or cursor by resource number; an invalid bitmap or
  // cursor when there is none.
  struct Resources {
    std::function<wxBitmap(int id)> bitmap;
    std::function<wxCursor(int id)> cursor;
  };
  static constexpr int kDefaultCursor = 245;

  enum class Image { None, Normal, Pressed, Hover, Disabled };

  CBmpButton(wxWindow* parent, int id, Resources resources, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);
  ~CBmpButton() override;

  // Drops all four bitmaps and loads those asked for (0: none); the normal
  // one is required. True only when every bitmap asked for loaded; without
  // a normal bitmap the button draws nothing.
  bool SetBitmaps(int normal, int pressed = 0, int hover = 0, int disabled = 0);
  // The size of the normal bitmap, without moving or redrawing the button.
  void SizeToContent();
  // The cursor shown over the button (0: none, the parent's). Repaints when
  // asked. True when a cursor is set.
  bool SetCursorResource(int id, bool repaint);
  // Sets the tip's text and shows (activate) or withholds it; a
  // withholding call keeps the text for a later activation.
  void SetTooltipText(const wxString& text, bool activate = true);
  const wxString& TooltipText() const { return tip_; }

  // What the button draws now.
  Image CurrentImage() const;
  bool Hovered() const { return hover_; }

 protected:
  wxSize DoGetBestSize() const override;

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnCaptureLost(wxMouseCaptureLostEvent& event);
  bool Inside(const wxPoint& point) const;

  Resources resources_;
  wxBitmap normal_, pressed_image_, hover_image_, disabled_image_;
  wxCursor cursor_;
  wxString tip_;
  bool hover_ = false;
  bool held_ = false;     // the mouse button went down on the button and is still down
  bool pressed_ = false;  // held, with the pointer on the button
};
