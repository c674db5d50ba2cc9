// A process that ends while the device library runs: the host program
// (ExitHost.cpp, linked with the shared library) logs in to the simulated
// recorder run here, opens live views and exits without NET_DVR_Cleanup,
// over and over; every run must end cleanly, without a signal and without a
// report of the sanitizers or the C library.
#include <gtest/gtest.h>

#include <string>

#include "support/ChildProcess.h"
#include "support/TempFolders.h"
#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"

namespace {

using namespace std::chrono_literals;

// A run's limit (time that counts, as the host's own waits) covers the
// host's waits: its login (the session's connect and three tries of the
// answer, 18 s at most) and a minute for the pictures of its live views
// (ExitHost.cpp), with room for starting and ending.
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's runs take several times as long, the more so on a busy
// machine: fewer of them, each given longer.
constexpr int kRuns = 8;
constexpr auto kRunLimit = 240s;
#else
constexpr int kRuns = 20;
constexpr auto kRunLimit = 120s;
#endif

class ProcessExit : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    env_.set("SOLBRIN_BIND_ADDRESS", "127.0.0.1");
    env_.set("SOLBRIN_BROADCAST_ADDRESS", "127.255.255.255");
    soltest::RecorderSim::Options options;
    options.info.name = "EXIT-1";
    options.info.counts = {0, 0, 0, 0, 4, 0};  // four channels
    recorder_ = soltest::RecorderSim::start(options);
    ASSERT_TRUE(recorder_);
    auto frames = std::make_shared<std::vector<soltest::StreamFrame>>();
    for (const auto& f : fixture::load_clip(fixture::ClipSpec::cif(25))) frames->push_back({f.data, f.key});
    soltest::StreamSpec spec;
    spec.frames = frames;
    spec.interval = 10ms;
    recorder_->set_stream(spec);
    recorder_->set_status_period(20ms);  // callbacks run at the exit too
  }

  testsupport::ScopedEnv env_;
  testsupport::TempFolder dir_;
  std::unique_ptr<soltest::RecorderSim> recorder_;
};

TEST_P(ProcessExit, AHostThatNeverCallsCleanupEndsCleanly) {
  for (int run = 1; run <= kRuns; ++run) {
    const auto result = testsupport::run_child(SOL_EXIT_HOST, {GetParam()}, dir_ / "host.log", kRunLimit);
    ASSERT_TRUE(result.clean() && !result.reports_fault()) << "run " << run << ": " << result.describe();
    ASSERT_NE(result.output.find("live views open: 4"), std::string::npos) << result.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ProcessExit, testing::Values("return", "exit", "thread", "callback"));

}  // namespace
