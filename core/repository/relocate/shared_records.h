// Small records and JSON forms shared by relocation and repair: the stored
// violation list, the repair request's session and lock objects, frozen
// activities, list helpers and the few query rows both flows read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/engine_records.h"
#include "core/json/value.h"
#include "core/records/portfolio.h"
#include "core/records/results.h"

namespace vestrano::relocate {

// ---- JSON pieces ----

// {"kind":"soft","label":text}
json::Value soft_violation_json(std::string_view label);
// One violation object per text, in order.
json::Value violations_to_json(const std::vector<std::string>& labels);
// The compact text of violations_to_json, as stored in `violations_json`.
std::string violations_text(const std::vector<std::string>& labels);
// The `label` of each element that is an object with a text label, in order.
std::vector<std::string> violation_labels(const json::Array& values);
// The labels stored in a `violations_json` column; NULL, unreadable text or
// anything but an array reads as no labels.
std::vector<std::string> stored_violation_labels(const std::optional<std::string>& column);

// {"activity","day","period","room" (or null),"supports"}
json::Value repair_session_json(const ScheduleSession& s);
json::Value repair_sessions_to_json(const std::vector<ScheduleSession>& sessions);
// {"activity","day","period","room"} of each locked session, in order.
json::Value locked_placements_json(const std::vector<ScheduleSession>& sessions);

// ---- list helpers ----

struct ActivityCounts {
  int64_t sessions = 0;
  int64_t locked = 0;
};
// Activities whose every session (at least one) is locked, in key order.
std::vector<std::string> collect_repair_frozen(const std::map<std::string, ActivityCounts>& counts);
// The texts of `texts` that occur byte-equal in `keep`, in order, repeats kept.
std::vector<std::string> collect_names_in_list(const std::vector<std::string>& texts,
                                               const std::vector<std::string>& keep);
// Appends `more` to `target`, in order.
void extend_records(std::vector<std::string>& target, std::vector<std::string> more);
// Appends the texts of `more` that `target` does not hold yet, in order: a
// list shown to the user never says one thing twice.
void extend_unseen(std::vector<std::string>& target, std::vector<std::string> more);
// The placements of a solver answer (or of a preview) as placement records.
std::vector<RepairSessionPlacement> collect_repair_placements(const std::vector<EngineSession>& sessions);
std::vector<RepairSessionPlacement> collect_repair_placements(const std::vector<RepairSessionPlacement>& sessions);
// The first n characters (code points) of a text; the whole text when shorter.
std::string truncate_chars(std::string_view text, size_t n);
// Sorts by bytes and drops repeats.
void sort_unique(std::vector<std::string>& texts);

// ---- rows ----

struct SwapPartnerRow {
  std::string id;
  std::string activity_id;
  std::optional<std::string> room_id;
  int64_t locked = 0;
};
Result<SwapPartnerRow> swap_partner_row(const db::Row& row);

struct ScheduleCopyRow {
  std::string batch_id;
  std::optional<std::string> parent_id;
  std::string source;
  std::optional<std::string> label;
  std::optional<std::string> status;
  std::optional<double> objective_value;
  std::optional<std::string> quality_json;
  std::optional<std::string> statistics_json;
  std::optional<std::string> violations_json;
  std::string created_at;
};
inline constexpr std::string_view kScheduleCopySql =
    "SELECT batch_id,parent_id,source,label,status,objective_value,quality_json,statistics_json,violations_json,"
    "created_at FROM schedule WHERE id=?1";
Result<ScheduleCopyRow> schedule_copy_row(const db::Row& row);

// (activity id, day id, period id) of a locked session.
struct LockedPlacement {
  std::string activity_id;
  std::string day_id;
  std::string period_id;
  bool operator==(const LockedPlacement&) const = default;
};
Result<LockedPlacement> locked_placement_row(const db::Row& row);

}  // namespace vestrano::relocate
