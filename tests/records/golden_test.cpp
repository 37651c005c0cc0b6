// Byte-exact texts of the setup records: each golden text is read (as a stored
// text and as a command argument) and written again, and must come back
// unchanged; a few are also written from records built in code.
#include <gtest/gtest.h>

#include "core/records/availability.h"
#include "core/records/grid.h"
#include "core/records/planning.h"
#include "core/records/preferences.h"
#include "core/records/resources.h"
#include "record_io.h"

namespace vestrano {
namespace {

using testing::argument_roundtrip;
using testing::Outcome;
using testing::Roundtrip;
using testing::stored_roundtrip;

// One row of the table below. The record type is held only in the two function pointers, so rows
// for a day, a rule and a whole grid can share one array and one loop. The texts are string
// literals, so a row owns nothing.
struct Golden {
  const char* what;
  Roundtrip stored;
  Roundtrip argument;
  const char* text;
};

// Picks both round trips for T. The arguments do not reveal T, so each row has to name its record
// type.
template <class T>
Golden golden(const char* what, const char* text) {
  return {what, &stored_roundtrip<T>, &argument_roundtrip<T>, text};
}

// Serves two tests: the table reads it and writes it back, and a default PreferenceSet must write
// it too. Changing a default therefore means changing this text. Key order counts, because whole
// strings are compared.
const char* const kNewPreferences =
    R"({"avoid_gaps":0,"avoid_gaps_scope":["group","teacher"],"compact_teachers":0,"spread_subjects":0,)"
    R"("spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,"minimize_room_changes":0,)"
    R"("ui_mode":"simple","discouraged_weight":4,"teacher_load_unit":"hours","teacher_max_hours":null,)"
    R"("support_spread":0,"support_min_gap":1})";

// The slots touch: t1 ends at 585, where t2 starts. The "ª" stands as a raw character, so a writer
// that turned it into an escape would fail.
const char* const kUniformGrid =
    R"({"grid_mode":"uniform","grid_range_start":480,"grid_range_end":1020,"grid_snap_min":5,"block_minutes":null,)"
    R"("days":[{"id":"lun","code":"MON","label":"Lunes","position":0,"enabled":true}],)"
    R"("template_slots":[{"id":"t1","label":"1ª","position":0,"start_min":540,"end_min":585,"kind":"slot"},)"
    R"({"id":"t2","label":"Descanso","position":1,"start_min":585,"end_min":615,"kind":"break"}],"periods":[]})";

TEST(RecordGolden, TextsReadAndWriteBackUnchanged) {
  // Each text is already in the writer's form: no spaces, a fixed key order, and null spelled out
  // for an absent value. The rows pin what reading must not tidy up: features keeps a repeated
  // "lab" and an empty text, sizes and weights may be negative, and a group_id of "" does not turn
  // into null. In the escapes row the quote, backslash, tab and control character come back
  // escaped, while í and / come back as they are.
  const Golden cases[] = {
      golden<GridSnapshot>("uniform grid", kUniformGrid),
      golden<Period>(
          "period without times",
          R"({"id":"p1","day_id":"lun","label":"1ª","position":0,"start_min":null,"end_min":null,"kind":null})"),
      golden<Day>("disabled day", R"({"id":"sáb","code":"SAT","label":"Sábado","position":5,"enabled":false})"),
      golden<Teacher>("bare teacher", R"({"id":"t1","name":"T1","color":null,"department":null,"max_hours":null})"),
      golden<Room>("laboratory",
                   R"({"id":"r1","name":"Laboratorio","features":["lab"],"capacity":24,"max_sessions":null})"),
      golden<Group>("negative size", R"({"id":"g1","name":"1ºA","size":-4,"max_sessions":30})"),
      golden<Subject>("escapes kept exact",
                      R"({"id":"s1","name":"Q\"u\\í\tm/ica\u0001","features":["lab","lab",""],"color":"#a1b2c3"})"),
      golden<Activity>("bare activity",
                       R"({"id":"a1","group_id":null,"subject_id":null,"teacher_id":null,"hours_per_week":3,)"
                       R"("block_size":1,"room_required":[],"room_fixed":null,"position":0})"),
      golden<Activity>("empty group id stays distinct from absent",
                       R"({"id":"a2","group_id":"","subject_id":"s1","teacher_id":"t1","hours_per_week":-2,)"
                       R"("block_size":0,"room_required":["lab"],"room_fixed":"r1","position":7})"),
      golden<ActivitySupport>("support", R"({"id":"s1","activity_id":"a1","teacher_id":"t2","hours":0,"position":2})"),
      golden<SessionLock>("lock on a uniform cell",
                          R"({"id":"k1","activity_id":"a1","day_id":"mon","period_id":"3:mont3","room_id":null})"),
      golden<Unavailability>("hard mark",
                             R"({"id":"u1","resource":"teacher","resource_id":"t1","day_id":"mon","period_id":"p2",)"
                             R"("hard":true,"weight":0})"),
      golden<Rule>("max per day rule",
                   R"({"id":"r1","entity_type":"activity","entity_id":"a1","kind":"max_per_day","hard":false,)"
                   R"("weight":4,"max_per_day":2})"),
      golden<Rule>("negative weight", R"({"id":"r2","entity_type":"subject","entity_id":"s1","kind":"avoid_last",)"
                                      R"("hard":true,"weight":-1,"max_per_day":null})"),
      golden<PreferenceSet>("new project's preferences", kNewPreferences),
      golden<PreferenceSet>(
          "absent enumerations",
          R"({"avoid_gaps":-1,"avoid_gaps_scope":["teacher","room"],"compact_teachers":2,)"
          R"("spread_subjects":4,"spread_subjects_max_per_day":2,"avoid_first_last":6,)"
          R"("daily_balance":-3,"minimize_room_changes":1,"ui_mode":null,"discouraged_weight":0,)"
          R"("teacher_load_unit":null,"teacher_max_hours":25,"support_spread":2,"support_min_gap":2})"),
  };
  for (const Golden& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome stored = c.stored(c.text);
    // After a failed read, text holds the reader's message, so it is printed. The check does not
    // end the test, so the argument form and the later rows still run.
    EXPECT_TRUE(stored.ok) << stored.text;
    EXPECT_EQ(stored.text, c.text);
    Outcome argument = c.argument(c.text);
    EXPECT_TRUE(argument.ok) << argument.text;
    EXPECT_EQ(argument.text, c.text);
  }
}

