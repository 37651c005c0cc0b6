// The setup snapshot's stored text: exact layout, byte-stable writing and
// hashing, reading back in any member order, and the failures its callers
// turn into serialisation errors. Also the list-column and free-JSON readers.
#include <gtest/gtest.h>

#include "core/records/project.h"
#include "core/records/setup.h"
#include "core/util/sha256.h"

namespace vestrano {
namespace {

// Tests of the setup snapshot's stored text and of the smaller stored lists and documents.
// kEmptySetup fixes the layout byte for byte: tests compare against it, and the failure and
// whitespace tests derive inputs from it. small_setup() gives the populated counterpart, which
// goes from record to text, back to a record and to text again, and also into the hash. Because
// the hash is taken over the written text, a change of member order or number format would change
// it for an unchanged setup.
const char* const kEmptySetup =
    R"({"grid":{"grid_mode":"uniform","grid_range_start":null,"grid_range_end":null,"grid_snap_min":null,)"
    R"("block_minutes":null,"days":[],"template_slots":[],"periods":[]},"teachers":[],"groups":[],"rooms":[],)"
    R"("subjects":[],"activities":[],"activity_supports":[],"preferences":{"avoid_gaps":0,)"
    R"("avoid_gaps_scope":["group","teacher"],"compact_teachers":0,"spread_subjects":0,)"
    R"("spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,"minimize_room_changes":0,)"
    R"("ui_mode":"simple","discouraged_weight":4,"teacher_load_unit":"hours","teacher_max_hours":null,)"
    R"("support_spread":0,"support_min_gap":1},"unavailabilities":[],"rules":[],"locks":[]})";

// A small school with one of everything, built as the setup reads would give it.
SetupSnapshot small_setup() {
  Project row;
  row.id = "default";
  row.name = "Demo";
  row.grid_mode = GridMode::Custom;
  row.grid_range_start = 480;
  row.grid_range_end = 900;
  row.grid_snap_min = 5;
  row.block_minutes = 55;
  SetupSnapshot s;
  // The grid settings come from the project row and the lists from the other arguments; the row's
  // id and name have no place in the grid. The slot and the period both span 535 - 480 = 55, equal
  // to block_minutes.
  s.grid = grid_snapshot_from_parts(row, {Day{"mié", "WED", "Miércoles", 2, true}},
                                    {TemplateSlot{"t1", "1ª", 0, 480, 535, PeriodKind::Slot}},
                                    {Period{"p1", "mié", "1ª", 0, 480, 535, std::nullopt}});
  s.teachers = {Teacher{"t1", "Ana \"la\" López", "#112233", std::nullopt, 18}};
  s.groups = {Group{"g1", "1ºA", 25, std::nullopt}};
  s.rooms = {Room{"r1", "Lab", {"lab", "pc"}, 20, 30}};
  s.subjects = {Subject{"s1", "Física", {"lab"}, std::nullopt}};
  s.activities = {Activity{"a1", "g1", "s1", "t1", 4, 2, {"lab"}, std::nullopt, 1}};
  s.activity_supports = {ActivitySupport{"as1", "a1", "t2", 1, 0}};
  s.preferences.avoid_gaps = -1;
  s.preferences.teacher_max_hours = 20;
  s.unavailabilities = {Unavailability{"u1", ResourceKind::Teacher, "t1", "mié", "p1", false, 0}};
  s.rules = {Rule{"ru1", EntityType::Group, "g1", RuleKind::MaxPerDay, true, 0, 5}};
  s.locks = {SessionLock{"k1", "a1", "mié", "p1", "r1"}};
  return s;
}

TEST(SetupSnapshot, EmptySetupHasTheExactStoredText) {
  const std::string text = write_setup_snapshot_json(SetupSnapshot{});
  EXPECT_EQ(text, kEmptySetup);
  std::string reply;
  // Writing into a caller's string must give the same bytes as the function that returns one.
  serialize_setup_snapshot(reply, SetupSnapshot{});
  EXPECT_EQ(reply, text);

  auto back = setup_snapshot_from_json(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back.value(), SetupSnapshot{});
}

TEST(SetupSnapshot, PopulatedSetupWritesEveryMemberAndReadsBackUnchanged) {
  const SetupSnapshot s = small_setup();
  const std::string text = write_setup_snapshot_json(s);
  EXPECT_EQ(text.rfind(R"({"grid":{"grid_mode":"custom","grid_range_start":480,)", 0), 0u) << text;
  // The closing bracket straight after max_hours shows that the list holds this one teacher and
  // that max_hours is its last member.
  EXPECT_NE(text.find(R"("teachers":[{"id":"t1","name":"Ana \"la\" López","color":"#112233","department":null,)"
                      R"("max_hours":18}])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("block_minutes":55)"), std::string::npos);
  EXPECT_NE(text.find(R"("locks":[{"id":"k1","activity_id":"a1","day_id":"mié","period_id":"p1","room_id":"r1"}]})"),
            std::string::npos);

