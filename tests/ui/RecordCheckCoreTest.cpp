// The record file check without windows: reports copied on the library's
// thread and shown on the user-interface thread (two mismatches in a row
// keep their own values; a check closed with its reports still queued shows
// none of them; two connected checks each show only their own), and what
// each window's texts make of a report.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "support/TempFolders.h"
#include "testbed/Patience.h"
#include "testbed/RecordFixture.h"
#include "ui/core/RecordCheckCore.h"
#include "ui/core/UiThread.h"

using namespace std::chrono_literals;

namespace {

// Tasks queued by the check's thread, run when the test says.
class QueuePoster : public UiThreadPoster {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(std::move(task));
    changed_.notify_all();
  }
  // Waits until `count` tasks are queued (time that counts,
  // testbed/Patience.h).
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> held(lock_);
    return soltest::PatientWait(changed_, held, 30s, [&] { return tasks_.size() >= count; });
  }
  size_t RunAll() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
};

struct FakeView : RecordCheckView {
  std::vector<std::string> statuses;
  std::vector<int> progress;
  std::vector<std::string> ranges;
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  void ShowProgress(int percent) override { progress.push_back(percent); }
  void AddRange(const std::string& text) override { ranges.push_back(text); }
  void ClearRanges() override { ranges.clear(); }
};

// What the library reports for a file, gathered by a callback of the test.
struct Direct {
  std::mutex lock;
  std::condition_variable ended;
  size_t count = 0;
  bool done = false;
  std::vector<CheckRange> ranges;
  static Direct& now() {
    static Direct& d = *new Direct;
    return d;
  }
  static void callback(int32_t kind, int32_t, intptr_t value) {
    Direct& d = now();
    std::lock_guard<std::mutex> guard(d.lock);
    ++d.count;
    if (kind == CHECK_REPORT_MISMATCH) d.ranges.push_back(*reinterpret_cast<const CheckRange*>(value));
    if (kind == CHECK_REPORT_ENDED) d.done = true;
    d.ended.notify_all();
  }
};

class RecordCheckReports : public testing::Test {
 protected:
  // A record of four text chunks whose second and third check values are
  // spoiled: two damaged stretches one after the other.
  std::string Record(const char* name, std::vector<int> bad = {1, 2}, int frames = 100) {
    fixture::RecordSpec spec;
    spec.clip = fixture::ClipSpec::cif(frames);
    spec.bad_checks = std::move(bad);
    return fixture::write_record(dir_.path() + name, spec).path.string();
  }

  // The library's own reports of the file: their count and the ranges.
  size_t DirectReports(const std::string& path, std::vector<CheckRange>* ranges) {
    Direct& d = Direct::now();
    {
      std::lock_guard<std::mutex> guard(d.lock);
      d.count = 0;
      d.done = false;
      d.ranges.clear();
    }
    const int32_t handle = NET_DVR_CheckAviFile(path.c_str(), Direct::callback);
    EXPECT_NE(handle, 0);
    std::unique_lock<std::mutex> held(d.lock);
    EXPECT_TRUE(soltest::PatientWait(d.ended, held, 30s, [&] { return d.done; }));
    held.unlock();
    NET_DVR_CloseCheckAviFile(handle);
    held.lock();
    *ranges = d.ranges;
    return d.count;
  }

  testsupport::TempFolder dir_;
};

