// Writing a problem document into a project: replace and merge, the rows and
// ids the import makes, locks and marks of both grid forms, preferences, the
// summary, and a failure halfway that leaves the project as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/import_problem/import.h"
#include "core/problem/problem.h"
#include "core/repository/crud/crud.h"
#include "import_fixture.h"

namespace vestrano::testing {
namespace {

using import_problem::import_problem_document;

// Gives each test a project of its own in memory. A test edits a json::Value, import_ok turns it
// into text and runs the real import on it, and the stored rows are then read back through crud or
// plain SQL. The helpers record a failure without stopping the test, so a failed import also shows
// up in the checks that follow it.
class ImportTest : public ::testing::Test {
 protected:
  // Takes the document as a value but hands the import its text, so parsing is exercised on every
  // call. On an error the summary returned is a default one and the error's diagnostic goes into
  // the test report.
  ImportSummary import_ok(const json::Value& doc, bool replace) {
    auto r = import_problem_document(conn_, text_of(doc), replace);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().diagnostic());
    return r ? std::move(r).value() : ImportSummary{};
  }
  // Unwraps a result inside an expression. T needs a default constructor, because a failed result
  // yields an empty T; tests that index into a list mostly assert its size first.
  template <class T>
  T ok(Result<T> r) {
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().diagnostic());
    return r ? std::move(r).value() : T{};
  }
  // Reads column 0 of each row as text, so a query over several columns has to join them with ||
  // into one, as the order and mark tests do.
  std::vector<std::string> strings(const std::string& sql) {
    return ok(conn_.query_list<std::string>(sql, {}, [](const db::Row& row) { return row.text(0); }));
  }
  // googletest builds a new fixture object for each TEST_F, so this initializer opens a new
  // project every time and no rows carry over between tests.
  db::Connection conn_ = memory_project();
};

// A replace import does not delete days the document leaves out: it switches them off and keeps
// their code, label and position.
TEST_F(ImportTest, ReplaceKeepsForeignDaysDisabledAndTakesTheDocumentsDays) {
  // The "x" codes, the old label and the shift of 10 make an untouched row easy to tell from a
  // rewritten one: SAT must still be at 5 + 10 = 15, while MON moves from 10 to 0.
  for (const auto& [id, pos] : std::vector<std::pair<std::string, int>>{
           {"MON", 0}, {"TUE", 1}, {"WED", 2}, {"THU", 3}, {"FRI", 4}, {"SAT", 5}, {"SUN", 6}}) {
    ASSERT_TRUE(crud::upsert_day(conn_, Day{id, "x" + id, "viejo", pos + 10, true}).has_value());
  }
  ASSERT_TRUE(crud::set_grid_mode(conn_, "custom").has_value());
  // This period hangs on a day the document does not name. It must go all the same, since the
  // uniform grid that replaces this one has no rows in period.
  ASSERT_TRUE(crud::upsert_period(conn_, Period{"SAT:P1", "SAT", "1", 0, 480, 540, PeriodKind::Slot}).has_value());
  import_ok(small_school(), true);
  auto days = ok(crud::list_days(conn_));
  ASSERT_EQ(days.size(), 7u);
  // The document gives MON an id and a label but no code, so the id serves as the code.
  EXPECT_EQ(days[0], (Day{"MON", "MON", "Lunes", 0, true}));
  EXPECT_EQ(days[4], (Day{"FRI", "FRI", "Viernes", 4, true}));
  EXPECT_EQ(days[5], (Day{"SAT", "xSAT", "viejo", 15, false}));
  EXPECT_EQ(days[6], (Day{"SUN", "xSUN", "viejo", 16, false}));
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM period"), 0);
}

