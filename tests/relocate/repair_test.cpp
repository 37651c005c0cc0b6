// Repair on the five-by-six week: the request (frozen activities, change
// limit, locks of the timetable, problem options), the preview (blocked
// answers, labels of moved sessions, nothing left behind) and the apply
// (fork of a solver timetable, locks kept, warnings merged, all or nothing).
#include <gtest/gtest.h>

#include <algorithm>

#include "core/json/text.h"
#include "core/problem/problem.h"
#include "core/repository/context/context.h"
#include "core/repository/repair/repair.h"
#include "week_fixture.h"

namespace vestrano::testing {
namespace {

// The session names no support teachers; the room is left out unless a test gives one.
EngineSession placed(const std::string& activity, const std::string& day, const std::string& period,
                     std::optional<std::string> room = std::nullopt) {
  EngineSession s;
  s.activity = activity;
  s.day = day;
  s.period = period;
  s.room = std::move(room);
  return s;
}

// Leaving the sessions out is not the same as passing an empty list: without them a Feasible
// answer is rejected as an error, and tests that append through r.sessions must pass a list first.
EngineResult answer(EngineStatus status, std::optional<std::vector<EngineSession>> sessions = std::nullopt) {
  EngineResult r;
  r.schema = 3;
  r.status = status;
  r.sessions = std::move(sessions);
  return r;
}

// The week's timetable covers each degree of locking: a1 has one free and one locked session, a2
// has both locked, and a3 has a single free one. The expected frozen activities, locks and kept
// locks below all follow from this layout.
class Repair : public ::testing::Test {
 protected:
  Repair() : w(false) {
    tt = w.timetable({{"s1", "a1", "Día", 1, "r1"}, {"s2", "a1", "mar", 1, {}, true}, {"s3", "a2", "Día", 2, {}, true},
                      {"s4", "a2", "mar", 2, {}, true}, {"s5", "a3", "mié", 3, {}}});
  }
  // Takes the first value without checking, so the query must return at least one row, as an
  // aggregate or a lookup of a known row does.
  std::string count(const std::string& sql) { return w.column(sql)[0]; }
  // A text picture of the sessions, the stored warnings and the active timetable, used to show
  // that a call wrote nothing. The fixed order makes two dumps comparable. Changes in other tables
  // or columns do not show in it.
  std::string dump() {
    std::string out;
    for (const auto& r : w.column("SELECT id||'@'||schedule_id||'@'||activity_id||'@'||day_id||'@'||period_id||'@'||"
                                  "locked||'@'||source FROM schedule_session ORDER BY id")) {
      out += r + "\n";
    }
    // Joining with NULL gives NULL in SQL, so a timetable without warnings needs the coalesce to
    // keep its line.
    for (const auto& r : w.column("SELECT id||'@'||coalesce(violations_json,'-') FROM schedule ORDER BY id")) out += r + "\n";
    return out + count("SELECT coalesce(active_schedule_id,'-') FROM project");
  }

