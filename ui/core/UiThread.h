// Work handed to the user-interface thread: library callbacks and worker
// threads never touch windows themselves, they post a task.
#pragma once

#include <functional>

// Runs tasks on the user-interface thread; Post may be called from any thread.
class UiThreadPoster {
 public:
  virtual ~UiThreadPoster() = default;
  virtual void Post(std::function<void()> task) = 0;
};
