// Relocation and repair end to end through the test host, with the stand-in
// solver solving for real (started from the host's resource folder): a
// generated timetable is checked, moved by hand, searched for a repair,
// previewed and applied; an independent checker then reads the timetable back
// and confirms the forced cell, the change limit, the locks and that no hard
// clash appeared.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "core/json/text.h"
#include "testhost/testhost_client.h"
#include "tests/testhost/solving_host_fixture.h"

namespace vestrano::testhost {
namespace {

struct Placed {
  std::string id, activity, day, period;
  std::optional<std::string> room;
  bool locked = false;
};

const std::map<std::string, std::pair<std::string, std::string>> kActivities = {
    // activity -> (group, teacher)
    {"a1", {"g1", "t1"}}, {"a2", {"g1", "t2"}}, {"a3", {"g2", "t1"}}, {"a4", {"g2", "t3"}}};

class RelocateRepairEndToEnd : public SolvingHostTest {
 protected:
  RelocateRepairEndToEnd() : SolvingHostTest("vestrano-e2e-repair-") {}

  // A new project file with a uniform week: five days and `slots` hourly
  // periods from 09:00.
  void create_week(const std::string& file, int slots) {
    std::string path;
    json::write_string(path, (dir_ / file).string());
    ok("create_project", R"({"path":)" + path + "}");
    ok("set_grid_mode", R"({"mode":"uniform"})");
    const char* days[] = {"lun", "mar", "mie", "jue", "vie"};
    for (int d = 0; d < 5; ++d) {
      ok("upsert_day", std::string(R"({"d":{"id":")") + days[d] + R"(","code":"X","label":")" + days[d] +
                           R"(","position":)" + std::to_string(d) + "}}");
    }
    for (int s = 1; s <= slots; ++s) {
      ok("upsert_template_slot", R"({"t":{"id":"s)" + std::to_string(s) + R"(","label":")" + std::to_string(s) +
                                     R"(ª","position":)" + std::to_string(s) + R"(,"start_min":)" +
                                     std::to_string(480 + 60 * s) + R"(,"end_min":)" + std::to_string(535 + 60 * s) +
                                     "}}");
    }
  }

  void build_school() {
    create_week("escuela.vestrano", 4);
    ok("upsert_teacher", R"({"t":{"id":"t1","name":"Ana"}})");
    ok("upsert_teacher", R"({"t":{"id":"t2","name":"Bea"}})");
    ok("upsert_teacher", R"({"t":{"id":"t3","name":"Carlos"}})");
    ok("upsert_group", R"({"g":{"id":"g1","name":"1º A"}})");
    ok("upsert_group", R"({"g":{"id":"g2","name":"1º B"}})");
    ok("upsert_subject", R"({"s":{"id":"mat","name":"Mates","features":[]}})");
    ok("upsert_subject", R"({"s":{"id":"cie","name":"Ciencias","features":[]}})");
    const std::pair<const char*, int> hours[] = {{"a1", 4}, {"a2", 3}, {"a3", 3}, {"a4", 4}};
    for (const auto& [id, h] : hours) {
      const auto& [group, teacher] = kActivities.at(id);
      const std::string subject = std::string(id) == "a1" || std::string(id) == "a3" ? "mat" : "cie";
      ok("upsert_activity", std::string(R"({"a":{"id":")") + id + R"(","group_id":")" + group +
                                R"(","subject_id":")" + subject + R"(","teacher_id":")" + teacher +
                                R"(","hours_per_week":)" + std::to_string(h) + R"(,"block_size":1,"room_required":[]}})");
    }
  }

  std::vector<Placed> sessions() {
    std::vector<Placed> out;
    json::Value state = ok("get_state");
    const json::Value* list = state.find("sessions");
    if (!list || !list->is_array()) return out;
    for (const json::Value& s : list->as_array()) {
      Placed p;
      p.id = s.find("id")->as_string();
      p.activity = s.find("activity_id")->as_string();
      p.day = s.find("day_id")->as_string();
      p.period = s.find("period_id")->as_string();
      if (const json::Value* r = s.find("room_id"); r && r->is_string()) p.room = r->as_string();
      p.locked = s.find("locked")->as_bool();
      out.push_back(p);
    }
    return out;
  }

  std::string active() {
    json::Value state = ok("get_state");
    const json::Value* id = state.find("project")->find("active_schedule_id");
    return id && id->is_string() ? std::string(id->as_string()) : "";
  }

  // No group, teacher or room twice in one cell.
  static std::vector<std::string> hard_clashes(const std::vector<Placed>& all) {
    std::map<std::tuple<std::string, std::string, std::string>, int> busy;
    std::vector<std::string> clashes;
    for (const Placed& p : all) {
      const auto& [group, teacher] = kActivities.at(p.activity);
      std::vector<std::string> who{"g:" + group, "t:" + teacher};
      if (p.room) who.push_back("r:" + *p.room);
      for (const auto& w : who) {
        if (++busy[{p.day, p.period, w}] == 2) clashes.push_back(w + "@" + p.day + "/" + p.period);
      }
    }
    return clashes;
  }

  // Generates once (for an active timetable) and writes the week given as
  // (activity, day, slot) over it, as an applied placement list.
  void lay_out(const std::vector<std::tuple<std::string, std::string, int>>& week) {
    ok("generate", R"({"opts":{"time_limit_seconds":600,"seed":3,"workers":1,"portfolio":1}})");
    const std::string generated = active();
    ASSERT_FALSE(generated.empty());
    std::string list;
    for (const auto& [activity, day, slot] : week) {
      if (!list.empty()) list += ",";
      list += R"({"activity":")" + activity + R"(","day":")" + day + R"(","period":")" +
              std::to_string(day.size()) + ":" + day + "s" + std::to_string(slot) + R"(","room":null,"supports":[]})";
    }
    json::Value laid = ok("repair_relocate", R"({"sessionId":"x","dayId":"x","periodId":"x","commit":true,"sessions":[)" +
                                                 list + R"(],"sourceScheduleId":")" + generated + R"("})");
    ASSERT_TRUE(laid.find("applied")->as_bool()) << json::to_text(laid);
  }

  // The cells ("day/period") of one activity, as stored or as proposed.
  std::multiset<std::string> stored_cells(const std::string& activity) {
    std::multiset<std::string> out;
    for (const Placed& p : sessions()) {
      if (p.activity == activity) out.insert(p.day + "/" + p.period);
    }
    return out;
  }
  static std::multiset<std::string> proposed_cells(const json::Value& preview, const std::string& activity) {
    std::multiset<std::string> out;
    for (const json::Value& s : preview.find("repair_sessions")->as_array()) {
      if (s.find("activity")->as_string() == activity) {
        out.insert(std::string(s.find("day")->as_string()) + "/" + std::string(s.find("period")->as_string()));
      }
    }
    return out;
  }
  // The moves of one activity in a proposal, as "from>to" periods.
  static std::vector<std::string> moves_of(const json::Value& preview, const std::string& activity) {
    std::vector<std::string> out;
    for (const json::Value& m : preview.find("report")->find("cascade")->find("moves")->as_array()) {
      if (m.find("activity_id")->as_string() == activity) {
        out.push_back(std::string(m.find("from_period")->as_string()) + ">" + std::string(m.find("to_period")->as_string()));
      }
    }
    return out;
  }
  // The schedules of the portfolio with their stored soft texts.
  std::string portfolio() {
    json::Value state = ok("get_state");
    std::string out;
    for (const json::Value& s : state.find("schedules")->as_array()) {
      out += std::string(s.find("id")->as_string()) + " " + json::to_text(*s.find("violations")) + "\n";
    }
    return out;
  }

};

