// Replies of the commands that move or repair one session, check the setup,
// import data or describe the program. RepairSessionPlacement is also read
// back: a repair commit sends the previewed placements again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/record.h"
#include "core/records/fields.h"

namespace vestrano {

// The members use short keys, `activity`, `day`, `period` and `room`, where ScheduleSession has
// `activity_id`, `day_id` and so on. The two records describe similar placements but their JSON is
// not interchangeable.
struct RepairSessionPlacement {
  std::string activity;
  std::string day;
  std::string period;
  std::optional<std::string> room;
  std::vector<std::string> supports;
  bool operator==(const RepairSessionPlacement&) const = default;
};

// Both ends of the move are optional, and day and period are separate, so the type allows a move
// with no origin, no destination or only half of either. Check each part before showing it.
struct CascadeMove {
  std::string activity_id;
  std::optional<std::string> activity_label;
  std::optional<std::string> from_day;
  std::optional<std::string> from_period;
  std::optional<std::string> to_day;
  std::optional<std::string> to_period;
  bool operator==(const CascadeMove&) const = default;
};

// `changes` is stored beside the list and not derived from it. Nothing here keeps it equal to
// moves.size(), so code that edits the moves must see to the number itself.
struct RepairCascade {
  int64_t changes = 0;
  std::vector<CascadeMove> moves;
  bool operator==(const RepairCascade&) const = default;
};

// Blockers and warnings are always present as lists, empty when there is nothing to say, whereas
// an absent cascade differs from a cascade with 0 changes and no moves.
struct RelocationReport {
  std::vector<std::string> hard_blockers;
  std::vector<std::string> soft_warnings;
  std::optional<RepairCascade> cascade;  // left out when absent
  bool operator==(const RelocationReport&) const = default;
};

// A default result says nothing was applied and names no timetable, so a path that succeeds must
// set `applied` explicitly.
struct RelocateResult {
  bool applied = false;
  std::optional<std::string> schedule_id;
  RelocationReport report;
  // An optional list has three distinct states: absent, present but empty, and filled. Only the
  // absent one is left out, so assign an empty list only when the reply should carry it.
  std::optional<std::vector<RepairSessionPlacement>> repair_sessions;  // left out when absent
  std::optional<std::string> source_schedule_id;                       // left out when absent
  bool operator==(const RelocateResult&) const = default;
};

struct ValidationIssue {
  // An issue counts as "block" unless the code that creates it says otherwise; a milder one has to
  // set this text.
  std::string severity = "block";
  std::string scope;
  std::string resource_id;
  std::string resource_name;
  std::string message;
  // Whole numbers for `sessions` and `available`, doubles for `hours` and `limit`: a limit of 17.5
  // keeps its half, and comparing `limit` with `sessions` mixes the two types.
  std::optional<int64_t> sessions;  // the four numbers are left out when absent
  std::optional<double> hours;
  std::optional<double> limit;
  std::optional<int64_t> available;
  bool operator==(const ValidationIssue&) const = default;
};

// All counts start at 0, so a kind of data that an import does not touch is reported as 0 and not
// as missing.
struct ImportCounts {
  int64_t days = 0;
  int64_t template_slots = 0;
  int64_t teachers = 0;
  int64_t groups = 0;
  int64_t rooms = 0;
  int64_t subjects = 0;
  int64_t activities = 0;
  bool operator==(const ImportCounts&) const = default;
};

// `warnings` sits beside the counts, so a summary can report imported rows and warnings together;
// neither rules out the other.
struct ImportSummary {
  std::string platform;
  std::optional<std::string> center;
  ImportCounts counts;
  std::vector<std::string> warnings;
  bool operator==(const ImportSummary&) const = default;
};

struct BuiltinExampleInfo {
  std::string id;
  std::string name;
  bool operator==(const BuiltinExampleInfo&) const = default;
};

struct AppConfig {
  std::string api_base_url;
  bool operator==(const AppConfig&) const = default;
};

// Each writer takes the caller's output string by reference and returns nothing, so the text is
// found in `out` after the call.
void serialize_relocate_result(std::string& out, const RelocateResult& r);
void serialize_relocation_report(std::string& out, const RelocationReport& r);
void serialize_repair_cascade(std::string& out, const RepairCascade& c);
void serialize_cascade_move(std::string& out, const CascadeMove& m);
void serialize_repair_session_placement(std::string& out, const RepairSessionPlacement& p);
void serialize_validation_issue(std::string& out, const ValidationIssue& v);
void serialize_import_summary(std::string& out, const ImportSummary& s);
void serialize_import_counts(std::string& out, const ImportCounts& c);
void serialize_builtin_example_info(std::string& out, const BuiltinExampleInfo& b);
void serialize_app_config(std::string& out, const AppConfig& c);

// The only reader among these declarations. It yields a placement or a JsonError, and the caller
// has to look at which one it got before using the placement.
Expected<RepairSessionPlacement, JsonError> repair_session_placement_from_value(const json::Value& v);

namespace records {
// Gives the field table a function to point at for a list default, as records::absent does for
// optional members. It is inline because this header can be included by several source files.
inline std::vector<std::string> empty_string_list() { return {}; }
}  // namespace records

}  // namespace vestrano

