// Closing the back end, in the one order both hosts (the window and the test
// host) follow: first end what runs on the solver, then wait for the calls.
#pragma once

#include <functional>

#include "app/state/app_state.h"

namespace vestrano::state {

// 1. Cancels the running generation or repair, if any, and stops the solver
//    for good (no solver is started after this), so every call that waits on
//    the solver answers at once ("engine_cancelled" for a cancelled job).
// 2. Calls `stop_and_wait_for_calls`: the host stops taking calls and waits
//    for the ones in flight, which no longer wait on the solver.
// 3. Stops the solver once more, in case a call started one in between.
// Runs on any thread that may wait, never inside a call.
void shut_down_back_end(const AppState& state, const std::function<void()>& stop_and_wait_for_calls);

}  // namespace vestrano::state
