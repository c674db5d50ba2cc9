#include "client/shell/StatusBar.h"

#include <gdk/gdk.h>

#include <cstdint>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

CCustomStatusBar::CCustomStatusBar(wxWindow* parent)
    : wxStatusBar(parent, kControlId, wxSTB_DEFAULT_STYLE), timer_([this] { AnimationTick(); }) {
  // The bar's font and colours set once: a device context of the bar takes
  // them at every paint, and unset they are asked of the toolkit each time.
  SetOwnFont(GetFont());
  SetOwnForegroundColour(GetForegroundColour());
  SetOwnBackgroundColour(GetBackgroundColour());
  for (Pane& pane : panes_) {
    pane.background = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    pane.front_text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    pane.back_text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
  }
}

void CCustomStatusBar::SetOwnerDrawn(int pane, bool on) {
  if (HasPane(pane)) panes_[static_cast<size_t>(pane)].owner_drawn = on;
}

void CCustomStatusBar::EnableAnimationTimer(bool on) {
  if (on) timer_.Start(kAnimationPeriodMs);
  else timer_.Stop();
}

void CCustomStatusBar::SetPaneAnimate(int pane, bool on) {
  if (!HasPane(pane)) return;
  PaneFade& fade = panes_[static_cast<size_t>(pane)].fade;
  fade.animate = on;
  if (!on) {
    fade.opacity = 255;
    RefreshPane(pane);
  }
}

void CCustomStatusBar::SetPaneBounce(int pane, bool on) {
  if (HasPane(pane)) panes_[static_cast<size_t>(pane)].fade.bounce = on;
}

bool CCustomStatusBar::SetPaneBkColor(int pane, const wxColour& colour) {
  if (!HasPane(pane)) return false;
  panes_[static_cast<size_t>(pane)].background = colour;
  panes_[static_cast<size_t>(pane)].copies = Copies{};
  RefreshPane(pane);
  return true;
}

bool CCustomStatusBar::SetPaneTextColor(int pane, const wxColour& colour) {
  if (!HasPane(pane)) return false;
  panes_[static_cast<size_t>(pane)].front_text = colour;
  panes_[static_cast<size_t>(pane)].copies = Copies{};
  RefreshPane(pane);
  return true;
}

bool CCustomStatusBar::SetPaneBackTextColor(int pane, const wxColour& colour) {
  if (!HasPane(pane)) return false;
  panes_[static_cast<size_t>(pane)].back_text = colour;
  panes_[static_cast<size_t>(pane)].copies = Copies{};
  RefreshPane(pane);
  return true;
}

int CCustomStatusBar::GetTextWidth(const wxString& text) const {
  const int width = GetTextExtent(text).GetWidth() + GetCharWidth();
  return width < 0 ? 0 : width;
}

void CCustomStatusBar::RefreshPane(int pane) {
  wxRect rect;
  if (HasPane(pane) && GetFieldRect(pane, rect)) RefreshRect(rect);
}

// A tick paints the pane at once with the opacity it has, straight onto the
// bar's window (no repaint of the bar goes through the toolkit), then steps
// the opacity for the next tick.
void CCustomStatusBar::AnimationTick() {
  GdkWindow* window = IsShownOnScreen() ? GTKGetDrawingWindow() : nullptr;
  for (int i = 0; HasPane(i); ++i) {
    Pane& pane = panes_[static_cast<size_t>(i)];
    if (!pane.fade.animate) continue;
    wxRect rect;
    if (window != nullptr && GetFieldRect(i, rect)) {
      rect.Deflate(1);
      PaintOnWindow(window, pane, GetStatusText(i), rect);
    }
    StepFade(pane.fade);
  }
}

void CCustomStatusBar::DrawField(wxDC& dc, int i, int textHeight) {
  if (!HasPane(i) || !panes_[static_cast<size_t>(i)].owner_drawn) {
    wxStatusBar::DrawField(dc, i, textHeight);
    return;
  }
  wxRect rect;
  if (!GetFieldRect(i, rect)) return;
  rect.Deflate(1);
  PaintPane(dc, panes_[static_cast<size_t>(i)], GetStatusText(i), rect);
}

