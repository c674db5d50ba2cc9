#include "client/shell/QuietTimer.h"

#include <glib.h>

struct QuietTimer::State {
  std::function<void()> tick;
  unsigned source = 0;   // the main loop's source, 0 while stopped
  unsigned ticking = 0;  // the source whose tick runs now (it ends when the tick returns)
};

QuietTimer::QuietTimer(std::function<void()> tick) : state_(std::make_shared<State>()) {
  state_->tick = std::move(tick);
}

bool QuietTimer::IsRunning() const { return state_->source != 0; }

void QuietTimer::Start(int period_ms) {
  Stop();
  using StateRef = std::shared_ptr<State>;
  // The source holds the state until it ends, also when the timer went first.
  state_->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(period_ms > 0 ? period_ms : 1),
      [](gpointer data) -> gboolean {
        const StateRef state = *static_cast<StateRef*>(data);  // alive until the tick has returned
        const unsigned source = g_source_get_id(g_main_current_source());
        const unsigned outer = state->ticking;
        state->ticking = source;
        state->tick();
        state->ticking = outer;
        // Stopped, started again or destroyed during the tick: this source ends.
        return state->source == source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      new StateRef(state_), [](gpointer data) { delete static_cast<StateRef*>(data); });
}

void QuietTimer::Stop() {
  // A source stopped from its own tick ends when the tick returns.
  if (state_->source != 0 && state_->source != state_->ticking) g_source_remove(state_->source);
  state_->source = 0;
}
