// Download tasks: the record of one download of a recording from a
// recorder, and a pair of tables of such records that a program keeps for
// its whole run: 1024 entries in progress (state 1 active, any other state
// free) and 1024 completed (appended in state 2). The client keeps one
// pair, the recording explorer its own.
//
// The tables may be filled and changed from any thread (download workers,
// the progress timer); every call takes the tables' lock, and readers get
// copies (Snapshot), so a window never reads an entry while a worker writes
// it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kDownloadTaskSlots = 1024;

enum DownloadTaskState : int32_t {
  kTaskFree = 0,
  kTaskDownloading = 1,
  kTaskCompleted = 2,
  kTaskFailed = 3,  // a download that failed after it started: free, still listed in progress
};

// The groups a download list shows.
enum DownloadGroup : int {
  kGroupInProgress = 1,  // the in-progress table's entries in state 1 (and those that failed)
  kGroupCompleted = 2,   // the completed table's entries in state 2
};

// Widths of the text fields, terminating zero included: longer texts are
// cut to the width less one byte on a character boundary (code page 936).
inline constexpr size_t kTaskBusNumberWidth = 16;
inline constexpr size_t kTaskPathWidth = 256;

struct DownloadTask {
  int32_t loginHandle = 0;       // login of the recorder the file comes from
  int32_t state = kTaskFree;
  std::string busNumber;         // the recording's bus number (8-bit)
  int32_t channel = 0;           // 1-based
  int64_t startTime = 0;         // start of the recording, seconds since 1970 (shown in local time)
  int64_t stopTime = 0;          // its end
  uint32_t size = 0;             // bytes
  int32_t type = 0;              // 0 normal recording, 1 alarm recording
  std::string recordPath;        // the recording's path at its source (8-bit)
  int32_t downloadHandle = 0;    // of NET_DVR_GetFileByName_V30; 0 when there is none
  std::string localPath;         // where the download is written (a file-system path); empty when unknown
};

// A task with its index in its table.
struct IndexedTask {
  int index = 0;
  DownloadTask task;
};

class DownloadTaskTables {
 public:
  DownloadTaskTables() = default;
  DownloadTaskTables(const DownloadTaskTables&) = delete;
  DownloadTaskTables& operator=(const DownloadTaskTables&) = delete;

  // Claims the first in-progress entry whose state is not 1 and fills it
  // with the task (texts cut to their widths) in state 1 without a download
  // handle; its index, or -1 when all 1024 are active.
  int Claim(const DownloadTask& task);
  // The download handle of an active entry; false for an entry that is not
  // in state 1.
  bool SetDownloadHandle(int index, int32_t handle);
  // An active entry whose download did not start goes back to state 0.
  bool Release(int index);
  // An active entry whose download ended: state 2, no download handle, and
  // a copy appended to the completed table. A full completed table drops
  // its oldest entry first, so it holds the latest 1024. False for an entry
  // that is not in state 1.
  bool Complete(int index);
  // An active entry whose download failed: state 3 (free for the next
  // claim, listed with the in-progress group until then), no download
  // handle. False for an entry that is not in state 1.
  bool Fail(int index);

  // The entry at the index of the in-progress table (nullopt outside it).
  std::optional<DownloadTask> InProgress(int index) const;
  // Copies of the group's entries in table order with their indices.
  std::vector<IndexedTask> Snapshot(int group) const;
  int ActiveCount() const;
  int CompletedCount() const;
  // Every entry free and the completed table empty.
  void Clear();

 private:
  mutable std::mutex lock_;
  std::array<DownloadTask, kDownloadTaskSlots> in_progress_{};
  std::vector<DownloadTask> completed_;
};