TEST_F(RecordCheckReports, TwoQuickMismatchesKeepTheirOwnValues) {
  const std::string path = Record("two.avi");
  std::vector<CheckRange> expected;
  const size_t reports = DirectReports(path, &expected);
  ASSERT_EQ(expected.size(), 2u);

  FakeView view;
  QueuePoster poster;
  RecordCheckCore core(view, kClientCheckTexts);
  core.ConnectReports(poster);
  core.SetFilePath(path);
  ASSERT_TRUE(core.StartCheck());
  // Every report is posted (the check has ended) before any is shown.
  ASSERT_TRUE(poster.WaitFor(reports));
  poster.RunAll();
  ASSERT_EQ(view.ranges.size(), 2u);
  EXPECT_EQ(view.ranges[0], CheckRangeText(expected[0]));
  EXPECT_EQ(view.ranges[1], CheckRangeText(expected[1]));
  EXPECT_NE(view.ranges[0], view.ranges[1]);
  EXPECT_EQ(expected[1].firstFrame, expected[0].lastFrame) << "one stretch after the other";
  EXPECT_EQ(view.statuses.back(), kCheckErrorFound);
  core.CloseCheck();

  char text[200];
  std::snprintf(text, sizeof text, "check error\n file start:[%u], stop:[%u]\n frame start:[%u] stop:[%u]\n",
                expected[0].startOffset, expected[0].endOffset, expected[0].firstFrame, expected[0].lastFrame);
  EXPECT_EQ(view.ranges[0], text);
}

TEST_F(RecordCheckReports, ACheckClosedWithReportsStillQueuedShowsNoneOfThem) {
  const std::string path = Record("queued.avi");
  std::vector<CheckRange> expected;
  const size_t reports = DirectReports(path, &expected);

  FakeView view;
  QueuePoster poster;
  RecordCheckCore core(view, kClientCheckTexts);
  core.ConnectReports(poster);
  core.SetFilePath(path);
  ASSERT_TRUE(core.StartCheck());
  ASSERT_TRUE(poster.WaitFor(reports));
  const size_t statuses = view.statuses.size();
  // The stop frees the check and its ranges; the queued reports come after.
  core.CloseCheck();
  EXPECT_EQ(core.Handle(), 0);
  EXPECT_GE(poster.RunAll(), reports);
  EXPECT_TRUE(view.ranges.empty());
  EXPECT_EQ(view.statuses.size(), statuses) << "no verdict for a stopped check";
  core.CloseCheck();  // a second close does nothing

  // The next check starts afresh.
  const std::string good = Record("good.avi", {});
  core.SetFilePath(good);
  ASSERT_TRUE(core.StartCheck());
  std::vector<CheckRange> none;
  const size_t good_reports = DirectReports(good, &none);
  ASSERT_TRUE(poster.WaitFor(good_reports));
  poster.RunAll();
  EXPECT_TRUE(view.ranges.empty());
  EXPECT_EQ(view.statuses.back(), kCheckNoError);
  EXPECT_GT(view.progress.back(), 90) << "the index after the movie list is not read";
}

// The client's check and the explorer's in one process: the callback has
// no context, so both cores get every report and each keeps its own; a
// core gone is posted nothing more.
TEST_F(RecordCheckReports, TwoConnectedChecksEachShowOnlyTheirOwnReports) {
  const std::string bad = Record("bad.avi");
  const std::string good = Record("good.avi", {});
  std::vector<CheckRange> expected;
  const size_t bad_reports = DirectReports(bad, &expected);
  std::vector<CheckRange> none;
  const size_t good_reports = DirectReports(good, &none);

  FakeView client_view, explorer_view;
  QueuePoster client_poster, explorer_poster;
  RecordCheckCore client(client_view, kClientCheckTexts);
  client.ConnectReports(client_poster);
  {
    RecordCheckCore explorer(explorer_view, kExplorerCheckTexts);
    explorer.ConnectReports(explorer_poster);
    client.SetFilePath(bad);
    explorer.SetFilePath(good);
    ASSERT_TRUE(client.StartCheck());
    ASSERT_TRUE(explorer.StartCheck());
    ASSERT_NE(client.Handle(), explorer.Handle());
    ASSERT_TRUE(client_poster.WaitFor(bad_reports + good_reports));
    ASSERT_TRUE(explorer_poster.WaitFor(bad_reports + good_reports));
    client_poster.RunAll();
    explorer_poster.RunAll();
    ASSERT_EQ(client_view.ranges.size(), 2u);
    EXPECT_EQ(client_view.ranges[1], CheckRangeText(expected[1]));
    EXPECT_EQ(client_view.statuses.back(), kCheckErrorFound);
    EXPECT_TRUE(explorer_view.ranges.empty());
    EXPECT_EQ(explorer_view.statuses.back(), kCheckNoErrorsFound);
  }
  // The explorer's core is gone: a new check of the client's is posted to
  // the client's poster alone.
  client.SetFilePath(good);
  ASSERT_TRUE(client.StartCheck());
  ASSERT_TRUE(client_poster.WaitFor(good_reports));
  client_poster.RunAll();
  EXPECT_EQ(client_view.statuses.back(), kCheckNoError);
  client.CloseCheck();  // its thread joined: every report is posted by now
  EXPECT_EQ(explorer_poster.RunAll(), 0u);
}

