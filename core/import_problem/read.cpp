// Reading a problem document: shape faults and impossible or overlapping
// period times end the reading at the first one met, reference problems are
// gathered and reported together. The document is checked against itself
// only, never against the project's rows.
#include "core/import_problem/read.h"

#include <algorithm>

#include "core/import_problem/document_values.h"
#include "core/io/clock_times.h"
#include "core/io/xml.h"
#include "core/json/text.h"
#include "core/repository/crud/reads.h"

namespace vestrano::import_problem {

namespace {

using json::Array;
using json::Value;

CoreError fault(std::string text) { return CoreError::import_error(std::move(text)); }

// Period ids by ascending position, ties in document order.
std::vector<std::string> ids_by_position(const PeriodDefs& defs) {
  std::vector<const std::pair<const std::string, PeriodDef>*> entries;
  entries.reserve(defs.size());
  for (const auto& entry : defs) entries.push_back(&entry);
  // The map hands out its entries in no set order and std::sort is not stable, so the index
  // comparison is what makes the result repeatable. Indexes differ between entries, so no two
  // compare equal: positions 1, 0, 1 at indexes 0, 1, 2 come out as indexes 1, 0, 2.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
    if (a->second.position != b->second.position) return a->second.position < b->second.position;
    return a->second.index < b->second.index;
  });
  std::vector<std::string> ids;
  ids.reserve(entries.size());
  for (const auto* e : entries) ids.push_back(e->first);
  return ids;
}

Result<PeriodDefs> read_period_defs(const Array& periods) {
  PeriodDefs defs;
  defs.reserve(periods.size());
  for (size_t k = 0; k < periods.size(); ++k) {
    const Value& entry = periods[k];
    const std::optional<std::string> id = text_at(entry, "id");
    if (!id) return unexpected(fault("period sin id"));
    PeriodDef def;
    const std::optional<std::string> label = text_at(entry, "label");
    def.label = label ? *label : *id;
    const std::optional<std::string> kind = text_at(entry, "kind");
    def.kind = kind ? *kind : std::string("slot");
    if (const std::optional<std::string> s = text_at(entry, "start")) def.start = *s;
    if (const std::optional<std::string> e = text_at(entry, "end")) def.end = *e;
    // An entry without a position takes its place in the array, and that can tie with a written
    // one. If only the third of three entries has a position, 0, it ties with the first, and the
    // order becomes first, third, second.
    def.position = integer_at(entry, "position").value_or(static_cast<int64_t>(k));
    def.index = k;
    // A repeated id replaces the earlier definition whole, index included, so the map may hold
    // fewer entries than the array and the later time checks see just the last definition.
    defs.insert_or_assign(*id, std::move(def));
  }
  return defs;
}

Result<std::vector<DayDef>> read_days(const Array& days, const std::vector<std::string>& default_periods) {
  std::vector<DayDef> out;
  out.reserve(days.size());
  for (size_t i = 0; i < days.size(); ++i) {
    const Value& entry = days[i];
    const std::optional<std::string> id = text_at(entry, "id");
    if (!id) return unexpected(fault("grid.days[" + std::to_string(i) + "] sin id"));
    DayDef day;
    day.id = *id;
    const std::optional<std::string> label = text_at(entry, "label");
    day.label = label ? *label : *id;
    day.position = integer_at(entry, "position").value_or(static_cast<int64_t>(i));
    const Array* periods = array_at(entry, "periods");
    // The defaults stand in only when the day has no periods array. An array that is there but
    // empty stays empty, and that day then has no placeable cell.
    day.periods = periods ? text_elements(*periods) : default_periods;
    // Left unset when the day has no timeline, which grid_is_uniform and check_overlaps tell apart
    // from an empty one.
    if (const Array* timeline = array_at(entry, "timeline")) day.timeline = text_elements(*timeline);
    out.push_back(std::move(day));
  }
  return out;
}