  Week w;
  std::string tt;
};

TEST_F(Repair, RequestFreezesFullyLockedActivitiesAndSendsTheTimetablesLocks) {
  ASSERT_OK(crud::add_lock(w.conn, {"", "a3", "vie", w.cell("vie", 1), std::nullopt}));  // a setup lock: never sent
  // The limit of -3 is out of range on purpose; it reaches the request as 0.
  auto job = must(repair::prepare_repair_job(w.conn, "s1", "jue", w.cell("jue", 4), -3));
  EXPECT_EQ(job.source_schedule_id, tt);
  const json::Value& r = job.repair;
  // An activity is frozen when all its sessions are locked. a2 is; a1 has only its mar session
  // locked, so it stays movable and that session is protected by a lock instead.
  EXPECT_EQ(json::to_text(*r.find("frozen_activities")), R"(["a2"])");
  EXPECT_EQ(json::to_text(*r.find("max_changes")), "0");
  // The forced move carries the stored cell of s1 as its origin, which the check of the answer
  // needs later to tell which session was dragged. The room is null although s1 sits in r1, so the
  // solver is not held to that room.
  EXPECT_EQ(json::to_text(*r.find("force")), R"([{"activity":"a1","day":"jue","from":{"day":"Día","period":")" +
                                                 w.cell("Día", 1) + R"("},"period":")" + w.cell("jue", 4) +
                                                 R"(","room":null}])");
  // The baseline lists all five sessions, locked ones included.
  EXPECT_EQ(r.find("baseline")->as_array().size(), 5u);
  // The timetable's locked sessions in the store's order, whatever that is.
  std::vector<std::string> locks;
  for (const json::Value& l : job.problem.find("locks")->as_array()) locks.push_back(json::to_text(l));
  std::sort(locks.begin(), locks.end());
  // Three locks for the three locked sessions. The setup lock of a3 at vie 1 was added to the
  // database above and must not appear here.
  EXPECT_EQ(locks, (std::vector<std::string>{
                       R"({"activity":"a1","day":"mar","period":")" + w.cell("mar", 1) + R"(","room":null})",
                       R"({"activity":"a2","day":"Día","period":")" + w.cell("Día", 2) + R"(","room":null})",
                       R"({"activity":"a2","day":"mar","period":")" + w.cell("mar", 2) + R"(","room":null})"}));
  const json::Value* meta = job.problem.find("meta");
  ASSERT_TRUE(meta);
  // This timetable has no captured setup, so these are the values a repair uses by itself. The
  // limit is compared as 15.0 because it is sent as a real number, not an integer.
  EXPECT_EQ(json::to_text(*meta->find("time_limit_seconds")), "15.0");
  EXPECT_EQ(json::to_text(*meta->find("seed")), "42");
  EXPECT_EQ(json::to_text(*meta->find("portfolio")), "1");
  // 0 and 30 are the ends of the range and pass unchanged. The period "x" does not exist, yet the
  // request is still built: the target period is not looked up at this step.
  EXPECT_EQ(json::to_text(*must(repair::prepare_repair_job(w.conn, "s1", "jue", "x", 0)).repair.find("max_changes")), "0");
  EXPECT_EQ(json::to_text(*must(repair::prepare_repair_job(w.conn, "s1", "jue", "x", 30)).repair.find("max_changes")), "30");
}

