/*
 * Tracks running downloads in fixed slots and finished ones in a list, both under one mutex that
 * each method holds while it touches them. Claim makes a slot active and returns its index, which
 * the caller passes to SetDownloadHandle and then to one of Release, Complete or Fail. These act
 * on an active slot alone, so a second ending call returns false. After that the index must be
 * dropped, because the next Claim may give the slot to another task.
 */
#include "ui/core/DownloadTasks.h"

#include <algorithm>

#include "platform/TextCode.h"

namespace {

// The width must be at least 1: it is unsigned, and 0 less 1 would wrap to the largest size_t.
std::string Cut(std::string_view text, size_t width) {
  return std::string(plat::cut_to_bytes(plat::TextCode::Gbk, text, width - 1));
}

// Tested before the cast to size_t, so the -1 of a failed Claim is refused by the other methods.
bool InTable(int index) { return index >= 0 && index < kDownloadTaskSlots; }

}  // namespace

int DownloadTaskTables::Claim(const DownloadTask& task) {
  std::lock_guard<std::mutex> guard(lock_);
  for (int i = 0; i < kDownloadTaskSlots; ++i) {
    DownloadTask& entry = in_progress_[static_cast<size_t>(i)];
    if (entry.state == kTaskDownloading) continue;
    entry = task;
    entry.state = kTaskDownloading;
    entry.downloadHandle = 0;
    // The assignment above copied the texts at full length, so these two are cut afterwards;
    // localPath stays uncut.
    entry.busNumber = Cut(task.busNumber, kTaskBusNumberWidth);
    entry.recordPath = Cut(task.recordPath, kTaskPathWidth);
    return i;
  }
  return -1;
}

bool DownloadTaskTables::SetDownloadHandle(int index, int32_t handle) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!InTable(index)) return false;
  DownloadTask& entry = in_progress_[static_cast<size_t>(index)];
  if (entry.state != kTaskDownloading) return false;
  entry.downloadHandle = handle;
  return true;
}

bool DownloadTaskTables::Release(int index) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!InTable(index)) return false;
  DownloadTask& entry = in_progress_[static_cast<size_t>(index)];
  if (entry.state != kTaskDownloading) return false;
  entry.state = kTaskFree;
  entry.downloadHandle = 0;
  return true;
}

bool DownloadTaskTables::Complete(int index) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!InTable(index)) return false;
  DownloadTask& entry = in_progress_[static_cast<size_t>(index)];
  if (entry.state != kTaskDownloading) return false;
  // State and handle change before the copy is appended, so the completed entry carries state 2
  // and no handle.
  entry.state = kTaskCompleted;
  entry.downloadHandle = 0;
  // Erasing the front moves the rest down by one: in a full table, the task at index 5 is at index
  // 4 after the next completion.
  if (completed_.size() >= static_cast<size_t>(kDownloadTaskSlots)) completed_.erase(completed_.begin());
  completed_.push_back(entry);
  return true;
}

bool DownloadTaskTables::Fail(int index) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!InTable(index)) return false;
  DownloadTask& entry = in_progress_[static_cast<size_t>(index)];
  if (entry.state != kTaskDownloading) return false;
  entry.state = kTaskFailed;
  entry.downloadHandle = 0;
  return true;
}

std::optional<DownloadTask> DownloadTaskTables::InProgress(int index) const {
  std::lock_guard<std::mutex> guard(lock_);
  if (!InTable(index)) return std::nullopt;
  return in_progress_[static_cast<size_t>(index)];
}

std::vector<IndexedTask> DownloadTaskTables::Snapshot(int group) const {
  std::vector<IndexedTask> out;
  std::lock_guard<std::mutex> guard(lock_);
  if (group == kGroupInProgress) {
    for (int i = 0; i < kDownloadTaskSlots; ++i) {
      const DownloadTask& entry = in_progress_[static_cast<size_t>(i)];
      if (entry.state == kTaskDownloading || entry.state == kTaskFailed) out.push_back(IndexedTask{i, entry});
    }
  } else if (group == kGroupCompleted) {
    for (size_t i = 0; i < completed_.size(); ++i) {
      if (completed_[i].state == kTaskCompleted) out.push_back(IndexedTask{static_cast<int>(i), completed_[i]});
    }
  }
  return out;
}

int DownloadTaskTables::ActiveCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Failed entries are not counted, though Snapshot lists them: 3 active and 1 failed give 3 here
  // and 4 there.
  return static_cast<int>(std::count_if(in_progress_.begin(), in_progress_.end(),
                                        [](const DownloadTask& t) { return t.state == kTaskDownloading; }));
}

int DownloadTaskTables::CompletedCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<int>(completed_.size());
}

void DownloadTaskTables::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  // Active slots are freed too, so a download still running gets false for its index until the
  // slot is claimed again.
  in_progress_.fill(DownloadTask{});
  completed_.clear();
}
