// Named writers, readers and enumeration parsers of the setup records; the
// field tables in the headers do the work, these give them their names.
#include <string>

#include "core/records/availability.h"
#include "core/records/grid.h"
#include "core/records/planning.h"
#include "core/records/preferences.h"
#include "core/records/project.h"
#include "core/records/resources.h"
#include "core/util/utf8.h"

namespace vestrano {

namespace {

// Scans the enumeration's table and returns the first value whose name equals the text byte for
// byte. Unlike session_source_from_text it has no fallback value: parse_enum<UiMode>("simple")
// gives Simple, while "Simple" or an unknown word reaches the nullopt below.
template <class E>
std::optional<E> parse_enum(std::string_view text) {
  for (const auto& [value, name] : json::EnumTraits<E>::items) {
    if (name == text) return value;
  }
  return std::nullopt;
}

// The reverse search over the same table, so a text it returns is one that parse_enum accepts. The
// view refers to the constant table's text and needs no copy to outlive the call.
template <class E>
std::string_view enum_text(E value) {
  for (const auto& [v, name] : json::EnumTraits<E>::items) {
    if (v == value) return name;
  }
  // Reached only for a value with no table entry, such as an enumerator added without extending
  // `items`. The caller gets an empty view, not an error.
  return {};
}

}  // namespace

// The enumeration type must be named explicitly, since it appears only in the return type and
// cannot be deduced from the text.
std::optional<GridMode> parse_grid_mode(std::string_view text) { return parse_enum<GridMode>(text); }
std::optional<PeriodKind> parse_period_kind(std::string_view text) { return parse_enum<PeriodKind>(text); }
std::optional<UiMode> parse_ui_mode(std::string_view text) { return parse_enum<UiMode>(text); }
std::optional<TeacherLoadUnit> parse_teacher_load_unit(std::string_view text) {
  return parse_enum<TeacherLoadUnit>(text);
}
std::optional<EntityType> parse_entity_type(std::string_view text) { return parse_enum<EntityType>(text); }
std::optional<ResourceKind> parse_resource_kind(std::string_view text) { return parse_enum<ResourceKind>(text); }
std::optional<RuleKind> parse_rule_kind(std::string_view text) { return parse_enum<RuleKind>(text); }

// Here the argument gives the type, so enum_text needs no explicit template argument.
std::string_view grid_mode_text(GridMode mode) { return enum_text(mode); }
std::string_view period_kind_text(PeriodKind kind) { return enum_text(kind); }
std::string_view ui_mode_text(UiMode m) { return enum_text(m); }
std::string_view teacher_load_unit_text(TeacherLoadUnit u) { return enum_text(u); }
std::string_view resource_kind_text(ResourceKind k) { return enum_text(k); }
std::string_view entity_type_text(EntityType t) { return enum_text(t); }
std::string_view rule_kind_text(RuleKind k) { return enum_text(k); }

// Joins day and slot into one id, with the length of the day part in front so that the boundary
// stays recoverable. Day "d1" with slot "1p" gives "2:d11p", and day "d11" with slot "p" gives
// "3:d11p"; without the number both would be "d11p".
std::string per_day_period_id(std::string_view day_id, std::string_view slot_id) {
  // The length counts code points, not bytes: a day id of "é" counts as 1 although it takes two
  // bytes in UTF-8. Code that splits the id must count the same way, and switching to size() would
  // change the ids of days with non-ASCII names.
  std::string id = std::to_string(utf8::code_point_count(day_id));
  // reserve takes the total capacity, so the digits already in the string are counted along with
  // the colon and both parts.
  id.reserve(id.size() + 1 + day_id.size() + slot_id.size());
  id.push_back(':');
  id.append(day_id);
  id.append(slot_id);
  return id;
}

// The writers put their result into the caller's string instead of returning one, so several
// records can share a buffer.
void serialize_day(std::string& out, const Day& d) { json::encode(out, d); }
void serialize_period(std::string& out, const Period& p) { json::encode(out, p); }
void serialize_template_slot(std::string& out, const TemplateSlot& t) { json::encode(out, t); }
void serialize_grid_snapshot(std::string& out, const GridSnapshot& g) { json::encode(out, g); }
void serialize_teacher(std::string& out, const Teacher& t) { json::encode(out, t); }
void serialize_group(std::string& out, const Group& g) { json::encode(out, g); }
void serialize_room(std::string& out, const Room& r) { json::encode(out, r); }
void serialize_subject(std::string& out, const Subject& s) { json::encode(out, s); }
void serialize_activity(std::string& out, const Activity& a) { json::encode(out, a); }
void serialize_activity_support(std::string& out, const ActivitySupport& s) { json::encode(out, s); }
void serialize_session_lock(std::string& out, const SessionLock& l) { json::encode(out, l); }
void serialize_unavailability(std::string& out, const Unavailability& u) { json::encode(out, u); }
void serialize_rule(std::string& out, const Rule& r) { json::encode(out, r); }
void serialize_preference_set(std::string& out, const PreferenceSet& p) { json::encode(out, p); }
void serialize_project(std::string& out, const Project& p) { json::encode(out, p); }

// The readers take an already parsed JSON value and report failure through the returned Expected,
// not through a default record.
Expected<Day, JsonError> day_from_value(const json::Value& v) { return json::decode_argument<Day>(v); }
Expected<Period, JsonError> period_from_value(const json::Value& v) { return json::decode_argument<Period>(v); }
Expected<TemplateSlot, JsonError> template_slot_from_value(const json::Value& v) {
  return json::decode_argument<TemplateSlot>(v);
}
Expected<GridSnapshot, JsonError> grid_snapshot_from_value(const json::Value& v) {
  return json::decode_argument<GridSnapshot>(v);
}
Expected<Teacher, JsonError> teacher_from_value(const json::Value& v) { return json::decode_argument<Teacher>(v); }
Expected<Group, JsonError> group_from_value(const json::Value& v) { return json::decode_argument<Group>(v); }
Expected<Room, JsonError> room_from_value(const json::Value& v) { return json::decode_argument<Room>(v); }
Expected<Subject, JsonError> subject_from_value(const json::Value& v) { return json::decode_argument<Subject>(v); }
Expected<Activity, JsonError> activity_from_value(const json::Value& v) { return json::decode_argument<Activity>(v); }
Expected<ActivitySupport, JsonError> activity_support_from_value(const json::Value& v) {
  return json::decode_argument<ActivitySupport>(v);
}
Expected<SessionLock, JsonError> session_lock_from_value(const json::Value& v) {
  return json::decode_argument<SessionLock>(v);
}
Expected<Unavailability, JsonError> unavailability_from_value(const json::Value& v) {
  return json::decode_argument<Unavailability>(v);
}
Expected<Rule, JsonError> rule_from_value(const json::Value& v) { return json::decode_argument<Rule>(v); }
Expected<PreferenceSet, JsonError> preference_set_from_value(const json::Value& v) {
  return json::decode_argument<PreferenceSet>(v);
}

// Unlike serialize_grid_snapshot, this returns the text as a new string. grid_snapshot_from_json
// is its counterpart.
std::string write_grid_snapshot_json(const GridSnapshot& g) { return json::encode_text(g); }
Expected<GridSnapshot, JsonError> grid_snapshot_from_json(std::string_view text) {
  // Starts from text and goes through decode_stored, whereas grid_snapshot_from_value uses
  // decode_argument on a parsed value. The two paths are separate, so a change to one does not
  // reach the other.
  return json::decode_stored<GridSnapshot>(text);
}

}  // namespace vestrano
