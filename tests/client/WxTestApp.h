// wx for the window tests: one application object for the test program,
// started by a gtest environment when a display exists (the tests run under
// scripts/with-xvfb.sh). A failed wx assertion fails the running test
// instead of showing a dialog.
#pragma once

#include <chrono>
#include <functional>

// True when wx started (skip window tests otherwise).
bool WxReady();

// Runs the event loop until the condition holds or the time is up; the
// condition's last answer.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Runs the event loop for a while.
void PumpFor(std::chrono::milliseconds time);
