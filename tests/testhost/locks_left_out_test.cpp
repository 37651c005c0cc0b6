// Locks on the active timetable that the setup changed under, through the
// test host with the stand-in solver solving for real: a lock whose room was
// deleted keeps its day and period; a lock on a day switched off and one
// beyond its activity's hours are named in the generation's warnings, and the
// generation succeeds with the other locks kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
  std::string room;
  bool locked = false;
};

std::string text(const json::Value* v) { return v && v->is_string() ? std::string(v->as_string()) : ""; }

std::string compact(const json::Value& v) {
  std::string out;
  json::write(out, v);
  return out;
}

class LocksLeftOut : public SolvingHostTest {
 protected:
  LocksLeftOut() : SolvingHostTest("vestrano-e2e-locks-left-out-") {}

  json::Value generate(int seed) {
    return ok("generate", R"({"opts":{"time_limit_seconds":30,"seed":)" + std::to_string(seed) +
                              R"(,"workers":1,"portfolio":1}})");
  }
  std::vector<Placed> active_sessions() {
    std::vector<Placed> out;
    const json::Value state = ok("get_state");
    for (const json::Value& s : state.find("sessions")->as_array()) {
      out.push_back({text(s.find("id")),
                     {text(s.find("activity_id")), text(s.find("day_id")), text(s.find("period_id"))},
                     text(s.find("room_id")),
                     s.find("locked")->as_bool()});
    }
    return out;
  }
  void lock(const Placed& p) { ok("set_session_locked", R"({"sessionId":")" + p.id + R"(","locked":true})"); }
  // The record of `id` in the state's list `list`.
  json::Value record(const std::string& list, const std::string& id) {
    const json::Value state = ok("get_state");
    for (const json::Value& r : state.find(list)->as_array()) {
      if (text(r.find("id")) == id) return r;
    }
    ADD_FAILURE() << list << " " << id;
    return json::Value();
  }
  // Whether every feature of `room` is offered by another room too: deleting
  // it then leaves no activity without a room it needs, whichever timetable
  // the solver chose (a sole drawing room would make the school unsolvable).
  bool replaceable(const std::string& room) {
    const json::Value state = ok("get_state");
    std::map<std::string, int> rooms_with;
    std::vector<std::string> its_features;
    for (const json::Value& r : state.find("rooms")->as_array()) {
      const json::Value* features = r.find("features");
      if (!features || !features->is_array()) continue;
      for (const json::Value& f : features->as_array()) {
        ++rooms_with[text(&f)];
        if (text(r.find("id")) == room) its_features.push_back(text(&f));
      }
    }
    return std::all_of(its_features.begin(), its_features.end(), [&](const std::string& f) { return rooms_with[f] > 1; });
  }
  std::string name_of(const std::string& list, const std::string& id) { return text(record(list, id).find("name")); }
  // "Subject · Group" of an activity, as the warnings name it.
  std::string label_of(const std::string& activity) {
    const json::Value a = record("activities", activity);
    return name_of("subjects", text(a.find("subject_id"))) + " · " + name_of("groups", text(a.find("group_id")));
  }
  // The place of a period among its day's teaching periods, from 1: the
  // day's own periods in a custom grid, the week's template in a uniform one.
  int rank_of(const std::string& day, const std::string& period) {
    const json::Value state = ok("get_state");
    const bool custom = text(state.find("project")->find("grid_mode")) == "custom";
    std::vector<std::tuple<int64_t, int64_t, std::string>> periods;  // start, position, id
    for (const json::Value& p : state.find(custom ? "periods" : "template_slots")->as_array()) {
      if ((custom && text(p.find("day_id")) != day) || text(p.find("kind")) == "break") continue;
      const json::Value* start = p.find("start_min");
      const std::string id = custom ? text(p.find("id")) : std::to_string(day.size()) + ":" + day + text(p.find("id"));
      periods.emplace_back(start && start->is_int() ? start->as_int() : -1, p.find("position")->as_int(), id);
    }
    std::sort(periods.begin(), periods.end());
    for (size_t i = 0; i < periods.size(); ++i) {
      if (std::get<2>(periods[i]) == period) return static_cast<int>(i) + 1;
    }
    ADD_FAILURE() << day << " " << period;
    return 0;
  }
  void set_day_enabled(const std::string& day, bool enabled) {
    json::Value d = record("days", day);
    d.as_object().insert_or_assign("enabled", json::Value(enabled));
    ok("upsert_day", R"({"d":)" + compact(d) + "}");
  }
  void set_hours(const std::string& activity, int64_t hours) {
    json::Value a = record("activities", activity);
    a.as_object().insert_or_assign("hours_per_week", json::Value(hours));
    ok("upsert_activity", R"({"a":)" + compact(a) + "}");
  }
};

