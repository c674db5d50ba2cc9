// The vehicle page's G-sensor without windows: values as shown, stepped and
// typed; refresh reads against the simulated recorder, on the reader's
// thread, handed on through a poster, silent when they fail and dropped
// once the refresh stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "client/remote/GSensor.h"
#include "sdk/DvrFixture.h"
#include "sdk/util/TimeScale.h"
#include "ui/core/UiThread.h"

namespace {

using namespace std::chrono_literals;

TEST(GSensorValues, ShownSteppedAndTyped) {
  // Record units to g at two decimals, and the text.
  const struct {
    int32_t value;
    const char* text;
  } shown[] = {{512, "0.50"}, {0, "0.00"}, {1024, "1.00"}, {300, "0.29"}, {261, "0.25"}, {-70, "-0.07"}, {2047, "2.00"}};
  for (const auto& c : shown) {
    EXPECT_EQ(GSensorText(GSensorShownG(c.value)), c.text) << c.value;
    EXPECT_DOUBLE_EQ(GSensorShownG(c.value), GSensorTextValue(c.text)) << c.value;
  }
  // Steps: down never below 0, up without a limit, near 0 exactly 0.
  const struct {
    double from;
    bool up;
    double to;
  } steps[] = {{0.005, false, 0.0}, {0.0, true, 0.01}, {0.01, false, 0.0}, {0.0, false, 0.0},
               {0.5, false, 0.49}, {0.5, true, 0.51}, {-0.01, true, 0.0},  {9.99, true, 10.0}};
  for (const auto& s : steps) {
    const double to = StepGSensorThreshold(s.from, s.up);
    EXPECT_NEAR(to, s.to, 1e-9) << s.from << (s.up ? " up" : " down");
    if (s.to == 0.0) {
      EXPECT_EQ(to, 0.0) << "exactly";
    }
  }
  // Thresholds as their edits show them.
  EXPECT_EQ(GSensorThresholdText(0.5), "0.5");
  EXPECT_EQ(GSensorThresholdText(0.255), "0.255");
  EXPECT_EQ(GSensorThresholdText(0.0), "0");
  EXPECT_EQ(GSensorThresholdText(StepGSensorThreshold(StepGSensorThreshold(0.1, true), true)), "0.12");
  // Typed texts: the number they start with.
  EXPECT_DOUBLE_EQ(GSensorTextValue("0.25"), 0.25);
  EXPECT_DOUBLE_EQ(GSensorTextValue("  .5x"), 0.5);
  EXPECT_DOUBLE_EQ(GSensorTextValue("1.2.3"), 1.2);
  EXPECT_DOUBLE_EQ(GSensorTextValue(""), 0.0);
  EXPECT_DOUBLE_EQ(GSensorTextValue("abc"), 0.0);
  EXPECT_EQ(GSensorFromG(GSensorTextValue("0.255")), 261);
}

// Tasks queued by the reader's thread, run when the test says.
class QueuePoster : public UiThreadPoster {
 public:
  void Post(std::function<void()> task) override {
    std::lock_guard<std::mutex> guard(lock_);
    tasks_.push_back(std::move(task));
  }
  size_t Pending() {
    std::lock_guard<std::mutex> guard(lock_);
    return tasks_.size();
  }
  size_t RunAll() {
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return tasks.size();
  }

 private:
  std::mutex lock_;
  std::vector<std::function<void()>> tasks_;
};

class GSensorRefresh : public DvrFixture {
 protected:
  void SetUp() override {
    DvrFixture::SetUp();
    handle = login();
    ASSERT_GT(handle, 0);
    const GSensorCfg record{{100, -200, 1030}, {512, 0, 768}};
    const auto bytes = record.Encode();
    ASSERT_TRUE(recorder->set_config_record(GSensorCfg::kSetCode, 0, soltest::ConfigBytes(bytes.begin(), bytes.end())));
  }
  size_t Gets() const {
    size_t n = 0;
    for (const auto& p : recorder->received()) {
      if (p.type == soltest::kSimGetConfig && p.bytes.size() >= 8 && (p.bytes[6] | p.bytes[7] << 8) == 0x8018) ++n;
    }
    return n;
  }

  QueuePoster poster;
  std::vector<GSensorCfg> shown;
  int32_t handle = 0;
};

TEST_F(GSensorRefresh, AReadIsHandedToThePostersThread) {
  GSensorReader reader(poster, [this](const GSensorCfg& r) { shown.push_back(r); });
  ASSERT_TRUE(reader.Read(handle));
  ASSERT_TRUE(eventually([&] { return poster.Pending() == 1; }));
  EXPECT_TRUE(shown.empty()) << "nothing before the user-interface thread runs it";
  poster.RunAll();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (GSensorCfg{{100, -200, 1030}, {512, 0, 768}}));
  EXPECT_TRUE(eventually([&] { return !reader.Busy(); }));

