// Building the problem document: read the setup once (the store's setup
// snapshot, the reads the setup hash and a context capture take), index what
// hangs on each entity by id, expand the week grid into per-day periods, then
// write every object. After the reads nothing can fail.
#include "core/problem/problem.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/json/text.h"
#include "core/records/setup_store.h"
#include "core/validation/marked_runs.h"

namespace vestrano::problem {

namespace {

using json::Array;
using json::Object;
using json::Value;

// Turns a setup snapshot and the solve options into one JSON document with a repeatable text.
// build_problem reads the snapshot and hands it to assemble_problem, which first gathers cell
// pairs, rules and supports by entity id, then lays out the periods of each enabled day, and last
// writes the entities from those lookups. Subject rules must be copied onto the activities before
// the lookups are made, as subjects are written without rules. Lists are sorted here where the
// snapshot's order is not enough, while object keys sort themselves. problem_text gives the final
// text.
Value text_or_null(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

Value string_array(const std::vector<std::string>& items) {
  Array out;
  out.reserve(items.size());
  for (const std::string& s : items) out.emplace_back(s);
  return Value(std::move(out));
}

// A floating option: null when not finite, as the solver cannot read those.
Value float_or_null(double v) { return std::isfinite(v) ? Value(v) : Value(); }

// The list kept for `id` in a lookup, or an empty array.
Value take_or_empty(const CellPairMap& map, const std::string& id) {
  // The list is copied, not moved out, so the map stays whole for further lookups.
  auto it = map.find(id);
  return it == map.end() ? Value::array() : Value(it->second);
}

// Sorting key of a day's period order: no start first, then start, then
// stored position; the id settles what is left so one setup gives one text.
template <class P>
bool period_order_less(const P& a, const P& b) {
  // Past this test both periods have a start or neither has, which is why the next line may read
  // b's start after checking only a's. A period without a start comes before one at 480, and two
  // without a start are ordered by position.
  if (a.start_min.has_value() != b.start_min.has_value()) return !a.start_min.has_value();
  if (a.start_min && *a.start_min != *b.start_min) return *a.start_min < *b.start_min;
  if (a.position != b.position) return a.position < b.position;
  return a.id < b.id;
}

// The entity lists come ordered by name from the store; equal names are put
// in id order here, because the document is hashed.
template <class T>
std::vector<const T*> by_name(const std::vector<T>& items) {
  // The pointers refer into the caller's vector, which must outlive the result and not be resized
  // meanwhile.
  std::vector<const T*> out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(&item);
  std::stable_sort(out.begin(), out.end(), [](const T* a, const T* b) {
    if (a->name != b->name) return a->name < b->name;
    return a->id < b->id;
  });
  return out;
}

// A missing kind does not count as a break, so such a period is written as "slot" and listed for
// teaching.
bool is_break(const std::optional<PeriodKind>& kind) { return kind && *kind == PeriodKind::Break; }

// Serves both stored periods and template slots. The id comes in separately because a slot's id
// has to be joined with its day first, and the position is the caller's running number within the
// day, not the stored p.position.
template <class P>
Value period_object(const P& p, std::string id, int64_t position) {
  Object o;
  o.emplace("end", text_or_null(minutes_to_hhmm(p.end_min)));
  o.emplace("id", std::move(id));
  o.emplace("kind", is_break(p.kind) ? "break" : "slot");
  o.emplace("label", p.label);
  o.emplace("position", position);
  o.emplace("start", text_or_null(minutes_to_hhmm(p.start_min)));
  return Value(std::move(o));
}

// Adds "unavailable", "discouraged" and, when the entity has any, "rules".
void add_entity_lookups(Object& o, const std::string& id, const EntityLookups& lookups) {
  o.emplace("unavailable", take_or_empty(lookups.unavailable, id));
  o.emplace("discouraged", take_or_empty(lookups.discouraged, id));
  auto rules = lookups.rules.find(id);
  if (rules != lookups.rules.end()) o.emplace("rules", Value(rules->second));
}

// Rules are filed under the enumerator's numeric value, so code that fills a RuleMap and code that
// reads it must both index through this function.
size_t entity_index(EntityType t) { return static_cast<size_t>(t); }

}  // namespace

// The template grid and the cell pairs both build their period ids here; if one of them used
// another form, blocked cells would name periods that the grid does not contain.
std::string day_slot_period_id(std::string_view day_id, std::string_view slot_id) {
  return per_day_period_id(day_id, slot_id);
}

std::optional<std::string> minutes_to_hhmm(std::optional<int64_t> minutes) {
  if (!minutes) return std::nullopt;
  // The remainder of any 64-bit value is within (-1440, 1440): no overflow.
  int64_t r = *minutes % 1440;
  // The remainder keeps the sign of the dividend, so negative minutes are shifted up by a day: -30
  // becomes 1410 and reads "23:30". Values past midnight wrap as well: 1500 leaves 60 and reads
  // "01:00".
  if (r < 0) r += 1440;
  const int64_t h = r / 60;
  const int64_t m = r % 60;
  // Filling with colons puts the separator at index 2; the four digits then overwrite the other
  // places.
  std::string out(5, ':');
  out[0] = static_cast<char>('0' + h / 10);
  out[1] = static_cast<char>('0' + h % 10);
  out[3] = static_cast<char>('0' + m / 10);
  out[4] = static_cast<char>('0' + m % 10);
  return out;
}

std::optional<json::Value> preference_json(int64_t stored) {
  // -1 stands for a hard preference and a positive number is a weight, so 3 gives {"weight": 3}.
  // Zero and other negatives give nothing, and assemble_problem then leaves the key out.
  if (stored == -1) return Value::object({{"hard", true}});
  if (stored > 0) return Value::object({{"weight", stored}});
  return std::nullopt;
}

json::Value rule_json(const Rule& rule) {
  Object o;
  o.emplace("hard", rule.hard);
  o.emplace("kind", std::string(rule_kind_text(rule.kind)));
  // The key is written even without a limit, with null as its value.
  o.emplace("max_per_day", rule.max_per_day ? Value(*rule.max_per_day) : Value());
  o.emplace("weight", rule.weight);
  return Value(std::move(o));
}

json::Value placement_json(const SessionLock& lock) {
  Object o;
  o.emplace("activity", lock.activity_id);
  o.emplace("day", lock.day_id);
  o.emplace("period", lock.period_id);
  o.emplace("room", text_or_null(lock.room_id));
  return Value(std::move(o));
}

CellPairMap cell_pairs_by_resource(const std::vector<Unavailability>& rows, ResourceKind kind, bool hard,
                                   bool custom_grid) {
  CellPairMap out;
  for (const Unavailability& row : rows) {
    // Hard and soft rows are kept apart, so one call collects one sort for one resource kind. Rows
    // that pass keep their input order within each resource's list.
    if (row.resource != kind || row.hard != hard) continue;
    // In a custom grid the row already names a real period. Otherwise its period_id is a template
    // slot, which needs the day joined to it to match the expanded grid.
    std::string period = custom_grid ? row.period_id : day_slot_period_id(row.day_id, row.period_id);
    out[row.resource_id].push_back(Value(Array{Value(row.day_id), Value(std::move(period))}));
  }
  return out;
}

json::Value problem_day_json(const Day& day, const PeriodIdLists& teaching, const PeriodIdLists& timeline) {
  Object o;
  o.emplace("id", day.id);
  o.emplace("label", day.label);
  auto t = teaching.find(day.id);
  // An unknown day gets empty arrays rather than missing keys. assemble_problem makes an entry for
  // each enabled day, so there the fallback is not reached.
  o.emplace("periods", t == teaching.end() ? Value::array() : Value(t->second));
  o.emplace("position", day.position);
  auto l = timeline.find(day.id);
  o.emplace("timeline", l == timeline.end() ? Value::array() : Value(l->second));
  return Value(std::move(o));
}

json::Value problem_teacher_json(const Teacher& teacher, const EntityLookups& lookups) {
  Object o;
  o.emplace("id", teacher.id);
  o.emplace("name", teacher.name);
  // Adding these keys after "name" does no harm to the text, as Object puts each key in its sorted
  // place.
  add_entity_lookups(o, teacher.id, lookups);
  return Value(std::move(o));
}

json::Value problem_group_json(const Group& group, const EntityLookups& lookups) {
  Object o;
  o.emplace("id", group.id);
  o.emplace("name", group.name);
  add_entity_lookups(o, group.id, lookups);
  return Value(std::move(o));
}

json::Value problem_room_json(const Room& room, const EntityLookups& lookups) {
  Object o;
  o.emplace("features", string_array(room.features));
  o.emplace("id", room.id);
  o.emplace("name", room.name);
  add_entity_lookups(o, room.id, lookups);
  return Value(std::move(o));
}

// No lookups are passed in: rules set on a subject reach the document through the activities that
// teach it.
json::Value problem_subject_json(const Subject& subject) {
  Object o;
  o.emplace("features", string_array(subject.features));
  o.emplace("id", subject.id);
  o.emplace("name", subject.name);
  return Value(std::move(o));
}

json::Value problem_activity_json(const Activity& activity, const EntityLookups& lookups, const SupportMap& supports,
                                  bool blocks) {
  Object o;
  // Block sizes count only when the week has block_minutes set. Without it, an activity stored
  // with a block size of 2 is written with 1.
  o.emplace("block_size", blocks ? activity.block_size : int64_t{1});
  o.emplace("group", text_or_null(activity.group_id));
  o.emplace("hours_per_week", activity.hours_per_week);
  o.emplace("id", activity.id);
  o.emplace("room_fixed", text_or_null(activity.room_fixed));
  o.emplace("room_required", string_array(activity.room_required));
  o.emplace("subject", text_or_null(activity.subject_id));
  o.emplace("teacher", text_or_null(activity.teacher_id));
  add_entity_lookups(o, activity.id, lookups);
  // Unlike "room_required", which may be an empty array, "supports" is left out when the activity
  // has none.
  auto s = supports.find(activity.id);
  if (s != supports.end()) o.emplace("supports", Value(s->second));
  return Value(std::move(o));
}

json::Value assemble_problem(const SetupSnapshot& setup, const SolveOptions& options) {
  // Any mode but an explicit "custom" expands the week template (the
  // snapshot holds an absent or unknown mode as uniform).
  const GridSnapshot& week = setup.grid;
  const bool custom = week.grid_mode == GridMode::Custom;
  const bool blocks = week.block_minutes.has_value();

  // Cell pairs: [kind][hard ? 0 : 1].
  constexpr ResourceKind kinds[] = {ResourceKind::Teacher, ResourceKind::Group, ResourceKind::Room,
                                    ResourceKind::Activity};
  // The first index follows the order of kinds above, and the calls to lookups further down repeat
  // it as plain numbers. Change one and the other must follow.
  CellPairMap cells[4][2];
  for (int k = 0; k < 4; ++k) {
    cells[k][0] = cell_pairs_by_resource(setup.unavailabilities, kinds[k], true, custom);
    cells[k][1] = cell_pairs_by_resource(setup.unavailabilities, kinds[k], false, custom);
  }

  RuleMap rules;
  bool any_subject_rule = false;
  for (const Rule& rule : setup.rules) {
    rules[entity_index(rule.entity_type)][rule.entity_id].push_back(rule_json(rule));
    any_subject_rule = any_subject_rule || rule.entity_type == EntityType::Subject;
  }
  // Each activity takes over its subject's rules, placed after its own: one own rule and two
  // subject rules give a list of three. Equal rules are not merged.
  if (any_subject_rule) {
    const auto& subject_rules = rules[entity_index(EntityType::Subject)];
    auto& activity_rules = rules[entity_index(EntityType::Activity)];
    for (const Activity& a : setup.activities) {
      if (!a.subject_id) continue;
      auto it = subject_rules.find(*a.subject_id);
      // Checking for an empty list before activity_rules[a.id] matters, because that access
      // creates an entry, and an entry would make the activity carry a "rules" key.
      if (it == subject_rules.end() || it->second.empty()) continue;
      Array& list = activity_rules[a.id];
      list.insert(list.end(), it->second.begin(), it->second.end());
    }
  }

  // Enabled days, by position (ties by id).
  std::vector<Day> ordered_days = week.days;
  // Sorting works on a copy, as the snapshot is const. The result below holds pointers to days, so
  // ordered_days must stay alive and unchanged until days_out is built.
  std::stable_sort(ordered_days.begin(), ordered_days.end(), [](const Day& a, const Day& b) {
    if (a.position != b.position) return a.position < b.position;
    return a.id < b.id;
  });
  const std::vector<const Day*> enabled = validation::group_marked_runs(ordered_days);

  Array period_objects;
  PeriodIdLists teaching;
  PeriodIdLists timeline;
  if (custom) {
    std::unordered_map<std::string, std::vector<const Period*>> by_day;
    for (const Period& p : week.periods) by_day[p.day_id].push_back(&p);
    // The map's iteration order is not fixed, but it cannot reach the output: each list is sorted
    // on its own, and the loop below walks the enabled days instead.
    for (auto& [day_id, list] : by_day) {
      std::stable_sort(list.begin(), list.end(),
                       [](const Period* a, const Period* b) { return period_order_less(*a, *b); });
    }
    for (const Day* day : enabled) {
      // Both entries are created before the search for periods, so an enabled day without any
      // still gets its empty lists. Periods of days that are not enabled are never looked up and
      // drop out.
      Array& teach = teaching[day->id];
      Array& line = timeline[day->id];
      auto it = by_day.find(day->id);
      if (it == by_day.end()) continue;
      // Numbering restarts each day and closes gaps: periods sorted with stored positions 10, 20
      // and 30 are written as 0, 1 and 2.
      int64_t n = 0;
      for (const Period* p : it->second) {
        period_objects.push_back(period_object(*p, p->id, n++));
        line.emplace_back(p->id);
        // A break stays on the timeline and uses up a number but is no teaching period. Slot,
        // break, slot gives positions 0, 1, 2, three timeline ids and two teaching ids.
        if (!is_break(p->kind)) teach.emplace_back(p->id);
      }
    }
  } else {
    std::vector<const TemplateSlot*> slots;
    slots.reserve(week.template_slots.size());
    for (const TemplateSlot& t : week.template_slots) slots.push_back(&t);
    // One sort serves all days, since every enabled day repeats the same slots: 5 days and 8 slots
    // give 40 periods.
    std::stable_sort(slots.begin(), slots.end(),
                     [](const TemplateSlot* a, const TemplateSlot* b) { return period_order_less(*a, *b); });
    for (const Day* day : enabled) {
      Array& teach = teaching[day->id];
      Array& line = timeline[day->id];
      int64_t n = 0;
      for (const TemplateSlot* t : slots) {
        std::string id = day_slot_period_id(day->id, t->id);
        line.emplace_back(id);
        if (!is_break(t->kind)) teach.emplace_back(id);
        // This comes last because it moves the id away; the two lists above take their copies
        // first.
        period_objects.push_back(period_object(*t, std::move(id), n++));
      }
    }
  }

  SupportMap supports;
  for (const ActivitySupport& s : setup.activity_supports) {
    supports[s.activity_id].push_back(Value::object({{"hours", s.hours}, {"teacher", s.teacher_id}}));
  }
  // Supports come ordered by activity, position, id; a support's place in its
  // activity's list follows position then id, which that order already gives.

  Array days_out;
  days_out.reserve(enabled.size());
  for (const Day* day : enabled) days_out.push_back(problem_day_json(*day, teaching, timeline));

  // The number picks the row of cells and the type picks the rules, so the two arguments must name
  // the same sort of entity.
  auto lookups = [&](int kind_index, EntityType type) {
    return EntityLookups{cells[kind_index][0], cells[kind_index][1], rules[entity_index(type)]};
  };
  const EntityLookups teacher_lookups = lookups(0, EntityType::Teacher);
  const EntityLookups group_lookups = lookups(1, EntityType::Group);
  const EntityLookups room_lookups = lookups(2, EntityType::Room);
  const EntityLookups activity_lookups = lookups(3, EntityType::Activity);

  Array teachers;
  for (const Teacher* t : by_name(setup.teachers)) teachers.push_back(problem_teacher_json(*t, teacher_lookups));
  Array groups;
  for (const Group* g : by_name(setup.groups)) groups.push_back(problem_group_json(*g, group_lookups));
  Array rooms;
  for (const Room* r : by_name(setup.rooms)) rooms.push_back(problem_room_json(*r, room_lookups));
  Array subjects;
  for (const Subject* s : by_name(setup.subjects)) subjects.push_back(problem_subject_json(*s));
  Array activities;
  activities.reserve(setup.activities.size());
  // Activities, and the locks after them, keep the snapshot's order instead of going through
  // by_name, so that order shows in the text.
  for (const Activity& a : setup.activities) {
    activities.push_back(problem_activity_json(a, activity_lookups, supports, blocks));
  }
  Array locks;
  locks.reserve(setup.locks.size());
  for (const SessionLock& l : setup.locks) locks.push_back(placement_json(l));

  const PreferenceSet& p = setup.preferences;
  Object prefs;
  if (auto v = preference_json(p.avoid_first_last)) prefs.emplace("avoid_first_last", std::move(*v));
  // The scope is added only when the preference is on, so a stored scope alone leaves no trace in
  // the document.
  if (auto v = preference_json(p.avoid_gaps)) {
    (*v)["scope"] = string_array(p.avoid_gaps_scope);
    prefs.emplace("avoid_gaps", std::move(*v));
  }
  if (auto v = preference_json(p.compact_teachers)) prefs.emplace("compact_teachers", std::move(*v));
  if (auto v = preference_json(p.daily_balance)) prefs.emplace("daily_balance", std::move(*v));
  // Written as stored, even when zero, since it does not pass through preference_json.
  prefs.emplace("discouraged_weight", p.discouraged_weight);
  if (auto v = preference_json(p.minimize_room_changes)) prefs.emplace("minimize_room_changes", std::move(*v));
  if (auto v = preference_json(p.spread_subjects)) {
    (*v)["max_per_day"] = Value(p.spread_subjects_max_per_day);
    prefs.emplace("spread_subjects", std::move(*v));
  }
  // A gap below 2 is written as 1, so 0 and -3 both give 1, while 3 stays 3.
  if (auto v = preference_json(p.support_spread)) {
    (*v)["min_gap"] = Value(p.support_min_gap >= 2 ? p.support_min_gap : int64_t{1});
    prefs.emplace("support_spread", std::move(*v));
  }

  // The options are part of the document, so the same setup solved with another seed gives a
  // different text.
  Object meta;
  meta.emplace("portfolio", options.portfolio);
  meta.emplace("relative_gap_limit", float_or_null(options.relative_gap_limit));
  meta.emplace("seed", options.seed);
  meta.emplace("time_limit_seconds", float_or_null(options.time_limit_seconds));
  meta.emplace("workers", options.workers);

  Object grid;
  grid.emplace("days", Value(std::move(days_out)));
  // Periods form one flat list over all days, in day order; each day refers to its own by id
  // through "periods" and "timeline".
  grid.emplace("periods", Value(std::move(period_objects)));

  Object doc;
  // Moving hands over each array's block without copying its items, and leaves the local arrays
  // empty from here on.
  doc.emplace("activities", Value(std::move(activities)));
  doc.emplace("grid", Value(std::move(grid)));
  doc.emplace("groups", Value(std::move(groups)));
  doc.emplace("locks", Value(std::move(locks)));
  doc.emplace("meta", Value(std::move(meta)));
  doc.emplace("preferences", Value(std::move(prefs)));
  doc.emplace("rooms", Value(std::move(rooms)));
  doc.emplace("schema", kSchemaVersion);
  doc.emplace("subjects", Value(std::move(subjects)));
  doc.emplace("teachers", Value(std::move(teachers)));
  return Value(std::move(doc));
}

// Only this function needs the connection. assemble_problem works from the snapshot alone, so it
// can also run on a setup obtained in another way.
Result<json::Value> build_problem(const db::Connection& conn, const SolveOptions& options) {
  VESTRANO_ASSIGN(SetupSnapshot setup, read_current_setup(conn));
  return assemble_problem(setup, options);
}

std::string problem_text(const json::Value& document) { return json::to_text(document); }

}  // namespace vestrano::problem
