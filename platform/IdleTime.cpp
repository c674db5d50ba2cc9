/*
 * Asks the X server for the idle time over one display connection, opened at the first question
 * and then kept, and falls back to the time since the last note_user_input when that fails.
 */
#include "platform/IdleTime.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <atomic>
#include <mutex>

#include "platform/Clock.h"

namespace plat {

namespace {

std::atomic<int64_t> g_last_input{monotonic_ms()};

struct ScreenSaverQuery {
  Display* display = nullptr;
  XScreenSaverInfo* info = nullptr;

  // A failed set-up leaves display null, so query() declines from then on and is not set up again.
  ScreenSaverQuery() {
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(display, &event_base, &error_base) ||
        (info = XScreenSaverAllocInfo()) == nullptr) {
      XCloseDisplay(display);
      display = nullptr;
    }
  }
  ~ScreenSaverQuery() {
    if (info != nullptr) XFree(info);
    if (display != nullptr) XCloseDisplay(display);
  }

  bool query(int64_t& idle) {
    if (display == nullptr || !XScreenSaverQueryInfo(display, DefaultRootWindow(display), info)) return false;
    idle = static_cast<int64_t>(info->idle);
    return true;
  }
};

}  // namespace

void note_user_input() { g_last_input.store(monotonic_ms()); }

int64_t idle_milliseconds() {
  static std::mutex m;
  static ScreenSaverQuery query;
  std::lock_guard<std::mutex> guard(m);
  int64_t idle = 0;
  if (query.query(idle)) return idle;
  const int64_t own = monotonic_ms() - g_last_input.load();
  // Input noted between the two reads could make the difference negative.
  return own < 0 ? 0 : own;
}

}  // namespace plat
