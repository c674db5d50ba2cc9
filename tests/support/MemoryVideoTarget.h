// A video target that keeps what it is given in memory, for tests that
// check that pictures arrive (how many, their size, their pixels).
//
//   MemoryVideoTarget target(0x1001, 320, 240);  // registered at once
//   ... play into window 0x1001 ...
//   ASSERT_TRUE(target.wait_for_count(1));
//   auto picture = target.last();
//   uint32_t argb = picture.pixel(10, 10);  // 0xAARRGGBB
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "testbed/Patience.h"

#include "solbrin/VideoTarget.h"

// The test's thread and the presenting thread meet here: present() and get_size() are the
// callbacks handed out at registration, and lock_ guards the size, the count, the last picture and
// the hook between them. registered_ is outside that lock.
class MemoryVideoTarget {
 public:
  struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;  // rows of B, G, R, A bytes, read as little-endian 0xAARRGGBB
    // Row by row without padding: at width 320, pixel(10, 10) reads index 10 * 320 + 10 = 3210. x
    // and y must lie inside the picture, as nothing checks them.
    uint32_t pixel(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    static int red(uint32_t p) { return (p >> 16) & 0xFF; }
    static int green(uint32_t p) { return (p >> 8) & 0xFF; }
    static int blue(uint32_t p) { return p & 0xFF; }
    static int alpha(uint32_t p) { return p >> 24; }
  };

  explicit MemoryVideoTarget(SolWindowHandle window, int32_t width = 64, int32_t height = 48)
      : window_(window), width_(width), height_(height) {
    // The callbacks get this object's address back as their context, so it must not move while
    // registered; hence no copying.
    const SolVideoTarget target{this, &MemoryVideoTarget::get_size, &MemoryVideoTarget::present};
    registered_ = NET_DVR_RegisterVideoTarget(window, &target) == 1;
  }
  ~MemoryVideoTarget() { unregister(); }
  MemoryVideoTarget(const MemoryVideoTarget&) = delete;
  MemoryVideoTarget& operator=(const MemoryVideoTarget&) = delete;

  bool registered() const { return registered_; }
  // Clearing the flag makes a second call do nothing, so a test may unregister early and still let
  // the destructor run.
  void unregister() {
    if (registered_) NET_DVR_UnregisterVideoTarget(window_);
    registered_ = false;
  }

  // Changes only what get_size() answers from now on; the picture already kept stays as it is.
  void resize(int32_t width, int32_t height) {
    std::lock_guard<std::mutex> guard(lock_);
    width_ = width;
    height_ = height;
  }

  // Runs on the presenting thread after each picture was kept.
  void on_present(std::function<void()> hook) {
    std::lock_guard<std::mutex> guard(lock_);
    hook_ = std::move(hook);
  }

  size_t count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
  }
  Picture last() const {
    std::lock_guard<std::mutex> guard(lock_);
    return last_;
  }
  // Counts from construction, not from the call: after three pictures, waiting for 1 returns at
  // once. To wait for a further one, ask for count() + 1.
  bool wait_for_count(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    std::unique_lock<std::mutex> held(lock_);
    return soltest::PatientWait(changed_, held, timeout, [&] { return count_ >= n; });
  }

 private:
  static void get_size(void* context, int32_t* width, int32_t* height) {
    auto* self = static_cast<MemoryVideoTarget*>(context);
    std::lock_guard<std::mutex> guard(self->lock_);
    *width = self->width_;
    *height = self->height_;
  }

  static void present(void* context, const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    auto* self = static_cast<MemoryVideoTarget*>(context);
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> guard(self->lock_);
      self->last_.width = width;
      self->last_.height = height;
      self->last_.pixels.resize(static_cast<size_t>(width) * height);
      for (int32_t y = 0; y < height; ++y) {
        // Rows are copied singly because stride, in bytes, may exceed width * 4: at width 320 and
        // stride 1344, the last 64 bytes of each row are dropped.
        std::memcpy(&self->last_.pixels[static_cast<size_t>(y) * width], pixels + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
      }
      ++self->count_;
      // Copied under the lock but called after it is released, so the hook may itself call
      // count(), last() or resize(), which would otherwise deadlock on lock_.
      hook = self->hook_;
    }
    self->changed_.notify_all();
    if (hook) hook();
  }

  const SolWindowHandle window_;
  bool registered_ = false;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  int32_t width_;
  int32_t height_;
  size_t count_ = 0;
  Picture last_;
  std::function<void()> hook_;
};
