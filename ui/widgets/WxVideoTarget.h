// A wx window as a video target of the device library. The target registers
// itself under its window handle (the window's address: a window never
// changes its native window or parent, so the name stays valid) for as long
// as it lives, and follows the window's size and show events for as long
// as it lives (the window's own handlers of those events still run). The
// window paints everything itself (wxBG_STYLE_PAINT, set here): its paint
// handler draws the picture with Paint.
//
// The library calls it on its own threads (displays, live decoders), one
// call at a time, with pictures it has already
// scaled to the size get_size answered:
// - get_size answers from atomics that the window's size and show events
//   keep: 0 x 0 while the window is hidden, so that the library scales
//   nothing for it (and present drops what still comes). A change of them
//   is told to the library (NET_DVR_VideoTargetChanged), which presents its
//   last picture again at the new size: a paused picture follows the
//   window, and a pane shown again shows its channel's last picture;
// - present converts the picture, once, into the pixel layout of the
//   window's X visual, straight into one of three picture buffers (shared
//   memory the X server reads from, where it offers the MIT-SHM extension;
//   plain memory otherwise), hands it over under a short lock (the newest
//   picture wins: one that was not taken yet is dropped) and, unless a task
//   is already on its way, posts one to the window. It never waits for the
//   user-interface thread.
// The task, on the user-interface thread, only puts the buffer on the
// window (XShmPutImage, else XPutImage, into the window's own X window) and
// keeps it for expose events, which paint it through the window's device
// context. Only that thread touches the window and the X connection. A
// buffer the server may still be reading is not given back to the library
// until the server has handled the request that reads it.
//
// Without an X display (another GDK back end) the buffers keep the
// library's own layout and the window is refreshed to paint them.
//
// The destructor unregisters the target before anything else goes (the
// library waits for a present call that is running), and the posted task
// belongs to the window's event handler, which drops it when the window
// goes. So the window must own the target and destroy it first.
#pragma once

#include <wx/window.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "solbrin/VideoTarget.h"
#include "ui/core/PixelLayout.h"

class wxDC;
class wxShowEvent;
class wxSizeEvent;
typedef struct _cairo cairo_t;

class WxVideoTarget {
 public:
  explicit WxVideoTarget(wxWindow* window);
  ~WxVideoTarget();
  WxVideoTarget(const WxVideoTarget&) = delete;
  WxVideoTarget& operator=(const WxVideoTarget&) = delete;

  SolWindowHandle Handle() const { return reinterpret_cast<SolWindowHandle>(window_); }
  bool Registered() const { return registered_; }

  // User-interface thread. Takes the window's size and visibility (its size
  // and show events call it).
  void UpdateSize();
  // Paints the latest picture: scaled to the window when it was made for
  // another size (until the library presents it at the window's size),
  // all black without one.
  void Paint(wxDC& dc);
  // Drops the picture: the window shows black until the next one.
  void Clear();
  bool HasPicture() const { return shown_ >= 0; }
  // Pictures taken on the user-interface thread so far.
  uint64_t PicturesShown() const { return taken_count_; }
  // Whether pictures go to the X server through shared memory (known once
  // the first picture was put on the window).
  bool UsesSharedMemory() const;

 private:
  class Buffer;
  struct X;
  static constexpr int kBuffers = 3;

  void OnWindowSize(wxSizeEvent& event);
  void OnWindowShow(wxShowEvent& event);
  static void GetSize(void* context, int32_t* width, int32_t* height);
  static void Present(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
  void TakePicture();
  bool SetUpX();
  bool PutOnWindow(int index);
  void ReleaseRetired();
  void FreeDiscarded();
  void PaintOn(wxDC& dc, cairo_t* cr);
  // Whether the paint draws the buffer through cairo (scaled to the window).
  static bool PaintsScaled(const Buffer& b);

  wxWindow* window_;
  bool registered_ = false;
  std::atomic<int32_t> width_{0};
  std::atomic<int32_t> height_{0};

  // Shared with the library's threads, under lock_. A buffer is ready
  // (handed over), shown (the window's picture), retired (was shown; the
  // server may still read it) or free; the library writes into a free one
  // (or the ready one, whose picture was not taken) outside the lock, and
  // present calls of one target never overlap.
  std::mutex lock_;
  std::array<std::unique_ptr<Buffer>, kBuffers> buffers_;
  std::shared_ptr<const PixelConverter> converter_;  // the layout pictures are converted into
  bool shared_memory_ = false;                       // new buffers are shared memory segments
  int ready_ = -1;
  int shown_ = -1;    // written on the user-interface thread only
  int retired_ = -1;  // written on the user-interface thread only
  bool posted_ = false;  // a task to take the ready picture is on its way
  std::vector<std::unique_ptr<Buffer>> discarded_;  // replaced by the library, freed by the user-interface thread

  // User-interface thread only.
  std::unique_ptr<X> x_;
  unsigned long retired_serial_ = 0;  // the last request that reads the retired buffer
  uint64_t taken_count_ = 0;
};