  auto back = setup_snapshot_from_json(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(back.value(), s);
  // Writing the record that was read has to give the first text again, so the round trip is
  // checked on bytes as well as on records.
  EXPECT_EQ(write_setup_snapshot_json(back.value()), text);
}

TEST(SetupSnapshot, SameSetupGivesSameBytesAndHash) {
  const std::string first = write_setup_snapshot_json(small_setup());
  const std::string second = write_setup_snapshot_json(small_setup());
  EXPECT_EQ(first, second);
  // The setup is built anew for each call, so the hash depends on content alone. SHA-256 in
  // hexadecimal takes 256 / 4 = 64 characters.
  EXPECT_EQ(setup_snapshot_hash(small_setup()), sha256_hex(first));
  EXPECT_EQ(setup_snapshot_hash(small_setup()).size(), 64u);

  // A change anywhere changes the hash; undoing it restores the original.
  SetupSnapshot edited = small_setup();
  edited.rooms[0].features.push_back("proyector");
  EXPECT_NE(setup_snapshot_hash(edited), setup_snapshot_hash(small_setup()));
  edited.rooms[0].features.pop_back();
  EXPECT_EQ(setup_snapshot_hash(edited), setup_snapshot_hash(small_setup()));
}

TEST(SetupSnapshot, UnknownModeIsCapturedAsUniform) {
  Project row;
  row.grid_mode = std::nullopt;  // the stored text was neither mode
  EXPECT_EQ(grid_snapshot_from_parts(row, {}, {}, {}).grid_mode, GridMode::Uniform);
}

TEST(SetupSnapshot, MembersInAnotherOrderAndUnknownMembersReadTheSame) {
  // The empty setup's members, reversed, with an extra member in the middle.
  const std::string reordered =
      R"({"locks":[],"rules":[],"unavailabilities":[],"x":{"deep":[1,2,{"y":null}]},)"
      R"("preferences":{"avoid_gaps":0,"avoid_gaps_scope":["group","teacher"],"compact_teachers":0,)"
      R"("spread_subjects":0,"spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,)"
      R"("minimize_room_changes":0},"activity_supports":[],"activities":[],"subjects":[],"rooms":[],)"
      R"("groups":[],"teachers":[],"grid":{"periods":[],"template_slots":[],"days":[],"grid_mode":"uniform"}})";
  // Besides the changed order, the input lacks four grid settings and the six preferences from
  // ui_mode on. They take their defaults, which is why the text written back equals kEmptySetup in
  // full.
  auto back = setup_snapshot_from_json(reordered);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(write_setup_snapshot_json(back.value()), kEmptySetup);
}