void CCustomStatusBar::PaintPane(wxDC& dc, Pane& pane, const wxString& text, const wxRect& rect) {
  if (rect.width <= 0 || rect.height <= 0) return;
  EnsureCopies(pane, text, rect.GetSize());
  Blend(pane, rect.GetSize());
  const wxImage& blended = pane.blended;
  dc.DrawBitmap(wxBitmap(blended), rect.GetPosition());
}

void CCustomStatusBar::EnsureCopies(Pane& pane, const wxString& text, const wxSize& size) {
  const Copies& copies = pane.copies;
  if (!copies.front.IsOk() || copies.text != text || copies.size != size || copies.font != GetFont()) {
    DrawCopies(pane, text, size);
  }
}

void CCustomStatusBar::Blend(Pane& pane, const wxSize& size) {
  if (!pane.blended.IsOk() || pane.blended.GetSize() != size) pane.blended.Create(size, false);
  unsigned char* out = pane.blended.GetData();
  const unsigned char* front = pane.copies.front.GetData();
  const unsigned char* back = pane.copies.back.GetData();
  const size_t bytes = static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 3;
  for (size_t b = 0; b < bytes; ++b) out[b] = BlendChannel(front[b], back[b], pane.fade.opacity);
}

// Cairo straight on the window: a device context of wx would set up its
// graphics context (font, pens, scale) at every tick. The pane's picture at
// each opacity goes to the X server once (the bounce visits eleven
// opacities) and is kept there with its copies: a tick then only asks the
// server to copy it onto the window, with no picture to upload and no
// upload's completion event to wake the client again.
void CCustomStatusBar::PaintOnWindow(GdkWindow* window, Pane& pane, const wxString& text, const wxRect& rect) {
  const int w = rect.width, h = rect.height;
  if (w <= 0 || h <= 0) return;
  EnsureCopies(pane, text, rect.GetSize());
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the drawing-frame calls would double-buffer a pane that is one picture
  cairo_t* cr = gdk_cairo_create(window);
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::shared_ptr<cairo_surface_t>& on_server = pane.copies.on_server[pane.fade.opacity];
  if (!on_server) {
    cairo_surface_t* picture = cairo_surface_create_similar(cairo_get_target(cr), CAIRO_CONTENT_COLOR, w, h);
    on_server.reset(picture, &cairo_surface_destroy);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
      Blend(pane, rect.GetSize());
      cairo_surface_flush(image);
      unsigned char* data = cairo_image_surface_get_data(image);
      const int stride = cairo_image_surface_get_stride(image);
      const unsigned char* rgb = pane.blended.GetData();
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x, rgb += 3) row[x] = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
      }
      cairo_surface_mark_dirty(image);
      cairo_t* upload = cairo_create(picture);
      cairo_set_operator(upload, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_surface(upload, image, 0, 0);
      cairo_paint(upload);
      cairo_destroy(upload);
    }
    cairo_surface_destroy(image);
  }
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, on_server.get(), rect.x, rect.y);
  cairo_rectangle(cr, rect.x, rect.y, w, h);
  cairo_fill(cr);
  cairo_destroy(cr);
}

// The front copy (the text in the front colour) and the back copy (in the
// back colour), each on the pane's background.
void CCustomStatusBar::DrawCopies(Pane& pane, const wxString& text, const wxSize& size) {
  const wxFont font = GetFont();
  const wxColour* text_colours[2] = {&pane.front_text, &pane.back_text};
  wxImage* images[2] = {&pane.copies.front, &pane.copies.back};
  for (int c = 0; c < 2; ++c) {
    wxBitmap copy(size, 24);
    {
      wxMemoryDC memory(copy);
      memory.SetBackground(wxBrush(pane.background));
      memory.Clear();
      memory.SetFont(font);
      memory.SetBackgroundMode(wxTRANSPARENT);
      memory.SetTextForeground(*text_colours[c]);
      memory.DrawText(text, 1, 0);
    }
    *images[c] = copy.ConvertToImage();
  }
  pane.copies.text = text;
  pane.copies.size = size;
  pane.copies.font = font;
  pane.copies.on_server.clear();
}
