// The download task tables: claims take the first entry not in state 1 and
// stop at 1024 active entries, released and completed entries are free
// again, completed ones are appended (the latest 1024 kept), texts are cut
// to their widths; and workers claiming, starting and completing tasks
// while a reader takes snapshots (also under ThreadSanitizer: the tables
// are the state the workers and the user-interface thread share).
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ui/core/DownloadTasks.h"

namespace {

DownloadTask Task(int n) {
  DownloadTask t;
  t.loginHandle = 7;
  t.busNumber = "BUS" + std::to_string(n);
  t.channel = n % 16 + 1;
  t.startTime = 1330942500 + n;
  t.stopTime = t.startTime + 60;
  t.size = static_cast<uint32_t>(n) * 1000;
  t.type = n % 2;
  t.recordPath = "\\\\10.0.0.1\\share\\" + std::to_string(n) + ".avi";
  t.localPath = "/tmp/" + std::to_string(n) + ".avi";
  return t;
}

std::vector<int> Indices(const std::vector<IndexedTask>& tasks) {
  std::vector<int> out;
  for (const IndexedTask& t : tasks) out.push_back(t.index);
  return out;
}

TEST(DownloadTasks, ClaimsTakeTheFirstFreeEntryUpToTheLimit) {
  DownloadTaskTables tables;
  EXPECT_TRUE(tables.Snapshot(kGroupInProgress).empty()) << "a fresh table has every entry free";
  EXPECT_EQ(tables.Claim(Task(0)), 0);
  EXPECT_EQ(tables.Claim(Task(1)), 1);
  EXPECT_EQ(tables.Claim(Task(2)), 2);
  const std::optional<DownloadTask> second = tables.InProgress(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->state, kTaskDownloading);
  EXPECT_EQ(second->busNumber, "BUS1");
  EXPECT_EQ(second->downloadHandle, 0) << "the download handle comes later";
  EXPECT_TRUE(tables.SetDownloadHandle(1, 42));
  EXPECT_EQ(tables.InProgress(1)->downloadHandle, 42);

  // A download that did not start frees its entry; a completed one too.
  EXPECT_TRUE(tables.Release(0));
  EXPECT_FALSE(tables.Release(0)) << "only an active entry";
  EXPECT_FALSE(tables.SetDownloadHandle(0, 5));
  EXPECT_TRUE(tables.Complete(1));
  EXPECT_FALSE(tables.Complete(1));
  EXPECT_EQ(tables.InProgress(1)->state, kTaskCompleted);
  EXPECT_EQ(tables.InProgress(1)->downloadHandle, 0);
  EXPECT_EQ(Indices(tables.Snapshot(kGroupInProgress)), std::vector<int>{2});
  const std::vector<IndexedTask> done = tables.Snapshot(kGroupCompleted);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].index, 0);
  EXPECT_EQ(done[0].task.state, kTaskCompleted);
  EXPECT_EQ(done[0].task.recordPath, Task(1).recordPath);
  EXPECT_EQ(done[0].task.localPath, Task(1).localPath);
  // A failed download stays listed in progress until its entry is claimed
  // again.
  EXPECT_TRUE(tables.Fail(2));
  EXPECT_FALSE(tables.Fail(2)) << "only an active entry";
  EXPECT_EQ(tables.InProgress(2)->state, kTaskFailed);
  EXPECT_EQ(tables.InProgress(2)->downloadHandle, 0);
  EXPECT_EQ(Indices(tables.Snapshot(kGroupInProgress)), std::vector<int>{2});
  EXPECT_EQ(tables.ActiveCount(), 0);
  EXPECT_EQ(tables.Claim(Task(3)), 0) << "entries not in state 1 are free again";
  EXPECT_EQ(tables.Claim(Task(4)), 1);
  EXPECT_EQ(tables.Claim(Task(5)), 2) << "a failed entry too";

  // Every entry active: no further claim.
  for (int i = 3; i < kDownloadTaskSlots; ++i) ASSERT_EQ(tables.Claim(Task(i)), i);
  EXPECT_EQ(tables.ActiveCount(), kDownloadTaskSlots);
  EXPECT_EQ(tables.Claim(Task(9999)), -1) << "the 1025th download is refused";
  EXPECT_TRUE(tables.Complete(700));
  EXPECT_EQ(tables.Claim(Task(9999)), 700);

  for (int bad : {-1, kDownloadTaskSlots}) {
    EXPECT_FALSE(tables.InProgress(bad));
    EXPECT_FALSE(tables.Release(bad));
    EXPECT_FALSE(tables.Complete(bad));
    EXPECT_FALSE(tables.SetDownloadHandle(bad, 1));
  }
  EXPECT_TRUE(tables.Snapshot(0).empty());
  tables.Clear();
  EXPECT_EQ(tables.ActiveCount(), 0);
  EXPECT_EQ(tables.CompletedCount(), 0);
}

