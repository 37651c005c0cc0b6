// The JSON pieces, list helpers and row readers of relocation and repair.
// Pure functions of their input; nothing here touches the database.
#include "core/repository/relocate/shared_records.h"

#include <algorithm>

#include "core/json/text.h"
#include "core/records/setup.h"

namespace vestrano::relocate {

namespace {

// An absent room is written as JSON null instead of leaving the key out, so the session and lock
// objects built below have a "room" key in both cases.
json::Value room_value(const std::optional<std::string>& room) {
  return room ? json::Value(*room) : json::Value(nullptr);
}

json::Value text_array(const std::vector<std::string>& texts) {
  json::Array out;
  for (const std::string& t : texts) out.push_back(json::Value(t));
  return json::Value(std::move(out));
}

}  // namespace

// The kind is fixed here. violation_labels reads back only the label, so a list that is read and
// written again keeps its texts but loses any other field its objects had.
json::Value soft_violation_json(std::string_view label) {
  return json::Value::object({{"kind", json::Value("soft")}, {"label", json::Value(label)}});
}

json::Value violations_to_json(const std::vector<std::string>& labels) {
  json::Array out;
  for (const std::string& l : labels) out.push_back(soft_violation_json(l));
  return json::Value(std::move(out));
}

std::string violations_text(const std::vector<std::string>& labels) { return json::to_text(violations_to_json(labels)); }

// Elements that do not fit are skipped without an error, so the result can be shorter than the
// input and positions need not match: [{"label":"A"}, 3, {"label":7}, {"label":"B"}] gives A, B.
std::vector<std::string> violation_labels(const json::Array& values) {
  std::vector<std::string> out;
  for (const json::Value& v : values) {
    if (!v.is_object()) continue;
    const json::Value* label = v.find("label");
    if (label && label->is_string()) out.emplace_back(label->as_string());
  }
  return out;
}

std::vector<std::string> stored_violation_labels(const std::optional<std::string>& column) {
  if (!column) return {};
  auto parsed = json::parse(*column);
  // The parse result must be tested before it is dereferenced. A failed parse ends as an empty
  // list, so callers cannot tell a damaged column from one without violations.
  if (!parsed || !parsed->is_array()) return {};
  return violation_labels(parsed->as_array());
}

json::Value repair_session_json(const ScheduleSession& s) {
  return json::Value::object({{"activity", json::Value(s.activity_id)},
                              {"day", json::Value(s.day_id)},
                              {"period", json::Value(s.period_id)},
                              {"room", room_value(s.room_id)},
                              {"supports", text_array(s.supports)}});
}

json::Value repair_sessions_to_json(const std::vector<ScheduleSession>& sessions) {
  json::Array out;
  for (const ScheduleSession& s : sessions) out.push_back(repair_session_json(s));
  return json::Value(std::move(out));
}

// Unlike repair_session_json, a lock object carries no supports. With no locked session the result
// is an empty array, not null.
json::Value locked_placements_json(const std::vector<ScheduleSession>& sessions) {
  json::Array out;
  for (const ScheduleSession& s : sessions) {
    if (!s.locked) continue;
    out.push_back(json::Value::object({{"activity", json::Value(s.activity_id)},
                                       {"day", json::Value(s.day_id)},
                                       {"period", json::Value(s.period_id)},
                                       {"room", room_value(s.room_id)}}));
  }
  return json::Value(std::move(out));
}

std::vector<std::string> collect_repair_frozen(const std::map<std::string, ActivityCounts>& counts) {
  std::vector<std::string> out;
  for (const auto& [activity, c] : counts) {
    // The test against zero is needed because an activity with no sessions also has equal counts:
    // 0 of 0 is left out, 2 locked of 3 is left out, 3 of 3 is frozen.
    if (c.sessions != 0 && c.sessions == c.locked) out.push_back(activity);
  }
  return out;
}

std::vector<std::string> collect_names_in_list(const std::vector<std::string>& texts,
                                               const std::vector<std::string>& keep) {
  std::vector<std::string> out;
  for (const std::string& t : texts) {
    if (std::find(keep.begin(), keep.end(), t) != keep.end()) out.push_back(t);
  }
  return out;
}

// `more` is taken by value so that its strings can be moved out. Repeats are kept; extend_unseen
// is the variant that drops them.
void extend_records(std::vector<std::string>& target, std::vector<std::string> more) {
  for (std::string& m : more) target.push_back(std::move(m));
}

void extend_unseen(std::vector<std::string>& target, std::vector<std::string> more) {
  for (std::string& m : more) {
    // The search covers what this loop has already appended, so repeats inside `more` are dropped
    // too: [A] extended by [B, A, B] becomes [A, B]. Repeats that `target` already held stay.
    if (std::find(target.begin(), target.end(), m) == target.end()) target.push_back(std::move(m));
  }
}

std::vector<RepairSessionPlacement> collect_repair_placements(const std::vector<EngineSession>& sessions) {
  std::vector<RepairSessionPlacement> out;
  out.reserve(sessions.size());
  // The values are matched by position (activity, day, period, room, supports), so a change in the
  // order of the record's fields must be repeated here.
  for (const EngineSession& s : sessions) out.push_back({s.activity, s.day, s.period, s.room, s.supports});
  return out;
}

std::vector<RepairSessionPlacement> collect_repair_placements(const std::vector<RepairSessionPlacement>& sessions) {
  return sessions;
}

std::string truncate_chars(std::string_view text, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Every byte that is not a continuation byte starts a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // The cut waits for the first byte of the character after the nth, so the nth keeps all its
      // bytes. For "añb" with n = 2, the bytes at 0 and 1 start characters, the one at 2 continues
      // ñ, and at 3 the count is already 2, so the first three bytes are returned. With n = 0 the
      // first character ends the loop with an empty text.
      if (count == n) return std::string(text.substr(0, i));
      ++count;
    }
  }
  return std::string(text);
}