std::string cell_id(const std::string& day, int slot) {
  return std::to_string(day.size()) + ":" + day + "s" + std::to_string(slot);
}

TEST_F(RelocateRepairEndToEnd, CheckCommitSearchPreviewApply) {
  build_school();
  json::Value generated = ok("generate", R"({"opts":{"time_limit_seconds":600,"seed":3,"workers":1,"portfolio":1}})");
  ASSERT_TRUE(generated.is_object());
  const std::string solver_tt = active();
  ASSERT_FALSE(solver_tt.empty()) << json::to_text(generated);
  std::vector<Placed> before = sessions();
  ASSERT_EQ(before.size(), 14u);
  ASSERT_TRUE(hard_clashes(before).empty());

  // A free cell for one session of a1 (group g1, teacher t1).
  const Placed moved = *std::find_if(before.begin(), before.end(), [](const Placed& p) { return p.activity == "a1"; });
  std::string free_day, free_period;
  for (const char* d : {"lun", "mar", "mie", "jue", "vie"}) {
    for (int s = 1; s <= 4 && free_day.empty(); ++s) {
      const std::string period = cell_id(d, s);
      bool busy = false;
      for (const Placed& p : before) {
        if (p.day != d || p.period != period) continue;
        const auto& [g, t] = kActivities.at(p.activity);
        busy = busy || g == "g1" || t == "t1";
      }
      if (!busy) {
        free_day = d;
        free_period = period;
      }
    }
  }
  ASSERT_FALSE(free_day.empty());
  const std::string move_args =
      R"({"sessionId":")" + moved.id + R"(","dayId":")" + free_day + R"(","periodId":")" + free_period + "\"";

  // Check: nothing written.
  json::Value check = ok("relocate_session", move_args + R"(,"commit":false})");
  EXPECT_FALSE(check.find("applied")->as_bool());
  EXPECT_TRUE(check.find("report")->find("hard_blockers")->as_array().empty()) << json::to_text(check);
  EXPECT_EQ(active(), solver_tt);

  // Commit: a fork of the solver's timetable becomes active.
  json::Value commit = ok("relocate_session", move_args + "}");
  ASSERT_TRUE(commit.find("applied")->as_bool()) << json::to_text(commit);
  const std::string fork(commit.find("schedule_id")->as_string());
  EXPECT_NE(fork, solver_tt);
  EXPECT_EQ(active(), fork);
  std::vector<Placed> after_move = sessions();
  ASSERT_TRUE(hard_clashes(after_move).empty());

  // Lock one session of a4; the repair must keep it.
  const Placed locked = *std::find_if(after_move.begin(), after_move.end(), [](const Placed& p) { return p.activity == "a4"; });
  ok("set_session_locked", R"({"sessionId":")" + locked.id + R"(","locked":true})");

  // Search: put an a1 session where a2 (same group) sits; a plain move is blocked.
  after_move = sessions();
  const Placed forced = *std::find_if(after_move.begin(), after_move.end(), [](const Placed& p) { return p.activity == "a1"; });
  const Placed occupant = *std::find_if(after_move.begin(), after_move.end(), [](const Placed& p) { return p.activity == "a2"; });
  const std::string search_args = R"({"sessionId":")" + forced.id + R"(","dayId":")" + occupant.day +
                                  R"(","periodId":")" + occupant.period + "\"";
  json::Value blocked = ok("relocate_session", search_args + R"(,"commit":false})");
  EXPECT_FALSE(blocked.find("report")->find("hard_blockers")->as_array().empty());

  const int max_changes = 3;
  json::Value preview = ok("repair_relocate", search_args + R"(,"commit":false,"maxChanges":)" +
                                                  std::to_string(max_changes) + "}");
  ASSERT_TRUE(preview.is_object());
  ASSERT_TRUE(preview.find("report")->find("hard_blockers")->as_array().empty()) << json::to_text(preview);
  ASSERT_NE(preview.find("repair_sessions"), nullptr) << json::to_text(preview);
  EXPECT_EQ(preview.find("source_schedule_id")->as_string(), fork);
  EXPECT_EQ(sessions().size(), after_move.size()) << "a preview writes nothing";

  // Apply what was previewed.
  std::string warnings = json::to_text(*preview.find("report")->find("soft_warnings"));
  json::Value applied = ok("repair_relocate", search_args + R"(,"commit":true,"sessions":)" +
                                                  json::to_text(*preview.find("repair_sessions")) +
                                                  R"(,"sourceScheduleId":")" + fork + R"(","softWarnings":)" +
                                                  warnings + "}");
  ASSERT_TRUE(applied.find("applied")->as_bool()) << json::to_text(applied);
  EXPECT_EQ(applied.find("schedule_id")->as_string(), fork);

  // The independent check, from the timetable as read back.
  std::vector<Placed> after = sessions();
  ASSERT_EQ(after.size(), after_move.size());
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const Placed& p) {
    return p.activity == "a1" && p.day == occupant.day && p.period == occupant.period;
  })) << "the forced cell";
  EXPECT_TRUE(std::any_of(after.begin(), after.end(), [&](const Placed& p) {
    return p.activity == "a4" && p.day == locked.day && p.period == locked.period && p.locked;
  })) << "the locked session stays, locked";
  std::multiset<std::tuple<std::string, std::string, std::string>> was, now;
  for (const Placed& p : after_move) was.insert({p.activity, p.day, p.period});
  for (const Placed& p : after) now.insert({p.activity, p.day, p.period});
  int moved_sessions = 0;
  for (const auto& cell : now) {
    if (was.count(cell) < now.count(cell)) ++moved_sessions;
  }
  EXPECT_GE(moved_sessions, 1);
  EXPECT_LE(moved_sessions, max_changes + 1) << "the forced session and at most maxChanges others";
  EXPECT_TRUE(hard_clashes(after).empty());
  EXPECT_EQ(active(), fork);
}

