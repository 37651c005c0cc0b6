// Swaps on the built-in examples through the test host, with the stand-in
// solver generating the week: every swap check's gap and daily-balance
// warnings are compared with a small model of the week as the swap leaves it,
// and an accepted swap stores no warning that the week does not hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "core/json/text.h"
#include "testhost/testhost_client.h"
#include "tests/testhost/solving_host_fixture.h"

namespace vestrano::testhost {
namespace {

struct Session {
  std::string id, activity, day, period;
  std::vector<std::string> teachers;  // the activity's teacher, then the supports
  std::string group;
  std::string room;
};

// The example's generated week and what the gap and balance warnings depend on.
struct Week {
  std::vector<Session> sessions;
  std::map<std::string, int> rank;  // per-day period id -> rank among the day's teaching periods
  std::vector<std::string> days;    // enabled days in order
  int periods_per_day = 0;
  std::map<std::string, int64_t> weekly;  // group -> weekly hours
  std::map<std::string, std::string> teacher_name, group_name;
  bool avoid_gaps = false, gaps_teacher = false, gaps_group = false, compact = false, balance = false;
};

bool holds(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// Free periods between the first and the last class of one day.
bool has_gap(const std::set<int>& ranks) {
  return ranks.size() >= 2 && *ranks.rbegin() - *ranks.begin() + 1 > static_cast<int>(ranks.size());
}

// The week with `a` and `b` in each other's cells.
std::vector<Session> swapped(const std::vector<Session>& all, const Session& a, const Session& b) {
  std::vector<Session> out = all;
  for (Session& s : out) {
    if (s.id == a.id) s.day = b.day, s.period = b.period;
    else if (s.id == b.id) s.day = a.day, s.period = a.period;
  }
  return out;
}

std::set<int> ranks_of(const Week& w, const std::vector<Session>& all, const std::string& day, bool teacher,
                       const std::string& who) {
  std::set<int> ranks;
  for (const Session& s : all) {
    if (s.day == day && (teacher ? holds(s.teachers, who) : s.group == who)) ranks.insert(w.rank.at(s.period));
  }
  return ranks;
}

bool unbalanced(const Week& w, const std::vector<Session>& all, const std::string& group) {
  std::map<std::string, int64_t> per_day;
  for (const Session& s : all) {
    if (s.group == group) ++per_day[s.day];
  }
  const int64_t total = w.periods_per_day * static_cast<int64_t>(w.days.size());
  const int64_t expected = std::llround(static_cast<double>(w.periods_per_day) * w.weekly.at(group) / total);
  return std::any_of(w.days.begin(), w.days.end(), [&](const std::string& d) { return per_day[d] != expected; });
}

// The gap and daily-balance texts one side reports when it lands on `day`
// coming from `origin`, on the week `after`, as keys: a text names a teacher
// or a group, never the day, so both sides may report the same one.
std::set<std::string> side_texts(const Week& w, const std::vector<Session>& after, const Session& side,
                                 const std::string& day, const std::string& origin) {
  std::set<std::string> texts;
  for (const std::string& t : side.teachers) {
    const bool gap = has_gap(ranks_of(w, after, day, true, t));
    if (gap && w.avoid_gaps && w.gaps_teacher) texts.insert("gap:teacher:" + t);
    if (gap && w.compact) texts.insert("gap:day:" + t);
  }
  if (w.avoid_gaps && w.gaps_group && has_gap(ranks_of(w, after, day, false, side.group))) {
    texts.insert("gap:group:" + side.group);
  }
  if (w.balance && day != origin && unbalanced(w, after, side.group)) texts.insert("balance:" + side.group);
  return texts;
}

// Two sessions that hold one activity with the same teachers and room: their
// swap leaves the week as it was.
bool same_contents(const Session& a, const Session& b) {
  std::vector<std::string> ta = a.teachers, tb = b.teachers;
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  return a.activity == b.activity && a.room == b.room && ta == tb;
}

class SwapExamples : public SolvingHostTest {
 protected:
  SwapExamples() : SolvingHostTest("vestrano-e2e-swap-") {}

  static std::string text(const json::Value& v) { return v.is_string() ? std::string(v.as_string()) : ""; }

  // A new project holding the example, and one generated timetable.
  void generate(const std::string& example) {
    open_example(example);
    ok("generate", R"({"opts":{"time_limit_seconds":600,"seed":3,"workers":1,"portfolio":1}})");
  }

  Week read_week() {
    Week w;
    json::Value state = ok("get_state");
    std::vector<const json::Value*> slots;
    for (const json::Value& t : state.find("template_slots")->as_array()) {
      if (text(*t.find("kind")) != "break") slots.push_back(&t);
    }
    std::sort(slots.begin(), slots.end(), [](const json::Value* a, const json::Value* b) {
      return a->find("position")->as_number() < b->find("position")->as_number();
    });
    w.periods_per_day = static_cast<int>(slots.size());
    for (const json::Value& d : state.find("days")->as_array()) {
      if (!d.find("enabled")->as_bool()) continue;
      const std::string id = text(*d.find("id"));
      w.days.push_back(id);
      // The examples are uniform grids: sessions carry per-day period ids.
      for (size_t i = 0; i < slots.size(); ++i) {
        w.rank[std::to_string(id.size()) + ":" + id + text(*slots[i]->find("id"))] = static_cast<int>(i);
      }
    }
    std::map<std::string, const json::Value*> activities;
    for (const json::Value& a : state.find("activities")->as_array()) {
      activities[text(*a.find("id"))] = &a;
      w.weekly[text(*a.find("group_id"))] += static_cast<int64_t>(a.find("hours_per_week")->as_number());
    }
    for (const json::Value& t : state.find("teachers")->as_array()) w.teacher_name[text(*t.find("id"))] = text(*t.find("name"));
    for (const json::Value& g : state.find("groups")->as_array()) w.group_name[text(*g.find("id"))] = text(*g.find("name"));
    for (const json::Value& s : state.find("sessions")->as_array()) {
      Session out{text(*s.find("id")), text(*s.find("activity_id")), text(*s.find("day_id")), text(*s.find("period_id")),
                  {}, "", text(*s.find("room_id"))};
      const json::Value& a = *activities.at(out.activity);
      out.group = text(*a.find("group_id"));
      if (std::string t = text(*a.find("teacher_id")); !t.empty()) out.teachers.push_back(t);
      for (const json::Value& t : s.find("supports")->as_array()) {
        if (!holds(out.teachers, text(t)) && !text(t).empty()) out.teachers.push_back(text(t));
      }
      w.sessions.push_back(std::move(out));
    }
    const json::Value& p = *state.find("preferences");
    w.avoid_gaps = p.find("avoid_gaps")->as_number() != 0;
    std::vector<std::string> scope;
    for (const json::Value& s : p.find("avoid_gaps_scope")->as_array()) scope.push_back(text(s));
    w.gaps_teacher = holds(scope, "teacher");
    w.gaps_group = scope.empty() || holds(scope, "group");
    w.compact = p.find("compact_teachers")->as_number() != 0;
    w.balance = p.find("daily_balance")->as_number() != 0;
    return w;
  }

  // The swap checked (not applied); the counts of its gap and balance texts,
  // or none when hard rules refuse it.
  std::optional<std::pair<int, int>> check(const Session& a, const Session& b) {
    json::Value r = ok("relocate_session", R"({"sessionId":")" + a.id + R"(","dayId":")" + b.day +
                                               R"(","periodId":")" + b.period + R"(","commit":false,"swapWith":")" +
                                               b.id + "\"}");
    const json::Value* report = r.find("report");
    if (report == nullptr || !report->find("hard_blockers")->as_array().empty()) return std::nullopt;
    std::pair<int, int> counts{0, 0};
    for (const json::Value& t : report->find("soft_warnings")->as_array()) {
      if (text(t).find("hueco libre") != std::string::npos) ++counts.first;
      if (text(t).find("desequilibrada") != std::string::npos) ++counts.second;
    }
    return counts;
  }

};

// How many gap texts and how many daily-balance texts the swap's check
// lists: each text once, none for a swap that changes nothing.
std::pair<int, int> expected_counts(const Week& w, const Session& a, const Session& b) {
  if (same_contents(a, b)) return {0, 0};
  const std::vector<Session> after = swapped(w.sessions, a, b);
  std::set<std::string> texts = side_texts(w, after, a, b.day, a.day);
  texts.merge(side_texts(w, after, b, a.day, b.day));
  std::pair<int, int> counts{0, 0};
  for (const std::string& t : texts) ++(t.rfind("gap:", 0) == 0 ? counts.first : counts.second);
  return counts;
}

// Same-day swaps of one group's sessions one or two periods apart, and swaps
// of two sessions of one activity on two days: the warnings match the model,
// among them swaps that change nothing (no warning) and swaps that open a
// real gap (warned).
TEST_F(SwapExamples, GapAndBalanceWarningsDescribeTheWeekAfterTheSwap) {
  int checked = 0, quiet_same_teacher = 0, warned = 0, across_days = 0;
  for (const char* example : {"colegio_primaria", "case2_ies", "ies_completo"}) {
    SCOPED_TRACE(example);
    generate(example);
    const Week w = read_week();
    ASSERT_FALSE(w.sessions.empty());
    for (size_t i = 0; i < w.sessions.size(); ++i) {
      const Session& a = w.sessions[i];
      bool across_taken = false;  // one partner on another day for each session
      for (size_t j = i + 1; j < w.sessions.size(); ++j) {
        const Session& b = w.sessions[j];
        if (a.group.empty() || a.group != b.group || (a.day == b.day && a.period == b.period)) continue;
        const bool same_day = a.day == b.day && std::abs(w.rank.at(a.period) - w.rank.at(b.period)) <= 2;
        const bool same_activity_other_day = !across_taken && a.day != b.day && a.activity == b.activity;
        if (!same_day && !same_activity_other_day) continue;
        across_taken = across_taken || same_activity_other_day;
        const auto got = check(a, b);
        if (!got) continue;
        ++checked;
        const auto want = expected_counts(w, a, b);
        EXPECT_EQ(*got, want) << a.activity << " " << a.day << "/" << a.period << " <-> " << b.activity << " "
                              << b.day << "/" << b.period;
        if (want.first + want.second > 0) ++warned;
        if (same_day && a.teachers == b.teachers && want.first == 0) ++quiet_same_teacher;
        if (!same_day) ++across_days;
      }
    }
  }
  EXPECT_GT(checked, 0);
  EXPECT_GT(quiet_same_teacher, 0) << "a swap of one teacher's sessions on one day that changes no gap";
  EXPECT_GT(across_days, 0) << "a swap of one activity's sessions on two days";
  EXPECT_GT(warned, 0) << "a swap whose warning holds after it";
}

// "Aceptar cambio" on a swap of one teacher's two sessions side by side that
// changes no gap: the timetable's stored warnings name only gaps that the
// week after the swap holds.
TEST_F(SwapExamples, AcceptingASwapStoresOnlyGapsTheWeekHolds) {
  generate("colegio_primaria");
  const Week w = read_week();
  const Session* a = nullptr;
  const Session* b = nullptr;
  for (const Session& x : w.sessions) {
    for (const Session& y : w.sessions) {
      if (a || x.group != y.group || x.day != y.day || x.teachers != y.teachers || x.activity == y.activity ||
          w.rank.at(y.period) != w.rank.at(x.period) + 1 || expected_counts(w, x, y).first != 0) {
        continue;
      }
      // Not refused by a hard rule: its check has an answer.
      if (check(x, y)) a = &x, b = &y;
    }
  }
  ASSERT_TRUE(a && b) << "one teacher's two sessions side by side without a gap";
  json::Value applied = ok("relocate_session", R"({"sessionId":")" + a->id + R"(","dayId":")" + b->day +
                                                   R"(","periodId":")" + b->period + R"(","commit":true,"swapWith":")" +
                                                   b->id + "\"}");
  ASSERT_TRUE(applied.find("applied")->as_bool()) << json::to_text(applied);
  const std::string active = text(*applied.find("schedule_id"));

  const std::vector<Session> after = swapped(w.sessions, *a, *b);
  std::set<std::string> holding;
  for (const std::string& day : w.days) {
    for (const auto& [id, name] : w.teacher_name) {
      if (!has_gap(ranks_of(w, after, day, true, id))) continue;
      holding.insert("La jornada de " + name + " quedaría con un hueco libre ese día.");
      holding.insert(name + " quedaría con un hueco libre entre clases ese día.");
    }
    for (const auto& [id, name] : w.group_name) {
      if (has_gap(ranks_of(w, after, day, false, id))) {
        holding.insert("El grupo " + name + " quedaría con un hueco libre entre clases ese día.");
      }
    }
  }
  json::Value state = ok("get_state");
  for (const json::Value& s : state.find("schedules")->as_array()) {
    if (text(*s.find("id")) != active) continue;
    const json::Value* violations = s.find("violations");
    if (violations == nullptr || !violations->is_array()) continue;
    for (const json::Value& v : violations->as_array()) {
      const std::string label = v.is_object() ? text(*v.find("label")) : "";
      if (label.find("hueco libre") == std::string::npos) continue;
      EXPECT_TRUE(holding.count(label)) << label;
    }
  }
}

}  // namespace
}  // namespace vestrano::testhost
