// What the user interface is shown of an open project: the state snapshot,
// the portfolio of generated timetables (batches, timetables, placed
// sessions, generation contexts), and the stored statistics and quality
// objects of a solver solution. Written only, never read back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/record.h"
#include "core/json/value.h"
#include "core/records/availability.h"
#include "core/records/grid.h"
#include "core/records/planning.h"
#include "core/records/preferences.h"
#include "core/records/project.h"
#include "core/records/resources.h"
#include "core/records/setup.h"

namespace vestrano {

// The two texts of this enumeration stand in three places that must agree:
// session_source_from_text, session_source_text and the EnumTraits table below. Both functions
// test for one value and let everything else fall to solver, so a third enumerator without its own
// case in each would be written as "solver" and read back as Solver.
enum class SessionSource { Solver, Manual };
// Unknown texts do not survive a round trip: "Fork" with a capital reads as Solver, and
// schedule_source_text then gives "solver".
enum class ScheduleSource { Solver, Fork };

// Stored source texts: exactly "manual" (resp. "fork") gives that value, every
// other text, other letter case included, gives solver.
SessionSource session_source_from_text(std::string_view text);
ScheduleSource schedule_source_from_text(std::string_view text);
// The view points at a string literal, so a caller may keep it for as long as the program runs.
std::string_view session_source_text(SessionSource s);
std::string_view schedule_source_text(ScheduleSource s);

// Equality is memberwise, and `supports` is compared element by element in order: {"a","b"} and
// {"b","a"} make two otherwise equal sessions unequal.
struct ScheduleSession {
  std::string id;
  std::string activity_id;
  std::string day_id;
  std::string period_id;
  // No room and a room with an empty id are different states, and equality keeps them apart.
  std::optional<std::string> room_id;
  bool locked = false;
  SessionSource source = SessionSource::Solver;
  std::vector<std::string> supports;
  bool operator==(const ScheduleSession&) const = default;
};

// Nothing in the type ties the context members together. A default-constructed batch has no
// context_id and yet says context_is_current, so code that fills the record has to set the flag as
// well as the id.
struct BatchSummary {
  std::string id;
  std::string created_at;
  std::optional<std::string> label;
  // A free JSON value inside an optional has two ways of being empty: no value at all, or a value
  // that holds JSON null. Equality treats them as different.
  std::optional<json::Value> params;
  std::optional<std::string> context_id;
  std::optional<std::string> context_label;
  bool context_is_current = true;
  std::optional<std::string> setup_hash;
  std::optional<std::string> content_hash;
  bool operator==(const BatchSummary&) const = default;
};

// The defaulted comparison needs a working == on every member type. Adding a member without one
// deletes the operator, which shows up only where two summaries are compared.
struct ScheduleSummary {
  std::string id;
  std::string batch_id;
  std::optional<std::string> parent_id;
  ScheduleSource source = ScheduleSource::Solver;
  std::optional<std::string> label;
  bool favorite = false;
  std::optional<std::string> status;
  // Being a double, a NaN here makes a summary unequal even to its own copy; two absent values
  // compare equal.
  std::optional<double> objective_value;
  // This and the next two are free JSON values, not typed records. quality_map_to_json and
  // engine_statistics_to_json return the value type that `quality` and `statistics` hold.
  std::optional<json::Value> quality;
  std::optional<json::Value> statistics;
  std::optional<json::Value> violations;
  std::string created_at;
  bool operator==(const ScheduleSummary&) const = default;
};

// Grid, setup and problem are held by value, so a context keeps what was put into it and does not
// follow later changes to the objects it was filled from.
struct GenerationContext {
  std::string id;
  std::string created_at;
  std::string label;
  int64_t context_version_at_capture = 0;
  GridSnapshot grid;
  SetupSnapshot setup;
  json::Value problem;
  std::string setup_hash;
  std::string content_hash;
  // Each of the five fingerprints is optional on its own, so code that compares contexts must
  // allow for some being present and others absent.
  std::optional<std::string> fingerprint_unavailability;
  std::optional<std::string> fingerprint_preferences;
  std::optional<std::string> fingerprint_rules;
  std::optional<std::string> fingerprint_entities;
  std::optional<std::string> fingerprint_locks;
  bool operator==(const GenerationContext&) const = default;
};

struct ScheduleViewResult {
  std::vector<ScheduleSession> sessions;
  std::optional<GenerationContext> context;  // left out of the reply when absent
  bool operator==(const ScheduleViewResult&) const = default;
};

// The reply of get_state. The two members that are not plain reads
// (`active_context`, `active_schedule_editable`) are decided by the
// generation-context service and handed in as values.
struct StateSnapshot {
  // Every part is held by value: the snapshot stays valid after its sources are gone, and copying
  // it copies all the lists.
  Project project;
  std::vector<Day> days;
  std::vector<Period> periods;
  std::vector<TemplateSlot> template_slots;
  std::vector<Teacher> teachers;
  std::vector<Group> groups;
  std::vector<Room> rooms;
  std::vector<Subject> subjects;
  std::vector<Activity> activities;
  std::vector<ActivitySupport> supports;
  std::vector<SessionLock> locks;
  // One set, not a list. If it is never assigned, the snapshot carries the default PreferenceSet
  // rather than an absent one.
  PreferenceSet preferences;
  std::vector<Unavailability> unavailabilities;
  std::vector<Rule> rules;
  std::vector<ScheduleSession> sessions;
  std::vector<BatchSummary> batches;
  std::vector<ScheduleSummary> schedules;
  std::optional<GenerationContext> active_context;  // left out of the reply when absent
  // Starts as true, so a snapshot built without the service's decision reports the timetable as
  // editable.
  bool active_schedule_editable = true;
  bool operator==(const StateSnapshot&) const = default;
};

// These writers pass the record to json::encode and add nothing of their own, so a change to the
// JSON form belongs in the RecordTraits tables below.
void serialize_state_snapshot(std::string& out, const StateSnapshot& s);
void serialize_schedule_session(std::string& out, const ScheduleSession& s);
void serialize_batch_summary(std::string& out, const BatchSummary& b);
void serialize_schedule_summary(std::string& out, const ScheduleSummary& s);
void serialize_generation_context(std::string& out, const GenerationContext& c);
void serialize_schedule_view_result(std::string& out, const ScheduleViewResult& v);

// The stored statistics object of a solver solution: four integer members,
// written (as a free value) in key order num_booleans, num_constraints, seed,
// wall_time_ms. Takes any record with those four members.
template <class Statistics>
json::Value engine_statistics_to_json(const Statistics& s) {
  // The order of the insertions differs from the written key order on purpose of neither side: the
  // object, not this sequence, decides the order.
  json::Object o;
  // The casts bring whatever integer types the record uses to the one type handed to json::Value.
  // A fractional member would lose its fraction here, 12.9 becoming 12.
  o.emplace("wall_time_ms", json::Value(static_cast<long long>(s.wall_time_ms)));
  o.emplace("num_booleans", json::Value(static_cast<long long>(s.num_booleans)));
  o.emplace("num_constraints", json::Value(static_cast<long long>(s.num_constraints)));
  o.emplace("seed", json::Value(static_cast<long long>(s.seed)));
  return json::Value(std::move(o));
}

// One entry of the stored quality object: {"count":N}.
template <class QualityCountT>
json::Value quality_count_to_json(const QualityCountT& q) {
  json::Object o;
  o.emplace("count", json::Value(static_cast<long long>(q.count)));
  return json::Value(std::move(o));
}

// The stored quality object: one member per measure name, each {"count":N};
// an empty map gives {}. Takes any map-like of name -> record with `count`.
template <class QualityMap>
json::Value quality_map_to_json(const QualityMap& map) {
  json::Object o;
  // The explicit std::string lets the map's key be any type a string can be built from. If two
  // keys convert to the same text, the later entry replaces the earlier. For example gaps -> count
  // 3 becomes {"gaps":{"count":3}}.
  for (const auto& [name, q] : map) o.insert_or_assign(std::string(name), quality_count_to_json(q));
  return json::Value(std::move(o));
}

}  // namespace vestrano

