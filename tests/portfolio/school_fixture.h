// A small school built through the store's own edits, in a chosen order, for
// the problem document, context and portfolio tests; plus result helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/db/project_file.h"
#include "core/db/sqlite.h"
#include "core/records/arguments.h"
#include "core/repository/crud/crud.h"

namespace vestrano::testing {

// Applies a fixed list of edits to an in-memory project and unwraps the store's results in tests.
// Grid, resource and lock edits are built as lists of functions, joined by school_edits and run by
// apply_edits on the connection that school_project returns. The same school exists with a uniform
// and a custom grid, and both lists can run backwards. The golden texts depend on these values, so
// changing one means changing them too. ASSERT_OK leaves the current function on failure and
// therefore fits only functions returning void.
#define ASSERT_OK(expr)                                                                         \
  do {                                                                                          \
    auto&& ok_result_ = (expr);                                                                 \
    ASSERT_TRUE(ok_result_.has_value()) << #expr << ": " << ok_result_.error().diagnostic();    \
  } while (false)

// Unlike ASSERT_OK this carries on after a failure. Binding the result to a reference evaluates
// the expression once, which matters because most arguments are edits that must not run twice.
#define EXPECT_OK(expr)                                                                         \
  do {                                                                                          \
    auto&& ok_result_ = (expr);                                                                 \
    EXPECT_TRUE(ok_result_.has_value()) << #expr << ": " << ok_result_.error().diagnostic();    \
  } while (false)

// The value of a result that the test needs; fails the test otherwise.
template <class T>
T must(Result<T> r) {
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().diagnostic());
  // The test is already marked as failed here but keeps running with a default value, so T must be
  // default constructible and callers may need their own check before using it.
  if (!r) return T{};
  return std::move(r).value();
}

inline db::Connection memory_project() {
  auto conn = db::open_memory_project();
  EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().display());
  return std::move(conn).value();
}

inline int64_t count(const db::Connection& conn, const std::string& sql) {
  auto n = conn.query_int(sql);
  EXPECT_TRUE(n.has_value()) << sql << ": " << (n ? "" : n.error().display());
  // A failed query gives -1, a number no COUNT can return, so the caller's comparison fails as
  // well.
  return n ? *n : -1;
}

