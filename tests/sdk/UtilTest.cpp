// Byte sums, file tests, the own device id, key, account and receive-buffer
// settings and the layers
// that NET_DVR_Init starts for them.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/NetAdapter.h"
#include "sdk/frame/SdkSettings.h"
#include "sdk/util/Component.h"
#include "sdk/util/Util.h"
#include "solbrin/NetDvr.h"
#include "support/TempFolders.h"

namespace {

namespace fs = std::filesystem;

TEST(Util, ByteSums) {
  // 300 bytes of 255 add up to 76500, which needs more than 16 bits. The 16-bit sum keeps 76500 -
  // 65536 = 10964, while the 32-bit sum keeps the whole value.
  const std::vector<uint8_t> ff(300, 255);
  // 97 + 98 + 99 = 294, so the sum goes on past one byte without wrapping at 256.
  EXPECT_EQ(sol::checksum16("abc", 3), 294);
  EXPECT_EQ(sol::checksum16(ff.data(), ff.size()), 10964) << "76500 wrapped at 65536";
  EXPECT_EQ(sol::checksum16(nullptr, 0), 0);
  EXPECT_EQ(sol::byte_sum32(ff.data(), ff.size()), 76500u);
}

TEST(Util, FolderAndFileTests) {
  const testsupport::TempFolder dir;
  fs::create_directories(dir / "empty");
  testsupport::write_file(dir / "file", "x");
  struct Case {
    std::string path;
    int folder;
    bool exists;
  };
  const Case cases[] = {
      {dir / "empty", 1, true},
      {dir / "file", 0, true},
      {dir / "missing", 0, false},
  };
  for (const Case& c : cases) {
    // The result of is_folder is compared exactly, so a folder must give 1. For is_file any
    // non-zero value will do, and the folder case expects non-zero as well: it tells whether the
    // path exists, not what kind of entry it is.
    EXPECT_EQ(sol::is_folder(c.path.c_str()), c.folder) << c.path;
    EXPECT_EQ(sol::is_file(c.path.c_str()) != 0, c.exists) << c.path;
  }
}

TEST(OwnDeviceId, FirstNonLoopbackAdapterWithAnAddressByIndex) {
  using A = plat::AdapterAddress;
  const plat::HardwareAddress zero{}, a{2, 0, 0, 0, 0, 0xA}, b{2, 0, 0, 0, 0, 0xB}, lo{1, 1, 1, 1, 1, 1};
  struct Case {
    const char* what;
    std::vector<A> adapters;
    plat::HardwareAddress want;
  };
  // Each adapter is given as index, loopback flag and hardware address. When no adapter qualifies,
  // the result is the all-zero address, not an error.
  const Case cases[] = {
      {"none", {}, zero},
      {"loopback only", {{1, true, lo}}, zero},
      {"lowest index wins, not list order", {{5, false, b}, {3, false, a}, {1, true, lo}}, a},
      {"an all-zero address is passed over", {{2, false, zero}, {4, false, b}}, b},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::first_adapter_address(c.adapters), c.want) << c.what;
}

// Builds interfaces in a network namespace of its own (in a child process,
// so that the test's namespace keeps loopback alone).
TEST(OwnDeviceId, ReadsTheHardwareAddressOfARealInterface) {
  const pid_t child = fork();
  // The child reports only through its exit status, because a gtest failure recorded in its copy
  // of the process would not reach the parent.
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new network namespace needs privileges that the test run may lack. Status 77 tells the
    // parent to skip, apart from 0 for a match and 1 for a wrong address. _exit leaves without
    // running the exit handlers inherited from the parent.
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    if (std::system("ip link add solx0 address 02:00:00:00:00:aa type veth peer name solx1 address "
                    "02:00:00:00:00:bb 2>/dev/null") != 0) {
      _exit(77);
    }
    // The two ends of the veth pair get their indexes from the kernel, so the expected address is
    // taken from whichever end has the lower index.
    const unsigned x0 = if_nametoindex("solx0"), x1 = if_nametoindex("solx1");
    const plat::HardwareAddress want =
        x0 < x1 ? plat::HardwareAddress{2, 0, 0, 0, 0, 0xaa} : plat::HardwareAddress{2, 0, 0, 0, 0, 0xbb};
    _exit(plat::first_adapter_address() == want ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // This has to come before the final check, which would count status 77 as a failure.
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot make interfaces here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LibraryLayers, InitReadsTheOwnIdAndMakesTheMessagePoolCleanupDropsIt) {
  ASSERT_EQ(NET_DVR_Init(), 1);
  EXPECT_EQ(sol::own_device_id(), sol::DeviceId{}) << "only loopback in the test's namespace";
  // After init the whole pool is free. After cleanup the count is 0 because the slots themselves
  // are gone, not because they are in use.
  EXPECT_EQ(sol::msgPool_free_count(), sol::kMessageSlots);
  ASSERT_EQ(NET_DVR_Cleanup(), 1);
  EXPECT_EQ(sol::msgPool_free_count(), 0u);
}

TEST(KeySettings, DefaultsAndChanges) {
  // The key holds plain bytes with no terminator, so the string is built from the range.
  auto text = [](const sol::DesKey& k) { return std::string(k.begin(), k.end()); };
  sol::reset_key_settings();
  EXPECT_EQ(text(sol::record_key()), "kv7_mrql");
  EXPECT_EQ(text(sol::login_key()), "71948065");
  // These have 0, 5 and 9 characters; the one accepted below has 8. A refused key must leave the
  // setting unchanged.
  for (const char* bad : {"", "short", "ninechars"}) {
    EXPECT_FALSE(sol::set_key_setting(sol::KeySetting::kRecordKey, bad)) << bad;
  }
  EXPECT_TRUE(sol::set_key_setting(sol::KeySetting::kRecordKey, "abcdefgh"));
  EXPECT_EQ(text(sol::record_key()), "abcdefgh");
  // The two keys are separate settings, so changing one leaves the other at its default.
  EXPECT_EQ(text(sol::login_key()), "71948065");
  sol::reset_key_settings();
  EXPECT_EQ(text(sol::record_key()), "kv7_mrql");
}

TEST(ReceiveBufferSetting, DefaultEnvironmentAndChanges) {
  testsupport::ScopedEnv env;
  env.unset("SOLBRIN_RECEIVE_BUFFER");
  // The reset makes the setting follow the environment again, so it must come after each change of
  // the variable.
  sol::reset_receive_buffer_setting();
  EXPECT_EQ(sol::receive_buffer_setting(), 8u << 20);
  struct Case {
    const char* text;
    uint32_t bytes;
  };
  // Sizes in bytes up to 1 GiB, decimal or hexadecimal; anything else keeps
  // the default.
  for (const Case& c : {Case{"33554432", 32u << 20}, Case{"0x400000", 4u << 20}, Case{"0", 0},
                        Case{"1073741824", 1u << 30}, Case{"1073741825", 8u << 20}, Case{"-1", 8u << 20},
                        Case{"8M", 8u << 20}, Case{"", 8u << 20}, Case{"99999999999", 8u << 20}}) {
    SCOPED_TRACE(c.text);
    // 1073741824 is 1 << 30 and is still taken, while one byte more falls back to 8 MiB. A zero is
    // a value of its own, not a request for the default.
    env.set("SOLBRIN_RECEIVE_BUFFER", c.text);
    sol::reset_receive_buffer_setting();
    EXPECT_EQ(sol::receive_buffer_setting(), c.bytes);
  }
  EXPECT_TRUE(sol::set_receive_buffer_setting(1u << 20));
  EXPECT_EQ(sol::receive_buffer_setting(), 1u << 20);
  // A refused change keeps the last accepted value, here 1 MiB, and does not go back to the
  // default.
  EXPECT_FALSE(sol::set_receive_buffer_setting((1u << 30) + 1));
  EXPECT_EQ(sol::receive_buffer_setting(), 1u << 20);
  env.unset("SOLBRIN_RECEIVE_BUFFER");
  sol::reset_receive_buffer_setting();
  EXPECT_EQ(sol::receive_buffer_setting(), 8u << 20);
}

TEST(KeySettings, TheEnvironmentReplacesADefaultWhenItHoldsAKey) {
  sol::reset_key_settings();
  // The variable is set after the reset, so the key has to be looked up when login_key asks for
  // it, not during the reset.
  setenv("SOLBRIN_LOGIN_KEY", "envkey01", 1);  // 8 bytes: taken
  EXPECT_EQ(sol::login_key(), (sol::DesKey{'e', 'n', 'v', 'k', 'e', 'y', '0', '1'}));
  sol::reset_key_settings();
  setenv("SOLBRIN_LOGIN_KEY", "short", 1);  // ignored
  EXPECT_EQ(sol::login_key(), (sol::DesKey{'7', '1', '9', '4', '8', '0', '6', '5'}));
  // Unset before the last reset, so that tests running later in this process find the default
  // again.
  unsetenv("SOLBRIN_LOGIN_KEY");
  sol::reset_key_settings();
}

// The share and FTP accounts: the recorders' own by default, the
// environment's when it holds one, a value set last above both; the
// backend options and FTP settings carry them.
TEST(AccountSettings, DefaultsEnvironmentAndChanges) {
  using sol::AccountSetting;
  testsupport::ScopedEnv env;
  env.unset("SOLBRIN_SHARE_USER");
  env.unset("SOLBRIN_SHARE_PASSWORD");
  env.set("SOLBRIN_FTP_USER", "");  // empty: unset
  env.set("SOLBRIN_FTP_PASSWORD", "ftp secret");
  sol::reset_account_settings();
  EXPECT_EQ(sol::share_options().credentials.user, "zq7140");
  EXPECT_EQ(sol::share_options().credentials.password, "wilpa586");
  EXPECT_EQ(sol::ftp_settings().user, "uxqjt");
  EXPECT_EQ(sol::ftp_settings().password, "ftp secret");
  EXPECT_EQ(sol::ftp_settings().port, 21);
  EXPECT_EQ(sol::ftp_settings().connect_timeout.count(), 1000);

  sol::set_account_setting(AccountSetting::kShareUser, "fleet");
  sol::set_account_setting(AccountSetting::kFtpPassword, "other");
  // The options are built from the current settings at each call, so a changed account shows up
  // without a reset.
  EXPECT_EQ(sol::share_options().credentials.user, "fleet");
  EXPECT_EQ(sol::account_setting(AccountSetting::kFtpPassword), "other");
  // The reset drops only the values set by call. The user falls back to the default, while the FTP
  // password falls back to the environment, which still holds one.
  sol::reset_account_settings();
  EXPECT_EQ(sol::account_setting(AccountSetting::kShareUser), "zq7140");
  EXPECT_EQ(sol::account_setting(AccountSetting::kFtpPassword), "ftp secret");
  env.unset("SOLBRIN_FTP_PASSWORD");
  sol::reset_account_settings();
}

}  // namespace
