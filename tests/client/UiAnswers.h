// Whether the user-interface thread answers while an operation waits on a
// peer the test holds (a stopped recorder, a paused share server, a held
// answer or name look-up): told by the order of events, not by how long
// anything took. Once the peer is known to hold the operation's request,
// the thread must answer (the gaps' timer fires, finding the operation in
// flight) a few times, and the operation must still be waiting then, that
// is before the test lets the peer go. A thread that waited on the peer
// itself would answer only once the peer went on, with nothing in flight.
#pragma once

#include <functional>

#include "support/UiGaps.h"
#include "support/WxTestApp.h"

namespace testsupport {

// Runs the event loop until the gaps' timer has counted `ticks` more
// firings, or the operation ended first; true when the firings came and
// the operation is still in flight.
inline bool AnswersWhileHeld(UiGaps& gaps, const std::function<bool()>& in_flight, int ticks = 3) {
  const int from = gaps.Ticks();
  PumpUntil([&] { return gaps.Ticks() >= from + ticks || !in_flight(); });
  return gaps.Ticks() >= from + ticks && in_flight();
}

}  // namespace testsupport
