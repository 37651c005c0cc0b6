// The reading phase of a problem-document import: shape faults in their
// order, impossible and overlapping times, the grid's storage form, block
// length, visible range, and the one error that lists every broken reference.
#include <gtest/gtest.h>

#include "core/import_problem/read.h"
#include "core/repository/crud/crud.h"
#include "import_fixture.h"

namespace vestrano::testing {
namespace {

using import_problem::read_problem_document;

// Feeds problem documents to read_problem_document and checks either the exact error text or the
// fields of the ReadProblem it returns. Most tests take the small_school document, change the part
// under test and pass it to error_of or read_ok, which turn it into text first, so the JSON reader
// is exercised too. Expected errors follow the phases of the reading: JSON syntax, shape, times,
// and last the references. The connection supplies project settings such as the snap step.
class ReadTest : public ::testing::Test {
 protected:
  // A successful reading gives "<no error>", so tests of accepted documents compare against that
  // text and a failure prints the unexpected message.
  std::string error_of(const std::string& text) { return import_error_text(read_problem_document(conn_, text)); }
  std::string error_of(const json::Value& doc) { return error_of(text_of(doc)); }
  // A refused document is recorded as a failure but does not stop the test: the caller gets an
  // empty ReadProblem. Tests that index into the days or dereference an optional therefore assert
  // on it first.
  import_problem::ReadProblem read_ok(const json::Value& doc) {
    auto r = read_problem_document(conn_, text_of(doc));
    EXPECT_TRUE(r.has_value()) << import_error_text(r);
    return r ? std::move(r).value() : import_problem::ReadProblem{};
  }
  db::Connection conn_ = memory_project();
};

// Several documents hold more than one fault, and the expected text shows which is found first.
// {"schema":4} also lacks a grid, yet the schema is reported; an empty "days" without "periods" is
// reported as missing periods, and "no hay días definidos" appears only once periods and
// activities are both there.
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
  // The text stops after the colon, so the value of "grid" is missing.
  const std::string e = error_of(std::string(R"({"grid": )"));
  // rfind with position 0 tests for a prefix. Only the prefix and the line are fixed here, so the
  // reader may word the rest of its message freely.
  EXPECT_EQ(e.rfind("JSON inválido: ", 0), 0u) << e;
  EXPECT_NE(e.find("line 1"), std::string::npos) << e;
  // Deep nesting is a reader fault, not a crash.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(error_of(deep).rfind("JSON inválido: ", 0), 0u);
}

// Only an integer outside 1 to 3 is refused as a schema. A string, a fraction or exponent form,
// null and a missing key all let the document through, even where the value would equal a whole
// number, as with 2.0.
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
  // Sorted by position 0, 1, 2, 3 the document's P3, P1, REC, P2 becomes P1, P2, REC, P3.
  EXPECT_EQ(read.template_ids, (std::vector<std::string>{"P1", "P2", "REC", "P3"}));
  ASSERT_EQ(read.days.size(), 5u);
  // A day's own list holds the placeable periods only, so REC is in the template and missing here.
  EXPECT_EQ(read.days[0].periods, (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_EQ(read.days[0].label, "Lunes");
  EXPECT_EQ(read.days[4].position, 4);
  EXPECT_FALSE(read.days[0].timeline.has_value());
}

// B and A share position 1 and keep the order in which they were written, which needs a stable
// sort; ordering ties by id would give C, A, B.
TEST_F(ReadTest, EqualPositionsKeepDocumentOrder) {
  json::Value doc = small_school();
  doc["grid"]["periods"] = parse_json(R"([{"id":"B","position":1},{"id":"A","position":1},{"id":"C","position":0}])");
  auto read = read_ok(doc);
  EXPECT_EQ(read.template_ids, (std::vector<std::string>{"C", "B", "A"}));
}

// A grid is uniform only if all its days agree on both the period list and the timeline, order
// included. The second case has the same two periods in another order and is already custom.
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
      // A custom grid has no template, since no single list would describe all its days.
      EXPECT_TRUE(read.template_ids.empty());
    }
  }
  json::Value doc = small_school();
  doc["grid"]["days"] = parse_json(R"([{"id":"MON","periods":["P1"],"timeline":["P3","REC",7,"P1"]}])");
  // With a timeline the template follows its order, not that of the definitions or of "periods",
  // and the 7 is dropped because it is not an id.
  EXPECT_EQ(read_ok(doc).template_ids, (std::vector<std::string>{"P3", "REC", "P1"}));
}

