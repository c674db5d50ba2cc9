// A running library bound to 127.0.0.1 and a simulated recorder on
// 127.0.0.2, both on the SDK port.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "sdk/LoopbackNet.h"
#include "sdk/device/DvrRecord.h"
#include "solbrin/NetDvr.h"
#include "support/Eventually.h"
#include "testbed/RecorderSim.h"

// A last error that no operation sets: set before a call, it shows that the
// call left the last error alone.
inline constexpr int32_t kUntouched = 3;

class DvrFixture : public testing::Test {
 protected:
  LoopbackNet net;
  std::unique_ptr<soltest::RecorderSim> recorder;

  static soltest::RecorderInfo test_info() {
    soltest::RecorderInfo info;
    info.serial = "SN-2024-000417";
    info.counts = {7, 1, 2, 3, 8, 9};
    info.device_type = 0xA1B2C3D4;
    info.name = "BUS-17";
    return info;
  }

  // How the fixture's recorder starts; a test that needs more restarts it
  // with these and its own additions.
  static soltest::RecorderSim::Options recorder_options() {
    soltest::RecorderSim::Options options;
    options.accounts = {{"admin", "12345"}, {"viewer", ""}};
    options.info = test_info();
    return options;
  }

  void SetUp() override {
    ASSERT_EQ(NET_DVR_Init(), 1);
    recorder = soltest::RecorderSim::start(recorder_options());
    ASSERT_TRUE(recorder);
  }

  void TearDown() override {
    NET_DVR_Cleanup();
    recorder.reset();
  }

  int32_t login(const char* user = "admin", const char* password = "12345", DvrDeviceInfo* info = nullptr) {
    return NET_DVR_Login("127.0.0.2", 9999, user, password, info, 0);
  }

  // Every pool buffer is back (the receive threads of live records each hold
  // one).
  static void expect_pool_whole(size_t live_records = 0) {
    auto pool = sol::packet_pool();
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->free_count(), sol::kPacketBufferCount - live_records);
  }

  // Waits for a condition, long enough for a busy machine (or the time
  // given).
  template <class Pred>
  static bool eventually(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return testsupport::eventually(pred, timeout);
  }
};
