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