// Needs at least one day, because front() on an empty vector is undefined; read_problem_document
// refuses an empty list before calling. The comparison of lists minds the order, so days with [A,
// B] and [B, A] are not uniform, while differing labels or positions do not matter.
bool grid_is_uniform(const std::vector<DayDef>& days) {
  const DayDef& first = days.front();
  bool any_timeline = false, all_timelines = true;
  for (const DayDef& d : days) {
    if (d.periods != first.periods) return false;
    if (d.timeline) any_timeline = true;
    else all_timelines = false;
  }
  if (!any_timeline) return true;
  // Some days with a timeline and some without cannot share one template. Past this line each day
  // has a timeline, so the loop below may dereference it without a test.
  if (!all_timelines) return false;
  for (const DayDef& d : days) {
    if (*d.timeline != *first.timeline) return false;
  }
  return true;
}

bool some_block_longer_than_one(const Array& activities) {
  for (const Value& a : activities) {
    // An activity without an integer block_size counts as a single block and does not call for a
    // block length.
    auto size = integer_at(a, "block_size");
    if (size && *size > 1) return true;
  }
  return false;
}

// The block length of a uniform grid: the median period duration, rounded
// down to the project's snap step.
Result<int64_t> block_length(const db::Connection& conn, const PeriodDefs& defs) {
  std::vector<int64_t> durations;
  for (const auto& [id, def] : defs) {
    auto start = def.start_minutes();
    auto end = def.end_minutes();
    int64_t length = 0;
    // A period lacking a readable start or end adds no duration. Breaks are not filtered out, so
    // their lengths weigh in the median too. The checked subtraction keeps extreme minute values
    // from overflowing.
    if (start && end && !__builtin_sub_overflow(*end, *start, &length) && length > 0) durations.push_back(length);
  }
  std::sort(durations.begin(), durations.end());
  // For an even count this takes the upper of the two middle values: 45, 50, 55, 60 gives index 2,
  // hence 55. With no usable duration it starts from 60, which is then rounded like any other
  // median.
  const int64_t median = durations.empty() ? 60 : durations[durations.size() / 2];
  VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
  // An unset snap step means 5, and a stored zero or negative one is raised to 1, since the
  // remainder below would otherwise divide by zero.
  const int64_t snap = project.grid_snap_min ? std::max<int64_t>(*project.grid_snap_min, 1) : 5;
  // A median of 55 with a step of 10 gives 50. A median smaller than the step rounds down to 0, as
  // 4 does with a step of 10, and a block of no length is replaced by 60.
  const int64_t block = median - median % snap;
  return block > 0 ? block : 60;
}

// Starts and ends are gathered separately, so a period with just one readable time still widens
// the range: 08:00 to 09:00 plus a lone start at 07:30 gives 450 and 540. Breaks count as well.
// There is no range unless at least one start and one end can be read.
std::optional<std::pair<int64_t, int64_t>> visible_range(const PeriodDefs& defs) {
  std::optional<int64_t> first_start, last_end;
  for (const auto& [id, def] : defs) {
    if (auto s = def.start_minutes()) first_start = first_start ? std::min(*first_start, *s) : *s;
    if (auto e = def.end_minutes()) last_end = last_end ? std::max(*last_end, *e) : *e;
  }
  if (first_start && last_end) return std::make_pair(*first_start, *last_end);
  return std::nullopt;
}

// How a time fault names a period: its id, and its label when that differs.
std::string period_name(const std::string& id, const PeriodDef& def) {
  std::string name = "franja '" + id + "'";
  if (def.label != id) name += " (" + def.label + ")";
  return name;
}

// A time that reads as a clock time but is no time of day, or a period that
// does not end after it starts, ends the reading: stored, such a period is
// drawn off the timeline or has no length at all. Unreadable texts stay no
// time, as the reading has always taken them.
Result<void> check_period_times(const PeriodDefs& defs) {
  std::vector<const std::pair<const std::string, PeriodDef>*> entries;
  for (const auto& entry : defs) entries.push_back(&entry);
  // Document order makes the reported fault the first one in the file; going through the map
  // directly could name a different period from one run to another.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) { return a->second.index < b->second.index; });
  for (const auto* entry : entries) {
    const auto& [id, def] = *entry;
    const std::string where = "grid.periods[" + std::to_string(def.index) + "]: " + period_name(id, def) + ": ";
    // The start is tested before the end. "24:00" passes as minute 1440 and "25:00" or "08:60" is
    // refused, while a text without a colon is not judged here.
    for (const auto& [text, word] : {std::pair{&def.start, "inicio"}, std::pair{&def.end, "fin"}}) {
      if (*text && io::is_impossible_clock_time(**text)) {
        return unexpected(fault(where + word + " '" + **text + "' no es una hora del día (00:00 a 24:00)"));
      }
    }
    auto start = def.start_minutes();
    auto end = def.end_minutes();
    // Equal times are refused too, and so is a period running past midnight: 23:00 to 01:00
    // compares 60 with 1380. Both texts can be dereferenced in the message because minutes exist
    // only where the text does.
    if (start && end && *end <= *start) {
      return unexpected(fault(where + "fin '" + *def.end + "' no es posterior al inicio '" + *def.start + "'"));
    }
  }
  return {};
}

