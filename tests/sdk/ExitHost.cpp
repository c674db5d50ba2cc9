// A host of the device library that ends without NET_DVR_Cleanup, as the
// client does: it links the shared library, logs in to the recorder at
// 127.0.0.2 (the caller runs the simulator and sets SOLBRIN_BIND_ADDRESS),
// registers an exception callback, opens live views on four channels (three
// drawn into memory targets, one into a window without a target), waits
// until pictures arrive and then leaves main with everything running.
//
//   sdk_exit_host [return|exit|thread]
//     return: returns from main (the default)
//     exit:   calls exit(0) while the live views run
//     thread: a thread of the host calls exit(0) while main waits
//     callback: the exception callback calls exit(0), on a library thread
//
// Prints "live views open: N" before it ends; exit code 0 when the process
// ended cleanly, 2 to 4 when a step before the exit failed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "solbrin/NetDvr.h"
#include "support/MemoryVideoTarget.h"
#include "testbed/Patience.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> g_events{0};
std::atomic<bool> g_exit_in_callback{false};

void on_event(uint32_t, int32_t, int32_t, void*) {
  g_events.fetch_add(1);
  if (g_exit_in_callback.load()) std::exit(0);
}

}  // namespace

// SDL's audio connects to D-Bus, whose allocations last until the process
// ends; the login's share thread makes a libsmbclient context, which leaks
// a copy of its log file name, and leaves libsmbclient's per-thread stack
// of temporary allocations when it ends (see tests/support/SambaLeaks.cpp).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n"
         "leak:libtalloc.so\n"
         "leak:libsamba-util.so\n";
}

int main(int argc, char** argv) {
  const char* how = argc > 1 ? argv[1] : "return";
  if (NET_DVR_Init() != 1) return 2;
  NET_DVR_SetExceptionCallBack_V30(0, 0, on_event, nullptr);
  DvrDeviceInfo info{};
  const int32_t login = NET_DVR_Login("127.0.0.2", 9999, "admin", "12345", &info, 0);
  if (login <= 0) {
    std::fprintf(stderr, "login failed: %d\n", NET_DVR_GetLastError());
    return 3;
  }
  // Targets of static storage, built after NET_DVR_Init: the exit destroys
  // them (and so unregisters them) before the library's own stop runs,
  // while the views still present pictures.
  static std::vector<std::unique_ptr<MemoryVideoTarget>> targets;
  for (uintptr_t w = 1; w <= 3; ++w) targets.push_back(std::make_unique<MemoryVideoTarget>(0x5500 + w, 88, 72));
  int open = 0;
  for (int32_t channel = 1; channel <= 4; ++channel) {
    const ClientInfo client{channel, 0, 0x5500u + static_cast<uintptr_t>(channel)};
    if (NET_DVR_RealPlay(login, &client, 0, 0, 0) > 0) ++open;
  }
  // One bound for the pictures of all three (time that counts), which the
  // test's limit for the whole run covers with the login's waits
  // (ExitTest.cpp).
  soltest::PatientDeadline pictures(60s);
  for (auto& t : targets) {
    if (!t->wait_for_count(3, std::chrono::duration_cast<std::chrono::milliseconds>(pictures.Left()))) {
      std::fprintf(stderr, "no pictures arrived\n");
      return 4;
    }
  }
  std::printf("live views open: %d\n", open);
  std::fflush(stdout);
  if (std::strcmp(how, "exit") == 0) std::exit(0);
  if (std::strcmp(how, "callback") == 0) {
    g_exit_in_callback.store(true);  // the recorder's next status ends the process
    for (;;) std::this_thread::sleep_for(1s);
  }
  if (std::strcmp(how, "thread") == 0) {
    std::thread([] { std::exit(0); }).detach();
    for (;;) std::this_thread::sleep_for(1s);
  }
  return 0;
}
