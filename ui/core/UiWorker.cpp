#include "ui/core/UiWorker.h"

#include <condition_variable>

namespace {
std::mutex g_lock;
std::condition_variable g_idle;
int g_running = 0;
}  // namespace

namespace uiwork {
void JobStarted() {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_running;
}
void JobEnded() {
  std::lock_guard<std::mutex> guard(g_lock);
  if (--g_running == 0) g_idle.notify_all();
}
}  // namespace uiwork

bool WaitForUiJobs(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(g_lock);
  return g_idle.wait_for(guard, limit, [] { return g_running == 0; });
}