// Merging works by whole rows, not by fields: a teacher present on both sides loses the values the
// document does not give, and rows known only to the project stay.
TEST_F(ImportTest, MergeReplacesDocumentRowsWholeAndKeepsTheRest) {
  ASSERT_TRUE(crud::upsert_teacher(conn_, Teacher{"t1", "Viejo", "#ff0000", "Ciencias", 18}).has_value());
  ASSERT_TRUE(crud::upsert_teacher(conn_, Teacher{"t7", "Solo en el proyecto", "#00ff00", {}, 12}).has_value());
  ASSERT_TRUE(crud::upsert_day(conn_, Day{"SAT", "SAT", "Sábado", 5, true}).has_value());
  import_ok(small_school(), false);
  auto teachers = ok(crud::list_teachers(conn_));
  ASSERT_EQ(teachers.size(), 3u);
  // The document has just an id and a name for t1, so the stored colour, "Ciencias" and 18 are
  // cleared instead of surviving under the new name.
  EXPECT_EQ(teachers[0], (Teacher{"t1", "Ana", {}, {}, {}}));
  EXPECT_EQ(teachers[2], (Teacher{"t7", "Solo en el proyecto", "#00ff00", {}, 12}));
  EXPECT_EQ(count(conn_, "SELECT enabled FROM day WHERE id='SAT'"), 1) << "merge leaves other days alone";
}

// An activity that already has a place in the order keeps it through a merge; those without one go
// to the end, in document order.
TEST_F(ImportTest, MergeOrdersNewActivitiesAfterTheOrderedOnes) {
  for (int i = 0; i < 4; ++i) {
    Activity a;
    a.id = "old" + std::to_string(i);
    a.position = i;
    ASSERT_TRUE(crud::upsert_activity(conn_, a).has_value());
  }
  // a1 gets its place before the import creates the activity, and the x ids exist solely to push
  // it to 3. Keeping 3 therefore shows that the import reads the stored order and does not count
  // from the document.
  ASSERT_TRUE(crud::reorder_activities(conn_, {"x0", "x1", "x2", "a1"}).has_value());  // a1 at position 3
  import_ok(small_school(), false);
  EXPECT_EQ(count(conn_, "SELECT position FROM activity_order WHERE activity_id='a1'"), 3);
  const auto order = strings("SELECT activity_id FROM activity_order ORDER BY position");
  const std::vector<std::string> tail(order.end() - 2, order.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"a2", "a3"}));
}

TEST_F(ImportTest, ActivityOrderFollowsTheStoresRules) {
  // Into an empty order: 0, 1, 2 in document order; an id given twice keeps its first place.
  json::Value doc = small_school();
  // The document now lists a1, a2, a3, a1. The second a1 must neither move the activity nor use up
  // a number, so the places end at 2.
  doc["activities"].as_array().push_back(parse_json(R"({"id":"a1","hours_per_week":5})"));
  import_ok(doc, true);
  EXPECT_EQ(strings("SELECT activity_id || '@' || position FROM activity_order ORDER BY position"),
            (std::vector<std::string>{"a1@0", "a2@1", "a3@2"}));
  // Below places of 0 the next place still follows the highest one.
  exec_ok(conn_, "UPDATE activity_order SET position = position - 10");
  // The places are now -10, -9 and -8, so a4 gets -8 + 1 = -7. Treating an order without positive
  // places as empty would give it 0 instead.
  json::Value more = small_school();
  more["activities"].as_array().push_back(parse_json(R"({"id":"a4"})"));
  import_ok(more, false);
  EXPECT_EQ(strings("SELECT activity_id || '@' || position FROM activity_order ORDER BY position"),
            (std::vector<std::string>{"a1@-10", "a2@-9", "a3@-8", "a4@-7"}));
}

// Replace clears more than the tables the document fills: t7 goes, and so do the stored schedule
// batches, although the document says nothing about schedules.
TEST_F(ImportTest, ReplaceEmptiesTheSetupAndThePortfolio) {
  ASSERT_TRUE(crud::upsert_teacher(conn_, Teacher{"t7", "Otro", {}, {}, {}}).has_value());
  exec_ok(conn_, "INSERT INTO schedule_batch(id, created_at, label) VALUES ('b1', '1', 'Generación')");
  import_ok(small_school(), true);
  EXPECT_EQ(strings("SELECT id FROM teacher ORDER BY id"), (std::vector<std::string>{"t1", "t2"}));
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM schedule_batch"), 0);
}

