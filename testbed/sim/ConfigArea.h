// Configuration records: reads (type 8) and writes (type 9) answered from
// the core's configuration store (testbed/ConfigStore.h); a write replaces
// the record, so that a later read returns it.
//
// Get (type 8): code at 6-7 (a get code), channel at 8. Answer (type
// 0x8008): the code at 6-7, the channel at 8, the status at 9 (0 done, 1
// refused) and, when done, the record from 10 (length field: record size
// + 4; a refusal is 10 bytes).
// Set (type 9): code at 6-7 (a set code), channel at 8, the record from 9
// (length field - 3 bytes). Answer (type 0x8009, 10 bytes): the code at
// 6-7, the channel at 8, the status at 9.
// A code that names no record (or a set code read, a get code written), a
// channel the record does not have, a record of the wrong size, or a reply
// set to refuse (set_reply, by type and code) gives status 1 and changes
// nothing.
// Live G-sensor readings: while the period is not 0, a timer moves the
// stored G-sensor record's current readings one step of
// ConfigStore::gsensor_motion every period (a write of the record replaces
// them until the next step).
#pragma once

#include "testbed/sim/SimCore.h"

namespace soltest::sim {

class ConfigArea {
 public:
  explicit ConfigArea(SimCore& core);

  // 0: the readings stay as they are.
  void set_gsensor_period(std::chrono::milliseconds period);

 private:
  void on_get(const Session& session, const Bytes& bytes);
  void on_set(const Session& session, const Bytes& bytes);

  SimCore& core_;
  // Guarded by the core's lock.
  std::chrono::milliseconds gsensor_period_{0};
  Clock::time_point gsensor_due_{};
  uint64_t gsensor_step_ = 0;
};

}  // namespace soltest::sim