// The answer is checked against the session the user dragged: activity A
// has sessions at lun1, mar1 and mie1, and the one at mar1 goes to jue1.
TEST(RepairDraggedSession, AnAnswerMustMoveTheDraggedSession) {
  // Builds a job by hand, without a database, with just the parts these checks work from: the
  // baseline, the forced move with its origin, and the block size of the activity.
  const auto job = [](int64_t block) {
    repair::RepairJob j;
    auto s = [](const char* act, const char* day, const char* period) {
      return json::Value::object({{"activity", act}, {"day", day}, {"period", period}, {"room", nullptr},
                                  {"supports", json::Value::array()}});
    };
    // C holds the target cell jue1 at first, so a good answer has to displace it as well.
    j.repair = json::Value::object(
        {{"baseline", json::Value(json::Array{s("A", "lun", "lun1"), s("A", "mar", "mar1"), s("A", "mie", "mie1"),
                                              s("C", "jue", "jue1")})},
         {"force", json::Value(json::Array{json::Value::object(
                       {{"activity", "A"}, {"day", "jue"}, {"from", json::Value::object({{"day", "mar"}, {"period", "mar1"}})},
                        {"period", "jue1"}, {"room", nullptr}})})}});
    j.problem = json::Value::object(
        {{"activities", json::Value(json::Array{json::Value::object({{"id", "A"}, {"block_size", block}})})}});
    return j;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> a_cells;  // where the answer puts A
    int64_t block;
    bool ok;
  };
  // A was dragged from mar1 to jue1. For single sessions the answer passes when jue1 is held by A
  // and mar1 no longer is. In the second case jue1 is filled, but by the session from lun1, while
  // mar1 is still held. In the third mar1 is free but jue1 is empty. In the fourth another session
  // of A ends in mar1, so the origin is not free. The last shows that a block size of two does not
  // excuse an origin that stays held away from the target.
  const Case cases[] = {
      {"the dragged session moved", {{"lun", "lun1"}, {"jue", "jue1"}, {"mie", "mie1"}}, 1, true},
      {"another session moved instead", {{"jue", "jue1"}, {"mar", "mar1"}, {"mie", "mie1"}}, 1, false},
      {"nothing put in the target", {{"lun", "lun2"}, {"mar", "mar2"}, {"mie", "mie1"}}, 1, false},
      {"the origin taken by another session as well", {{"mar", "mar1"}, {"jue", "jue1"}, {"mar", "mar2"}}, 1, false},
      {"another session moved, in blocks", {{"jue", "jue1"}, {"mar", "mar1"}, {"mie", "mie1"}}, 2, false},
  };
  for (const Case& c : cases) {
    // The list is given empty, not left out, because the loop below appends to it.
    EngineResult r = answer(EngineStatus::Feasible, std::vector<EngineSession>{});
    for (const auto& [day, period] : c.a_cells) r.sessions->push_back(placed("A", day, period));
    // C makes way for A in each case, so the verdict depends on A alone.
    r.sessions->push_back(placed("C", "vie", "vie1"));
    const repair::DraggedMove move = repair::dragged_move(job(c.block));
    EXPECT_EQ(repair::answer_moves_dragged(move, r), c.ok) << c.what;
    // A refusal rewrites the answer in place: the status becomes Infeasible and the sessions are
    // dropped. From there on it is handled like a solver's own "no", so a preview blocks it and an
    // apply has nothing to write.
    repair::refuse_unless_dragged_moves(move, r);
    EXPECT_EQ(r.status, c.ok ? EngineStatus::Feasible : EngineStatus::Infeasible) << c.what;
    EXPECT_EQ(r.sessions.has_value(), c.ok) << c.what;
  }
  // A at mar1 and mar2, dragged from mar2 to mar3: as a block of two it
  // may shift by one and keep mar2 taken by its other half; as two single
  // sessions, mar1's moving instead is the wrong session.
  for (int64_t block : {2, 1}) {
    repair::RepairJob j = job(block);
    j.repair["baseline"].as_array()[0]["day"] = "mar";
    j.repair["baseline"].as_array()[0]["period"] = "mar2";
    // Index 2 is A at mie1. Without it the baseline holds A at mar2 and mar1, the two neighbouring
    // cells the block case needs, plus C.
    j.repair["baseline"].as_array().erase(j.repair["baseline"].as_array().begin() + 2);
    j.repair["force"].as_array()[0]["day"] = "mar";
    j.repair["force"].as_array()[0]["period"] = "mar3";
    // Only the period of the origin changes, since its day is already mar.
    j.repair["force"].as_array()[0]["from"]["period"] = "mar2";
    // Both rounds use the same cells, mar2 and mar3, so the block size alone decides. With two,
    // the pair mar1-mar2 has shifted down by one and mar2 is rightly still taken; with one, the
    // session dragged from mar2 never left it.
    EngineResult r = answer(EngineStatus::Feasible,
                            std::vector<EngineSession>{placed("A", "mar", "mar2"), placed("A", "mar", "mar3")});
    EXPECT_EQ(repair::answer_moves_dragged(repair::dragged_move(j), r), block == 2) << block;
  }
  // Answers that are not proposals, and requests without an origin, pass.
  EngineResult blocked = answer(EngineStatus::Infeasible);
  EXPECT_TRUE(repair::answer_moves_dragged(repair::dragged_move(job(1)), blocked));
  repair::RepairJob no_origin = job(1);
  // Without an origin there is no telling which session was dragged. The same cells were refused
  // above as another session moving instead, and here they pass.
  no_origin.repair["force"].as_array()[0].as_object().erase("from");
  EngineResult wrong = answer(EngineStatus::Feasible, std::vector<EngineSession>{
                                                          placed("A", "jue", "jue1"), placed("A", "mar", "mar1"),
                                                          placed("A", "mie", "mie1")});
  EXPECT_TRUE(repair::answer_moves_dragged(repair::dragged_move(no_origin), wrong));
}

