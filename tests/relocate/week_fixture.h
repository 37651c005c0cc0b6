// A week of five days with six teaching periods each, as a uniform grid
// (template slots, per-day period ids) or a custom one (periods per day), with
// a few teachers, groups, rooms and activities, and helpers that place
// sessions into a timetable. The first day's id is "Día" (three characters,
// four bytes), so per-day ids count characters.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/db/project_file.h"
#include "core/db/sqlite.h"
#include "core/problem/problem.h"
#include "core/records/portfolio.h"
#include "core/repository/crud/crud.h"
#include "core/repository/schedule/portfolio.h"

namespace vestrano::testing {

// Evaluates the expression once and keeps its result alive for the message. ASSERT_TRUE returns
// from the enclosing function on failure, so the macro fits only functions returning void, and it
// leaves that function alone, not its caller. The do/while makes it a single statement, usable
// after an `if` without braces.
#define ASSERT_OK(expr)                                                                      \
  do {                                                                                       \
    auto&& ok_result_ = (expr);                                                              \
    ASSERT_TRUE(ok_result_.has_value()) << #expr << ": " << ok_result_.error().diagnostic(); \
  } while (false)

// Unwraps a result inside an expression, where ASSERT_OK cannot stand. An error is recorded as a
// non-fatal failure and replaced by T{}, so the test runs on but is already marked failed, even if
// two such defaults then compare equal. T must be default-constructible.
template <class T>
T must(Result<T> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().diagnostic());
  if (!r) return T{};
  return std::move(r).value();
}

// The order matters: build() uses the position both as the day's index and to pick its label.
inline const std::vector<std::string>& week_days() {
  static const std::vector<std::string> days{"Día", "mar", "mié", "jue", "vie"};
  return days;
}

// Everything the tests place sessions of, and the grid.
class Week {
 public:
  // The fatal assertions live in build() because gtest does not allow them in a constructor; here
  // only EXPECT_TRUE is used. `custom_` is set first, since build() and cell() branch on it.
  explicit Week(bool custom) : custom_(custom) {
    auto opened = db::open_memory_project();
    EXPECT_TRUE(opened.has_value());
    conn = std::move(opened).value();
    build();
  }

  // The period id a placed session carries for period n (1..6) of a day.
  std::string cell(const std::string& day, int n) const {
    const std::string slot = "s" + std::to_string(n);
    // On the custom grid cell("mar", 3) is "mar-3", the very id build() gives that period. On the
    // uniform grid the id is composed from the day and the slot, here "mar" and "s3".
    if (custom_) return day + "-" + std::to_string(n);
    return problem::day_slot_period_id(day, slot);
  }
  // The period id an unavailability mark of that cell is stored under.
  std::string mark(const std::string& day, int n) const {
    // On the uniform grid a mark keeps the bare slot id and only its day column tells the day:
    // mark("mar", 2) is "s2". On the custom grid it equals the session's id, "mar-2".
    return custom_ ? cell(day, n) : "s" + std::to_string(n);
  }

  // A failing statement ends only this helper; the calling test goes on with the failure recorded.
  void exec(const std::string& sql, std::initializer_list<db::Param> params = {}) {
    auto r = conn.execute(sql, params);
    ASSERT_TRUE(r.has_value()) << sql << ": " << r.error().display();
  }

  void unavailable(const std::string& resource, const std::string& id, const std::string& day, int n, bool hard) {
    // The row id is twelve random hex digits, so callers need not name their marks. The weight is
    // always 0.
    exec("INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
         "VALUES (lower(hex(randomblob(6))), ?1, ?2, ?3, ?4, ?5, 0)",
         {resource, id, day, mark(day, n), hard});
  }

