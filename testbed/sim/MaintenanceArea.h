// Maintenance: the configuration export (type 0x0B) and import (0x0C), the
// firmware install (0x0D), the disk format (0x14) and log entries (0x15),
// on the recorder's disk: the folder its share serves (the core's share
// folder).
//
//   0x0B  writes the configuration store as "qo_config.xml" (its text form,
//         testbed/ConfigStore.h) onto the disk
//   0x0C  reads "qo_config.xml" from the disk into the store; refused when
//         it is missing or cannot be read as a whole
//   0x0D  takes "update.tar" from the disk as the installed firmware
//         (installed_firmware()); refused when it is missing
//   0x14  formats the disk whose number (u16 at 6) is below the device
//         information's disk count: empties the folder; else refused
// Each is 6 bytes (the format 8) and answered with 7 bytes: type | 0x8000,
// length field 1, byte 6 the status (0 done, 1 refused).
//   0x15  the log text at 6-261 and the kind at 262-277: kept
//         (log_entries()) and added to the disk's "dvr.log" as the line
//         "<kind>@YYYY/MM/DD_hh:mm:ss text" (the host's time, UTC) with CR
//         LF; answered with 279 bytes: the texts echoed, the status at 278
// Without a disk the export, the format and log entries are answered and
// touch no file, and an import or install is refused. A reply set to
// refuse (set_reply, by type) refuses without acting; silence ignores the
// command; a delay holds the answer back (the action is taken at once).
#pragma once

#include <string>
#include <vector>

#include "testbed/sim/SimCore.h"

namespace soltest::sim {

class MaintenanceArea {
 public:
  explicit MaintenanceArea(SimCore& core);

  std::vector<Bytes> installed_firmware() const;
  std::vector<uint16_t> formatted_disks() const;
  std::vector<LogEntry> log_entries() const;
  void clear_locked();  // hold the core's lock

 private:
  void on_command(const Session& session, const Bytes& bytes);
  void on_add_log(const Session& session, const Bytes& bytes);
  // Acts on a command: whether it was done.
  bool act(uint16_t type, const Bytes& bytes, const std::string& disk);

  SimCore& core_;
  // Guarded by the core's lock.
  std::vector<Bytes> firmware_;
  std::vector<uint16_t> formats_;
  std::vector<LogEntry> log_;
};

}  // namespace soltest::sim