// The same check where the target already holds a session of the activity,
// and for a block of two: A at lun1, mar1 and mie1 with mar1 dragged onto
// lun1; M at lun4 and lun5 with lun4 dragged onto vie6.
TEST(RepairDraggedSession, ATargetHeldBySiblingOrABlockOnEitherSide) {
  using Cells = std::vector<std::pair<const char*, const char*>>;
  // Like the builder above, but with the activity, its cells, the drag and the block size as
  // parameters.
  const auto job = [](const char* act, const Cells& base, const char* from, const char* to, int64_t block) {
    auto s = [&](const char* day, const char* period) {
      return json::Value::object({{"activity", act}, {"day", day}, {"period", period}, {"room", nullptr},
                                  {"supports", json::Value::array()}});
    };
    json::Array baseline;
    for (const auto& [day, period] : base) baseline.push_back(s(day, period));
    // The day is read from the first three letters of the period id, so "vie6" lies on "vie". Test
    // cells must keep to that form.
    const std::string from_day = std::string(from).substr(0, 3), to_day = std::string(to).substr(0, 3);
    repair::RepairJob j;
    j.repair = json::Value::object(
        {{"baseline", json::Value(std::move(baseline))},
         {"force", json::Value(json::Array{json::Value::object(
                       {{"activity", act}, {"day", to_day}, {"from", json::Value::object({{"day", from_day}, {"period", from}})},
                        {"period", to}, {"room", nullptr}})})}});
    j.problem = json::Value::object(
        {{"activities", json::Value(json::Array{json::Value::object({{"id", act}, {"block_size", block}})})}});
    return j;
  };
  struct Case {
    const char* what;
    repair::RepairJob job;
    Cells answer;
    bool ok;
  };
  const Cells siblings = {{"lun", "lun1"}, {"mar", "mar1"}, {"mie", "mie1"}};
  const Cells block = {{"lun", "lun4"}, {"lun", "lun5"}};
  // In the sibling cases the target lun1 is held before anything moves, so finding A there proves
  // nothing; what counts is that the origin mar1 is empty. A swap of two alike sessions gives the
  // same cells as no move at all and is refused with it. For the block, either half may land on
  // the target: vie6-vie7 and vie5-vie6 both cover vie6, vie4-vie5 does not. In lun5-lun6 the
  // origin lun5 stays taken by the other half, which is allowed, while a half left at lun4 with
  // the other at vie6 is not.
  const Case cases[] = {
      {"nothing moved: the week as it was", job("A", siblings, "mar1", "lun1", 1), siblings, false},
      {"the dragged took the target, the sibling went to jue1",
       job("A", siblings, "mar1", "lun1", 1), {{"lun", "lun1"}, {"jue", "jue1"}, {"mie", "mie1"}}, true},
      {"the sibling left the target, the dragged stayed",
       job("A", siblings, "mar1", "lun1", 1), {{"jue", "jue1"}, {"mar", "mar1"}, {"mie", "mie1"}}, false},
      {"the sibling went into the freed cell: a swap of alike sessions",
       job("A", siblings, "mar1", "lun1", 1), {{"mar", "mar1"}, {"lun", "lun1"}, {"mie", "mie1"}}, false},
      {"the sibling stayed, another session moved",
       job("A", siblings, "mar1", "lun1", 1), {{"lun", "lun1"}, {"mar", "mar1"}, {"jue", "jue1"}}, false},
      {"the block in order: vie6-vie7", job("M", block, "lun4", "vie6", 2), {{"vie", "vie6"}, {"vie", "vie7"}}, true},
      {"the block from the other side: vie5-vie6", job("M", block, "lun4", "vie6", 2), {{"vie", "vie5"}, {"vie", "vie6"}},
       true},
      {"the block next to the target: vie4-vie5", job("M", block, "lun4", "vie6", 2), {{"vie", "vie4"}, {"vie", "vie5"}},
       false},
      {"the block down its own day: lun5-lun6", job("M", block, "lun5", "lun6", 2), {{"lun", "lun5"}, {"lun", "lun6"}},
       true},
      {"half the block left behind", job("M", block, "lun4", "vie6", 2), {{"lun", "lun4"}, {"vie", "vie6"}}, false},
  };
  for (const Case& c : cases) {
    const repair::DraggedMove move = repair::dragged_move(c.job);
    EngineResult r = answer(EngineStatus::Feasible, std::vector<EngineSession>{});
    // The activity comes from the extracted move, A or M, so the answer always speaks of the one
    // that was dragged.
    for (const auto& [day, period] : c.answer) r.sessions->push_back(placed(move.activity, day, period));
    EXPECT_EQ(repair::answer_moves_dragged(move, r), c.ok) << c.what;
    repair::refuse_unless_dragged_moves(move, r);
    EXPECT_EQ(r.status, c.ok ? EngineStatus::Feasible : EngineStatus::Infeasible) << c.what;
  }
}

TEST_F(Repair, RequestOfACapturedSetupKeepsItsStoredOptionsButTheLimit) {
  // All three options differ from what a repair uses by itself, so each one shows whether it was
  // kept or replaced.
  SolveOptions o;
  o.time_limit_seconds = 120;
  o.seed = 7;
  o.portfolio = 5;
  auto problem = must(problem::build_problem(w.conn, o));
  const std::string ctx = must(context::capture_generation_context(w.conn, problem));
  // Ties the timetable's batch to the captured setup, from which the request now takes its
  // options. Without this the seed would be 42, as in the first test.
  w.exec("UPDATE schedule_batch SET context_id=?1", {ctx});
  auto job = must(repair::prepare_repair_job(w.conn, "s1", "jue", w.cell("jue", 4), 6));
  const json::Value* meta = job.problem.find("meta");
  ASSERT_TRUE(meta);
  // Only the seed 7 comes through: the limit of 120 becomes 15.0, short enough for a user who
  // waits, and the portfolio of 5 becomes 1.
  EXPECT_EQ(json::to_text(*meta->find("time_limit_seconds")), "15.0");
  EXPECT_EQ(json::to_text(*meta->find("seed")), "7");
  EXPECT_EQ(json::to_text(*meta->find("portfolio")), "1");
  // The locks still come from the timetable's own three locked sessions, also when the setup is a
  // captured one.
  EXPECT_EQ(job.problem.find("locks")->as_array().size(), 3u);
}