namespace vestrano::json {

template <>
struct RecordTraits<RepairSessionPlacement> {
  static constexpr std::string_view name = "RepairSessionPlacement";
  static const auto& fields() {
    using P = RepairSessionPlacement;
    // The only table in this header that names default functions, because this record is also
    // read. `activity`, `day` and `period` have none, while `room` goes with an absent value and
    // `supports` with an empty list.
    static const auto table =
        std::make_tuple(field("activity", &P::activity), field("day", &P::day), field("period", &P::period),
                        optional("room", &P::room, &records::absent<std::string>),
                        field("supports", &P::supports, &records::empty_string_list));
    return table;
  }
};

template <>
struct RecordTraits<CascadeMove> {
  static constexpr std::string_view name = "CascadeMove";
  static const auto& fields() {
    using M = CascadeMove;
    // All five of the optional members use `optional` and not `omitted`, unlike the cascade of a
    // RelocationReport, so the two kinds of absence are declared differently within one reply.
    static const auto table =
        std::make_tuple(field("activity_id", &M::activity_id), optional("activity_label", &M::activity_label),
                        optional("from_day", &M::from_day), optional("from_period", &M::from_period),
                        optional("to_day", &M::to_day), optional("to_period", &M::to_period));
    return table;
  }
};

template <>
struct RecordTraits<RepairCascade> {
  static constexpr std::string_view name = "RepairCascade";
  static const auto& fields() {
    // The entry for `moves` relies on the CascadeMove table above for each element, so a key
    // changed there changes every cascade.
    static const auto table =
        std::make_tuple(field("changes", &RepairCascade::changes), field("moves", &RepairCascade::moves));
    return table;
  }
};

template <>
struct RecordTraits<RelocationReport> {
  static constexpr std::string_view name = "RelocationReport";
  static const auto& fields() {
    using R = RelocationReport;
    // `omitted` carries the promise made on the struct that an absent cascade leaves no key
    // behind.
    static const auto table =
        std::make_tuple(field("hard_blockers", &R::hard_blockers), field("soft_warnings", &R::soft_warnings),
                        omitted("cascade", &R::cascade));
    return table;
  }
};

template <>
struct RecordTraits<RelocateResult> {
  static constexpr std::string_view name = "RelocateResult";
  static const auto& fields() {
    using R = RelocateResult;
    // schedule_id is `optional` while source_schedule_id is `omitted`, so the two ids are not
    // treated alike when absent. Changing one entry to the other kind changes the reply the user
    // interface sees.
    static const auto table = std::make_tuple(
        field("applied", &R::applied), optional("schedule_id", &R::schedule_id), field("report", &R::report),
        omitted("repair_sessions", &R::repair_sessions), omitted("source_schedule_id", &R::source_schedule_id));
    return table;
  }
};

template <>
struct RecordTraits<ValidationIssue> {
  static constexpr std::string_view name = "ValidationIssue";
  static const auto& fields() {
    using V = ValidationIssue;
    // The first five entries are plain fields and so apply to every issue; the four numbers depend
    // on the kind of problem and appear only when set.
    static const auto table = std::make_tuple(
        field("severity", &V::severity), field("scope", &V::scope), field("resource_id", &V::resource_id),
        field("resource_name", &V::resource_name), field("message", &V::message), omitted("sessions", &V::sessions),
        omitted("hours", &V::hours), omitted("limit", &V::limit), omitted("available", &V::available));
    return table;
  }
};

template <>
struct RecordTraits<ImportCounts> {
  static constexpr std::string_view name = "ImportCounts";
  static const auto& fields() {
    using C = ImportCounts;
    // The keys have to follow the struct by hand: a new count added only to ImportCounts would
    // take part in comparison but not in the reply.
    static const auto table =
        std::make_tuple(field("days", &C::days), field("template_slots", &C::template_slots),
                        field("teachers", &C::teachers), field("groups", &C::groups), field("rooms", &C::rooms),
                        field("subjects", &C::subjects), field("activities", &C::activities));
    return table;
  }
};

template <>
struct RecordTraits<ImportSummary> {
  static constexpr std::string_view name = "ImportSummary";
  static const auto& fields() {
    using S = ImportSummary;
    // `counts` is written as a nested record through the ImportCounts table, so its numbers sit
    // one level below `platform` and `warnings`.
    static const auto table = std::make_tuple(field("platform", &S::platform), optional("center", &S::center),
                                              field("counts", &S::counts), field("warnings", &S::warnings));
    return table;
  }
};

template <>
struct RecordTraits<BuiltinExampleInfo> {
  static constexpr std::string_view name = "BuiltinExampleInfo";
  static const auto& fields() {
    static const auto table =
        std::make_tuple(field("id", &BuiltinExampleInfo::id), field("name", &BuiltinExampleInfo::name));
    return table;
  }
};

template <>
struct RecordTraits<AppConfig> {
  static constexpr std::string_view name = "AppConfig";
  static const auto& fields() {
    // A tuple with a single entry is still needed, since the JSON code expects every record to
    // offer its fields in the same form.
    static const auto table = std::make_tuple(field("api_base_url", &AppConfig::api_base_url));
    return table;
  }
};

}  // namespace vestrano::json