// The length is worked out only when some activity has blocks longer than 1. The lengths here are
// 55, 55 and 20 minutes, whose median is 55, and the project's snap step then decides the
// rounding.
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
  // 55 lies halfway between 50 and 60, and the result is the lower step.
  EXPECT_EQ(read_ok(doc).block_minutes, 50);
  ASSERT_TRUE(crud::set_grid_snap(conn_, 0).has_value());
  EXPECT_EQ(read_ok(doc).block_minutes, 55) << "a step below 1 counts as 1";
  // Without times the median is 60; a custom grid never has a block length.
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1"},{"id":"P2"},{"id":"P3"}])");
  EXPECT_EQ(read_ok(doc).block_minutes, 60);
  // The two days now have different lists, which makes the grid custom; the block size of 3 below
  // would otherwise ask for a length.
  doc["grid"]["days"] = parse_json(R"([{"id":"MON","periods":["P1"]},{"id":"TUE","periods":["P2"]}])");
  doc["activities"] = parse_json(R"([{"id":"x","block_size":3}])");
  EXPECT_FALSE(read_ok(doc).block_minutes.has_value());
}

TEST_F(ReadTest, TimesBeyondTheIntegersAreRefusedNotOverflowed) {
  json::Value doc = small_school();
  // Each side of P1 still fits in 64 bits as minutes: 153722867280912930 × 60 =
  // 9223372036854775800, just under the maximum of 9223372036854775807. The difference between end
  // and start would not fit, so the range check has to come before any subtraction.
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1","start":"-153722867280912930:0","end":"153722867280912930:0"},
      {"id":"P2","start":"08:00","end":"08:45"},{"id":"P3","start":"99999999999999999999:00"}])");
  // A block size above 1 asks for the median length, the step that would subtract these times.
  doc["activities"] = parse_json(R"([{"id":"x","block_size":2}])");
  EXPECT_EQ(error_of(doc),
            "grid.periods[0]: franja 'P1': inicio '-153722867280912930:0' no es una hora del día (00:00 a 24:00)");
  // With P1 now valid, and ending before P2 starts, the reading gets as far as the fault in P3.
  doc["grid"]["periods"].as_array()[0] = parse_json(R"({"id":"P1","start":"07:00","end":"07:30"})");
  // Sides too long for 64 bits still read as a clock time, and are refused.
  EXPECT_EQ(error_of(doc),
            "grid.periods[2]: franja 'P3': inicio '99999999999999999999:00' no es una hora del día (00:00 a 24:00)");
}

// Impossible times in a period definition: the first one met ends the
// reading, naming the entry, the period and the text as written.
TEST_F(ReadTest, ImpossibleTimesEndTheReading) {
  struct Case {
    const char* start;
    const char* end;
    const char* error;
  } cases[] = {
      {"25:00", "08:00", "grid.periods[1]: franja 'P2' (2ª): inicio '25:00' no es una hora del día (00:00 a 24:00)"},
      {"23:30", "24:30", "grid.periods[1]: franja 'P2' (2ª): fin '24:30' no es una hora del día (00:00 a 24:00)"},
      {"09:50", "08:55", "grid.periods[1]: franja 'P2' (2ª): fin '08:55' no es posterior al inicio '09:50'"},
      {"08:55", "08:55", "grid.periods[1]: franja 'P2' (2ª): fin '08:55' no es posterior al inicio '08:55'"},
      {"24:00", "24:00", "grid.periods[1]: franja 'P2' (2ª): fin '24:00' no es posterior al inicio '24:00'"},
      {"7:75", "8:30", "grid.periods[1]: franja 'P2' (2ª): inicio '7:75' no es una hora del día (00:00 a 24:00)"},
      {"-1:30", "8:30", "grid.periods[1]: franja 'P2' (2ª): inicio '-1:30' no es una hora del día (00:00 a 24:00)"},
      {"8:00", "8:-5", "grid.periods[1]: franja 'P2' (2ª): fin '8:-5' no es una hora del día (00:00 a 24:00)"},
      {"24:01", "8:30", "grid.periods[1]: franja 'P2' (2ª): inicio '24:01' no es una hora del día (00:00 a 24:00)"},
  };
  // Only the times of the second period change, so each message names index 1 and the label 2ª.
  // Both times are checked against the day before their order is: 25:00 to 08:00 is reported as an
  // impossible start, not as an end before its start. 24:00 to 24:00 passes the first check, as
  // 24:00 is a valid time, and fails the second.
  for (const Case& c : cases) {
    json::Value doc = small_school();
    doc["grid"]["periods"].as_array()[1]["start"] = json::Value(c.start);
    doc["grid"]["periods"].as_array()[1]["end"] = json::Value(c.end);
    EXPECT_EQ(error_of(doc), c.error) << c.start << " " << c.end;
  }
  // A definition that no day stores is checked too: it would widen the
  // visible range. Without a label the period is named by its id alone.
  json::Value doc = small_school();
  // The school already has four periods, so the added one is index 4.
  doc["grid"]["periods"].as_array().push_back(parse_json(R"({"id":"P9","start":"15:00","end":"25:00"})"));
  EXPECT_EQ(error_of(doc), "grid.periods[4]: franja 'P9': fin '25:00' no es una hora del día (00:00 a 24:00)");
  // A time fault comes after the shape faults.
  doc.as_object().erase("activities");
  // P9 is still wrong at this point; the missing list is reported in its place.
  EXPECT_EQ(error_of(doc), "falta 'activities'");
}