  // The next read gives what the recorder holds then.
  recorder->set_gsensor_period(1ms);
  ASSERT_TRUE(eventually([&] { return recorder->config_record(GSensorCfg::kGetCode)->at(0) != 100; }));
  recorder->set_gsensor_period(0ms);
  const auto now = *recorder->config_record(GSensorCfg::kGetCode);
  ASSERT_TRUE(reader.Read(handle));
  ASSERT_TRUE(eventually([&] { return poster.RunAll() == 1; }));
  ASSERT_EQ(shown.size(), 2u);
  GSensorCfg::Bytes raw{};
  std::copy(now.begin(), now.end(), raw.begin());
  EXPECT_EQ(shown[1], GSensorCfg::Decode(raw));
}

TEST_F(GSensorRefresh, ASilentRecorderHoldsOnlyTheReadersThreadAndFailuresAreSilent) {
  GSensorReader reader(poster, [this](const GSensorCfg& r) { shown.push_back(r); });
  {
    // While the recorder holds its answer the read waits on the reader's
    // thread: Read returns at once, the reader is busy, a second read is
    // refused. (The test lets the answer go, under library time-outs ten
    // times longer, so that no time-out ends the read meanwhile.)
    sol::ScopedTimeScale patient(10.0);
    recorder->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kAnswer, {}, true}, GSensorCfg::kGetCode);
    ASSERT_TRUE(reader.Read(handle));  // returns at once: the read waits on the reader's thread
    ASSERT_TRUE(eventually([&] { return recorder->held_answers() == 1; }));
    EXPECT_TRUE(reader.Busy());
    EXPECT_FALSE(reader.Read(handle)) << "one read at a time";
    EXPECT_EQ(poster.Pending(), 0u);
    recorder->let_go_answers();
    // The reader is free again just before it hands the answer on.
    ASSERT_TRUE(eventually([&] { return poster.Pending() > 0; }, 20s)) << "the answer, once it came";
    EXPECT_FALSE(reader.Busy());
    EXPECT_EQ(poster.RunAll(), 1u);
    ASSERT_EQ(shown.size(), 1u);
  }

  // Silent: the read ends at the answer time-out (made short here; nothing
  // waits for it meanwhile) and hands on nothing.
  sol::ScopedTimeScale fast(0.05);
  recorder->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kSilent, {}}, GSensorCfg::kGetCode);
  const size_t before = Gets();
  ASSERT_TRUE(reader.Read(handle));
  ASSERT_TRUE(eventually([&] { return Gets() > before; }));
  ASSERT_TRUE(eventually([&] { return !reader.Busy(); }, 20s));
  EXPECT_EQ(poster.RunAll(), 0u) << "a failed read hands on nothing";

  // Refused: nothing either.
  recorder->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kRefuse, {}}, GSensorCfg::kGetCode);
  ASSERT_TRUE(reader.Read(handle));
  ASSERT_TRUE(eventually([&] { return !reader.Busy(); }, 20s));
  EXPECT_EQ(poster.RunAll(), 0u);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(GSensorRefresh, ReadsBegunBeforeADropOrTheReadersEndShowNothing) {
  auto reader = std::make_unique<GSensorReader>(poster, [this](const GSensorCfg& r) { shown.push_back(r); });
  {
    // Dropped while the recorder holds the answer (let go only after the
    // drop, under library time-outs ten times longer).
    sol::ScopedTimeScale patient(10.0);
    recorder->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kAnswer, {}, true}, GSensorCfg::kGetCode);
    ASSERT_TRUE(reader->Read(handle));
    ASSERT_TRUE(eventually([&] { return recorder->held_answers() == 1; }));
    reader->Drop();
    recorder->let_go_answers();
    ASSERT_TRUE(eventually([&] { return !reader->Busy(); }));
    EXPECT_EQ(poster.RunAll(), 0u);
  }
  // Dropped once handed on, before the user-interface thread ran it.
  recorder->clear_replies();
  ASSERT_TRUE(reader->Read(handle));
  ASSERT_TRUE(eventually([&] { return poster.Pending() == 1; }));
  reader->Drop();
  EXPECT_EQ(poster.RunAll(), 1u);
  EXPECT_TRUE(shown.empty());
  // Handed on, then the reader goes (it waits for no read).
  ASSERT_TRUE(reader->Read(handle));
  ASSERT_TRUE(eventually([&] { return poster.Pending() == 1; }));
  reader.reset();
  EXPECT_EQ(poster.RunAll(), 1u);
  EXPECT_TRUE(shown.empty());
  // Gone while a read waits: the end waits for it, and nothing is handed on.
  {
    sol::ScopedTimeScale fast(0.05);
    recorder->set_reply(soltest::kSimGetConfig, {soltest::ReplyMode::kSilent, {}}, GSensorCfg::kGetCode);
    GSensorReader waiting(poster, [this](const GSensorCfg& r) { shown.push_back(r); });
    const size_t before = Gets();
    ASSERT_TRUE(waiting.Read(handle));
    ASSERT_TRUE(eventually([&] { return Gets() > before; }));
  }
  EXPECT_EQ(poster.RunAll(), 0u);
  EXPECT_TRUE(shown.empty());
}

}  // namespace