// Follows one uniform document through the summary, the project row, the template and the
// resources.
TEST_F(ImportTest, RowsOfAUniformGrid) {
  json::Value doc = small_school();
  // The other periods have no position and keep their document order after P3. The stored places
  // are renumbered from 0, so -1 itself is not kept: P3 becomes 0 and REC, last in the list,
  // becomes 3.
  doc["grid"]["periods"].as_array()[3]["position"] = json::Value(-1);  // P3 first in the template
  auto summary = import_ok(doc, true);
  EXPECT_EQ(summary.platform, "problem-json");
  EXPECT_EQ(summary.center, "Colegio de prueba");
  // The first two counts are days and template slots; the 4 includes the break.
  EXPECT_EQ(summary.counts, (ImportCounts{5, 4, 2, 2, 1, 2, 3}));
  EXPECT_TRUE(summary.warnings.empty());
  auto project = ok(crud::load_project_row(conn_));
  EXPECT_EQ(project.name, "Colegio de prueba");
  EXPECT_EQ(project.grid_mode, GridMode::Uniform);
  // The range spans the earliest start and the latest end, whatever the order of the periods:
  // 08:00 is 480 and 11:05 is 665, although P3, now first, starts at 610 and REC, now last, ends
  // at 610.
  EXPECT_EQ(project.grid_range_start, 480);
  EXPECT_EQ(project.grid_range_end, 665);
  // No block length is derived, even though the three teaching periods all last 55 minutes.
  EXPECT_FALSE(project.block_minutes.has_value());
  auto slots = ok(crud::list_template_slots(conn_));
  ASSERT_EQ(slots.size(), 4u);
  EXPECT_EQ(slots[0], (TemplateSlot{"P3", "3ª", 0, 610, 665, PeriodKind::Slot}));
  EXPECT_EQ(slots[3], (TemplateSlot{"REC", "Recreo", 3, 590, 610, PeriodKind::Break}));
  EXPECT_EQ(ok(crud::list_rooms(conn_))[0], (Room{"r1", "Aula 1", {"pizarra"}, {}, {}}));
  auto activities = ok(crud::list_activities(conn_));
  ASSERT_EQ(activities.size(), 3u);
  EXPECT_EQ(activities[0].teacher_id, "t1");
  EXPECT_EQ(activities[0].hours_per_week, 3);
  // The document gives no block_size, so 1 is stored.
  EXPECT_EQ(activities[0].block_size, 1);
}

// Days that list their own periods make the grid custom: rows go to period under "day:period" ids,
// and the template count is 0.
TEST_F(ImportTest, RowsOfACustomGridUseDayQualifiedPeriodIds) {
  json::Value doc = small_school();
  // MON's timeline sets the order and brings in the break, which its periods list lacks. TUE has
  // no timeline and gets its two periods alone, so 3 + 2 = 5 rows are expected.
  doc["grid"]["days"] = parse_json(R"([{"id":"MON","periods":["P1","P2"],"timeline":["P1","REC","P2"]},
                                        {"id":"TUE","periods":["P2","P3"]}])");
  doc["activities"].as_array()[0]["block_size"] = json::Value(2);
  auto summary = import_ok(doc, true);
  EXPECT_EQ(summary.counts.days, 2);
  EXPECT_EQ(summary.counts.template_slots, 0);
  auto project = ok(crud::load_project_row(conn_));
  EXPECT_EQ(project.grid_mode, GridMode::Custom);
  EXPECT_FALSE(project.block_minutes.has_value());
  auto periods = ok(crud::list_periods(conn_));
  ASSERT_EQ(periods.size(), 5u);
  EXPECT_EQ(periods[0], (Period{"MON:P1", "MON", "1ª", 0, 480, 535, PeriodKind::Slot}));
  EXPECT_EQ(periods[1], (Period{"MON:REC", "MON", "Recreo", 1, 590, 610, PeriodKind::Break}));
  // Places start again at 0 on each day: P2 is third on MON's timeline but first on TUE. Its label
  // and times still come from the shared list of periods, 08:55 being 535.
  EXPECT_EQ(periods[3], (Period{"TUE:P2", "TUE", "2ª", 0, 535, 590, PeriodKind::Slot}));
}