// One activity with three sessions, one on each of Monday to Wednesday at
// the first hour; Thursday's first hour is free for its group but its
// teacher teaches 1º B there. The middle session is dragged there: the
// proposal and the applied timetable move that one and free Tuesday, and the
// count above the moves is the number of moves.
TEST_F(RelocateRepairEndToEnd, TheDraggedSessionIsTheOneThatMoves) {
  create_week("tres.vestrano", 3);
  ok("upsert_teacher", R"({"t":{"id":"t1","name":"Ana"}})");
  ok("upsert_group", R"({"g":{"id":"g1","name":"1º A"}})");
  ok("upsert_group", R"({"g":{"id":"g2","name":"1º B"}})");
  ok("upsert_subject", R"({"s":{"id":"bio","name":"Biología","features":[]}})");
  ok("upsert_activity", R"({"a":{"id":"bio","group_id":"g1","subject_id":"bio","teacher_id":"t1","hours_per_week":3,)"
                        R"("block_size":1,"room_required":[]}})");
  ok("upsert_activity", R"({"a":{"id":"otra","group_id":"g2","subject_id":"bio","teacher_id":"t1","hours_per_week":1,)"
                        R"("block_size":1,"room_required":[]}})");
  ok("generate", R"({"opts":{"time_limit_seconds":600,"seed":3,"workers":1,"portfolio":1}})");
  const std::string generated = active();
  ASSERT_FALSE(generated.empty());

  // The week laid out as described, written as an applied placement list.
  auto at = [](const char* activity, const std::string& day) {
    return std::string(R"({"activity":")") + activity + R"(","day":")" + day + R"(","period":")" + cell_id(day, 1) +
           R"(","room":null,"supports":[]})";
  };
  json::Value laid = ok("repair_relocate", R"({"sessionId":"x","dayId":"x","periodId":"x","commit":true,"sessions":[)" +
                                               at("bio", "lun") + "," + at("bio", "mar") + "," + at("bio", "mie") + "," +
                                               at("otra", "jue") + R"(],"sourceScheduleId":")" + generated + R"("})");
  ASSERT_TRUE(laid.find("applied")->as_bool()) << json::to_text(laid);
  std::vector<Placed> before = sessions();
  ASSERT_EQ(before.size(), 4u);
  const Placed middle = *std::find_if(before.begin(), before.end(), [](const Placed& p) { return p.day == "mar"; });
  ASSERT_EQ(middle.activity, "bio");

  const std::string args = R"({"sessionId":")" + middle.id + R"(","dayId":"jue","periodId":")" + cell_id("jue", 1) + "\"";
  json::Value blocked = ok("relocate_session", args + R"(,"commit":false})");
  ASSERT_FALSE(blocked.find("report")->find("hard_blockers")->as_array().empty()) << json::to_text(blocked);

  json::Value preview = ok("repair_relocate", args + R"(,"commit":false,"maxChanges":6})");
  ASSERT_TRUE(preview.find("report")->find("hard_blockers")->as_array().empty()) << json::to_text(preview);
  std::multiset<std::string> proposed;
  for (const json::Value& s : preview.find("repair_sessions")->as_array()) {
    if (s.find("activity")->as_string() == "bio") proposed.insert(std::string(s.find("day")->as_string()));
  }
  EXPECT_EQ(proposed, (std::multiset<std::string>{"jue", "lun", "mie"})) << json::to_text(preview);
  const json::Value& cascade = *preview.find("report")->find("cascade");
  std::vector<std::string> bio_moves;
  for (const json::Value& m : cascade.find("moves")->as_array()) {
    if (m.find("activity_id")->as_string() == "bio") {
      bio_moves.push_back(std::string(m.find("from_day")->as_string()) + ">" + std::string(m.find("to_day")->as_string()));
    }
  }
  EXPECT_EQ(bio_moves, std::vector<std::string>{"mar>jue"}) << json::to_text(cascade);
  EXPECT_EQ(static_cast<size_t>(cascade.find("changes")->as_int()), cascade.find("moves")->as_array().size())
      << json::to_text(cascade);

  json::Value applied = ok("repair_relocate", args + R"(,"commit":true,"sessions":)" +
                                                  json::to_text(*preview.find("repair_sessions")) +
                                                  R"(,"sourceScheduleId":")" + active() + R"(","softWarnings":[]})");
  ASSERT_TRUE(applied.find("applied")->as_bool()) << json::to_text(applied);
  std::multiset<std::string> now;
  for (const Placed& p : sessions()) {
    if (p.activity == "bio") now.insert(p.day + "/" + p.period);
  }
  EXPECT_EQ(now, (std::multiset<std::string>{"jue/" + cell_id("jue", 1), "lun/" + cell_id("lun", 1),
                                             "mie/" + cell_id("mie", 1)}));
}

