/*
 * Checks the start-up state behind the SDK's C entry points: values go in through NET_DVR_ calls
 * and are read back through sol:: accessors. That state belongs to the process, so it carries over
 * from one test to the next, and what a test leaves behind matters. The Frame tests therefore end
 * in a cleanup, while the layer test drives a stack of its own and needs no SDK state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/frame/SdkState.h"
#include "solbrin/NetDvr.h"

namespace {

void callback(uint32_t, int32_t, int32_t, void*) {}

struct Frame : testing::Test {
  // Runs after failed assertions too, so the next test's first NET_DVR_Init is a real first start.
  // An extra cleanup only returns 0.
  void TearDown() override { NET_DVR_Cleanup(); }
};

TEST_F(Frame, CleanupBeforeInitDoesNothing) {
  EXPECT_EQ(NET_DVR_Cleanup(), 0);
  EXPECT_FALSE(sol::started());
}

TEST_F(Frame, SecondInitKeepsCallbackTriesAndPort) {
  ASSERT_EQ(NET_DVR_Init(), 1);
  NET_DVR_SetExceptionCallBack_V30(0, 0, callback, nullptr);
  ASSERT_EQ(NET_DVR_SetConnectTime(0, 5), 1);
  NET_DVR_SetPortNumber(8000);
  EXPECT_EQ(NET_DVR_Init(), 1);
  EXPECT_EQ(sol::exception_callback(), &callback);
  // A first start sets 3 tries, so 5 shows that the second Init reset nothing.
  EXPECT_EQ(sol::login_tries(), 5u);
  EXPECT_EQ(sol::sdk_port(), 8000);
  // Cleanup is not relied on to restore the port; 9999 is put back by hand for later tests.
  NET_DVR_SetPortNumber(9999);
}

TEST_F(Frame, FirstInitResetsTriesReconnectAndCallbackAndCleanupAllowsARestart) {
  // Set before the start on purpose: Init replaces all three values, so callers must configure
  // after it.
  NET_DVR_SetExceptionCallBack_V30(0, 0, callback, nullptr);
  NET_DVR_SetConnectTime(0, 6);
  NET_DVR_SetReconnect(0, 0);
  ASSERT_EQ(NET_DVR_Init(), 1);
  EXPECT_EQ(sol::exception_callback(), nullptr);
  EXPECT_EQ(sol::login_tries(), 3u);
  EXPECT_EQ(sol::reconnect_flag(), 1);
  EXPECT_EQ(NET_DVR_Cleanup(), 1);
  EXPECT_EQ(NET_DVR_Cleanup(), 0);
  EXPECT_EQ(NET_DVR_Init(), 1);
  EXPECT_TRUE(sol::started());
}

TEST_F(Frame, ConnectTimeRefusesThreeOrLess) {
  ASSERT_EQ(NET_DVR_Init(), 1);
  // A refused value leaves the earlier one in force, here the 3 from Init; 4 is the smallest
  // accepted.
  for (uint32_t tries : {0u, 1u, 3u}) EXPECT_EQ(NET_DVR_SetConnectTime(0, tries), 0) << tries;
  EXPECT_EQ(sol::login_tries(), 3u);
  EXPECT_EQ(NET_DVR_SetConnectTime(0, 4), 1);
  EXPECT_EQ(sol::login_tries(), 4u);
}

TEST_F(Frame, PortKeepsTheLow16Bits) {
  EXPECT_EQ(NET_DVR_SetPortNumber(0x12345), 1);
  // 0x12345 & 0xFFFF = 0x2345: the excess bit is dropped, yet the call still reports success.
  EXPECT_EQ(sol::sdk_port(), 0x2345);
  NET_DVR_SetPortNumber(9999);
}

TEST_F(Frame, ErrorMessages) {
  struct Case {
    int32_t code;
    // Codes 1, 5 and 20 give a null pointer rather than a text, so callers must check before
    // printing.
    const char* text;  // null: the result is null
  };
  const Case cases[] = {{0, "no error"}, {1, nullptr},  {5, nullptr},
                        {20, nullptr},   {21, "no error message found"}, {-1, "no error message found"}};
  for (const Case& c : cases) {
    const char* text = NET_DVR_GetErrorMsg(&c.code);
    if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr) << c.code;
    } else {
      ASSERT_NE(text, nullptr) << c.code;
      EXPECT_STREQ(text, c.text) << c.code;
    }
  }
  EXPECT_STREQ(NET_DVR_GetErrorMsg(nullptr), "no error message found");
}

TEST_F(Frame, LastErrorPersistsThroughSuccessfulCalls) {
  sol::set_last_error(NET_DVR_ERR_TIMEOUT);
  ASSERT_EQ(NET_DVR_Init(), 1);
  NET_DVR_SetPortNumber(9999);
  EXPECT_EQ(NET_DVR_SetConnectTime(0, 4), 1);
  EXPECT_EQ(NET_DVR_Cleanup(), 1);
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  // Read twice because reading must not clear the error.
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
}

// A caller tells whether an operation it called set the last error by the
// count of this thread's failures: another thread's failure does not count.
TEST_F(Frame, FailuresAreCountedPerThread) {
  // Earlier tests on this thread may have raised the count, so only the difference is compared.
  const uint64_t before = sol::last_errors_set_here();
  std::thread([] { sol::set_last_error(NET_DVR_ERR_TIMEOUT); }).join();
  EXPECT_EQ(sol::last_errors_set_here(), before);
  // The error value itself is shared between threads; only the count is per thread.
  EXPECT_EQ(NET_DVR_GetLastError(), NET_DVR_ERR_TIMEOUT);
  sol::set_last_error(NET_DVR_ERR_TIMEOUT);
  EXPECT_EQ(sol::last_errors_set_here(), before + 1);
}

TEST_F(Frame, VersionTextIsStableAndCarriesTheBuildDate) {
  const char* v = NET_DVR_Get_VersionNumber();
  // Compares the pointers, not the characters: both calls must return the same storage.
  EXPECT_EQ(v, NET_DVR_Get_VersionNumber());
  // A one-digit day is padded with a space, as in "Jan  5", hence the blank allowed before the
  // second digit.
  EXPECT_TRUE(std::regex_match(v, std::regex("NET_DVR_SDK_[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}"))) << v;
  EXPECT_EQ(NET_DVR_SetDVRMessageCallBack(1, 2), 0);
  EXPECT_EQ(NET_DVR_SetReconnect(0, 1), 1);
}

// A layer that fails stops the layers before it, in reverse order, and a
// retry starts them all again.
TEST(LayerStack, FailedStartUndoesAndRetryRestarts) {
  static std::vector<std::string> log;
  static bool fail_third = true;
  log.clear();
  const std::vector<sol::LayerStep> steps = {
      {"a", [] { log.push_back("+a"); return true; }, [] { log.push_back("-a"); }},
      {"b", [] { log.push_back("+b"); return true; }, [] { log.push_back("-b"); }},
      {"c", [] { log.push_back("+c"); return !fail_third; }, [] { log.push_back("-c"); }},
  };
  sol::LayerStack stack;
  EXPECT_FALSE(stack.start(steps));
  EXPECT_EQ(stack.running(), 0u);
  // There is no "-c": a layer whose start fails is not stopped, so it must undo its own partial
  // work.
  EXPECT_EQ(log, (std::vector<std::string>{"+a", "+b", "+c", "-b", "-a"}));
  log.clear();
  fail_third = false;
  EXPECT_TRUE(stack.start(steps));
  stack.stop();
  EXPECT_EQ(log, (std::vector<std::string>{"+a", "+b", "+c", "-c", "-b", "-a"}));
}

}  // namespace