TEST_F(Repair, RequestRefusals) {
  // A locked session is refused as invalid input with a hint for the user, while an unknown one
  // surfaces as the database error of a lookup that found no row.
  const std::pair<const char*, const char*> cases[] = {
      {"s2", "entrada inválida: La sesión está bloqueada; desbloquéala para reorganizar."},
      {"nobody", "error de base de datos: Query returned no rows"},
  };
  for (const auto& [session, text] : cases) {
    auto r = repair::prepare_repair_job(w.conn, session, "jue", "x", 6);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), text);
  }
  // s1 still exists, but with no active timetable it belongs to none that can be repaired.
  w.exec("UPDATE project SET active_schedule_id=NULL");
  auto r = repair::prepare_repair_job(w.conn, "s1", "jue", "x", 6);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), "entrada inválida: la sesión no pertenece al horario activo");
}

TEST_F(Repair, BlockedPreviews) {
  // The reason shown for an infeasible answer is the summary of its diagnosis when that is text. A
  // missing diagnosis, or a summary of another type such as the number 3, falls back to the fixed
  // message.
  auto infeasible = answer(EngineStatus::Infeasible);
  EXPECT_EQ(must(repair::preview_repair(w.conn, tt, infeasible)).report.hard_blockers,
            std::vector<std::string>{std::string(repair::kInfeasible)});
  infeasible.diagnosis = json::parse(R"({"summary":"Ana no puede"})").value();
  EXPECT_EQ(must(repair::preview_repair(w.conn, tt, infeasible)).report.hard_blockers,
            std::vector<std::string>{"Ana no puede"});
  infeasible.diagnosis = json::parse(R"({"summary":3})").value();
  EXPECT_EQ(must(repair::preview_repair(w.conn, tt, infeasible)).report.hard_blockers,
            std::vector<std::string>{std::string(repair::kInfeasible)});
  auto unknown = answer(EngineStatus::Unknown);
  EXPECT_EQ(must(repair::preview_repair(w.conn, tt, unknown)).report.hard_blockers,
            std::vector<std::string>{std::string(repair::kNoAnswerInTime)});
  // With warnings present, the first one replaces the fixed message for a missing answer. B is not
  // reported at all, not even as a soft warning.
  unknown.warnings = {"A", "B"};
  RelocateResult blocked = must(repair::preview_repair(w.conn, tt, unknown));
  EXPECT_EQ(blocked.report.hard_blockers, std::vector<std::string>{"A"});
  // schedule_id is written as null, while the source timetable, the cascade and the repaired
  // sessions are left out when absent. Whoever reads this text depends on that difference.
  EXPECT_EQ(json::encode_text(blocked), R"({"applied":false,"schedule_id":null,"report":{"hard_blockers":["A"],)"
                                        R"("soft_warnings":[]}})");
  // A status that promises a timetable but brings none breaks the contract with the solver, so it
  // is an error and not a blocked preview.
  auto empty = repair::preview_repair(w.conn, tt, answer(EngineStatus::Feasible));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().display(), "entrada inválida: el motor devolvió FEASIBLE sin sessions");
  // The active timetable is checked first: the same answer that gave a blocked preview a moment
  // ago now fails.
  w.exec("UPDATE project SET active_schedule_id='other'");
  auto moved = repair::preview_repair(w.conn, tt, unknown);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().display(), std::string("entrada inválida: ") + std::string(repair::kActiveChanged));
}