// One activity with a session on Monday, Tuesday and Wednesday at the first
// hour; Tuesday's is dragged onto Monday's, which its sibling holds. With no
// change allowed there is no reorganisation: the blocked preview, and an
// immediate apply writes nothing. With changes allowed the stand-in moves the
// sibling away: Tuesday is freed, Monday holds the activity, and applying it
// stores just that.
TEST_F(RelocateRepairEndToEnd, ADragOntoASiblingMovesItOrIsRefused) {
  create_week("hermanas.vestrano", 3);
  ok("upsert_teacher", R"({"t":{"id":"t1","name":"Ana"}})");
  ok("upsert_group", R"({"g":{"id":"g1","name":"1º A"}})");
  ok("upsert_subject", R"({"s":{"id":"ing","name":"Inglés","features":[]}})");
  ok("upsert_activity", R"({"a":{"id":"ing","group_id":"g1","subject_id":"ing","teacher_id":"t1","hours_per_week":3,)"
                        R"("block_size":1,"room_required":[]}})");
  lay_out({{"ing", "lun", 1}, {"ing", "mar", 1}, {"ing", "mie", 1}});
  const std::multiset<std::string> before = stored_cells("ing");
  const std::string before_portfolio = portfolio();
  const std::vector<Placed> week = sessions();
  const Placed tuesday = *std::find_if(week.begin(), week.end(), [](const Placed& p) { return p.day == "mar"; });
  const std::string args =
      R"({"sessionId":")" + tuesday.id + R"(","dayId":"lun","periodId":")" + cell_id("lun", 1) + "\"";

  for (const char* commit : {"false", "true"}) {
    json::Value refused = ok("repair_relocate", args + R"(,"commit":)" + commit + R"(,"maxChanges":0})");
    ASSERT_TRUE(refused.is_object());
    EXPECT_FALSE(refused.find("applied")->as_bool()) << json::to_text(refused);
    EXPECT_EQ(json::to_text(*refused.find("report")->find("hard_blockers")),
              R"(["No hay reorganización corta que permita ese cambio respetando las restricciones obligatorias."])")
        << json::to_text(refused);
    EXPECT_EQ(refused.find("repair_sessions"), nullptr);
    EXPECT_EQ(stored_cells("ing"), before) << "commit " << commit;
    EXPECT_EQ(portfolio(), before_portfolio) << "commit " << commit << ": no copy, no new exceptions";
  }

  json::Value preview = ok("repair_relocate", args + R"(,"commit":false,"maxChanges":6})");
  ASSERT_TRUE(preview.is_object());
  ASSERT_TRUE(preview.find("report")->find("hard_blockers")->as_array().empty()) << json::to_text(preview);
  const std::multiset<std::string> proposed = proposed_cells(preview, "ing");
  EXPECT_EQ(proposed.size(), 3u);
  EXPECT_EQ(proposed.count("lun/" + cell_id("lun", 1)), 1u) << json::to_text(preview);
  EXPECT_EQ(proposed.count("mar/" + cell_id("mar", 1)), 0u) << "Tuesday is freed: " << json::to_text(preview);
  EXPECT_EQ(proposed.count("mie/" + cell_id("mie", 1)), 1u);
  const std::vector<std::string> moved = moves_of(preview, "ing");
  EXPECT_NE(std::find(moved.begin(), moved.end(), cell_id("mar", 1) + ">" + cell_id("lun", 1)), moved.end())
      << json::to_text(preview);
  const json::Value& cascade = *preview.find("report")->find("cascade");
  EXPECT_EQ(cascade.find("changes")->as_int(), 2) << "the dragged session and its sibling";
  EXPECT_EQ(static_cast<size_t>(cascade.find("changes")->as_int()), cascade.find("moves")->as_array().size());

  json::Value applied = ok("repair_relocate", args + R"(,"commit":true,"sessions":)" +
                                                  json::to_text(*preview.find("repair_sessions")) +
                                                  R"(,"sourceScheduleId":")" + active() + R"(","softWarnings":[]})");
  ASSERT_TRUE(applied.find("applied")->as_bool()) << json::to_text(applied);
  EXPECT_EQ(stored_cells("ing"), proposed);
}

