// Writing a read problem document into the project in one transaction. Rows
// are written by id with the store's upserts; the first failing write rolls
// everything back, the clearing of a replace included.
#include "core/import_problem/import.h"

#include <atomic>
#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "core/import_problem/document_values.h"
#include "core/import_problem/read.h"
#include "core/problem/problem.h"
#include "core/repository/crud/crud.h"
#include "core/util/ids.h"

namespace vestrano::import_problem {

namespace {

using json::Array;
using json::Value;

// Shared by the whole process, so that ids made within the same clock reading still get different
// counter values.
std::atomic<uint64_t> g_import_id_counter{0};

// Gives `array_or_empty` something lasting to refer to when the document has no such array.
const Array kNoElements;

// The reference points into `root` or to the shared empty array, so `root` must outlive its use. A
// missing key, null or a value of another kind makes the callers' loops run zero times.
const Array& array_or_empty(const Value& root, std::string_view key) {
  const Array* a = array_at(root, key);
  return a ? *a : kNoElements;
}

// An empty text counts as present here and is returned as such; only a missing or non-text member
// gives none.
std::optional<std::string> optional_text(const Value& object, std::string_view key) {
  if (const std::optional<std::string> t = text_at(object, key)) return *t;
  return std::nullopt;
}

std::vector<std::string> text_list(const Value& object, std::string_view key) {
  const Array* a = array_at(object, key);
  return a ? text_elements(*a) : std::vector<std::string>{};
}

// The label, times and kind of a grid entry from its period definition.
struct SlotShape {
  std::string label;
  std::optional<int64_t> start_min, end_min;
  PeriodKind kind = PeriodKind::Slot;
};

// An id without a definition is still usable: it becomes its own label, has no times and counts as
// an ordinary slot.
SlotShape slot_shape(const PeriodDefs& defs, const std::string& id) {
  SlotShape shape;
  auto def = defs.find(id);
  if (def == defs.end()) {
    shape.label = id;
    return shape;
  }
  shape.label = def->second.label;
  shape.start_min = def->second.start_minutes();
  shape.end_min = def->second.end_minutes();
  shape.kind = def->second.is_break() ? PeriodKind::Break : PeriodKind::Slot;
  return shape;
}

// In a custom grid a period belongs to one day, so the day is part of the id: "mon" and "p1" give
// "mon:p1", distinct from "tue:p1". Marks and locks build their ids with this same function, and
// must do so to name the rows that `write_grid` stores.
std::string custom_period_id(const std::string& day_id, const std::string& period_id) {
  return day_id + ":" + period_id;
}

// Writes the mode and block length, then the days, then either one template shared by the days
// (uniform) or separate periods for each day (custom). The range is touched only when the document
// yields one.
Result<void> write_grid(const db::Connection& conn, const ReadProblem& read, bool replace) {
  VESTRANO_TRY(crud::set_grid_mode(conn, read.uniform ? "uniform" : "custom"));
  VESTRANO_TRY(crud::set_block_minutes(conn, read.block_minutes));
  if (read.grid_range) VESTRANO_TRY(crud::set_grid_range(conn, read.grid_range->first, read.grid_range->second));
  // On a replace, stored days that the document does not list are switched off, not deleted.
  // Without a replace they are left as they are. The document's own days are written as enabled
  // just below.
  if (replace) {
    std::unordered_set<std::string> document_days;
    for (const DayDef& d : read.days) document_days.insert(d.id);
    VESTRANO_ASSIGN(std::vector<Day> stored, crud::list_days(conn));
    for (Day& day : stored) {
      if (document_days.count(day.id)) continue;
      day.enabled = false;
      VESTRANO_TRY(crud::upsert_day(conn, day));
    }
  }
  for (const DayDef& d : read.days) {
    VESTRANO_TRY(crud::upsert_day(conn, Day{d.id, d.id, d.label, d.position, true}));
  }
  if (read.uniform) {
    // The position is the place in the template list, so the third id gets position 2.
    for (size_t j = 0; j < read.template_ids.size(); ++j) {
      const std::string& id = read.template_ids[j];
      SlotShape s = slot_shape(read.period_defs, id);
      VESTRANO_TRY(crud::upsert_template_slot(
          conn, TemplateSlot{id, std::move(s.label), static_cast<int64_t>(j), s.start_min, s.end_min, s.kind}));
    }
    return {};
  }
  for (const DayDef& d : read.days) {
    // A timeline, when the day has one, wins over the plain period list, even if it is empty, in
    // which case the day gets no periods. Positions count within the chosen list.
    const std::vector<std::string>& entries = d.timeline ? *d.timeline : d.periods;
    for (size_t j = 0; j < entries.size(); ++j) {
      SlotShape s = slot_shape(read.period_defs, entries[j]);
      VESTRANO_TRY(crud::upsert_period(conn, Period{custom_period_id(d.id, entries[j]), d.id, std::move(s.label),
                                                    static_cast<int64_t>(j), s.start_min, s.end_min, s.kind}));
    }
  }
  return {};
}

// Calls `write(element, id)` for every element of the root array that has a
// non-empty text id.
template <class Write>
Result<void> each_with_id(const Value& root, std::string_view key, Write write) {
  for (const Value& item : array_or_empty(root, key)) {
    const std::optional<std::string> id = text_at(item, "id");
    // Elements without a usable id are passed over silently and do not fail the import, while a
    // failed write ends the loop and is returned to the caller.
    if (!id || id->empty()) continue;
    VESTRANO_TRY(write(item, *id));
  }
  return {};
}

// Writes the four kinds one after another, and a failure in one returns before the next starts. A
// missing name is stored as empty text, and a missing feature list as an empty list.
Result<void> write_resources(const db::Connection& conn, const Value& root) {
  VESTRANO_TRY(each_with_id(root, "teachers", [&](const Value& t, const std::string& id) {
    return crud::upsert_teacher(conn, Teacher{id, text_or_empty(t, "name"), std::nullopt, std::nullopt, std::nullopt});
  }));
  VESTRANO_TRY(each_with_id(root, "groups", [&](const Value& g, const std::string& id) {
    return crud::upsert_group(conn, Group{id, text_or_empty(g, "name"), std::nullopt, std::nullopt});
  }));
  VESTRANO_TRY(each_with_id(root, "rooms", [&](const Value& r, const std::string& id) {
    return crud::upsert_room(conn, Room{id, text_or_empty(r, "name"), text_list(r, "features"), std::nullopt,
                                        std::nullopt});
  }));
  return each_with_id(root, "subjects", [&](const Value& s, const std::string& id) {
    return crud::upsert_subject(conn, Subject{id, text_or_empty(s, "name"), text_list(s, "features"), std::nullopt});
  });
}

// The place each imported activity takes in the activity order: its stored
// place when it has one, else the next after the last ordered activity. It
// is what the store does for an activity written without a place, worked out
// here once instead of with a search of the whole order per activity.
class ActivityPlaces {
 public:
  static Result<ActivityPlaces> load(const db::Connection& conn) {
    ActivityPlaces places;
    VESTRANO_ASSIGN(db::Statement stmt, conn.prepare("SELECT activity_id, position FROM activity_order"));
    // Starts empty, not at -1, so that a table holding only lower positions keeps its true
    // maximum: a single stored -5 makes the next place -4, while an empty table gives `last_` = -1
    // and a first place of 0.
    std::optional<int64_t> highest;
    while (true) {
      VESTRANO_ASSIGN(bool has_row, stmt.step());
      if (!has_row) break;
      VESTRANO_ASSIGN(std::string id, stmt.row().text(0));
      VESTRANO_ASSIGN(int64_t position, stmt.row().integer(1));
      highest = highest ? std::max(*highest, position) : position;
      places.known_.insert_or_assign(std::move(id), position);
    }
    places.last_ = highest.value_or(-1);
    return places;
  }

