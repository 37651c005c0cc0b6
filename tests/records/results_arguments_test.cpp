// Replies of relocation, repair, validation and import (members left out when
// absent), and the readers of the argument records: solve options, slot pairs,
// repair placements and the problem header of a built-in example.
#include <gtest/gtest.h>

#include "core/json/text.h"
#include "core/records/arguments.h"
#include "core/records/results.h"
#include "record_io.h"

namespace vestrano {
namespace {

using testing::argument_roundtrip;
using testing::Outcome;
using testing::Roundtrip;

// Exact-text tests for the reply records and the argument readers. The reply tests build a record
// in C++, pass it through written() and compare the bytes, which pins member order and the choice
// between null and a missing member. The argument tests go the other way: a text is read into a
// record, and either its written form or the reader's message is compared with one string.
// SolveOptions and RepairSessionPlacement share that path through arg(), while slot pairs and
// problem headers call their own readers directly.
template <class T>
std::string written(const T& value) {
  return json::encode_text(value);
}

TEST(ResultRecords, RelocateResultInEachShape) {
  RelocateResult blocked;
  // schedule_id is written as null when it has no value, while an absent cascade, repair_sessions
  // or source_schedule_id leaves no trace in the text.
  blocked.report.hard_blockers = {"La sesión está bloqueada"};
  EXPECT_EQ(written(blocked),
            R"({"applied":false,"schedule_id":null,"report":{"hard_blockers":["La sesión está bloqueada"],)"
            R"("soft_warnings":[]}})");

  RelocateResult preview;
  preview.report.soft_warnings = {"Hueco"};
  // The move has a target day and no target period. Inside a move that absence is written as
  // to_period null, unlike the cascade itself, which is left out when absent.
  preview.report.cascade = RepairCascade{2, {CascadeMove{"a1", "Física · 1ºA", "lun", "p1", "mar", std::nullopt}}};
  preview.repair_sessions = std::vector<RepairSessionPlacement>{{"a1", "mar", "p2", std::nullopt, {}}};
  preview.source_schedule_id = "h1";
  EXPECT_EQ(written(preview),
            R"({"applied":false,"schedule_id":null,"report":{"hard_blockers":[],"soft_warnings":["Hueco"],)"
            R"("cascade":{"changes":2,"moves":[{"activity_id":"a1","activity_label":"Física · 1ºA","from_day":"lun",)"
            R"("from_period":"p1","to_day":"mar","to_period":null}]}},"repair_sessions":[{"activity":"a1","day":"mar",)"
            R"("period":"p2","room":null,"supports":[]}],"source_schedule_id":"h1"})");

  RelocateResult committed;
  committed.applied = true;
  committed.schedule_id = "h9";
  EXPECT_EQ(written(committed),
            R"({"applied":true,"schedule_id":"h9","report":{"hard_blockers":[],"soft_warnings":[]}})");
}

TEST(ResultRecords, ValidationIssueCarriesOnlyItsNumbers) {
  // The values after the message are sessions, hours, limit and available, in that order. Here 32
  // sessions stand against 30 available, and the two absent numbers in between leave no member
  // behind.
  ValidationIssue group{"block", "group", "g1", "1ºA", "Demasiadas sesiones", 32, std::nullopt, std::nullopt, 30};
  EXPECT_EQ(written(group), R"({"severity":"block","scope":"group","resource_id":"g1","resource_name":"1ºA",)"
                            R"("message":"Demasiadas sesiones","sessions":32,"available":30})");
  ValidationIssue teacher{"block", "teacher", "t1", "Ana", "m", 25, 22.5, 20.0, std::nullopt};
  EXPECT_EQ(written(teacher), R"({"severity":"block","scope":"teacher","resource_id":"t1","resource_name":"Ana",)"
                              R"("message":"m","sessions":25,"hours":22.5,"limit":20.0})");
  ValidationIssue session;
  session.scope = "session";
  // Zero is a value and not an absence, so sessions 0 is written; the severity "block" in the
  // expected text comes from the record's default.
  session.sessions = 0;
  EXPECT_EQ(written(session), R"({"severity":"block","scope":"session","resource_id":"","resource_name":"",)"
                              R"("message":"","sessions":0})");
}

TEST(ResultRecords, ImportSummaryExampleAndConfig) {
  ImportSummary summary{"problem-json", std::nullopt, ImportCounts{5, 6, 3, 2, 1, 4, 9}, {}};
  EXPECT_EQ(written(summary), R"({"platform":"problem-json","center":null,"counts":{"days":5,"template_slots":6,)"
                              R"("teachers":3,"groups":2,"rooms":1,"subjects":4,"activities":9},"warnings":[]})");
  EXPECT_EQ(written(BuiltinExampleInfo{"ies-1", "IES pequeño"}), R"({"id":"ies-1","name":"IES pequeño"})");
  EXPECT_EQ(written(AppConfig{"https://example.invalid"}), R"({"api_base_url":"https://example.invalid"})");
}

// One row of the table. The reader is held as a std::function, so rows for different record types
// fit in one array.
struct Case {
  const char* what;
  Roundtrip read;
  const char* input;
  bool ok;
  const char* expected;
};

template <class T>
Case arg(const char* what, const char* input, bool ok, const char* expected) {
  return {what, &argument_roundtrip<T>, input, ok, expected};
}

// SolveOptions and ProblemDoc are read only; to compare them as text the test
// writes them with the same field tables.
TEST(ArgumentRecords, TableOfCases) {
  // Both the object row and the shortest array reach this text from 15, 1 and 0: the whole 15
  // becomes 15.0, and the missing portfolio and relative_gap_limit are filled in as 1 and 0.0.
  const char* const kDefaults =
      R"({"time_limit_seconds":15.0,"seed":1,"workers":0,"portfolio":1,"relative_gap_limit":0.0})";
  // Both records take arrays of three to five elements. Two elements give a message naming the
  // struct and its full size of 5, six give "expected fewer elements". The seed refuses 7.0 as
  // well as 7.5, and when seed and workers are both missing, seed is the one reported. Unknown
  // members such as x are ignored. A missing supports becomes an empty list, yet an explicit null
  // fails.
  const Case cases[] = {
      arg<SolveOptions>("three required keys", R"({"time_limit_seconds":15,"seed":1,"workers":0})", true, kDefaults),
      arg<SolveOptions>("shortest array", "[15,1,0]", true, kDefaults),
      arg<SolveOptions>("longest array", "[30.5,1,4,3,0.01]", true,
                        R"({"time_limit_seconds":30.5,"seed":1,"workers":4,"portfolio":3,"relative_gap_limit":0.01})"),
      arg<SolveOptions>("array of six", "[15,1,0,1,0,9]", false, "invalid length 6, expected fewer elements in array"),
      arg<SolveOptions>("array of two", "[15,1]", false,
                        "invalid length 2, expected struct SolveOptions with 5 elements"),
      arg<SolveOptions>("seed with a fraction", R"({"time_limit_seconds":15,"seed":7.5,"workers":0})", false,
                        "invalid type: floating point `7.5`, expected i64"),
      arg<SolveOptions>("whole seed written as a float", R"({"time_limit_seconds":15,"seed":7.0,"workers":0})", false,
                        "invalid type: floating point `7.0`, expected i64"),
      arg<SolveOptions>("without seed", R"({"time_limit_seconds":15,"workers":0})", false, "missing field `seed`"),
      arg<SolveOptions>("without seed and workers", R"({"time_limit_seconds":15,"extra":true})", false,
                        "missing field `seed`"),
      arg<RepairSessionPlacement>("placement without supports", R"({"activity":"a","day":"d","period":"p","x":1})",
                                  true, R"({"activity":"a","day":"d","period":"p","room":null,"supports":[]})"),
      arg<RepairSessionPlacement>("placement with null supports",
                                  R"({"activity":"a","day":"d","period":"p","supports":null})", false,
                                  "invalid type: null, expected a sequence"),
      arg<RepairSessionPlacement>("shortest placement array", R"(["a","d","p"])", true,
                                  R"({"activity":"a","day":"d","period":"p","room":null,"supports":[]})"),
      arg<RepairSessionPlacement>("longest placement array", R"(["a","d","p","r",["t1"]])", true,
                                  R"({"activity":"a","day":"d","period":"p","room":"r","supports":["t1"]})"),
      arg<RepairSessionPlacement>("placement array of two", R"(["a","d"])", false,
                                  "invalid length 2, expected struct RepairSessionPlacement with 5 elements"),
      arg<RepairSessionPlacement>("placement array of six", R"(["a","d","p",null,[],1])", false,
                                  "invalid length 6, expected fewer elements in array"),
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.input);
    Outcome out = c.read(c.input);
    EXPECT_EQ(out.ok, c.ok) << out.text;
    EXPECT_EQ(out.text, c.expected);
  }
}

TEST(ArgumentRecords, SlotPairs) {
  struct PairCase {
    const char* input;
    bool ok;
    const char* expected;  // "day|period" or the message
  };
  const PairCase cases[] = {
      {R"(["lun","p1"])", true, "lun|p1"},
      {R"(["lun"])", false, "invalid length 1, expected an array of length 2"},
      {R"([])", false, "invalid length 0, expected an array of length 2"},
      {R"(["lun","p1","x"])", false, "invalid length 3, expected fewer elements in array"},
      {R"(["lun",2])", false, "invalid type: integer `2`, expected a string"},
      {R"({"day":"lun"})", false, "invalid type: map, expected an array of length 2"},
      {R"("lun")", false, "invalid type: string \"lun\", expected an array of length 2"},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.input);
    // value() is taken without a check, so each input has to be well-formed JSON; the failures
    // under test are those of shape and type.
    auto r = slot_pair_from_value(json::parse(c.input).value());
    // Stops the test on a mismatch, because expected holds a pair on one branch and a message on
    // the other.
    ASSERT_EQ(static_cast<bool>(r), c.ok);
    if (r) {
      EXPECT_EQ(r.value().day_id + "|" + r.value().period_id, c.expected);
    } else {
      EXPECT_EQ(r.error().message, c.expected);
    }
  }
  auto list = slot_pairs_from_value(json::parse(R"([["lun","p1"],["mar","p2"]])").value());
  ASSERT_TRUE(list);
  EXPECT_EQ(list.value(), (std::vector<SlotPair>{{"lun", "p1"}, {"mar", "p2"}}));
  auto not_a_list = slot_pairs_from_value(json::Value(nullptr));
  ASSERT_FALSE(not_a_list);
  EXPECT_EQ(not_a_list.error().message, "invalid type: null, expected a sequence");
  auto bad_element = slot_pairs_from_value(json::parse(R"([["lun","p1"],["mar"]])").value());
  // The second pair has one element, and one bad pair fails the whole list.
  ASSERT_FALSE(bad_element);
}

TEST(ArgumentRecords, ProblemHeaderOfAnExample) {
  // The space after the last brace is accepted, and schema, teachers and the other meta members do
  // not hinder reading the name.
  auto named = problem_doc_from_str(
      R"({"schema":3,"meta":{"time_limit":30,"name":"IES Demo","extra":[1,2]},"teachers":[{"id":"t"}]} )");
  ASSERT_TRUE(named) << named.error().message;
  EXPECT_EQ(named.value().meta.name, "IES Demo");

  // In turn: no meta, meta without a name, a name that is a number, text after the closing brace,
  // and no JSON at all. Only the failure is checked, not the wording.
  for (const char* bad :
       {R"({"schema":3})", R"({"meta":{}})", R"({"meta":{"name":5}})", R"({"meta":{"name":"x"}}x)", "not json"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(problem_doc_from_str(bad));
  }
}

}  // namespace
}  // namespace vestrano
