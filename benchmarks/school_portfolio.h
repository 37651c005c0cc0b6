// The large school's portfolio shared by the state benchmarks: 3 batches of 5
// timetables of 1,200 placed sessions each, the active one with a captured
// generation context, and a host that starts no solver. Header-only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/dispatcher.h"
#include "core/db/sqlite.h"
#include "core/json/value.h"
#include "core/repository/context/capture.h"
#include "core/repository/schedule/portfolio.h"
#include "large_school.h"

namespace vestrano::bench {

// The benchmark starts no solver: its resource folder holds nothing.
class NoSolverHost : public resident::EngineHost {
 public:
  Expected<std::filesystem::path, std::string> resolve_resource(const std::filesystem::path&) const override {
    return unexpected(std::string("sin solver en la medida"));
  }
  void diagnostic_line(std::string_view) const override {}
};

inline void must(bool ok) {
  if (!ok) std::abort();
}

// Three batches of five timetables; the first timetable of the last batch,
// which carries a captured context, is the active one.
inline void add_portfolio(const db::Connection& conn) {
  auto prepared = context::prepare_generation(conn, SolveOptions{});
  must(prepared.has_value());
  std::vector<ScheduleSession> sessions;
  for (int i = 0; i < 1200; ++i) {
    ScheduleSession s;
    s.activity_id = numbered("act", i % 1500);
    s.day_id = numbered("d", i % 5);
    s.period_id = numbered("p", i % 8);
    s.room_id = numbered("room", i % 60);
    sessions.push_back(s);
  }
  std::string active;
  for (int b = 0; b < 3; ++b) {
    auto batch = schedule::create_batch(conn, std::string("Generación"), json::Value::object(),
                                        b == 2 ? std::optional<std::string>(prepared->context_id) : std::nullopt);
    must(batch.has_value());
    for (int t = 0; t < 5; ++t) {
      auto id = schedule::insert_schedule(conn, *batch, std::nullopt, false, "Horario " + std::to_string(t + 1),
                                          std::string("FEASIBLE"), 12.0, json::Value::object(),
                                          json::Value::object(), sessions);
      must(id.has_value());
      if (active.empty() && b == 2) active = *id;
    }
  }
  must(schedule::set_active_schedule(conn, active).has_value());
}

}  // namespace vestrano::bench