TEST_F(Repair, AProposedPreviewLabelsItsMovesAndLeavesNoRowBehind) {
  ASSERT_OK(crud::upsert_group(w.conn, {"g3", "3ºB", 20, std::nullopt}));
  ASSERT_OK(crud::upsert_teacher(w.conn, {"t9", "Docente 1", std::nullopt, std::nullopt, std::nullopt}));
  // a9 has a group and a teacher but no subject, and a0 has none of the three. They exercise the
  // labels of incomplete activities.
  ASSERT_OK(crud::upsert_activity(w.conn, {"a9", "g3", std::nullopt, "t9", 1, 1, {}, std::nullopt, 9}));
  ASSERT_OK(crud::upsert_activity(w.conn, {"a0", std::nullopt, std::nullopt, std::nullopt, 1, 1, {}, std::nullopt, 10}));
  // Without this preference the first and last periods of the day would give no warnings to
  // compare.
  PreferenceSet p;
  p.avoid_first_last = 2;
  w.preferences(p);
  const std::string before = dump();
  auto result = answer(EngineStatus::Feasible, std::vector<EngineSession>{
                                                   placed("a1", "jue", w.cell("jue", 4), "r1"),
                                                   placed("a1", "mar", w.cell("mar", 1)),
                                                   placed("a2", "Día", w.cell("Día", 2)),
                                                   placed("a2", "mar", w.cell("mar", 2)),
                                                   placed("a3", "mié", w.cell("mié", 6)),
                                               });
  RepairDiff diff;
  // The count is taken over from the solver's diff as it stands: it says 2 while four moves
  // follow. The moves are likewise labelled without being matched against the sessions.
  diff.changes = 2;
  diff.moves = {RepairMove{"a9", RepairSlot{"Día", "x", std::nullopt}, RepairSlot{"mar", "y", std::nullopt}},
                RepairMove{"a0", std::nullopt, RepairSlot{"vie", "z", std::nullopt}},
                RepairMove{"ghost", std::nullopt, std::nullopt}, RepairMove{"a1", std::nullopt, std::nullopt}};
  result.repair_diff = diff;
  RelocateResult preview = must(repair::preview_repair(w.conn, tt, result));
  EXPECT_FALSE(preview.applied);
  EXPECT_EQ(preview.source_schedule_id, tt);
  ASSERT_TRUE(preview.report.cascade);
  EXPECT_EQ(preview.report.cascade->changes, 2);
  std::vector<std::string> labels;
  for (const auto& m : preview.report.cascade->moves) labels.push_back(*m.activity_label);
  // A label joins subject, group and teacher and skips what is missing, so a9 gives "3ºB · Docente
  // 1". With nothing to join, or for an activity that does not exist, the id itself is shown.
  EXPECT_EQ(labels, (std::vector<std::string>{"3ºB · Docente 1", "a0", "ghost", "Mates · 1º ESO A · Ana"}));
  EXPECT_EQ(preview.report.cascade->moves[1].from_day, std::nullopt);
  EXPECT_EQ(preview.report.cascade->moves[1].to_period, std::string("z"));
  // a1 at mar 1 is in the first period and a3 at mié 6 in the last of six. a1 at jue 4 lies
  // between and gives no warning.
  EXPECT_EQ(preview.report.soft_warnings,
            (std::vector<std::string>{"Cae en la 1ª hora del día (el martes a 1ª hora).",
                                      "Cae en la última hora del día (el miércoles a 6ª hora)."}));
  ASSERT_TRUE(preview.repair_sessions);
  EXPECT_EQ(preview.repair_sessions->size(), 5u);
  EXPECT_EQ(dump(), before);
  // Repaired sessions get ids ending in -r and their position in the list, so a row left by the
  // preview would match this pattern.
  EXPECT_EQ(count("SELECT count(*) FROM schedule_session WHERE id LIKE '%-r0'"), "0");
}