TEST_F(LocksLeftOut, ARoomGoneKeepsTheCellADayOffAndAnHourTooManyAreNamedAndTheRunSucceeds) {
  for (const char* example : {"case1_academia", "ies_completo"}) {
    SCOPED_TRACE(example);
    open_example(example);
    // Saturday stands in for Friday, so that the week keeps its room.
    const json::Value state = ok("get_state");
    const bool custom = text(state.find("project")->find("grid_mode")) == "custom";
    bool has_saturday = false;
    for (const json::Value& d : state.find("days")->as_array()) has_saturday |= text(d.find("id")) == "SAT";
    ASSERT_FALSE(has_saturday);
    ok("upsert_day", R"({"d":{"id":"SAT","code":"S","label":"Sábado","position":5,"enabled":false}})");
    for (const json::Value& p : state.find("periods")->as_array()) {
      if (!custom || text(p.find("day_id")) != "FRI") continue;
      json::Value copy = p;
      copy.as_object().insert_or_assign("id", json::Value("SAT_" + text(p.find("id"))));
      copy.as_object().insert_or_assign("day_id", json::Value("SAT"));
      ok("upsert_period", R"({"p":)" + compact(copy) + "}");
    }
    json::Value first = generate(3);
    ASSERT_NE(text(first.find("status")), "INFEASIBLE");
    const std::vector<Placed> week = active_sessions();

    // Three activities: one session with a room, one on Friday, and every
    // session of a third one that has none on Friday.
    std::map<std::string, int> sessions_of;
    for (const Placed& p : week) {
      if (std::get<1>(p.cell) == "FRI") sessions_of[std::get<0>(p.cell)] = -100;
      ++sessions_of[std::get<0>(p.cell)];
    }
    const auto with_room = std::find_if(week.begin(), week.end(), [&](const Placed& p) {
      return !p.room.empty() && std::get<1>(p.cell) != "FRI" && replaceable(p.room);
    });
    ASSERT_NE(with_room, week.end());
    const auto on_friday = std::find_if(week.begin(), week.end(), [&](const Placed& p) {
      return std::get<1>(p.cell) == "FRI" && std::get<0>(p.cell) != std::get<0>(with_room->cell);
    });
    ASSERT_NE(on_friday, week.end());
    std::string full;
    for (const auto& [activity, n] : sessions_of) {
      if (n >= 3 && activity != std::get<0>(with_room->cell) && activity != std::get<0>(on_friday->cell)) {
        full = activity;
        break;
      }
    }
    ASSERT_FALSE(full.empty());
    std::vector<Placed> all_of_full;
    for (const Placed& p : week) {
      if (std::get<0>(p.cell) == full) all_of_full.push_back(p);
    }
    // Day and period order: days by position (MON..FRI), periods by place.
    const std::map<std::string, int> day_order{{"MON", 0}, {"TUE", 1}, {"WED", 2}, {"THU", 3}, {"FRI", 4}};
    std::sort(all_of_full.begin(), all_of_full.end(), [&](const Placed& a, const Placed& b) {
      return std::make_pair(day_order.at(std::get<1>(a.cell)), rank_of(std::get<1>(a.cell), std::get<2>(a.cell))) <
             std::make_pair(day_order.at(std::get<1>(b.cell)), rank_of(std::get<1>(b.cell), std::get<2>(b.cell)));
    });
    lock(*with_room);
    lock(*on_friday);
    for (const Placed& p : all_of_full) lock(p);

    const std::string friday_text =
        "No se ha podido respetar el bloqueo de «" + label_of(std::get<0>(on_friday->cell)) + "» del viernes a " +
        std::to_string(rank_of("FRI", std::get<2>(on_friday->cell))) + "ª hora: el viernes ya no es lectivo.";
    const Placed& last = all_of_full.back();
    const std::string hours_text =
        "No se ha podido respetar el bloqueo de «" + label_of(full) + "» del " +
        std::string(std::get<1>(last.cell) == "THU"   ? "jueves"
                    : std::get<1>(last.cell) == "WED" ? "miércoles"
                    : std::get<1>(last.cell) == "TUE" ? "martes"
                                                      : "lunes") +
        " a " + std::to_string(rank_of(std::get<1>(last.cell), std::get<2>(last.cell))) +
        "ª hora: la actividad ya solo tiene " + std::to_string(all_of_full.size() - 1) + " sesiones semanales.";

    ok("delete_room", R"({"id":")" + with_room->room + R"("})");
    set_day_enabled("FRI", false);
    set_day_enabled("SAT", true);
    set_hours(full, static_cast<int64_t>(all_of_full.size()) - 1);

    const json::Value second = generate(4);
    const std::string status = text(second.find("status"));
    EXPECT_TRUE(status == "OPTIMAL" || status == "FEASIBLE") << status << " " << compact(second);
    std::vector<std::string> warnings;
    const json::Value* listed = second.find("warnings");
    ASSERT_TRUE(listed && listed->is_array()) << compact(second);
    for (const json::Value& w : listed->as_array()) warnings.push_back(text(&w));
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), friday_text), 1) << compact(*listed);
    // The last of the full activity's locks in day and period order is the one left out.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), hours_text), 1) << compact(*listed);

    // The other locks are kept where they were, and still locked.
    const std::vector<Placed> now = active_sessions();
    auto kept = [&](const Cell& cell) {
      return std::any_of(now.begin(), now.end(), [&](const Placed& p) { return p.cell == cell && p.locked; });
    };
    EXPECT_TRUE(kept(with_room->cell)) << "the lock whose room was deleted";
    for (size_t i = 0; i + 1 < all_of_full.size(); ++i) EXPECT_TRUE(kept(all_of_full[i].cell)) << i;
    for (const Placed& p : now) EXPECT_NE(std::get<1>(p.cell), "FRI");
  }
}

}  // namespace
}  // namespace vestrano::testhost