// Two periods stored on one day that share some minute end the reading,
// breaks included: the timeline would draw them on top of each other, and
// the solver could place one teacher in both.
std::optional<std::string> overlap_in(const std::vector<std::string>& entries, const PeriodDefs& defs) {
  // ids and times grow together, so an index returned by first_overlap names the same period in
  // both.
  std::vector<std::string> ids;
  std::vector<io::TimedPeriod> times;
  std::unordered_set<std::string> seen;
  for (const std::string& id : entries) {
    // An entry named twice is one stored row.
    if (!seen.insert(id).second) continue;
    auto def = defs.find(id);
    // An id with no definition has no times to compare and is left out. A defined period lacking a
    // time is still added, and first_overlap passes over it.
    if (def == defs.end()) continue;
    ids.push_back(id);
    times.push_back({def->second.start_minutes(), def->second.end_minutes()});
  }
  // Periods that merely touch do not overlap: one ending at 540 and one starting at 540 pass,
  // whereas 480 to 600 and 570 to 630 are reported. The indexes returned belong to periods with
  // both times, which is why describe may dereference them.
  auto pair = io::first_overlap(times);
  if (!pair) return std::nullopt;
  auto describe = [&](size_t k) {
    const PeriodDef& def = defs.at(ids[k]);
    std::string text = "'" + ids[k] + "' (";
    if (def.label != ids[k]) text += def.label + ", ";
    return text + io::clock_text(*times[k].start_min) + "\u2013" + io::clock_text(*times[k].end_min) + ")";
  };
  return "franjas " + describe(pair->first) + " y " + describe(pair->second) + " se solapan";
}

Result<void> check_overlaps(const ReadProblem& read) {
  if (read.uniform) {
    // One check serves all days, since they share the template. Without timelines the template
    // holds all defined periods, so even one that no day lists as placeable can cause the refusal.
    if (auto overlap = overlap_in(read.template_ids, read.period_defs)) {
      return unexpected(fault("grid: " + *overlap + " en todos los días"));
    }
    return {};
  }
  for (size_t i = 0; i < read.days.size(); ++i) {
    const DayDef& day = read.days[i];
    // The timeline, when given, replaces the placeable periods here, so a break is compared only
    // if the list used names it.
    if (auto overlap = overlap_in(day.timeline ? *day.timeline : day.periods, read.period_defs)) {
      return unexpected(fault("grid.days[" + std::to_string(i) + "] '" + day.id + "': " + *overlap));
    }
  }
  return {};
}

struct ReferenceSets {
  std::unordered_set<std::string> teachers, groups, rooms, subjects, days, activities;
  PlaceableCells cells;
};

void check_cell_pairs(const Value& holder, std::string_view key, const std::string& prefix,
                      const ReferenceSets& sets, std::vector<std::string>& problems) {
  const Array* pairs = array_at(holder, key);
  if (!pairs) return;
  for (const Value& v : *pairs) {
    auto pair = cell_pair(v);
    // An element that does not read as a cell pair is passed over without a message; only readable
    // pairs are checked against the days and cells.
    if (!pair) continue;
    if (auto p = check_slot_reference(prefix, pair->first, pair->second, sets.days, sets.cells)) {
      problems.push_back(std::move(*p));
    }
  }
}

