// The problem document: byte-exact texts of a small school in both grid
// modes, independence from the order of the edits, the value encodings, and
// the failure of a store read.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>

#include "core/json/text.h"
#include "core/problem/problem.h"
#include "core/records/setup_store.h"
#include "core/validation/marked_runs.h"
#include "school_fixture.h"

namespace vestrano::testing {
namespace {

// Builds small in-memory projects, turns them into problem documents and checks the resulting
// JSON, either as one exact text or node by node. The whole-document tests go from the school
// fixture through build_problem and problem_text to a golden file or a literal string. The
// encoding tests mostly call the small conversion functions directly with edge values. Tests share
// no project, so one may drop a table or rewrite a column without touching the next. A failed
// build is reported here and yields an empty text, so the caller's comparison still runs.
std::string build_text(const db::Connection& conn, const SolveOptions& options = school_options()) {
  auto doc = problem::build_problem(conn, options);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().diagnostic());
  return doc ? problem::problem_text(*doc) : std::string();
}

// Compares with a golden text; a mismatch leaves the actual text beside the
// build for inspection.
void expect_golden(const std::string& actual, const std::string& name) {
  // A golden file that cannot be opened reads as an empty string, so it shows up as a mismatch and
  // the actual text is still written out.
  const std::string expected = read_file(data_file(name));
  if (actual != expected) {
    std::ofstream(std::string(VESTRANO_BUILD_DIR) + "/" + name + ".actual", std::ios::binary) << actual;
  }
  EXPECT_EQ(actual, expected) << "golden " << name;
}

TEST(ProblemDocument, UniformSchoolMatchesGolden) {
  db::Connection conn = school_project(false);
  expect_golden(build_text(conn), "problem_uniform.json");
}

TEST(ProblemDocument, CustomSchoolMatchesGolden) {
  db::Connection conn = school_project(true);
  expect_golden(build_text(conn), "problem_custom.json");
}

// The document is built from the store's setup snapshot, the one a
// generation context stores as its setup text: that text read back gives the
// same document, byte for byte.
TEST(ProblemDocument, StoredSetupTextGivesTheSameDocument) {
  for (bool custom : {false, true}) {
    SCOPED_TRACE(custom ? "custom" : "uniform");
    db::Connection conn = school_project(custom);
    auto setup = read_current_setup(conn);
    ASSERT_OK(setup);
    auto stored = setup_snapshot_from_json(write_setup_snapshot_json(*setup));
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    expect_golden(problem::problem_text(problem::assemble_problem(*stored, school_options())),
                  custom ? "problem_custom.json" : "problem_uniform.json");
  }
}

// Reversed edits put locks and marks in before the activities, days and teachers they name, so
// neither insertion order nor row order may leak into the text.
TEST(ProblemDocument, SameTextWhateverTheOrderOfTheEdits) {
  for (bool custom : {false, true}) {
    db::Connection forward = school_project(custom, false);
    db::Connection backward = school_project(custom, true);
    EXPECT_EQ(build_text(forward), build_text(backward)) << (custom ? "custom" : "uniform");
  }
}

TEST(ProblemDocument, TwoBuildsOfAnUnchangedProjectAreIdentical) {
  db::Connection conn = school_project(false);
  EXPECT_EQ(build_text(conn), build_text(conn));
}

TEST(ProblemDocument, EmptyProject) {
  db::Connection conn = memory_project();
  SolveOptions o;
  // JSON has no infinity, so an unlimited time is expected as null. Seed, workers and the
  // discouraged weight of 4 are not set here and show the defaults.
  o.time_limit_seconds = std::numeric_limits<double>::infinity();
  o.relative_gap_limit = 0.05;
  o.portfolio = 1;
  EXPECT_EQ(build_text(conn, o),
            "{\"activities\":[],\"grid\":{\"days\":[],\"periods\":[]},\"groups\":[],\"locks\":[],"
            "\"meta\":{\"portfolio\":1,\"relative_gap_limit\":0.05,\"seed\":0,\"time_limit_seconds\":null,"
            "\"workers\":0},\"preferences\":{\"discouraged_weight\":4},\"rooms\":[],\"schema\":3,"
            "\"subjects\":[],\"teachers\":[]}");
}

TEST(ProblemDocument, AFailingReadIsReturnedAndNothingBuilt) {
  db::Connection conn = school_project(false);
  // The setup is complete until this point, so the error can only come from reading the dropped
  // table, and its message has to name that table.
  ASSERT_OK(conn.exec("DROP TABLE teacher"));
  auto doc = problem::build_problem(conn, school_options());
  ASSERT_FALSE(doc.has_value());
  EXPECT_TRUE(doc.error().is(CoreError::Kind::Db));
  EXPECT_NE(doc.error().display().find("teacher"), std::string::npos) << doc.error().display();
}

TEST(ProblemDocument, UnknownGridModeExpandsTheTemplate) {
  db::Connection conn = school_project(false);
  // Written with plain SQL to put a mode other than the two the fixture uses into the row; it is
  // expected to behave like the uniform mode.
  ASSERT_OK(conn.exec("UPDATE project SET grid_mode='weird'"));
  auto doc = must(problem::build_problem(conn, school_options()));
  const json::Array& periods = doc["grid"]["periods"].as_array();
  ASSERT_EQ(periods.size(), 12u);  // three enabled days, four template slots
  // Slot p0 has no start time and so comes before p1, which starts at 480, although its position
  // is 3. The id is the day's length, a colon, the day and the slot.
  EXPECT_EQ(periods[0].find("id")->as_string(), "3:lunp0");
}

TEST(ProblemDocument, SubjectRulesReachActivitiesWithoutRulesOfTheirOwn) {
  db::Connection conn = school_project(false);
  // a2 (subject s2) has no rules of its own; a rule of a teacher that does not
  // exist is never written.
  ASSERT_OK(crud::set_entity_rules(conn, "subject", "s2",
                                   {{"rs2", EntityType::Subject, "s2", RuleKind::AvoidLast, false, 4, std::nullopt}}));
  ASSERT_OK(crud::set_entity_rules(conn, "teacher", "ghost",
                                   {{"rg", EntityType::Teacher, "ghost", RuleKind::AvoidFirst, true, 0, std::nullopt}}));
  auto doc = must(problem::build_problem(conn, school_options()));
  std::map<std::string, std::string> rules_by_activity;
  for (const json::Value& a : doc["activities"].as_array()) {
    const json::Value* rules = a.find("rules");
    // The dash marks an activity without a rules key, which keeps it apart from one with an empty
    // list.
    rules_by_activity[std::string(a.find("id")->as_string())] = rules ? json::to_text(*rules) : "-";
  }
  EXPECT_EQ(rules_by_activity["a2"], "[{\"hard\":false,\"kind\":\"avoid_last\",\"max_per_day\":null,\"weight\":4}]");
  // a3 has no subject, so there is nothing to inherit from.
  EXPECT_EQ(rules_by_activity["a3"], "-");
  // Subject rules are folded into the activities and must not appear a second time on the
  // subjects, even though s1 and s2 both have one in the store.
  for (const json::Value& s : doc["subjects"].as_array()) EXPECT_EQ(s.find("rules"), nullptr);
  size_t teacher_rules = 0;
  for (const json::Value& t : doc["teachers"].as_array()) {
    if (const json::Value* r = t.find("rules")) teacher_rules += r->as_array().size();
  }
  EXPECT_EQ(teacher_rules, 1u);  // t2's own rule only
}

// Enabled days stay in the grid when the template is empty: they carry empty lists instead of
// being dropped, and the overall period list is empty too.
TEST(ProblemDocument, UniformGridWithoutTemplateSlots) {
  db::Connection conn = memory_project();
  ASSERT_OK(crud::upsert_day(conn, {"L", "L", "Lunes", 0, true}));
  ASSERT_OK(crud::upsert_day(conn, {"M", "M", "Martes", 1, true}));
  auto doc = must(problem::build_problem(conn, school_options()));
  EXPECT_EQ(json::to_text(doc["grid"]),
            "{\"days\":[{\"id\":\"L\",\"label\":\"Lunes\",\"periods\":[],\"position\":0,\"timeline\":[]},"
            "{\"id\":\"M\",\"label\":\"Martes\",\"periods\":[],\"position\":1,\"timeline\":[]}],\"periods\":[]}");
}

// Minutes wrap around a day of 1440 in both directions: 1500 leaves 60, giving 01:00, and -30
// becomes 1410, giving 23:30. A plain remainder would stay negative for -30, so the result has to
// be brought back into 0 to 1439.
TEST(ProblemEncodings, MinutesToTime) {
  struct Case {
    std::optional<int64_t> minutes;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {480, "08:00"}, {485, "08:05"}, {1500, "01:00"}, {-30, "23:30"}, {0, "00:00"},
      {1439, "23:59"}, {-1440, "00:00"}, {-1441, "23:59"}, {std::nullopt, std::nullopt},
      // The extremes wrap without overflow.
      {std::numeric_limits<int64_t>::min(), "05:52"}, {std::numeric_limits<int64_t>::max(), "18:07"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(problem::minutes_to_hhmm(c.minutes), c.text) << (c.minutes ? *c.minutes : -1);
  }
}

// A stored -1 means a hard preference and a positive number is a weight. Zero and other negatives
// such as -2 give no value; nullptr marks those cases in the table.
TEST(ProblemEncodings, Preferences) {
  const std::pair<int64_t, const char*> cases[] = {
      {-1, "{\"hard\":true}"}, {7, "{\"weight\":7}"}, {1, "{\"weight\":1}"}, {0, nullptr}, {-2, nullptr}};
  for (const auto& [stored, text] : cases) {
    auto v = problem::preference_json(stored);
    if (text == nullptr) {
      EXPECT_FALSE(v.has_value()) << stored;
    } else {
      ASSERT_TRUE(v.has_value()) << stored;
      EXPECT_EQ(json::to_text(*v), text);
    }
  }
}

// The gap has a floor of 1, so 0 and -5 are both written as 1 while 2 and 4 pass unchanged. Each
// case gets a new project so that no earlier preferences remain.
TEST(ProblemEncodings, SupportSpreadMinimumGap) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "{\"min_gap\":1,\"weight\":3}"}, {-5, "{\"min_gap\":1,\"weight\":3}"},
      {1, "{\"min_gap\":1,\"weight\":3}"}, {2, "{\"min_gap\":2,\"weight\":3}"}, {4, "{\"min_gap\":4,\"weight\":3}"}};
  for (const auto& [gap, text] : cases) {
    db::Connection conn = memory_project();
    PreferenceSet p;
    p.support_spread = 3;
    p.support_min_gap = gap;
    ASSERT_OK(crud::set_preferences(conn, p));
    auto doc = must(problem::build_problem(conn, school_options()));
    EXPECT_EQ(json::to_text(doc["preferences"]["support_spread"]), text) << gap;
  }
}

