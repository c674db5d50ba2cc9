// The library frame: start and stop, settings and the last error.
#include "sdk/frame/SdkState.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/DebugLog.h"
#include "sdk/util/Thread.h"
#include "generated/sol_build_date.h"  // SOL_BUILD_DATE, written by the build

namespace sol {
namespace {

std::atomic<int32_t> g_started{0};
std::atomic<int32_t> g_port{9999};
std::atomic<uint32_t> g_login_tries{3};
std::atomic<int32_t> g_reconnect{1};
std::atomic<ExceptionCallback> g_callback{nullptr};
std::atomic<int32_t> g_last_error{0};

// Serialises NET_DVR_Init and NET_DVR_Cleanup.
std::mutex& lifecycle_lock() {
  static std::mutex m;
  return m;
}

LayerStack g_layers;  // guarded by lifecycle_lock()

// The stop at process exit, for hosts that end without NET_DVR_Cleanup (the
// client never calls it). Registered with atexit by the first start, so it
// runs before the destructors of every static object the host had built by
// then. It stops the layers as NET_DVR_Cleanup does, after clearing the
// callback, so that no thread of the library runs and no callback reaches
// the host while the rest of the process is torn down. When exit() is
// called on one of the library's own threads (from a callback), that
// thread cannot wait for itself or its peers: nothing is stopped, and the
// threads end with the process. Either way they never meet freed memory of
// the library, whose state is never destroyed (util/Immortal.h).
void stop_at_exit() {
  if (on_library_thread()) return;
  g_callback.store(nullptr);
  std::lock_guard<std::mutex> guard(lifecycle_lock());
  if (!g_started.load()) return;
  g_layers.stop();
  g_started.store(0);
}

void register_stop_at_exit() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (std::atexit(stop_at_exit) != 0) plat::debug_log("NET_DVR_Init: the stop at process exit cannot be registered\n");
  });
}

}  // namespace

bool LayerStack::start(const std::vector<LayerStep>& steps) {
  stop();
  steps_ = &steps;
  while (up_ < steps.size()) {
    const LayerStep& step = steps[up_];
    if (step.start && !step.start()) {
      plat::debug_log("NET_DVR_Init: layer '%s' failed to start\n", step.name);
      PLAT_INTERNAL_ERROR();
      stop();
      return false;
    }
    ++up_;
  }
  return true;
}

void LayerStack::stop() {
  while (up_ > 0) {
    const LayerStep& step = (*steps_)[--up_];
    if (step.stop) step.stop();
  }
}

namespace {
thread_local uint64_t t_errors_set = 0;
thread_local int t_errors_muted = 0;
std::atomic<bool> g_ftp_mode{false};
}  // namespace

LastErrorMute::LastErrorMute() { ++t_errors_muted; }
LastErrorMute::~LastErrorMute() { --t_errors_muted; }

bool ftp_mode() { return g_ftp_mode.load(); }
void clear_ftp_mode() { g_ftp_mode.store(false); }
void set_ftp_mode(bool on) { g_ftp_mode.store(on); }

void set_last_error(int32_t code) {
  if (t_errors_muted > 0) return;
  ++t_errors_set;
  g_last_error.store(code, std::memory_order_relaxed);
}
uint64_t last_errors_set_here() { return t_errors_set; }
int32_t last_error() { return g_last_error.load(std::memory_order_relaxed); }
bool started() { return g_started.load() != 0; }
uint16_t sdk_port() { return static_cast<uint16_t>(g_port.load()); }
uint32_t login_tries() { return g_login_tries.load(); }
int32_t reconnect_flag() { return g_reconnect.load(); }
ExceptionCallback exception_callback() { return g_callback.load(); }

}  // namespace sol

using namespace sol;

extern "C" {

int32_t NET_DVR_Init(void) {
  plat::debug_log("NET_DVR_Init\n");
  std::lock_guard<std::mutex> guard(lifecycle_lock());
  if (g_started.load()) return 1;
  g_login_tries.store(3);
  g_reconnect.store(1);
  g_callback.store(nullptr);
  if (!g_layers.start(layer_steps())) return 0;
  g_started.store(1);
  register_stop_at_exit();
  return 1;
}

int32_t NET_DVR_Cleanup(void) {
  plat::debug_log("NET_DVR_Cleanup\n");
  std::lock_guard<std::mutex> guard(lifecycle_lock());
  if (!g_started.load()) return 0;
  g_layers.stop();
  g_started.store(0);
  return 1;
}

const char* NET_DVR_Get_VersionNumber(void) {
  static char text[64];
  static std::once_flag once;
  std::call_once(once, [] { std::snprintf(text, sizeof text, "NET_DVR_SDK_%s", SOL_BUILD_DATE); });
  return text;
}

int32_t NET_DVR_SetDVRMessageCallBack(int32_t, int32_t) { return 0; }

int32_t NET_DVR_SetExceptionCallBack_V30(int32_t, int32_t, ExceptionCallback callback, void*) {
  g_callback.store(callback);
  return 1;
}

int32_t NET_DVR_SetPortNumber(int32_t port) {
  g_port.store(port & 0xFFFF);
  return 1;
}

int32_t NET_DVR_GetLastError(void) { return last_error(); }

int32_t NET_DVR_SetConnectTime(uint32_t, uint32_t tries) {
  if (tries <= 3) return 0;
  g_login_tries.store(tries);
  return 1;
}

int32_t NET_DVR_SetReconnect(uint32_t, int32_t flag) {
  g_reconnect.store(flag);
  return 1;
}

const char* NET_DVR_GetErrorMsg(const int32_t* code) {
  static const char* const kNotFound = "no error message found";
  // Codes 1 to NET_DVR_ERR_LAST have no text of their own.
  static const char* const kTexts[NET_DVR_ERR_LAST + 1] = {"no error"};
  if (code == nullptr) {
    PLAT_INTERNAL_ERROR();
    return kNotFound;
  }
  if (*code < 0 || *code > NET_DVR_ERR_LAST) return kNotFound;
  return kTexts[*code];
}

}  // extern "C"