  // The position to hand to the store's activity upsert: the place itself
  // when it is above 0, else 0, with which the store works out the same place.
  int64_t place_of(const std::string& id) {
    auto it = known_.find(id);
    if (it != known_.end()) return std::max<int64_t>(it->second, 0);
    int64_t next = 0;
    // The checked addition matters when the highest stored place is the largest 64-bit integer,
    // since plain signed overflow is undefined behaviour.
    if (__builtin_add_overflow(last_, int64_t{1}, &next)) {
      // Beyond the integers: the store's own arithmetic decides from here on.
      overflowed_ = true;
      return 0;
    }
    // Both the counter and the map are updated, so a repeated id keeps its place. With stored
    // places 0 and 4, a new "x" gets 5, a new "y" gets 6, and a second "x" gets 5 again.
    last_ = next;
    known_.emplace(id, next);
    return std::max<int64_t>(next, 0);
  }
  // To be asked before each `place_of` call. Once it turns false, the caller hands over 0 for the
  // remaining activities.
  bool reliable() const { return !overflowed_; }

 private:
  std::unordered_map<std::string, int64_t> known_;
  int64_t last_ = -1;  // the highest stored place; -1 for none, as the store counts
  bool overflowed_ = false;
};

// Upserts each activity and then rebuilds its imported supports. The statements and the writer are
// prepared once and reused for the whole list.
Result<void> write_activities(const db::Connection& conn, const Value& root) {
  // Supports of earlier imports carry the "__imp_" prefix; the prefix is
  // compared with substr, since "_" is a wildcard of LIKE.
  VESTRANO_ASSIGN(db::Statement drop_imported,
                  conn.prepare("DELETE FROM activity_support WHERE activity_id=?1 AND substr(id, 1, 6)='__imp_'"));
  // Read before the first activity is written, so it shows the order as it stood before this step;
  // places given out later are tracked in memory.
  VESTRANO_ASSIGN(ActivityPlaces places, ActivityPlaces::load(conn));
  VESTRANO_ASSIGN(crud::ActivityWriter writer, crud::ActivityWriter::prepare(conn));
  return each_with_id(root, "activities", [&](const Value& a, const std::string& id) -> Result<void> {
    Activity activity;
    activity.id = id;
    activity.group_id = optional_text(a, "group");
    activity.subject_id = optional_text(a, "subject");
    activity.teacher_id = optional_text(a, "teacher");
    activity.room_fixed = optional_text(a, "room_fixed");
    // Only true integers count, so an hours value of 1.5 or "3" falls back to 0, and a block size
    // of that sort to 1.
    activity.hours_per_week = integer_at(a, "hours_per_week").value_or(0);
    activity.block_size = integer_at(a, "block_size").value_or(1);
    activity.room_required = text_list(a, "room_required");
    activity.position = places.reliable() ? places.place_of(id) : 0;
    VESTRANO_TRY(writer.upsert(activity));
    const Array* supports = array_at(a, "supports");
    // A missing list and an empty one differ: without the array nothing is deleted here, while an
    // empty array removes the supports of earlier imports and adds none.
    if (!supports) return {};
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
    // reuse starts with a reset.
    drop_imported.reset();
    VESTRANO_TRY(drop_imported.bind_all({id}));
    VESTRANO_TRY(drop_imported.run());
    for (size_t k = 0; k < supports->size(); ++k) {
      const Value& s = (*supports)[k];
      const std::optional<std::string> teacher = text_at(s, "teacher");
      auto hours = integer_at(s, "hours");
      // A support needs a teacher and at least one whole hour; others are skipped.
      if (!teacher || teacher->empty() || !hours || *hours <= 0) continue;
      const auto position = static_cast<int64_t>(k);
      // The id and position use the index in the document, so skipped elements leave gaps: if
      // element 1 of 3 is invalid for activity "a1", the rows are "__imp_a1_0" and "__imp_a1_2".
      // Support rows without the prefix are not removed by the deletion above.
      VESTRANO_TRY(crud::upsert_activity_support(
          conn, ActivitySupport{"__imp_" + id + "_" + std::to_string(k), id, *teacher, *hours, position}));
    }
    return {};
  });
}

// A lock's or mark's stored period id. Marks of a uniform grid name the
// template slot itself; a lock of a uniform grid names the per-day period,
// as every other lock of such a grid does.
std::string stored_mark_period(bool uniform, const std::string& day, const std::string& period) {
  return uniform ? period : custom_period_id(day, period);
}
std::string stored_lock_period(bool uniform, const std::string& day, const std::string& period) {
  return uniform ? problem::day_slot_period_id(day, period) : custom_period_id(day, period);
}

// Replaces locks cell by cell: a lock already stored for the same activity, day and period gives
// way, while locks on other cells stay.
Result<void> write_locks(const db::Connection& conn, const Value& root, bool uniform) {
  const Array& locks = array_or_empty(root, "locks");
  if (locks.empty()) return {};
  VESTRANO_ASSIGN(db::Statement drop,
                  conn.prepare("DELETE FROM session_lock WHERE activity_id=?1 AND day_id=?2 AND period_id=?3"));
  VESTRANO_ASSIGN(db::Statement insert,
                  conn.prepare("INSERT INTO session_lock(id, activity_id, day_id, period_id, room_id) "
                               "VALUES (?1,?2,?3,?4,?5)"));
  for (const Value& lock : locks) {
    const std::optional<std::string> activity = text_at(lock, "activity");
    const std::optional<std::string> day = text_at(lock, "day");
    const std::optional<std::string> period = text_at(lock, "period");
    if (!activity || !day || !period || activity->empty() || day->empty() || period->empty()) continue;
    const std::string period_id = stored_lock_period(uniform, *day, *period);
    // Deleting before inserting leaves one lock per activity and cell. If the document repeats a
    // cell, the last entry wins, along with its room.
    drop.reset();
    VESTRANO_TRY(drop.bind_all({*activity, *day, period_id}));
    VESTRANO_TRY(drop.run());
    insert.reset();
    VESTRANO_TRY(insert.bind_all({new_import_id(), *activity, *day, period_id, optional_text(lock, "room")}));
    VESTRANO_TRY(insert.run());
  }
  return {};
}

Result<void> write_preferences(const db::Connection& conn, const Value& root) {
  const Value* prefs = object_at(root, "preferences");
  if (!prefs) return {};
  // Starts from the stored set, so a strength that the document leaves out keeps its stored value.
  VESTRANO_ASSIGN(PreferenceSet p, crud::load_preference_set(conn));
  p.avoid_gaps = preference_strength(prefs->find("avoid_gaps"), p.avoid_gaps);
  p.compact_teachers = preference_strength(prefs->find("compact_teachers"), p.compact_teachers);
  p.spread_subjects = preference_strength(prefs->find("spread_subjects"), p.spread_subjects);
  p.avoid_first_last = preference_strength(prefs->find("avoid_first_last"), p.avoid_first_last);
  p.daily_balance = preference_strength(prefs->find("daily_balance"), p.daily_balance);
  p.minimize_room_changes = preference_strength(prefs->find("minimize_room_changes"), p.minimize_room_changes);
  // Unlike the strengths, the scope and the daily maximum do not fall back to stored values:
  // without a scope array the scope becomes group and teacher, and without an integer
  // `max_per_day` the maximum becomes 2. An empty scope array stays empty.
  const Value* gaps = prefs->find("avoid_gaps");
  const Array* scope = gaps ? array_at(*gaps, "scope") : nullptr;
  p.avoid_gaps_scope = scope ? text_elements(*scope) : std::vector<std::string>{"group", "teacher"};
  const Value* spread = prefs->find("spread_subjects");
  p.spread_subjects_max_per_day = (spread ? integer_at(*spread, "max_per_day") : std::nullopt).value_or(2);
  if (auto w = integer_at(*prefs, "discouraged_weight")) p.discouraged_weight = *w;
  return crud::set_preferences(conn, p);
}

// Counts come from the document, not from the store: the size of each array, including elements
// the writers skip for lack of an id. Template slots are 0 for a custom grid.
ImportSummary summary_of(const ReadProblem& read) {
  const Value& root = read.document;
  ImportSummary s;
  s.platform = "problem-json";
  if (const Value* meta = object_at(root, "meta")) s.center = optional_text(*meta, "name");
  const auto count = [&](std::string_view key) { return static_cast<int64_t>(array_or_empty(root, key).size()); };
  s.counts.days = static_cast<int64_t>(read.days.size());
  s.counts.template_slots = read.uniform ? static_cast<int64_t>(read.template_ids.size()) : 0;
  s.counts.teachers = count("teachers");
  s.counts.groups = count("groups");
  s.counts.rooms = count("rooms");
  s.counts.subjects = count("subjects");
  s.counts.activities = count("activities");
  return s;
}

}  // namespace

// Encodes two settings in one number, with -1 for a hard rule. `{"hard": true, "weight": 5}` gives
// -1, `{"weight": 5}` gives 5, and `{"weight": 2.5}` or a value that is not an object gives
// `stored`.
int64_t preference_strength(const Value* value, int64_t stored) {
  if (!value || !value->is_object()) return stored;
  const Value* hard = value->find("hard");
  if (hard && hard->is_bool() && hard->as_bool()) return -1;
  return integer_at(*value, "weight").value_or(stored);
}

std::string new_import_id() {
  // Relaxed order is enough: each call needs only a distinct counter value, not any ordering of
  // other memory.
  const uint64_t counter = g_import_id_counter.fetch_add(1, std::memory_order_relaxed);
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // A clock set before the epoch gives a negative count, which is replaced by 0 instead of
  // wrapping to a huge unsigned number.
  return "imp" + unique_id_from(ns > 0 ? static_cast<uint64_t>(ns) : 0, counter);
}

// Adds the document's marks to those stored: only rows for the same resource, cell and hardness
// are replaced, and the rest stay. The caller passes `uniform` as read from the document, since it
// decides the form of the period id.
Result<void> import_unavailability_lists(const db::Connection& conn, const Array& entities,
                                         std::string_view resource_kind, bool uniform) {
  VESTRANO_ASSIGN(db::Statement drop, conn.prepare("DELETE FROM unavailability WHERE resource=?1 AND "
                                                   "resource_id=?2 AND day_id=?3 AND period_id=?4 AND hard=?5"));
  VESTRANO_ASSIGN(db::Statement insert,
                  conn.prepare("INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, "
                               "weight) VALUES (?1,?2,?3,?4,?5,?6,0)"));
  for (const Value& entity : entities) {
    const std::optional<std::string> id = text_at(entity, "id");
    if (!id || id->empty()) continue;
    // The list a cell comes from decides its hardness. As `hard` is part of the deletion key, a
    // cell named in both lists ends up with two rows, one of each sort.
    for (const auto& [key, hard] : {std::pair<const char*, bool>{"unavailable", true}, {"discouraged", false}}) {
      const Array* cells = array_at(entity, key);
      if (!cells) continue;
      for (const Value& v : *cells) {
        auto pair = cell_pair(v);
        if (!pair) continue;
        const std::string& day = pair->first;
        const std::string period = stored_mark_period(uniform, day, pair->second);
        // Deleting first means that a cell repeated within one list, or imported again later,
        // still leaves a single row, with a fresh id.
        drop.reset();
        VESTRANO_TRY(drop.bind_all({resource_kind, *id, day, period, hard}));
        VESTRANO_TRY(drop.run());
        insert.reset();
        VESTRANO_TRY(insert.bind_all({new_import_id(), resource_kind, *id, day, period, hard}));
        VESTRANO_TRY(insert.run());
      }
    }
  }
  return {};
}

// Keeps one rule per entity and kind: a later rule of the same kind replaces the earlier one,
// whether that was stored before or came from this document.
Result<void> import_entity_rules(const db::Connection& conn, const Array& entities, std::string_view entity_type) {
  VESTRANO_ASSIGN(db::Statement drop,
                  conn.prepare("DELETE FROM entity_rule WHERE entity_type=?1 AND entity_id=?2 AND kind=?3"));
  VESTRANO_ASSIGN(db::Statement insert,
                  conn.prepare("INSERT INTO entity_rule(id, entity_type, entity_id, kind, hard, weight, max_per_day) "
                               "VALUES (?1,?2,?3,?4,?5,?6,?7)"));
  for (const Value& entity : entities) {
    const std::optional<std::string> id = text_at(entity, "id");
    const Array* rules = array_at(entity, "rules");
    if (!id || id->empty() || !rules) continue;
    for (const Value& rule : *rules) {
      const std::optional<std::string> kind = text_at(rule, "kind");
      // An unknown kind is skipped without an error, so the table receives only kinds the program
      // can parse.
      if (!kind || !parse_rule_kind(*kind)) continue;
      const Value* hard_value = rule.find("hard");
      // Only the JSON value true makes a rule hard; 1 or "true" leaves it soft.
      const bool hard = hard_value && hard_value->is_bool() && hard_value->as_bool();
      drop.reset();
      VESTRANO_TRY(drop.bind_all({entity_type, *id, *kind}));
      VESTRANO_TRY(drop.run());
      insert.reset();
      // A missing weight is stored as 0, but a missing `max_per_day` stays absent, so it can be
      // told apart from a limit of 0.
      VESTRANO_TRY(insert.bind_all({new_import_id(), entity_type, *id, *kind, hard,
                                    integer_at(rule, "weight").value_or(0), integer_at(rule, "max_per_day")}));
      VESTRANO_TRY(insert.run());
    }
  }
  return {};
}

Result<ImportSummary> import_problem_document(const db::Connection& conn, std::string_view text, bool replace) {
  // The document is read before the transaction begins, so an unreadable text returns its error
  // without any clearing having started.
  VESTRANO_ASSIGN(ReadProblem read, read_problem_document(conn, text));
  const Value& root = read.document;
  VESTRANO_ASSIGN(db::Transaction tx, db::Transaction::begin(conn));
  // Clearing has to come before every write below, or it would remove the rows just imported.
  if (replace) {
    VESTRANO_TRY(crud::wipe_grid(conn));
    VESTRANO_TRY(crud::clear_all_setup(conn));
  }
  if (const Value* meta = object_at(root, "meta")) {
    if (const std::optional<std::string> name = text_at(*meta, "name")) {
      // The row is loaded, changed and written back whole, so the project's other fields keep
      // their values. It is loaded after any clearing and so reflects that.
      VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
      project.name = *name;
      VESTRANO_TRY(crud::update_project_row(conn, project));
    }
  }
  VESTRANO_TRY(write_grid(conn, read, replace));
  VESTRANO_TRY(write_resources(conn, root));
  VESTRANO_TRY(write_activities(conn, root));
  // Pairs each root key with the singular name stored in the rows. Both loops below use the same
  // table, so a holder added here gets marks and rules alike.
  const std::pair<const char*, const char*> holders[] = {
      {"teachers", "teacher"}, {"groups", "group"}, {"rooms", "room"}, {"activities", "activity"}};
  for (const auto& [key, kind] : holders) {
    VESTRANO_TRY(import_unavailability_lists(conn, array_or_empty(root, key), kind, read.uniform));
  }
  for (const auto& [key, kind] : holders) {
    VESTRANO_TRY(import_entity_rules(conn, array_or_empty(root, key), kind));
  }
  VESTRANO_TRY(write_locks(conn, root, read.uniform));
  VESTRANO_TRY(write_preferences(conn, root));
  // Each failure above returns before this point, so nothing is kept unless all the steps
  // succeeded.
  VESTRANO_TRY(tx.commit());
  return summary_of(read);
}

}  // namespace vestrano::import_problem
