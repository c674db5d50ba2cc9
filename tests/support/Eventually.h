// Polls a condition that no one signals until it holds or a time-out
// passes (time that counts, testbed/Patience.h).
#pragma once

#include <chrono>
#include <thread>

#include "testbed/Patience.h"

namespace testsupport {

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  soltest::PatientDeadline deadline(timeout);
  while (!pred()) {
    if (deadline.Passed()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace testsupport
