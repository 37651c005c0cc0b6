// The reading phase of a problem-document import: shape faults in their
// order, the grid's storage form, block length, visible range, and the one
// error that lists every broken reference.
#include <gtest/gtest.h>

#include "core/import_problem/read.h"
#include "core/repository/crud/crud.h"
#include "import_fixture.h"

namespace vestrano::testing {
namespace {

using import_problem::read_problem_document;

class ReadTest : public ::testing::Test {
 protected:
  std::string error_of(const std::string& text) { return import_error_text(read_problem_document(conn_, text)); }
  std::string error_of(const json::Value& doc) { return error_of(text_of(doc)); }
  import_problem::ReadProblem read_ok(const json::Value& doc) {
    auto r = read_problem_document(conn_, text_of(doc));
    EXPECT_TRUE(r.has_value()) << import_error_text(r);
    return r ? std::move(r).value() : import_problem::ReadProblem{};
  }
  db::Connection conn_ = memory_project();
};

TEST_F(ReadTest, ShapeFaultsAreReportedInTheirOrder) {
  struct Case {
    const char* document;
    const char* error;
  } cases[] = {
      {"[]", "la raíz debe ser un objeto"},
      {"{}", "falta 'grid'"},
      {R"({"grid":3})", "falta 'grid'"},
      {R"({"schema":4})", "schema no soportado: 4 (esperado 1, 2 o 3)"},
      {R"({"schema":-1,"grid":{}})", "schema no soportado: -1 (esperado 1, 2 o 3)"},
      {R"({"schema":0})", "schema no soportado: 0 (esperado 1, 2 o 3)"},
      {R"({"grid":{}})", "falta 'grid.days'"},
      {R"({"grid":{"days":{}}})", "falta 'grid.days'"},
      {R"({"grid":{"days":[]}})", "falta 'grid.periods'"},
      // A period fault comes before any day fault.
      {R"({"grid":{"days":[{"label":"x"}],"periods":[{"label":"sin id"}]}})", "period sin id"},
      {R"({"grid":{"days":[{"id":"MON"}],"periods":[7]}})", "period sin id"},
      {R"({"grid":{"days":[{"id":"MON"},{"id":5}],"periods":[]},"activities":[]})", "grid.days[1] sin id"},
      {R"({"grid":{"days":[],"periods":[{"id":"P1"}]},"activities":[]})", "no hay días definidos"},
      {R"({"grid":{"days":[{"id":"MON"}],"periods":[]}})", "falta 'activities'"},
      {R"({"grid":{"days":[{"id":"MON"}],"periods":[]},"activities":{}})", "falta 'activities'"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(std::string(c.document)), c.error) << c.document;
}

TEST_F(ReadTest, BrokenJsonNamesTheReadersFault) {
  const std::string e = error_of(std::string(R"({"grid": )"));
  EXPECT_EQ(e.rfind("JSON inválido: ", 0), 0u) << e;
  EXPECT_NE(e.find("line 1"), std::string::npos) << e;
  // Deep nesting is a reader fault, not a crash.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(error_of(deep).rfind("JSON inválido: ", 0), 0u);
}

TEST_F(ReadTest, SchemaThatIsNotAnIntegerReadsAsThree) {
  for (const char* schema : {R"("3")", "2.0", "null", "1e0"}) {
    json::Value doc = small_school();
    doc["schema"] = parse_json(schema);
    EXPECT_EQ(error_of(doc), "<no error>") << schema;
  }
  json::Value doc = small_school();
  doc.as_object().erase("schema");
  EXPECT_EQ(error_of(doc), "<no error>");
}

TEST_F(ReadTest, DaysWithoutListsShareTheTemplateOfAllPeriodsByPosition) {
  json::Value doc = small_school();
  // Positions reorder the template; the break stays in it.
  doc["grid"]["periods"] = parse_json(
      R"([{"id":"P3","position":3},{"id":"P1","position":0},{"id":"REC","kind":"break","position":2},{"id":"P2","position":1}])");
  auto read = read_ok(doc);
  EXPECT_TRUE(read.uniform);
  EXPECT_EQ(read.template_ids, (std::vector<std::string>{"P1", "P2", "REC", "P3"}));
  ASSERT_EQ(read.days.size(), 5u);
  EXPECT_EQ(read.days[0].periods, (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(read.days[0].label, "Lunes");
  EXPECT_EQ(read.days[4].position, 4);
  EXPECT_FALSE(read.days[0].timeline.has_value());
}

TEST_F(ReadTest, EqualPositionsKeepDocumentOrder) {
  json::Value doc = small_school();
  doc["grid"]["periods"] = parse_json(R"([{"id":"B","position":1},{"id":"A","position":1},{"id":"C","position":0}])");
  auto read = read_ok(doc);
  EXPECT_EQ(read.template_ids, (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(ReadTest, GridModeFollowsTheDaysLists) {
  struct Case {
    const char* days;
    bool uniform;
  } cases[] = {
      {R"([{"id":"MON","periods":["P1","P2"]},{"id":"TUE","periods":["P1","P2"]}])", true},
      {R"([{"id":"MON","periods":["P1","P2"]},{"id":"TUE","periods":["P2","P1"]}])", false},
      // Equal lists, but one day without the timeline the others have: custom.
      {R"([{"id":"MON","periods":["P1","P2","P3"],"timeline":["P1","P2","REC","P3"]},
          {"id":"TUE","periods":["P1","P2","P3"],"timeline":["P1","P2","REC","P3"]},
          {"id":"WED","periods":["P1","P2","P3"]}])",
       false},
      {R"([{"id":"MON","periods":["P1","P2","P3"],"timeline":["P1","P2","REC","P3"]},
          {"id":"TUE","periods":["P1","P2","P3"],"timeline":["P1","P2","REC","P3"]}])",
       true},
      // A day without "periods" takes the default list, equal to an explicit one.
      {R"([{"id":"MON"},{"id":"TUE","periods":["P1","P2","P3"]}])", true},
  };
  for (const Case& c : cases) {
    json::Value doc = small_school();
    doc["grid"]["days"] = parse_json(c.days);
    auto read = read_ok(doc);
    EXPECT_EQ(read.uniform, c.uniform) << c.days;
    if (!c.uniform) {
      EXPECT_TRUE(read.template_ids.empty());
    }
  }
  json::Value doc = small_school();
  doc["grid"]["days"] = parse_json(R"([{"id":"MON","periods":["P1"],"timeline":["P3","REC",7,"P1"]}])");
  EXPECT_EQ(read_ok(doc).template_ids, (std::vector<std::string>{"P3", "REC", "P1"}));
}

TEST_F(ReadTest, BlockLengthIsTheMedianRoundedToTheSnapStep) {
  json::Value doc = small_school();
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1","start":"08:00","end":"08:55"},
      {"id":"P2","start":"08:55","end":"09:50"},{"id":"REC","kind":"break","start":"09:50","end":"10:10"}])");
  EXPECT_FALSE(read_ok(doc).block_minutes.has_value()) << "all blocks of 1";
  doc["activities"].as_array()[1]["block_size"] = json::Value(2);
  EXPECT_EQ(read_ok(doc).block_minutes, 55) << "no snap step";
  ASSERT_TRUE(crud::set_grid_snap(conn_, 5).has_value());
  EXPECT_EQ(read_ok(doc).block_minutes, 55);
  ASSERT_TRUE(crud::set_grid_snap(conn_, 10).has_value());
  EXPECT_EQ(read_ok(doc).block_minutes, 50);
  ASSERT_TRUE(crud::set_grid_snap(conn_, 0).has_value());
  EXPECT_EQ(read_ok(doc).block_minutes, 55) << "a step below 1 counts as 1";
  // Without times the median is 60; a custom grid never has a block length.
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1"},{"id":"P2"},{"id":"P3"}])");
  EXPECT_EQ(read_ok(doc).block_minutes, 60);
  doc["grid"]["days"] = parse_json(R"([{"id":"MON","periods":["P1"]},{"id":"TUE","periods":["P2"]}])");
  doc["activities"] = parse_json(R"([{"id":"x","block_size":3}])");
  EXPECT_FALSE(read_ok(doc).block_minutes.has_value());
}

TEST_F(ReadTest, BlockLengthSkipsDurationsThatOverflow) {
  json::Value doc = small_school();
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1","start":"-153722867280912930:0","end":"153722867280912930:0"},
      {"id":"P2","start":"08:00","end":"08:45"},{"id":"P3","start":"9:00","end":"8:00"}])");
  doc["activities"] = parse_json(R"([{"id":"x","block_size":2}])");
  EXPECT_EQ(read_ok(doc).block_minutes, 45);
}

