// The registry of video targets behind NET_DVR_RegisterVideoTarget: one
// process-wide table from window handle to the owner's target.
#pragma once

#include <memory>
#include <mutex>

#include "solbrin/VideoTarget.h"

namespace sol {

struct VideoTargetEntry;

// The use of a registered target: while a lease is held the target cannot
// be unregistered (unregistering waits for the lease to end). Empty when no
// target is registered under the handle.
class VideoTargetLease {
 public:
  VideoTargetLease() = default;
  VideoTargetLease(VideoTargetLease&&) noexcept;
  VideoTargetLease& operator=(VideoTargetLease&&) noexcept;
  ~VideoTargetLease();

  explicit operator bool() const { return target_ != nullptr; }
  const SolVideoTarget& target() const { return *target_; }

  // The target's size; false (0 x 0) when it has nothing to draw into.
  bool size(int32_t* width, int32_t* height) const;
  void present(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) const;

 private:
  friend VideoTargetLease video_target_acquire(SolWindowHandle window);
  std::shared_ptr<VideoTargetEntry> entry_;
  const SolVideoTarget* target_ = nullptr;
};

// Takes the target registered under the window handle, waiting while
// another thread uses it. Allocates nothing.
VideoTargetLease video_target_acquire(SolWindowHandle window);

bool video_target_register(SolWindowHandle window, const SolVideoTarget& target);
bool video_target_unregister(SolWindowHandle window);

}  // namespace sol