TEST_F(Repair, ApplyForksASolverTimetableKeepsItsLocksAndMergesWarnings) {
  PreferenceSet p;
  p.avoid_first_last = 2;
  w.preferences(p);
  // Only the one timetable exists yet, so the query needs no filter. The rows are compared after
  // the apply to show that the original was left as it was.
  const auto solver_rows = w.column("SELECT id||day_id||period_id FROM schedule_session ORDER BY id");
  const std::vector<RepairSessionPlacement> placements{
      {"a1", "jue", w.cell("jue", 4), "r1", {"t3"}},
      {"a1", "mar", w.cell("mar", 1), std::nullopt, {}},  // a locked cell: stays locked
      {"a2", "Día", w.cell("Día", 3), std::nullopt, {}},  // moved away from its lock
      {"a2", "mar", w.cell("mar", 2), std::nullopt, {}},
      {"a3", "mié", w.cell("mié", 3), std::nullopt, {}},
  };
  const std::string y = "Cae en la 1ª hora del día (el martes a 1ª hora).";
  // The warnings passed in are those the user saw in the preview. They are merged with the ones
  // computed on the repaired timetable, computed first and each text once: X, y, X and a computed
  // y give y, X.
  RelocateResult r = must(repair::commit_repair(w.conn, placements, tt, {"X", y, "X"}, std::nullopt));
  ASSERT_TRUE(r.applied);
  const std::string fork = *r.schedule_id;
  EXPECT_NE(fork, tt);
  EXPECT_EQ(r.report.soft_warnings, (std::vector<std::string>{y, "X"}));
  // No diff was passed, so the report has no cascade.
  EXPECT_EQ(r.report.cascade, std::nullopt);
  EXPECT_EQ(count("SELECT active_schedule_id FROM project"), fork);
  EXPECT_EQ(w.column("SELECT id||day_id||period_id FROM schedule_session WHERE schedule_id='" + tt + "' ORDER BY id"),
            solver_rows);
  // A session is locked again when the source had a lock on the same activity, day and period. r1
  // at mar 1 and r3 at mar 2 match; r2 went from Día 2 to Día 3 and loses its lock. All rows are
  // marked manual, and an empty list of supports is stored as NULL.
  EXPECT_EQ(w.column("SELECT id||'@'||locked||'@'||source||'@'||coalesce(supports_json,'-') FROM schedule_session "
                     "WHERE schedule_id='" + fork + "' ORDER BY id"),
            (std::vector<std::string>{fork + "-r0@0@manual@[\"t3\"]", fork + "-r1@1@manual@-", fork + "-r2@0@manual@-",
                                      fork + "-r3@1@manual@-", fork + "-r4@0@manual@-"}));
  EXPECT_EQ(count("SELECT violations_json FROM schedule WHERE id='" + fork + "'"),
            R"([{"kind":"soft","label":")" + y + R"("},{"kind":"soft","label":"X"}])");

  // A second repair right away edits the fork in place, under the same ids.
  RelocateResult again = must(repair::commit_repair(w.conn, placements, fork, {}, std::nullopt));
  EXPECT_EQ(again.schedule_id, fork);
  // Still two timetables: the original and its fork. The sessions of the fork were replaced, or
  // the repeated ids would have clashed.
  EXPECT_EQ(count("SELECT count(*) FROM schedule"), "2");
  // And a preview of the fork still leaves nothing behind.
  const std::string before = dump();
  // A repair edits this timetable in place, so sessions that the preview had replaced and not put
  // back would show in the dump.
  auto preview = repair::preview_repair(w.conn, fork, answer(EngineStatus::Optimal, std::vector<EngineSession>{
                                                                                      placed("a1", "jue", "x")}));
  ASSERT_TRUE(preview) << preview.error().display();
  EXPECT_EQ(dump(), before);
}

TEST_F(Repair, RepairedIdsUseTheWholeTimetableId) {
  // The copy takes its batch from the existing timetable. There must be exactly one, since each
  // source row would insert the same id again.
  w.exec("INSERT INTO schedule(id, batch_id, source, created_at) SELECT 'H7K2Q9ZXW3', batch_id, 'fork', '1' FROM schedule");
  // The last argument lists the locked cells. a2 at q is among them and gets locked = 1; a1 at p
  // is not and gets 0.
  ASSERT_OK(repair::insert_repaired_sessions(w.conn, "H7K2Q9ZXW3",
                                             {{"a1", "Día", "p", std::nullopt, {}}, {"a2", "Día", "q", "r1", {}}},
                                             {{"a2", "Día", "q"}}));
  EXPECT_EQ(w.column("SELECT id||'@'||locked FROM schedule_session WHERE schedule_id='H7K2Q9ZXW3' ORDER BY id"),
            (std::vector<std::string>{"H7K2Q9ZXW3-r0@0", "H7K2Q9ZXW3-r1@1"}));
}