// The smallest form of a document: days and periods with nothing but an id, and elements that lack
// even that.
TEST_F(ImportTest, ASchemaOneDocumentWithoutTimes) {
  auto doc = parse_json(R"({"schema":1,"meta":{"name":"Demo"},
    "grid":{"days":[{"id":"L"},{"id":"M"},{"id":"X"},{"id":"J"},{"id":"V"}],
            "periods":[{"id":"1"},{"id":"2"},{"id":"3"},{"id":"4"},{"id":"5"},{"id":"6"}]},
    "teachers":[{"id":"t1"},{"name":"sin id"}],"activities":[{"id":"a","block_size":1},{"hours_per_week":2}]})");
  // A range set beforehand shows that a document without times leaves it alone, even when
  // replacing.
  ASSERT_TRUE(crud::set_grid_range(conn_, 420, 900).has_value());
  auto summary = import_ok(doc, true);
  EXPECT_EQ(summary.counts, (ImportCounts{5, 6, 2, 0, 0, 0, 2})) << "elements without id still count";
  auto slots = ok(crud::list_template_slots(conn_));
  ASSERT_EQ(slots.size(), 6u);
  // A period without a label takes its id as label, and its missing times are stored as empty, not
  // as 0, which would read as midnight.
  EXPECT_EQ(slots[5], (TemplateSlot{"6", "6", 5, {}, {}, PeriodKind::Slot}));
  auto project = ok(crud::load_project_row(conn_));
  EXPECT_EQ(project.grid_range_start, 420) << "no times: the stored range stays";
  EXPECT_FALSE(project.block_minutes.has_value());
  // The summary counts what the document lists, the tables what could be stored: the teacher and
  // the activity without id are in the counts of 2 but get no row.
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM teacher"), 1);
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM activity"), 1);
}

// The id prefix "__imp_" tells supports made by an import from others. A merge that brings
// supports for an activity first drops its imported ones, then writes the new list.
TEST_F(ImportTest, SupportsOfAnImportReplaceThoseOfEarlierImportsOnly) {
  json::Value doc = small_school();
  // The entry without a teacher and the one with 0 hours are skipped, yet the index in the list
  // still counts them: the two that remain become __imp_a1_0 and __imp_a1_2, with 0 and 2 as their
  // places.
  doc["activities"].as_array()[0]["supports"] =
      parse_json(R"([{"teacher":"t2","hours":1},{"hours":2},{"teacher":"t1","hours":2},{"teacher":"t1","hours":0}])");
  import_ok(doc, true);
  ASSERT_TRUE(crud::upsert_activity_support(conn_, ActivitySupport{"s-77", "a1", "t2", 1, 9}).has_value());
  // Has an import's prefix but an index the document does not reach, so writing over equal ids
  // would leave it behind. It must be gone after the merge.
  ASSERT_TRUE(crud::upsert_activity_support(conn_, ActivitySupport{"__imp_a1_5", "a1", "t2", 1, 5}).has_value());
  // "_" in the prefix must not act as a wildcard: this row is not an import's.
  ASSERT_TRUE(crud::upsert_activity_support(conn_, ActivitySupport{"x_imp_a1", "a1", "t2", 1, 6}).has_value());
  import_ok(doc, false);
  auto supports = ok(crud::list_activity_supports(conn_));
  ASSERT_EQ(supports.size(), 4u);
  // The list comes back by place: 0 and 2 from the document, then 6 and 9 from the two rows that
  // are not an import's.
  EXPECT_EQ(supports[0], (ActivitySupport{"__imp_a1_0", "a1", "t2", 1, 0}));
  EXPECT_EQ(supports[1], (ActivitySupport{"__imp_a1_2", "a1", "t1", 2, 2}));
  EXPECT_EQ(supports[2].id, "x_imp_a1");
  EXPECT_EQ(supports[3].id, "s-77");
  // Without a "supports" key the activity keeps all of them.
  doc["activities"].as_array()[0].as_object().erase("supports");
  import_ok(doc, false);
  EXPECT_EQ(ok(crud::list_activity_supports(conn_)).size(), 4u);
}

