// One table of reading cases for the setup records: array forms at their
// shortest and longest lengths, missing keys against nulls, enumeration texts
// in the wrong case, records inside records, and the messages users see.
#include <gtest/gtest.h>

#include <vector>

#include "core/records/availability.h"
#include "core/records/grid.h"
#include "core/records/planning.h"
#include "core/records/preferences.h"
#include "core/records/resources.h"
#include "core/records/setup.h"
#include "record_io.h"

namespace vestrano {
namespace {

using testing::argument_roundtrip;
using testing::Outcome;
using testing::Roundtrip;
using testing::stored_roundtrip;

// One row: an input, the round trip to send it through and the outcome it must give. The record
// type is held only in the function pointer, so rows for different records fit in one array, and
// so does a std::vector<Rule>, where one bad element fails the whole list. The strings are
// literals, so a row owns nothing.
struct Case {
  const char* what;
  Roundtrip read;
  // A record can be given in two shapes: an object, read by key, or an array, read by position in
  // the order of the record's fields.
  const char* input;
  bool ok;
  // Compared in full for both outcomes, so a row pins the exact wording of a failure. An
  // enumeration of two texts is listed as "expected A or B"; the longer ones are listed as
  // "expected one of" with commas between the texts.
  const char* expected;  // written text when ok, failure message otherwise
};

// Sends the input through the command-argument round trip. Its failure messages carry no position:
// a missing key gives just the words "missing field" and the key, while the same failure through
// stored() goes on to name a line and a column.
template <class T>
Case arg(const char* what, const char* input, bool ok, const char* expected) {
  return {what, &argument_roundtrip<T>, input, ok, expected};
}
// Sends the input through the stored-text round trip, whose failure messages end in a position.
// Columns count from 1: 22 is the closing quote of "Uniform", 37 the closing bracket of the
// seven-element grid array, 45 the closing brace of the grid without template_slots, and 23 the
// stray x after a complete teacher. Editing such an input can move the column, and the expected
// message then has to follow. Spaces, tabs and newlines after the record are accepted.
template <class T>
Case stored(const char* what, const char* input, bool ok, const char* expected) {
  return {what, &stored_roundtrip<T>, input, ok, expected};
}

// Names for the ok column, so a row shows which outcome it expects without a bare true or false
// between its strings.
constexpr bool OK = true;
constexpr bool FAILS = false;

// Expected from three inputs: the object without enabled, the array of four and the array of five.
// The last field may be left off and becomes true, but a null or a 1 in its place is refused.
// Three elements are too few, and the message sets that 3 against all 5 fields, not against the
// minimum of 4. Six elements are too many and get a message of their own.
const char* const kEnabledDay = R"({"id":"lun","code":"MON","label":"Lunes","position":0,"enabled":true})";
// An object with the four required keys and an array of four elements both give this text, with
// null for start_min, end_min and kind. TemplateSlot differs: its array may leave off the kind but
// not the times, so four elements fail and five are the minimum, even if both times are null. The
// reader does not compare the two times, so a start of 600 with an end of -30 is kept as it
// stands.
const char* const kBarePeriod =
    R"({"id":"p1","day_id":"lun","label":"1ª","position":0,"start_min":null,"end_min":null,"kind":null})";
// When the object leaves them out, group_id, subject_id, teacher_id and room_fixed become null and
// position becomes 0. The extra label key in that input is ignored without a message. The array of
// eight stops just before position and gets the same 0. A null position is refused, because the
// default covers a missing value and not a null one.
const char* const kBareActivity =
    R"({"id":"a1","group_id":null,"subject_id":null,"teacher_id":null,"hours_per_week":3,"block_size":1,)"
    R"("room_required":[],"room_fixed":null,"position":0})";
// The first eight fields are required; the last six default to "simple", 4, "hours", null, 0 and
// 1. Eight array elements, or an object with just those eight keys, therefore give this text,
// while seven elements fail. A missing ui_mode becomes "simple" but an explicit null stays null,
// so a reader must keep the two apart. discouraged_weight, support_spread and support_min_gap
// refuse null.
const char* const kDefaultPreferences =
    R"({"avoid_gaps":0,"avoid_gaps_scope":["group","teacher"],"compact_teachers":0,"spread_subjects":0,)"
    R"("spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,"minimize_room_changes":0,)"
    R"("ui_mode":"simple","discouraged_weight":4,"teacher_load_unit":"hours","teacher_max_hours":null,)"
    R"("support_spread":0,"support_min_gap":1})";

// Each row reads its input into a record and, if that works, writes the record out again. Because
// the writer spells out defaulted fields, a short input shows its defaults in the expected text: a
// mark without hard and weight comes out with hard true and weight 0, while a rule without them
// comes out with hard false and weight 0.
TEST(RecordReading, TableOfCases) {
  // Some rules run through many rows. Missing keys are reported one at a time in field order: the
  // day with only label and id lacks code and position, and code is named. Keys match exactly, so
  // "Color" does not set color. An enumeration text may also come as an object with that text as
  // its one key and null as the value. Integer fields refuse a fraction or an exponent, so 3e1
  // fails and is shown as 30.0. They have the i64 range: -9223372036854775808 is read, while
  // 9223372036854775808 is an invalid value, not an invalid type.
  const Case cases[] = {
      // Day: enabled defaults to true, but has no null form.
      arg<Day>("day without enabled", R"({"id":"lun","code":"MON","label":"Lunes","position":0})", OK, kEnabledDay),
      arg<Day>("day with null enabled", R"({"id":"lun","code":"MON","label":"Lunes","position":0,"enabled":null})",
               FAILS, "invalid type: null, expected a boolean"),
      arg<Day>("day with enabled 1", R"({"id":"lun","code":"MON","label":"Lunes","position":0,"enabled":1})", FAILS,
               "invalid type: integer `1`, expected a boolean"),
      arg<Day>("shortest day array", R"(["lun","MON","Lunes",0])", OK, kEnabledDay),
      arg<Day>("longest day array", R"(["lun","MON","Lunes",0,true])", OK, kEnabledDay),
      arg<Day>("day array too short", R"(["lun","MON","Lunes"])", FAILS,
               "invalid length 3, expected struct Day with 5 elements"),
      arg<Day>("day array too long", R"(["lun","MON","Lunes",0,true,1])", FAILS,
               "invalid length 6, expected fewer elements in array"),
      arg<Day>("day missing code and label", R"({"label":"x","id":"lun"})", FAILS, "missing field `code`"),
      arg<Day>("day given as a string", R"("lun")", FAILS, "invalid type: string \"lun\", expected struct Day"),

      // Period and template slot: which trailing elements may be left off.
      arg<Period>("shortest period array", R"(["p1","lun","1ª",0])", OK, kBarePeriod),
      arg<Period>("period object with the required keys", R"({"id":"p1","day_id":"lun","label":"1ª","position":0})", OK,
                  kBarePeriod),
      arg<Period>(
          "longest period array", R"(["p1","lun","1ª",0,540,585,"break"])", OK,
          R"({"id":"p1","day_id":"lun","label":"1ª","position":0,"start_min":540,"end_min":585,"kind":"break"})"),
      arg<Period>("start after end kept", R"(["p1","lun","1ª",0,600,-30])", OK,
                  R"({"id":"p1","day_id":"lun","label":"1ª","position":0,"start_min":600,"end_min":-30,"kind":null})"),
      arg<Period>("start time as a float", R"(["p1","lun","1ª",0,540.0])", FAILS,
                  "invalid type: floating point `540.0`, expected i64"),
      arg<Period>("start time as a text", R"(["p1","lun","1ª",0,"540"])", FAILS,
                  "invalid type: string \"540\", expected i64"),
      arg<TemplateSlot>("template slot array of four", R"(["t1","1ª",0,540])", FAILS,
                        "invalid length 4, expected struct TemplateSlot with 6 elements"),
      arg<TemplateSlot>("shortest template slot array", R"(["t1","1ª",0,540,585])", OK,
                        R"({"id":"t1","label":"1ª","position":0,"start_min":540,"end_min":585,"kind":null})"),
      arg<TemplateSlot>("template slot with null times", R"(["t1","1ª",0,null,null])", OK,
                        R"({"id":"t1","label":"1ª","position":0,"start_min":null,"end_min":null,"kind":null})"),
      arg<TemplateSlot>("kind in the wrong case", R"({"id":"t1","label":"1ª","position":0,"kind":"Break"})", FAILS,
                        "unknown variant `Break`, expected `slot` or `break`"),
      arg<TemplateSlot>("kind as a number", R"({"id":"t1","label":"1ª","position":0,"kind":1})", FAILS,
                        "invalid type: integer `1`, expected string or map"),

      // Resources.
      arg<Teacher>("teacher array of three", R"(["t1","T1",null])", OK,
                   R"({"id":"t1","name":"T1","color":null,"department":null,"max_hours":null})"),
      arg<Teacher>("teacher array of two", R"(["t1","T1"])", FAILS,
                   "invalid length 2, expected struct Teacher with 5 elements"),
      arg<Teacher>("teacher without id nor name", R"({"color":"#000000"})", FAILS, "missing field `id`"),
      arg<Group>("shortest group array", R"(["g1","1ºA"])", OK,
                 R"({"id":"g1","name":"1ºA","size":null,"max_sessions":null})"),
      arg<Group>("group size with a fraction", R"({"id":"g1","name":"G","size":2.5})", FAILS,
                 "invalid type: floating point `2.5`, expected i64"),
      arg<Group>("group size with an exponent", R"({"id":"g1","name":"G","size":3e1})", FAILS,
                 "invalid type: floating point `30.0`, expected i64"),
      arg<Group>("group size above the range", R"({"id":"g1","name":"G","size":9223372036854775808})", FAILS,
                 "invalid value: integer `9223372036854775808`, expected i64"),
      arg<Group>("group size at the bottom of the range", R"({"id":"g1","name":"G","size":-9223372036854775808})", OK,
                 R"({"id":"g1","name":"G","size":-9223372036854775808,"max_sessions":null})"),
      arg<Room>("room without features", R"({"id":"r1","name":"R"})", FAILS, "missing field `features`"),
      arg<Room>("room with null features", R"({"id":"r1","name":"R","features":null})", FAILS,
                "invalid type: null, expected a sequence"),
      arg<Subject>("shortest subject array", R"(["s1","S",[]])", OK,
                   R"({"id":"s1","name":"S","features":[],"color":null})"),
      arg<Subject>("key differing only in case is ignored", R"({"id":"s1","name":"S","features":[],"Color":"#fff"})",
                   OK, R"({"id":"s1","name":"S","features":[],"color":null})"),

      // Activities, supports, locks.
      arg<Activity>("activity without nulls and position",
                    R"({"id":"a1","hours_per_week":3,"block_size":1,)"
                    R"("room_required":[],"label":"x"})",
                    OK, kBareActivity),
      arg<Activity>("activity with null position",
                    R"({"id":"a1","hours_per_week":3,"block_size":1,"room_required":[],"position":null})", FAILS,
                    "invalid type: null, expected i64"),
      arg<Activity>("activity with null room_required",
                    R"({"id":"a1","hours_per_week":3,"block_size":1,"room_required":null})", FAILS,
                    "invalid type: null, expected a sequence"),
      arg<Activity>("activity without room_required", R"({"id":"a1","hours_per_week":3,"block_size":1})", FAILS,
                    "missing field `room_required`"),
      arg<Activity>("room_required holding a number",
                    R"({"id":"a1","hours_per_week":3,"block_size":1,"room_required":[1]})", FAILS,
                    "invalid type: integer `1`, expected a string"),
      arg<Activity>("hours_per_week as a float",
                    R"({"id":"a1","hours_per_week":2.0,"block_size":1,"room_required":[]})", FAILS,
                    "invalid type: floating point `2.0`, expected i64"),
      arg<Activity>("activity array of eight", R"(["a1",null,null,null,3,1,[],null])", OK, kBareActivity),
      arg<Activity>("activity array of ten", R"(["a1",null,null,null,3,1,[],null,0,0])", FAILS,
                    "invalid length 10, expected fewer elements in array"),
      arg<ActivitySupport>("support array of four", R"(["s1","a1","t1",0])", OK,
                           R"({"id":"s1","activity_id":"a1","teacher_id":"t1","hours":0,"position":0})"),
      arg<ActivitySupport>("support with null position",
                           R"({"id":"s1","activity_id":"a1","teacher_id":"t1","hours":1,"position":null})", FAILS,
                           "invalid type: null, expected i64"),
      arg<SessionLock>("lock array of four", R"(["k1","a1","mon","p1"])", FAILS,
                       "invalid length 4, expected struct SessionLock with 5 elements"),
      arg<SessionLock>("lock array of five", R"(["k1","a1","mon","p1",null])", OK,
                       R"({"id":"k1","activity_id":"a1","day_id":"mon","period_id":"p1","room_id":null})"),
      arg<SessionLock>("lock given as a number", "5", FAILS, "invalid type: integer `5`, expected struct SessionLock"),

      // Availability and rules.
      arg<Unavailability>("shortest mark array", R"(["u1","room","r1","mon","p2"])", OK,
                          R"({"id":"u1","resource":"room","resource_id":"r1","day_id":"mon","period_id":"p2",)"
                          R"("hard":true,"weight":0})"),
      arg<Unavailability>("mark array of four", R"(["u1","room","r1","mon"])", FAILS,
                          "invalid length 4, expected struct Unavailability with 7 elements"),
      arg<Unavailability>("subjects have no availability", R"(["u1","subject","s1","mon","p2"])", FAILS,
                          "unknown variant `subject`, expected one of `teacher`, `group`, `room`, `activity`"),
      arg<Unavailability>("null hard",
                          R"({"id":"u1","resource":"room","resource_id":"r1","day_id":"mon",)"
                          R"("period_id":"p2","hard":null})",
                          FAILS, "invalid type: null, expected a boolean"),
      arg<Rule>("rule with only the required keys",
                R"({"id":"r1","entity_type":"teacher","entity_id":"t1","kind":"avoid_first"})", OK,
                R"({"id":"r1","entity_type":"teacher","entity_id":"t1","kind":"avoid_first","hard":false,"weight":0,)"
                R"("max_per_day":null})"),
      arg<Rule>("kind as a one-key object", R"(["r1","room","x",{"avoid_last":null}])", OK,
                R"({"id":"r1","entity_type":"room","entity_id":"x","kind":"avoid_last","hard":false,"weight":0,)"
                R"("max_per_day":null})"),
      arg<Rule>("kind in the wrong case", R"(["r1","room","x","Avoid_first"])", FAILS,
                "unknown variant `Avoid_first`, expected one of `avoid_first`, `avoid_last`, `max_per_day`"),
      arg<Rule>("rule array of three", R"(["r1","room","x"])", FAILS,
                "invalid length 3, expected struct Rule with 7 elements"),

      // Preference set: defaults against nulls.
      arg<PreferenceSet>("first eight values", R"([0,["group","teacher"],0,0,1,0,0,0])", OK, kDefaultPreferences),
      arg<PreferenceSet>("first seven values", R"([0,["group","teacher"],0,0,1,0,0])", FAILS,
                         "invalid length 7, expected struct PreferenceSet with 14 elements"),
      arg<PreferenceSet>("empty object", "{}", FAILS, "missing field `avoid_gaps`"),
      arg<PreferenceSet>("only avoid_gaps", R"({"avoid_gaps":2})", FAILS, "missing field `avoid_gaps_scope`"),
      arg<PreferenceSet>("scope given as a text", R"([0,"group",0,0,1,0,0,0])", FAILS,
                         "invalid type: string \"group\", expected a sequence"),
      arg<PreferenceSet>("null ui_mode is absent", R"([0,[],0,0,1,0,0,0,null])", OK,
                         R"({"avoid_gaps":0,"avoid_gaps_scope":[],"compact_teachers":0,"spread_subjects":0,)"
                         R"("spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,)"
                         R"("minimize_room_changes":0,"ui_mode":null,"discouraged_weight":4,)"
                         R"("teacher_load_unit":"hours","teacher_max_hours":null,"support_spread":0,)"
                         R"("support_min_gap":1})"),
      arg<PreferenceSet>("null discouraged_weight", R"([0,[],0,0,1,0,0,0,"simple",null])", FAILS,
                         "invalid type: null, expected i64"),
      arg<PreferenceSet>("load unit in the wrong case", R"([0,[],0,0,1,0,0,0,"simple",4,"Sessions"])", FAILS,
                         "unknown variant `Sessions`, expected `hours` or `sessions`"),

      // Further cases of the records' own lists of edge cases.
      stored<GridSnapshot>("grid mode in the wrong case",
                           R"({"grid_mode":"Uniform","days":[],"template_slots":[],"periods":[]})", FAILS,
                           "unknown variant `Uniform`, expected `uniform` or `custom` at line 1 column 22"),
      arg<Group>("group size as a whole float", R"({"id":"g1","name":"G","size":30.0})", FAILS,
                 "invalid type: floating point `30.0`, expected i64"),
      arg<Subject>("subject without features", R"({"id":"s1","name":"S"})", FAILS, "missing field `features`"),
      arg<Subject>("subject with null features", R"({"id":"s1","name":"S","features":null})", FAILS,
                   "invalid type: null, expected a sequence"),
      arg<Activity>("hours_per_week above the range",
                    R"({"id":"a1","hours_per_week":9223372036854775808,"block_size":1,"room_required":[]})", FAILS,
                    "invalid value: integer `9223372036854775808`, expected i64"),
      arg<Unavailability>("mark object without hard and weight",
                          R"({"id":"u1","resource":"teacher","resource_id":"t1","day_id":"mon","period_id":"p2"})",
                          OK,
                          R"({"id":"u1","resource":"teacher","resource_id":"t1","day_id":"mon","period_id":"p2",)"
                          R"("hard":true,"weight":0})"),
      arg<Unavailability>("soft mark with a negative weight",
                          R"({"id":"u1","resource":"activity","resource_id":"a1","day_id":"mon","period_id":"p2",)"
                          R"("hard":false,"weight":-1})",
                          OK,
                          R"({"id":"u1","resource":"activity","resource_id":"a1","day_id":"mon","period_id":"p2",)"
                          R"("hard":false,"weight":-1})"),
      arg<Rule>("kind as a one-key object in the object form",
                R"({"id":"r1","entity_type":"group","entity_id":"g1","kind":{"avoid_first":null}})", OK,
                R"({"id":"r1","entity_type":"group","entity_id":"g1","kind":"avoid_first","hard":false,"weight":0,)"
                R"("max_per_day":null})"),
      arg<Rule>("null max_per_day",
                R"({"id":"r1","entity_type":"activity","entity_id":"a1","kind":"max_per_day","hard":false,)"
                R"("weight":4,"max_per_day":null})",
                OK,
                R"({"id":"r1","entity_type":"activity","entity_id":"a1","kind":"max_per_day","hard":false,)"
                R"("weight":4,"max_per_day":null})"),
      arg<std::vector<Rule>>("rules list whose second element lacks kind",
                             R"([{"id":"","entity_type":"teacher","entity_id":"t1","kind":"avoid_last"},)"
                             R"({"id":"","entity_type":"teacher","entity_id":"t1"}])",
                             FAILS, "missing field `kind`"),
      arg<PreferenceSet>("new project's object without its last six members",
                         R"({"avoid_gaps":0,"avoid_gaps_scope":["group","teacher"],"compact_teachers":0,)"
                         R"("spread_subjects":0,"spread_subjects_max_per_day":1,"avoid_first_last":0,)"
                         R"("daily_balance":0,"minimize_room_changes":0})",
                         OK, kDefaultPreferences),
      arg<PreferenceSet>("null support_spread", R"([0,[],0,0,1,0,0,0,"simple",4,"hours",null,null])", FAILS,
                         "invalid type: null, expected i64"),
      arg<PreferenceSet>("null support_min_gap", R"([0,[],0,0,1,0,0,0,"simple",4,"hours",null,0,null])", FAILS,
                         "invalid type: null, expected i64"),

      // Records inside records, in stored texts.
      stored<GridSnapshot>("grid without template_slots", R"({"grid_mode":"custom","days":[],"periods":[]})", FAILS,
                           "missing field `template_slots` at line 1 column 45"),
      stored<GridSnapshot>("grid mode as a one-key object",
                           R"({"grid_mode":{"custom":null},"days":[],"template_slots":[],"periods":[]})", OK,
                           R"({"grid_mode":"custom","grid_range_start":null,"grid_range_end":null,)"
                           R"("grid_snap_min":null,"block_minutes":null,"days":[],"template_slots":[],"periods":[]})"),
      stored<GridSnapshot>("grid array of seven", R"(["uniform",null,null,null,null,[],[]])", FAILS,
                           "invalid length 7, expected struct GridSnapshot with 8 elements at line 1 column 37"),
      stored<GridSnapshot>(
          "day inside a grid given as an array",
          R"({"grid_mode":"uniform","days":[["lun","MON","Lunes",0]],"template_slots":[],"periods":[]})", OK,
          R"({"grid_mode":"uniform","grid_range_start":null,"grid_range_end":null,)"
          R"("grid_snap_min":null,"block_minutes":null,"days":[)"
          R"({"id":"lun","code":"MON","label":"Lunes","position":0,"enabled":true}],)"
          R"("template_slots":[],"periods":[]})"),
      stored<Teacher>("stored text with a repeated key", R"({"id":"a","name":"x","id":"b"})", FAILS,
                      "duplicate field `id` at line 1 column 26"),
      stored<Teacher>("stored text followed by whitespace", "{\"id\":\"a\",\"name\":\"x\"} \n\t", OK,
                      R"({"id":"a","name":"x","color":null,"department":null,"max_hours":null})"),
      stored<Teacher>("stored text followed by another character", R"({"id":"a","name":"x"} x)", FAILS,
                      "trailing characters at line 1 column 23"),
  };
  for (const Case& c : cases) {
    // The input is traced along with the title because titles can repeat: a template slot row and
    // a rule row are both called "kind in the wrong case". The std::string is needed, since two
    // char pointers cannot be added.
    SCOPED_TRACE(std::string(c.what) + ": " + c.input);
    Outcome out = c.read(c.input);
    // Printing the text explains a wrong outcome either way: it is the message of a read that
    // should have worked, or the record written from an input that should have been refused.
    EXPECT_EQ(out.ok, c.ok) << out.text;
    EXPECT_EQ(out.text, c.expected);
  }
}

TEST(RecordReading, ActivityArrayWithOnlyTheIdFails) {
  // The message's count is checked loosely here: the array holds one element,
  // the read stops at the third field (the first without a default).
  Outcome out = argument_roundtrip<Activity>(R"(["a1"])");
  EXPECT_FALSE(out.ok);
  // The 2 is the position, counted from 0, of the field that stopped the read, and not the number
  // of elements given: id takes element 0, group_id is filled in at 1, and subject_id at 2 has no
  // default in the array form. That is separate from being nullable, as the object form does
  // accept an activity without subject_id.
  EXPECT_EQ(out.text, "invalid length 2, expected struct Activity with 9 elements");
}

// These readers are called by name with values built in code, so no JSON text is parsed on the
// way. Each result is tested first, and its value or its error is used after that.
TEST(RecordReading, NamedReadersTakeArgumentValues) {
  // hard and weight are left out, and the record expected below has false and 0 for them. The
  // empty id is accepted as it is.
  auto rule = rule_from_value(json::Value::object(
      {{"id", ""}, {"entity_type", "subject"}, {"entity_id", "s1"}, {"kind", "max_per_day"}, {"max_per_day", 3}}));
  // A failed read ends the test here with the reader's message, so value() is not called on a
  // result that holds an error.
  ASSERT_TRUE(rule) << rule.error().message;
  EXPECT_EQ(rule.value(), (Rule{"", EntityType::Subject, "s1", RuleKind::MaxPerDay, false, 0, 3}));

  // Four elements are the shortest array a day accepts, so the enabled flag checked below comes
  // from its default and not from the input.
  auto day = day_from_value(json::Value(json::Array{"lun", "MON", "Lunes", 0}));
  ASSERT_TRUE(day);
  EXPECT_TRUE(day.value().enabled);

  // A null in place of the whole record is an error and does not stand for the default set,
  // although PreferenceSet{} is a complete set. The message names the struct, where an empty
  // object would be told that avoid_gaps is missing.
  auto prefs = preference_set_from_value(json::Value(nullptr));
  ASSERT_FALSE(prefs);
  EXPECT_EQ(prefs.error().message, "invalid type: null, expected struct PreferenceSet");
}

}  // namespace
}  // namespace vestrano
