// The evaluator's probes. Every id is bound as a parameter; the only texts
// written into a statement are the four column selectors and the numbered
// exclusion clauses.
#include "core/repository/relocate/probes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "core/problem/problem.h"
#include "core/records/setup.h"
#include "core/repository/crud/reads.h"
#include "core/repository/relocate/phrases.h"
#include "core/repository/relocate/timetable_snapshot.h"

namespace vestrano::relocate {

namespace {

// The statement's own values must come first, since exclusion_suffix numbers its placeholders
// right after them: three own values go with a first_param of 4. The cap of two has to stay equal
// to the one there.
std::vector<db::Param> params_with(std::vector<db::Param> own, const std::vector<std::string>& excluded) {
  for (size_t i = 0; i < excluded.size() && i < 2; ++i) own.emplace_back(excluded[i]);
  return own;
}

std::vector<std::string> supports_of(const std::optional<std::string>& json_text) {
  if (!json_text) return {};
  return string_list_or_empty(*json_text);
}

bool holds(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether a joined session matches `column = value` as the statements compare
// (a missing value matches nothing).
bool column_matches(const SnapshotSession& s, Column column, std::string_view value) {
  // Mirrors in memory what column_text gives the SQL statements. Teacher compares the main teacher
  // alone; probes that also count supports test those themselves.
  switch (column) {
    case Column::Teacher: return s.teacher_id && *s.teacher_id == value;
    case Column::Group: return s.group_id && *s.group_id == value;
    case Column::Activity: return s.activity_id == value;
    case Column::Room: return s.room_id && *s.room_id == value;
  }
  return false;
}

// The sessions a day's probe about `column = value` has to look at: every
// one it may count (a teacher's as the activity's teacher or as a support),
// each once, possibly with others that the probe's own test then leaves out.
const std::vector<size_t>& day_candidates(const TimetableSnapshot& t, std::string_view day_id, Column column,
                                          std::string_view value) {
  switch (column) {
    case Column::Teacher: return t.of_day_teacher(day_id, value);
    case Column::Group: return t.of_day_group(day_id, value);
    // This list covers the activity's sessions on other days as well, so the visitor has to test
    // the day again.
    case Column::Activity: return t.of_activity(value);
    // Rooms have no list of their own here, so the whole day is offered and column_matches picks
    // out the room.
    case Column::Room: return t.of_day(day_id);
  }
  return t.of_day(day_id);
}

// Calls `visit` with each session of a day a probe about `column = value`
// may count: joined, of that day and not left out.
template <class F>
void for_counted_of_day(const TimetableSnapshot& t, std::string_view day_id, Column column, std::string_view value,
                        const std::vector<std::string>& excluded, F&& visit) {
  for (size_t position : day_candidates(t, day_id, column, value)) {
    const SnapshotSession& s = t.session(position);
    // The joined test stands for the SQL join to activity: without it, a session that the
    // statements skip would be counted once a timetable is held.
    if (s.joined && s.day_id == day_id && !is_excluded(excluded, s.id)) visit(s);
  }
}

}  // namespace

void TeachingPeriodIndex::add(std::string id, int64_t rank) {
  // The first period sets both bounds; later ones can just widen them. Starting from a default of
  // zero would give a wrong lower bound for an index whose ranks begin higher.
  if (ranks_.empty()) {
    first_ = last_ = rank;
  } else {
    first_ = std::min(first_, rank);
    last_ = std::max(last_, rank);
  }
  // Adding an id a second time replaces its rank instead of keeping the old one.
  ranks_.insert_or_assign(std::move(id), rank);
}

std::optional<int64_t> TeachingPeriodIndex::rank(std::string_view period_id) const {
  auto it = ranks_.find(period_id);
  // An id that is not a teaching period of the day, such as a break, has no rank, and callers
  // leave it out of their sums.
  if (it == ranks_.end()) return std::nullopt;
  return it->second;
}

std::string_view column_text(Column c) {
  // These fixed texts are written straight into the statements, so a statement using them must
  // name the activity table a and the session table ss.
  switch (c) {
    case Column::Teacher: return "a.teacher_id";
    case Column::Group: return "a.group_id";
    case Column::Activity: return "a.id";
    case Column::Room: return "ss.room_id";
  }
  return "a.id";
}

std::string exclusion_suffix(const std::vector<std::string>& excluded, int first_param) {
  std::string out;
  // With two ids and first_param 4 this gives " AND ss.id <> ?4 AND ss.id <> ?5"; with none it
  // gives an empty text and the statement stays as it was. Ids past the second are ignored.
  for (size_t i = 0; i < excluded.size() && i < 2; ++i) {
    out += " AND ss.id <> ?" + std::to_string(first_param + static_cast<int>(i));
  }
  return out;
}

Result<std::vector<std::string>> enabled_day_ids(Db& db) {
  if (TimetableSnapshot* t = db.snapshot()) {
    if (!t->enabled_days) {
      // A failed read returns from here before anything is stored, so the next question tries
      // again.
      VESTRANO_ASSIGN(std::vector<std::string> days, read_enabled_day_ids(db));
      t->enabled_days = std::move(days);
    }
    return *t->enabled_days;
  }
  return read_enabled_day_ids(db);
}

Result<std::vector<std::string>> read_enabled_day_ids(Db& db) {
  // A NULL flag counts as enabled. The order matters to callers: check_support_spacing takes a
  // day's place in this list as its rank.
  return db.query_list<std::string>("SELECT id FROM day WHERE enabled = 1 OR enabled IS NULL ORDER BY position, id",
                                    {}, [](const db::Row& row) { return row.text(0); });
}

Result<TeachingPeriodIndex> teaching_periods_of_day(Db& db, std::string_view day_id) {
  if (TimetableSnapshot* t = db.snapshot()) {
    auto known = t->day_periods.find(day_id);
    if (known == t->day_periods.end()) {
      // Kept per day on first use. The caller receives a copy, so it can hold the index without
      // depending on the snapshot.
      VESTRANO_ASSIGN(TeachingPeriodIndex index, read_teaching_periods_of_day(db, day_id));
      known = t->day_periods.emplace(std::string(day_id), std::move(index)).first;
    }
    return known->second;
  }
  return read_teaching_periods_of_day(db, day_id);
}

Result<TeachingPeriodIndex> read_teaching_periods_of_day(Db& db, std::string_view day_id) {
  TeachingPeriodIndex index;
  // Periods sharing a position are taken by id, as the setup reads list them,
  // so a day reads the same in the project and in a working copy of it.
  VESTRANO_ASSIGN(std::vector<std::string> ids,
                  db.query_list<std::string>(
                      "SELECT id, position FROM period WHERE day_id = ?1 AND (kind IS NULL OR kind <> 'break') "
                      "ORDER BY position, id",
                      {day_id}, [](const db::Row& row) -> Result<std::string> {
                        // The position is read just so that a row whose position is not a usable
                        // integer fails the call; its value is not kept.
                        VESTRANO_TRY(row.integer(1));
                        return row.text(0);
                      }));
  // The rank is the place in the sorted list, not the stored position: positions 10, 20 and 40
  // become 0, 1 and 2. Holes in the numbering, or a break between two periods, therefore do not
  // look like free periods.
  for (size_t i = 0; i < ids.size(); ++i) index.add(std::move(ids[i]), static_cast<int64_t>(i));
  // The day's own periods win. The template below is consulted when the day has no teaching period
  // rows at all.
  if (!index.empty()) return index;

  VESTRANO_ASSIGN(Project project, crud::load_project_row(db.conn()));
  // A custom grid has no template to fall back on, so a day without periods keeps an empty index.
  if (project.grid_mode == GridMode::Custom) return index;
  VESTRANO_ASSIGN(std::vector<TemplateSlot> slots, crud::list_template_slots(db.conn()));
  int64_t rank = 0;
  for (const TemplateSlot& slot : slots) {
    // Skipped before the rank moves on, so the periods on either side of a break are neighbours.
    if (slot.kind == PeriodKind::Break) continue;
    // The per-day id and the bare slot id get the same rank, so a session stored under either form
    // lands on the same place of the day.
    index.add(problem::day_slot_period_id(day_id, slot.id), rank);
    index.add(slot.id, rank);
    ++rank;
  }
  return index;
}

Result<int64_t> count_day_sessions(Db& db, std::string_view schedule_id, std::string_view day_id,
                                   const std::vector<std::string>& excluded, Column column, std::string_view value) {
  if (const TimetableSnapshot* t = db.snapshot_of(schedule_id)) {
    int64_t n = 0;
    for_counted_of_day(*t, day_id, column, value, excluded, [&](const SnapshotSession& s) {
      // involved_teachers lists a person once, so a teacher who is also named as a support of the
      // same session adds one, not two.
      const bool counted = column == Column::Teacher ? holds(involved_teachers(s.teacher_id, s.supports), value)
                                                     : column_matches(s, column, value);
      if (counted) ++n;
    });
    return n;
  }
  // Supports are stored as JSON text, which the statement does not search. The day's sessions are
  // read whole and each row is tested here, whereas the other columns can be counted by the
  // database.
  if (column == Column::Teacher) {
    const std::string sql =
        "SELECT a.teacher_id, ss.supports_json FROM schedule_session ss JOIN activity a ON a.id=ss.activity_id "
        "WHERE ss.schedule_id=?1 AND ss.day_id=?2" +
        exclusion_suffix(excluded, 3);
    VESTRANO_ASSIGN(std::vector<bool> rows,
                    db.query_list<bool>(sql, params_with({schedule_id, day_id}, excluded),
                                        [&](const db::Row& row) -> Result<bool> {
                                          VESTRANO_ASSIGN(std::optional<std::string> teacher, row.opt_text(0));
                                          VESTRANO_ASSIGN(std::optional<std::string> supports, row.opt_text(1));
                                          return holds(involved_teachers(teacher, supports_of(supports)), value);
                                        }));
    return static_cast<int64_t>(std::count(rows.begin(), rows.end(), true));
  }
  // Here the value takes ?3, so the exclusions start at ?4; in the teacher statement above the
  // value is not bound and they start at ?3.
  const std::string sql =
      "SELECT COUNT(*) FROM schedule_session ss JOIN activity a ON a.id=ss.activity_id WHERE ss.schedule_id=?1 AND "
      "ss.day_id=?2 AND " +
      std::string(column_text(column)) + "=?3" + exclusion_suffix(excluded, 4);
  return db.query_int(sql, params_with({schedule_id, day_id, value}, excluded));
}

Result<int64_t> check_day_gaps(Db& db, std::string_view schedule_id, std::string_view day_id,
                               std::string_view period_id, const std::vector<std::string>& excluded, Column column,
                               std::string_view value, const TeachingPeriodIndex& index) {
  // A gap takes two busy periods with a free one between them, so fewer than three periods cannot
  // hold one.
  if (index.size() < 3) return 0;
  std::vector<std::string> periods;
  if (const TimetableSnapshot* t = db.snapshot_of(schedule_id)) {
    for_counted_of_day(*t, day_id, column, value, excluded, [&](const SnapshotSession& s) {
      const bool involved = column == Column::Teacher
                                ? (s.teacher_id && *s.teacher_id == value) || holds(s.supports, value)
                                : column_matches(s, column, value);
      if (involved) periods.push_back(s.period_id);
    });
  } else if (column == Column::Teacher) {
    const std::string sql =
        "SELECT ss.period_id, a.teacher_id, ss.supports_json FROM schedule_session ss JOIN activity a ON "
        "a.id=ss.activity_id WHERE ss.schedule_id=?1 AND ss.day_id=?2" +
        exclusion_suffix(excluded, 3);
    VESTRANO_ASSIGN(std::vector<std::optional<std::string>> rows,
                    db.query_list<std::optional<std::string>>(
                        sql, params_with({schedule_id, day_id}, excluded),
                        [&](const db::Row& row) -> Result<std::optional<std::string>> {
                          VESTRANO_ASSIGN(std::string period, row.text(0));
                          VESTRANO_ASSIGN(std::optional<std::string> teacher, row.opt_text(1));
                          VESTRANO_ASSIGN(std::optional<std::string> supports, row.opt_text(2));
                          if ((teacher && *teacher == value) || holds(supports_of(supports), value)) {
                            return std::optional<std::string>(std::move(period));
                          }
                          return std::optional<std::string>();
                        }));
    // Rows of sessions that do not involve the teacher came back as none and are dropped here.
    for (auto& r : rows) {
      if (r) periods.push_back(std::move(*r));
    }
  } else {
    const std::string sql =
        "SELECT ss.period_id FROM schedule_session ss JOIN activity a ON a.id=ss.activity_id WHERE "
        "ss.schedule_id=?1 AND ss.day_id=?2 AND " +
        std::string(column_text(column)) + "=?3" + exclusion_suffix(excluded, 4);
    VESTRANO_ASSIGN(periods, db.query_list<std::string>(sql, params_with({schedule_id, day_id, value}, excluded),
                                                        [](const db::Row& row) { return row.text(0); }));
  }
  // A set, because two sessions at the same period fill one place; counted twice they would hide a
  // gap. Periods without a rank are left out.
  std::set<int64_t> ranks;
  for (const std::string& p : periods) {
    if (auto r = index.rank(p)) ranks.insert(*r);
  }
  // The evaluated cell counts as busy even though no session needs to be stored there yet: the
  // question is how the day would look with it.
  if (auto r = index.rank(period_id)) ranks.insert(*r);
  if (ranks.size() < 2) return 0;
  // The span from first to last busy period, less the busy ones, leaves the free ones between.
  // Ranks 0, 2 and 5 give 5 - 0 + 1 - 3 = 3, which are places 1, 3 and 4.
  const int64_t gaps = *ranks.rbegin() - *ranks.begin() + 1 - static_cast<int64_t>(ranks.size());
  return std::max<int64_t>(gaps, 0);
}

int64_t expected_day_load(int64_t size, int64_t weekly, int64_t total) {
  // The day's share of the week's hours, in proportion to its periods: 6 of 30 periods and 25
  // weekly hours give 5. Halves round away from zero, so 0.5 becomes 1.
  const double value = std::round(static_cast<double>(size) * static_cast<double>(weekly) / static_cast<double>(total));
  // Zero divided by zero ends here. check_daily_balance returns before calling when the total is
  // zero.
  if (std::isnan(value)) return 0;
  // Converting a double outside the range of int64_t is undefined, so such values are clamped
  // first. The literal rounds to 2^63 as a double, which is already too large, hence >= and not >.
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// The weekly hours of a group's activities (kept with a held timetable).
Result<int64_t> group_weekly_hours(Db& db, std::string_view group_id) {
  TimetableSnapshot* t = db.snapshot();
  if (t) {
    auto known = t->weekly_hours.find(group_id);
    if (known != t->weekly_hours.end()) return known->second;
  }
  // SUM over no rows is NULL; COALESCE makes a group without activities weigh zero hours.
  VESTRANO_ASSIGN(int64_t weekly,
                  db.query_int("SELECT COALESCE(SUM(hours_per_week), 0) FROM activity WHERE group_id=?1", {group_id}));
  if (t) t->weekly_hours.emplace(std::string(group_id), weekly);
  return weekly;
}

namespace {

// The enabled days and their teaching periods: read once while a timetable
// is held, else read into `scratch` for this one question.
Result<const TimetableSnapshot::DayLoads*> day_loads(Db& db, TimetableSnapshot::DayLoads& scratch) {
  TimetableSnapshot* t = db.snapshot();
  // The pointer leads into the snapshot or into the caller's scratch, so it must not outlive
  // either. Callers keep scratch alive while they use the result.
  if (t && t->day_loads) return &*t->day_loads;
  TimetableSnapshot::DayLoads loads;
  VESTRANO_ASSIGN(loads.days, enabled_day_ids(db));
  // sizes is filled in the order of days, and check_daily_balance relies on the two lists sharing
  // their indexes.
  for (const std::string& d : loads.days) {
    VESTRANO_ASSIGN(TeachingPeriodIndex index, teaching_periods_of_day(db, d));
    loads.sizes.push_back(static_cast<int64_t>(index.size()));
    loads.total += static_cast<int64_t>(index.size());
  }
  if (t) {
    // Stored when complete: a day whose periods cannot be read ends the call before this, and no
    // partial total is kept.
    t->day_loads = std::move(loads);
    return &*t->day_loads;
  }
  scratch = std::move(loads);
  return &scratch;
}

}  // namespace

Result<bool> check_daily_balance(Db& db, std::string_view schedule_id, std::string_view group_id,
                                 std::string_view day_id, const std::vector<std::string>& excluded) {
  TimetableSnapshot::DayLoads scratch;
  VESTRANO_ASSIGN(const TimetableSnapshot::DayLoads* loads, day_loads(db, scratch));
  const std::vector<std::string>& days = loads->days;
  const std::vector<int64_t>& sizes = loads->sizes;
  const int64_t total = loads->total;
  if (days.empty()) return false;
  // Without teaching periods there is no share to compute, and the division in expected_day_load
  // would have a zero divisor.
  if (total == 0) return false;
  VESTRANO_ASSIGN(int64_t weekly, group_weekly_hours(db, group_id));
  std::map<std::string, int64_t, std::less<>> per_day;
  if (const TimetableSnapshot* t = db.snapshot_of(schedule_id)) {
    for (size_t position : t->of_group(group_id)) {
      const SnapshotSession& s = t->session(position);
      if (!is_excluded(excluded, s.id)) ++per_day[s.day_id];
    }
  } else {
    const std::string sql =
        "SELECT ss.day_id FROM schedule_session ss JOIN activity a ON a.id=ss.activity_id WHERE ss.schedule_id=?1 "
        "AND a.group_id=?2" +
        exclusion_suffix(excluded, 3);
    VESTRANO_ASSIGN(std::vector<std::string> session_days,
                    db.query_list<std::string>(sql, params_with({schedule_id, group_id}, excluded),
                                               [](const db::Row& row) { return row.text(0); }));
    for (std::string& d : session_days) ++per_day[std::move(d)];
  }
  // Adds the session being evaluated at its new day. If it is already stored in this timetable,
  // its id has to be in excluded or it would count twice.
  ++per_day[std::string(day_id)];
  for (size_t i = 0; i < days.size(); ++i) {
    const int64_t expected = expected_day_load(sizes[i], weekly, total);
    auto it = per_day.find(days[i]);
    const int64_t actual = it == per_day.end() ? 0 : it->second;
    // True means unbalanced, and one day off by a single session is enough. With five days of 6
    // periods and 10 weekly hours, 2 are expected per day, so a day with 3 or 1 answers true.
    // Sessions on days that are not enabled are not compared.
    if (actual != expected) return true;
  }
  return false;
}

Result<bool> check_support_spacing(Db& db, std::string_view schedule_id, std::string_view activity_id,
                                   std::string_view day_id, const std::vector<std::string>& supports,
                                   const std::vector<std::string>& excluded, int64_t min_gap) {
  VESTRANO_ASSIGN(std::vector<std::string> days, enabled_day_ids(db));
  std::map<std::string, int64_t, std::less<>> rank_of;
  // Distance is counted in enabled days: if Wednesday is off, Tuesday and Thursday are neighbours
  // with a difference of 1.
  for (size_t i = 0; i < days.size(); ++i) rank_of.emplace(days[i], static_cast<int64_t>(i));
  auto evaluated = rank_of.find(day_id);
  // A day that is not enabled has no rank, so there is no spacing to judge.
  if (evaluated == rank_of.end()) return false;

  struct DayRow {
    std::string day;
    std::vector<std::string> supports;
  };
  std::vector<DayRow> rows;
  if (const TimetableSnapshot* t = db.snapshot_of(schedule_id)) {
    for (size_t position : t->of_activity(activity_id)) {
      const SnapshotSession& s = t->session(position);
      if (!is_excluded(excluded, s.id)) rows.push_back(DayRow{s.day_id, s.supports});
    }
  } else {
    // No join is needed, since the session row itself holds the activity id and the supports.
    const std::string sql =
        "SELECT ss.day_id, ss.supports_json FROM schedule_session ss WHERE ss.schedule_id=?1 AND ss.activity_id=?2" +
        exclusion_suffix(excluded, 3);
    VESTRANO_ASSIGN(rows, db.query_list<DayRow>(sql, params_with({schedule_id, activity_id}, excluded),
                                                [](const db::Row& row) -> Result<DayRow> {
                                                  DayRow r;
                                                  VESTRANO_ASSIGN(r.day, row.text(0));
                                                  VESTRANO_ASSIGN(std::optional<std::string> s, row.opt_text(1));
                                                  r.supports = supports_of(s);
                                                  return r;
                                                }));
  }
  for (const std::string& teacher : supports) {
    // Starts with the evaluated day, as if the supports were already there. Two sessions on the
    // same day share one rank, so they do not count as too close.
    std::set<int64_t> ranks{evaluated->second};
    for (const DayRow& r : rows) {
      if (!holds(r.supports, teacher)) continue;
      // Sessions on days that are not enabled have no rank and are passed over.
      auto it = rank_of.find(r.day);
      if (it != rank_of.end()) ranks.insert(it->second);
    }
    for (auto it = ranks.begin(); it != ranks.end(); ++it) {
      auto next = std::next(it);
      // The set is sorted, so comparing neighbours finds the smallest distance. With min_gap 1,
      // ranks 0 and 1 answer true, while 0 and 2 are far enough apart.
      if (next != ranks.end() && *next - *it <= min_gap) return true;
    }
  }
  return false;
}

Result<bool> distinct_activity_rooms(Db& db, std::string_view schedule_id, std::string_view activity_id,
                                     std::string_view room_id, const std::vector<std::string>& excluded) {
  if (const TimetableSnapshot* t = db.snapshot_of(schedule_id)) {
    for (size_t position : t->of_activity(activity_id)) {
      const SnapshotSession& s = t->session(position);
      // The same filter as the SQL below: a session without a room, whether NULL or empty, does
      // not count as a different one.
      if (is_excluded(excluded, s.id) || !s.room_id || s.room_id->empty()) continue;
      if (*s.room_id != room_id) return true;
    }
    return false;
  }
  const std::string sql =
      "SELECT DISTINCT ss.room_id FROM schedule_session ss WHERE ss.schedule_id=?1 AND ss.activity_id=?2 AND "
      "ss.room_id IS NOT NULL AND ss.room_id <> ''" +
      exclusion_suffix(excluded, 3);
  VESTRANO_ASSIGN(std::vector<std::string> rooms,
                  db.query_list<std::string>(sql, params_with({schedule_id, activity_id}, excluded),
                                             [](const db::Row& row) { return row.text(0); }));
  // The list may include room_id itself, so the answer is true just when some other room turns up;
  // an activity with no other placed session gives false.
  for (const std::string& r : rooms) {
    if (r != room_id) return true;
  }
  return false;
}

}  // namespace vestrano::relocate
