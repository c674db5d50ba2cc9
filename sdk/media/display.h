// The display: the last stage of a player engine. It takes decoded
// pictures from the engine's picture-ready queue, decides when each is
// shown, presents it through the video output of the engine's window and
// gives the picture buffer back to the picture-free queue for the decoding
// stage.
//
// At normal speed the display paces pictures by their presentation times
// against the engine's AvClock; in free-run mode (pause, other speeds) it
// shows each picture as it comes and then waits the frame interval; with
// noWait (live views) it shows every picture as soon as it arrives. It
// never drops a picture, and presents each one once: while no picture
// comes it presents nothing (the window's video target repaints exposed
// parts from the copy it keeps). It keeps the picture it showed last, and
// when its window's target tells that it changed size or was shown again
// (display_targetChanged, NET_DVR_VideoTargetChanged) it presents that
// picture again at the target's new size, unless it was presented at that
// size already: a paused, stepped or stalled pane follows its window.
//
// A noWait display that is not in free-run mode holds no picture back, so
// the decoding stage presents its pictures itself (display_pictureReady),
// on its own thread: the picture is scaled while it is still in that
// core's cache, and no thread is woken for it. The display thread then
// only serves commands, and shows the pictures of free-run mode. One lock
// keeps the two threads from presenting at once.
//
// Use by an engine:
//   - put the picture buffers (FrameBuffers without data) on readyQueue,
//     then display_open: it attaches a PictureSurface to each buffer, moves
//     them all to freeQueue and opens the display's component ("RDCQ" /
//     "RDRQ");
//   - display_start once the engine is complete;
//   - before display_start, optionally the return notify (a picture given
//     back) and the shown notify (a picture shown: its time, for what must
//     follow the picture);
//   - the decoding stage takes a buffer from freeQueue, fills its surface
//     (vo_convert), sets pts, width, height and marked, puts it on
//     readyQueue and calls display_pictureReady;
//   - control operations post commands with display_post;
//   - display_stop, then display_close: every picture buffer ends on
//     freeQueue without a surface.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "pondrel/pondrel.h"
#include "sdk/media/FrameBuffer.h"
#include "sdk/media/clock.h"
#include "sdk/media/vo.h"
#include "sdk/util/Component.h"
#include "sdk/util/Thread.h"

namespace sol {

// Display commands (the command word of a ComponentMessage).
enum DisplayCommand : int32_t {
  kDisplayZoneValues = 1,  // payload: two int32 values; zoneSet = 1
  kDisplayZoneFill = 2,    // argument: value; zoneSet = 1
  kDisplayFreeRun = 4,     // argument 1: free-run; 0: paced, the next picture takes the base afresh
  kDisplayResync = 5,      // argument: for that many looks at a picture the base is taken afresh
  kDisplayCurrentTime = 6, // answer payload: the double presentation time of the picture taken last
  kDisplayFrameInterval = 8,  // argument: ms waited after each picture in free-run mode
  kDisplayScaleMode = 9,      // argument: the scale mode (vo_sourceRect)
};

// Called after each picture is shown: its presentation time and its
// generation (FrameBuffer::generation).
using DisplayShownNotify = void (*)(void* context, double pts, uint32_t generation);

// What a display has presented since it opened, kept for tests, which
// read from it whether a picture was skipped or shown twice however late
// they look: the pictures presented, the presentation times of the first
// and the last, how many were not later than the one before, and when the
// last was presented (the engine's media time, microseconds).
struct DisplayShownRecord {
  uint64_t count = 0;
  double first_pts = 0.0;
  double last_pts = 0.0;
  uint64_t not_later = 0;
  int64_t last_shown_us = 0;
};

inline constexpr int64_t kDisplayIdleWaitMs = 1000;  // longest idle wait; pictures and commands wake the thread
inline constexpr int64_t kDisplayLateMs = 100;       // a picture this late moves the pacing base

class Display {
 public:
  // Use display_open.
  Display(SolWindowHandle window, Queue* freeQueue, Queue* readyQueue, AvClock* clock, bool noWait);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  SolWindowHandle window() const { return window_; }
  VideoOutput* output() const { return output_.get(); }
  ComponentHandle* component() const { return component_.get(); }

 private:
  friend std::unique_ptr<Display> display_open(SolWindowHandle, Queue*, Queue*, AvClock*, bool);
  friend void display_start(Display*);
  friend void display_stop(Display*);
  friend void display_close(std::unique_ptr<Display>&);
  friend void display_wake(Display*);
  friend void display_pictureReady(Display*);
  friend void display_setReturnNotify(Display*, void (*)(void*), void*);
  friend void display_setShownNotify(Display*, DisplayShownNotify, void*);
  friend int display_command(Display*, ComponentMessage&);
  friend double display_currentTime(const Display*);
  friend DisplayShownRecord display_shownRecord(const Display*);
  friend void display_setOverlay(Display*, const MaskZones&, bool);
  friend void display_clearOverlay(Display*);
  friend void display_drawOverlay(Display*, PictureSurface&);
  friend void display_targetChanged(SolWindowHandle);

