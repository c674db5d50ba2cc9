// Test main shared by every test program: refuses to run where a network
// interface other than loopback exists, so that no test can reach a real
// network. Run the suite through scripts/netns-run.sh. Each test process
// then moves into a network namespace of its own with loopback up, so that
// test processes running side by side never compete for ports, and into a
// mount namespace of its own whose mounts stay private, so that a test can
// mount a small disk (support/SmallDisk.h) that nothing outside sees.
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string foreign_interfaces() {
  std::string names;
  struct if_nameindex* list = if_nameindex();
  if (list == nullptr) return names;
  for (auto* i = list; i->if_index != 0; ++i) {
    if (std::strcmp(i->if_name, "lo") != 0) names += std::string(names.empty() ? "" : ", ") + i->if_name;
  }
  if_freenameindex(list);
  return names;
}

// A fresh network namespace for this process (threads made later share it),
// with loopback up. False when that is not permitted; exits when loopback
// cannot be brought up in the new namespace.
bool enter_own_network() {
  if (unshare(CLONE_NEWNET) != 0) return false;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) close(fd);
  if (!up) {
    std::fprintf(stderr, "loopback cannot be brought up in the test's network namespace\n");
    std::exit(2);
  }
  return true;
}

// A private mount namespace for this process (made before any thread, so
// that every thread shares it): mounts made in it never reach the caller's.
// False when that is not permitted.
bool enter_own_mounts() {
  if (unshare(CLONE_NEWNS) != 0) return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

// The device library starts SDL's audio, which connects to D-Bus; libdbus
// keeps its allocations until the process ends. Weak, so that a test
// program with suppressions of its own (ToolkitLeaks.cpp) keeps those.
extern "C" __attribute__((weak, visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

int main(int argc, char** argv) {
  // No test plays through a real sound device: SDL's silent driver, unless
  // the caller chose another.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  testing::InitGoogleTest(&argc, argv);
  if (!testing::GTEST_FLAG(list_tests)) {
    const std::string foreign = foreign_interfaces();
    if (!foreign.empty()) {
      std::fprintf(stderr,
                   "refusing to run: network interfaces other than loopback are present (%s).\n"
                   "Run tests inside a private network namespace: scripts/netns-run.sh <command>\n",
                   foreign.c_str());
      return 2;
    }
    if (!enter_own_network()) {
      std::fprintf(stderr, "note: no network namespace of its own; tests share the caller's ports\n");
    }
    if (enter_own_mounts()) {
      setenv("SOL_TEST_PRIVATE_MOUNTS", "1", 1);  // support/SmallDisk.h mounts only then
    } else {
      std::fprintf(stderr, "note: no mount namespace of its own; tests of a full or read-only disk fail\n");
    }
  }
  return RUN_ALL_TESTS();
}
