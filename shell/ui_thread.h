// Getting work onto the UI thread: GTK and WebKit are touched only there, so
// workers hand their replies and events over through the default main context.
#pragma once

#include <functional>

namespace vestrano::shell {

// Runs `work` on the UI thread: at once when called there, otherwise as soon
// as the loop gets to it. Work queued after the loop has ended never runs.
void post_to_ui(std::function<void()> work);

}  // namespace vestrano::shell
