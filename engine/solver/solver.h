// The stand-in solver's search: answers one "solve" or one "repair" request
// with real timetables. The line loop of the stand-in calls these from a
// worker thread per request; they never touch standard input or output.
#pragma once

#include <atomic>
#include <functional>

#include "core/json/value.h"

namespace vestrano::engine {

// Receives one whole progress message (the object written as one line).
using ProgressSink = std::function<void(const json::Value& message)>;

// `request` is the whole request object as read from the line ("id", "op",
// "problem", ...). Returns the whole final reply object (carrying the same
// "id"). Progress messages go through `emit` before the reply. `stop` turns
// true when the process is shutting down; the search then ends early.
json::Value solve_request(const json::Value& request, const ProgressSink& emit,
                          const std::atomic<bool>& stop);
json::Value repair_request(const json::Value& request, const ProgressSink& emit,
                           const std::atomic<bool>& stop);

}  // namespace vestrano::engine
