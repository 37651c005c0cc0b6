// Tests of the stand-in solver's search: every returned timetable is checked
// against the hard rules by a checker written here from the problem document
// alone; portfolios must differ, overloads must be diagnosed by name, repairs
// must respect their change cap, locks and frozen activities.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/engine_records.h"
#include "core/json/text.h"
#include "engine/solver/solver.h"
#include "tests/checker/hard_rules.h"

namespace {

using vestrano::json::Array;
using vestrano::json::Value;

// ---------------------------------------------------------------- building problems

Value cell(const std::string& d, const std::string& p) { return Value(Array{Value(d), Value(p)}); }

Value strings(std::initializer_list<const char*> xs) {
  Value a = Value::array();
  for (const char* x : xs) a.push_back(x);
  return a;
}

// Builds a problem document step by step in `doc`. The methods that add an entity or an activity
// return a reference to the new element so that a test can set further fields on it. Use that
// reference before adding to the same list again, because growing the list may move its elements.
struct Builder {
  Value doc = Value::object();
  std::vector<std::string> day_ids;
  int periods = 0;

  Builder(int ndays, int nperiods) : periods(nperiods) {
    static const char* names[] = {"Lunes", "Martes", "Miércoles", "Jueves", "Viernes"};
    Value days = Value::array(), pers = Value::array();
    for (int d = 0; d < ndays; ++d) {
      std::string id = "d" + std::to_string(d);
      day_ids.push_back(id);
      Value list = Value::array();
      for (int k = 0; k < nperiods; ++k) {
        std::string pid = id + "p" + std::to_string(k);
        list.push_back(pid);
        // Period ids join the day and the index, so the third period of the second day is "d1p2";
        // pid() builds the same text and the two must stay in step. The bytes after the number are
        // UTF-8 for the ordinal sign, giving labels such as "1ª".
        pers.push_back(Value::object({{"id", pid}, {"label", std::to_string(k + 1) + "\xC2\xAA"}, {"kind", "slot"},
                                      {"position", k}, {"start", nullptr}, {"end", nullptr}}));
      }
      // Every period made here is a teaching slot, so the timeline is the same list as the
      // periods. The day names repeat after five days.
      days.push_back(Value::object({{"id", id}, {"label", names[d % 5]}, {"periods", list}, {"position", d},
                                    {"timeline", list}}));
    }
    doc["schema"] = 3;
    doc["grid"] = Value::object({{"days", days}, {"periods", pers}});
    for (const char* k : {"teachers", "groups", "rooms", "subjects", "activities", "locks"}) doc[k] = Value::array();
    doc["preferences"] = Value::object({{"discouraged_weight", 4}});
    // The defaults are one timetable, two seconds, seed 1 and one worker. A later call to meta()
    // replaces the whole object, so a test that wants other values has to pass all of them again.
    meta(1, 2.0, 1);
  }
  std::string pid(int d, int k) const { return day_ids[d] + "p" + std::to_string(k); }
  void meta(int portfolio, double seconds, int64_t seed, int workers = 1) {
    doc["meta"] = Value::object({{"portfolio", portfolio}, {"relative_gap_limit", 0.0}, {"seed", seed},
                                 {"time_limit_seconds", seconds}, {"workers", workers}});
  }
  Value& entity(const char* list, const std::string& id, const std::string& name) {
    // Both cell lists start empty but present, so a test can assign to them directly. Optional
    // fields such as "rules" are left out until a test sets them.
    doc[list].push_back(Value::object({{"id", id}, {"name", name}, {"unavailable", Value::array()},
                                       {"discouraged", Value::array()}}));
    return doc[list].as_array().back();
  }
  Value& teacher(const std::string& id, const std::string& name) { return entity("teachers", id, name); }
  Value& group(const std::string& id, const std::string& name) { return entity("groups", id, name); }
  Value& room(const std::string& id, const std::string& name, Value features = Value::array()) {
    Value& r = entity("rooms", id, name);
    r["features"] = std::move(features);
    return r;
  }
  Value& activity(const std::string& id, const std::string& teacher, const std::string& group, int hours,
                  int block = 1) {
    // An activity starts with no subject, no fixed room and no required features. Teacher and
    // group are taken as text, so a case that wants none has to overwrite the field with null
    // afterwards; an empty string is not the same value.
    doc["activities"].push_back(Value::object({{"id", id}, {"teacher", teacher}, {"group", group},
                                               {"subject", nullptr}, {"hours_per_week", hours},
                                               {"block_size", block}, {"room_fixed", nullptr},
                                               {"room_required", Value::array()}, {"unavailable", Value::array()},
                                               {"discouraged", Value::array()}}));
    return doc["activities"].as_array().back();
  }
  void lock(const std::string& act, int d, int k, Value room = nullptr) {
    // A lock holds one session of the activity at one cell. A null room fixes the cell but leaves
    // the room to the solver. A block of two can be locked whole with two calls, or by one of its
    // hours only.
    doc["locks"].push_back(
        Value::object({{"activity", act}, {"day", day_ids[d]}, {"period", pid(d, k)}, {"room", std::move(room)}}));
  }
  Value request(const char* op = "solve") const {
    // The request carries a copy of the document as it is now, so later changes to the builder do
    // not reach it. The id is built from the operation, and the tests expect it back as "t-solve".
    return Value::object({{"id", std::string("t-") + op}, {"op", op}, {"problem", doc}});
  }
};

Value rule(const char* kind, bool hard, Value max = nullptr) {
  return Value::object({{"hard", hard}, {"kind", kind}, {"max_per_day", std::move(max)}, {"weight", 2}});
}

// A school in miniature with blocks, supports, rooms with features, hard and
// soft unavailability, rules, a lock and every soft preference switched on.
Builder small_school() {
  // Three days of five periods give 15 cells. 1º A needs 4 + 4 + 3 = 11 hours and loses its three
  // last periods to a hard rule, so it fills 11 of 12 cells. 1º B needs 10 of 14 and 2º A needs 9
  // of 15. Check these sums before adding hours or closing cells, or the tests that expect a
  // timetable will fail.
  Builder b(3, 5);
  b.teacher("t1", "Ana Gil");
  b.teacher("t2", "Luis Mora")["unavailable"] = Value(Array{cell("d0", b.pid(0, 0)), cell("d0", b.pid(0, 1))});
  b.teacher("t3", "Eva Sanz")["rules"] = Value(Array{rule("max_per_day", true, 3)});
  b.teacher("t4", "Pablo Ruiz")["discouraged"] = Value(Array{cell("d1", b.pid(1, 4))});
  b.group("g1", "1º A")["rules"] = Value(Array{rule("avoid_last", true)});
  b.group("g2", "1º B")["unavailable"] = Value(Array{cell("d2", b.pid(2, 4))});
  b.group("g3", "2º A");
  b.room("r1", "Aula 1");
  b.room("r2", "Aula 2");
  b.room("lab", "Laboratorio", strings({"lab"}));
  b.activity("a1", "t1", "g1", 4);
  b.activity("a2", "t2", "g1", 4, 2);
  b.activity("a3", "t3", "g1", 3)["room_required"] = strings({"lab"});
  b.activity("a4", "t1", "g2", 3);
  Value& a5 = b.activity("a5", "t4", "g2", 4);
  // Eva Sanz supports two of the four hours of a5. With her own 3 + 2 hours that makes 7, within
  // the 9 that her hard maximum of three a day allows over three days.
  a5["supports"] = Value(Array{Value::object({{"hours", 2}, {"teacher", "t3"}})});
  b.activity("a6", "t2", "g2", 3)["room_fixed"] = "r2";
  b.activity("a7", "t3", "g3", 2)["rules"] = Value(Array{rule("avoid_first", true)});
  b.activity("a8", "t4", "g3", 4, 2);
  Value& a9 = b.activity("a9", "t1", "g3", 3);
  a9["unavailable"] = Value(Array{cell("d1", b.pid(1, 2))});
  a9["discouraged"] = Value(Array{cell("d2", b.pid(2, 0))});
  b.lock("a1", 0, 2, "r1");
  b.doc["preferences"] = Value::object({{"avoid_gaps", Value::object({{"scope", strings({"group", "teacher"})},
                                                                      {"weight", 4}})},
                                        {"avoid_first_last", Value::object({{"weight", 2}})},
                                        {"compact_teachers", Value::object({{"weight", 2}})},
                                        {"daily_balance", Value::object({{"weight", 2}})},
                                        {"discouraged_weight", 4},
                                        {"minimize_room_changes", Value::object({{"weight", 2}})},
                                        {"spread_subjects", Value::object({{"max_per_day", 2}, {"weight", 4}})},
                                        {"support_spread", Value::object({{"min_gap", 1}, {"weight", 2}})}});
  return b;
}

// ---------------------------------------------------------------- the checker

const Array& arr(const Value& v, const char* k) {
  // Static, because the function returns a reference and the empty list has to outlive the call. A
  // missing key and a value of another type both read as an empty list.
  static const Array empty;
  const Value* x = v.find(k);
  return x != nullptr && x->is_array() ? x->as_array() : empty;
}
std::string str(const Value& v, const char* k) {
  // Missing, null and non-text values all come back as an empty string. The tests rely on this to
  // treat a null room as no room and to compare two sessions without rooms as equal.
  const Value* x = v.find(k);
  return x != nullptr && x->is_string() ? std::string(x->as_string()) : std::string();
}

using vestrano::checker::hard_breaches;

// Share of sessions of b not matched by a session of a (same activity and cell).
double difference(const Value& a, const Value& b) {
  // Counts instead of a set, so repeated entries are matched one for one. If a has A at p0 and p1
  // and b has A at p0 and p2, one session matches and the result is 1 - 1/2 = 0.5. Rooms are
  // ignored. The second list must not be empty, since its size is the divisor.
  std::map<std::string, int> have;
  for (const Value& s : a.as_array()) ++have[str(s, "activity") + "|" + str(s, "period")];
  int same = 0;
  for (const Value& s : b.as_array())
    if (have[str(s, "activity") + "|" + str(s, "period")]-- > 0) ++same;
  return 1.0 - static_cast<double>(same) / static_cast<double>(b.as_array().size());
}

struct Solved {
  Value reply;
  std::vector<Value> progress;
};

// Runs the solver to its end on the calling thread and keeps a copy of each message it reports on
// the way. The stop flag is never raised here, so the run ends by the solver's own decision or by
// its time limit. Tests about stopping call solve_request themselves.
Solved solve(const Value& request) {
  Solved run;
  std::atomic<bool> stop{false};
  run.reply = vestrano::engine::solve_request(request, [&](const Value& m) { run.progress.push_back(m); }, stop);
  return run;
}

// ---------------------------------------------------------------- solve

TEST(SolverSolve, PortfolioTimetablesKeepEveryHardRuleAndDiffer) {
  Builder b = small_school();
  b.meta(3, 2.0, 7);
  Solved run = solve(b.request());
  const Value& reply = run.reply;
  ASSERT_EQ(str(reply, "kind"), "result") << vestrano::json::to_text(reply);
  EXPECT_EQ(str(reply, "id"), "t-solve");
  ASSERT_TRUE(str(reply, "status") == "FEASIBLE" || str(reply, "status") == "OPTIMAL") << vestrano::json::to_text(reply);
  EXPECT_TRUE(reply.find("schema")->is_int());
  // One progress message is expected for each timetable of the portfolio. The loop below also
  // requires their indexes to be 0, 1 and 2 in the order of arrival.
  ASSERT_EQ(run.progress.size(), 3u);
  for (size_t i = 0; i < run.progress.size(); ++i) {
    const Value& m = run.progress[i];
    EXPECT_EQ(str(m, "kind"), "progress");
    EXPECT_EQ(str(m, "id"), "t-solve");
    const Value& sol = *m.find("solution");
    EXPECT_EQ(sol.find("index")->as_int(), static_cast<int64_t>(i));
    EXPECT_EQ(hard_breaches(b.doc, *sol.find("sessions")), std::vector<std::string>{}) << "timetable " << i;
    // The quality map names the preferences that are on.
    for (const char* k : {"avoid_gaps", "avoid_first_last", "compact_teachers", "daily_balance",
                          "minimize_room_changes", "spread_subjects", "support_spread"})
      EXPECT_NE(sol.find("quality")->find(k), nullptr) << k;
  }
  // Each pair is compared once, the earlier against the later. The school has 30 sessions, one per
  // hour, so a pair sharing 25 gives about 0.17 and fails, while one sharing 23 gives about 0.23
  // and passes. Timetables that differ only in rooms count as equal.
  for (size_t i = 0; i < run.progress.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      EXPECT_GE(difference(*run.progress[j].find("solution")->find("sessions"),
                           *run.progress[i].find("solution")->find("sessions")),
                0.2)
          << "timetables " << j << " and " << i;
  // The final answer lists the same timetables, best first, and reports the best.
  ASSERT_EQ(arr(reply, "solutions").size(), 3u);
  // The top level of the reply repeats the first listed solution, so both its sessions and its
  // objective value have to agree with that entry.
  EXPECT_EQ(*reply.find("sessions"), *arr(reply, "solutions")[0].find("sessions"));
  EXPECT_EQ(reply.find("objective_value")->as_number(), arr(reply, "solutions")[0].find("objective_value")->as_number());
  EXPECT_EQ(hard_breaches(b.doc, *reply.find("sessions")), std::vector<std::string>{});
}

// Variants that each stress one hard rule; every answer must respect them all.
struct Variant {
  // Each change runs on a fresh small school before it is solved, so a variant only states what it
  // adds or replaces. The name becomes part of the test's name and must therefore be unique.
  const char* name;
  void (*change)(Builder&);
};

const Variant kVariants[] = {
    {"plain", [](Builder&) {}},
    {"two workers", [](Builder& b) { b.meta(2, 2.0, 3, 2); }},
    {"hard first and last periods",
     [](Builder& b) {
       // Three middle periods a day leave nine cells a group.
       b.doc["preferences"]["avoid_first_last"] = Value::object({{"hard", true}});
       // The reduced hours make each group need eight of its nine cells: 2 + 4 + 2 for 1º A, 3 + 2
       // + 3 for 1º B and 2 + 4 + 2 for 2º A. a5 goes down to the two hours that its support
       // covers, and no further.
       for (auto [id, hours] : {std::pair{"a1", 2}, {"a3", 2}, {"a5", 2}, {"a9", 2}})
         for (Value& a : b.doc["activities"].as_array())
           if (a["id"] == Value(id)) a["hours_per_week"] = hours;
     }},
    {"hard gaps and spread",
     [](Builder& b) {
       b.doc["preferences"]["avoid_gaps"] = Value::object({{"hard", true}, {"scope", strings({"group"})}});
       b.doc["preferences"]["spread_subjects"] = Value::object({{"hard", true}, {"max_per_day", 2}});
     }},
    {"tight teacher with daily maximum",
     [](Builder& b) {
       // Six sessions, at most two a day: exactly two every day.
       b.teacher("t5", "Rosa Vidal")["rules"] = Value(Array{rule("max_per_day", true, 2)});
       b.activity("a10", "t5", "g3", 3);
       b.activity("a11", "t5", "g2", 3);
     }},
    {"locks with rooms and blocks",
     [](Builder& b) {
       // These two locks pin one whole block of a2 with its room. The lock on a8 below pins a
       // single hour, the fourth of the last day, so the solver still chooses whether that block
       // covers the third and fourth hour or the fourth and fifth.
       b.lock("a2", 1, 0, "r2");
       b.lock("a2", 1, 1, "r2");
       b.lock("a8", 2, 3);
     }},
};

// GoogleTest finds this by argument type and uses it to print the parameter in messages; without
// it a plain struct is shown as raw bytes.
void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

class SolverVariants : public ::testing::TestWithParam<Variant> {};

TEST_P(SolverVariants, EveryTimetableRespectsTheHardRules) {
  Builder b = small_school();
  GetParam().change(b);
  Solved run = solve(b.request());
  // The check is for a refusal and not for one particular success, since a variant may end as
  // feasible or as optimal. The next assertion makes sure that the loop has at least one timetable
  // to check.
  ASSERT_NE(str(run.reply, "status"), "INFEASIBLE") << vestrano::json::to_text(run.reply);
  ASSERT_FALSE(run.progress.empty());
  for (const Value& m : run.progress)
    EXPECT_EQ(hard_breaches(b.doc, *m.find("solution")->find("sessions")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, SolverVariants, ::testing::ValuesIn(kVariants),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "two workers" becomes "two_workers". These names hold no
                           // other punctuation; a new one that does needs the wider replacement
                           // used for the limit cases.
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

TEST(SolverSolve, SameSeedGivesTheSameTimetables) {
  Builder b = small_school();
  // A roomy limit: the search ends on its own long before, so the clock
  // never cuts it short (which would make the answer depend on the machine).
  b.meta(2, 10.0, 11, 2);
  Solved one = solve(b.request());
  Solved two = solve(b.request());
  // The sizes are compared first because the loop reads the second run by the indexes of the
  // first. Two workers are used, so the result must not depend on how their threads interleave.
  ASSERT_EQ(one.progress.size(), two.progress.size());
  for (size_t i = 0; i < one.progress.size(); ++i)
    EXPECT_EQ(*one.progress[i].find("solution")->find("sessions"), *two.progress[i].find("solution")->find("sessions"));
}

// With no activities there is nothing to place. The answer still has to carry a sessions list,
// empty and not missing, because the test reads it without a null check.
TEST(SolverSolve, EmptyProblemIsOptimalAtOnce) {
  Builder b(2, 3);
  Solved run = solve(b.request());
  EXPECT_EQ(str(run.reply, "status"), "OPTIMAL");
  EXPECT_TRUE(run.reply.find("sessions")->as_array().empty());
}

// Overloads that no timetable can carry: the answer is INFEASIBLE at once and
// its diagnosis names who is overloaded and offers to open their availability.
struct Overload {
  const char* name;
  void (*change)(Builder&);
  // What the diagnosis must show: `who` is the name looked for in a conflict message, while
  // `resource` and `id` must both match the action of one suggestion.
  const char* who;
  const char* resource;
  const char* id;
};

const Overload kOverloads[] = {
    {"teacher", [](Builder& b) {
       // Two closed cells leave 13 of 15, and 7 + 7 = 14 hours are asked for. Splitting them over
       // two groups keeps each group at 7, so the teacher is the only one overloaded.
       b.teacher("tx", "Marta Ruiz")["unavailable"] = Value(Array{cell("d0", b.pid(0, 0)), cell("d0", b.pid(0, 1))});
       b.group("gx", "3º C");
       b.group("gy", "3º D");
       b.activity("ax", "tx", "gx", 7);
       b.activity("ay", "tx", "gy", 7);
     }, "Marta Ruiz", "teacher", "tx"},
    {"teacher through supports", [](Builder& b) {
       b.teacher("tx", "Marta Ruiz");
       b.group("gx", "3º C");
       // Ten supported hours and six of her own make 16 for 15 cells. Ana Gil teaches only ten and
       // neither group exceeds its cells, so the overload shows only if supports are counted.
       b.activity("ax", "t1", "gx", 10)["supports"] =
           Value(Array{Value::object({{"hours", 10}, {"teacher", "tx"}})});
       b.activity("ay", "tx", "g1", 6);
     }, "Marta Ruiz", "teacher", "tx"},
    {"group", [](Builder& b) {
       // One closed cell leaves 14 for 8 + 7 = 15 hours. Each hour belongs to one of two teachers
       // with room to spare, so the group is the one at fault.
       b.group("gx", "3º C")["unavailable"] = Value(Array{cell("d1", b.pid(1, 0))});
       b.teacher("tx", "Marta Ruiz");
       b.teacher("ty", "Jon Sáez");
       b.activity("ax", "tx", "gx", 8);
       b.activity("ay", "ty", "gx", 7);
     }, "3º C", "group", "gx"},
    {"teacher with a daily maximum", [](Builder& b) {
       // All 15 cells are open, but two a day over three days allow only six sessions and seven
       // are asked for.
       b.teacher("tx", "Marta Ruiz")["rules"] = Value(Array{rule("max_per_day", true, 2)});
       b.group("gx", "3º C");
       b.activity("ax", "tx", "gx", 7);
     }, "Marta Ruiz", "teacher", "tx"},
};

void PrintTo(const Overload& v, std::ostream* os) { *os << v.name; }

class SolverOverloads : public ::testing::TestWithParam<Overload> {};

TEST_P(SolverOverloads, AreInfeasibleWithTheNameInTheDiagnosis) {
  // A fresh week of 3 x 5 = 15 cells. Ana Gil and 1º A have no hours of their own, so the overload
  // comes from the case alone.
  Builder b(3, 5);
  b.teacher("t1", "Ana Gil");
  b.group("g1", "1º A");
  GetParam().change(b);
  Solved run = solve(b.request());
  ASSERT_EQ(str(run.reply, "status"), "INFEASIBLE") << vestrano::json::to_text(run.reply);
  EXPECT_TRUE(run.progress.empty());
  const Value& diag = *run.reply.find("diagnosis");
  ASSERT_TRUE(diag.is_object());
  EXPECT_FALSE(str(diag, "summary").empty());
  // The two flags are gathered over the whole diagnosis: the name may stand in one conflict and
  // the matching suggestion in another. Each suggestion needs a label, but an action is optional.
  bool named = false, offered = false;
  for (const Value& c : arr(diag, "conflicts")) {
    if (str(c, "message").find(GetParam().who) != std::string::npos) named = true;
    for (const Value& s : arr(c, "suggestions")) {
      EXPECT_FALSE(str(s, "label").empty());
      const Value* act = s.find("action");
      if (act != nullptr && str(*act, "type") == "open_availability" && str(*act, "id") == GetParam().id &&
          str(*act, "resource") == GetParam().resource)
        offered = true;
    }
  }
  EXPECT_TRUE(named) << vestrano::json::to_text(diag);
  EXPECT_TRUE(offered) << vestrano::json::to_text(diag);
}

INSTANTIATE_TEST_SUITE_P(Cases, SolverOverloads, ::testing::ValuesIn(kOverloads),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

TEST(SolverSolve, LockOnAnUnavailableCellIsInfeasible) {
  Builder b = small_school();
  b.lock("a6", 0, 0);  // Luis Mora is unavailable first thing on the first day
  Solved run = solve(b.request());
  ASSERT_EQ(str(run.reply, "status"), "INFEASIBLE");
  EXPECT_NE(vestrano::json::to_text(*run.reply.find("diagnosis")).find("Luis Mora"), std::string::npos);
}

TEST(SolverSolve, MalformedRequestsGetAnErrorReply) {
  std::atomic<bool> stop{false};
  // Without a problem the reply is an error that still carries the id, so the caller can match it
  // to its request. The second request has a valid problem but lacks the "repair" part. Both calls
  // pass a null progress callback.
  Value no_problem = Value::object({{"id", "x"}, {"op", "solve"}});
  Value r = vestrano::engine::solve_request(no_problem, nullptr, stop);
  EXPECT_EQ(str(r, "kind"), "error");
  EXPECT_EQ(str(r, "code"), "INVALID_INPUT");
  EXPECT_EQ(str(r, "id"), "x");
  Value bad_repair = Value::object({{"id", "y"}, {"op", "repair"}, {"problem", small_school().doc}});
  r = vestrano::engine::repair_request(bad_repair, nullptr, stop);
  EXPECT_EQ(str(r, "code"), "INVALID_INPUT");
}

TEST(SolverSolve, StopEndsTheSearchEarly) {
  Builder b = small_school();
  b.meta(5, 30.0, 1);
  // The flag is already raised before the call. The reply must still be a normal result with
  // statistics, and it must come within five seconds although the options allow five timetables of
  // 30 seconds each.
  std::atomic<bool> stop{true};
  Value r = vestrano::engine::solve_request(b.request(), nullptr, stop);
  EXPECT_EQ(str(r, "kind"), "result");
  EXPECT_LT(r.find("statistics")->find("wall_time_ms")->as_int(), 5000);
}

// ---------------------------------------------------------------- repair

Value repair_request(const Builder& b, const Value& baseline, const Value& force, int max_changes,
                     std::vector<std::string> frozen = {}) {
  Value fr = Value::array();
  for (const std::string& f : frozen) fr.push_back(f);
  // Only builds the message; the engine function of the same name in vestrano::engine runs it. The
  // single forced move is wrapped in a list, and the document is copied, so callers can change the
  // returned request, for example to shorten its time limit.
  return Value::object({{"id", "repair-1"},
                        {"op", "repair"},
                        {"problem", b.doc},
                        {"repair", Value::object({{"baseline", baseline},
                                                  {"force", Value(Array{force})},
                                                  {"frozen_activities", fr},
                                                  {"max_changes", max_changes}})}});
}

// A session of the baseline a repair starts from: `act` in period k of day d
// of the builder's week.
Value placed(const Builder& b, const std::string& act, int d, int k, Value room = nullptr) {
  return Value::object({{"activity", act}, {"day", b.day_ids[d]}, {"period", b.pid(d, k)}, {"room", std::move(room)},
                        {"supports", Value::array()}});
}

Value force(const std::string& act, const std::string& day, const std::string& period) {
  // Names the target cell only, with no room asked for. A test that cares which session of the
  // activity goes there adds a "from" cell to the result.
  return Value::object({{"activity", act}, {"day", day}, {"period", period}, {"room", nullptr}});
}

int moved_besides(const Value& before, const Value& after, const std::string& forced_activity) {
  int moved = 0;
  // Sessions are paired by position, so both lists need the same length and the same order, with
  // `before` as the baseline. A change of period or of room alone counts as a move. The forced
  // activity is skipped entirely, because the cap limits what the others have to give up.
  for (size_t i = 0; i < before.as_array().size(); ++i) {
    const Value& x = before.as_array()[i];
    const Value& y = after.as_array()[i];
    if (str(x, "activity") == forced_activity) continue;
    if (str(x, "period") != str(y, "period") || str(x, "room") != str(y, "room")) ++moved;
  }
  return moved;
}

TEST(SolverRepair, ForcedMoveWithinTheChangeCapKeepingLocksAndHardRules) {
  Builder b = small_school();
  Solved first = solve(b.request());
  ASSERT_FALSE(first.progress.empty());
  const Value baseline = *first.progress[0].find("solution")->find("sessions");
  // Move a session of a4 (Ana Gil, 1º B) to every other cell in turn; each
  // repair must either place it there within the cap or say it cannot.
  int repaired = 0, refused = 0;
  for (int cap : {2}) {
    for (int d = 0; d < 2; ++d)
      for (int k = 0; k < 5; ++k) {
        bool already = false;
        for (const Value& s : baseline.as_array())
          if (str(s, "activity") == "a4" && str(s, "period") == b.pid(d, k)) already = true;
        // A cell where a4 already has a session would ask for no move, so it is skipped and counts
        // neither as repaired nor as refused.
        if (already) continue;
        Value req = repair_request(b, baseline, force("a4", b.day_ids[d], b.pid(d, k)), cap);
        req["problem"]["meta"]["time_limit_seconds"] = 1.0;
        std::atomic<bool> stop{false};
        Value r = vestrano::engine::repair_request(req, nullptr, stop);
        ASSERT_EQ(str(r, "kind"), "result") << vestrano::json::to_text(r);
        // A refusal is a valid answer as long as it explains itself; what is not allowed is a
        // repair that breaks a rule or the cap, which the checks below cover.
        if (str(r, "status") == "INFEASIBLE") {
          EXPECT_FALSE(str(*r.find("diagnosis"), "summary").empty());
          ++refused;
          continue;
        }
        ++repaired;
        const Value& after = *r.find("sessions");
        ASSERT_EQ(after.as_array().size(), baseline.as_array().size());
        EXPECT_EQ(hard_breaches(b.doc, after), std::vector<std::string>{}) << d << " " << k;
        bool placed = false;
        for (const Value& s : after.as_array())
          if (str(s, "activity") == "a4" && str(s, "period") == b.pid(d, k)) placed = true;
        EXPECT_TRUE(placed);
        EXPECT_LE(moved_besides(baseline, after, "a4"), cap);
        EXPECT_EQ(static_cast<size_t>(r.find("repair_diff")->find("changes")->as_int()),
                  arr(*r.find("repair_diff"), "moves").size());
      }
  }
  // Both outcomes must occur, or one half of the loop would pass without checking anything. At
  // least one refusal is certain: a1 is locked at the third hour of the first day and Ana Gil
  // teaches it as well as a4, so a4 can never go there.
  EXPECT_GT(repaired, 0);
  EXPECT_GT(refused, 0);
}

// One group, one day of two periods, both taken: moving A onto B's period
// needs B to move too.
TEST(SolverRepair, ChangeCapAndFrozenActivitiesAreKept) {
  Builder b(1, 2);
  b.teacher("t1", "Ana Gil");
  b.teacher("t2", "Luis Mora");
  b.group("g1", "1º A");
  b.activity("A", "t1", "g1", 1);
  b.activity("B", "t2", "g1", 1);
  const Value baseline(Array{placed(b, "A", 0, 0), placed(b, "B", 0, 1)});
  std::atomic<bool> stop{false};
  auto run = [&](int cap, std::vector<std::string> frozen, bool lock_b) {
    // Works on a copy, so a lock added for one run does not carry over into the next.
    Builder c = b;
    if (lock_b) c.lock("B", 0, 1);
    Value req = repair_request(c, baseline, force("A", "d0", b.pid(0, 1)), cap, std::move(frozen));
    req["problem"]["meta"]["time_limit_seconds"] = 1.0;
    return vestrano::engine::repair_request(req, nullptr, stop);
  };
  // B has to leave its period for A to enter, so a cap of zero leaves no answer. With a cap of one
  // the two swap places: the cap counts only B, while the reported changes count both moves and
  // come to 2.
  Value none = run(0, {}, false);
  EXPECT_EQ(str(none, "status"), "INFEASIBLE");
  EXPECT_FALSE(str(*none.find("diagnosis"), "summary").empty());

  Value one = run(1, {}, false);
  ASSERT_EQ(str(one, "status"), "FEASIBLE") << vestrano::json::to_text(one);
  const Value& s = *one.find("sessions");
  EXPECT_EQ(str(s.as_array()[0], "period"), b.pid(0, 1));
  EXPECT_EQ(str(s.as_array()[1], "period"), b.pid(0, 0));
  EXPECT_EQ(arr(*one.find("repair_diff"), "moves").size(), 2u);
  EXPECT_EQ(one.find("repair_diff")->find("changes")->as_int(), 2) << "the count is the moves reported";

  // The cap would allow the swap, but B may not move: once because the request freezes it, and
  // once because the problem locks it.
  EXPECT_EQ(str(run(1, {"B"}, false), "status"), "INFEASIBLE");
  EXPECT_EQ(str(run(1, {}, true), "status"), "INFEASIBLE");
}

// One activity with three sessions, one a day; the cell asked for is free
// for its group but its teacher teaches 1º B there. Whichever session the
// request names by its origin is the one that ends in the target, its own
// cell is freed, and the other two stay; the count is the moves listed.
TEST(SolverRepair, TheDraggedSessionIsTheOneThatMoves) {
  Builder b(3, 2);
  b.teacher("t1", "Ana Gil");
  b.group("g1", "1º A");
  b.group("g2", "1º B");
  b.activity("A", "t1", "g1", 3);
  b.activity("C", "t1", "g2", 1);
  const Value baseline(Array{placed(b, "A", 0, 0), placed(b, "A", 1, 0), placed(b, "A", 2, 0), placed(b, "C", 0, 1)});
  for (int dragged : {0, 1, 2}) {
    Value f = force("A", "d0", b.pid(0, 1));
    // Without the origin any of the three sessions of A could fill the target. For a drag from the
    // second day the cells must end as d0p1, d0p0 and d2p0, with d1p0 freed.
    f["from"] = Value::object({{"day", b.day_ids[dragged]}, {"period", b.pid(dragged, 0)}});
    std::atomic<bool> stop{false};
    Value r = vestrano::engine::repair_request(repair_request(b, baseline, f, 3), nullptr, stop);
    ASSERT_EQ(str(r, "status"), "FEASIBLE") << vestrano::json::to_text(r);
    std::multiset<std::string> cells;
    // A multiset keeps duplicates, so two sessions of A in one cell would not pass as one.
    for (const Value& s : arr(r, "sessions"))
      if (str(s, "activity") == "A") cells.insert(str(s, "period"));
    std::multiset<std::string> want = {b.pid(0, 1)};
    for (int d : {0, 1, 2})
      if (d != dragged) want.insert(b.pid(d, 0));
    EXPECT_EQ(cells, want) << "dragged from day " << dragged;
    const Value& diff = *r.find("repair_diff");
    std::vector<std::string> moved_a;
    for (const Value& m : arr(diff, "moves"))
      if (str(m, "activity") == "A") moved_a.push_back(str(*m.find("from"), "period") + ">" + str(*m.find("to"), "period"));
    // Exactly one move of A is allowed, straight from the dragged cell to the target. A chain in
    // which a sibling takes the target and the dragged session takes the sibling's place would
    // fill the right cells in some cases but fail here.
    EXPECT_EQ(moved_a, std::vector<std::string>{b.pid(dragged, 0) + ">" + b.pid(0, 1)});
    EXPECT_EQ(static_cast<size_t>(diff.find("changes")->as_int()), arr(diff, "moves").size());
    EXPECT_EQ(arr(diff, "moves").size(), 2u) << "the dragged session and 1º B's";
  }
}

// The cells of one activity in an answer, and its moves as "from>to".
std::multiset<std::string> cells_of(const Value& reply, const std::string& activity) {
  std::multiset<std::string> out;
  for (const Value& s : arr(reply, "sessions"))
    if (str(s, "activity") == activity) out.insert(str(s, "period"));
  return out;
}
std::vector<std::string> moves_of(const Value& reply, const std::string& activity) {
  std::vector<std::string> out;
  for (const Value& m : arr(*reply.find("repair_diff"), "moves"))
    if (str(m, "activity") == activity) out.push_back(str(*m.find("from"), "period") + ">" + str(*m.find("to"), "period"));
  return out;
}

// One activity with a session on each of three days at the first hour; the
// Tuesday one is dragged onto Monday's, which its sibling holds. The dragged
// session takes Monday's first hour, Tuesday's is freed, and the sibling
// moves elsewhere as one of the counted changes; with no change allowed, or
// with nowhere for the sibling to go but the freed cell, there is no answer.
TEST(SolverRepair, ADragOntoASiblingMovesTheSiblingAway) {
  struct Case {
    const char* what;
    int days, periods, cap;
    bool feasible;
  };
  // In the last case three sessions fill the only three cells, so the sibling could go nowhere but
  // d1p0, the cell just freed. That would merely swap two sessions of one activity, and it must be
  // refused even though the cap of 3 allows the change.
  const Case cases[] = {
      {"the sibling has room elsewhere", 3, 2, 3, true},
      {"no change allowed", 3, 2, 0, false},
      {"only the freed cell for the sibling", 3, 1, 3, false},
  };
  for (const Case& c : cases) {
    Builder b(c.days, c.periods);
    b.teacher("t1", "Ana Gil");
    b.group("g1", "1º A");
    b.activity("A", "t1", "g1", 3);
    const Value baseline(Array{placed(b, "A", 0, 0), placed(b, "A", 1, 0), placed(b, "A", 2, 0)});
    Value f = force("A", "d0", b.pid(0, 0));
    f["from"] = Value::object({{"day", "d1"}, {"period", b.pid(1, 0)}});
    Value req = repair_request(b, baseline, f, c.cap);
    req["problem"]["meta"]["time_limit_seconds"] = 1.0;
    std::atomic<bool> stop{false};
    Value r = vestrano::engine::repair_request(req, nullptr, stop);
    if (!c.feasible) {
      EXPECT_EQ(str(r, "status"), "INFEASIBLE") << c.what << ": " << vestrano::json::to_text(r);
      continue;
    }
    ASSERT_EQ(str(r, "status"), "FEASIBLE") << c.what << ": " << vestrano::json::to_text(r);
    const std::multiset<std::string> cells = cells_of(r, "A");
    EXPECT_EQ(cells.size(), 3u) << c.what;
    EXPECT_EQ(cells.count(b.pid(0, 0)), 1u) << c.what;
    EXPECT_EQ(cells.count(b.pid(1, 0)), 0u) << c.what << ": the dragged session's cell is freed";
    EXPECT_EQ(cells.count(b.pid(2, 0)), 1u) << c.what;
    const std::vector<std::string> moved = moves_of(r, "A");
    // Moves follow the order of the baseline: entry 0 is the sibling that held d0p0 and entry 1 is
    // the dragged session from d1p0. The sibling's destination is left open, since several cells
    // are free; the session of the third day must not appear.
    ASSERT_EQ(moved.size(), 2u) << c.what;
    EXPECT_EQ(moved[1], b.pid(1, 0) + ">" + b.pid(0, 0)) << c.what << ": the dragged session goes to the target";
    EXPECT_EQ(moved[0].substr(0, moved[0].find('>')), b.pid(0, 0)) << c.what << ": the sibling leaves it";
    EXPECT_EQ(r.find("repair_diff")->find("changes")->as_int(), 2) << c.what;
  }
}

// A block of two hours of M on Monday's second and third hour; O, of the
// same group, at Tuesday's last hour. The dragged hour lands in the target
// and the block keeps its order around it; only when that does not fit the
// day does it cover the target from the other side. O may move (one change).
// The cap counts the sessions other than the dragged block; every move is
// listed and counted.
TEST(SolverRepair, ABlockKeepsItsOrderAroundTheDraggedHour) {
  Builder b(2, 4);
  b.teacher("t1", "Ana Gil");
  b.teacher("t2", "Luis Mora");
  b.group("g1", "1º A");
  b.activity("M", "t1", "g1", 2, 2);
  b.activity("O", "t2", "g1", 1);
  const Value baseline(Array{placed(b, "M", 0, 1), placed(b, "M", 0, 2), placed(b, "O", 1, 3)});
  struct Case {
    const char* what;
    // Period indexes start at 0 while the case texts count from 1, so from_k 1 is Monday's second
    // hour. The block starts there, which makes from_k - 1 the place of the dragged hour within
    // it.
    int from_k;           // the dragged hour on Monday
    int to_d, to_k;       // the target
    int first_k;          // where the block starts after the repair, on the target's day
  };
  const Case cases[] = {
      {"first hour onto Tuesday 3rd: block 3rd-4th, O moves", 1, 1, 2, 2},
      {"second hour onto Tuesday 2nd: block 1st-2nd", 2, 1, 1, 0},
      {"first hour onto Tuesday 4th: no 5th, so 3rd-4th", 1, 1, 3, 2},
      {"second hour onto Tuesday 1st: no hour before, so 1st-2nd", 2, 1, 0, 0},
      {"first hour one down the same day: 3rd-4th", 1, 0, 2, 2},
  };
  for (const Case& c : cases) {
    Value f = force("M", b.day_ids[c.to_d], b.pid(c.to_d, c.to_k));
    f["from"] = Value::object({{"day", "d0"}, {"period", b.pid(0, c.from_k)}});
    const int cap = 1;
    Value req = repair_request(b, baseline, f, cap);
    req["problem"]["meta"]["time_limit_seconds"] = 1.0;
    std::atomic<bool> stop{false};
    Value r = vestrano::engine::repair_request(req, nullptr, stop);
    ASSERT_EQ(str(r, "status"), "FEASIBLE") << c.what << ": " << vestrano::json::to_text(r);
    EXPECT_EQ(cells_of(r, "M"), (std::multiset<std::string>{b.pid(c.to_d, c.first_k), b.pid(c.to_d, c.first_k + 1)}))
        << c.what;
    EXPECT_EQ(hard_breaches(b.doc, *r.find("sessions")), std::vector<std::string>{}) << c.what;
    // Tells whether the dragged hour itself can be the one in the target. In the first case 2 + 0
    // = 2 equals the target. In the third the block also starts at 2, but the target is 3, so the
    // other hour ends there and the move is not checked.
    const bool in_order = c.first_k + (c.from_k - 1) == c.to_k;
    if (in_order) {
      const std::vector<std::string> moved = moves_of(r, "M");
      EXPECT_NE(std::find(moved.begin(), moved.end(), b.pid(0, c.from_k) + ">" + b.pid(c.to_d, c.to_k)), moved.end())
          << c.what << ": the dragged hour is the one in the target";
    }
    // O is the only other session, and it must give way when the block covers Tuesday's last hour.
    // Both hours of M are left out of the count, so the cap of 1 is enough.
    EXPECT_LE(moved_besides(baseline, *r.find("sessions"), "M"), cap) << c.what;
    EXPECT_EQ(static_cast<size_t>(r.find("repair_diff")->find("changes")->as_int()),
              arr(*r.find("repair_diff"), "moves").size())
        << c.what;
  }
}

TEST(SolverRepair, ImpossibleCellNamesTheTeacher) {
  Builder b(1, 3);
  b.teacher("t1", "Ana Gil")["unavailable"] = Value(Array{cell("d0", b.pid(0, 2))});
  b.group("g1", "1º A");
  b.activity("A", "t1", "g1", 1);
  const Value baseline(Array{Value::object({{"activity", "A"}, {"day", "d0"}, {"period", b.pid(0, 0)},
                                            {"room", nullptr}, {"supports", Value::array()}})});
  std::atomic<bool> stop{false};
  // The only session is the forced one and the cap of 5 is generous, so the refusal can come only
  // from the teacher's closed cell, and the summary has to say whose it is.
  Value r = vestrano::engine::repair_request(repair_request(b, baseline, force("A", "d0", b.pid(0, 2)), 5), nullptr, stop);
  ASSERT_EQ(str(r, "status"), "INFEASIBLE");
  EXPECT_NE(str(*r.find("diagnosis"), "summary").find("Ana Gil"), std::string::npos)
      << vestrano::json::to_text(*r.find("diagnosis"));
}

// ---------------------------------------------------------------- what the back end reads

// The final reply as the back end decodes it: without "id" and "kind", read
// as an engine result. Fails the test when it does not read.
vestrano::EngineResult read_result(const Value& reply) {
  // Erases from a copy, so the caller's reply stays whole. When decoding fails the test is marked
  // as failed but an empty result is returned, which lets the caller carry on to its own
  // assertions instead of reading a missing value.
  Value body = reply;
  body.as_object().erase("id");
  body.as_object().erase("kind");
  auto r = vestrano::EngineResult::deserialize(std::move(body));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message) << "\n" << vestrano::json::to_text(reply);
  return r ? std::move(r).value() : vestrano::EngineResult{};
}

TEST(SolverRecords, SolveRepliesAndStreamedSolutionsReadAsEngineRecords) {
  Builder b = small_school();
  b.meta(2, 2.0, 9);
  Solved run = solve(b.request());
  const vestrano::EngineResult result = read_result(run.reply);
  ASSERT_TRUE(result.status == vestrano::EngineStatus::Feasible || result.status == vestrano::EngineStatus::Optimal);
  ASSERT_TRUE(result.sessions.has_value());
  ASSERT_TRUE(result.solutions.has_value());
  ASSERT_EQ(result.solutions->size(), run.progress.size());
  // Collects the streamed indexes so that the best solution of the final answer can be looked up
  // among them. The final list is ordered by quality, so its first entry need not have index 0.
  std::set<uint64_t> streamed;
  for (size_t i = 0; i < run.progress.size(); ++i) {
    const Value& m = run.progress[i];
    ASSERT_EQ(str(m, "kind"), "progress");
    auto sol = vestrano::EngineSolution::deserialize(*m.find("solution"));
    ASSERT_TRUE(sol.has_value()) << sol.error().message;
    ASSERT_TRUE(sol->index.has_value());
    EXPECT_EQ(*sol->index, i) << "the index is the order of streaming";
    streamed.insert(*sol->index);
    EXPECT_TRUE(sol->status == vestrano::EngineStatus::Feasible || sol->status == vestrano::EngineStatus::Optimal);
    // Sessions without a room read as none, supports as ids.
    size_t roomless = 0, supported = 0;
    for (const vestrano::EngineSession& s : sol->sessions) {
      roomless += s.room ? 0 : 1;
      supported += s.supports.size();
    }
    EXPECT_EQ(supported, 2u) << "Eva Sanz supports two hours of a5";
    (void)roomless;
  }
  // The best comes first, under the index it was streamed with, so the back
  // end makes that stored timetable active.
  ASSERT_TRUE(result.solutions->front().index.has_value());
  EXPECT_EQ(streamed.count(*result.solutions->front().index), 1u);
  // A lower objective is better, so no solution may fall below the first. A solution without a
  // value counts as zero.
  for (const vestrano::EngineSolution& s : *result.solutions)
    EXPECT_LE(result.solutions->front().objective_value.value_or(0), s.objective_value.value_or(0));
  EXPECT_EQ(result.objective_value, result.solutions->front().objective_value);
  EXPECT_TRUE(result.quality.has_value());
}

TEST(SolverRecords, InfeasibleAndRepairRepliesReadAsEngineRecords) {
  Builder b = small_school();
  b.lock("a6", 0, 0);  // a lock where its teacher is unavailable
  const vestrano::EngineResult infeasible = read_result(solve(b.request()).reply);
  EXPECT_EQ(infeasible.status, vestrano::EngineStatus::Infeasible);
  EXPECT_FALSE(infeasible.sessions.has_value());
  ASSERT_TRUE(infeasible.diagnosis.has_value());
  EXPECT_TRUE(infeasible.diagnosis->find("summary")->is_string());
  EXPECT_TRUE(infeasible.diagnosis->find("conflicts")->is_array());

  Builder one(1, 2);
  one.teacher("t1", "Ana Gil");
  one.teacher("t2", "Luis Mora");
  one.group("g1", "1º A");
  one.room("r1", "Aula 1");
  one.activity("A", "t1", "g1", 1);
  one.activity("B", "t2", "g1", 1);
  const Value baseline(Array{placed(one, "A", 0, 0, "r1"), placed(one, "B", 0, 1)});
  std::atomic<bool> stop{false};
  // A starts in room r1 and B without a room, so both forms of the field go through decoding. The
  // cap of 1 allows B to swap with A, and the record has to show two changes with both ends of
  // each move.
  const vestrano::EngineResult repaired = read_result(
      vestrano::engine::repair_request(repair_request(one, baseline, force("A", "d0", one.pid(0, 1)), 1), nullptr, stop));
  ASSERT_EQ(repaired.status, vestrano::EngineStatus::Feasible);
  ASSERT_TRUE(repaired.sessions.has_value());
  ASSERT_EQ(repaired.sessions->size(), 2u);
  ASSERT_TRUE(repaired.repair_diff.has_value());
  EXPECT_EQ(repaired.repair_diff->changes, 2);
  ASSERT_EQ(repaired.repair_diff->moves.size(), 2u);
  for (const vestrano::RepairMove& m : repaired.repair_diff->moves) {
    EXPECT_TRUE(m.from.has_value());
    EXPECT_TRUE(m.to.has_value());
  }
}

// ---------------------------------------------------------------- time limits

// A week that a search cannot fill and that no quick check refutes: both
// teachers of 1º A can only teach its first period.
Builder unplaceable() {
  // Each teacher has one hour for one open cell and the group has two hours for two cells, so
  // every sum fits. The clash appears only when placing: both activities need d0p0, and the group
  // cannot attend both.
  Builder b(1, 2);
  b.teacher("t1", "Ana Gil")["unavailable"] = Value(Array{cell("d0", b.pid(0, 1))});
  b.teacher("t2", "Luis Mora")["unavailable"] = Value(Array{cell("d0", b.pid(0, 1))});
  b.group("g1", "1º A");
  b.activity("A", "t1", "g1", 1);
  b.activity("B", "t2", "g1", 1);
  return b;
}

struct LimitCase {
  const char* name;
  void (*change)(Builder&);
  bool timetable;     // a timetable is expected (else a search that cannot succeed)
  // This is the whole run's allowance and not the limit of one timetable: 20 timetables at 0.2 s
  // give 4.0. A change to a case's limit or portfolio has to be carried over here.
  double budget_s;    // what the options allow the whole run
};

void set_limit(Builder& b, Value v) { b.doc["meta"]["time_limit_seconds"] = std::move(v); }

// A zero, missing or null limit is expected to stay within 30 seconds, and an absurdly large one
// within 86400. The cases that leave meta alone use the builder's default of one timetable at two
// seconds.
const LimitCase kLimits[] = {
    {"zero limit", [](Builder& b) { set_limit(b, 0.0); }, true, 30.0},
    {"missing limit", [](Builder& b) { b.doc["meta"].as_object().erase("time_limit_seconds"); }, true, 30.0},
    {"null limit", [](Builder& b) { set_limit(b, nullptr); }, true, 30.0},
    {"huge limit", [](Builder& b) { set_limit(b, 1e300); }, true, 86400.0},
    {"portfolio 1", [](Builder& b) { b.meta(1, 1.0, 4); }, true, 1.0},
    {"portfolio 20", [](Builder& b) { b.meta(20, 0.2, 4); }, true, 4.0},
    {"empty problem",
     [](Builder& b) {
       // Assigning a new builder also discards the options, so meta() has to come after it.
       b = Builder(2, 3);
       b.meta(2, 1.0, 4);
     },
     true, 2.0},
    {"activity without teacher",
     [](Builder& b) { b.activity("x1", "", "g3", 2).as_object()["teacher"] = nullptr; }, true, 2.0},
    {"activity without group",
     [](Builder& b) { b.activity("x2", "t1", "", 2).as_object()["group"] = nullptr; }, true, 2.0},
    {"unplaceable, portfolio 1",
     [](Builder& b) {
       b = unplaceable();
       b.meta(1, 0.3, 4);
     },
     false, 0.3},
    {"unplaceable, portfolio 20",
     [](Builder& b) {
       b = unplaceable();
       b.meta(20, 0.1, 4);
     },
     false, 2.0},
};

void PrintTo(const LimitCase& v, std::ostream* os) { *os << v.name; }

class SolverLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SolverLimits, EveryRunEndsWithinItsBudgetWithAnAnswerTheBackEndReads) {
  Builder b = small_school();
  GetParam().change(b);
  const auto t0 = std::chrono::steady_clock::now();
  Solved run = solve(b.request());
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(str(run.reply, "kind"), "result") << vestrano::json::to_text(run.reply);
  const vestrano::EngineResult result = read_result(run.reply);
  // The back end gives up on the solver at limit x max(portfolio, 3) + 15 s;
  // the answer must come well before, and the run keeps to its own budget.
  EXPECT_LE(result.statistics.wall_time_ms, static_cast<int64_t>(GetParam().budget_s * 1000) + 1000);
  // The two bounds differ in slack. For a budget of 1.0 s the solver's own figure may reach 2000
  // ms, while the time measured here must stay under 16 s.
  EXPECT_LT(elapsed, GetParam().budget_s + 15.0);
  if (GetParam().timetable) {
    ASSERT_TRUE(result.status == vestrano::EngineStatus::Feasible || result.status == vestrano::EngineStatus::Optimal)
        << vestrano::json::to_text(run.reply);
    ASSERT_FALSE(run.progress.empty());
    for (const Value& m : run.progress)
      EXPECT_EQ(hard_breaches(b.doc, *m.find("solution")->find("sessions")), std::vector<std::string>{});
    ASSERT_TRUE(result.solutions.has_value());
    EXPECT_EQ(result.solutions->size(), run.progress.size());
  } else {
    // When the search cannot succeed, running out of budget still has to give a verdict with a
    // readable diagnosis and no streamed timetable. Only an outside stop leads to an unknown
    // status, as a later test shows.
    EXPECT_EQ(result.status, vestrano::EngineStatus::Infeasible);
    EXPECT_TRUE(run.progress.empty());
    ASSERT_TRUE(result.diagnosis.has_value());
    EXPECT_TRUE(result.diagnosis->find("summary")->is_string());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SolverLimits, ::testing::ValuesIn(kLimits), [](const auto& info) {
  std::string n = info.param.name;
  // These names contain commas as well as spaces, so each character that is not a letter or digit
  // is replaced: "unplaceable, portfolio 1" becomes "unplaceable__portfolio_1". The cast is needed
  // because isalnum is undefined for negative char values.
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// ---------------------------------------------------------------- locks, rooms, stopping

// A locked session whose lock names no room, beside a session that only one
// room can take at the same cell: the locked one must give way and take the
// other room, so locks and rooms have to be searched together.
Builder locked_and_rooms() {
  // There is only one way out. Luis Mora can teach B only in the first period, and only lab2 has
  // both features, so B takes lab2. A is locked to the same period and is left with lab1. C shares
  // its teacher with A and its group with B, so it goes to the second period.
  Builder b(1, 2);
  b.teacher("t1", "Ana Gil");
  b.teacher("t2", "Luis Mora")["unavailable"] = Value(Array{cell("d0", b.pid(0, 1))});
  b.group("g1", "1º A");
  b.group("g2", "1º B");
  b.room("lab1", "Laboratorio 1", strings({"lab"}));
  b.room("lab2", "Laboratorio 2", strings({"lab", "gas"}));
  b.room("aula", "Aula");
  b.activity("A", "t1", "g1", 1)["room_required"] = strings({"lab"});
  b.activity("B", "t2", "g2", 1)["room_required"] = strings({"lab", "gas"});
  b.activity("C", "t1", "g2", 1);
  b.lock("A", 0, 0);
  return b;
}

TEST(SolverLocksAndRooms, ALockedSessionsRoomGivesWayWhateverTheSeed) {
  // Twelve seeds with one and two workers make 24 runs. A solver that gave A its room before
  // looking at B could pick lab2 and still pass on a lucky seed, so a single run would prove
  // little.
  for (int seed = 1; seed <= 12; ++seed) {
    for (int workers : {1, 2}) {
      Builder b = locked_and_rooms();
      b.meta(1, 5.0, seed, workers);
      Solved run = solve(b.request());
      ASSERT_EQ(str(run.reply, "status"), "OPTIMAL") << "seed " << seed << ": " << vestrano::json::to_text(run.reply);
      const Value& sessions = *run.reply.find("sessions");
      EXPECT_EQ(hard_breaches(b.doc, sessions), std::vector<std::string>{}) << "seed " << seed;
      for (const Value& s : sessions.as_array()) {
        // C needs no room; a room left free at its cell is still handed out.
        const std::map<std::string, std::string> expected = {{"A", "lab1"}, {"B", "lab2"}};
        // For A and B the room is fully determined. C can take any of the three rooms, so it is
        // only required to have one.
        if (expected.count(str(s, "activity")) != 0)
          EXPECT_EQ(str(s, "room"), expected.at(str(s, "activity"))) << "seed " << seed;
        else
          EXPECT_FALSE(str(s, "room").empty()) << "seed " << seed;
      }
    }
  }
}

TEST(SolverLocksAndRooms, ALockThatNamesARoomKeepsIt) {
  Builder b = locked_and_rooms();
  // Clears the lock without a room first; otherwise A would have two locks for its single session.
  b.doc["locks"] = Value::array();
  b.lock("A", 0, 0, "lab1");
  Solved run = solve(b.request());
  ASSERT_EQ(str(run.reply, "status"), "OPTIMAL") << vestrano::json::to_text(run.reply);
  EXPECT_EQ(hard_breaches(b.doc, *run.reply.find("sessions")), std::vector<std::string>{});
}

// More sessions wanting a room than rooms: the rooms go to as many as fit,
// the rest go without, and nothing clashes.
TEST(SolverLocksAndRooms, OptionalRoomsNeverClash) {
  // With a single cell all four sessions run at once, and two rooms can serve only two of them. No
  // activity requires a room, so the other two still have to be placed.
  Builder b(1, 1);
  for (int g = 0; g < 4; ++g) {
    const std::string n = std::to_string(g);
    b.teacher("t" + n, "Docente " + n);
    b.group("g" + n, "Grupo " + n);
    b.activity("a" + n, "t" + n, "g" + n, 1);
  }
  b.room("r1", "Aula 1");
  b.room("r2", "Aula 2");
  Solved run = solve(b.request());
  ASSERT_EQ(str(run.reply, "kind"), "result") << vestrano::json::to_text(run.reply);
  const Value& sessions = *run.reply.find("sessions");
  EXPECT_EQ(hard_breaches(b.doc, sessions), std::vector<std::string>{});
  int with_room = 0;
  for (const Value& s : sessions.as_array()) with_room += str(s, "room").empty() ? 0 : 1;
  EXPECT_EQ(with_room, 2);
}

// A week whose penalty cannot reach zero: every cell of the only teacher is
// discouraged. The search stops once it stops improving, long before the
// time limit, which is a bound and not a target.
TEST(SolverStopping, APenaltyThatStallsIsAnsweredLongBeforeTheLimit) {
  Builder b(5, 6);
  for (int g = 0; g < 4; ++g) {
    const std::string n = std::to_string(g);
    b.teacher("t" + n, "Docente " + n);
    b.group("g" + n, "Grupo " + n);
  }
  Value all = Value::array();
  for (int d = 0; d < 5; ++d)
    for (int k = 0; k < 6; ++k) all.push_back(cell(b.day_ids[d], b.pid(d, k)));
  // Only the first teacher is affected. She has 24 hours and no cell that is not discouraged, so
  // some penalty remains in every timetable, while the other three teachers are free of it.
  b.doc["teachers"].as_array()[0]["discouraged"] = all;
  for (int g = 0; g < 4; ++g)
    for (int t = 0; t < 4; ++t)
      b.activity("a" + std::to_string(g) + std::to_string(t), "t" + std::to_string(t), "g" + std::to_string(g), 6);
  b.doc["preferences"] = Value::object({{"discouraged_weight", 4},
                                        {"avoid_gaps", Value::object({{"scope", strings({"group", "teacher"})},
                                                                      {"weight", 2}})}});
  // The limit is far above the 120 seconds checked at the end, so a search that simply used up its
  // time would fail.
  b.meta(1, 600.0, 3, 2);
  const auto t0 = std::chrono::steady_clock::now();
  Solved run = solve(b.request());
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(run.progress.size(), 1u) << vestrano::json::to_text(run.reply);
  EXPECT_EQ(str(run.reply, "status"), "FEASIBLE");
  EXPECT_GT(run.reply.find("objective_value")->as_number(), 0.0);
  EXPECT_EQ(hard_breaches(b.doc, *run.reply.find("sessions")), std::vector<std::string>{});
  EXPECT_LT(elapsed, 120.0) << "the search ran towards its 600 s limit";
}

// Told to stop (the solver's input closed) before any timetable was found:
// no verdict, never a false INFEASIBLE.
TEST(SolverStopping, AStopBeforeAnyTimetableGivesNoVerdict) {
  Builder b = unplaceable();
  b.meta(1, 60.0, 5, 2);
  std::atomic<bool> stop{false};
  // Raises the flag from another thread once the search is under way; raising it before the call
  // would test something else. The lambda uses `stop` by reference, so the thread has to end
  // before this function does.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.store(true);
  });
  const auto t0 = std::chrono::steady_clock::now();
  const Value reply = vestrano::engine::solve_request(b.request(), [](const Value&) {}, stop);
  // Joined before the first check, so no early exit can destroy a thread that is still joinable,
  // which would end the whole program.
  stopper.join();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(str(reply, "kind"), "result") << vestrano::json::to_text(reply);
  EXPECT_EQ(str(reply, "status"), "UNKNOWN") << vestrano::json::to_text(reply);
  // The field has to be present and null. Nothing was proved, so there is nothing to explain, and
  // the reply must still decode as an engine result.
  EXPECT_TRUE(reply.find("diagnosis")->is_null());
  EXPECT_LT(elapsed, 30.0);
  EXPECT_EQ(read_result(reply).status, vestrano::EngineStatus::Unknown);
}

}  // namespace
