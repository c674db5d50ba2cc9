// Process-wide state of the device library: settings, last error and the
// start and stop of its layers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "solbrin/NetDvr.h"

namespace sol {

// The last error: one process-wide int, written only by failures, with
// the codes NET_DVR_ERR_* of the public header.
void set_last_error(int32_t code);
int32_t last_error();
// How many times the calling thread has set the last error: compared before
// and after a call, it tells whether the call (on this thread) set one.
uint64_t last_errors_set_here();

// While one lives, set_last_error does nothing on its thread. For the
// library's own threads that run operations no caller asked for (the file
// share thread's commands to its recorder): their failures must not replace
// a caller's last error.
class LastErrorMute {
 public:
  LastErrorMute();
  ~LastErrorMute();
  LastErrorMute(const LastErrorMute&) = delete;
  LastErrorMute& operator=(const LastErrorMute&) = delete;
};

// The FTP mode: when set, record headers are read from the recorder's FTP
// service and a login probes it (sdk/record/aviinfo.h, sdk/device/DvrShare.h);
// else the file share is used. It starts clear and the library only ever
// clears it (a direct login whose probe reaches the FTP service); nothing
// in the library sets it. set_ftp_mode exists for the tests of those
// branches.
bool ftp_mode();
void clear_ftp_mode();
void set_ftp_mode(bool on);

bool started();
uint16_t sdk_port();
uint32_t login_tries();
int32_t reconnect_flag();
ExceptionCallback exception_callback();

// One layer of the library, started by NET_DVR_Init in table order and
// stopped in the reverse order by NET_DVR_Cleanup (or when a later layer
// fails to start).
struct LayerStep {
  const char* name;
  bool (*start)();
  void (*stop)();
};

// The table of layers, in start order.
const std::vector<LayerStep>& layer_steps();

// Starts a table of layers in order; when one fails, stops the ones that
// started, in reverse order, so that a retry starts from nothing.
class LayerStack {
 public:
  bool start(const std::vector<LayerStep>& steps);
  void stop();
  size_t running() const { return up_; }

 private:
  const std::vector<LayerStep>* steps_ = nullptr;
  size_t up_ = 0;
};

}  // namespace sol
