#include "ui/core/UiWorker.h"

#include <condition_variable>

#include "platform/Immortal.h"

namespace {
// A job left to end by itself may end while the program does (a program
// that does not wait for it): what it counts on is never torn down.
struct JobCount {
  std::mutex lock;
  std::condition_variable idle;
  int running = 0;
};
plat::Immortal<JobCount> g_jobs;
}  // namespace

namespace uiwork {
void JobStarted() {
  std::lock_guard<std::mutex> guard(g_jobs->lock);
  ++g_jobs->running;
}
void JobEnded() {
  std::lock_guard<std::mutex> guard(g_jobs->lock);
  if (--g_jobs->running == 0) g_jobs->idle.notify_all();
}
}  // namespace uiwork

bool WaitForUiJobs(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(g_jobs->lock);
  return g_jobs->idle.wait_for(guard, limit, [] { return g_jobs->running == 0; });
}