// Follows a lock from the document into session_lock and on into the solver's document, where its
// period has to be one the day really has.
TEST_F(ImportTest, LocksOfAUniformGridNameThePerDayPeriod) {
  json::Value doc = small_school();
  doc["locks"] = parse_json(R"([{"activity":"a1","day":"MON","period":"P2","room":"r1"},
                                 {"activity":"a1","day":"MON","period":"P2"},
                                 {"day":"TUE","period":"P1"}])");
  import_ok(doc, true);
  auto locks = ok(crud::list_session_locks(conn_));
  ASSERT_EQ(locks.size(), 1u) << "the same cell twice leaves one lock, a lock without activity none";
  EXPECT_EQ(locks[0].period_id, problem::day_slot_period_id("MON", "P2"));
  // The second entry for the cell wins as a whole: it names no room, so r1 from the first entry is
  // not kept.
  EXPECT_EQ(locks[0].room_id, std::nullopt);
  EXPECT_TRUE(std::regex_match(locks[0].id, std::regex("imp[0-9a-f]+")));
  // A second import finds the stored lock by the same per-day id.
  import_ok(doc, false);
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM session_lock"), 1);
  // The solver's document then places the lock on a period that day has.
  json::Value built = ok(problem::build_problem(conn_, SolveOptions{}));
  const json::Value& lock = built["locks"].as_array().at(0);
  const json::Value& monday = built["grid"]["days"].as_array().at(0);
  ASSERT_EQ(monday.find("id")->as_string(), "MON");
  const json::Array& periods = monday.find("periods")->as_array();
  EXPECT_NE(std::find(periods.begin(), periods.end(), *lock.find("period")), periods.end())
      << json::to_text(lock) << " not in " << json::to_text(monday);
}

// In a custom grid locks and marks both store the day-qualified id, the same one the period row
// has.
TEST_F(ImportTest, LocksAndMarksOfACustomGrid) {
  json::Value doc = small_school();
  doc["grid"]["days"] = parse_json(R"([{"id":"MON","periods":["P1","P2"]},{"id":"TUE","periods":["P1"]}])");
  doc["locks"] = parse_json(R"([{"activity":"a1","day":"MON","period":"P2","room":"r1"}])");
  doc["groups"].as_array()[0]["unavailable"] = parse_json(R"([["MON","P1"]])");
  import_ok(doc, true);
  auto locks = ok(crud::list_session_locks(conn_));
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].period_id, "MON:P2");
  EXPECT_EQ(locks[0].room_id, "r1");
  EXPECT_EQ(strings("SELECT period_id FROM unavailability"), std::vector<std::string>{"MON:P1"});
}

// A mark is identified by resource, day, period and kind. "unavailable" gives hard = 1 and
// "discouraged" hard = 0, so MON P1 may have one of each.
TEST_F(ImportTest, MarksOneRowPerCellAndKind) {
  json::Value doc = small_school();
  // The repeated pair collapses into one row, and ["FRI"] below, lacking its period, gives none.
  // That leaves two hard marks and one soft for t1 and one soft for a2, four in total.
  doc["teachers"].as_array()[0]["unavailable"] = parse_json(R"([["MON","P1"],["MON","P1"],["TUE","P2"]])");
  doc["teachers"].as_array()[0]["discouraged"] = parse_json(R"([["MON","P1"]])");
  doc["activities"].as_array()[1]["discouraged"] = parse_json(R"([["FRI","P3"],["FRI"]])");
  import_ok(doc, true);
  // In a uniform grid a mark stores the plain template id, such as P1, unlike a lock, whose period
  // id is made per day.
  EXPECT_EQ(strings("SELECT resource || ' ' || resource_id || ' ' || day_id || ' ' || period_id || ' ' || hard "
                    "FROM unavailability ORDER BY resource, resource_id, day_id, period_id, hard"),
            (std::vector<std::string>{"activity a2 FRI P3 0", "teacher t1 MON P1 0", "teacher t1 MON P1 1",
                                      "teacher t1 TUE P2 1"}));
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM unavailability WHERE weight<>0 OR id NOT LIKE 'imp%'"), 0);
  import_ok(doc, false);
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM unavailability"), 4) << "importing again adds nothing";
}

