// The fourteen setup reads and their row mappers. Nothing here writes. The
// reads run on every refresh, so their statements are kept prepared on the
// connection (Sql::kept); the rare fallback reads are prepared when needed.
#include "core/repository/crud/reads.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/records/setup.h"

namespace vestrano::crud {

namespace {

// An optional enumeration column: an unknown text or NULL reads as absent.
template <class E, class Parse>
Result<std::optional<E>> enum_or_absent(const Row& row, int col, Parse parse) {
  VESTRANO_ASSIGN(std::optional<std::string> text, row.opt_text(col));
  if (!text) return std::optional<E>();
  return parse(*text);
}

// A required enumeration column: NULL fails, an unknown text gives `fallback`.
template <class E, class Parse>
Result<E> enum_or_default(const Row& row, int col, Parse parse, E fallback) {
  VESTRANO_ASSIGN(std::string text, row.text(col));
  std::optional<E> value = parse(text);
  return value ? *value : fallback;
}

Result<std::vector<std::string>> list_column(const Row& row, int col) {
  VESTRANO_ASSIGN(std::string text, row.text(col));
  return string_list_or_empty(text);
}

// The larger lists: counted first, so that each is allocated once (grown step
// by step, a list of 1,500 activities touches fresh memory at every step, and
// the allocator gives it back to the system when the list goes: most of the
// setup reads' time on a large school), read in table order and put in list
// order here. Sorted by SQLite, every row is copied, texts and all, through
// its sorter and back, and where an index gives the first keys the sorter
// restarts for each run of equal keys.
//
// `less` must order the records exactly as `list_order_sql` orders the rows:
// every key a strictly typed column of the record (texts compare by bytes in
// both), the last one the unique id. `table_map` may refuse a row whose
// stored keys the record does not keep. A read that fails in any way is done
// again sorted by SQLite with `list_map`, so that what it reports is what the
// sorted read reports: the first failing row in list order.
template <class T, class Less>
void put_in_list_order(std::vector<T>& rows, Less less) {
  std::vector<uint32_t> order(rows.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto less_at = [&rows, &less](uint32_t a, uint32_t b) { return less(rows[a], rows[b]); };
  if (std::is_sorted(order.begin(), order.end(), less_at)) return;
  std::sort(order.begin(), order.end(), less_at);
  // Slot i takes row order[i]: each cycle of the permutation is followed once,
  // so every record moves once.
  for (uint32_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) continue;
    T held = std::move(rows[start]);
    uint32_t slot = start;
    while (order[slot] != start) {
      const uint32_t from = order[slot];
      rows[slot] = std::move(rows[from]);
      order[slot] = slot;
      slot = from;
    }
    rows[slot] = std::move(held);
    order[slot] = slot;
  }
}

struct ListReads {
  std::string_view count_sql;
  std::string_view table_order_sql;
  std::string_view list_order_sql;
};

template <class T, class TableMap, class Less, class ListMap>
Result<std::vector<T>> read_in_list_order(const Connection& conn, const ListReads& sql, TableMap table_map,
                                          Less less, ListMap list_map) {
  auto count = conn.query_int(db::Sql::kept(sql.count_sql));
  if (!count) return conn.query_list<T>(sql.list_order_sql, {}, list_map);
  const auto expected_rows = static_cast<size_t>(std::max<int64_t>(*count, 0));
  auto rows = conn.query_list<T>(db::Sql::kept(sql.table_order_sql), {}, table_map, expected_rows);
  if (!rows) return conn.query_list<T>(sql.list_order_sql, {}, list_map);
  put_in_list_order(*rows, less);
  return rows;
}

// The refusal of a row left to SQLite's order; never reported.
CoreError not_in_record() { return db::db_error("stored key not kept by the record"); }

}  // namespace

Result<Project> project_from_row(const Row& row) {
  Project p;
  VESTRANO_ASSIGN(p.id, row.text(0));
  VESTRANO_ASSIGN(p.name, row.text(1));
  VESTRANO_ASSIGN(p.center_name, row.opt_text(2));
  VESTRANO_ASSIGN(p.academic_year, row.opt_text(3));
  VESTRANO_ASSIGN(p.notes, row.opt_text(4));
  VESTRANO_ASSIGN(p.grid_mode, enum_or_absent<GridMode>(row, 5, parse_grid_mode));
  VESTRANO_ASSIGN(p.grid_range_start, row.opt_integer(6));
  VESTRANO_ASSIGN(p.grid_range_end, row.opt_integer(7));
  VESTRANO_ASSIGN(p.grid_snap_min, row.opt_integer(8));
  VESTRANO_ASSIGN(p.block_minutes, row.opt_integer(9));
  VESTRANO_ASSIGN(p.active_schedule_id, row.opt_text(10));
  VESTRANO_ASSIGN(p.context_version, row.integer(11));
  return p;
}

Result<PreferenceSet> preference_set_from_row(const Row& row) {
  PreferenceSet p;
  VESTRANO_ASSIGN(p.avoid_gaps, row.integer(0));
  VESTRANO_ASSIGN(p.avoid_gaps_scope, list_column(row, 1));
  VESTRANO_ASSIGN(p.compact_teachers, row.integer(2));
  VESTRANO_ASSIGN(p.spread_subjects, row.integer(3));
  VESTRANO_ASSIGN(p.spread_subjects_max_per_day, row.integer(4));
  VESTRANO_ASSIGN(p.avoid_first_last, row.integer(5));
  VESTRANO_ASSIGN(p.daily_balance, row.integer(6));
  VESTRANO_ASSIGN(p.minimize_room_changes, row.integer(7));
  VESTRANO_ASSIGN(p.ui_mode, enum_or_absent<UiMode>(row, 8, parse_ui_mode));
  VESTRANO_ASSIGN(p.discouraged_weight, row.integer(9));
  VESTRANO_ASSIGN(p.teacher_load_unit, enum_or_absent<TeacherLoadUnit>(row, 10, parse_teacher_load_unit));
  VESTRANO_ASSIGN(p.teacher_max_hours, row.opt_integer(11));
  VESTRANO_ASSIGN(p.support_spread, row.integer(12));
  VESTRANO_ASSIGN(p.support_min_gap, row.integer(13));
  return p;
}

Result<Day> day_from_row(const Row& row) {
  Day d;
  VESTRANO_ASSIGN(d.id, row.text(0));
  VESTRANO_ASSIGN(d.code, row.text(1));
  VESTRANO_ASSIGN(d.label, row.text(2));
  VESTRANO_ASSIGN(d.position, row.integer(3));
  VESTRANO_ASSIGN(d.enabled, row.flag(4));
  return d;
}

Result<Period> period_from_row(const Row& row) {
  Period p;
  VESTRANO_ASSIGN(p.id, row.text(0));
  VESTRANO_ASSIGN(p.day_id, row.text(1));
  VESTRANO_ASSIGN(p.label, row.text(2));
  VESTRANO_ASSIGN(p.position, row.integer(3));
  VESTRANO_ASSIGN(p.start_min, row.opt_integer(4));
  VESTRANO_ASSIGN(p.end_min, row.opt_integer(5));
  VESTRANO_ASSIGN(p.kind, enum_or_absent<PeriodKind>(row, 6, parse_period_kind));
  return p;
}

Result<TemplateSlot> template_slot_from_row(const Row& row) {
  TemplateSlot t;
  VESTRANO_ASSIGN(t.id, row.text(0));
  VESTRANO_ASSIGN(t.label, row.text(1));
  VESTRANO_ASSIGN(t.position, row.integer(2));
  VESTRANO_ASSIGN(t.start_min, row.opt_integer(3));
  VESTRANO_ASSIGN(t.end_min, row.opt_integer(4));
  VESTRANO_ASSIGN(t.kind, enum_or_absent<PeriodKind>(row, 5, parse_period_kind));
  return t;
}

Result<Teacher> teacher_from_row(const Row& row) {
  Teacher t;
  VESTRANO_ASSIGN(t.id, row.text(0));
  VESTRANO_ASSIGN(t.name, row.text(1));
  VESTRANO_ASSIGN(t.color, row.opt_text(2));
  VESTRANO_ASSIGN(t.department, row.opt_text(3));
  VESTRANO_ASSIGN(t.max_hours, row.opt_integer(4));
  return t;
}

Result<Group> group_from_row(const Row& row) {
  Group g;
  VESTRANO_ASSIGN(g.id, row.text(0));
  VESTRANO_ASSIGN(g.name, row.text(1));
  VESTRANO_ASSIGN(g.size, row.opt_integer(2));
  VESTRANO_ASSIGN(g.max_sessions, row.opt_integer(3));
  return g;
}

Result<Room> room_from_row(const Row& row) {
  Room r;
  VESTRANO_ASSIGN(r.id, row.text(0));
  VESTRANO_ASSIGN(r.name, row.text(1));
  VESTRANO_ASSIGN(r.features, list_column(row, 2));
  VESTRANO_ASSIGN(r.capacity, row.opt_integer(3));
  VESTRANO_ASSIGN(r.max_sessions, row.opt_integer(4));
  return r;
}

Result<Subject> subject_from_row(const Row& row) {
  Subject s;
  VESTRANO_ASSIGN(s.id, row.text(0));
  VESTRANO_ASSIGN(s.name, row.text(1));
  VESTRANO_ASSIGN(s.features, list_column(row, 2));
  VESTRANO_ASSIGN(s.color, row.opt_text(3));
  return s;
}

namespace {

// The columns of an activity before its position (0 to 7).
Result<void> read_activity_fields(const Row& row, Activity& a) {
  VESTRANO_ASSIGN(a.id, row.text(0));
  VESTRANO_ASSIGN(a.group_id, row.opt_text(1));
  VESTRANO_ASSIGN(a.subject_id, row.opt_text(2));
  VESTRANO_ASSIGN(a.teacher_id, row.opt_text(3));
  VESTRANO_ASSIGN(a.hours_per_week, row.integer(4));
  VESTRANO_ASSIGN(a.block_size, row.integer(5));
  VESTRANO_ASSIGN(a.room_required, list_column(row, 6));
  VESTRANO_ASSIGN(a.room_fixed, row.opt_text(7));
  return {};
}

}  // namespace

Result<Activity> activity_from_row(const Row& row) {
  Activity a;
  VESTRANO_TRY(read_activity_fields(row, a));
  VESTRANO_ASSIGN(a.position, row.integer(8));
  return a;
}

Result<ActivitySupport> activity_support_from_row(const Row& row) {
  ActivitySupport s;
  VESTRANO_ASSIGN(s.id, row.text(0));
  VESTRANO_ASSIGN(s.activity_id, row.text(1));
  VESTRANO_ASSIGN(s.teacher_id, row.text(2));
  VESTRANO_ASSIGN(s.hours, row.integer(3));
  VESTRANO_ASSIGN(s.position, row.integer(4));
  return s;
}

Result<Unavailability> unavailability_from_row(const Row& row) {
  Unavailability u;
  VESTRANO_ASSIGN(u.id, row.text(0));
  VESTRANO_ASSIGN(u.resource, enum_or_default(row, 1, parse_resource_kind, ResourceKind::Teacher));
  VESTRANO_ASSIGN(u.resource_id, row.text(2));
  VESTRANO_ASSIGN(u.day_id, row.text(3));
  VESTRANO_ASSIGN(u.period_id, row.text(4));
  VESTRANO_ASSIGN(u.hard, row.flag(5));
  VESTRANO_ASSIGN(u.weight, row.integer(6));
  return u;
}

Result<Rule> rule_from_row(const Row& row) {
  Rule r;
  VESTRANO_ASSIGN(r.id, row.text(0));
  VESTRANO_ASSIGN(r.entity_type, enum_or_default(row, 1, parse_entity_type, EntityType::Teacher));
  VESTRANO_ASSIGN(r.entity_id, row.text(2));
  VESTRANO_ASSIGN(r.kind, enum_or_default(row, 3, parse_rule_kind, RuleKind::AvoidFirst));
  VESTRANO_ASSIGN(r.hard, row.flag(4));
  VESTRANO_ASSIGN(r.weight, row.integer(5));
  VESTRANO_ASSIGN(r.max_per_day, row.opt_integer(6));
  return r;
}

Result<SessionLock> session_lock_from_row(const Row& row) {
  SessionLock l;
  VESTRANO_ASSIGN(l.id, row.text(0));
  VESTRANO_ASSIGN(l.activity_id, row.text(1));
  VESTRANO_ASSIGN(l.day_id, row.text(2));
  VESTRANO_ASSIGN(l.period_id, row.text(3));
  VESTRANO_ASSIGN(l.room_id, row.opt_text(4));
  return l;
}

Result<Project> load_project_row(const Connection& conn) {
  return conn.query_row(db::Sql::kept(
      "SELECT id, name, center_name, academic_year, notes, grid_mode, grid_range_start, grid_range_end, "
      "grid_snap_min, block_minutes, active_schedule_id, context_version FROM project WHERE id = 'default'"),
      {}, project_from_row);
}

Result<PreferenceSet> load_preference_set(const Connection& conn) {
  return conn.query_row(db::Sql::kept(
      "SELECT avoid_gaps, avoid_gaps_scope, compact_teachers, spread_subjects, spread_subjects_max_per_day, "
      "avoid_first_last, daily_balance, minimize_room_changes, ui_mode, discouraged_weight, teacher_load_unit, "
      "teacher_max_hours, support_spread, support_min_gap FROM preference_set WHERE id = 1"),
      {}, preference_set_from_row);
}

Result<std::vector<Day>> list_days(const Connection& conn) {
  return conn.query_list<Day>(
      db::Sql::kept("SELECT id, code, label, position, enabled FROM day ORDER BY position, id"), {}, day_from_row);
}

Result<std::vector<Period>> list_periods(const Connection& conn) {
  return conn.query_list<Period>(db::Sql::kept(
      "SELECT id, day_id, label, position, start_min, end_min, kind FROM period ORDER BY day_id, position, id"), {},
      period_from_row);
}

Result<std::vector<TemplateSlot>> list_template_slots(const Connection& conn) {
  return conn.query_list<TemplateSlot>(db::Sql::kept(
      "SELECT id, label, position, start_min, end_min, kind FROM slot_template ORDER BY position, id"), {},
      template_slot_from_row);
}

Result<std::vector<Teacher>> list_teachers(const Connection& conn) {
  return conn.query_list<Teacher>(db::Sql::kept(
      "SELECT id, name, color, department, max_hours FROM teacher ORDER BY name, id"), {}, teacher_from_row);
}

Result<std::vector<Group>> list_groups(const Connection& conn) {
  return conn.query_list<Group>(db::Sql::kept("SELECT id, name, size, max_sessions FROM grp ORDER BY name, id"),
                                {}, group_from_row);
}

Result<std::vector<Room>> list_rooms(const Connection& conn) {
  return conn.query_list<Room>(
      db::Sql::kept("SELECT id, name, features, capacity, max_sessions FROM room ORDER BY name, id"), {},
      room_from_row);
}

Result<std::vector<Subject>> list_subjects(const Connection& conn) {
  return conn.query_list<Subject>(db::Sql::kept("SELECT id, name, features, color FROM subject ORDER BY name, id"),
                                  {}, subject_from_row);
}

namespace {

// One row of activity_order: where an activity stands in the list.
struct ActivityPlace {
  std::string activity_id;
  int64_t position = 0;
};

// The activities and their places read apart and matched here, in table
// order: joined by SQLite, every activity costs a search of the order table's
// index and then of the table, more than both plain reads together. The join
// matches texts by their bytes and the order table's key is unique; a place
// whose id is not a text, whose position is neither an integer nor NULL
// (COALESCE gives 0), or an id found twice makes this read fail, and so does
// any failing activity row: the caller then reads through the join.
Result<std::vector<Activity>> read_activities_apart(const Connection& conn) {
  VESTRANO_ASSIGN(int64_t count, conn.query_int(db::Sql::kept("SELECT COUNT(*) FROM activity")));
  const auto expected_rows = static_cast<size_t>(std::max<int64_t>(count, 0));
  VESTRANO_ASSIGN(std::vector<ActivityPlace> places,
                  conn.query_list<ActivityPlace>(
                      db::Sql::kept("SELECT activity_id, position FROM activity_order"), {},
                      [](const Row& row) -> Result<ActivityPlace> {
                        ActivityPlace p;
                        VESTRANO_ASSIGN(p.activity_id, row.text(0));
                        VESTRANO_ASSIGN(std::optional<int64_t> position, row.opt_integer(1));
                        p.position = position.value_or(0);
                        return p;
                      },
                      expected_rows));
  VESTRANO_ASSIGN(std::vector<Activity> activities,
                  conn.query_list<Activity>(
                      db::Sql::kept("SELECT id, group_id, subject_id, teacher_id, hours_per_week, block_size, "
                                    "room_required, room_fixed FROM activity"),
                      {},
                      [](const Row& row) -> Result<Activity> {
                        Activity a;
                        VESTRANO_TRY(read_activity_fields(row, a));
                        return a;
                      },
                      expected_rows));
  // Both tables are usually written together, row for row: then the k-th
  // place is the k-th activity's (activity ids are unique, the table's key,
  // as the list order already takes them). Otherwise each activity looks its
  // place up.
  bool aligned = places.size() == activities.size();
  for (size_t k = 0; aligned && k < activities.size(); ++k) aligned = places[k].activity_id == activities[k].id;
  if (aligned) {
    for (size_t k = 0; k < activities.size(); ++k) activities[k].position = places[k].position;
    return activities;
  }
  const auto by_id = [](const ActivityPlace& a, const ActivityPlace& b) { return a.activity_id < b.activity_id; };
  std::sort(places.begin(), places.end(), by_id);
  for (size_t k = 1; k < places.size(); ++k) {
    if (places[k - 1].activity_id == places[k].activity_id) return unexpected(not_in_record());
  }
  for (Activity& a : activities) {
    auto it = std::lower_bound(places.begin(), places.end(), a.id,
                               [](const ActivityPlace& p, const std::string& id) { return p.activity_id < id; });
    a.position = it != places.end() && it->activity_id == a.id ? it->position : 0;
  }
  return activities;
}

}  // namespace

Result<std::vector<Activity>> list_activities(const Connection& conn) {
  auto activities = read_activities_apart(conn);
  if (!activities) {
    return conn.query_list<Activity>(
        "SELECT a.id, a.group_id, a.subject_id, a.teacher_id, a.hours_per_week, a.block_size, a.room_required, "
        "a.room_fixed, COALESCE(o.position, 0) AS position FROM activity a "
        "LEFT JOIN activity_order o ON o.activity_id = a.id ORDER BY position, a.id",
        {}, activity_from_row);
  }
  put_in_list_order(*activities, [](const Activity& a, const Activity& b) {
    if (a.position != b.position) return a.position < b.position;
    return a.id < b.id;
  });
  return activities;
}

Result<std::vector<ActivitySupport>> list_activity_supports(const Connection& conn) {
  static constexpr ListReads kSql{
      "SELECT COUNT(*) FROM activity_support",
      "SELECT id, activity_id, teacher_id, hours, position FROM activity_support",
      "SELECT id, activity_id, teacher_id, hours, position FROM activity_support "
      "ORDER BY activity_id, position, id"};
  return read_in_list_order<ActivitySupport>(
      conn, kSql, activity_support_from_row,
      [](const ActivitySupport& a, const ActivitySupport& b) {
        if (a.activity_id != b.activity_id) return a.activity_id < b.activity_id;
        if (a.position != b.position) return a.position < b.position;
        return a.id < b.id;
      },
      activity_support_from_row);
}

Result<std::vector<Unavailability>> list_unavailabilities(const Connection& conn) {
  static constexpr ListReads kSql{
      "SELECT COUNT(*) FROM unavailability",
      "SELECT id, resource, resource_id, day_id, period_id, hard, weight FROM unavailability",
      "SELECT id, resource, resource_id, day_id, period_id, hard, weight FROM unavailability "
      "ORDER BY resource, resource_id, day_id, period_id, hard, weight, id"};
  // The resource text and the hard flag sort as stored: a row whose stored
  // forms do not read back from the record (an unknown resource, a flag other
  // than 0 or 1) is refused, and SQLite sorts the list.
  const auto table_map = [](const Row& row) -> Result<Unavailability> {
    VESTRANO_ASSIGN(Unavailability u, unavailability_from_row(row));
    VESTRANO_ASSIGN(std::string resource, row.text(1));
    VESTRANO_ASSIGN(int64_t hard, row.integer(5));
    if (resource != resource_kind_text(u.resource) || (hard != 0 && hard != 1)) return unexpected(not_in_record());
    return u;
  };
  return read_in_list_order<Unavailability>(
      conn, kSql, table_map,
      [](const Unavailability& a, const Unavailability& b) {
        if (a.resource != b.resource) return resource_kind_text(a.resource) < resource_kind_text(b.resource);
        if (a.resource_id != b.resource_id) return a.resource_id < b.resource_id;
        if (a.day_id != b.day_id) return a.day_id < b.day_id;
        if (a.period_id != b.period_id) return a.period_id < b.period_id;
        if (a.hard != b.hard) return !a.hard;
        if (a.weight != b.weight) return a.weight < b.weight;
        return a.id < b.id;
      },
      unavailability_from_row);
}

Result<std::vector<Rule>> list_entity_rules(const Connection& conn) {
  return conn.query_list<Rule>(db::Sql::kept(
      "SELECT id, entity_type, entity_id, kind, hard, weight, max_per_day FROM entity_rule "
      "ORDER BY entity_type, entity_id, kind, id"),
      {}, rule_from_row);
}

Result<std::vector<SessionLock>> list_session_locks(const Connection& conn) {
  static constexpr ListReads kSql{
      "SELECT COUNT(*) FROM session_lock",
      "SELECT id, activity_id, day_id, period_id, room_id FROM session_lock",
      "SELECT id, activity_id, day_id, period_id, room_id FROM session_lock "
      "ORDER BY activity_id, day_id, period_id, id"};
  return read_in_list_order<SessionLock>(
      conn, kSql, session_lock_from_row,
      [](const SessionLock& a, const SessionLock& b) {
        if (a.activity_id != b.activity_id) return a.activity_id < b.activity_id;
        if (a.day_id != b.day_id) return a.day_id < b.day_id;
        if (a.period_id != b.period_id) return a.period_id < b.period_id;
        return a.id < b.id;
      },
      session_lock_from_row);
}

}  // namespace vestrano::crud