TEST(DownloadTasks, TextsAreCutToTheirWidthsOnCharacterBoundaries) {
  DownloadTaskTables tables;
  DownloadTask t = Task(1);
  t.busNumber = "ABCDEFGHIJKLMN\xB9\xAB";  // 14 bytes and a two-byte character
  t.recordPath = std::string(300, 'p');
  t.localPath = std::string(300, 'l');
  ASSERT_EQ(tables.Claim(t), 0);
  const DownloadTask stored = *tables.InProgress(0);
  EXPECT_EQ(stored.busNumber, "ABCDEFGHIJKLMN") << "15 bytes at most, never half a character";
  EXPECT_EQ(stored.recordPath.size(), 255u);
  EXPECT_EQ(stored.localPath.size(), 300u) << "a path of ours is kept whole";
}

TEST(DownloadTasks, AFullCompletedTableKeepsTheLatest) {
  DownloadTaskTables tables;
  for (int n = 0; n < kDownloadTaskSlots + 3; ++n) {
    const int index = tables.Claim(Task(n));
    ASSERT_GE(index, 0);
    ASSERT_TRUE(tables.Complete(index));
  }
  const std::vector<IndexedTask> done = tables.Snapshot(kGroupCompleted);
  ASSERT_EQ(done.size(), static_cast<size_t>(kDownloadTaskSlots));
  EXPECT_EQ(done.front().task.busNumber, "BUS3");
  EXPECT_EQ(done.back().task.busNumber, "BUS" + std::to_string(kDownloadTaskSlots + 2));
  EXPECT_EQ(done.back().index, kDownloadTaskSlots - 1);
}

// Workers claim, start and complete (or give up) tasks while a reader takes
// snapshots, as the download workers, the progress timer and the download
// page do: every snapshot entry is whole, and every completed task is
// there once.
TEST(DownloadTasks, WorkersAndAReaderShareTheTables) {
  DownloadTaskTables tables;
  constexpr int kWorkers = 4, kEach = 200;
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done.load()) {
      for (int group : {kGroupInProgress, kGroupCompleted}) {
        for (const IndexedTask& t : tables.Snapshot(group)) {
          const int n = std::stoi(t.task.busNumber.substr(3));
          if (t.task.recordPath != Task(n).recordPath || t.task.size != Task(n).size) ++torn;
        }
      }
    }
  });
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i) {
        const int n = w * kEach + i;
        const int index = tables.Claim(Task(n));
        if (index < 0) continue;
        if (n % 5 == 0) {
          tables.Release(index);  // the download did not start
          continue;
        }
        tables.SetDownloadHandle(index, n + 1);
        tables.Complete(index);
      }
    });
  }
  for (auto& worker : workers) worker.join();
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(tables.ActiveCount(), 0);
  std::set<std::string> completed;
  for (const IndexedTask& t : tables.Snapshot(kGroupCompleted)) completed.insert(t.task.busNumber);
  EXPECT_EQ(completed.size(), static_cast<size_t>(kWorkers * kEach * 4 / 5));
  EXPECT_EQ(tables.CompletedCount(), kWorkers * kEach * 4 / 5);
}

}  // namespace