TEST(ProblemEncodings, PerDayPeriodIdCountsCharacters) {
  EXPECT_EQ(problem::day_slot_period_id("lunes", "p1"), "5:lunesp1");
  // The accented letter takes two bytes in UTF-8, so a byte count would give 4 here instead of 3.
  EXPECT_EQ(problem::day_slot_period_id("Día", "T3"), "3:DíaT3");
  EXPECT_EQ(problem::day_slot_period_id("", "x"), "0:x");
}

TEST(ProblemEncodings, RuleAndPlacement) {
  Rule r{"id", EntityType::Room, "r1", RuleKind::MaxPerDay, true, 0, 2};
  EXPECT_EQ(json::to_text(problem::rule_json(r)), "{\"hard\":true,\"kind\":\"max_per_day\",\"max_per_day\":2,\"weight\":0}");
  // A missing maximum is still written as an explicit null, so the key set does not depend on the
  // rule kind. The rule's id and its entity are left out.
  r.max_per_day.reset();
  r.kind = RuleKind::AvoidFirst;
  EXPECT_EQ(json::to_text(problem::rule_json(r)), "{\"hard\":true,\"kind\":\"avoid_first\",\"max_per_day\":null,\"weight\":0}");
  SessionLock l{"x", "a", "d", "p", std::nullopt};
  EXPECT_EQ(json::to_text(problem::placement_json(l)), "{\"activity\":\"a\",\"day\":\"d\",\"period\":\"p\",\"room\":null}");
}

TEST(ProblemEncodings, EnabledDaysKeepTheirOrder) {
  std::vector<Day> days = {{"a", "", "", 0, true}, {"b", "", "", 1, false}, {"c", "", "", 2, true}};
  auto marked = validation::group_marked_runs(days);
  ASSERT_EQ(marked.size(), 2u);
  // The result holds pointers into the vector passed in, not copies, so it is valid only while
  // that vector lives and is not reallocated.
  EXPECT_EQ(marked[0], &days[0]);
  EXPECT_EQ(marked[1], &days[2]);
  days[0].enabled = days[2].enabled = false;
  EXPECT_TRUE(validation::group_marked_runs(days).empty());
}

}  // namespace
}  // namespace vestrano::testing
