// Where the back end's events go: the shell forwards them to the web view,
// the test host to its HTTP bridge, tests record them. Emitting never fails
// from the caller's side; a sink that cannot deliver drops the event.
#pragma once

#include <string_view>

#include "core/json/value.h"

namespace vestrano::events {

// Told to the front end after each streamed timetable is stored, with the
// payload true, so that it reads the state again.
inline constexpr std::string_view kPortfolioChanged = "vestrano://portfolio-changed";

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends one event to every listener. May be called from any thread.
  virtual void emit(std::string_view name, const json::Value& payload) = 0;
};

// A sink that drops everything, for callers without listeners.
class NullEventSink final : public EventSink {
 public:
  void emit(std::string_view, const json::Value&) override {}
};

}  // namespace vestrano::events
