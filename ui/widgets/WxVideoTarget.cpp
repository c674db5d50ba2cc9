#include "ui/widgets/WxVideoTarget.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <wx/dc.h>
#include <wx/event.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <optional>

namespace {

// The layout of a ZPixmap image of a visual on the display; none for a
// visual whose pixels are not plain red, green and blue bits.
std::optional<PixelLayout> LayoutOf(Display* display, const Visual* visual, int depth) {
  if (visual == nullptr || visual->c_class != TrueColor) return std::nullopt;
  PixelLayout layout;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    if (formats[i].depth != depth) continue;
    layout.bits_per_pixel = formats[i].bits_per_pixel;
    layout.scanline_pad = formats[i].scanline_pad;
    found = true;
  }
  if (formats != nullptr) XFree(formats);
  if (!found) return std::nullopt;
  layout.lsb_first = ImageByteOrder(display) == LSBFirst;
  layout.red_mask = static_cast<uint32_t>(visual->red_mask);
  layout.green_mask = static_cast<uint32_t>(visual->green_mask);
  layout.blue_mask = static_cast<uint32_t>(visual->blue_mask);
  if (!layout.Usable()) return std::nullopt;
  return layout;
}

// The X display behind GDK's default display; null under another back end.
Display* XDisplayOf(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return gdk_x11_display_get_xdisplay(display);
}

// Whether the server can attach a segment of this process (once per
// display; user-interface thread). A remote server, or one in another IPC
// namespace, offers the extension but cannot.
bool SharedMemoryWorks(GdkDisplay* gdk_display) {
  static Display* probed = nullptr;
  static bool works = false;
  Display* display = XDisplayOf(gdk_display);
  if (display == nullptr) return false;
  if (probed == display) return works;
  probed = display;
  works = false;
  if (!XShmQueryExtension(display)) return false;
  // The segment is marked for removal before the server attaches it, as
  // the picture buffers are (Linux attaches such a segment while it lives).
  XShmSegmentInfo info{};
  info.shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  if (info.shmid < 0) return false;
  void* address = shmat(info.shmid, nullptr, 0);
  shmctl(info.shmid, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return false;
  info.shmaddr = static_cast<char*>(address);
  info.readOnly = True;
  gdk_x11_display_error_trap_push(gdk_display);
  XShmAttach(display, &info);
  works = gdk_x11_display_error_trap_pop(gdk_display) == 0;  // waits for the server's answer
  if (works) XShmDetach(display, &info);
  XSync(display, False);
  shmdt(address);
  return works;
}

// Serial `a` was handled once the server has handled `b` (serials wrap).
bool Handled(unsigned long a, unsigned long b) { return static_cast<long>(b - a) >= 0; }

}  // namespace

// One picture buffer: its memory is made by the library's thread (a shared
// memory segment, or plain memory); everything that speaks to the X server
// happens on the user-interface thread.
class WxVideoTarget::Buffer {
 public:
  // Null when the memory cannot be had.
  static std::unique_ptr<Buffer> Make(int width, int height, std::shared_ptr<const PixelConverter> converter,
                                      bool shared) {
    const size_t stride = converter->Layout().Stride(width);
    if (stride == 0 || height <= 0) return nullptr;
    auto b = std::unique_ptr<Buffer>(new Buffer());
    b->width = width;
    b->height = height;
    b->stride = stride;
    b->converter = std::move(converter);
    const size_t bytes = stride * static_cast<size_t>(height);
    if (shared) {
      // Marked for removal at once: the segment goes with the last detach,
      // however the process ends.
      const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      if (id >= 0) {
        void* address = shmat(id, nullptr, 0);
        shmctl(id, IPC_RMID, nullptr);
        if (address != reinterpret_cast<void*>(-1)) {
          b->info.shmid = id;
          b->info.shmaddr = static_cast<char*>(address);
          b->info.readOnly = True;
          b->data = static_cast<uint8_t*>(address);
        }
      }
    }
    if (b->data == nullptr) {
      b->heap.reset(new (std::nothrow) uint8_t[bytes]);
      b->data = b->heap.get();
      if (b->data == nullptr) return nullptr;
    }
    return b;
  }

