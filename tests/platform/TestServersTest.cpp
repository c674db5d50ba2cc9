// The servers a test starts end with that test, also when the test is
// killed (by a signal, or by the test runner's time-out) rather than
// ending: a test program that runs smbd, paused or not, is killed, and
// nothing of its server is left.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Eventually.h"
#include "support/ServerProcess.h"
#include "support/SmbServer.h"

using namespace std::chrono_literals;

namespace {

// The processes whose command line names the text.
std::vector<pid_t> ProcessesNaming(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line;
    try {
      line = testsupport::file_text(entry.path().string() + "/cmdline");
    } catch (const std::exception&) {
      continue;  // ended since the listing
    }
    for (char& c : line) {
      if (c == '\0') c = ' ';
    }
    if (line.find(text) != std::string::npos) found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

// Run by the test below as a program of its own: starts smbd (paused when
// asked), tells its private folder and waits to be killed.
TEST(TestServers, DISABLED_HoldAServerUntilKilled) {
  const char* report = std::getenv("SOL_HELD_SERVER_REPORT");
  if (report == nullptr) GTEST_SKIP() << "run by AKilledTestLeavesNothingOfItsServer";
  testsupport::SmbServer smb;
  ASSERT_TRUE(smb.start()) << smb.failure();
  if (std::getenv("SOL_HELD_SERVER_PAUSED") != nullptr) {
    ASSERT_TRUE(smb.pause());
  }
  {
    std::ofstream out(std::string(report) + ".part");
    out << smb.private_folder();
  }
  std::filesystem::rename(std::string(report) + ".part", report);
  std::this_thread::sleep_for(600s);
}

TEST(TestServers, AKilledTestLeavesNothingOfItsServer) {
  if (!testsupport::SmbServer::available()) GTEST_SKIP() << "smbd is not installed (Debian package samba)";
  for (const auto& [paused, whole_group] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    SCOPED_TRACE(std::string(paused ? "server paused" : "server running") +
                 (whole_group ? ", the test's group killed" : ", the test alone killed"));
    testsupport::ScratchFolder dir("sol-held");
    const std::string report = dir.path() + "report";
    testsupport::ProcessSpec spec;
    spec.program = std::filesystem::read_symlink("/proc/self/exe").string();
    spec.args = {"--gtest_filter=TestServers.DISABLED_HoldAServerUntilKilled", "--gtest_also_run_disabled_tests"};
    spec.extra_env = {"SOL_HELD_SERVER_REPORT=" + report};
    if (paused) spec.extra_env.push_back("SOL_HELD_SERVER_PAUSED=1");
    spec.log_path = dir.path() + "test.log";
    testsupport::ServerProcess test;
    std::string error;
    ASSERT_TRUE(test.start(spec, &error)) << error;
    ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(report) || !test.running(); }, 120s));
    ASSERT_TRUE(std::filesystem::exists(report)) << testsupport::file_text(spec.log_path);
    const std::string folder = testsupport::file_text(report);
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(ProcessesNaming(folder).empty()) << "smbd runs";

    // Killed as a test runner kills a test that ran out of time: the test
    // program alone, or its process group (smbd leads a session of its own).
    ASSERT_EQ(::kill(whole_group ? -test.pid() : test.pid(), SIGKILL), 0);
    EXPECT_TRUE(testsupport::eventually([&] { return !test.running(); }, 60s));
    EXPECT_TRUE(testsupport::eventually([&] { return ProcessesNaming(folder).empty(); }, 60s))
        << ProcessesNaming(folder).size() << " processes of the server left";
  }
}

}  // namespace