// An entity holds at most one rule of a kind after an import, and a kind the import does not know,
// here max_per_week, is left out without failing it.
TEST_F(ImportTest, RulesKeepTheLastOfEachKind) {
  json::Value doc = small_school();
  doc["groups"].as_array()[0]["rules"] = parse_json(R"([{"kind":"max_per_day","max_per_day":3,"hard":true},
      {"kind":"max_per_day","max_per_day":4,"weight":2},{"kind":"max_per_week","max_per_day":9},
      {"kind":"avoid_first","hard":"yes","weight":2.5}])");
  import_ok(doc, true);
  auto rules = ok(crud::list_entity_rules(conn_));
  ASSERT_EQ(rules.size(), 2u);
  // Values of the wrong type fall back and are not converted: "yes" is no boolean, so hard is
  // false, and 2.5 is no integer, so the weight is 0.
  EXPECT_EQ(rules[0].kind, RuleKind::AvoidFirst);
  EXPECT_FALSE(rules[0].hard);
  EXPECT_EQ(rules[0].weight, 0);
  EXPECT_EQ(rules[1].kind, RuleKind::MaxPerDay);
  EXPECT_EQ(rules[1].max_per_day, 4);
  EXPECT_EQ(rules[1].weight, 2);
  // The earlier max_per_day rule was hard. The later one replaces it completely, so that flag does
  // not carry over.
  EXPECT_FALSE(rules[1].hard);
}

// Three imports run on the same project, each starting from what the last one left; expected is
// changed step by step to match.
TEST_F(ImportTest, PreferencesOverlayTheStoredSet) {
  PreferenceSet stored;
  stored.avoid_gaps = 3;
  stored.avoid_gaps_scope = {"teacher"};
  stored.compact_teachers = 5;
  stored.spread_subjects_max_per_day = 3;
  stored.discouraged_weight = 7;
  stored.teacher_max_hours = 20;
  ASSERT_TRUE(crud::set_preferences(conn_, stored).has_value());

  json::Value doc = small_school();
  import_ok(doc, false);
  EXPECT_EQ(ok(crud::load_preference_set(conn_)), stored) << "no preferences: nothing changes";

  doc["preferences"] = parse_json(R"({"avoid_gaps":{"hard":true}})");
  import_ok(doc, false);
  PreferenceSet expected = stored;
  // A hard preference is stored as -1. With no scope given, the scope goes back to both kinds
  // instead of keeping the stored "teacher".
  expected.avoid_gaps = -1;
  expected.avoid_gaps_scope = {"group", "teacher"};
  // Once a document has preferences, this limit returns to 2 even though spread_subjects is not
  // mentioned. The other stored values not named here stay.
  expected.spread_subjects_max_per_day = 2;
  EXPECT_EQ(ok(crud::load_preference_set(conn_)), expected);

  // Mixes usable and unusable values: 2.5 is not an integer, so avoid_gaps stays at -1; the 1 in
  // its scope is dropped; daily_balance is a bare number where an object is needed and changes
  // nothing, while discouraged_weight is read as a plain number.
  doc["preferences"] = parse_json(R"({"avoid_gaps":{"weight":2.5,"scope":["group",1]},"compact_teachers":{"weight":-3},
      "spread_subjects":{"weight":4,"max_per_day":1},"daily_balance":7,"discouraged_weight":9,
      "avoid_first_last":{"hard":false,"weight":6}})");
  import_ok(doc, false);
  expected.avoid_gaps_scope = {"group"};
  expected.compact_teachers = -3;
  expected.spread_subjects = 4;
  expected.spread_subjects_max_per_day = 1;
  expected.discouraged_weight = 9;
  expected.avoid_first_last = 6;
  EXPECT_EQ(ok(crud::load_preference_set(conn_)), expected);
}