TEST_F(Repair, AFailedApplyLeavesNothing) {
  const std::vector<RepairSessionPlacement> good{{"a1", "jue", w.cell("jue", 4), std::nullopt, {}}};
  const std::string before = dump();
  struct Case {
    const char* name;
    std::vector<RepairSessionPlacement> placements;
    std::string source;
    std::string error;
  };
  // Each of these is refused as invalid input with its own text. Names of activities and days are
  // checked before the database's own constraints can complain, which gives the user the kind of
  // row that is missing.
  const Case cases[] = {
      {"empty", {}, tt, "entrada inválida: repair sin sessions"},
      {"other source", good, "tt9", "entrada inválida: " + std::string(repair::kActiveChanged)},
      {"unknown activity", {{"nope", "jue", "x", std::nullopt, {}}}, tt,
       "entrada inválida: la reorganización nombra filas que no existen (activity)"},
      {"unknown day", {{"a1", "domingo", "x", std::nullopt, {}}}, tt,
       "entrada inválida: la reorganización nombra filas que no existen (day)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = repair::commit_repair(w.conn, c.placements, c.source, {}, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), c.error);
    EXPECT_EQ(dump(), before);
  }
  // A repaired id already taken fails in the middle, after the fork: all of it goes.
  w.exec("UPDATE schedule SET source='fork'");
  // Puts that id into another timetable. Clearing the sessions of tt does not free it, so the
  // insert has to fail. The active timetable stays tt, otherwise the source check would refuse the
  // call earlier.
  w.timetable({{tt + "-r0", "a1", "vie", 1, {}}}, "fork", false);
  const std::string with_clash = dump();
  auto clash = repair::commit_repair(w.conn, good, tt, {}, std::nullopt);
  ASSERT_FALSE(clash);
  // The failure comes from the insert, not from a check made beforehand, so the work already done
  // has to be undone.
  EXPECT_TRUE(clash.error().is(CoreError::Kind::Db));
  EXPECT_EQ(dump(), with_clash);
  // The apply after a preview rechecks the active timetable on the database it writes.
  w.exec("UPDATE project SET active_schedule_id='tt2'");
  // apply_repair has its own text for a changed timetable, because here the user has already seen
  // a preview that no longer holds.
  auto changed = repair::apply_repair(w.conn, good, tt, {}, std::nullopt);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().display(), "entrada inválida: " + std::string(repair::kActiveChangedSincePreview));
}

TEST_F(Repair, RepairAndApplyReturnsABlockedPreviewUnapplied) {
  auto infeasible = answer(EngineStatus::Infeasible);
  const std::string before = dump();
  // A blocked answer comes back as an ordinary result with applied false, so callers must look at
  // that flag and not only for an error.
  RelocateResult r = must(repair::repair_and_apply(w.conn, tt, infeasible));
  EXPECT_FALSE(r.applied);
  EXPECT_EQ(dump(), before);
  RelocateResult done = must(repair::repair_and_apply(
      w.conn, tt, answer(EngineStatus::Optimal, std::vector<EngineSession>{placed("a1", "jue", w.cell("jue", 4))})));
  EXPECT_TRUE(done.applied);
  ASSERT_TRUE(done.report.cascade);
  // The answer brought no diff, yet this path reports a cascade with 0 changes, unlike
  // commit_repair when it is given none.
  EXPECT_EQ(done.report.cascade->changes, 0);
}

TEST_F(Repair, ACapturedSetupIsRepairedOnAWorkingCopyAndCopiedBack) {
  SolveOptions o;
  auto problem = must(problem::build_problem(w.conn, o));
  const std::string ctx = must(context::capture_generation_context(w.conn, problem));
  w.exec("UPDATE schedule_batch SET context_id=?1", {ctx});
  // The name is changed after the capture, so the live setup and the captured one differ from here
  // on.
  w.exec("UPDATE teacher SET name='Ana María' WHERE id='t1'");
  // a2 at Día 2 is a locked cell of the source, so its lock must survive the way through the
  // working copy as well.
  const std::vector<RepairSessionPlacement> placements{{"a1", "jue", w.cell("jue", 4), std::nullopt, {}},
                                                       {"a2", "Día", w.cell("Día", 2), std::nullopt, {}}};
  RelocateResult r = must(repair::commit_repair(w.conn, placements, tt, {}, std::nullopt));
  ASSERT_TRUE(r.applied);
  // The new timetable and its place as the active one must arrive in the project's own database,
  // not just in the copy.
  EXPECT_EQ(count("SELECT active_schedule_id FROM project"), *r.schedule_id);
  EXPECT_EQ(w.column("SELECT activity_id||'@'||day_id||'@'||locked FROM schedule_session WHERE schedule_id='" +
                     *r.schedule_id + "' ORDER BY activity_id"),
            (std::vector<std::string>{"a1@jue@0", "a2@Día@1"}));
  // Only the timetable is copied back. Had the setup come along, the teacher would have the
  // captured name again and the later edit would be lost.
  EXPECT_EQ(count("SELECT name FROM teacher WHERE id='t1'"), "Ana María");
}

}  // namespace
}  // namespace vestrano::testing