  ~Buffer() {
    if (image != nullptr) {
      image->data = nullptr;  // not the image's to free
      XDestroyImage(image);
    }
    if (info.shmaddr != nullptr) shmdt(info.shmaddr);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  bool Shared() const { return info.shmaddr != nullptr; }
  bool Fits(int w, int h, const PixelConverter& c, bool shared) const {
    return w == width && h == height && c.Layout() == converter->Layout() && shared == Shared();
  }

  // Library side (written before the buffer is handed over).
  int width = 0;
  int height = 0;
  size_t stride = 0;
  std::shared_ptr<const PixelConverter> converter;  // the layout it holds
  uint8_t* data = nullptr;
  std::unique_ptr<uint8_t[]> heap;
  XShmSegmentInfo info{};  // shmid and shmaddr set when shared

  // User-interface thread only.
  bool attached = false;    // the server has the segment
  bool refused = false;     // the server could not attach it
  XImage* image = nullptr;  // over `data`, made at the first put
  bool image_shared = false;
  unsigned long read_serial = 0;  // the last request that reads the segment; 0: none pending

 private:
  Buffer() { info.shmid = -1; }
};

// The window's X side (user-interface thread only).
struct WxVideoTarget::X {
  GdkDisplay* gdk = nullptr;
  Display* display = nullptr;
  Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  PixelLayout layout;
  bool shared_memory = false;
  bool last_put_shared = false;

  // Lets the server forget a buffer's segment (before the buffer goes).
  void Forget(Buffer& b) {
    if (b.attached) XShmDetach(display, &b.info);
    b.attached = false;
  }
};

WxVideoTarget::WxVideoTarget(wxWindow* window) : window_(window) {
  // Until the window's own visual is known (once it is realized), pictures
  // are converted for the screen's default visual, which wx windows use.
  PixelLayout layout;  // the library's own: no X display, or a visual without plain RGB bits
  GdkDisplay* gdk = gdk_display_get_default();
  if (Display* display = XDisplayOf(gdk)) {
    const int screen = DefaultScreen(display);
    if (auto l = LayoutOf(display, DefaultVisual(display, screen), DefaultDepth(display, screen))) {
      layout = *l;
      shared_memory_ = SharedMemoryWorks(gdk);
    }
  }
  converter_ = std::make_shared<const PixelConverter>(layout);
  window_->SetBackgroundStyle(wxBG_STYLE_PAINT);
  window_->Bind(wxEVT_SIZE, &WxVideoTarget::OnWindowSize, this);
  window_->Bind(wxEVT_SHOW, &WxVideoTarget::OnWindowShow, this);
  UpdateSize();
  SolVideoTarget target{this, &WxVideoTarget::GetSize, &WxVideoTarget::Present};
  registered_ = NET_DVR_RegisterVideoTarget(Handle(), &target) == 1;
}

WxVideoTarget::~WxVideoTarget() {
  window_->Unbind(wxEVT_SHOW, &WxVideoTarget::OnWindowShow, this);
  window_->Unbind(wxEVT_SIZE, &WxVideoTarget::OnWindowSize, this);
  if (registered_) NET_DVR_UnregisterVideoTarget(Handle());
  // No present call runs any more: only this thread is left.
  if (x_ != nullptr) {
    for (auto& b : buffers_) {
      if (b != nullptr) x_->Forget(*b);
    }
    for (auto& b : discarded_) x_->Forget(*b);
    if (x_->gc != nullptr) XFreeGC(x_->display, x_->gc);
    XFlush(x_->display);
  }
}

bool WxVideoTarget::UsesSharedMemory() const { return x_ != nullptr && x_->last_put_shared; }

void WxVideoTarget::UpdateSize() {
  const wxSize size = window_->GetClientSize();
  const bool shown = window_->IsShown();
  const int32_t width = shown ? size.x : 0;
  const int32_t height = shown ? size.y : 0;
  const bool width_changed = width_.exchange(width) != width;
  const bool height_changed = height_.exchange(height) != height;
  // A player drawing into the window presents its last picture again at
  // the new size (a paused one too).
  if ((width_changed || height_changed) && registered_) NET_DVR_VideoTargetChanged(Handle());
}

void WxVideoTarget::OnWindowSize(wxSizeEvent& event) {
  event.Skip();
  UpdateSize();
}

void WxVideoTarget::OnWindowShow(wxShowEvent& event) {
  event.Skip();
  UpdateSize();
}

void WxVideoTarget::GetSize(void* context, int32_t* width, int32_t* height) {
  auto* self = static_cast<WxVideoTarget*>(context);
  *width = self->width_.load();
  *height = self->height_.load();
}

void WxVideoTarget::Present(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
  auto* self = static_cast<WxVideoTarget*>(context);
  if (width <= 0 || height <= 0 || stride < width * 4) return;
  if (self->width_.load() <= 0) return;  // hidden: a repaint of the last picture
  int index = -1;
  std::shared_ptr<const PixelConverter> converter;
  bool shared = false;
  {
    std::lock_guard<std::mutex> guard(self->lock_);
    for (int i = 0; i < kBuffers && index < 0; ++i) {
      if (i != self->ready_ && i != self->shown_ && i != self->retired_) index = i;
    }
    if (index < 0) {  // the picture not taken yet gives way to this one
      index = self->ready_;
      self->ready_ = -1;
    }
    converter = self->converter_;
    shared = self->shared_memory_;
  }
  // The buffer being written is this thread's alone.
  std::unique_ptr<Buffer>& slot = self->buffers_[static_cast<size_t>(index)];
  if (slot == nullptr || !slot->Fits(width, height, *converter, shared)) {
    std::unique_ptr<Buffer> old = std::move(slot);
    slot = Buffer::Make(width, height, converter, shared);
    std::lock_guard<std::mutex> guard(self->lock_);
    if (old != nullptr) self->discarded_.push_back(std::move(old));
    if (slot == nullptr) return;
  }
  converter->Convert(pixels, stride, width, height, slot->data, static_cast<ptrdiff_t>(slot->stride));
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(self->lock_);
    self->ready_ = index;
    post = !self->posted_;
    self->posted_ = true;
  }
  if (post) self->window_->GetEventHandler()->CallAfter([self] { self->TakePicture(); });
}

