/*
 * Carries pictures from the library's threads to the window through two buffers. Present converts
 * into pending_ under the lock; TakePicture swaps that buffer with taken_ and builds the bitmap
 * that Paint draws.
 */
#include "ui/WxVideoTarget.h"

#include <wx/dc.h>
#include <wx/image.h>

#include <algorithm>

WxVideoTarget::WxVideoTarget(wxWindow* window) : window_(window) {
  // Before registering, since the library may ask for the size as soon as it knows the target.
  UpdateSize();
  SolVideoTarget target{this, &WxVideoTarget::GetSize, &WxVideoTarget::Present};
  registered_ = NET_DVR_RegisterVideoTarget(Handle(), &target) == 1;
}

WxVideoTarget::~WxVideoTarget() {
  if (registered_) NET_DVR_UnregisterVideoTarget(Handle());
}

void WxVideoTarget::UpdateSize() {
  const wxSize size = window_->GetClientSize();
  const bool shown = window_->IsShown();
  width_.store(shown ? size.x : 0);
  height_.store(shown ? size.y : 0);
}

void WxVideoTarget::GetSize(void* context, int32_t* width, int32_t* height) {
  auto* self = static_cast<WxVideoTarget*>(context);
  *width = self->width_.load();
  *height = self->height_.load();
}

void WxVideoTarget::Present(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
  auto* self = static_cast<WxVideoTarget*>(context);
  // A refused call leaves the previous picture in place.
  if (width <= 0 || height <= 0 || stride < width * 4) return;
  std::lock_guard<std::mutex> guard(self->lock_);
  std::vector<uint8_t>& out = self->pending_;
  out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  uint8_t* d = out.data();
  for (int32_t y = 0; y < height; ++y) {
    // Widened before multiplying, so the offset of a late row does not overflow 32 bits.
    const uint8_t* s = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int32_t x = 0; x < width; ++x, s += 4, d += 3) {
      d[0] = s[2];  // B, G, R, A in, R, G, B out
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  self->pending_width_ = width;
  self->pending_height_ = height;
  self->fresh_ = true;
  // Pictures that arrive before the task runs overwrite pending_, so a slow user interface skips
  // pictures instead of queueing them.
  if (!self->posted_) {
    self->posted_ = true;
    self->window_->GetEventHandler()->CallAfter([self] { self->TakePicture(); });
  }
}

void WxVideoTarget::TakePicture() {
  int32_t width = 0;
  int32_t height = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Reset even when there is nothing to take, or Present would never post again.
    posted_ = false;
    if (!fresh_) return;
    fresh_ = false;
    // The swap keeps the lock short: the bitmap is made from taken_ while Present may already fill
    // the other buffer.
    taken_.swap(pending_);
    width = pending_width_;
    height = pending_height_;
  }
  // The image uses the buffer without owning it; the bitmap is its own copy.
  wxImage image(width, height, taken_.data(), true);
  bitmap_ = wxBitmap(image);
  ++shown_;
  window_->Refresh(false);
}

void WxVideoTarget::Clear() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A task already posted then finds nothing, so the dropped picture does not come back.
    fresh_ = false;
  }
  bitmap_ = wxBitmap();
  window_->Refresh(false);
}

void WxVideoTarget::Paint(wxDC& dc) {
  const wxSize size = window_->GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  if (!bitmap_.IsOk()) {
    dc.DrawRectangle(0, 0, size.x, size.y);
    return;
  }
  const int w = bitmap_.GetWidth();
  const int h = bitmap_.GetHeight();
  dc.DrawBitmap(bitmap_, 0, 0, false);
  // The strips do not overlap: a 300 x 200 picture in a 400 x 250 window leaves 100 x 250 at the
  // right and 300 x 50 below.
  if (w < size.x) dc.DrawRectangle(w, 0, size.x - w, size.y);
  if (h < size.y) dc.DrawRectangle(0, h, std::min(w, size.x), size.y - h);
}