  // A timetable of a batch without context; returns its id. `sessions` are
  // (id, activity, day, period number, room).
  struct Placed {
    // The defaults let a row stop after the period. For the room, `{}` means none, while
    // std::string("") is a room id that is present but empty.
    Placed(std::string id, std::string activity, std::string day, int period,
           std::optional<std::string> room = std::nullopt, bool locked = false,
           std::vector<std::string> supports = {})
        : id(std::move(id)), activity(std::move(activity)), day(std::move(day)), period(period),
          room(std::move(room)), locked(locked), supports(std::move(supports)) {}
    std::string id;
    std::string activity;
    std::string day;
    // A number from 1 to 6, not an id; add_session() turns it into one with cell(), so the same
    // rows serve both grid forms.
    int period;
    std::optional<std::string> room;
    bool locked = false;
    // Teacher ids; an empty list is stored as NULL, not as "[]".
    std::vector<std::string> supports;
  };
  // Each call creates its own batch first, because the schedule row carries the batch's id, then
  // the schedule and its sessions.
  std::string timetable(const std::vector<Placed>& sessions, const std::string& source = "solver",
                        bool active = true) {
    auto batch = schedule::create_batch(conn, std::string("Generación"), std::nullopt, std::nullopt);
    EXPECT_TRUE(batch.has_value());
    // The counter is raised before use, so the first id is "tt1". Tests rely on this when they
    // name "tt2" directly.
    const std::string id = "tt" + std::to_string(++timetables_);
    exec("INSERT INTO schedule(id, batch_id, source, label, created_at) VALUES (?1, ?2, ?3, 'Horario', '1')",
         {id, *batch, source});
    for (const Placed& s : sessions) add_session(id, s);
    // The project has one active timetable, so a later call takes that place from an earlier one
    // unless `active` is false.
    if (active) exec("UPDATE project SET active_schedule_id=?1 WHERE id='default'", {id});
    return id;
  }

  void add_session(const std::string& timetable, const Placed& s) {
    std::optional<std::string> supports;
    if (!s.supports.empty()) {
      supports = "[";
      // Builds a JSON array by hand: t1 and t3 become ["t1","t3"], the comma preceding every
      // element but the first. Nothing is escaped, so ids must not contain quotes or backslashes.
      for (size_t i = 0; i < s.supports.size(); ++i) *supports += (i ? ",\"" : "\"") + s.supports[i] + "\"";
      *supports += "]";
    }
    // The session's own source is always 'solver', whatever source its timetable was given.
    exec("INSERT INTO schedule_session(id, schedule_id, activity_id, day_id, period_id, room_id, locked, source, "
         "supports_json) VALUES (?1,?2,?3,?4,?5,?6,?7,'solver',?8)",
         {s.id, timetable, s.activity, s.day, cell(s.day, s.period), s.room, s.locked, supports});
  }

  void preferences(const PreferenceSet& p) { ASSERT_OK(crud::set_preferences(conn, p)); }

  // The enums are stored as their text forms, the weight is fixed at 1, and `max_per_day` stays
  // NULL unless given.
  void rule(const std::string& id, EntityType type, const std::string& entity, RuleKind kind, bool hard,
            std::optional<int64_t> max_per_day = std::nullopt) {
    exec("INSERT INTO entity_rule(id, entity_type, entity_id, kind, hard, weight, max_per_day) "
         "VALUES (?1,?2,?3,?4,?5,1,?6)",
         {id, std::string(entity_type_text(type)), entity, std::string(rule_kind_text(kind)), hard, max_per_day});
  }

  // Reads the first column of each row as text so that tests can compare plain lists. Integers are
  // written in decimal, and a value that is neither text nor integer becomes the word NULL, which
  // a stored text "NULL" would equal.
  std::vector<std::string> column(const std::string& sql) {
    auto rows = conn.query_list<std::string>(sql, {}, [](const db::Row& r) -> Result<std::string> {
      if (auto t = r.try_text(0)) return *t;
      if (auto i = r.try_integer(0)) return std::to_string(*i);
      return std::string("NULL");
    });
    EXPECT_TRUE(rows.has_value()) << sql;
    return rows ? *rows : std::vector<std::string>{};
  }

  db::Connection conn;