void WxVideoTarget::TakePicture() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    posted_ = false;
    if (ready_ < 0) return;
  }
  // The shown buffer retires now, so the one retired before must be free.
  ReleaseRetired();
  int index;
  {
    std::lock_guard<std::mutex> guard(lock_);
    index = ready_;
    if (index < 0) return;  // the library is writing a newer one into it and posts again
    ready_ = -1;
    if (shown_ >= 0) {
      retired_ = shown_;
      retired_serial_ = buffers_[static_cast<size_t>(shown_)]->read_serial;
    }
    shown_ = index;
  }
  FreeDiscarded();
  ++taken_count_;
  if (!PutOnWindow(index)) window_->Refresh(false);
}

void WxVideoTarget::ReleaseRetired() {
  if (retired_ < 0) return;
  if (x_ != nullptr && retired_serial_ != 0 && !Handled(retired_serial_, LastKnownRequestProcessed(x_->display))) {
    // No answer of the server has told yet how far it is: ask it (one
    // round trip, which also covers every earlier put of every pane).
    XSync(x_->display, False);
  }
  std::lock_guard<std::mutex> guard(lock_);
  retired_ = -1;
}

void WxVideoTarget::FreeDiscarded() {
  std::vector<std::unique_ptr<Buffer>> gone;
  {
    std::lock_guard<std::mutex> guard(lock_);
    gone.swap(discarded_);
  }
  for (auto& b : gone) {
    if (x_ != nullptr) x_->Forget(*b);
  }
}

bool WxVideoTarget::SetUpX() {
  if (x_ != nullptr) return true;
  GdkWindow* gdk_window = window_->GTKGetDrawingWindow();
  if (gdk_window == nullptr) return false;  // not realized yet
  GdkDisplay* gdk = gdk_window_get_display(gdk_window);
  Display* display = XDisplayOf(gdk);
  if (display == nullptr || !gdk_window_ensure_native(gdk_window)) return false;
  GdkVisual* visual = gdk_window_get_visual(gdk_window);
  auto x = std::make_unique<X>();
  x->gdk = gdk;
  x->display = display;
  x->window = gdk_x11_window_get_xid(gdk_window);
  x->visual = gdk_x11_visual_get_xvisual(visual);
  x->depth = gdk_visual_get_depth(visual);
  const std::optional<PixelLayout> layout = LayoutOf(display, x->visual, x->depth);
  if (x->window == 0 || !layout) return false;
  x->layout = *layout;
  x->shared_memory = SharedMemoryWorks(gdk);
  XGCValues values{};
  values.foreground = 0;  // black in a TrueColor visual
  x->gc = XCreateGC(display, x->window, GCForeground, &values);
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!(converter_->Layout() == x->layout)) converter_ = std::make_shared<const PixelConverter>(x->layout);
    shared_memory_ = x->shared_memory;
  }
  x_ = std::move(x);
  return true;
}