  void run(std::stop_token stop);
  void show(FrameBuffer* picture);
  void give_back(QueueNode*& node);
  // Presents the picture shown last again when the target's size is not
  // the one it was presented at.
  void present_again();
  void shown(double pts, uint32_t generation) const {
    if (shown_ != nullptr) shown_(shown_context_, pts, generation);
  }
  bool presents_inline() const { return no_wait_ && free_run_.load() == 0; }

  const SolWindowHandle window_;
  Queue* const free_;
  Queue* const ready_;
  AvClock* const clock_;
  MediaTime& time_;
  const bool no_wait_;
  std::unique_ptr<VideoOutput> output_;
  std::unique_ptr<ComponentHandle> component_;
  Thread thread_{"display"};
  Wakeup wake_;
  void (*returned_)(void*) = nullptr;  // set before the thread starts
  void* returned_context_ = nullptr;
  DisplayShownNotify shown_ = nullptr;  // set before the thread starts
  void* shown_context_ = nullptr;

  // Display thread only (commands run on it).
  int32_t zone_set_ = 0;
  int32_t zone_value1_ = 0;
  int32_t zone_value2_ = 0;
  int32_t zone_fill_ = 0;
  int32_t resync_count_ = 0;
  double base_ = 0.0;
  bool base_taken_ = false;
  int32_t frame_interval_ = 0;
  int64_t hold_until_us_ = -1;  // free-run: no picture before this time

  // Written by commands, read by whichever thread presents.
  std::atomic<int32_t> free_run_{0};
  std::atomic<int32_t> scale_mode_{0};

  // A noWait display's pictures are taken from readyQueue, shown and given
  // back under this lock (by the display thread or the decoding stage), so
  // they are presented one at a time and in order. The output is used only
  // under it or on the display thread of a display that waits.
  std::mutex show_lock_;

  std::atomic<double> current_time_{0.0};  // read by the engine's caller

  // The surface of the picture shown last: show() keeps it and gives its
  // buffer the surface kept before (so nothing is copied). Used by
  // whichever thread presents, under show_lock_ for a noWait display.
  std::unique_ptr<PictureSurface> last_;
  // Set (and the thread woken) when the window's target changed.
  std::atomic<bool> target_changed_{false};

  // Written by whichever thread presents (one at a time), read by tests.
  mutable std::mutex record_lock_;
  DisplayShownRecord record_;

  // Written by the caller's thread (the drawing calls).
  std::mutex overlay_lock_;
  MaskZones overlay_{};
  bool overlay_on_ = false;
};

// Opens the display of a window: its output (a mirror output when the
// window is the flip window, which is then forgotten), a surface for every
// buffer of readyQueue (all moved to freeQueue), its component "RDCQ" /
// "RDRQ" and its thread (not started). noWait: show every picture as soon
// as it arrives. Null on failure (every buffer then ends on freeQueue).
std::unique_ptr<Display> display_open(SolWindowHandle window, Queue* freeQueue, Queue* readyQueue, AvClock* clock,
                                      bool noWait);
void display_start(Display* display);
// Stops the thread (a picture it held goes back to freeQueue).
void display_stop(Display* display);
// Stops the display if needed, moves every picture buffer to freeQueue,
// frees their surfaces and the display. Null is ignored.
void display_close(std::unique_ptr<Display>& display);

// Wakes the display thread.
void display_wake(Display* display);

// The target of the window changed size or was shown again: every open
// display of that window presents its last picture again at the target's
// size (on its own thread, soon), unless it was presented at that size.
void display_targetChanged(SolWindowHandle window);

// Call after putting a picture on readyQueue. A noWait display that is not
// in free-run mode presents every ready picture at once on the caller's
// thread; any other display is woken to show it in its time.
void display_pictureReady(Display* display);

// A function the display thread calls after each picture it gives back to
// freeQueue, so that a decoding stage waiting for a free picture can be
// woken. Set it before display_start; null switches it off.
void display_setReturnNotify(Display* display, void (*notify)(void* context), void* context);

// A function called after each picture is shown, on the thread that showed
// it (the display thread, or the decoding stage that presents inline),
// outside the display's locks and as the last thing that turn does with the
// display, so it may stop the display's engine. Set it before
// display_start; null switches it off.
void display_setShownNotify(Display* display, DisplayShownNotify notify, void* context);

// Carries out one command (run by the display's component on its thread).
// 0, or -1 for a command it does not handle or a missing message.
int display_command(Display* display, ComponentMessage& message);
// Posts a command without waiting for the display (flags 0: the call waits
// about 1 ms for the answer; kCallWait: up to message.wait_ticks). The
// result is the display's answer, or -1 when none came in that time (the
// command is still carried out). The message receives the answer.
int display_post(Display* display, ComponentMessage& message, unsigned flags = 0);
int display_post(Display* display, int32_t command, intptr_t argument);

// Presentation time of the picture taken last for showing (seconds).
double display_currentTime(const Display* display);
// What the display has presented so far (all zero for null).
DisplayShownRecord display_shownRecord(const Display* display);

// The overlay: mosaic zones hidden on every picture while it is on.
void display_setOverlay(Display* display, const MaskZones& zones, bool on);
void display_clearOverlay(Display* display);
// Hides the overlay's zones on the surface when the overlay is on.
void display_drawOverlay(Display* display, PictureSurface& surface);

}  // namespace sol
