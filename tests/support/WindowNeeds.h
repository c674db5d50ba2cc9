// What a window test needs before it starts: its X display, with the
// toolkit started on it, and, where the test drives or reads the screen,
// XTest input and screen reads. A window test that lacks them fails and
// says why. Only a developer who runs a test program by hand without X may
// have such tests skipped instead, with SOL_WINDOW_TESTS_MAY_SKIP=1; the
// suite never sets it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport {

inline bool WindowTestsMaySkip() {
  const char* v = std::getenv("SOL_WINDOW_TESTS_MAY_SKIP");
  return v != nullptr && std::string(v) == "1";
}

// Why a window test cannot run: the display it was given and what failed.
inline std::string WindowsMissing(const char* what) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    return "DISPLAY is not set: window tests run under scripts/with-xvfb.sh";
  }
  return std::string("X display \"") + display + "\": " + what;
}

}  // namespace testsupport

// Fails the test (or, with SOL_WINDOW_TESTS_MAY_SKIP=1, skips it) unless ok.
#define SOL_NEED_X(ok, what)                                                            \
  do {                                                                                  \
    if (!(ok)) {                                                                        \
      if (::testsupport::WindowTestsMaySkip()) GTEST_SKIP() << ::testsupport::WindowsMissing(what); \
      FAIL() << ::testsupport::WindowsMissing(what);                                   \
    }                                                                                   \
  } while (0)