namespace vestrano::json {

template <>
struct EnumTraits<SessionSource> {
  static constexpr std::string_view name = "SessionSource";
  // The array length is written by hand. A third entry without raising the 2 fails to compile, but
  // raising it without adding an entry leaves a spare {Solver, empty name} pair that compiles.
  static constexpr std::array<std::pair<SessionSource, std::string_view>, 2> items{
      {{SessionSource::Solver, "solver"}, {SessionSource::Manual, "manual"}}};
};

template <>
struct EnumTraits<ScheduleSource> {
  static constexpr std::string_view name = "ScheduleSource";
  static constexpr std::array<std::pair<ScheduleSource, std::string_view>, 2> items{
      {{ScheduleSource::Solver, "solver"}, {ScheduleSource::Fork, "fork"}}};
};

template <>
struct RecordTraits<ScheduleSession> {
  static constexpr std::string_view name = "ScheduleSession";
  // The table is built on the first call, once even if several threads arrive together, and each
  // caller gets a reference to that same object. The return type is deduced, so the body has to
  // stay visible to the code that uses it.
  static const auto& fields() {
    using S = ScheduleSession;
    static const auto table =
        std::make_tuple(field("id", &S::id), field("activity_id", &S::activity_id), field("day_id", &S::day_id),
                        field("period_id", &S::period_id), optional("room_id", &S::room_id),
                        field("locked", &S::locked), field("source", &S::source), field("supports", &S::supports));
    return table;
  }
};

template <>
struct RecordTraits<BatchSummary> {
  static constexpr std::string_view name = "BatchSummary";
  static const auto& fields() {
    using B = BatchSummary;
    // The key texts are independent of the member names: renaming a C++ member leaves the JSON
    // unchanged, and renaming a key here changes what the user interface receives.
    static const auto table = std::make_tuple(
        field("id", &B::id), field("created_at", &B::created_at), optional("label", &B::label),
        optional("params", &B::params), optional("context_id", &B::context_id),
        optional("context_label", &B::context_label), field("context_is_current", &B::context_is_current),
        optional("setup_hash", &B::setup_hash), optional("content_hash", &B::content_hash));
    return table;
  }
};

template <>
struct RecordTraits<ScheduleSummary> {
  static constexpr std::string_view name = "ScheduleSummary";
  static const auto& fields() {
    using S = ScheduleSummary;
    // The comparison operator picks up a new struct member by itself, but this table does not. A
    // member left out here compiles and is simply not described to the JSON code.
    static const auto table =
        std::make_tuple(field("id", &S::id), field("batch_id", &S::batch_id), optional("parent_id", &S::parent_id),
                        field("source", &S::source), optional("label", &S::label), field("favorite", &S::favorite),
                        optional("status", &S::status), optional("objective_value", &S::objective_value),
                        optional("quality", &S::quality), optional("statistics", &S::statistics),
                        optional("violations", &S::violations), field("created_at", &S::created_at));
    return table;
  }
};

template <>
struct RecordTraits<GenerationContext> {
  static constexpr std::string_view name = "GenerationContext";
  static const auto& fields() {
    using C = GenerationContext;
    // `grid` and `setup` are records themselves, so their own tables come into play when a context
    // is written; `problem` is already a JSON value.
    static const auto table = std::make_tuple(
        field("id", &C::id), field("created_at", &C::created_at), field("label", &C::label),
        field("context_version_at_capture", &C::context_version_at_capture), field("grid", &C::grid),
        field("setup", &C::setup), field("problem", &C::problem), field("setup_hash", &C::setup_hash),
        field("content_hash", &C::content_hash), optional("fingerprint_unavailability", &C::fingerprint_unavailability),
        optional("fingerprint_preferences", &C::fingerprint_preferences),
        optional("fingerprint_rules", &C::fingerprint_rules),
        optional("fingerprint_entities", &C::fingerprint_entities),
        optional("fingerprint_locks", &C::fingerprint_locks));
    return table;
  }
};

template <>
struct RecordTraits<ScheduleViewResult> {
  static constexpr std::string_view name = "ScheduleViewResult";
  static const auto& fields() {
    using V = ScheduleViewResult;
    // `omitted`, where other absent members use `optional`, is what gives the left-out behaviour
    // noted on the struct.
    static const auto table = std::make_tuple(field("sessions", &V::sessions), omitted("context", &V::context));
    return table;
  }
};

template <>
struct RecordTraits<StateSnapshot> {
  static constexpr std::string_view name = "StateSnapshot";
  static const auto& fields() {
    using S = StateSnapshot;
    // Each list is described by one entry, and its element type brings its own table. Those tables
    // come from the included record headers, except for the sessions, batches and schedules
    // defined above.
    static const auto table = std::make_tuple(
        field("project", &S::project), field("days", &S::days), field("periods", &S::periods),
        field("template_slots", &S::template_slots), field("teachers", &S::teachers), field("groups", &S::groups),
        field("rooms", &S::rooms), field("subjects", &S::subjects), field("activities", &S::activities),
        field("supports", &S::supports), field("locks", &S::locks), field("preferences", &S::preferences),
        field("unavailabilities", &S::unavailabilities), field("rules", &S::rules), field("sessions", &S::sessions),
        field("batches", &S::batches), field("schedules", &S::schedules), omitted("active_context", &S::active_context),
        field("active_schedule_editable", &S::active_schedule_editable));
    return table;
  }
};

}  // namespace vestrano::json