TEST_F(ReadTest, VisibleRangeSpansEveryTimeBreaksIncluded) {
  json::Value doc = small_school();
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1","start":"08:00","end":"11:00"},
      {"id":"REC","kind":"break","start":"11:00","end":"11:30"},{"id":"P2","start":"11:30","end":"14:30"},
      {"id":"P3","start":"nope"}])");
  auto range = read_ok(doc).grid_range;
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(*range, std::make_pair(int64_t{480}, int64_t{870}));
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1","start":"08:00"},{"id":"P2"},{"id":"P3"}])");
  EXPECT_FALSE(read_ok(doc).grid_range.has_value());
}

TEST_F(ReadTest, EveryBrokenReferenceIsListedInOneError) {
  json::Value doc = small_school();
  auto& activities = doc["activities"].as_array();
  activities[0]["teacher"] = json::Value("t9");
  activities[0]["room_fixed"] = json::Value("r9");
  activities[2]["unavailable"] = parse_json(R"([["SAT","P1"],["MON","REC"],["MON"],"x",["MON","P1"]])");
  doc["teachers"].as_array()[1]["discouraged"] = parse_json(R"([["TUE","P9"]])");
  doc["rooms"].as_array()[0]["unavailable"] = parse_json(R"([["SUN","P1"]])");
  doc["locks"] = parse_json(R"([{"activity":"a1","day":"MON","period":"P1"},
      {"activity":"a1","day":"MON"},
      {"activity":"zz","period":"P1","room":"r7"}])");
  EXPECT_EQ(error_of(doc),
            "referencias inválidas en el JSON:\n"
            "  - activities[0].teacher: profesor 't9' no existe\n"
            "  - activities[0].room_fixed: aula 'r9' no existe\n"
            "  - activities[2].unavailable: día 'SAT' no existe\n"
            "  - activities[2].unavailable: franja 'REC' no colocable en 'MON'\n"
            "  - teacher[].discouraged: franja 'P9' no colocable en 'TUE'\n"
            "  - room[].unavailable: día 'SUN' no existe\n"
            "  - locks[1]: franja '' no colocable en 'MON'\n"
            "  - locks[2].activity: actividad 'zz' no existe\n"
            "  - locks[2]: día '' no existe\n"
            "  - locks[2].room: aula 'r7' no existe");
}

