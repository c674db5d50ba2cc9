// A FolderShare (FolderShare.h) whose writes of one file stop at a gate:
// the n-th write of the file armed waits until the test releases it, so
// that a test acts while the writer is held (stop a copy in the middle of a
// file, let a pool fill up behind a writer). A safety release (two minutes
// of time that counts, testbed/Patience.h, unless armed otherwise) only
// keeps a test that never releases from hanging; released_by_test() tells
// whether the test's release ended the hold.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "support/FolderShare.h"
#include "testbed/Patience.h"

namespace testsupport {

class GatedShare : public FolderShare {
 public:
  using FolderShare::FolderShare;

  // Holds the n-th write (from 1) of the file of that name (the name after
  // the last separator) until released, or the safety time has gone; an
  // empty name holds nothing.
  void arm(const std::string& name, int nth, std::chrono::milliseconds safety = std::chrono::minutes(2)) {
    std::lock_guard<std::mutex> guard(lock_);
    name_ = name;
    nth_ = nth;
    safety_ = safety;
    writes_ = 0;
    held_ = false;
    released_ = false;
    let_go_by_safety_ = false;
  }
  // Lets the held write (or the one still to be held) go on at once.
  void release() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      released_ = true;
    }
    changed_.notify_all();
  }
  // Waits until the armed write is held (twenty seconds of time that
  // counts).
  bool wait_held() {
    std::unique_lock<std::mutex> held(lock_);
    return soltest::PatientWait(changed_, held, std::chrono::seconds(20), [&] { return held_; });
  }
  // False when the safety, not the test, let the held write go.
  bool released_by_test() {
    std::lock_guard<std::mutex> guard(lock_);
    return !let_go_by_safety_;
  }

  std::unique_ptr<plat::LayerFile> open(const std::string& path, plat::OpenMode mode) override {
    auto file = FolderShare::open(path, mode);
    bool gated;
    {
      std::lock_guard<std::mutex> guard(lock_);
      gated = !name_.empty() && std::filesystem::path(plat::slash_path(path)).filename() == name_;
    }
    if (!file || mode == plat::OpenMode::kRead || !gated) return file;
    return std::make_unique<WatchedFile>(std::move(file), [this](size_t) { return pass(); });
  }

 private:
  bool pass() {
    std::unique_lock<std::mutex> guard(lock_);
    if (++writes_ != nth_) return true;
    held_ = true;
    changed_.notify_all();
    let_go_by_safety_ = !soltest::PatientWait(changed_, guard, safety_, [&] { return released_; });
    return true;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::string name_;
  int nth_ = 0;
  std::chrono::milliseconds safety_{0};
  int writes_ = 0;
  bool held_ = false;
  bool released_ = false;
  bool let_go_by_safety_ = false;
};

}  // namespace testsupport
