// The quiet timer of the client's long-running ticks on the toolkit's main
// loop, ended from inside its own tick: stopped, destroyed, or started
// again and then stopped. After such a tick none follows, and nothing
// touches a timer that is gone (the suite runs under AddressSanitizer).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "client/WxTestApp.h"
#include "client/shell/QuietTimer.h"

namespace {

TEST(QuietTimerInItsTick, AStopOrADestructionInsideTheTickEndsTheTicks) {
  SOL_NEED_WX();
  struct Case {
    const char* name;
    std::function<void(std::unique_ptr<QuietTimer>&)> in_tick;
  };
  const Case cases[] = {
      {"stopped", [](std::unique_ptr<QuietTimer>& timer) { timer->Stop(); }},
      {"destroyed", [](std::unique_ptr<QuietTimer>& timer) { timer.reset(); }},
      {"started again, then stopped",
       [](std::unique_ptr<QuietTimer>& timer) {
         timer->Start(1);
         timer->Stop();
       }},
      {"started again, then destroyed",
       [](std::unique_ptr<QuietTimer>& timer) {
         timer->Start(1);
         timer.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int ticks = 0;
    std::unique_ptr<QuietTimer> timer;
    timer = std::make_unique<QuietTimer>([&] {
      ++ticks;
      c.in_tick(timer);
    });
    timer->Start(1);
    ASSERT_TRUE(PumpUntil([&] { return ticks > 0; }));
    if (timer != nullptr) {
      EXPECT_FALSE(timer->IsRunning());
    }
    // A timer of the same period ticks a few times meanwhile: one that
    // went on would have ticked again by then.
    int control_ticks = 0;
    QuietTimer control([&] { ++control_ticks; });
    control.Start(1);
    ASSERT_TRUE(PumpUntil([&] { return control_ticks >= 5; }));
    EXPECT_EQ(ticks, 1);
  }
}

}  // namespace
