#include "sdk/media/display.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/DebugLog.h"

namespace sol {
namespace {

int display_handler(void* owner, ComponentMessage& message) {
  return display_command(static_cast<Display*>(owner), message);
}

const ComponentDescriptor kDisplayKind{&display_handler};

void display_notified(void* context) { display_wake(static_cast<Display*>(context)); }

// Takes every buffer's surface away, leaving the buffers on freeQueue.
void release_surfaces(Queue* free, Queue* ready) {
  framebuffer_move_all(free, ready);
  while (FrameBuffer* buffer = framebuffer_take(ready)) {
    delete buffer->picture;
    buffer->picture = nullptr;
    framebuffer_put(free, buffer);
  }
}

// The open displays, so that a target's change reaches the displays of its
// window.
struct OpenDisplays {
  std::mutex lock;
  std::vector<Display*> list;
};

OpenDisplays& open_displays() {
  static auto* displays = new OpenDisplays;  // never destroyed: displays may outlive static destruction
  return *displays;
}

bool add_open(Display* d) {
  OpenDisplays& open = open_displays();
  std::lock_guard<std::mutex> guard(open.lock);
  try {
    open.list.push_back(d);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void remove_open(Display* d) {
  OpenDisplays& open = open_displays();
  std::lock_guard<std::mutex> guard(open.lock);
  open.list.erase(std::remove(open.list.begin(), open.list.end(), d), open.list.end());
}

}  // namespace

Display::Display(SolWindowHandle window, Queue* freeQueue, Queue* readyQueue, AvClock* clock, bool noWait)
    : window_(window), free_(freeQueue), ready_(readyQueue), clock_(clock), time_(clock_time(clock)),
      no_wait_(noWait) {}

Display::~Display() {
  remove_open(this);
  thread_.stop();  // before the members the thread uses go
  component_.reset();
}

std::unique_ptr<Display> display_open(SolWindowHandle window, Queue* freeQueue, Queue* readyQueue, AvClock* clock,
                                      bool noWait) {
  if (freeQueue == nullptr || readyQueue == nullptr) {
    PLAT_INTERNAL_ERROR();
    return nullptr;
  }
  std::unique_ptr<Display> d(new (std::nothrow) Display(window, freeQueue, readyQueue, clock, noWait));
  bool ok = d != nullptr;
  if (ok) {
    d->output_ = vo_open(window, vo_takeFlipWindow(window));
    d->last_.reset(new (std::nothrow) PictureSurface);
    ok = d->output_ != nullptr && d->last_ != nullptr;
  }
  // A surface for every picture buffer; all of them move to freeQueue.
  while (FrameBuffer* buffer = framebuffer_take(readyQueue)) {
    if (ok && buffer->picture == nullptr) {
      buffer->picture = new (std::nothrow) PictureSurface;
      ok = buffer->picture != nullptr;
    }
    framebuffer_put(freeQueue, buffer);
  }
  if (ok) {
    try {
      d->component_ = component_open(kDisplayKind, d.get(), {"RDCQ", "RDRQ"});
    } catch (const std::bad_alloc&) {
      d->component_.reset();
    }
    ok = d->component_ != nullptr && add_open(d.get());
  }
  if (!ok) {
    PLAT_INTERNAL_ERROR();
    release_surfaces(freeQueue, readyQueue);
    return nullptr;
  }
  d->component_->set_command_notify(display_notified, d.get());
  return d;
}

void display_start(Display* d) {
  if (d == nullptr) {
    PLAT_INTERNAL_ERROR();
    return;
  }
  if (!d->thread_.start([d](std::stop_token stop) { d->run(stop); })) PLAT_INTERNAL_ERROR();
}

void display_stop(Display* d) {
  if (d != nullptr) d->thread_.stop();
}

void display_close(std::unique_ptr<Display>& d) {
  if (!d) return;
  display_stop(d.get());
  d->component_.reset();
  framebuffer_move_all(d->ready_, d->free_);
  release_surfaces(d->free_, d->ready_);
  d.reset();
}

void display_wake(Display* d) {
  if (d != nullptr) d->wake_.signal();
}

void display_targetChanged(SolWindowHandle window) {
  OpenDisplays& open = open_displays();
  std::lock_guard<std::mutex> guard(open.lock);
  for (Display* d : open.list) {
    if (d->window_ != window) continue;
    d->target_changed_.store(true);
    d->wake_.signal();
  }
}

void display_pictureReady(Display* d) {
  if (d == nullptr) return;
  while (d->presents_inline()) {
    double pts = 0.0;
    uint32_t generation = 0;
    {
      std::lock_guard<std::mutex> guard(d->show_lock_);
      // Checked again under the lock: a switch to free-run mode leaves the
      // pictures to the display thread.
      if (!d->presents_inline()) break;
      QueueNode* node = q_dequeue(d->ready_);
      if (node == nullptr) return;
      FrameBuffer* picture = framebuffer_of(node);
      d->current_time_ = pts = picture->pts;
      generation = picture->generation;
      d->show(picture);
      d->give_back(node);
    }
    d->shown(pts, generation);
  }
  d->wake_.signal();
}

void display_setReturnNotify(Display* d, void (*notify)(void*), void* context) {
  if (d == nullptr) return;
  d->returned_ = notify;
  d->returned_context_ = context;
}

void display_setShownNotify(Display* d, DisplayShownNotify notify, void* context) {
  if (d == nullptr) return;
  d->shown_ = notify;
  d->shown_context_ = context;
}

int display_command(Display* d, ComponentMessage& m) {
  if (d == nullptr) {
    PLAT_INTERNAL_ERROR();
    return -1;
  }
  const auto value = static_cast<int32_t>(m.argument);
  switch (m.command) {
    case kDisplayZoneValues: {
      int32_t values[2];
      if (!m.payload.get(&values)) return -1;
      d->zone_set_ = 1;
      d->zone_value1_ = values[0];
      d->zone_value2_ = values[1];
      return 0;
    }
    case kDisplayZoneFill:
      d->zone_set_ = 1;
      d->zone_fill_ = value;
      return 0;
    case kDisplayFreeRun:
      d->free_run_ = value;
      if (value == 0) d->base_taken_ = false;
      return 0;
    case kDisplayResync:
      d->resync_count_ = value;
      return 0;
    case kDisplayCurrentTime:
      m.payload.put(d->current_time_.load());
      return 0;
    case kDisplayFrameInterval:
      d->frame_interval_ = value;
      return 0;
    case kDisplayScaleMode:
      d->scale_mode_ = value;
      return 0;
    default:
      return -1;  // 3, 7 and every other number
  }
}

int display_post(Display* d, ComponentMessage& message, unsigned flags) {
  if (d == nullptr || !d->component()) return -1;
  return d->component()->call(flags, message);
}

int display_post(Display* d, int32_t command, intptr_t argument) {
  ComponentMessage message;
  message.command = command;
  message.argument = argument;
  return display_post(d, message);
}

double display_currentTime(const Display* d) { return d != nullptr ? d->current_time_.load() : 0.0; }

DisplayShownRecord display_shownRecord(const Display* d) {
  if (d == nullptr) return {};
  std::lock_guard<std::mutex> guard(d->record_lock_);
  return d->record_;
}

void display_setOverlay(Display* d, const MaskZones& zones, bool on) {
  if (d == nullptr) return;
  std::lock_guard<std::mutex> guard(d->overlay_lock_);
  d->overlay_ = zones;
  d->overlay_on_ = on;
}

void display_clearOverlay(Display* d) { display_setOverlay(d, MaskZones{}, false); }

void display_drawOverlay(Display* d, PictureSurface& surface) {
  MaskZones zones;
  {
    std::lock_guard<std::mutex> guard(d->overlay_lock_);
    if (!d->overlay_on_) return;
    zones = d->overlay_;
  }
  vo_mosaicZones(surface, zones);
}

void Display::show(FrameBuffer* picture) {
  PictureSurface* surface = picture->picture;
  if (surface == nullptr || surface->empty()) return;
  display_drawOverlay(this, *surface);
  vo_present(*output_, *surface, scale_mode_.load());
  // This picture is kept for presenting again; its buffer goes on with the
  // surface kept before.
  picture->picture = last_.release();
  last_.reset(surface);
  const int64_t at = time_.now_us();
  std::lock_guard<std::mutex> guard(record_lock_);
  if (record_.count == 0) {
    record_.first_pts = picture->pts;
  } else if (picture->pts <= record_.last_pts) {
    ++record_.not_later;
  }
  ++record_.count;
  record_.last_pts = picture->pts;
  record_.last_shown_us = at;
}

void Display::present_again() {
  std::unique_lock<std::mutex> showing(show_lock_, std::defer_lock);
  if (no_wait_) showing.lock();
  if (!last_->empty()) vo_presentAgain(*output_, *last_, scale_mode_.load());
}

void Display::give_back(QueueNode*& node) {
  // The buffer's surface holds the picture shown before the last one (show
  // keeps the last): its decoder gets the frame's memory back at once
  // instead of decoding into a further one while this buffer waits on the
  // free queue.
  if (PictureSurface* surface = framebuffer_of(node)->picture) surface->release_frame();
  q_enqueue(free_, node);
  node = nullptr;
  if (returned_ != nullptr) returned_(returned_context_);
}

// One turn: serve at most one command; hold while a free-run interval
// lasts; without a picture in hand take the next one, or idle until a
// picture or a command wakes the thread; then show the picture at once
// (free-run, with the frame interval afterwards, a quarter of it after a
// marked picture) or when the clock reaches it (paced). Each picture is
// presented once: the window's target repaints from its own copy, so an
// idle display presents nothing, unless the target changed size or was
// shown again (then the last picture is presented at its new size).
void Display::run(std::stop_token stop) {
  QueueNode* current = nullptr;
  while (!stop.stop_requested()) {
    component_->dispatch();
    if (target_changed_.exchange(false)) present_again();
    const int64_t now = time_.now_us();
    if (free_run_ != 0 && hold_until_us_ > now) {
      time_.wait_until(wake_, hold_until_us_, stop);
      continue;
    }
    hold_until_us_ = -1;

    // A noWait display shows a picture in the turn that takes it, under
    // the lock it shares with the decoding stage (display_pictureReady).
    std::unique_lock<std::mutex> showing(show_lock_, std::defer_lock);
    if (no_wait_) showing.lock();
    if (current == nullptr) {
      current = q_dequeue(ready_);
      if (current == nullptr) {
        if (showing.owns_lock()) showing.unlock();
        time_.wait_until(wake_, now + kDisplayIdleWaitMs * 1000, stop);
        continue;
      }
    }
    FrameBuffer* picture = framebuffer_of(current);

    const double pts = picture->pts;
    const uint32_t generation = picture->generation;
    if (free_run_ != 0) {
      show(picture);
      current_time_ = pts;
      const bool marked = picture->marked == 1;
      give_back(current);
      if (frame_interval_ > 0) {
        if (marked) frame_interval_ /= 4;
        if (frame_interval_ > 0) hold_until_us_ = time_.now_us() + int64_t{frame_interval_} * 1000;
      }
      if (showing.owns_lock()) showing.unlock();
      shown(pts, generation);
      continue;
    }

    const double t = clock_elapsed(clock_);
    if (!base_taken_ || resync_count_ > 0) {
      base_ = picture->pts - t;
      base_taken_ = true;
      if (resync_count_ > 0) --resync_count_;
    }
    current_time_ = picture->pts;
    const int64_t delay = no_wait_ ? 0 : static_cast<int64_t>((picture->pts - t - base_) * 1000.0 + 0.5);
    if (delay > 0) {
      time_.wait_until(wake_, now + delay * 1000, stop);
      continue;
    }
    if (!no_wait_ && -delay >= kDisplayLateMs) base_ = picture->pts - t;  // the time line jumps to this picture
    show(picture);
    give_back(current);
    if (showing.owns_lock()) showing.unlock();
    shown(pts, generation);
  }
  if (current != nullptr) give_back(current);
}

}  // namespace sol

extern "C" {

int32_t NET_DVR_VideoTargetChanged(SolWindowHandle window) {
  if (window == 0) return 0;
  sol::display_targetChanged(window);
  return 1;
}

}  // extern "C"
