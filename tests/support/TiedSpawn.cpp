/*
 * Starts programs through setpriv from a single lasting thread. spawn_tied_to_test builds the
 * setpriv command line and hands the posix_spawn call as a job to Starter, whose loop runs jobs
 * one at a time in the order queued. The caller blocks until its job is done, so the result comes
 * back as from a plain call. One mutex guards both the queue and the done flags.
 */
#include "support/TiedSpawn.h"

#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

// The one thread that starts the test's programs; it waits for work as
// long as the process lives (never joined, never destroyed).
class Starter {
 public:
  static Starter& Get() {
    // Left allocated on purpose: the detached thread uses the mutex and queue until the process
    // ends, so destroying them at exit would pull them from under it.
    static Starter* starter = new Starter;
    return *starter;
  }

  void Run(const std::function<void()>& work) {
    // The job lives on the caller's stack and the queue holds only its address; that holds because
    // Run returns only after done is set, and the loop does not touch the job after that.
    Job job{&work};
    std::unique_lock<std::mutex> guard(lock_);
    queue_.push_back(&job);
    wake_.notify_all();
    finished_.wait(guard, [&] { return job.done; });
  }

 private:
  struct Job {
    const std::function<void()>* work;
    bool done = false;
  };

  Starter() { std::thread([this] { Loop(); }).detach(); }

  void Loop() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      // Unlocked while the work runs, so that other threads can queue jobs meanwhile.
      guard.unlock();
      (*job->work)();
      guard.lock();
      job->done = true;
      finished_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_, finished_;
  std::deque<Job*> queue_;
};

}  // namespace

int spawn_tied_to_test(pid_t* pid, const std::vector<std::string>& argv, char* const* envp,
                       const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attr,
                       const char* death_signal) {
  // setpriv would start and then fail: the program's own failure is told.
  if (argv.empty() || ::access(argv[0].c_str(), X_OK) != 0) return argv.empty() ? EINVAL : errno;
  // The "--" ends setpriv's own options: /bin/x with -v becomes setpriv --pdeathsig KILL -- /bin/x
  // -v.
  std::vector<std::string> words{kSetpriv, "--pdeathsig", death_signal, "--"};
  words.insert(words.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  // Taken only once words is complete, as growing it could move the strings these pointers refer
  // to.
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  int rc = 0;
  Starter::Get().Run([&] { rc = ::posix_spawn(pid, kSetpriv, actions, attr, args.data(), envp); });
  return rc;
}

}  // namespace testsupport
