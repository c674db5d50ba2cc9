/*
 * Keeps the table from window handle to target and lends targets out as leases, each holding its
 * entry's lock until it ends. Registering and unregistering change the table first and then retire
 * the old entry, which waits for a lease held by another thread. An entry's lock is never taken
 * while the table's lock is held, so a callback, which runs under its entry's lock, can still
 * change the table without a deadlock.
 */
#include "sdk/media/VideoTargets.h"

#include <new>
#include <unordered_map>

#include "platform/DebugLog.h"

namespace sol {

// One registration. The lock is held for every use of the target; a
// retired entry (unregistered or replaced) is never used again. The lock is
// recursive so that a target's own callback may unregister it.
struct VideoTargetEntry {
  explicit VideoTargetEntry(const SolVideoTarget& t) : target(t) {}
  std::recursive_mutex lock;
  SolVideoTarget target;
  bool retired = false;
};

namespace {

struct Registry {
  std::mutex lock;
  std::unordered_map<SolWindowHandle, std::shared_ptr<VideoTargetEntry>> entries;
};

Registry& registry() {
  static Registry* r = new Registry;  // never destroyed: display threads may outlive static destruction
  return *r;
}

void retire(const std::shared_ptr<VideoTargetEntry>& entry) {
  if (!entry) return;
  // On the thread that already holds the lease the recursive lock is granted at once, so a
  // callback that removes its own target does not wait for itself.
  std::lock_guard<std::recursive_mutex> guard(entry->lock);  // waits for a call in progress
  entry->retired = true;
}

}  // namespace

VideoTargetLease::VideoTargetLease(VideoTargetLease&& other) noexcept
    : entry_(std::move(other.entry_)), target_(other.target_) {
  // A null target_ marks a lease that holds no lock, so the lock is released once, by the new
  // holder.
  other.target_ = nullptr;
}

VideoTargetLease& VideoTargetLease::operator=(VideoTargetLease&& other) noexcept {
  if (this != &other) {
    // Unlocked before entry_ is replaced, since that may drop the last reference and destroy the
    // mutex.
    if (target_ != nullptr) entry_->lock.unlock();
    entry_ = std::move(other.entry_);
    target_ = other.target_;
    other.target_ = nullptr;
  }
  return *this;
}

VideoTargetLease::~VideoTargetLease() {
  // A recursive mutex must be unlocked by the thread that locked it, so a lease has to end on the
  // thread that acquired it.
  if (target_ != nullptr) entry_->lock.unlock();
}

bool VideoTargetLease::size(int32_t* width, int32_t* height) const {
  int32_t w = 0, h = 0;
  if (target_ != nullptr) target_->get_size(target_->context, &w, &h);
  // One unusable side empties both: 640 x 0 is answered as 0 x 0.
  const bool usable = w > 0 && h > 0;
  *width = usable ? w : 0;
  *height = usable ? h : 0;
  return usable;
}

void VideoTargetLease::present(const uint8_t* pixels, int32_t width, int32_t height, int32_t stride) const {
  if (target_ != nullptr) target_->present(target_->context, pixels, width, height, stride);
}

VideoTargetLease video_target_acquire(SolWindowHandle window) {
  VideoTargetLease lease;
  if (window == 0) return lease;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find(window);
    if (it == r.entries.end()) return lease;
    // The shared reference keeps the entry alive if it is removed from the table before its lock
    // is taken below.
    lease.entry_ = it->second;
  }
  lease.entry_->lock.lock();
  // The entry may have been retired between the two locks. After a replacement this lease is empty
  // too; the next acquire finds the new target.
  if (lease.entry_->retired) {
    lease.entry_->lock.unlock();
    lease.entry_.reset();
    return lease;
  }
  lease.target_ = &lease.entry_->target;
  return lease;
}

bool video_target_register(SolWindowHandle window, const SolVideoTarget& target) {
  if (window == 0 || target.get_size == nullptr || target.present == nullptr) return false;
  std::shared_ptr<VideoTargetEntry> entry;
  try {
    entry = std::make_shared<VideoTargetEntry>(target);
  } catch (const std::bad_alloc&) {
    PLAT_INTERNAL_ERROR();
    return false;
  }
  std::shared_ptr<VideoTargetEntry> old;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    try {
      auto& slot = r.entries[window];
      // For a new handle the slot is null, and retire ignores that.
      old = std::move(slot);
      slot = std::move(entry);
    } catch (const std::bad_alloc&) {
      PLAT_INTERNAL_ERROR();
      return false;
    }
  }
  // Done outside the table's lock, so waiting for a slow callback does not hold up other windows.
  retire(old);
  return true;
}

bool video_target_unregister(SolWindowHandle window) {
  std::shared_ptr<VideoTargetEntry> old;
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.entries.find(window);
    if (it == r.entries.end()) return false;
    old = std::move(it->second);
    r.entries.erase(it);
  }
  retire(old);
  return true;
}

}  // namespace sol

extern "C" {

int32_t NET_DVR_RegisterVideoTarget(SolWindowHandle window, const SolVideoTarget* target) {
  return target != nullptr && sol::video_target_register(window, *target) ? 1 : 0;
}

int32_t NET_DVR_UnregisterVideoTarget(SolWindowHandle window) {
  return sol::video_target_unregister(window) ? 1 : 0;
}

}  // extern "C"