std::vector<std::string> reference_problems(const Value& root, const ReferenceSets& sets) {
  std::vector<std::string> problems;
  // Dereferenced below without a test: read_problem_document has already refused a root without
  // this array.
  const Array* activities = array_at(root, "activities");
  for (size_t i = 0; i < activities->size(); ++i) {
    const Value& a = (*activities)[i];
    if (auto p = check_activity_reference(a, i, "teacher", sets.teachers, "profesor")) problems.push_back(*p);
    if (auto p = check_activity_reference(a, i, "group", sets.groups, "grupo")) problems.push_back(*p);
    if (auto p = check_activity_reference(a, i, "subject", sets.subjects, "asignatura")) problems.push_back(*p);
    const std::optional<std::string> room = text_at(a, "room_fixed");
    if (room && !room->empty() && !sets.rooms.count(*room)) {
      problems.push_back("activities[" + std::to_string(i) + "].room_fixed: aula '" + *room + "' no existe");
    }
    for (const char* key : {"unavailable", "discouraged"}) {
      check_cell_pairs(a, key, "activities[" + std::to_string(i) + "]." + key, sets, problems);
    }
  }
  const std::pair<const char*, const char*> holders[] = {{"teachers", "teacher"}, {"groups", "group"},
                                                         {"rooms", "room"}};
  // These arrays may be absent, unlike activities. Their messages carry neither index nor id, so a
  // bad cell of any teacher reads "teacher[].unavailable: ...".
  for (const auto& [array_key, singular] : holders) {
    const Array* items = array_at(root, array_key);
    if (!items) continue;
    for (const Value& item : *items) {
      for (const char* key : {"unavailable", "discouraged"}) {
        check_cell_pairs(item, key, std::string(singular) + "[]." + key, sets, problems);
      }
    }
  }
  if (const Array* locks = array_at(root, "locks")) {
    for (size_t i = 0; i < locks->size(); ++i) {
      const Value& lock = (*locks)[i];
      const std::string prefix = "locks[" + std::to_string(i) + "]";
      const std::string activity = text_or_empty(lock, "activity");
      if (!activity.empty() && !sets.activities.count(activity)) {
        problems.push_back(prefix + ".activity: actividad '" + activity + "' no existe");
      }
      // Day and period get no emptiness test, unlike the lock's activity and room, which may be
      // left out: a lock must point at a placeable cell.
      if (auto p = check_slot_reference(prefix, text_or_empty(lock, "day"), text_or_empty(lock, "period"),
                                        sets.days, sets.cells)) {
        problems.push_back(std::move(*p));
      }
      const std::optional<std::string> room = text_at(lock, "room");
      if (room && !room->empty() && !sets.rooms.count(*room)) {
        problems.push_back(prefix + ".room: aula '" + *room + "' no existe");
      }
    }
  }
  return problems;
}

}  // namespace

std::optional<int64_t> PeriodDef::start_minutes() const {
  return start ? io::parse_hhmm_minutes(*start) : std::nullopt;
}

std::optional<int64_t> PeriodDef::end_minutes() const {
  return end ? io::parse_hhmm_minutes(*end) : std::nullopt;
}

std::unordered_set<std::string> collect_entity_ids(const Value& root, std::string_view key) {
  std::unordered_set<std::string> ids;
  const Array* items = array_at(root, key);
  // An absent array yields an empty set, so a non-empty reference to that kind of entity is then
  // reported as missing.
  if (!items) return ids;
  ids.reserve(items->size());
  for (const Value& item : *items) {
    if (const std::optional<std::string> id = text_at(item, "id")) ids.insert(*id);
  }
  return ids;
}

std::optional<std::string> check_activity_reference(const Value& activity, size_t index, std::string_view key,
                                                    const std::unordered_set<std::string>& ids,
                                                    std::string_view label) {
  const std::optional<std::string> value = text_at(activity, key);
  // No value returned means no problem. An activity may leave the reference out or empty.
  if (!value || value->empty() || ids.count(*value)) return std::nullopt;
  std::string text = "activities[" + std::to_string(index) + "].";
  text.append(key);
  text += ": ";
  text.append(label);
  text += " '" + *value + "' no existe";
  return text;
}