// Merging switches the mode to uniform and fills the template but leaves the custom period row in
// place; the replace at the end removes it.
TEST_F(ImportTest, MergeOfAUniformGridIntoACustomOne) {
  ASSERT_TRUE(crud::set_grid_mode(conn_, "custom").has_value());
  ASSERT_TRUE(crud::upsert_day(conn_, Day{"MON", "MON", "L", 0, true}).has_value());
  ASSERT_TRUE(crud::upsert_period(conn_, Period{"MON:x", "MON", "x", 0, {}, {}, PeriodKind::Slot}).has_value());
  import_ok(small_school(), false);
  EXPECT_EQ(ok(crud::load_project_row(conn_)).grid_mode, GridMode::Uniform);
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM period"), 1);
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM slot_template"), 4);
  import_ok(small_school(), true);
  EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM period"), 0);
}

// The import has to be all or nothing: a write that fails after others have succeeded must undo
// those too.
TEST_F(ImportTest, AFailureHalfwayLeavesTheProjectAsItWas) {
  import_ok(small_school(), true);
  exec_ok(conn_, "INSERT INTO schedule_batch(id, created_at, label) VALUES ('b1', '1', 'Generación')");
  const std::string before = problem::problem_text(ok(problem::build_problem(conn_, SolveOptions{})));
  const int64_t version = count(conn_, "SELECT context_version FROM project");
  // RAISE(ABORT) undoes just the statement that fired the trigger and leaves the transaction open,
  // so the earlier writes disappear only if the import rolls back itself. "boom" comes last among
  // the activities to let others go first.
  exec_ok(conn_,
          "CREATE TEMP TRIGGER refuse_boom BEFORE INSERT ON activity WHEN NEW.id='boom' "
          "BEGIN SELECT RAISE(ABORT, 'escritura rechazada'); END");
  json::Value doc = small_school();
  doc["meta"]["name"] = json::Value("Otro nombre");
  doc["teachers"] = parse_json(R"([{"id":"t1","name":"Ana"},{"id":"t2","name":"Luis"},{"id":"t3","name":"Nuevo"}])");
  doc["activities"].as_array().push_back(parse_json(R"({"id":"boom"})"));
  // Both modes are tried because they put different things at risk: replace has old rows to lose,
  // merge has new ones to leave behind.
  for (bool replace : {true, false}) {
    auto r = import_problem_document(conn_, text_of(doc), replace);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().is(CoreError::Kind::Db)) << r.error().diagnostic();
    EXPECT_NE(r.error().display().find("escritura rechazada"), std::string::npos);
    // A transaction left open would hide the damage from the reads below, which use the same
    // connection, and would spill into the next round.
    EXPECT_FALSE(conn_.in_transaction());
    EXPECT_EQ(problem::problem_text(ok(problem::build_problem(conn_, SolveOptions{}))), before);
    EXPECT_EQ(count(conn_, "SELECT COUNT(*) FROM schedule_batch"), 1);
    EXPECT_EQ(count(conn_, "SELECT context_version FROM project"), version);
    EXPECT_EQ(ok(crud::load_project_row(conn_)).name, "Colegio de prueba");
  }
}