TEST_F(ReadTest, ReferencesAreCheckedAgainstTheDocumentOnly) {
  ASSERT_TRUE(crud::upsert_teacher(conn_, Teacher{"t9", "En el proyecto", {}, {}, {}}).has_value());
  json::Value doc = small_school();
  doc["activities"].as_array()[0]["teacher"] = json::Value("t9");
  doc["activities"].as_array()[1]["group"] = json::Value("g9");
  doc["activities"].as_array()[1]["subject"] = json::Value("s9");
  EXPECT_EQ(error_of(doc),
            "referencias inválidas en el JSON:\n"
            "  - activities[0].teacher: profesor 't9' no existe\n"
            "  - activities[1].group: grupo 'g9' no existe\n"
            "  - activities[1].subject: asignatura 's9' no existe");
}

TEST_F(ReadTest, EmptyOrMissingReferencesPass) {
  json::Value doc = small_school();
  doc["activities"].as_array()[0]["teacher"] = json::Value("");
  doc["activities"].as_array()[1].as_object().erase("teacher");
  doc["activities"].as_array()[2]["room_fixed"] = json::Value("");
  doc["locks"] = parse_json(R"([{"day":"MON","period":"P1","room":""}])");
  EXPECT_EQ(error_of(doc), "<no error>");
}

TEST_F(ReadTest, ABreakInATimelineIsNotPlaceable) {
  json::Value doc = small_school();
  doc["grid"]["days"] = parse_json(R"([{"id":"MON","timeline":["P1","P2","REC","P3"]}])");
  doc["teachers"].as_array()[0]["unavailable"] = parse_json(R"([["MON","REC"]])");
  EXPECT_EQ(error_of(doc),
            "referencias inválidas en el JSON:\n  - teacher[].unavailable: franja 'REC' no colocable en 'MON'");
}

TEST_F(ReadTest, ShapeFaultStopsBeforeReferences) {
  json::Value doc = small_school();
  doc["activities"].as_array()[0]["teacher"] = json::Value("t9");
  doc["grid"]["days"].as_array()[2] = json::Value(4);
  EXPECT_EQ(error_of(doc), "grid.days[2] sin id");
}

}  // namespace
}  // namespace vestrano::testing
