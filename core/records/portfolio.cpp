// Named writers of the state snapshot and portfolio records, and the readers
// of the stored source texts of timetables and placed sessions.
#include "core/records/portfolio.h"

namespace vestrano {

SessionSource session_source_from_text(std::string_view text) {
  return text == "manual" ? SessionSource::Manual : SessionSource::Solver;
}

ScheduleSource schedule_source_from_text(std::string_view text) {
  return text == "fork" ? ScheduleSource::Fork : ScheduleSource::Solver;
}

std::string_view session_source_text(SessionSource s) { return s == SessionSource::Manual ? "manual" : "solver"; }
std::string_view schedule_source_text(ScheduleSource s) { return s == ScheduleSource::Fork ? "fork" : "solver"; }

void serialize_state_snapshot(std::string& out, const StateSnapshot& s) { json::encode(out, s); }
void serialize_schedule_session(std::string& out, const ScheduleSession& s) { json::encode(out, s); }
void serialize_batch_summary(std::string& out, const BatchSummary& b) { json::encode(out, b); }
void serialize_schedule_summary(std::string& out, const ScheduleSummary& s) { json::encode(out, s); }
void serialize_generation_context(std::string& out, const GenerationContext& c) { json::encode(out, c); }
void serialize_schedule_view_result(std::string& out, const ScheduleViewResult& v) { json::encode(out, v); }

}  // namespace vestrano
