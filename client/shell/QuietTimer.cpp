#include "client/shell/QuietTimer.h"

#include <glib.h>

void QuietTimer::Start(int period_ms) {
  Stop();
  source_ = g_timeout_add(static_cast<guint>(period_ms > 0 ? period_ms : 1), &QuietTimer::OnTick, this);
}

void QuietTimer::Stop() {
  // A source stopped from its own tick ends when the tick returns.
  if (source_ != 0 && !ticking_) g_source_remove(source_);
  source_ = 0;
}

int QuietTimer::OnTick(void* self) {
  auto* timer = static_cast<QuietTimer*>(self);
  const unsigned source = timer->source_;
  timer->ticking_ = true;
  timer->tick_();
  timer->ticking_ = false;
  // Stopped or started again during the tick: this source ends.
  return timer->source_ == source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}
