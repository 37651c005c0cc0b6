// The evaluator's twelve steps, in order. A check whose weight is 0 asks
// nothing; names are looked up only for sentences that are produced.
#include "core/repository/relocate/violations.h"

#include <algorithm>
#include <map>

#include "core/records/setup.h"
#include "core/repository/crud/reads.h"
#include "core/repository/relocate/phrases.h"
#include "core/repository/relocate/shared_records.h"
#include "core/repository/relocate/timetable_snapshot.h"

namespace vestrano::relocate {

namespace {

// Linear search with an exact match of the whole string, so ids and scope words that differ in
// letter case count as different.
bool holds(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// "El grupo ..." of the evaluated group, looked up when first needed.
class GroupPhrase {
 public:
  // Keeps a view of the group id, not a copy, so the placement it comes from must outlive this
  // object. The phrase is stored after the first call, so steps 2, 7 and 10 together cost one
  // query at most.
  GroupPhrase(Db& db, std::string_view group_id) : db_(db), group_id_(group_id) {}
  const std::string& get() {
    if (!phrase_) {
      // A failed lookup does not stop the evaluation: without a name the phrase is built from an
      // empty optional.
      auto name = db_.query_row("SELECT name FROM grp WHERE id=?1", {group_id_},
                                [](const db::Row& row) { return row.text(0); });
      phrase_ = group_subject_phrase(name ? std::optional<std::string>(*name) : std::nullopt);
    }
    return *phrase_;
  }

 private:
  Db& db_;
  std::string_view group_id_;
  std::optional<std::string> phrase_;
};

}  // namespace

void push_violation(Violations& lists, bool is_hard, std::string text) {
  (is_hard ? lists.hard : lists.soft).push_back(std::move(text));
}

Result<Violations> evaluate_soft_violations(Db& db, const Placement& p, const PreferenceSet& prefs,
                                            const std::vector<Rule>& rules, const TeachingPeriodIndex& index) {
  // The main teacher and the supports go into one list, so steps 1, 5, 7 and 8 treat them alike.
  const std::vector<std::string> teachers = involved_teachers(p.teacher_id, p.supports);
  const std::string slot = slot_phrase(db, p.day_id, p.period_id);
  // A move within its own day leaves the day's counts as they were, so steps 4 and 10 and the
  // max-per-day rules are skipped for it. With an empty origin day this is true, and those checks
  // run.
  const bool day_changed = p.day_id != p.origin_day_id;
  GroupPhrase group(db, p.group_id);
  Violations out;

  // 1-3: cells marked "preferentemente no".
  for (const std::string& t : teachers) {
    // The last argument, false, asks for the marks that are not hard. Steps 1 to 3 have no weight
    // to consult, so their sentences go straight to the soft list.
    VESTRANO_ASSIGN(int64_t n, count_unavailability(db, "teacher", t, p.day_id, p.period_id, false));
    if (n >= 1) out.soft.push_back(teacher_name(db, t) + " tiene marcado como «preferentemente no» " + slot + ".");
  }
  {
    VESTRANO_ASSIGN(int64_t n, count_unavailability(db, "group", p.group_id, p.day_id, p.period_id, false));
    if (n >= 1) out.soft.push_back(group.get() + " tiene marcado como «preferentemente no» " + slot + ".");
  }
  {
    VESTRANO_ASSIGN(int64_t n, count_unavailability(db, "activity", p.activity_id, p.day_id, p.period_id, false));
    if (n >= 1) out.soft.push_back("Esta sesión tiene marcado como «preferentemente no» " + slot + ".");
  }

  // 4: the subject spread over the week.
  if (prefs.spread_subjects != 0 && day_changed) {
    // A stored maximum of 0 or less counts as 1. The session itself is excluded from n, hence the
    // n + 1: with a maximum of 1 and one sibling already on the day, n is 1 and the sentence says
    // 2.
    const int64_t max = std::max<int64_t>(prefs.spread_subjects_max_per_day, 1);
    VESTRANO_ASSIGN(int64_t n,
                    count_day_sessions(db, p.schedule_id, p.day_id, p.excluded, Column::Activity, p.activity_id));
    if (n + 1 > max) {
      // Here and in the later preference steps a weight of -1 makes the breach obligatory; other
      // weights, except 0, make it a warning.
      push_violation(out, prefs.spread_subjects == -1,
                     "Habría " + std::to_string(n + 1) + " sesiones de esta asignatura el mismo día (máximo " +
                         std::to_string(max) + ").");
    }
  }

  // 5: per-entity rules.
  const std::optional<int64_t> rank = index.empty() ? std::nullopt : index.rank(p.period_id);
  // The first switch decides whether the rule concerns this session and sets the column and value
  // a day count needs; its continue goes on to the next rule. The second switch then tests the
  // rule.
  for (const Rule& rule : rules) {
    Column column = Column::Activity;
    std::string value;
    switch (rule.entity_type) {
      case EntityType::Teacher:
        if (!holds(teachers, rule.entity_id)) continue;
        column = Column::Teacher;
        value = rule.entity_id;
        break;
      case EntityType::Group:
        if (rule.entity_id != p.group_id) continue;
        column = Column::Group;
        value = p.group_id;
        break;
      case EntityType::Room:
        // A session without a room compares as an empty string, so a rule that names a room passes
        // it by.
        if (rule.entity_id != p.room_id.value_or("")) continue;
        column = Column::Room;
        value = p.room_id.value_or("");
        break;
      case EntityType::Subject:
        // The rule is matched by subject, but the column stays Activity: the day count covers the
        // sessions of this activity.
        if (!p.subject_id || *p.subject_id != rule.entity_id) continue;
        value = p.activity_id;
        break;
      case EntityType::Activity:
        if (rule.entity_id != p.activity_id) continue;
        value = p.activity_id;
        break;
    }
    switch (rule.kind) {
      case RuleKind::MaxPerDay: {
        if (!day_changed) break;
        // A rule stored without a number allows one session a day.
        const int64_t max = rule.max_per_day.value_or(1);
        VESTRANO_ASSIGN(int64_t n, count_day_sessions(db, p.schedule_id, p.day_id, p.excluded, column, value));
        if (n + 1 > max) {
          push_violation(out, rule.hard,
                         "Incumple la regla de máximo " + std::to_string(max) + " sesiones por día.");
        }
        break;
      }
      case RuleKind::AvoidFirst:
        // The rank is missing when the day has no teaching periods or the index does not know the
        // period; then neither edge rule can be broken.
        if (rank && *rank == index.first()) {
          push_violation(out, rule.hard, "Incumple la regla de evitar la 1ª hora (" + slot + ").");
        }
        break;
      case RuleKind::AvoidLast:
        if (rank && *rank == index.last()) {
          push_violation(out, rule.hard, "Incumple la regla de evitar la última hora (" + slot + ").");
        }
        break;
    }
  }

  // 6: first and last period of the day.
  if (prefs.avoid_first_last != 0 && rank) {
    // In a day with a single teaching period, first and last are the same rank and only the
    // first-hour sentence is produced, whereas step 5 tests each edge by its own rule.
    if (*rank == index.first()) {
      push_violation(out, prefs.avoid_first_last == -1, "Cae en la 1ª hora del día (" + slot + ").");
    } else if (*rank == index.last()) {
      push_violation(out, prefs.avoid_first_last == -1, "Cae en la última hora del día (" + slot + ").");
    }
  }

  // 7: free gaps between classes.
  if (prefs.avoid_gaps != 0) {
    const auto& scope = prefs.avoid_gaps_scope;
    const bool for_teachers = holds(scope, "teacher");
    // An empty scope means the group alone; teachers are checked only when the scope lists them.
    const bool for_group = scope.empty() || holds(scope, "group");
    const bool hard = prefs.avoid_gaps == -1;
    if (for_teachers) {
      for (const std::string& t : teachers) {
        VESTRANO_ASSIGN(int64_t gaps, check_day_gaps(db, p.schedule_id, p.day_id, p.period_id, p.excluded,
                                                     Column::Teacher, t, index));
        if (gaps >= 1) push_violation(out, hard, teacher_name(db, t) + " quedaría con un hueco libre entre clases ese día.");
      }
    }
    if (for_group) {
      VESTRANO_ASSIGN(int64_t gaps, check_day_gaps(db, p.schedule_id, p.day_id, p.period_id, p.excluded,
                                                   Column::Group, p.group_id, index));
      if (gaps >= 1) push_violation(out, hard, group.get() + " quedaría con un hueco libre entre clases ese día.");
    }
  }

  // 8: compact teachers' days.
  if (prefs.compact_teachers != 0) {
    for (const std::string& t : teachers) {
      // This is step 7's teacher probe again, but it does not depend on the gaps scope. With both
      // preferences on, one gap yields two sentences, which sort_unique keeps because their words
      // differ.
      VESTRANO_ASSIGN(int64_t gaps, check_day_gaps(db, p.schedule_id, p.day_id, p.period_id, p.excluded,
                                                   Column::Teacher, t, index));
      if (gaps >= 1) {
        push_violation(out, prefs.compact_teachers == -1,
                       "La jornada de " + teacher_name(db, t) + " quedaría con un hueco libre ese día.");
      }
    }
  }

  // 9: spacing of support teachers.
  if (!p.supports.empty() && prefs.support_spread != 0) {
    // A minimum gap below 1 is raised to 1, and the sentence names the raised number.
    const int64_t gap = std::max<int64_t>(prefs.support_min_gap, 1);
    VESTRANO_ASSIGN(bool close, check_support_spacing(db, p.schedule_id, p.activity_id, p.day_id, p.supports,
                                                      p.excluded, gap));
    if (close) {
      push_violation(out, prefs.support_spread == -1,
                     "Los apoyos de cotutoría quedarían en días demasiado próximos (mín. " + std::to_string(gap) +
                         " día(s) entre medias).");
    }
  }

  // 10: daily balance of the group.
  if (prefs.daily_balance != 0 && day_changed && !p.group_id.empty()) {
    VESTRANO_ASSIGN(bool unbalanced, check_daily_balance(db, p.schedule_id, p.group_id, p.day_id, p.excluded));
    if (unbalanced) {
      push_violation(out, prefs.daily_balance == -1, group.get() + " quedaría con la carga diaria desequilibrada.");
    }
  }

  // 11: room changes of the activity.
  if (prefs.minimize_room_changes != 0 && p.room_id && !p.room_id->empty()) {
    // The session's own row is excluded, so its room is passed in separately.
    VESTRANO_ASSIGN(bool more, distinct_activity_rooms(db, p.schedule_id, p.activity_id, *p.room_id, p.excluded));
    if (more) {
      push_violation(out, prefs.minimize_room_changes == -1,
                     "Esta actividad usaría más de un aula distinta a la semana.");
    }
  }

  // Different rules can produce the same words, such as a teacher rule and a group rule that both
  // allow 2 a day; each list keeps one copy.
  sort_unique(out.hard);
  sort_unique(out.soft);
  return out;
}

Result<std::vector<std::string>> recompute_schedule_violations(Db& db, std::string_view schedule_id,
                                                               const PreferenceSet& preferences) {
  VESTRANO_ASSIGN(std::vector<Rule> rules, crud::list_entity_rules(db.conn()));
  // Nothing is written while the timetable is evaluated: every probe of
  // every session reads it from memory, and the sessions evaluated are the
  // ones read for it whose activity exists.
  VESTRANO_ASSIGN(TimetableSnapshot snapshot, TimetableSnapshot::load(db, schedule_id));
  // Declared after the snapshot, so it is destroyed first and never outlives what it refers to.
  SnapshotScope held(db, snapshot);
  std::map<std::string, TeachingPeriodIndex, std::less<>> days;
  std::vector<std::string> out;
  for (const SnapshotSession& s : snapshot.sessions()) {
    if (!s.joined) continue;
    // Sessions of one day share one index, read when the first of them comes up.
    auto day = days.find(s.day_id);
    if (day == days.end()) {
      VESTRANO_ASSIGN(TeachingPeriodIndex index, teaching_periods_of_day(db, s.day_id));
      day = days.emplace(s.day_id, std::move(index)).first;
    }
    // The origin day stays empty, so the checks on day counts run for every session. With two
    // sessions of an activity on a day that allows one, each excludes itself, finds n = 1 and
    // reports 2; the final sort_unique merges the two equal sentences.
    Placement p;
    p.schedule_id = std::string(schedule_id);
    p.activity_id = s.activity_id;
    p.teacher_id = s.teacher_id;
    p.supports = s.supports;
    p.group_id = s.group_id.value_or("");
    p.room_id = s.room_id;
    p.subject_id = s.subject_id;
    p.day_id = s.day_id;
    p.period_id = s.period_id;
    p.excluded = {s.id};
    VESTRANO_ASSIGN(Violations v, evaluate_soft_violations(db, p, preferences, rules, day->second));
    // Only the soft list is kept; the hard sentences of this evaluation are dropped.
    extend_records(out, std::move(v.soft));
  }
  sort_unique(out);
  return out;
}

}  // namespace vestrano::relocate