bool WxVideoTarget::PutOnWindow(int index) {
  if (!SetUpX()) return false;
  X& x = *x_;
  Buffer& b = *buffers_[static_cast<size_t>(index)];
  if (!(b.converter->Layout() == x.layout)) return false;  // converted before the window's visual was known
  const wxSize size = window_->GetClientSize();
  if ((b.width != size.x || b.height != size.y) && PaintsScaled(b)) return false;  // a picture of an older size
  if (b.Shared() && !b.attached && !b.refused && x.shared_memory) {
    gdk_x11_display_error_trap_push(x.gdk);
    XShmAttach(x.display, &b.info);
    b.attached = gdk_x11_display_error_trap_pop(x.gdk) == 0;  // waits for the answer (new buffers only)
    if (!b.attached) {
      b.refused = true;
      x.shared_memory = false;
      std::lock_guard<std::mutex> guard(lock_);
      shared_memory_ = false;
    }
  }
  if (b.image == nullptr) {
    if (b.attached) {
      b.image = XShmCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap,
                                reinterpret_cast<char*>(b.data), &b.info, static_cast<unsigned>(b.width),
                                static_cast<unsigned>(b.height));
      if (b.image != nullptr && static_cast<size_t>(b.image->bytes_per_line) != b.stride) {
        b.image->data = nullptr;
        XDestroyImage(b.image);
        b.image = nullptr;
      }
      b.image_shared = b.image != nullptr;
    }
    if (b.image == nullptr) {
      b.image = XCreateImage(x.display, x.visual, static_cast<unsigned>(x.depth), ZPixmap, 0,
                             reinterpret_cast<char*>(b.data), static_cast<unsigned>(b.width),
                             static_cast<unsigned>(b.height), x.layout.scanline_pad, static_cast<int>(b.stride));
      b.image_shared = false;
    }
    if (b.image == nullptr) return false;
  }
  // Errors (a window the server no longer has) are not worth a round trip.
  gdk_x11_display_error_trap_push(x.gdk);
  if (b.image_shared) {
    b.read_serial = NextRequest(x.display);
    XShmPutImage(x.display, x.window, x.gc, b.image, 0, 0, 0, 0, static_cast<unsigned>(b.width),
                 static_cast<unsigned>(b.height), False);
  } else {
    XPutImage(x.display, x.window, x.gc, b.image, 0, 0, 0, 0, static_cast<unsigned>(b.width),
              static_cast<unsigned>(b.height));
    b.read_serial = 0;  // copied into the request
  }
  // Black where the picture does not reach (a picture of an older size).
  if (b.width < size.x) {
    XFillRectangle(x.display, x.window, x.gc, b.width, 0, static_cast<unsigned>(size.x - b.width),
                   static_cast<unsigned>(size.y));
  }
  if (b.height < size.y) {
    XFillRectangle(x.display, x.window, x.gc, 0, b.height, static_cast<unsigned>(std::min(b.width, size.x)),
                   static_cast<unsigned>(size.y - b.height));
  }
  gdk_x11_display_error_trap_pop_ignored(x.gdk);
  XFlush(x.display);
  x.last_put_shared = b.image_shared;
  return true;
}

void WxVideoTarget::Clear() {
  ReleaseRetired();
  {
    std::lock_guard<std::mutex> guard(lock_);
    ready_ = -1;
    if (shown_ >= 0) {
      retired_ = shown_;
      retired_serial_ = buffers_[static_cast<size_t>(shown_)]->read_serial;
    }
    shown_ = -1;
  }
  window_->Refresh(false);
}

void WxVideoTarget::Paint(wxDC& dc) {
  auto* cr = static_cast<cairo_t*>(dc.GetHandle());
  PaintOn(dc, cr);
  // Once the window is a native X window of its own, the toolkit draws
  // into it directly; what cairo still holds must reach the server before
  // the next picture is put there.
  if (cr != nullptr) cairo_surface_flush(cairo_get_target(cr));
}

bool WxVideoTarget::PaintsScaled(const Buffer& b) {
  // Bytes B, G, R, X: cairo's RGB24 on this machine.
  return b.converter->Layout().SameAsSource() && std::endian::native == std::endian::little;
}

void WxVideoTarget::PaintOn(wxDC& dc, cairo_t* cr) {
  const wxSize size = window_->GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(*wxBLACK_BRUSH);
  if (shown_ < 0) {
    dc.DrawRectangle(0, 0, size.x, size.y);
    return;
  }
  // The shown buffer is this thread's: the library never writes it.
  Buffer& b = *buffers_[static_cast<size_t>(shown_)];
  const int w = b.width;
  const int h = b.height;
  if (cr != nullptr && PaintsScaled(b)) {
    // A picture of an older size (the window was resized or shown again)
    // fills the window until the library presents it at the new size.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(b.data, CAIRO_FORMAT_RGB24, w, h, static_cast<int>(b.stride));
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, size.x, size.y);
    cairo_clip(cr);
    if (w != size.x || h != size.y) cairo_scale(cr, static_cast<double>(size.x) / w, static_cast<double>(size.y) / h);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_finish(surface);  // nothing keeps reading the buffer
    cairo_surface_destroy(surface);
    return;
  }
  // Another layout: the area is black in this paint; the buffer goes on
  // the window right after it (at its own size, black where it does not
  // reach).
  dc.DrawRectangle(0, 0, size.x, size.y);
  const int index = shown_;
  window_->GetEventHandler()->CallAfter([this, index] {
    if (shown_ == index) PutOnWindow(index);
  });
}