TEST_F(ReadTest, TimesOfTheWholeDayAndUnreadableTimesPass) {
  json::Value doc = small_school();
  // Odd spacing, "8h" and an empty text raise no error. A text that cannot be read as a time
  // counts as no time at all, unlike 25:00, which is read and then refused.
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1","start":"00:00","end":" 8 : 5 "},
      {"id":"P2","start":"8:05","end":"8h"},{"id":"REC","kind":"break","start":"","end":"12:00"},
      {"id":"P3","start":"12:00","end":"24:00"}])");
  auto range = read_ok(doc).grid_range;
  ASSERT_TRUE(range.has_value());
  // The range is in minutes from midnight: 00:00 is 0 and 24:00 is 24 × 60 = 1440.
  EXPECT_EQ(*range, std::make_pair(int64_t{0}, int64_t{1440}));
}

// Two periods stored on one day that share a minute are refused, breaks
// included; the message names both with their times.
TEST_F(ReadTest, OverlappingPeriodsOfADayEndTheReading) {
  // The message puts the period that starts earlier first, whatever the document's order: REC at
  // 09:30 comes before P2 at 09:45 although P2 is defined first. A uniform grid reports the clash
  // once for all days, while a custom one names the day. On TUE, P4 clashes with both P1 and P2,
  // and only the first pair is reported. A period without a label shows its times alone.
  struct Case {
    const char* name;
    const char* periods;
    const char* days;  // null: the five days of the school, sharing one template
    const char* error;
  } cases[] = {
      {"two classes of a uniform grid",
       R"([{"id":"P1","label":"1ª","start":"08:00","end":"09:00"},{"id":"P2","label":"2ª","start":"10:30","end":"11:30"},
           {"id":"REC","kind":"break","start":"10:00","end":"10:30"},{"id":"P3","label":"3ª","start":"11:00","end":"12:00"}])",
       nullptr,
       "grid: franjas 'P2' (2ª, 10:30\u201311:30) y 'P3' (3ª, 11:00\u201312:00) se solapan en todos los días"},
      {"a break over a class",
       R"([{"id":"P1","label":"1ª","start":"08:00","end":"09:00"},{"id":"P2","label":"2ª","start":"09:45","end":"10:45"},
           {"id":"REC","label":"Recreo","kind":"break","start":"09:30","end":"10:00"},{"id":"P3"}])",
       nullptr,
       "grid: franjas 'REC' (Recreo, 09:30\u201310:00) y 'P2' (2ª, 09:45\u201310:45) se solapan en todos los días"},
      {"one day of a custom grid",
       R"([{"id":"P1","label":"1ª","start":"08:00","end":"09:00"},{"id":"P2","start":"09:00","end":"10:00"},
           {"id":"P4","start":"08:30","end":"09:30"}])",
       R"([{"id":"MON","periods":["P1","P2"]},{"id":"TUE","periods":["P1"],"timeline":["P1","P4","P2"]}])",
       "grid.days[1] 'TUE': franjas 'P1' (1ª, 08:00\u201309:00) y 'P4' (08:30\u201309:30) se solapan"},
      {"a period inside another",
       R"([{"id":"P1","start":"08:00","end":"12:00"},{"id":"P2","start":"09:00","end":"10:00"}])", nullptr,
       "grid: franjas 'P1' (08:00\u201312:00) y 'P2' (09:00\u201310:00) se solapan en todos los días"},
  };
  for (const Case& c : cases) {
    json::Value doc = small_school();
    doc["grid"]["periods"] = parse_json(c.periods);
    if (c.days) doc["grid"]["days"] = parse_json(c.days);
    EXPECT_EQ(error_of(doc), c.error) << c.name;
  }
}

