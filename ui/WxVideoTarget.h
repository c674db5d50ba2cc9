// A wx window as a video target of the device library. The target registers
// itself under its window handle (the window's address: a window never
// changes its native window or parent, so the name stays valid) for as long
// as it lives.
//
// The library calls it on its display threads: get_size answers from
// atomics that the window's size and show handlers keep (0 x 0 while the
// window is hidden, so that no picture is converted for nothing); present
// copies the picture into a buffer shared with the user-interface thread
// and, unless a copy is already on its way, posts one task to the window.
// That task takes the newest copy, makes the window's own bitmap from it
// and repaints; expose events repaint from that bitmap. present never
// waits for the user-interface thread.
//
// The destructor unregisters the target before anything else goes (the
// library waits for a present call that is running), and the posted task
// belongs to the window's event handler, which drops it when the window
// goes. So the window must own the target and destroy it first.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "solbrin/VideoTarget.h"

class wxDC;

class WxVideoTarget {
 public:
  explicit WxVideoTarget(wxWindow* window);
  ~WxVideoTarget();
  WxVideoTarget(const WxVideoTarget&) = delete;
  WxVideoTarget& operator=(const WxVideoTarget&) = delete;

  SolWindowHandle Handle() const { return reinterpret_cast<SolWindowHandle>(window_); }
  bool Registered() const { return registered_; }

  // User-interface thread. The window's size or visibility changed.
  void UpdateSize();
  // Paints the latest picture (black where it does not reach, all black
  // without one).
  void Paint(wxDC& dc);
  // Drops the picture: the window shows black until the next one.
  void Clear();
  bool HasPicture() const { return bitmap_.IsOk(); }
  // Pictures taken on the user-interface thread so far.
  uint64_t PicturesShown() const { return shown_; }

 private:
  static void GetSize(void* context, int32_t* width, int32_t* height);
  static void Present(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
  void TakePicture();

  wxWindow* window_;
  bool registered_ = false;
  std::atomic<int32_t> width_{0};
  std::atomic<int32_t> height_{0};

  // Shared with the library's threads.
  std::mutex lock_;
  std::vector<uint8_t> pending_;  // packed RGB
  int32_t pending_width_ = 0;
  int32_t pending_height_ = 0;
  bool fresh_ = false;   // pending_ holds a picture not yet taken
  bool posted_ = false;  // a task to take it is on its way

  // User-interface thread only.
  std::vector<uint8_t> taken_;
  wxBitmap bitmap_;
  uint64_t shown_ = 0;
};