TEST(SetupSnapshot, ReadFailures) {
  struct Case {
    std::string text;
    std::string message;
  };
  std::string without_locks = kEmptySetup;
  // The 11 characters include the leading comma, so the text stays valid JSON and fails only for
  // the missing member. The 10 characters below cover the rules member alone. Both counts must
  // follow a change to the searched text.
  without_locks.replace(without_locks.find(R"(,"locks":[])"), 11, "");
  std::string null_rules = kEmptySetup;
  null_rules.replace(null_rules.find(R"("rules":[])"), 10, R"("rules":null)");
  const Case cases[] = {
      {"{}", "missing field `grid` at line 1 column 2"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[]", "invalid length 0, expected struct SetupSnapshot with 11 elements at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected struct SetupSnapshot at line 1 column 1"},
      {without_locks, "missing field `locks`"},
      {null_rules, "invalid type: null, expected a sequence"},
      {std::string(kEmptySetup) + "x", "trailing characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = setup_snapshot_from_json(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message.rfind(c.message, 0), 0u) << r.error().message;
    EXPECT_NE(r.error().message.find(" at line 1 column "), std::string::npos) << r.error().message;
  }
  // The same failure as the store and generation code see it.
  auto core = json::read_stored<SetupSnapshot>("{}");
  ASSERT_FALSE(core);
  EXPECT_EQ(core.error().display(), "error de serialización: missing field `grid` at line 1 column 2");
}

TEST(SetupSnapshot, TrailingWhitespaceIsAccepted) {
  auto r = setup_snapshot_from_json(std::string(" \t") + kEmptySetup + " \r\n");
  ASSERT_TRUE(r) << r.error().message;
}

TEST(SetupSnapshot, ArrayFormOfElevenElementsReads) {
  // Elements follow field order: a grid of eight, six empty lists, the preferences, then three
  // more lists, 1 + 6 + 1 + 3 = 11. The preferences stop after eight elements, and the missing
  // tail does not make the read fail.
  const std::string text =
      R"([["uniform",null,null,null,null,[],[],[]],[],[],[],[],[],[],[0,[],0,0,1,0,0,0],[],[],[]])";
  auto r = setup_snapshot_from_json(text);
  ASSERT_TRUE(r) << r.error().message;
  // An empty scope given in the text stays empty and does not turn into the default of group and
  // teacher.
  EXPECT_TRUE(r.value().preferences.avoid_gaps_scope.empty());
}

TEST(StoredTexts, ListColumns) {
  struct Case {
    const char* text;
    bool reads;
    // Left empty in failing rows, because string_list_or_empty is compared with it whether or not
    // the text reads.
    std::vector<std::string> list;
  };
  // Duplicates, empty strings and order are kept. One element of another type fails the whole
  // list, and null does not read as an empty list.
  const Case cases[] = {
      {"[]", true, {}},           {R"(["lab","","lab"])", true, {"lab", "", "lab"}},
      {" [\"a\"] ", true, {"a"}}, {"x", false, {}},
      {R"(["a",1])", false, {}},  {"null", false, {}},
      {"5", false, {}},           {R"(["a"]x)", false, {}},
      // Around the plain form read without the JSON reader: escapes, other
      // bytes, blanks and broken separators still read (or fail) as JSON.
      {R"(["a\"b","c"])", true, {"a\"b", "c"}},
      {R"(["\u0041"])", true, {"A"}},
      {"[\"\xc3\xa9\"]", true, {"\xc3\xa9"}},
      {"[ ]", true, {}},
      {R"([""])", true, {""}},
      {"[\"a\tb\"]", false, {}},
      {R"(["a",])", false, {}},
      {R"([,])", false, {}},
      {R"(["a""b"])", false, {}},
      {R"(["a"]])", false, {}},
      {R"(["a)", false, {}},
      {R"(["a])", false, {}},
      {"[", false, {}},
      {"]", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = string_list_from_json(c.text);
    EXPECT_EQ(static_cast<bool>(r), c.reads);
    if (r) {
      EXPECT_EQ(r.value(), c.list);
    }
    EXPECT_EQ(string_list_or_empty(c.text), c.list);
  }
  EXPECT_EQ(write_string_list_json({"a\"b", "é"}), R"(["a\"b","é"])");
  EXPECT_EQ(write_string_list_json({}), "[]");
}

TEST(StoredTexts, FreeDocuments) {
  auto arr = json_array_from_str(R"([1,"a",{"b":2.0}])");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr.value().size(), 3u);
  EXPECT_FALSE(json_array_from_str(R"({"a":1})"));
  EXPECT_FALSE(json_array_from_str("nope"));

  auto value = json_value_from_str(R"({"b":1,"a":5.0,"b":2})");
  ASSERT_TRUE(value);
  // Keys are written sorted, so a comes before b, and 5.0 keeps its fraction.
  EXPECT_EQ(json::to_text(value.value()), R"({"a":5.0,"b":2})");  // last repeated key wins
  EXPECT_FALSE(json_value_from_str("{\"a\":1} x"));

  // Members written one by one; an object inside is written in key order.
  json::Object inner;
  inner.emplace("b", json::Value(1));
  inner.emplace("a", json::Value(2.5));
  std::string out = "{";
  // The flag marks the first entry, which gets no comma before it; the caller writes the braces.
  // Entries stay in call order, here z before y.
  write_json_map_entry(out, true, "z", json::Value(std::move(inner)));
  write_json_map_entry(out, false, "y", json::Value(nullptr));
  out += "}";
  EXPECT_EQ(out, R"({"z":{"a":2.5,"b":1},"y":null})");
}

}  // namespace
}  // namespace vestrano