void sort_unique(std::vector<std::string>& texts) {
  // std::unique removes only neighbouring repeats, so the sort has to come first.
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

// Columns are read by position: id, activity, room, locked. A query using this reader must select
// them in that order; only the room may be NULL.
Result<SwapPartnerRow> swap_partner_row(const db::Row& row) {
  SwapPartnerRow r;
  VESTRANO_ASSIGN(r.id, row.text(0));
  VESTRANO_ASSIGN(r.activity_id, row.text(1));
  VESTRANO_ASSIGN(r.room_id, row.opt_text(2));
  VESTRANO_ASSIGN(r.locked, row.integer(3));
  return r;
}

// The positions follow the select list of kScheduleCopySql, so a column added or moved there must
// be changed here as well.
Result<ScheduleCopyRow> schedule_copy_row(const db::Row& row) {
  ScheduleCopyRow r;
  VESTRANO_ASSIGN(r.batch_id, row.text(0));
  VESTRANO_ASSIGN(r.parent_id, row.opt_text(1));
  VESTRANO_ASSIGN(r.source, row.text(2));
  VESTRANO_ASSIGN(r.label, row.opt_text(3));
  VESTRANO_ASSIGN(r.status, row.opt_text(4));
  VESTRANO_ASSIGN(r.objective_value, row.opt_real(5));
  VESTRANO_ASSIGN(r.quality_json, row.opt_text(6));
  VESTRANO_ASSIGN(r.statistics_json, row.opt_text(7));
  VESTRANO_ASSIGN(r.violations_json, row.opt_text(8));
  VESTRANO_ASSIGN(r.created_at, row.text(9));
  return r;
}

Result<LockedPlacement> locked_placement_row(const db::Row& row) {
  LockedPlacement r;
  VESTRANO_ASSIGN(r.activity_id, row.text(0));
  VESTRANO_ASSIGN(r.day_id, row.text(1));
  VESTRANO_ASSIGN(r.period_id, row.text(2));
  return r;
}

}  // namespace vestrano::relocate
