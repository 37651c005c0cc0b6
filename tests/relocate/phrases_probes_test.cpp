// The pieces of every explanation (cell, room and group phrases, teachers
// involved) and the evaluator's probes and sentences, on the five-by-six week
// in both grid forms, with the numbers the rules are stated with.
#include <gtest/gtest.h>

#include "core/repository/relocate/phrases.h"
#include "core/repository/relocate/shared_records.h"
#include "core/repository/relocate/probes.h"
#include "core/repository/relocate/violations.h"
#include "week_fixture.h"

namespace vestrano::testing {
namespace {

using relocate::Column;
using relocate::Db;

// One row of the phrase table: the labels are written to the database first, and expected is the
// whole phrase read back through slot_phrase.
struct SlotCase {
  const char* day_label;
  const char* period_label;
  const char* expected;
};

// The day label is trimmed, its first letter lowered and "el" put before it, unless it already
// opens with an article and a noun: "La semana A" stays "la semana A", while a lone "El" becomes
// "el el". A blank day reads "ese día". For the period, a bare ordinal gains "a" and "hora", a
// label with the word hora gains "a" where it lacks it, "Ahora" is left as it is, and other text
// follows "en la franja".
TEST(Phrases, CellPhraseReadsNaturallyWhateverTheLabels) {
  const SlotCase cases[] = {
      {"Lunes", "1ª", "el lunes a 1ª hora"},
      {"Lunes", "08:00-09:00", "el lunes en la franja 08:00-09:00"},
      {"Lunes", "Primera hora", "el lunes a Primera hora"},
      {"Lunes", "a primera hora", "el lunes a primera hora"},
      {"Lunes", "1º", "el lunes a 1º hora"},
      {"Lunes", "Ahora", "el lunes Ahora"},
      {"Lunes", "Recreo", "el lunes en la franja Recreo"},
      {"Lunes", "  ", "el lunes en ese hueco"},
      {"", "1ª", "ese día a 1ª hora"},
      {" \u00a0\u2003", "1ª", "ese día a 1ª hora"},  // Unicode white space only
      {"La semana A", "1ª", "la semana A a 1ª hora"},
      {"El", "1ª", "el el a 1ª hora"},
      {"\u00c1lgebra", "\u3000HORA 1\u00a0", "el álgebra a HORA 1"},  // case mapping beyond ASCII
      {"\u2003Martes ", "1ª", "el martes a 1ª hora"},
  };
  // Both grid forms must give the same phrase although they keep the period label in different
  // tables.
  for (bool custom : {false, true}) {
    Week w(custom);
    for (const SlotCase& c : cases) {
      SCOPED_TRACE(std::string(c.day_label) + " / " + c.period_label);
      w.exec("UPDATE day SET label=?1 WHERE id='Día'", {c.day_label});
      // In the custom form a period row belongs to one day, so its id names the day. In the
      // uniform form the label sits on a slot template that other days use too.
      w.exec(custom ? "UPDATE period SET label=?1 WHERE id='Día-1'" : "UPDATE slot_template SET label=?1 WHERE id='s1'",
             {c.period_label});
      Db db(w.conn);
      EXPECT_EQ(relocate::slot_phrase(db, "Día", w.cell("Día", 1)), c.expected);
    }
  }
}

// An unknown day id is treated like a label, so its first letter is lowered, and an unknown period
// id takes the place of the period label.
TEST(Phrases, CellPhraseFallsBackToIds) {
  Week w(false);
  Db db(w.conn);
  EXPECT_EQ(relocate::slot_phrase(db, "Xyz", "p7"), "el xyz en la franja p7");
  // A per-day id of a template slot shows the slot's label; so does the slot id itself.
  EXPECT_EQ(relocate::slot_phrase(db, "mar", "3:mars2"), "el martes a 2ª hora");
  // A per-day id is the length of the day id, a colon, the day id and the slot id: "3:mars2"
  // splits into mar and s2, so both lines must give the same text.
  EXPECT_EQ(relocate::slot_phrase(db, "mar", "s2"), "el martes a 2ª hora");
  // What follows the day here is "rs", which matches no slot, so the whole id is shown instead of
  // a label.
  EXPECT_EQ(relocate::slot_phrase(db, "Día", "3:Díars"), "el lunes en la franja 3:Díars");
}

// The noun is not doubled when the name already starts with it as a whole word, in either letter
// case. "Aula3" and "grupos" merely begin with the same letters, and "áula" differs by its accent,
// so these still get the noun in front.
TEST(Phrases, RoomAndGroupPhrases) {
  const std::pair<const char*, const char*> rooms[] = {
      {"el aula magna", "El aula magna"}, {"Aula3", "El aula Aula3"}, {"", "El aula"},
      {"aula 3", "Aula 3"},               {"AULA 3", "AULA 3"},       {"aula", "Aula"},
      {"\u00a0Laboratorio ", "El aula Laboratorio"}, {"\u00e1ula", "El aula áula"},
  };
  for (const auto& [name, phrase] : rooms) EXPECT_EQ(relocate::room_phrase(name), phrase) << name;
  const std::pair<const char*, const char*> groups[] = {
      {"Grupo 2", "Grupo 2"}, {"grupos", "grupo grupos"}, {"", "otro grupo"},
      {"GRUPO B", "GRUPO B"}, {"1º ESO A", "grupo 1º ESO A"}, {" grupo ", "grupo"},
  };
  for (const auto& [name, phrase] : groups) EXPECT_EQ(relocate::group_phrase(name), phrase) << name;
  // A null name and an empty name must read alike, with no trailing space after the noun.
  EXPECT_EQ(relocate::group_subject_phrase(std::nullopt), "El grupo");
  EXPECT_EQ(relocate::group_subject_phrase(std::string("")), "El grupo");
  EXPECT_EQ(relocate::group_subject_phrase(std::string("1º ESO A")), "El grupo 1º ESO A");
  // One character may map to several.
  EXPECT_EQ(relocate::upper_first("ßala"), "SSala");
  // Only the first character changes, and it is a multibyte one: the rest of the word stays in
  // capitals.
  EXPECT_EQ(relocate::lower_first("ÉPOCA"), "éPOCA");
}

TEST(Phrases, TeachersCountsAndSlotIds) {
  // The main teacher comes first and the supports follow in their own order. Blank ids and repeats
  // are dropped, so a teacher who is also listed as support appears once.
  EXPECT_EQ(relocate::involved_teachers(std::nullopt, {"t2", "", "t2", "t3"}),
            (std::vector<std::string>{"t2", "t3"}));
  EXPECT_EQ(relocate::involved_teachers(std::string("t1"), {"t1", "t2"}), (std::vector<std::string>{"t1", "t2"}));
  // The leading number counts characters, not bytes: "Día" has three characters but four bytes in
  // UTF-8, so "3:Días1" yields s1 and "4:Días1" yields nothing.
  EXPECT_EQ(relocate::template_slot_of_period_id("Día", "3:Días1"), std::optional<std::string>("s1"));
  // With nothing after the day there is no slot id to return, so the result is null and not an
  // empty string.
  EXPECT_EQ(relocate::template_slot_of_period_id("Día", "3:Día"), std::nullopt);
  EXPECT_EQ(relocate::template_slot_of_period_id("Día", "4:Días1"), std::nullopt);

  Week w(false);
  Db db(w.conn);
  EXPECT_EQ(relocate::teacher_name(db, "t1"), "Ana");
  EXPECT_EQ(relocate::teacher_name(db, "nobody"), "El profesor");
  // Three hard marks exist from here on: one set by the fixture for the second period and two
  // inserted under explicit per-day ids.
  w.unavailable("teacher", "t1", "Día", 2, true);
  w.exec("INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
         "VALUES ('u2','teacher','t1','Día','3:Días2',1,0), ('u3','teacher','t1','Día','3:Día',1,0)");
  // The per-day id counts its own marks and those of its template slot.
  EXPECT_EQ(must(relocate::count_unavailability(db, "teacher", "t1", "Día", "3:Días2", true)), 2);
  // This id holds no template slot, so just its own mark u3 counts.
  EXPECT_EQ(must(relocate::count_unavailability(db, "teacher", "t1", "Día", "3:Día", true)), 1);
  // The hard flag is matched exactly. All the marks are hard, so asking for soft ones finds none.
  EXPECT_EQ(must(relocate::count_unavailability(db, "teacher", "t1", "Día", "3:Días2", false)), 0);
}

TEST(Pieces, JsonFormsAndListHelpers) {
  EXPECT_EQ(relocate::violations_text({}), "[]");
  // Labels keep the order they were given in; sorting is not done at this step.
  EXPECT_EQ(relocate::violations_text({"B", "A"}), R"([{"kind":"soft","label":"B"},{"kind":"soft","label":"A"}])");
  // An entry is kept if it is an object whose label is a string. The number 3, the bare "y" and
  // the object without a label are skipped without losing the others, and "z" shows that kind is
  // not needed.
  auto stored = relocate::stored_violation_labels(
      std::string(R"([{"kind":"soft","label":"x"},{"label":3},"y",{"kind":"soft"},{"label":"z"}])"));
  EXPECT_EQ(stored, (std::vector<std::string>{"x", "z"}));
  // Text that does not parse and JSON that is not an array both give an empty list instead of an
  // error.
  EXPECT_TRUE(relocate::stored_violation_labels(std::string("not json")).empty());
  EXPECT_TRUE(relocate::stored_violation_labels(std::string(R"({"label":"x"})")).empty());

  ScheduleSession s{"id", "a1", "Día", "3:Días1", std::nullopt, true, SessionSource::Solver, {}};
  // A missing room is written as null and an empty support list as [], so both keys are present
  // even without a value.
  EXPECT_EQ(json::to_text(relocate::repair_session_json(s)),
            R"({"activity":"a1","day":"Día","period":"3:Días1","room":null,"supports":[]})");
  ScheduleSession free = s;
  free.locked = false;
  free.room_id = "r1";
  free.supports = {"t2"};
  // The unlocked copy is filtered out, and the locked one is written without its supports, unlike
  // in the repair form above.
  EXPECT_EQ(json::to_text(relocate::locked_placements_json({s, free})),
            R"([{"activity":"a1","day":"Día","period":"3:Días1","room":null}])");

  // An entry counts as frozen when its two numbers are equal and above zero: 3 and 3 qualify, 3
  // and 2 do not, and neither do 0 and 0.
  EXPECT_EQ(relocate::collect_repair_frozen({{"a", {3, 3}}, {"b", {3, 2}}, {"c", {0, 0}}}),
            std::vector<std::string>{"a"});
  // Order and repeats come from the first list, and the comparison is case-sensitive: "A" is
  // returned twice, while "b" does not match "B".
  EXPECT_EQ(relocate::collect_names_in_list({"A", "b", "A", "c"}, {"A", "c", "B"}),
            (std::vector<std::string>{"A", "A", "c"}));
  EXPECT_EQ(relocate::truncate_chars("H7K2Q9ZXW3", 8), "H7K2Q9ZX");
  EXPECT_EQ(relocate::truncate_chars("abcde", 8), "abcde");
  // The limit is in characters. Each ñ takes two bytes, so cutting at eight bytes would leave four
  // letters.
  EXPECT_EQ(relocate::truncate_chars("ñññññññññ", 8), "ññññññññ");
}

// The parameter picks the grid form: false for the uniform week, true for the custom one.
class Probes : public ::testing::TestWithParam<bool> {};

// The gap is last rank minus first rank plus one, minus the number of occupied periods, with the
// evaluated period counted among them. Excluded sessions are left out before the first and last
// are found.
TEST_P(Probes, GapBetweenFirstAndLastOccupiedPeriod) {
  Week w(GetParam());
  // Ana teaches at ranks 0 and 3 and supports at rank 1 of another day.
  const std::string tt = w.timetable({{"x1", "a1", "Día", 1, {}}, {"x2", "a4", "Día", 4, {}},
                                      {"x3", "a2", "mar", 2, {}, false, {"t1"}}});
  Db db(w.conn);
  auto index = must(relocate::teaching_periods_of_day(db, "Día"));
  // In the uniform form a period can be looked up by its slot id or by its per-day id, so six
  // periods give twelve entries. The two ids share one rank, which is why the fourth period has
  // rank 3 in both forms.
  EXPECT_EQ(index.size(), GetParam() ? 6u : 12u);
  EXPECT_EQ(index.rank(w.cell("Día", 4)), 3);
  // An id outside the teaching periods gets no rank, rather than a rank of zero that would read as
  // the first period.
  EXPECT_EQ(index.rank("Día-rec"), std::nullopt);
  // 5 - 0 + 1 - 3 = 3 free periods between rank 0 and the evaluated rank 5.
  EXPECT_EQ(must(relocate::check_day_gaps(db, tt, "Día", w.cell("Día", 6), {"moved"}, Column::Teacher, "t1", index)), 3);
  // Without x2 the free periods grow by one: 5 - 0 + 1 - 2 = 4.
  EXPECT_EQ(must(relocate::check_day_gaps(db, tt, "Día", w.cell("Día", 6), {"x2"}, Column::Teacher, "t1", index)), 4);
  // With both sessions excluded the evaluated period stands alone, so its first and last rank are
  // equal and the gap is 0.
  EXPECT_EQ(must(relocate::check_day_gaps(db, tt, "Día", w.cell("Día", 2), {"x1", "x2"}, Column::Teacher, "t1", index)), 0);
  // Supporting counts for the teacher form.
  auto tuesday = must(relocate::teaching_periods_of_day(db, "mar"));
  // The supported session at rank 1 and the evaluated rank 4 give 4 - 1 + 1 - 2 = 2. If supports
  // were ignored the result would be 0.
  EXPECT_EQ(must(relocate::check_day_gaps(db, tt, "mar", w.cell("mar", 5), {"m"}, Column::Teacher, "t1", tuesday)), 2);
  EXPECT_EQ(must(relocate::count_day_sessions(db, tt, "mar", {"m"}, Column::Teacher, "t1")), 1);
  // Monday has two sessions, but a4 belongs to another group, so g1 has one.
  EXPECT_EQ(must(relocate::count_day_sessions(db, tt, "Día", {"m"}, Column::Group, "g1")), 1);
  // Fewer than three teaching periods never have a gap.
  relocate::TeachingPeriodIndex two;
  two.add("a", 0);
  two.add("b", 1);
  EXPECT_EQ(must(relocate::check_day_gaps(db, tt, "Día", "b", {"m"}, Column::Teacher, "t1", two)), 0);
}

// A true result means the day would be unbalanced. The 24 placed sessions are one short of the
// weekly 25, and the evaluated session is the missing one, so the answer depends on the day it
// lands on.
TEST_P(Probes, DailyBalanceOfSixFiveFiveFiveFourAgainstFive) {
  Week w(GetParam());
  std::vector<Week::Placed> sessions;
  const int per_day[] = {5, 5, 5, 5, 4};
  int n = 0;
  for (int d = 0; d < 5; ++d) {
    for (int p = 1; p <= per_day[d]; ++p) {
      // Odd periods take a1 and even ones a2. Both activities belong to g1, so the group total
      // does not depend on the mix.
      sessions.push_back({"b" + std::to_string(++n), p % 2 ? "a1" : "a2", week_days()[d], p, {}});
    }
  }
  const std::string tt = w.timetable(sessions);
  Db db(w.conn);
  // g1 has 25 weekly hours over 30 teaching periods: five a day.
  EXPECT_TRUE(must(relocate::check_daily_balance(db, tt, "g1", "Día", {"new"})));   // 6/5/5/5/4
  EXPECT_FALSE(must(relocate::check_daily_balance(db, tt, "g1", "vie", {"new"})));  // 5 each
  // The load is the day's periods times weekly hours over weekly periods: 3 * 25 / 30 = 2.5. The
  // half goes up to 3, where rounding half to even would give 2.
  EXPECT_EQ(relocate::expected_day_load(3, 25, 30), 3);                             // round(2.5)
  EXPECT_EQ(relocate::expected_day_load(6, 25, 30), 5);
}

// True means that a teacher in the given list supports the same activity on a neighbouring day.
// Distance is counted over enabled days, so it can change without any session moving.
TEST_P(Probes, SupportSpacingCountsEnabledDays) {
  Week w(GetParam());
  const std::string tt = w.timetable({{"c1", "a2", "Día", 1, {}, false, {"t3"}}, {"c2", "a2", "jue", 1, {}, false, {}}});
  Db db(w.conn);
  EXPECT_TRUE(must(relocate::check_support_spacing(db, tt, "a2", "mar", {"t3"}, {"m"}, 1)));    // Mon/Tue
  // Thursday's c2 is next to Wednesday but has no supports, so it does not count, and Monday's c1
  // is two days away.
  EXPECT_FALSE(must(relocate::check_support_spacing(db, tt, "a2", "mié", {"t3"}, {"m"}, 1)));   // Mon/Wed
  EXPECT_FALSE(must(relocate::check_support_spacing(db, tt, "a2", "Día", {"t3"}, {"m"}, 1)));   // same day
  // With c1 on Tuesday, the next lines evaluate Thursday twice: two enabled days away at first,
  // then one after Wednesday is switched off.
  w.exec("UPDATE schedule_session SET day_id='mar', supports_json='[\"t3\"]' WHERE id='c1'");
  EXPECT_FALSE(must(relocate::check_support_spacing(db, tt, "a2", "jue", {"t3"}, {"m"}, 1)));
  w.exec("UPDATE day SET enabled=0 WHERE id='mié'");
  EXPECT_TRUE(must(relocate::check_support_spacing(db, tt, "a2", "jue", {"t3"}, {"m"}, 1)));    // Tue/Thu, Wed off
  EXPECT_FALSE(must(relocate::check_support_spacing(db, tt, "a2", "mié", {"t3"}, {"m"}, 1)));   // day not enabled
}

// True means the activity also uses a room other than the given one. The four sessions cover the
// same room, an empty string, null and a different room.
TEST_P(Probes, RoomsOfAnActivity) {
  Week w(GetParam());
  const std::string tt = w.timetable({{"d1", "a1", "Día", 1, "r1"}, {"d2", "a1", "mar", 1, std::string("")},
                                      {"d3", "a1", "mié", 1, {}}, {"d4", "a1", "jue", 1, "r2"}});
  Db db(w.conn);
  EXPECT_TRUE(must(relocate::distinct_activity_rooms(db, tt, "a1", "r1", {"m"})));
  // Without d4 what remains is r1, an empty room and a null room. Neither blank value may count as
  // a second room.
  EXPECT_FALSE(must(relocate::distinct_activity_rooms(db, tt, "a1", "r1", {"d4"})));
  // An excluded id that matches no session, such as d9, has no effect.
  EXPECT_FALSE(must(relocate::distinct_activity_rooms(db, tt, "a1", "r2", {"d1", "d9"})));
}

INSTANTIATE_TEST_SUITE_P(Grids, Probes, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Custom" : "Uniform"; });

// ---- the evaluator's sentences ----

class Evaluator : public ::testing::TestWithParam<bool> {
 protected:
  Evaluator() : w(GetParam()) {}

  // Evaluates an activity as if it were placed at period n of a day, taking its teacher, group and
  // subject from the activity row. Preferences and rules are loaded again on each call, so a test
  // can change them between calls. Supports and room are not filled in; a test that needs supports
  // builds its own Placement. The default exclusion names no session placed by these tests, so the
  // evaluated one is added to those already there.
  relocate::Violations evaluate(const std::string& tt, const std::string& activity, const std::string& day, int n,
                                const std::string& origin, const std::vector<std::string>& excluded = {"moved"}) {
    Db db(w.conn);
    auto facts = must(w.conn.query_row("SELECT teacher_id, group_id, subject_id FROM activity WHERE id=?1",
                                       {activity}, [](const db::Row& r) -> Result<std::vector<std::optional<std::string>>> {
                                         return std::vector<std::optional<std::string>>{
                                             *r.opt_text(0), *r.opt_text(1), *r.opt_text(2)};
                                       }));
    relocate::Placement p;
    p.schedule_id = tt;
    p.activity_id = activity;
    p.teacher_id = facts[0];
    // The group is a plain string in Placement, so a null becomes empty, while teacher and subject
    // stay optional.
    p.group_id = facts[1].value_or("");
    p.subject_id = facts[2];
    p.day_id = day;
    p.period_id = w.cell(day, n);
    p.excluded = excluded;
    // The rule of maximum sessions per day is applied when this differs from the evaluated day.
    p.origin_day_id = origin;
    auto prefs = must(crud::load_preference_set(w.conn));
    auto rules = must(crud::list_entity_rules(w.conn));
    auto index = must(relocate::teaching_periods_of_day(db, day));
    return must(relocate::evaluate_soft_violations(db, p, prefs, rules, index));
  }

  Week w;
};

TEST_P(Evaluator, MaxPerDayRuleLimitsOnlyChangedDays) {
  const std::string tt = w.timetable({{"e1", "a1", "mar", 2, {}}});
  // No limit is passed for the rule, and the sentence shows it working as 1. Ana already has a1 on
  // Tuesday, so a4 would be her second session there.
  w.rule("r-absent", EntityType::Teacher, "t1", RuleKind::MaxPerDay, false);
  auto v = evaluate(tt, "a4", "mar", 4, "Día");
  EXPECT_EQ(v.soft, std::vector<std::string>{"Incumple la regla de máximo 1 sesiones por día."});
  EXPECT_TRUE(v.hard.empty());
  EXPECT_TRUE(evaluate(tt, "a4", "mar", 4, "mar").soft.empty());  // same day: not evaluated

  w.exec("UPDATE entity_rule SET max_per_day=0, hard=1");
  // Zero reports every drop on a changed day, even onto an empty one.
  v = evaluate(tt, "a4", "vie", 1, "Día");
  // Friday is empty, yet 0 + 1 exceeds 0. The rule is now hard, so the sentence moves to the other
  // list.
  EXPECT_EQ(v.hard, std::vector<std::string>{"Incumple la regla de máximo 0 sesiones por día."});
}

TEST_P(Evaluator, WeightMinusOneIsHardAnyOtherWeightIsSoft) {
  const std::string tt = w.timetable({});
  PreferenceSet p;
  // A negative weight other than -1 is still soft; the sign alone does not make a preference hard.
  p.avoid_first_last = -2;
  w.preferences(p);
  EXPECT_EQ(evaluate(tt, "a1", "Día", 1, "").soft, std::vector<std::string>{"Cae en la 1ª hora del día (el lunes a 1ª hora)."});
  p.avoid_first_last = -1;
  w.preferences(p);
  auto v = evaluate(tt, "a1", "Día", 6, "");
  EXPECT_EQ(v.hard, std::vector<std::string>{"Cae en la última hora del día (el lunes a 6ª hora)."});
  EXPECT_TRUE(v.soft.empty());
  // Zero turns the preference off, so the same last period no longer gives the hard sentence.
  p.avoid_first_last = 0;
  w.preferences(p);
  EXPECT_TRUE(evaluate(tt, "a1", "Día", 6, "").hard.empty());
}

// With e2 excluded, Monday holds e1 at rank 0 and e3 at rank 2, and a1 is evaluated at rank 5. Ana
// then has 5 - 0 + 1 - 2 = 4 free periods and g1 has 5 - 0 + 1 - 3 = 3, but the sentences do not
// give the count.
TEST_P(Evaluator, SentencesOfGapsSpreadBalanceRoomsAndMarks) {
  const std::string tt = w.timetable({{"e1", "a1", "Día", 1, "r1"}, {"e2", "a1", "Día", 2, "r2"},
                                      {"e3", "a2", "Día", 3, {}}});
  PreferenceSet p;
  p.avoid_gaps = 3;
  p.avoid_gaps_scope = {"teacher", "group"};
  // This looks at the same gap as avoid_gaps but has its own sentence and weight, so one gap can
  // appear in both the hard and the soft list.
  p.compact_teachers = -1;
  p.spread_subjects = 2;
  p.spread_subjects_max_per_day = 0;  // behaves as 1
  p.daily_balance = 1;
  // No room sentence is expected despite this weight, because the helper gives the placement no
  // room to compare with r1.
  p.minimize_room_changes = 5;
  w.preferences(p);
  w.unavailable("teacher", "t1", "Día", 6, false);
  w.unavailable("group", "g1", "Día", 6, false);
  w.unavailable("activity", "a1", "Día", 6, false);
  // Excluding e2 leaves e1 plus the evaluated session, hence the 2 in the last sentence; with e2
  // counted it would be 3.
  auto v = evaluate(tt, "a1", "Día", 6, "mar", {"e2"});
  EXPECT_EQ(v.hard, std::vector<std::string>{"La jornada de Ana quedaría con un hueco libre ese día."});
  // The sentences are expected in alphabetical order, not in the order the preferences were set.
  EXPECT_EQ(v.soft, (std::vector<std::string>{
                        "Ana quedaría con un hueco libre entre clases ese día.",
                        "Ana tiene marcado como «preferentemente no» el lunes a 6ª hora.",
                        "El grupo 1º ESO A quedaría con la carga diaria desequilibrada.",
                        "El grupo 1º ESO A quedaría con un hueco libre entre clases ese día.",
                        "El grupo 1º ESO A tiene marcado como «preferentemente no» el lunes a 6ª hora.",
                        "Esta sesión tiene marcado como «preferentemente no» el lunes a 6ª hora.",
                        "Habría 2 sesiones de esta asignatura el mismo día (máximo 1).",
                    }));
}

TEST_P(Evaluator, GapScopeRulesOnSupportsAndSubjectsAndTheEdgesOfADay) {
  // Ana teaches at 1ª and 4ª of Tuesday; g1 has a session at 1ª.
  const std::string tt = w.timetable({{"e1", "a1", "mar", 1, {}}, {"e2", "a4", "mar", 4, {}}});
  const std::string teacher_gap = "Ana quedaría con un hueco libre entre clases ese día.";
  const std::string group_gap = "El grupo 1º ESO A quedaría con un hueco libre entre clases ese día.";
  struct Scope {
    std::vector<std::string> scope;
    std::vector<std::string> expected;
  };
  // An empty scope means groups alone, not nobody. The order of the names does not change the
  // output, and a scope naming neither teacher nor group reports nothing.
  const Scope scopes[] = {{{}, {group_gap}},
                          {{"teacher"}, {teacher_gap}},
                          {{"group", "teacher"}, {teacher_gap, group_gap}},
                          {{"room"}, {}}};
  for (const Scope& s : scopes) {
    PreferenceSet p;
    p.avoid_gaps = 1;
    p.avoid_gaps_scope = s.scope;
    w.preferences(p);
    // a1 (Ana, g1) evaluated at 6ª: gaps for both Ana and g1.
    EXPECT_EQ(evaluate(tt, "a1", "mar", 6, "mar").soft, s.expected) << s.scope.size();
  }
  w.preferences(PreferenceSet{});

  // A rule on a teacher who only supports the session concerns it.
  w.rule("rb", EntityType::Teacher, "t2", RuleKind::AvoidLast, true);
  w.exec("UPDATE schedule_session SET supports_json='[\"t2\"]' WHERE id='e1'");
  Db db(w.conn);
  // Built by hand because the rule can be reached only through supports, which the helper leaves
  // empty. Excluding e1 makes this a move of that session within Tuesday.
  relocate::Placement p;
  p.schedule_id = tt;
  p.activity_id = "a1";
  p.teacher_id = "t1";
  p.supports = {"t2"};
  p.group_id = "g1";
  p.subject_id = "m";
  p.day_id = "mar";
  p.period_id = w.cell("mar", 6);
  p.excluded = {"e1"};
  p.origin_day_id = "mar";
  auto index = must(relocate::teaching_periods_of_day(db, "mar"));
  auto rules = must(crud::list_entity_rules(w.conn));
  auto v = must(relocate::evaluate_soft_violations(db, p, PreferenceSet{}, rules, index));
  EXPECT_EQ(v.hard, std::vector<std::string>{"Incumple la regla de evitar la última hora (el martes a 6ª hora)."});

  // A day of a single teaching period: both rules report; the preference only its first sentence.
  w.exec("DELETE FROM entity_rule");
  w.rule("rf", EntityType::Subject, "m", RuleKind::AvoidFirst, false);
  w.rule("rl", EntityType::Subject, "m", RuleKind::AvoidLast, false);
  PreferenceSet edges;
  edges.avoid_first_last = 1;
  rules = must(crud::list_entity_rules(w.conn));
  relocate::TeachingPeriodIndex single;
  // The one period has rank 0 and is both first and last. The sentences still say 6ª because the
  // label comes from the week, while the position comes from this index.
  single.add(p.period_id, 0);
  v = must(relocate::evaluate_soft_violations(db, p, edges, rules, single));
  EXPECT_EQ(v.soft, (std::vector<std::string>{"Cae en la 1ª hora del día (el martes a 6ª hora).",
                                              "Incumple la regla de evitar la 1ª hora (el martes a 6ª hora).",
                                              "Incumple la regla de evitar la última hora (el martes a 6ª hora)."}));
  // A period outside the index (a break) has no first or last.
  p.period_id = GetParam() ? "mar-rec" : "3:marrec";
  EXPECT_TRUE(must(relocate::evaluate_soft_violations(db, p, edges, rules, index)).soft.empty());

  // A subject rule counts the sessions of the session's own activity only.
  w.exec("DELETE FROM entity_rule");
  w.rule("rm", EntityType::Subject, "m", RuleKind::MaxPerDay, false, 1);
  rules = must(crud::list_entity_rules(w.conn));
  p.period_id = w.cell("mar", 6);
  // The origin must differ from Tuesday, or the daily maximum would not be evaluated and the next
  // check would find nothing.
  p.origin_day_id = "Día";
  // The session e1 was excluded until now; it has to count here as the one already on Tuesday.
  p.excluded = {"moved"};
  // e1 (a1) is on Tuesday: one more a1 session breaks the rule; a4 (also Mates) does not count.
  EXPECT_EQ(must(relocate::evaluate_soft_violations(db, p, PreferenceSet{}, rules, index)).soft,
            std::vector<std::string>{"Incumple la regla de máximo 1 sesiones por día."});
  // The a4 session stays on Tuesday with the same subject. Only the evaluated a1 session is
  // counted, and 1 does not exceed the limit of 1.
  w.exec("DELETE FROM schedule_session WHERE id='e1'");
  EXPECT_TRUE(must(relocate::evaluate_soft_violations(db, p, PreferenceSet{}, rules, index)).soft.empty());
}

// Runs each evaluator test once per grid form, and the suffix in the test name tells which form
// failed.
INSTANTIATE_TEST_SUITE_P(Grids, Evaluator, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Custom" : "Uniform"; });

}  // namespace
}  // namespace vestrano::testing