TEST(RecordGolden, RecordsBuiltInCodeWriteTheGoldenText) {
  // block_minutes and periods are not set below; the golden text has null and [] for them, so the
  // defaults of GridSnapshot are checked as well.
  GridSnapshot grid;
  grid.grid_mode = GridMode::Uniform;
  grid.grid_range_start = 480;
  grid.grid_range_end = 1020;
  grid.grid_snap_min = 5;
  grid.days = {Day{"lun", "MON", "Lunes", 0, true}};
  grid.template_slots = {TemplateSlot{"t1", "1ª", 0, 540, 585, PeriodKind::Slot},
                         TemplateSlot{"t2", "Descanso", 1, 585, 615, PeriodKind::Break}};
  EXPECT_EQ(write_grid_snapshot_json(grid), kUniformGrid);
  std::string reply;
  // This entry point appends to reply instead of returning a string, so reply has to start empty
  // for the whole texts to match.
  serialize_grid_snapshot(reply, grid);
  EXPECT_EQ(reply, kUniformGrid);

  // A default-constructed preference set is the set a new project starts with.
  std::string prefs;
  serialize_preference_set(prefs, PreferenceSet{});
  EXPECT_EQ(prefs, kNewPreferences);

  std::string room;
  serialize_room(room, Room{"r1", "Laboratorio", {"lab"}, 24, std::nullopt});
  EXPECT_EQ(room, R"({"id":"r1","name":"Laboratorio","features":["lab"],"capacity":24,"max_sessions":null})");
}

// Starting from "[" shows that a writer keeps what the string already holds: one that cleared it
// first would lose the bracket and the first day. The writers add no separator, so commas and
// brackets are the caller's job.
TEST(RecordGolden, WritersAppendToTheText) {
  std::string out = "[";
  serialize_day(out, Day{"a", "A", "A", 0, true});
  out += ",";
  serialize_day(out, Day{"b", "B", "B", 1, false});
  out += "]";
  EXPECT_EQ(out, R"([{"id":"a","code":"A","label":"A","position":0,"enabled":true},)"
                 R"({"id":"b","code":"B","label":"B","position":1,"enabled":false}])");
}

}  // namespace
}  // namespace vestrano
