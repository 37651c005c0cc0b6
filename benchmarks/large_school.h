// A large school for benchmarks: 80 teachers, 40 groups, 60 rooms, 30
// subjects, 1,500 activities on 5 days of 8 periods, availability marks for
// every teacher, plus supports, rules and locks. Deterministic: the same sizes
// always give the same rows. Header-only so any benchmark can include it.
#pragma once

#include <string>
#include <vector>

#include "core/db/project_file.h"
#include "core/db/sqlite.h"
#include "core/records/grid.h"
#include "core/repository/crud/crud.h"

namespace vestrano::bench {

// Fills a project database with a school whose rows come from index arithmetic alone, with no
// random numbers. The grid is written first, then teachers, groups, rooms and subjects, then the
// activities that name them by id, and last the supports, marks, rules and locks that point back
// at those. Ids are rebuilt from their index wherever they are needed, so a prefix has to stay the
// same in all the places that use it. The counts also serve as divisors, so a list that later rows
// draw from must not be empty.
struct LargeSchoolSize {
  int teachers = 80;
  int groups = 40;
  int rooms = 60;
  int subjects = 30;
  int activities = 1500;
  int days = 5;
  int periods_per_day = 8;
  // Uniform: one template of `periods_per_day` slots; custom: that many periods on each day.
  GridMode grid_mode = GridMode::Uniform;
  int hard_marks_per_teacher = 4;
  int soft_marks_per_teacher = 2;
  int supports = 150;
  int locks = 60;
};

inline std::string numbered(const char* prefix, int i) { return prefix + std::to_string(i); }

// Writes the school into `conn` (a new project) inside one transaction.
inline Result<void> fill_large_school(const db::Connection& conn, const LargeSchoolSize& n = {}) {
  return db::in_transaction(conn, [&]() -> Result<void> {
    static const char* kDayIds[] = {"lun", "mar", "mie", "jue", "vie", "sab", "dom"};
    // The first seven days have names; from index 7 on the id is built, as in "d7", so longer
    // grids still get distinct ids.
    auto day_id = [&](int d) { return d < 7 ? std::string(kDayIds[d]) : numbered("d", d); };
    // In uniform mode the day is ignored, because one template slot serves all days: (1, 5) gives
    // "t5". In custom mode the day is part of the id: "mar_p5".
    auto cell_id = [&](int d, int p) {
      return n.grid_mode == GridMode::Uniform ? numbered("t", p) : day_id(d) + "_" + numbered("p", p);
    };
    VESTRANO_TRY(crud::set_grid_mode(conn, n.grid_mode == GridMode::Uniform ? "uniform" : "custom"));
    // With 8 periods the range is 480 to 960, and the last period, 900 to 955, ends inside it.
    VESTRANO_TRY(crud::set_grid_range(conn, 480, 480 + 60 * n.periods_per_day));
    for (int d = 0; d < n.days; ++d) {
      VESTRANO_TRY(crud::upsert_day(conn, Day{day_id(d), numbered("D", d), numbered("Día ", d), d, true}));
      if (n.grid_mode == GridMode::Custom) {
        for (int p = 0; p < n.periods_per_day; ++p) {
          VESTRANO_TRY(crud::upsert_period(
              conn, Period{cell_id(d, p), day_id(d), numbered("", p + 1) + "ª", p, 480 + 60 * p, 535 + 60 * p,
                           p == 3 ? PeriodKind::Break : PeriodKind::Slot}));
        }
      }
    }
    if (n.grid_mode == GridMode::Uniform) {
      for (int p = 0; p < n.periods_per_day; ++p) {
        VESTRANO_TRY(crud::upsert_template_slot(
            conn, TemplateSlot{numbered("t", p), numbered("", p + 1) + "ª", p, 480 + 60 * p, 535 + 60 * p,
                               p == 3 ? PeriodKind::Break : PeriodKind::Slot}));
      }
    }
    for (int i = 0; i < n.teachers; ++i) {
      // The factor 37 shuffles names against ids: tea1 is "Docente 37", tea2 "Docente 74", tea3
      // "Docente 31". It shares no factor with 80, so the names stay distinct.
      VESTRANO_TRY(crud::upsert_teacher(
          conn, Teacher{numbered("tea", i), numbered("Docente ", (i * 37) % n.teachers), "#3366aa",
                        i % 3 == 0 ? std::optional<std::string>("Ciencias") : std::nullopt, 18 + i % 5}));
    }
    for (int i = 0; i < n.groups; ++i) {
      VESTRANO_TRY(crud::upsert_group(conn, Group{numbered("grp", i), numbered("Grupo ", i), 20 + i % 10, 30}));
    }
    for (int i = 0; i < n.rooms; ++i) {
      // Rooms 0, 20 and 40 get both features; the others get one or none.
      std::vector<std::string> features;
      if (i % 4 == 0) features.push_back("lab");
      if (i % 5 == 0) features.push_back("pc");
      VESTRANO_TRY(crud::upsert_room(conn, Room{numbered("room", i), numbered("Aula ", i), features, 30, {}}));
    }
    for (int i = 0; i < n.subjects; ++i) {
      std::vector<std::string> needs;
      if (i % 6 == 0) needs.push_back("lab");
      VESTRANO_TRY(crud::upsert_subject(conn, Subject{numbered("sub", i), numbered("Materia ", i), needs, "#aa3366"}));
    }
    for (int i = 0; i < n.activities; ++i) {
      std::vector<std::string> required;
      if (i % 10 == 0) required.push_back("pc");
      // The group comes from i % 40 and the hours from i % 4, so at the default sizes all
      // activities of a group have equal hours: grp3 has just 4-hour ones. A group count that is
      // not a multiple of 4 mixes them.
      VESTRANO_TRY(crud::upsert_activity(
          conn, Activity{numbered("act", i), numbered("grp", i % n.groups), numbered("sub", i % n.subjects),
                         numbered("tea", i % n.teachers), 1 + i % 4, 1 + i % 2, required,
                         i % 25 == 0 ? std::optional<std::string>(numbered("room", i % n.rooms)) : std::nullopt,
                         0}));
    }
    // At the default sizes the supporting teacher is never the activity's own: the two indexes
    // differ by 4i + 1, which is odd, while 80 is even.
    for (int i = 0; i < n.supports; ++i) {
      VESTRANO_TRY(crud::upsert_activity_support(
          conn, ActivitySupport{numbered("sup", i), numbered("act", (i * 7) % n.activities),
                                numbered("tea", (i * 11 + 1) % n.teachers), 1, i % 2}));
    }
    // Marks are written directly: the store's availability edit opens a
    // transaction of its own, and this whole fill is one transaction.
    const int cells = n.days * n.periods_per_day;
    for (int i = 0; i < n.teachers; ++i) {
      // c numbers the week's cells day by day: with 8 periods, cell 13 is day 1, period 5.
      auto mark = [&](int k, int c, bool hard) {
        const int d = c / n.periods_per_day;
        // The letter keeps hard and soft ids apart, since k starts at 0 for both: "u3h1" and
        // "u3s1".
        const std::string id = numbered("u", i) + (hard ? "h" : "s") + std::to_string(k);
        return conn.execute(
            "INSERT INTO unavailability(id, resource, resource_id, day_id, period_id, hard, weight) "
            "VALUES (?1, 'teacher', ?2, ?3, ?4, ?5, ?6)",
            {id, numbered("tea", i), day_id(d), cell_id(d, c % n.periods_per_day), hard, hard ? 0 : 2});
      };
      // Teacher 0 gets cells 0, 3, 6 and 9. The steps 3 and 11 share no factor with 40, so a
      // teacher's hard marks do not repeat a cell, nor do the soft ones.
      for (int k = 0; k < n.hard_marks_per_teacher; ++k) VESTRANO_TRY(mark(k, (i * 5 + k * 3) % cells, true));
      for (int k = 0; k < n.soft_marks_per_teacher; ++k) VESTRANO_TRY(mark(k, (i * 7 + k * 11 + 1) % cells, false));
      if (i % 4 == 0) {
        VESTRANO_TRY(conn.execute(
            "INSERT INTO entity_rule(id, entity_type, entity_id, kind, hard, weight, max_per_day) "
            "VALUES (?1, 'teacher', ?2, 'max_per_day', 0, 3, 5)",
            {numbered("rule", i), numbered("tea", i)}));
      }
    }
    for (int i = 0; i < n.locks; ++i) {
      // The day moves with each lock and the period after a full round of days: lock 7 falls on
      // day 2, period 1.
      const int d = i % n.days;
      const int p = (i / n.days) % n.periods_per_day;
      // A template id does not say which day it belongs to, so uniform mode has to combine it with
      // the day; a custom id already holds it.
      const std::string period =
          n.grid_mode == GridMode::Uniform ? per_day_period_id(day_id(d), cell_id(d, p)) : cell_id(d, p);
      VESTRANO_TRY(crud::add_lock(conn, SessionLock{"", numbered("act", i * 13 % n.activities), day_id(d), period, {}}));
    }
    return {};
  });
}

// A new in-memory project holding the large school.
inline Result<db::Connection> open_large_school(const LargeSchoolSize& size = {}) {
  VESTRANO_ASSIGN(db::Connection conn, db::open_memory_project());
  VESTRANO_TRY(fill_large_school(conn, size));
  return conn;
}

}  // namespace vestrano::bench
