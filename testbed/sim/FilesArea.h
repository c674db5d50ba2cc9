// The recorder's files: the system commands (type 0x0A) with which the
// library restarts the recorder's file server, and the request that prepares
// a record file for fetching (type 0x0F). Both are recorded.
//
// System command: the text in bytes 6-261 (up to its first zero); answered
// with 263 bytes (type 0x800A, length field 257): the text echoed in bytes
// 6-261 and the status at byte 262 (0: done; 1 when the reply is set to
// refuse; no answer when it is set to silence). A command that stops or
// starts the file server ("... samba.sh stop" / "... samba.sh start") also
// goes to the file-server hook, which runs on the area's own thread, one
// command after the other, so that a test can stop and start a real file
// server without holding up the recorder.
//
// Prepare request: the file name in bytes 6-261 (up to its first zero) and
// twelve time bytes from 262; answered with 7 bytes (type 0x800F, length
// field 1, byte 6 the status: 0 ready, 1 refused), or not at all.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testbed/sim/SimCore.h"

namespace soltest::sim {

class FilesArea {
 public:
  explicit FilesArea(SimCore& core);

  void set_file_server_hook(std::function<void(bool start)> hook);
  void set_prepare_answer(std::optional<uint8_t> status);
  std::vector<std::string> system_commands() const;
  std::vector<PrepareRequest> prepare_requests() const;
  void clear_locked();  // hold the core's lock

 private:
  void on_system_command(const Session& session, const Bytes& bytes);
  void on_prepare(const Session& session, const Bytes& bytes);
  void run_hooks();

  SimCore& core_;
  // Guarded by the core's lock.
  std::vector<std::string> commands_;
  std::vector<PrepareRequest> prepares_;
  std::optional<uint8_t> prepare_status_ = 0;
  std::function<void(bool)> hook_;
  std::deque<bool> hook_calls_;  // pending: true start, false stop
};

}  // namespace soltest::sim
