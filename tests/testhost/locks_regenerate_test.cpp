// Locks and the next generation through the test host, with the stand-in
// solver solving for real: sessions locked on a generated timetable are where
// they were in the timetable generated next, and still locked there; one
// unlocked there is no longer sent as a lock; and no batch ever reads as
// generated from another setup because of a lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/json/text.h"
#include "tests/testhost/solving_host_fixture.h"

namespace vestrano::testhost {
namespace {

using Cell = std::tuple<std::string, std::string, std::string>;  // activity, day, period

struct Placed {
  std::string id;
  Cell cell;
  bool locked = false;
};

std::string text(const json::Value* v) { return v && v->is_string() ? std::string(v->as_string()) : ""; }

class LocksRegenerate : public SolvingHostTest {
 protected:
  LocksRegenerate() : SolvingHostTest("vestrano-e2e-locks-") {}

  void generate(int seed) {
    ok("generate", R"({"opts":{"time_limit_seconds":600,"seed":)" + std::to_string(seed) +
                       R"(,"workers":1,"portfolio":1}})");
  }
  std::vector<Placed> active_sessions() {
    std::vector<Placed> out;
    json::Value state = ok("get_state");
    for (const json::Value& s : state.find("sessions")->as_array()) {
      const Cell cell{text(s.find("activity_id")), text(s.find("day_id")), text(s.find("period_id"))};
      out.push_back({text(s.find("id")), cell, s.find("locked")->as_bool()});
    }
    return out;
  }
  std::string active_id() { return text(ok("get_state").find("project")->find("active_schedule_id")); }
  // The locks the active timetable's generation sent to the solver.
  std::set<Cell> sent_locks() {
    std::set<Cell> out;
    json::Value state = ok("get_state");
    const json::Value* ctx = state.find("active_context");
    if (!ctx || !ctx->is_object()) return out;
    for (const json::Value& l : ctx->find("problem")->find("locks")->as_array()) {
      out.emplace(text(l.find("activity")), text(l.find("day")), text(l.find("period")));
    }
    return out;
  }
  size_t setup_locks() { return ok("get_state").find("locks")->as_array().size(); }
  // Batches that read as generated from a setup other than the current one.
  std::vector<std::string> stale_batches() {
    std::vector<std::string> out;
    // The answer is held by name: a loop over a temporary's member would read
    // it after the temporary is gone.
    const json::Value batches = ok("list_schedule_batches");
    for (const json::Value& b : batches.as_array()) {
      if (!b.find("context_is_current")->as_bool()) out.push_back(text(b.find("id")));
    }
    return out;
  }
  void set_locked(const std::string& session, bool locked) {
    ok("set_session_locked", R"({"sessionId":")" + session + R"(","locked":)" + (locked ? "true" : "false") + "}");
  }
};

// Three sessions of three different activities, spread over the week.
std::vector<Placed> pick_three(std::vector<Placed> sessions) {
  std::sort(sessions.begin(), sessions.end(), [](const Placed& a, const Placed& b) { return a.cell < b.cell; });
  std::vector<Placed> out;
  std::set<std::string> activities;
  for (size_t step : {size_t{0}, sessions.size() / 2, sessions.size() - 1}) {
    for (size_t i = step; i < sessions.size(); ++i) {
      if (activities.insert(std::get<0>(sessions[i].cell)).second) {
        out.push_back(sessions[i]);
        break;
      }
    }
  }
  return out;
}

TEST_F(LocksRegenerate, LockedSessionsKeepTheirCellsAndUnlockingFreesOne) {
  for (const char* example : {"case1_academia", "colegio_primaria"}) {
    SCOPED_TRACE(example);
    open_example(example);
    generate(3);
    const size_t own_locks = setup_locks();
    const std::vector<Placed> chosen = pick_three(active_sessions());
    ASSERT_EQ(chosen.size(), 3u);
    for (const Placed& p : chosen) set_locked(p.id, true);
    // A lock alone changes no setup: nothing reads as generated elsewhere.
    EXPECT_EQ(setup_locks(), own_locks);
    EXPECT_TRUE(stale_batches().empty());

    const std::string before = active_id();
    generate(4);
    ASSERT_NE(active_id(), before);
    std::vector<Placed> now = active_sessions();
    for (const Placed& p : chosen) {
      const auto at = std::find_if(now.begin(), now.end(), [&](const Placed& s) { return s.cell == p.cell; });
      ASSERT_NE(at, now.end()) << std::get<0>(p.cell) << " " << std::get<1>(p.cell) << "/" << std::get<2>(p.cell);
      EXPECT_TRUE(at->locked) << std::get<0>(p.cell);
    }
    EXPECT_TRUE(stale_batches().empty());

    // Unlock the first one on the new timetable: the next generation no
    // longer sends it as a lock, and keeps the other two in place.
    const auto freed = std::find_if(now.begin(), now.end(), [&](const Placed& s) { return s.cell == chosen[0].cell; });
    set_locked(freed->id, false);
    generate(5);
    const std::set<Cell> sent = sent_locks();
    EXPECT_EQ(sent.count(chosen[0].cell), 0u);
    now = active_sessions();
    for (size_t i = 1; i < chosen.size(); ++i) {
      EXPECT_EQ(sent.count(chosen[i].cell), 1u);
      const bool kept = std::any_of(now.begin(), now.end(),
                                    [&](const Placed& s) { return s.cell == chosen[i].cell && s.locked; });
      EXPECT_TRUE(kept) << std::get<0>(chosen[i].cell);
    }
    EXPECT_TRUE(stale_batches().empty());
    EXPECT_EQ(setup_locks(), own_locks);
  }
}

}  // namespace
}  // namespace vestrano::testhost