// "Montaje", a block of two hours of 1º SMR A on Monday's 4th and 5th hour;
// another subject of the group at Friday's 7th. The first hour dropped on
// Friday's 6th lands there and the block keeps its order (6th-7th), the
// other subject moving away; the first hour of that block dropped on
// Tuesday's 7th, the last of the day, cannot keep the order and the block
// covers it from the other side (6th-7th).
TEST_F(RelocateRepairEndToEnd, ABlockLandsWithTheDraggedHourInTheTarget) {
  create_week("bloques.vestrano", 7);
  ok("set_block_minutes", R"({"blockMinutes":55})");  // blocks count only with a block length
  ok("upsert_teacher", R"({"t":{"id":"t1","name":"Ana"}})");
  ok("upsert_teacher", R"({"t":{"id":"t2","name":"Bea"}})");
  ok("upsert_group", R"({"g":{"id":"g1","name":"1º SMR A"}})");
  ok("upsert_subject", R"({"s":{"id":"mon","name":"Montaje","features":[]}})");
  ok("upsert_subject", R"({"s":{"id":"red","name":"Redes","features":[]}})");
  ok("upsert_activity", R"({"a":{"id":"mon","group_id":"g1","subject_id":"mon","teacher_id":"t1","hours_per_week":2,)"
                        R"("block_size":2,"room_required":[]}})");
  ok("upsert_activity", R"({"a":{"id":"red","group_id":"g1","subject_id":"red","teacher_id":"t2","hours_per_week":1,)"
                        R"("block_size":1,"room_required":[]}})");
  lay_out({{"mon", "lun", 4}, {"mon", "lun", 5}, {"red", "vie", 7}});

  struct Case {
    std::string from_day;
    int from_slot;
    std::string to_day;
    int to_slot;
    int first_slot;  // where the block starts afterwards
    bool in_order;   // the dragged hour is the one in the target
  };
  const Case cases[] = {{"lun", 4, "vie", 6, 6, true}, {"vie", 6, "mar", 7, 6, false}};
  for (const Case& c : cases) {
    const std::vector<Placed> week = sessions();
    const auto dragged = std::find_if(week.begin(), week.end(), [&](const Placed& p) {
      return p.activity == "mon" && p.day == c.from_day && p.period == cell_id(c.from_day, c.from_slot);
    });
    ASSERT_NE(dragged, week.end()) << c.from_day << c.from_slot;
    const std::string args = R"({"sessionId":")" + dragged->id + R"(","dayId":")" + c.to_day + R"(","periodId":")" +
                             cell_id(c.to_day, c.to_slot) + "\"";
    json::Value preview = ok("repair_relocate", args + R"(,"commit":false,"maxChanges":6})");
    ASSERT_TRUE(preview.is_object());
    ASSERT_TRUE(preview.find("report")->find("hard_blockers")->as_array().empty()) << json::to_text(preview);
    const std::multiset<std::string> block = {c.to_day + "/" + cell_id(c.to_day, c.first_slot),
                                              c.to_day + "/" + cell_id(c.to_day, c.first_slot + 1)};
    EXPECT_EQ(proposed_cells(preview, "mon"), block) << json::to_text(preview);
    const std::vector<std::string> moved = moves_of(preview, "mon");
    const std::string dragged_move = cell_id(c.from_day, c.from_slot) + ">" + cell_id(c.to_day, c.to_slot);
    EXPECT_EQ(std::find(moved.begin(), moved.end(), dragged_move) != moved.end(), c.in_order) << json::to_text(preview);

    json::Value applied = ok("repair_relocate", args + R"(,"commit":true,"sessions":)" +
                                                    json::to_text(*preview.find("repair_sessions")) +
                                                    R"(,"sourceScheduleId":")" + active() + R"(","softWarnings":[]})");
    ASSERT_TRUE(applied.find("applied")->as_bool()) << json::to_text(applied);
    EXPECT_EQ(stored_cells("mon"), block);
  }
}

}  // namespace
}  // namespace vestrano::testhost