std::optional<std::string> check_slot_reference(std::string_view prefix, const std::string& day_id,
                                                const std::string& period_id,
                                                const std::unordered_set<std::string>& day_ids,
                                                const PlaceableCells& cells) {
  // The day is looked at first, so an unknown day gives one message and its period is not judged.
  if (!day_ids.count(day_id)) return std::string(prefix) + ": día '" + day_id + "' no existe";
  auto day = cells.find(day_id);
  // The period must belong to that very day, not just to the grid. With periods P1 and P2 and a
  // timeline P1, B, P2, a reference to B is refused.
  if (day == cells.end() || !day->second.count(period_id)) {
    return std::string(prefix) + ": franja '" + period_id + "' no colocable en '" + day_id + "'";
  }
  return std::nullopt;
}

Result<ReadProblem> read_problem_document(const db::Connection& conn, std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return unexpected(fault("JSON inválido: " + parsed.error().message));
  ReadProblem out;
  // The document moves into the result before any pointer into it is taken, because grid, days,
  // periods and activities below all point inside it.
  out.document = std::move(parsed).value();
  const Value& root = out.document;
  if (!root.is_object()) return unexpected(fault("la raíz debe ser un objeto"));

  // A document without an integer schema is accepted; only a number outside 1 to 3 is refused.
  if (auto schema = integer_at(root, "schema"); schema && (*schema < 1 || *schema > 3)) {
    return unexpected(fault("schema no soportado: " + std::to_string(*schema) + " (esperado 1, 2 o 3)"));
  }
  const Value* grid = object_at(root, "grid");
  if (!grid) return unexpected(fault("falta 'grid'"));
  const Array* days = array_at(*grid, "days");
  if (!days) return unexpected(fault("falta 'grid.days'"));
  const Array* periods = array_at(*grid, "periods");
  if (!periods) return unexpected(fault("falta 'grid.periods'"));

  VESTRANO_ASSIGN(out.period_defs, read_period_defs(*periods));
  // This list keeps the breaks, for use as a template; default_periods below drops them, because
  // no session may be placed in a break.
  const std::vector<std::string> ordered = ids_by_position(out.period_defs);
  std::vector<std::string> default_periods;
  for (const std::string& id : ordered) {
    if (!out.period_defs.at(id).is_break()) default_periods.push_back(id);
  }
  VESTRANO_ASSIGN(out.days, read_days(*days, default_periods));
  // Must stay ahead of grid_is_uniform and of the template, which both read the first day.
  if (out.days.empty()) return unexpected(fault("no hay días definidos"));

  out.uniform = grid_is_uniform(out.days);
  if (out.uniform) out.template_ids = out.days.front().timeline ? *out.days.front().timeline : ordered;

  const Array* activities = array_at(root, "activities");
  if (!activities) return unexpected(fault("falta 'activities'"));
  // Period times come before overlaps, and both before block_length, so a bad time is reported
  // ahead of any failure to load the project row.
  VESTRANO_TRY(check_period_times(out.period_defs));
  VESTRANO_TRY(check_overlaps(out));

  // The project row is read only in this case. For a non-uniform grid, or when no block is longer
  // than one, block_minutes stays unset.
  if (out.uniform && some_block_longer_than_one(*activities)) {
    VESTRANO_ASSIGN(int64_t block, block_length(conn, out.period_defs));
    out.block_minutes = block;
  }
  out.grid_range = visible_range(out.period_defs);

  ReferenceSets sets;
  sets.teachers = collect_entity_ids(root, "teachers");
  sets.groups = collect_entity_ids(root, "groups");
  sets.rooms = collect_entity_ids(root, "rooms");
  sets.subjects = collect_entity_ids(root, "subjects");
  sets.activities = collect_entity_ids(root, "activities");
  for (const DayDef& day : out.days) {
    sets.days.insert(day.id);
    auto& cells = sets.cells[day.id];
    // Cells come from the placeable periods alone, not from the timeline. Days that repeat an id
    // pool their periods in one set.
    cells.insert(day.periods.begin(), day.periods.end());
  }
  // Runs last, once all sets are filled, and gathers problems in the order activities, entities,
  // locks, so that one failed import lists them together, one per line.
  std::vector<std::string> problems = reference_problems(root, sets);
  if (!problems.empty()) {
    std::string message = "referencias inválidas en el JSON:";
    for (const std::string& p : problems) message += "\n  - " + p;
    return unexpected(fault(std::move(message)));
  }
  return out;
}

}  // namespace vestrano::import_problem