inline std::string read_file(const std::string& path) {
  // Binary mode keeps line endings as they are, which the byte-for-byte comparisons need. A file
  // that cannot be opened gives an empty string and no error.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string data_file(const std::string& name) { return std::string(VESTRANO_TEST_DATA_DIR) + "/" + name; }

using Edit = std::function<Result<void>(const db::Connection&)>;

// These values end up in the meta part of the document, so they are as much a part of the golden
// texts as the school itself.
inline SolveOptions school_options() {
  SolveOptions o;
  o.time_limit_seconds = 60.0;
  o.seed = 7;
  o.workers = 4;
  o.portfolio = 3;
  o.relative_gap_limit = 0.0;
  return o;
}

// The resources, load, rules and preferences shared by both grids. Cells are
// given as (day, period) with the period as the grid stores it for marks.
inline std::vector<Edit> school_resource_edits(bool custom) {
  std::vector<Edit> e;
  e.push_back([](const db::Connection& c) { return crud::upsert_teacher(c, {"t1", "Ana", "#ff0000", "Ciencias", 20}); });
  // Optional fields are left empty here while t1 has them filled, so both forms reach the
  // document.
  e.push_back([](const db::Connection& c) { return crud::upsert_teacher(c, {"t2", "Bea", std::nullopt, std::nullopt, std::nullopt}); });
  // Same name as t1: the document settles the order by id.
  e.push_back([](const db::Connection& c) { return crud::upsert_teacher(c, {"t3", "Ana", std::nullopt, std::nullopt, std::nullopt}); });
  e.push_back([](const db::Connection& c) { return crud::upsert_group(c, {"g1", "1º A", 25, std::nullopt}); });
  e.push_back([](const db::Connection& c) { return crud::upsert_room(c, {"r1", "Laboratorio", {"lab", "agua"}, 20, std::nullopt}); });
  // The quotes in the name make the JSON writer escape them.
  e.push_back([](const db::Connection& c) { return crud::upsert_room(c, {"r2", "Aula \"1\"", {}, 30, std::nullopt}); });
  e.push_back([](const db::Connection& c) { return crud::upsert_subject(c, {"s1", "Física", {"lab"}, "#00ff00"}); });
  e.push_back([](const db::Connection& c) { return crud::upsert_subject(c, {"s2", "Mates", {}, std::nullopt}); });
  // Explicit places (a place of 0 asks the store to append); a2 and a3 share one.
  e.push_back([](const db::Connection& c) {
    return crud::upsert_activity(c, {"a1", "g1", "s1", "t1", 3, 2, {"lab"}, std::nullopt, 2});
  });
  e.push_back([](const db::Connection& c) {
    return crud::upsert_activity(c, {"a2", "g1", "s2", "t2", 4, 1, {}, "r2", 1});
  });
  e.push_back([](const db::Connection& c) {
    return crud::upsert_activity(c, {"a3", std::nullopt, std::nullopt, std::nullopt, 1, 1, {}, std::nullopt, 1});
  });
  // sup2 is added before sup1 although its last number is the higher one, so insertion order and
  // that number disagree.
  e.push_back([](const db::Connection& c) { return crud::upsert_activity_support(c, {"sup2", "a1", "t3", 2, 1}); });
  e.push_back([](const db::Connection& c) { return crud::upsert_activity_support(c, {"sup1", "a1", "t2", 1, 0}); });
  e.push_back([](const db::Connection& c) {
    // Covers the stored codes with different meanings: -1 is hard, 7 and 2 are weights, and -2 is
    // neither. A support gap of 0 comes out as 1 in the document.
    PreferenceSet p;
    p.avoid_gaps = -1;
    p.compact_teachers = 7;
    p.spread_subjects = 2;
    p.spread_subjects_max_per_day = 2;
    p.daily_balance = -2;
    p.support_spread = 3;
    p.support_min_gap = 0;
    p.discouraged_weight = 5;
    return crud::set_preferences(c, p);
  });
  // Marks name a period by its own id in the custom grid but by the bare template slot in the
  // uniform one. Locks differ: they use the id with the day in front, such as 3:lunp2.
  const std::string p1 = custom ? "L1" : "p1";
  const std::string p2 = custom ? "M1" : "p2";
  // The ids are captured by value because the edit runs after this function has returned and its
  // local strings are gone.
  e.push_back([p1, p2](const db::Connection& c) {
    return crud::set_availability(c, ResourceKind::Teacher, "t1", {{"lun", p1}}, {{"mar", p2}});
  });
  e.push_back([p1](const db::Connection& c) {
    // In the custom grid L1 is a period of lun and mié has none, so this mark pairs a day with a
    // period from another day.
    return crud::set_availability(c, ResourceKind::Group, "g1", {{"mié", p1}}, {});
  });
  e.push_back([p2](const db::Connection& c) {
    return crud::set_availability(c, ResourceKind::Activity, "a1", {}, {{"lun", p2}});
  });
  e.push_back([p1](const db::Connection& c) {
    return crud::set_availability(c, ResourceKind::Room, "r1", {{"sab", p1}}, {});
  });
  // A mark of a teacher that does not exist is never written.
  e.push_back([p1](const db::Connection& c) {
    return crud::set_availability(c, ResourceKind::Teacher, "ghost", {{"lun", p1}}, {});
  });
  e.push_back([](const db::Connection& c) {
    return crud::set_entity_rules(c, "teacher", "t2", {{"rt2", EntityType::Teacher, "t2", RuleKind::AvoidFirst, false, 3, std::nullopt}});
  });
  e.push_back([](const db::Connection& c) {
    // a1 teaches s1 and has a rule of its own below, so it is the activity where a subject rule
    // and an own rule meet.
    return crud::set_entity_rules(c, "subject", "s1", {{"rs1", EntityType::Subject, "s1", RuleKind::MaxPerDay, true, 0, 1}});
  });
  e.push_back([](const db::Connection& c) {
    return crud::set_entity_rules(c, "activity", "a1", {{"ra1", EntityType::Activity, "a1", RuleKind::AvoidLast, false, 2, std::nullopt}});
  });
  return e;
}

inline std::vector<Edit> school_grid_edits(bool custom) {
  std::vector<Edit> e;
  e.push_back([](const db::Connection& c) { return crud::upsert_day(c, {"lun", "L", "Lunes", 0, true}); });
  e.push_back([](const db::Connection& c) { return crud::upsert_day(c, {"mar", "M", "Martes", 1, true}); });
  e.push_back([](const db::Connection& c) { return crud::upsert_day(c, {"mié", "X", "Miércoles", 2, true}); });
  // Disabled, and placed at 5 after a gap in the positions. It still gets a mark, and in the
  // custom grid a period, so leaving out a disabled day is tested with data attached to it.
  e.push_back([](const db::Connection& c) { return crud::upsert_day(c, {"sab", "S", "Sábado", 5, false}); });
  if (custom) {
    e.push_back([](const db::Connection& c) { return crud::set_grid_mode(c, "custom"); });
    e.push_back([](const db::Connection& c) { return crud::upsert_period(c, {"L1", "lun", "1ª", 0, 480, 540, PeriodKind::Slot}); });
    e.push_back([](const db::Connection& c) { return crud::upsert_period(c, {"Lb", "lun", "Recreo", 2, 540, 560, PeriodKind::Break}); });
    // No start time: first in its day's order.
    e.push_back([](const db::Connection& c) { return crud::upsert_period(c, {"L0", "lun", "Guardia", 1, std::nullopt, std::nullopt, std::nullopt}); });
    // Same start and position: settled by id.
    e.push_back([](const db::Connection& c) { return crud::upsert_period(c, {"M2", "mar", "2ª", 0, 600, 660, PeriodKind::Slot}); });
    e.push_back([](const db::Connection& c) { return crud::upsert_period(c, {"M1", "mar", "1ª", 0, 600, 660, PeriodKind::Slot}); });
    e.push_back([](const db::Connection& c) { return crud::upsert_period(c, {"S1", "sab", "1ª", 0, 480, 540, PeriodKind::Slot}); });
  } else {
    e.push_back([](const db::Connection& c) { return crud::set_grid_mode(c, "uniform"); });
    e.push_back([](const db::Connection& c) { return crud::set_block_minutes(c, 60); });
    e.push_back([](const db::Connection& c) { return crud::upsert_template_slot(c, {"p1", "1ª", 0, 480, 540, PeriodKind::Slot}); });
    e.push_back([](const db::Connection& c) { return crud::upsert_template_slot(c, {"rec", "Recreo", 1, 540, 570, PeriodKind::Break}); });
    // Ends at 1500, past the 1440 minutes of a day, so the end is written as 01:00. The kind is
    // left empty on purpose to cover a slot without one.
    e.push_back([](const db::Connection& c) { return crud::upsert_template_slot(c, {"p2", "2ª", 2, 570, 1500, std::nullopt}); });
    // Has no start but a negative end: -30 wraps to 23:30. The missing start puts it first in the
    // day in spite of position 3.
    e.push_back([](const db::Connection& c) { return crud::upsert_template_slot(c, {"p0", "Tarde", 3, std::nullopt, -30, PeriodKind::Slot}); });
  }
  return e;
}

inline std::vector<Edit> school_lock_edits(bool custom) {
  std::vector<Edit> e;
  // The uniform id is built as in day_slot_period_id: lun has three characters, so slot p2 on that
  // day is 3:lunp2.
  const std::string lun = custom ? "L1" : "3:lunp2";
  const std::string mar = custom ? "M1" : "3:marp1";
  // The return type is spelled out because a bare pair of braces gives the compiler nothing to
  // deduce from, and an Edit must return a result without a value.
  e.push_back([lun](const db::Connection& c) -> Result<void> {
    VESTRANO_TRY(crud::add_lock(c, {"", "a2", "lun", lun, "r2"}));
    return {};
  });
  e.push_back([mar](const db::Connection& c) -> Result<void> {
    VESTRANO_TRY(crud::add_lock(c, {"", "a1", "mar", mar, std::nullopt}));
    return {};
  });
  return e;
}

// The grid comes first and the locks last, but the reversed school runs the same list from the
// end, so the store has to accept edits that name rows not yet added. Keep one edit per row: two
// with different values for the same row would make the outcome depend on the direction.
inline std::vector<Edit> school_edits(bool custom) {
  std::vector<Edit> all = school_grid_edits(custom);
  for (auto& e : school_resource_edits(custom)) all.push_back(std::move(e));
  for (auto& e : school_lock_edits(custom)) all.push_back(std::move(e));
  return all;
}

inline void apply_edits(const db::Connection& conn, const std::vector<Edit>& edits) {
  // Stops at the first failing edit, but only inside this function; the caller goes on with a
  // partly built school in a test already marked as failed.
  for (const Edit& e : edits) ASSERT_OK(e(conn));
}

// The small school in a new in-memory project; `reversed` applies the same
// edits last to first.
inline db::Connection school_project(bool custom, bool reversed = false) {
  db::Connection conn = memory_project();
  std::vector<Edit> edits = school_edits(custom);
  // Reverses the joined list as a whole, so the groups change places as well as the edits within
  // them.
  if (reversed) std::reverse(edits.begin(), edits.end());
  apply_edits(conn, edits);
  return conn;
}

}  // namespace vestrano::testing
