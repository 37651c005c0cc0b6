// Setup validation. Numbers are written without the C locale (the window
// toolkit sets it) and sums of outside values saturate instead of wrapping.
#include "core/validation/validate.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>

#include "core/repository/crud/reads.h"
#include "core/validation/marked_runs.h"

namespace vestrano::validation {

namespace {

// Reads a stored setup through one database connection and turns it into a list of blocking
// issues. read_teaching_grid builds the week's teaching slots and cells; validate_setup counts
// hard marks against those cells, sums weekly sessions per teacher, group and room, and passes the
// figures to teacher_issue or capacity_issue, which return an issue or nothing. A last pass
// reports activities that lack a teacher, a subject or a known group. The small public functions
// give out single parts of the same grid, each reading it afresh, and nothing is kept between
// calls.
struct TeachingGrid {
  // One entry per teaching slot of the week, empty where the times are unusable, so the size is
  // the slot total even when some lengths are unknown.
  std::vector<std::optional<int64_t>> durations;
  TeachingCells cells;
};

// What the check needs of an activity and of a hard mark, read without the
// columns and the ordering it has no use for: on a large school these two
// reads are most of the check's time. The columns read are typed as strictly
// as the store's own lists type them.
struct ActivityLoad {
  std::string id;
  // An empty id adds to no sum in add_to. An activity without a fixed room is still complete; the
  // other three are needed.
  std::optional<std::string> group_id, subject_id, teacher_id, room_fixed;
  int64_t hours_per_week = 0;
};

// The query asks for no order, so rows may come in any sequence; validate_setup sorts the few it
// reports.
Result<std::vector<ActivityLoad>> list_activity_loads(const db::Connection& conn) {
  return conn.query_list<ActivityLoad>(
      "SELECT id, group_id, subject_id, teacher_id, room_fixed, hours_per_week FROM activity", {},
      [](const db::Row& row) -> Result<ActivityLoad> {
        ActivityLoad a;
        // The numbers are positions in the SELECT list above, so a change to the columns must be
        // made in both places.
        VESTRANO_ASSIGN(a.id, row.text(0));
        VESTRANO_ASSIGN(a.group_id, row.opt_text(1));
        VESTRANO_ASSIGN(a.subject_id, row.opt_text(2));
        VESTRANO_ASSIGN(a.teacher_id, row.opt_text(3));
        VESTRANO_ASSIGN(a.room_fixed, row.opt_text(4));
        VESTRANO_ASSIGN(a.hours_per_week, row.integer(5));
        return a;
      });
}

// The activities' places in the list, as the store's activity list orders
// them: by position (0 without an order row), then by id.
using IdPosition = std::pair<std::string, int64_t>;
using PositionMap = std::unordered_map<std::string, int64_t>;

// Read only when there are incomplete activities to sort. An activity without an order row has no
// entry here, and the caller takes that as 0.
Result<PositionMap> activity_positions(const db::Connection& conn) {
  VESTRANO_ASSIGN(std::vector<IdPosition> rows,
                  conn.query_list<IdPosition>("SELECT activity_id, position FROM activity_order", {},
                                              [](const db::Row& row) -> Result<IdPosition> {
                                                VESTRANO_ASSIGN(std::string id, row.text(0));
                                                VESTRANO_ASSIGN(int64_t position, row.integer(1));
                                                return IdPosition(std::move(id), position);
                                              }));
  PositionMap out;
  out.reserve(rows.size());
  for (auto& [id, position] : rows) out.emplace(std::move(id), position);
  return out;
}

struct HardMark {
  std::string resource;
  std::string resource_id;
  TeachingCell cell;
};

// The SQL keeps only hard marks. Whether a mark falls on a teaching cell is not known here;
// validate_setup tests that against the grid.
Result<std::vector<HardMark>> list_hard_marks(const db::Connection& conn) {
  return conn.query_list<HardMark>(
      "SELECT resource, resource_id, day_id, period_id FROM unavailability WHERE hard<>0", {},
      [](const db::Row& row) -> Result<HardMark> {
        HardMark m;
        VESTRANO_ASSIGN(m.resource, row.text(0));
        VESTRANO_ASSIGN(m.resource_id, row.text(1));
        VESTRANO_ASSIGN(m.cell.day_id, row.text(2));
        VESTRANO_ASSIGN(m.cell.period_id, row.text(3));
        return m;
      });
}

std::optional<int64_t> duration(const std::optional<int64_t>& start, const std::optional<int64_t>& end) {
  int64_t length = 0;
  // The presence tests come first because the later ones dereference both values. 480 to 535 gives
  // 55; equal or reversed times, or a difference too large for 64 bits, give none.
  if (!start || !end || *start >= *end || __builtin_sub_overflow(*end, *start, &length)) return std::nullopt;
  return length;
}

// An empty kind compares unequal to Break, so a slot without a kind counts as a teaching slot.
bool is_break(const std::optional<PeriodKind>& kind) { return kind == PeriodKind::Break; }

Result<TeachingGrid> read_teaching_grid(const db::Connection& conn) {
  VESTRANO_ASSIGN(Project project, crud::load_project_row(conn));
  VESTRANO_ASSIGN(std::vector<Day> days, crud::list_days(conn));
  // These pointers refer into `days`, which must stay unchanged until the function returns.
  const std::vector<const Day*> enabled = group_marked_runs(days);
  TeachingGrid grid;
  if (project.grid_mode == GridMode::Custom) {
    VESTRANO_ASSIGN(std::vector<Period> periods, crud::list_periods(conn));
    // Custom periods name their own day, so each is checked against the enabled ids; the set
    // avoids scanning the days for every period.
    std::unordered_set<std::string> enabled_ids;
    for (const Day* d : enabled) enabled_ids.insert(d->id);
    for (const Period& p : periods) {
      if (is_break(p.kind) || !enabled_ids.count(p.day_id)) continue;
      // A period with unusable times still adds an entry: it counts as a slot but leaves the
      // average undefined.
      grid.durations.push_back(duration(p.start_min, p.end_min));
      grid.cells.insert(TeachingCell{p.day_id, p.id});
    }
    return grid;
  }
  VESTRANO_ASSIGN(std::vector<TemplateSlot> slots, crud::list_template_slots(conn));
  // Every enabled day gets the whole template: 5 enabled days and 6 slots that are not breaks give
  // 30 durations. The day id in the cell keeps the same slot apart on different days.
  for (const Day* d : enabled) {
    for (const TemplateSlot& t : slots) {
      if (is_break(t.kind)) continue;
      grid.durations.push_back(duration(t.start_min, t.end_min));
      grid.cells.insert(TeachingCell{d->id, t.id});
    }
  }
  return grid;
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // An addition overflows only when both operands have the same sign, so the sign of b alone tells
  // which end was passed.
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// A single unknown length makes the average unknown, and an empty grid gives none, which also
// avoids dividing by zero. Lengths of 55, 55 and 40 give 50.0.
std::optional<double> average_of(const std::vector<std::optional<int64_t>>& durations) {
  if (durations.empty()) return std::nullopt;
  int64_t sum = 0;
  for (const auto& d : durations) {
    if (!d) return std::nullopt;
    sum = saturating_add(sum, *d);
  }
  return static_cast<double>(sum) / static_cast<double>(durations.size());
}

std::string decimal(int64_t v) { return std::to_string(v); }

// One decimal, rounded, with a point whatever the locale.
std::string one_decimal(double v) {
  // The largest hours teacher_issue can pass, two 64-bit values multiplied and divided by 60, have
  // 37 digits before the point, so 64 characters are enough.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
  if (ec != std::errc()) return "0.0";
  return std::string(buffer, end);
}

using SessionSums = std::unordered_map<std::string, int64_t>;

void add_to(SessionSums& sums, const std::optional<std::string>& id, int64_t hours) {
  if (!id) return;
  // A new id starts at 0 here. The saturating sum keeps huge stored hours at the maximum, where
  // they still read as over a limit instead of wrapping to a negative number.
  int64_t& sum = sums[*id];
  sum = saturating_add(sum, hours);
}

int64_t sum_of(const SessionSums& sums, const std::string& id) {
  auto it = sums.find(id);
  return it == sums.end() ? 0 : it->second;
}

// Free cells are tested before the weekly limit and at most one issue is returned. With 30 slots,
// 4 of them blocked, and 28 sessions, available is 26 and the limit is never looked at.
std::optional<ValidationIssue> teacher_issue(const Teacher& t, int64_t sessions, int64_t available, int64_t total,
                                             const PreferenceSet& prefs, std::optional<double> average) {
  // Without any teaching slot this test is skipped, so an undefined grid does not report every
  // teacher with sessions; the weekly limit still applies.
  if (total > 0 && sessions > available) {
    // Fewer available than total means hard marks took cells away; when the two are equal the grid
    // itself is too small, and the text says so.
    const std::string reason =
        available < total ? "solo le quedan " + decimal(available) + " huecos disponibles tras marcar la disponibilidad"
                          : "la rejilla solo tiene " + decimal(available) + " huecos";
    ValidationIssue issue = new_validation_issue(
        "teacher", t.id, t.name,
        decimal(sessions) + " ses. asignadas, pero " + reason + ". Libera franjas o quita sesiones.");
    issue.sessions = sessions;
    issue.available = available;
    return issue;
  }
  // The teacher's own maximum replaces the general one, even when it is higher. With neither set
  // there is no limit to exceed.
  const std::optional<int64_t> limit = t.max_hours ? t.max_hours : prefs.teacher_max_hours;
  if (!limit) return std::nullopt;
  ValidationIssue issue = new_validation_issue("teacher", t.id, t.name, "");
  issue.sessions = sessions;
  issue.limit = static_cast<double>(*limit);
  if (prefs.teacher_load_unit == TeacherLoadUnit::Sessions) {
    if (sessions <= *limit) return std::nullopt;
    issue.message = decimal(sessions) + " ses. asignadas superan su límite de " + decimal(*limit) + " ses/sem.";
    return issue;
  }
  if (average) {
    // The average is in minutes: 20 sessions of 55 minutes make 18.33 hours, over a limit of 18
    // and shown as 18.3. Exactly reaching the limit passes, as 24 sessions of 50 minutes do with a
    // limit of 20.
    const double hours = static_cast<double>(sessions) * *average / 60.0;
    if (!(hours > static_cast<double>(*limit))) return std::nullopt;
    issue.hours = hours;
    issue.message = one_decimal(hours) + " h estimadas (" + decimal(sessions) + " ses.) superan su límite de " +
                    decimal(*limit) + " h/sem.";
    return issue;
  }
  // With no average the hours cannot be worked out, so the session count is held against the limit
  // and the message asks for slot times.
  if (sessions <= *limit) return std::nullopt;
  issue.message = decimal(sessions) + " ses. asignadas superan su límite de " + decimal(*limit) +
                  ". Define las horas de los huecos para verlo en horas-reloj.";
  return issue;
}

// The rule shared by groups and rooms: measured against their free cells
// and their own maximum, whichever is lower.
struct CapacityTexts {
  const char* scope;
  const char* over_free;   // "{} ... {} ..." with sessions and free cells
  const char* over_limit;  // "{} ... {} ..." with sessions and the limit
};

// The pattern must contain two {} marks, since their positions are used directly to cut the text.
// The first number goes into the first mark.
std::string fill_two(std::string_view pattern, int64_t first, int64_t second) {
  std::string out;
  const size_t a = pattern.find("{}");
  const size_t b = pattern.find("{}", a + 2);
  out.append(pattern.substr(0, a));
  out += decimal(first);
  out.append(pattern.substr(a + 2, b - a - 2));
  out += decimal(second);
  out.append(pattern.substr(b + 2));
  return out;
}

// With 30 slots, 25 free and a maximum of 20, effective is 20, and 22 sessions give the limit
// text. With a maximum of 28, effective is 25, and 26 sessions give the free-cells text.
std::optional<ValidationIssue> capacity_issue(const CapacityTexts& texts, const std::string& id,
                                              const std::string& name, std::optional<int64_t> max,
                                              int64_t sessions, int64_t available, int64_t total) {
  int64_t effective = 0;
  // In an empty grid the free cells say nothing, so only the maximum counts; with no maximum
  // either, there is nothing to measure against.
  if (max) effective = total > 0 ? std::min(available, *max) : *max;
  else if (total == 0) return std::nullopt;
  else effective = available;
  if (sessions <= effective) return std::nullopt;
  // The free-cells text is chosen only when marks removed cells and no maximum is as low. With no
  // marks and no maximum, the limit text shows the full slot total.
  const bool free_cells_bind = available < total && (!max || *max > available);
  ValidationIssue issue = new_validation_issue(
      texts.scope, id, name,
      free_cells_bind ? fill_two(texts.over_free, sessions, available) : fill_two(texts.over_limit, sessions, effective));
  issue.sessions = sessions;
  issue.available = effective;
  return issue;
}

// Members are filled by position: scope, free-cells text, limit text. Each pattern names the
// sessions before the bound, the order in which capacity_issue passes them.
constexpr CapacityTexts kGroupTexts{
    "group",
    "{} ses. asignadas, pero solo le quedan {} huecos disponibles tras marcar la disponibilidad. Libera franjas o "
    "quita sesiones.",
    "{} ses. asignadas, pero su límite es {} ses."};
constexpr CapacityTexts kRoomTexts{
    "room",
    "{} ses. fijadas al aula, pero solo tiene {} huecos disponibles tras marcar la disponibilidad. Libera franjas o "
    "reparte en otras aulas.",
    "{} ses. fijadas al aula, pero su límite es {} ses."};

// Takes one to three parts; an empty list would index past its end. Three parts read as "profesor,
// asignatura y grupo".
std::string missing_parts_text(const std::vector<const char*>& parts) {
  if (parts.size() == 1) return parts[0];
  if (parts.size() == 2) return std::string(parts[0]) + " y " + parts[1];
  return std::string(parts[0]) + ", " + parts[1] + " y " + parts[2];
}

}  // namespace

size_t TeachingCellHash::operator()(const TeachingCell& c) const {
  const size_t h = std::hash<std::string>()(c.day_id);
  // The mix is not symmetric, so swapping the two ids normally changes the hash. Collisions cost
  // only time, because the set also compares both ids.
  return h ^ (std::hash<std::string>()(c.period_id) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

Result<std::vector<std::optional<int64_t>>> teaching_slots(const db::Connection& conn) {
  VESTRANO_ASSIGN(TeachingGrid grid, read_teaching_grid(conn));
  // Returning a member of a local does not move it automatically; std::move avoids copying the
  // vector.
  return std::move(grid.durations);
}

Result<size_t> teaching_slot_count(const db::Connection& conn) {
  VESTRANO_ASSIGN(TeachingGrid grid, read_teaching_grid(conn));
  return grid.durations.size();
}

// An unknown average is a successful, empty result, distinct from a failed read.
Result<std::optional<double>> average_slot_minutes(const db::Connection& conn) {
  VESTRANO_ASSIGN(TeachingGrid grid, read_teaching_grid(conn));
  return average_of(grid.durations);
}

Result<TeachingCells> teaching_cells(const db::Connection& conn) {
  VESTRANO_ASSIGN(TeachingGrid grid, read_teaching_grid(conn));
  return std::move(grid.cells);
}

std::string blocked_key(std::string_view kind, std::string_view id) {
  std::string key(kind);
  // The zero byte marks where the kind ends, so "ab" with "c" and "a" with "bc" give different
  // keys.
  key.push_back('\0');
  key.append(id);
  return key;
}

int64_t available_slots(int64_t total, const BlockedCells& blocked, std::string_view kind, std::string_view id) {
  auto it = blocked.find(blocked_key(kind, id));
  if (it == blocked.end()) return total;
  const auto count = static_cast<int64_t>(it->second.size());
  // The count is right only if the set holds teaching cells alone, as validate_setup ensures. 30
  // slots with 4 blocked leave 26.
  return total > count ? total - count : 0;
}

ValidationIssue new_validation_issue(std::string scope, std::string resource_id, std::string resource_name,
                                     std::string message) {
  ValidationIssue issue;
  issue.severity = "block";
  issue.scope = std::move(scope);
  issue.resource_id = std::move(resource_id);
  issue.resource_name = std::move(resource_name);
  issue.message = std::move(message);
  return issue;
}

Result<std::vector<ValidationIssue>> validate_setup(const db::Connection& conn) {
  VESTRANO_ASSIGN(std::vector<Teacher> teachers, crud::list_teachers(conn));
  VESTRANO_ASSIGN(std::vector<Group> groups, crud::list_groups(conn));
  VESTRANO_ASSIGN(std::vector<Room> rooms, crud::list_rooms(conn));
  VESTRANO_ASSIGN(std::vector<Subject> subjects, crud::list_subjects(conn));
  VESTRANO_ASSIGN(std::vector<ActivityLoad> activities, list_activity_loads(conn));
  VESTRANO_ASSIGN(std::vector<ActivitySupport> supports, crud::list_activity_supports(conn));
  VESTRANO_ASSIGN(PreferenceSet prefs, crud::load_preference_set(conn));

  VESTRANO_ASSIGN(TeachingGrid grid, read_teaching_grid(conn));
  const std::optional<double> average = average_of(grid.durations);
  const auto total = static_cast<int64_t>(grid.durations.size());

  VESTRANO_ASSIGN(std::vector<HardMark> marks, list_hard_marks(conn));
  BlockedCells blocked;
  for (HardMark& m : marks) {
    // Marks of a kind the store does not know name no resource checked here.
    if (!parse_resource_kind(m.resource) || !grid.cells.count(m.cell)) continue;
    // The set counts a cell marked twice only once. The cell can be moved out because the key uses
    // other members and the marks are not read again.
    blocked[blocked_key(m.resource, m.resource_id)].insert(std::move(m.cell));
  }

  SessionSums by_teacher, by_group, by_room;
  for (const ActivityLoad& a : activities) {
    add_to(by_teacher, a.teacher_id, a.hours_per_week);
    add_to(by_group, a.group_id, a.hours_per_week);
    add_to(by_room, a.room_fixed, a.hours_per_week);
  }
  // Support hours come on top of a teacher's own activities: 16 and 4 are checked as 20. They must
  // be added before the teacher loop reads the sums.
  for (const ActivitySupport& s : supports) add_to(by_teacher, s.teacher_id, s.hours);

  std::vector<ValidationIssue> issues;
  for (const Teacher& t : teachers) {
    // The kind must be spelled as in the stored marks, or the lookup finds nothing and the whole
    // grid seems available.
    const int64_t available = available_slots(total, blocked, "teacher", t.id);
    if (auto issue = teacher_issue(t, sum_of(by_teacher, t.id), available, total, prefs, average)) {
      issues.push_back(std::move(*issue));
    }
  }
  for (const Group& g : groups) {
    const int64_t available = available_slots(total, blocked, "group", g.id);
    if (auto issue = capacity_issue(kGroupTexts, g.id, g.name, g.max_sessions, sum_of(by_group, g.id), available,
                                    total)) {
      issues.push_back(std::move(*issue));
    }
  }
  for (const Room& r : rooms) {
    const int64_t available = available_slots(total, blocked, "room", r.id);
    if (auto issue = capacity_issue(kRoomTexts, r.id, r.name, r.max_sessions, sum_of(by_room, r.id), available,
                                    total)) {
      issues.push_back(std::move(*issue));
    }
  }

  // The maps point at names inside `groups` and `subjects`, so neither vector may change while
  // they are in use.
  std::unordered_map<std::string, const std::string*> group_names, subject_names;
  for (const Group& g : groups) group_names.emplace(g.id, &g.name);
  for (const Subject& s : subjects) subject_names.emplace(s.id, &s.name);
  // A group id that is not in the group list counts as missing, whereas teacher and subject ids
  // are tested only for presence.
  const auto has_group = [&](const ActivityLoad& a) { return a.group_id && group_names.count(*a.group_id); };
  std::vector<const ActivityLoad*> incomplete;
  for (const ActivityLoad& a : activities) {
    if (!a.teacher_id || !a.subject_id || !has_group(a)) incomplete.push_back(&a);
  }
  if (!incomplete.empty()) {
    VESTRANO_ASSIGN(PositionMap positions, activity_positions(conn));
    const auto position = [&](const ActivityLoad* a) {
      auto it = positions.find(a->id);
      return it == positions.end() ? int64_t{0} : it->second;
    };
    // The id breaks ties, so row order does not matter: ids c, b, a at positions 2, 0, 0 come out
    // as a, b, c.
    std::sort(incomplete.begin(), incomplete.end(), [&](const ActivityLoad* x, const ActivityLoad* y) {
      const int64_t px = position(x), py = position(y);
      return px != py ? px < py : x->id < y->id;
    });
  }
  for (const ActivityLoad* a : incomplete) {
    // These tests repeat the ones that filled `incomplete`, so at least one part is present, as
    // missing_parts_text needs.
    std::vector<const char*> missing;
    if (!a->teacher_id) missing.push_back("profesor");
    if (!a->subject_id) missing.push_back("asignatura");
    if (!has_group(*a)) missing.push_back("grupo");
    // The end iterator stands for both an absent id and an id without a row, so either gets the
    // fallback label.
    const auto subject = a->subject_id ? subject_names.find(*a->subject_id) : subject_names.end();
    const auto group = a->group_id ? group_names.find(*a->group_id) : group_names.end();
    const std::string subject_label = subject != subject_names.end() ? *subject->second : "Sin asignatura";
    const std::string group_label = group != group_names.end() ? *group->second : "sin grupo";
    ValidationIssue issue = new_validation_issue("session", a->id, subject_label + " · " + group_label,
                                                 "Le falta " + missing_parts_text(missing) + ".");
    issue.sessions = a->hours_per_week;
    issues.push_back(std::move(issue));
  }
  return issues;
}

}  // namespace vestrano::validation