 private:
  // Rows that others name come first: days before their periods, then teachers, groups, rooms and
  // subjects before the activities that refer to them.
  void build() {
    const std::vector<std::string> labels{"Lunes", "Martes", "Miércoles", "Jueves", "Viernes"};
    for (size_t i = 0; i < week_days().size(); ++i) {
      // substr(0, 1) takes one byte, which is a whole character here because all five labels start
      // with an ASCII letter. `labels` must keep the order and length of week_days().
      ASSERT_OK(crud::upsert_day(conn, {week_days()[i], labels[i].substr(0, 1), labels[i], static_cast<int64_t>(i), true}));
    }
    if (custom_) {
      ASSERT_OK(crud::set_grid_mode(conn, "custom"));
      for (const std::string& d : week_days()) {
        // Positions go from 10 to 60 in steps of ten. Each period starts where the one before
        // ends: the first is 540 to 600, the second 600 to 660.
        for (int n = 1; n <= 6; ++n) {
          // A break sits between the third and fourth period and takes no rank.
          ASSERT_OK(crud::upsert_period(conn, {cell(d, n), d, std::to_string(n) + "ª", n * 10, 480 + 60 * n,
                                               540 + 60 * n, PeriodKind::Slot}));
        }
        // Position 35 falls between 30 and 40. Custom periods belong to a day, so each day gets
        // its own break, such as "mar-rec", without start or end time.
        ASSERT_OK(crud::upsert_period(conn, {d + "-rec", d, "Recreo", 35, std::nullopt, std::nullopt, PeriodKind::Break}));
      }
    } else {
      ASSERT_OK(crud::set_grid_mode(conn, "uniform"));
      for (int n = 1; n <= 6; ++n) {
        // Six slots serve all five days, with the same positions and times as the custom periods,
        // so the two grid forms differ in their ids and not in the shape of the day.
        ASSERT_OK(crud::upsert_template_slot(conn, {"s" + std::to_string(n), std::to_string(n) + "ª", n * 10,
                                                    480 + 60 * n, 540 + 60 * n, PeriodKind::Slot}));
      }
      ASSERT_OK(crud::upsert_template_slot(conn, {"rec", "Recreo", 35, std::nullopt, std::nullopt, PeriodKind::Break}));
    }
    ASSERT_OK(crud::upsert_teacher(conn, {"t1", "Ana", std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_teacher(conn, {"t2", "Bea", std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_teacher(conn, {"t3", "Carlos", std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_OK(crud::upsert_group(conn, {"g1", "1º ESO A", 25, std::nullopt}));
    ASSERT_OK(crud::upsert_group(conn, {"g2", "Grupo 2", 20, std::nullopt}));
    ASSERT_OK(crud::upsert_room(conn, {"r1", "Aula 1", {"pizarra"}, 30, std::nullopt}));
    ASSERT_OK(crud::upsert_room(conn, {"r2", "Laboratorio", {"lab", "agua"}, 20, std::nullopt}));
    ASSERT_OK(crud::upsert_subject(conn, {"m", "Mates", {}, std::nullopt}));
    ASSERT_OK(crud::upsert_subject(conn, {"f", "Física", {}, std::nullopt}));
    ASSERT_OK(crud::upsert_subject(conn, {"h", "Historia", {}, std::nullopt}));
    // a1..a3 for g1, a4 for g2; 25 weekly hours for g1.
    ASSERT_OK(crud::upsert_activity(conn, {"a1", "g1", "m", "t1", 10, 1, {}, std::nullopt, 1}));
    ASSERT_OK(crud::upsert_activity(conn, {"a2", "g1", "f", "t2", 10, 1, {}, std::nullopt, 2}));
    ASSERT_OK(crud::upsert_activity(conn, {"a3", "g1", "h", "t3", 5, 1, {}, std::nullopt, 3}));
    // t1 now has activities in both groups, so questions about that teacher span g1 and g2 while a
    // question about one group does not.
    ASSERT_OK(crud::upsert_activity(conn, {"a4", "g2", "m", "t1", 4, 1, {}, std::nullopt, 4}));
  }

  // build(), cell() and mark() all branch on this, which keeps the ids placed in sessions equal to
  // those the grid was built with.
  bool custom_;
  int timetables_ = 0;
};

}  // namespace vestrano::testing
