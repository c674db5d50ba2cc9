// The record file check: reports copied on the library's thread and shown on
// the user-interface thread (two mismatches in a row keep their own values;
// a check closed with its reports still queued shows none of them), and the
// check window under Xvfb with real X input.
#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/slider.h>
#include <wx/stattext.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "client/WxTestApp.h"
#include "client/XInput.h"
#include "client/shell/CheckFile.h"
#include "client/shell/CheckFileDlg.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"
#include "ui/widgets/UiText.h"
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
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> held(lock_);
    return changed_.wait_for(held, 30s, [&] { return tasks_.size() >= count; });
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

struct FakeView : CheckFileView {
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

class CheckFile : public testing::Test {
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
    EXPECT_TRUE(d.ended.wait_for(held, 30s, [&] { return d.done; }));
    held.unlock();
    NET_DVR_CloseCheckAviFile(handle);
    held.lock();
    *ranges = d.ranges;
    return d.count;
  }

  void TearDown() override { InstallCheckReports(nullptr, nullptr); }

  testsupport::TempFolder dir_;
};

TEST_F(CheckFile, TwoQuickMismatchesKeepTheirOwnValues) {
  const std::string path = Record("two.avi");
  std::vector<CheckRange> expected;
  const size_t reports = DirectReports(path, &expected);
  ASSERT_EQ(expected.size(), 2u);

  FakeView view;
  QueuePoster poster;
  CheckFileCore core(view);
  InstallCheckReports(&core, &poster);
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

TEST_F(CheckFile, ACheckClosedWithReportsStillQueuedShowsNoneOfThem) {
  const std::string path = Record("queued.avi");
  std::vector<CheckRange> expected;
  const size_t reports = DirectReports(path, &expected);

  FakeView view;
  QueuePoster poster;
  CheckFileCore core(view);
  InstallCheckReports(&core, &poster);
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

TEST_F(CheckFile, AFileTheLibraryRefusesFailsTheCheck) {
  FakeView view;
  CheckFileCore core(view);
  core.SetFilePath(dir_.path() + "missing.avi");
  EXPECT_FALSE(core.StartCheck());
  EXPECT_EQ(view.statuses.back(), kCheckFailed);
  EXPECT_EQ(core.Handle(), 0);
}

class CheckFileWindow : public CheckFile {
 protected:
  void SetUp() override {
    if (!WxReady()) GTEST_SKIP() << "no X display (run under scripts/with-xvfb.sh)";
  }
  XInput input_;
};

TEST_F(CheckFileWindow, ProgressRangesAndVerdictShowAndStopHidesTheWindow) {
  const std::string path = Record("window.avi");
  auto* dialog = new CCheckFileDlg(nullptr);
  EXPECT_EQ(dialog->GetId(), 183);
  EXPECT_FALSE(dialog->IsShown());
  InstallCheckReports(&dialog->Core(), &AppUiPoster());
  auto* status = static_cast<wxStaticText*>(dialog->FindWindow(CCheckFileDlg::kIdStatus));
  auto* ranges = static_cast<wxListBox*>(dialog->FindWindow(CCheckFileDlg::kIdRanges));
  auto* slider = static_cast<wxSlider*>(dialog->FindWindow(CCheckFileDlg::kIdProgress));

  dialog->SetFilePath(path);
  dialog->Show();
  ASSERT_TRUE(dialog->StartCheck());
  ASSERT_TRUE(PumpUntil([&] { return status->GetLabel() == kCheckErrorFound; }, 30s));
  EXPECT_EQ(ranges->GetCount(), 2u);
  EXPECT_TRUE(ranges->GetString(0).StartsWith("check error\n file start:["));
  EXPECT_GT(slider->GetValue(), 0);

  // Stop: the check is closed and the window hidden, its text cleared; the
  // list keeps what it shows.
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  input_.Click(dialog->FindWindow(CCheckFileDlg::kIdStop));
  ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
  EXPECT_EQ(dialog->Core().Handle(), 0);
  EXPECT_EQ(status->GetLabel(), "");
  EXPECT_EQ(ranges->GetCount(), 2u);

  // Again, a file without damage, closed with Close once it is through.
  dialog->SetFilePath(Record("clean.avi", {}));
  dialog->Show();
  ASSERT_TRUE(dialog->StartCheck());
  EXPECT_EQ(ranges->GetCount(), 0u) << "a new check starts with an empty list";
  ASSERT_TRUE(PumpUntil([&] { return status->GetLabel() == kCheckNoError; }, 30s));
  EXPECT_GT(slider->GetValue(), 90);
  ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  input_.Click(dialog->FindWindow(CCheckFileDlg::kIdClose));
  ASSERT_TRUE(PumpUntil([&] { return !dialog->IsShown(); }));
  EXPECT_EQ(dialog->Core().Handle(), 0);
  InstallCheckReports(nullptr, nullptr);
  dialog->Destroy();
  PumpFor(50ms);
}

}  // namespace