TEST_F(ReadTest, PeriodsThatOnlyTouchOrAreNotStoredTogetherPass) {
  // P4 (08:30 to 09:30) shares minutes with both P1 and P2, so it passes only while no day stores
  // it beside them. P5 has no times and P6 has a start but no end; neither forms an interval, so
  // P6 at 08:15 inside P1 is no clash.
  const char* periods = R"([{"id":"P1","start":"08:00","end":"09:00"},{"id":"P2","start":"09:00","end":"10:00"},
      {"id":"P4","start":"08:30","end":"09:30"},{"id":"P5"},{"id":"P6","start":"08:15"}])";
  for (const char* days : {
           // The template is the timeline: P4 is defined but never stored.
           R"([{"id":"MON","timeline":["P1","P2","P5","P6"]},{"id":"TUE","timeline":["P1","P2","P5","P6"]}])",
           // A custom grid: P4 is stored only on a day without P1 and P2.
           R"([{"id":"MON","periods":["P1","P2"]},{"id":"TUE","periods":["P4"]}])",
           // A period named twice is one stored row.
           R"([{"id":"MON","periods":["P1","P1","P2"]},{"id":"TUE","periods":["P4","P4"]}])",
       }) {
    json::Value doc = small_school();
    doc["grid"]["periods"] = parse_json(periods);
    doc["grid"]["days"] = parse_json(days);
    EXPECT_EQ(error_of(doc), "<no error>") << days;
  }
}

TEST_F(ReadTest, VisibleRangeSpansEveryTimeBreaksIncluded) {
  json::Value doc = small_school();
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1","start":"08:00","end":"11:00"},
      {"id":"REC","kind":"break","start":"11:00","end":"11:30"},{"id":"P2","start":"11:30","end":"14:30"},
      {"id":"P3","start":"nope"}])");
  auto range = read_ok(doc).grid_range;
  ASSERT_TRUE(range.has_value());
  // 08:00 is 8 × 60 = 480 and 14:30 is 14 × 60 + 30 = 870. The unreadable start of P3 adds
  // nothing.
  EXPECT_EQ(*range, std::make_pair(int64_t{480}, int64_t{870}));
  // A start without an end does not open a range.
  doc["grid"]["periods"] = parse_json(R"([{"id":"P1","start":"08:00"},{"id":"P2"},{"id":"P3"}])");
  EXPECT_FALSE(read_ok(doc).grid_range.has_value());
}

TEST_F(ReadTest, EveryBrokenReferenceIsListedInOneError) {
  json::Value doc = small_school();
  auto& activities = doc["activities"].as_array();
  activities[0]["teacher"] = json::Value("t9");
  activities[0]["room_fixed"] = json::Value("r9");
  // Five entries give two faults. SAT is reported for its day alone, without a second line for the
  // period; ["MON"] and "x" are not day and period pairs and are passed over; the last entry is
  // valid.
  activities[2]["unavailable"] = parse_json(R"([["SAT","P1"],["MON","REC"],["MON"],"x",["MON","P1"]])");
  doc["teachers"].as_array()[1]["discouraged"] = parse_json(R"([["TUE","P9"]])");
  doc["rooms"].as_array()[0]["unavailable"] = parse_json(R"([["SUN","P1"]])");
  // Locks are stricter than the pairs above: a missing day or period is read as an empty id and
  // reported, as in locks[1]. The third lock has three faults and gets a line for each.
  doc["locks"] = parse_json(R"([{"activity":"a1","day":"MON","period":"P1"},
      {"activity":"a1","day":"MON"},
      {"activity":"zz","period":"P1","room":"r7"}])");
  // Lines come in the order activities, teachers, rooms, locks, and within an entry in a fixed
  // order of fields. Activities and locks carry their index, while teachers and rooms are written
  // as teacher[] and room[] without one.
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
  // The teacher exists in the project but not in the document, and the reference still counts as
  // broken: the document has to stand on its own.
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

// An empty id and a missing key both mean that nothing is referred to. The same holds for the
// lock, which has no activity and an empty room, but it still needs its valid day and period.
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
  // The day stores REC through its timeline, yet a mark needs a placeable period, and a break is
  // not one. Being listed in the timeline is therefore not enough.
  doc["teachers"].as_array()[0]["unavailable"] = parse_json(R"([["MON","REC"]])");
  EXPECT_EQ(error_of(doc),
            "referencias inválidas en el JSON:\n  - teacher[].unavailable: franja 'REC' no colocable en 'MON'");
}

TEST_F(ReadTest, ShapeFaultStopsBeforeReferences) {
  json::Value doc = small_school();
  doc["activities"].as_array()[0]["teacher"] = json::Value("t9");
  // The document now has a broken teacher reference and a day without an id. Only the day is
  // reported, since references are gathered after the shape has passed.
  doc["grid"]["days"].as_array()[2] = json::Value(4);
  EXPECT_EQ(error_of(doc), "grid.days[2] sin id");
}

}  // namespace
}  // namespace vestrano::testing
