// Closing the client with live panes open ends the process cleanly: the
// client as a program of its own (ClientExitHost.cpp, linked like the
// client with the shared libraries) on the test's X screen, a simulated
// recorder here that it finds on the LAN, logs in to and watches on four
// panes, opens the explorer, then the exit command and the end of the
// process (the explorer's hidden dialog does not keep it running), which
// never calls NET_DVR_Cleanup. Run several times: the crash it guards against
// (the library's threads meeting its freed state) came at most exits, not
// all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "client/ShellFolders.h"
#include "support/ChildProcess.h"
#include "support/TempFolders.h"
#include "support/WindowNeeds.h"
#include "testbed/RecordFixture.h"
#include "testbed/RecorderSim.h"

namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer's runs take several times as long, the more so on a busy
// machine: fewer of them, each given longer.
constexpr int kRuns = 3;
constexpr auto kRunLimit = 300s;
#else
constexpr int kRuns = 5;
constexpr auto kRunLimit = 120s;
#endif
// The program's steps (found, logged in, four panes, the explorer) share
// one budget, the run's limit less what its start and its end take: the
// run's limit covers them all. Both count only the time the machine could
// run the program (testbed/Patience.h).
constexpr auto kStepsBudget = kRunLimit - 30s;

TEST(ClientExit, ClosingWithLivePanesOpenEndsTheProcessCleanly) {
  SOL_NEED_X(std::getenv("DISPLAY") != nullptr, "");
  testsupport::TempFolder dir;
  testsupport::ScopedEnv env;
  testsupport::UsePrivateUserFolders(env, dir);
  ASSERT_TRUE(testsupport::UseShippedEnglishFolders(dir));  // the program folder's language files
  env.set("SOLBRIN_BIND_ADDRESS", "127.0.0.1");
  env.set("SOLBRIN_BROADCAST_ADDRESS", "127.255.255.255");

  soltest::RecorderSim::Options options;
  options.broadcast_port = soltest::kSdkPort;
  options.info.name = "BUS-9";
  auto recorder = soltest::RecorderSim::start(options);
  ASSERT_TRUE(recorder);
  auto frames = std::make_shared<std::vector<soltest::StreamFrame>>();
  for (const auto& f : fixture::load_clip(fixture::ClipSpec::cif(25))) frames->push_back({f.data, f.key});
  soltest::StreamSpec spec;
  spec.frames = frames;
  spec.interval = 20ms;
  recorder->set_stream(spec);
  recorder->set_status_period(50ms);

  env.set("SOL_EXIT_HOST_STEPS_SECONDS", std::to_string(kStepsBudget.count()));
  for (int run = 1; run <= kRuns; ++run) {
    const auto result = testsupport::run_child(SOL_CLIENT_EXIT_HOST, {}, dir / "client.log", kRunLimit);
    ASSERT_TRUE(result.clean() && !result.reports_fault()) << "run " << run << ": " << result.describe();
    ASSERT_NE(result.output.find("live panes open: 4"), std::string::npos) << result.output;
    ASSERT_NE(result.output.find("explorer shown"), std::string::npos) << result.output;
  }
}

}  // namespace
