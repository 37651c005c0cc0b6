// The back end's shutdown order: cancel and stop the solver, then wait for calls.
#include "app/state/shutdown.h"

#include "app/generation/generation_state.h"
#include "app/resident/engine.h"

namespace vestrano::state {

void shut_down_back_end(const AppState& state, const std::function<void()>& stop_and_wait_for_calls) {
  // The cancel mark comes first, so that a run which sees its solver go
  // knows it was cancelled; then no solver is started any more, and the one
  // a run may have started in between is stopped with the rest.
  generation::cancel_running_job(*state.generation, state.engine);
  resident::close_engine(state.engine);
  if (stop_and_wait_for_calls) stop_and_wait_for_calls();
  resident::stop_engine(state.engine);
}

}  // namespace vestrano::state