// A document with an impossible time, or with two periods of a day that
// overlap, is refused with the reading's message, replacing or merging, and
// the project keeps every row it had.
TEST_F(ImportTest, ImpossibleOrOverlappingTimesWriteNothing) {
  import_ok(small_school(), true);
  exec_ok(conn_, "INSERT INTO schedule_batch(id, created_at, label) VALUES ('b1', '1', 'Generación')");
  // Compares raw rows of every table, so a change that the solver's document would not show is
  // caught as well.
  const std::string before = dump_project(conn_);
  // start and end replace those of P2, normally 08:55 to 09:50. Those touch P1 and the break
  // exactly, which is allowed; 08:30 cuts into P1, and 10:00 runs into the break, so breaks count
  // for overlaps too.
  struct Case {
    const char* start;
    const char* end;
    const char* error;
  } cases[] = {
      {"25:00", "08:00", "grid.periods[1]: franja 'P2' (2ª): inicio '25:00' no es una hora del día (00:00 a 24:00)"},
      {"23:30", "24:30", "grid.periods[1]: franja 'P2' (2ª): fin '24:30' no es una hora del día (00:00 a 24:00)"},
      {"09:50", "08:55", "grid.periods[1]: franja 'P2' (2ª): fin '08:55' no es posterior al inicio '09:50'"},
      {"08:55", "08:55", "grid.periods[1]: franja 'P2' (2ª): fin '08:55' no es posterior al inicio '08:55'"},
      {"08:30", "09:50",
       "grid: franjas 'P1' (1ª, 08:00\u201308:55) y 'P2' (2ª, 08:30\u201309:50) se solapan en todos los días"},
      {"08:55", "10:00",
       "grid: franjas 'P2' (2ª, 08:55\u201310:00) y 'REC' (Recreo, 09:50\u201310:10) se solapan en todos los "
       "días"},
  };
  for (const Case& c : cases) {
    json::Value doc = small_school();
    // The new name and the extra teacher are valid in themselves. They are there so that any part
    // written before the refusal would change the dump.
    doc["meta"]["name"] = json::Value("Otro nombre");
    doc["teachers"].as_array().push_back(parse_json(R"({"id":"t3","name":"Nueva"})"));
    doc["grid"]["periods"].as_array()[1]["start"] = json::Value(c.start);
    doc["grid"]["periods"].as_array()[1]["end"] = json::Value(c.end);
    for (bool replace : {true, false}) {
      auto r = import_problem_document(conn_, text_of(doc), replace);
      EXPECT_EQ(import_error_text(r), c.error) << c.start << "-" << c.end << " replace " << replace;
      EXPECT_FALSE(conn_.in_transaction());
      EXPECT_EQ(dump_project(conn_), before) << c.start << "-" << c.end << " replace " << replace;
    }
  }
}

// The set drops repeats, so a size of 1000 means no two ids were equal. The first digit after
// "imp" is never 0, and the pattern sets no fixed length.
TEST_F(ImportTest, ImportIdsDifferAndHaveTheirForm) {
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.insert(import_problem::new_import_id());
  EXPECT_EQ(ids.size(), 1000u);
  for (const std::string& id : ids) EXPECT_TRUE(std::regex_match(id, std::regex("imp[1-9a-f][0-9a-f]*"))) << id;
}

// A true "hard" gives -1 whatever the weight; otherwise an integer weight is taken as it is,
// negative ones included. Anything else, such as 2.5, "3", a bare 5 or an empty object, returns
// the fallback, here 8.
TEST_F(ImportTest, PreferenceStrengthTable) {
  struct Case {
    const char* value;
    int64_t expected;
  } cases[] = {{R"({"hard":true,"weight":3})", -1}, {R"({"hard":false,"weight":3})", 3}, {R"({"weight":-3})", -3},
               {R"({"weight":2.5})", 8},         {R"({"weight":"3"})", 8},           {"5", 8},
               {R"({})", 8},                     {"null", 8}};
  for (const Case& c : cases) {
    json::Value v = parse_json(c.value);
    EXPECT_EQ(import_problem::preference_strength(&v, 8), c.expected) << c.value;
  }
  // A null pointer stands for a missing value and gives the fallback, just as a JSON null does.
  EXPECT_EQ(import_problem::preference_strength(nullptr, 8), 8);
}

}  // namespace
}  // namespace vestrano::testing