// Each window's texts: the verdicts, the failure, the percentage, the line
// of a stretch, and a report of another check dropped.
TEST_F(RecordCheckReports, EachWindowsTextsShowItsReports) {
  const std::string path = Record("texts.avi", {});
  CheckRange range{};
  range.startOffset = 4096;
  range.endOffset = 70000;
  range.firstFrame = 25;
  range.lastFrame = 50;
  struct Case {
    const RecordCheckTexts* texts;
    const char* no_error;
    const char* line;
  } cases[] = {
      {&kClientCheckTexts, "check completed, no error",
       "check error\n file start:[4096], stop:[70000]\n frame start:[25] stop:[50]\n"},
      {&kExplorerCheckTexts, "File Integrity Check Completed, No Errors Found!",
       "check error, from [     4096] to [    70000]\n "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no_error);
    FakeView view;
    RecordCheckCore core(view, *c.texts);
    core.SetFilePath(path);
    ASSERT_TRUE(core.StartCheck());
    const int32_t handle = core.Handle();
    view.statuses.clear();
    view.progress.clear();
    core.OnReport({CHECK_REPORT_PROGRESS, handle, 42, {}});
    core.OnReport({CHECK_REPORT_MISMATCH, handle, 1, range});
    core.OnReport({CHECK_REPORT_TOO_LARGE, handle, -1, {}});
    core.OnReport({CHECK_REPORT_ENDED, handle, 1, {}});
    core.OnReport({CHECK_REPORT_ENDED, handle, 0, {}});
    EXPECT_EQ(view.progress, std::vector<int>{42});
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"42%", "check failed", "check completed, error found",
                                                       c.no_error}));
    EXPECT_EQ(view.ranges, std::vector<std::string>{c.line});
    // Another check's reports and those of no check.
    core.OnReport({CHECK_REPORT_ENDED, handle + 1, 1, {}});
    core.OnReport({CHECK_REPORT_MISMATCH, 0, 1, range});
    EXPECT_EQ(view.statuses.size(), 4u);
    EXPECT_EQ(view.ranges.size(), 1u);
  }
}

// A file the library refuses: the client's window starts on an empty
// slider and status and says the check failed; the explorer's only
// empties its list and shows nothing.
TEST_F(RecordCheckReports, AFileTheLibraryRefusesFailsTheCheckWhereTheWindowSaysSo) {
  {
    FakeView view;
    view.ranges = {"old"};
    RecordCheckCore core(view, kClientCheckTexts);
    core.SetFilePath(dir_.path() + "missing.avi");
    EXPECT_FALSE(core.StartCheck());
    EXPECT_EQ(view.statuses, (std::vector<std::string>{"", kCheckFailed}));
    EXPECT_EQ(view.progress, std::vector<int>{0});
    EXPECT_TRUE(view.ranges.empty());
    EXPECT_EQ(core.Handle(), 0);
  }
  {
    FakeView view;
    view.ranges = {"old"};
    RecordCheckCore core(view, kExplorerCheckTexts);
    core.SetFilePath(dir_.path() + "missing.avi");
    EXPECT_FALSE(core.StartCheck());
    EXPECT_TRUE(view.statuses.empty());
    EXPECT_TRUE(view.progress.empty());
    EXPECT_TRUE(view.ranges.empty());
    EXPECT_EQ(core.Handle(), 0);
  }
}

}  // namespace
