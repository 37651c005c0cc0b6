// The portfolio store: batches, timetables and sessions; fork, rename,
// favourite, lock mirroring, deletions with their dependents, listings.
#include <gtest/gtest.h>

#include <set>

#include "core/json/text.h"
#include "core/repository/context/context.h"
#include "core/repository/schedule/portfolio.h"
#include "school_fixture.h"

namespace vestrano::testing {
namespace {

// Builds a session with short defaults. The id is a placeholder, since stored sessions get their
// own; tests that need it read it back with load_sessions.
ScheduleSession session(const std::string& activity, const std::string& day, const std::string& period,
                        std::optional<std::string> room = std::nullopt, bool locked = false,
                        SessionSource source = SessionSource::Solver, std::vector<std::string> supports = {}) {
  return {"ignored", activity, day, period, std::move(room), locked, source, std::move(supports)};
}

// Stores a timetable with a status, an objective of 12.5 and some JSON filled in, so a test can
// tell whether an operation keeps or drops them.
std::string new_timetable(const db::Connection& conn, const std::string& batch, std::optional<std::string> label,
                          std::vector<ScheduleSession> sessions = {}) {
  return must(schedule::insert_schedule(conn, batch, std::nullopt, false, label, "OPTIMAL", 12.5,
                                        json::Value::object({{"gaps", json::Value::object({{"count", 1}})}}),
                                        std::nullopt, sessions));
}

std::string batch_without_context(const db::Connection& conn) {
  return must(schedule::create_batch(conn, "Generación", json::Value::object({{"seed", 7}}), std::nullopt));
}

// Finds one timetable by scanning the full listing, so the checks go through the same reading code
// as list_schedules. No value means the id isn't stored.
std::optional<ScheduleSummary> summary(const db::Connection& conn, const std::string& id) {
  for (ScheduleSummary& s : must(schedule::list_schedules(conn))) {
    if (s.id == id) return s;
  }
  return std::nullopt;
}

// Counts the locks of the setup, which are separate from the locked flag on a timetable's session.
// The room is not part of the condition, so locks with different rooms at the same place are all
// counted.
int64_t locks_at(const db::Connection& conn, const std::string& activity, const std::string& day,
                 const std::string& period) {
  return count(conn, "SELECT COUNT(*) FROM session_lock WHERE activity_id='" + activity + "' AND day_id='" + day +
                         "' AND period_id='" + period + "'");
}

TEST(Portfolio, EmptyPortfolio) {
  db::Connection conn = memory_project();
  EXPECT_TRUE(must(schedule::list_schedule_batches(conn)).empty());
  EXPECT_TRUE(must(schedule::list_schedules(conn)).empty());
  // Having no active timetable is a normal state and gives an empty list, not an error.
  EXPECT_TRUE(must(schedule::load_active_sessions(conn)).empty());
}

TEST(Portfolio, ForkCopiesSessionsUnderNewIds) {
  db::Connection conn = school_project(false);
  const std::string batch = batch_without_context(conn);
  // The first session sets a room, the lock, the manual source and two support teachers, all
  // different from the defaults, so a field forgotten by the copy would show.
  const std::string source = new_timetable(
      conn, batch, "Horario 3",
      {session("a1", "lun", "3:lunp1", "r1", true, SessionSource::Manual, {"t2", "t3"}),
       session("a2", "mar", "3:marp2")});
  // Marked as favourite first; otherwise the check that the copy is not one would prove nothing.
  ASSERT_OK(schedule::set_schedule_favorite(conn, source, true));

  const std::string copy = must(schedule::fork_schedule(conn, source));
  auto s = summary(conn, copy);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->label, "Horario 3 (copia)");
  EXPECT_EQ(s->batch_id, batch);
  // The copy stays in the same batch and points back to its source. Status, objective and the JSON
  // results are left empty, although the source has a status and an objective.
  EXPECT_EQ(s->parent_id, source);
  EXPECT_EQ(s->source, ScheduleSource::Fork);
  EXPECT_FALSE(s->favorite);
  EXPECT_FALSE(s->status || s->objective_value || s->quality || s->statistics || s->violations);

  // Ids must differ and the rest must match, so the ids are moved out into a set and the lists are
  // sorted by activity, which is unique within this timetable. Equality then does not depend on
  // the order of loading.
  auto strip_ids = [](std::vector<ScheduleSession> list) {
    std::set<std::string> ids;
    for (auto& x : list) {
      ids.insert(x.id);
      x.id.clear();
    }
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.activity_id < b.activity_id; });
    return std::make_pair(list, ids);
  };
  auto [orig, orig_ids] = strip_ids(must(schedule::load_sessions(conn, source)));
  auto [copied, copied_ids] = strip_ids(must(schedule::load_sessions(conn, copy)));
  EXPECT_EQ(copied, orig);
  // Without this, two empty lists would also compare as equal.
  ASSERT_EQ(orig.size(), 2u);
  for (const auto& id : copied_ids) EXPECT_EQ(orig_ids.count(id), 0u);

  // The suffix is added to whatever label is there, so a fork of a fork carries it twice. A
  // timetable without a label gives a copy without one.
  EXPECT_EQ(summary(conn, must(schedule::fork_schedule(conn, copy)))->label, "Horario 3 (copia) (copia)");
  const std::string unlabelled = new_timetable(conn, batch, std::nullopt);
  EXPECT_FALSE(summary(conn, must(schedule::fork_schedule(conn, unlabelled)))->label.has_value());

  const int64_t before = count(conn, "SELECT COUNT(*) FROM schedule");
  auto unknown = schedule::fork_schedule(conn, "nope");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().is(CoreError::Kind::Db));
  // The failed fork must leave no half-made timetable behind.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule"), before);
}

TEST(Portfolio, RenameAndFavourite) {
  db::Connection conn = memory_project();
  const std::string t = new_timetable(conn, batch_without_context(conn), "Horario");
  // An empty label clears the stored one, while spaces are kept as given because nothing is
  // trimmed.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Mi horario", "Mi horario"}, {"", std::nullopt}, {"  ", "  "}};
  for (const auto& [label, stored] : cases) {
    ASSERT_OK(schedule::rename_schedule(conn, t, label));
    EXPECT_EQ(summary(conn, t)->label, stored) << label;
  }
  ASSERT_OK(schedule::set_schedule_favorite(conn, t, true));
  EXPECT_TRUE(summary(conn, t)->favorite);
  // Renaming or marking an id that doesn't exist changes nothing and still succeeds, unlike
  // fork_schedule, which reports an error.
  EXPECT_OK(schedule::rename_schedule(conn, "nope", "x"));
  EXPECT_OK(schedule::set_schedule_favorite(conn, "nope", true));
}

TEST(Portfolio, DeletingTimetablesClearsTheActiveIdAndEmptyBatches) {
  db::Connection conn = school_project(false);
  // The context is named by b1 alone, so it can be removed once that batch goes.
  const std::string ctx = must(context::prepare_generation(conn, school_options())).context_id;
  const std::string b1 = must(schedule::create_batch(conn, "Generación", std::nullopt, ctx));
  const std::string t1 = new_timetable(conn, b1, "Horario 1", {session("a1", "lun", "3:lunp1")});
  const std::string t2 = new_timetable(conn, b1, "Horario 2");
  const std::string running = batch_without_context(conn);  // empty, like a generation before its first solution
  ASSERT_OK(schedule::set_active_schedule(conn, t1));

  // The timetable t2 is not the active one, so the active id stays. Batch b1 stays too because t1
  // is still in it.
  ASSERT_OK(schedule::delete_schedule(conn, t2));
  EXPECT_EQ(must(crud::load_project_row(conn)).active_schedule_id, t1);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_batch"), 1);  // the empty one went too
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_batch WHERE id='" + running + "'"), 0);

  // Deleting the last timetable sets off the whole chain: its sessions go, the active id is
  // cleared, batch b1 is now empty and goes, and the context that no batch names any more goes
  // with it.
  ASSERT_OK(schedule::delete_schedule(conn, t1));
  EXPECT_FALSE(must(crud::load_project_row(conn)).active_schedule_id.has_value());
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_session"), 0);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_batch"), 0);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM generation_context"), 0);
}

TEST(Portfolio, DeletingABatchKeepsASharedContext) {
  db::Connection conn = school_project(false);
  const std::string ctx = must(context::prepare_generation(conn, school_options())).context_id;
  const std::string b1 = must(schedule::create_batch(conn, "Generación", std::nullopt, ctx));
  const std::string b2 = must(schedule::create_batch(conn, "Generación", std::nullopt, ctx));
  const std::string t1 = new_timetable(conn, b1, "Horario", {session("a1", "lun", "3:lunp1")});
  const std::string t2 = new_timetable(conn, b2, "Horario");
  const std::string empty = batch_without_context(conn);
  ASSERT_OK(schedule::set_active_schedule(conn, t1));

  // The batch takes its timetable and sessions along, and the active id is cleared because it
  // named t1. The context stays since b2 still uses it.
  ASSERT_OK(schedule::delete_batch(conn, b1));
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM generation_context"), 1);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_session"), 0);
  EXPECT_FALSE(must(crud::load_project_row(conn)).active_schedule_id.has_value());
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_batch WHERE id='" + empty + "'"), 1);  // not touched here

  // This was the last batch that used the context, so the context goes now, together with
  // timetable t2.
  ASSERT_OK(schedule::delete_batch(conn, b2));
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM generation_context"), 0);
  EXPECT_FALSE(summary(conn, t2).has_value());
}

TEST(Portfolio, StaleActiveId) {
  db::Connection conn = memory_project();
  const std::string batch = batch_without_context(conn);
  const std::string t = new_timetable(conn, batch, "Horario");
  // A second timetable, so that deleting the first one does not leave the batch empty.
  new_timetable(conn, batch, "Otro");
  // The id is stored without a check that such a timetable exists. Reading the active sessions
  // then gives an empty list.
  ASSERT_OK(schedule::set_active_schedule(conn, "ghost"));
  EXPECT_TRUE(must(schedule::load_active_sessions(conn)).empty());
  ASSERT_OK(schedule::delete_schedule(conn, t));
  // delete_schedule clears the active id when it names the deleted timetable, and "ghost" does
  // not.
  EXPECT_EQ(must(crud::load_project_row(conn)).active_schedule_id, "ghost");
  ASSERT_OK(schedule::delete_batch(conn, "unknown batch"));
  // delete_batch goes by whether the active id still names a stored timetable, so it clears
  // "ghost" even though the batch it was asked to delete is unknown.
  EXPECT_FALSE(must(crud::load_project_row(conn)).active_schedule_id.has_value());
}

TEST(Portfolio, LockingMirrorsIntoTheSetupOnlyForTheActiveTimetableWithoutContext) {
  db::Connection conn = memory_project();
  const std::string batch = batch_without_context(conn);
  // Both timetables have a session with the same activity, place and room. What differs is which
  // one is active, so that alone decides whether a lock reaches the setup.
  const std::string active = new_timetable(conn, batch, "Horario", {session("a1", "lun", "p1", "r1")});
  const std::string other = new_timetable(conn, batch, "Otro", {session("a1", "lun", "p1", "r1")});
  ASSERT_OK(schedule::set_active_schedule(conn, active));
  const std::string s_active = must(schedule::load_sessions(conn, active)).at(0).id;
  const std::string s_other = must(schedule::load_sessions(conn, other)).at(0).id;

  // Locking sets the flag on the session and, as this timetable is active and its batch has no
  // context, adds a matching row to session_lock.
  ASSERT_OK(schedule::set_session_locked(conn, s_active, true));
  EXPECT_TRUE(must(schedule::load_sessions(conn, active)).at(0).locked);
  EXPECT_EQ(locks_at(conn, "a1", "lun", "p1"), 1);
  // The new lock gets an id of 16 lower-case hex digits and the room of the session. The negated
  // GLOB is the one that rules out other characters anywhere in the id.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM session_lock WHERE length(id)=16 AND id GLOB '[0-9a-f]*' "
                        "AND id NOT GLOB '*[^0-9a-f]*' AND room_id='r1'"),
            1);
  // Locking a session that is already locked must not add a second row.
  ASSERT_OK(schedule::set_session_locked(conn, s_active, true));
  EXPECT_EQ(locks_at(conn, "a1", "lun", "p1"), 1);

  // A lock at the same place but for room r9. Unlocking goes by activity, day and period, so the
  // room does not save it and the count drops to 0.
  ASSERT_OK(crud::add_lock(conn, {"", "a1", "lun", "p1", "r9"}));
  ASSERT_OK(schedule::set_session_locked(conn, s_active, false));
  EXPECT_FALSE(must(schedule::load_sessions(conn, active)).at(0).locked);
  EXPECT_EQ(locks_at(conn, "a1", "lun", "p1"), 0);

  // The setup has no lock at this place by now, so a count of 0 afterwards shows that the inactive
  // timetable changed its own flag and nothing else.
  ASSERT_OK(schedule::set_session_locked(conn, s_other, true));
  EXPECT_TRUE(must(schedule::load_sessions(conn, other)).at(0).locked);
  EXPECT_EQ(locks_at(conn, "a1", "lun", "p1"), 0);

  auto unknown = schedule::set_session_locked(conn, "nope", true);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(unknown.error().is(CoreError::Kind::Db));
  // The error path also has to end its transaction, or the connection would stay inside it.
  EXPECT_FALSE(conn.in_transaction());
}

TEST(Portfolio, LockingATimetableWithContextTouchesOnlyItsFlag) {
  db::Connection conn = school_project(false);
  const std::string ctx = must(context::prepare_generation(conn, school_options())).context_id;
  const std::string batch = must(schedule::create_batch(conn, "Generación", std::nullopt, ctx));
  const std::string t = new_timetable(conn, batch, "Horario", {session("a3", "mié", "3:miép1")});
  // The timetable is active, so the context of its batch is the one thing that keeps the lock out
  // of the setup.
  ASSERT_OK(schedule::set_active_schedule(conn, t));
  // The school project may have locks of its own, so the count is compared with its value before
  // and not with zero.
  const int64_t locks = count(conn, "SELECT COUNT(*) FROM session_lock");
  ASSERT_OK(schedule::set_session_locked(conn, must(schedule::load_sessions(conn, t)).at(0).id, true));
  EXPECT_TRUE(must(schedule::load_sessions(conn, t)).at(0).locked);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM session_lock"), locks);
}

TEST(Portfolio, InsertingMarksTheLocksFrozenInTheContext) {
  db::Connection conn = school_project(false);  // locks a2 at lun/3:lunp2 and a1 at mar/3:marp1
  const std::string ctx = must(context::prepare_generation(conn, school_options())).context_id;
  // Locks added after the capture do not count.
  ASSERT_OK(crud::add_lock(conn, {"", "a3", "mar", "3:marp2", std::nullopt}));
  const std::string batch = must(schedule::create_batch(conn, "Generación", std::nullopt, ctx));
  // Three sessions for three outcomes: the first sits on a lock frozen in the context, the second
  // is the same activity at another place, and the third matches the lock added too late. Just the
  // first may be marked, even though all are passed in as unlocked.
  const std::string t = new_timetable(
      conn, batch, "Horario",
      {session("a2", "lun", "3:lunp2", "r1"), session("a2", "mar", "3:marp2"), session("a3", "mar", "3:marp2")});
  for (const ScheduleSession& s : must(schedule::load_sessions(conn, t))) {
    const bool pinned = s.activity_id == "a2" && s.day_id == "lun";
    EXPECT_EQ(s.locked, pinned) << s.activity_id << " " << s.day_id;
  }
  // Without context, or in a batch that does not exist: flags as given.
  const std::string plain = new_timetable(conn, batch_without_context(conn), "H",
                                          {session("a2", "lun", "3:lunp2"), session("a1", "mar", "3:marp1", {}, true)});
  // Here a2 stands on a place that the project does lock, yet it stays unlocked because without a
  // context there are no frozen locks to apply. The flag passed in for a1 is kept, which is what
  // the check below compares.
  const std::string orphan = new_timetable(conn, "no such batch", "H", {session("a2", "lun", "3:lunp2")});
  for (const std::string& id : {plain, orphan}) {
    for (const ScheduleSession& s : must(schedule::load_sessions(conn, id))) EXPECT_EQ(s.locked, s.activity_id == "a1");
  }
  // The batch id is not verified on insertion, and the timetable is listed all the same.
  EXPECT_TRUE(summary(conn, orphan).has_value());
}

TEST(Portfolio, LenientReads) {
  db::Connection conn = memory_project();
  const std::string batch = batch_without_context(conn);
  const std::string t = new_timetable(conn, batch, "Horario", {session("a1", "lun", "p1")});
  // A session without support teachers stores NULL, not an empty JSON list, so readers must accept
  // both.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule_session WHERE supports_json IS NULL"), 1);
  struct Case {
    const char* supports_json;
    const char* source;
    std::vector<std::string> supports;
    SessionSource expected;
  };
  // Bad values are read as defaults instead of failing the load. Text that isn't JSON, or a list
  // of numbers, gives no support teachers. The source is compared with exact case, so "Manual" and
  // "otro" both fall back to Solver.
  const Case cases[] = {
      {"[]", "manual", {}, SessionSource::Manual},
      {"[\"t1\",\"t2\"]", "Manual", {"t1", "t2"}, SessionSource::Solver},
      {"no es json", "solver", {}, SessionSource::Solver},
      {"[1,2]", "otro", {}, SessionSource::Solver},
  };
  for (const Case& c : cases) {
    // There is no WHERE because the database holds a single session.
    ASSERT_OK(conn.execute("UPDATE schedule_session SET supports_json=?1, source=?2", {c.supports_json, c.source}));
    const ScheduleSession s = must(schedule::load_sessions(conn, t)).at(0);
    EXPECT_EQ(s.supports, c.supports) << c.supports_json;
    EXPECT_EQ(s.source, c.expected) << c.source;
  }
  // Four cases in one update: an unknown spelling of the source, broken JSON, the JSON text null,
  // and a valid list.
  ASSERT_OK(conn.exec("UPDATE schedule SET source='Fork', quality_json='{roto', statistics_json='null', "
                      "violations_json='[{\"kind\":\"soft\",\"label\":\"x\"}]'"));
  ASSERT_OK(conn.exec("UPDATE schedule_batch SET params_json='no json'"));
  const ScheduleSummary s = *summary(conn, t);
  EXPECT_EQ(s.source, ScheduleSource::Solver);
  EXPECT_FALSE(s.quality.has_value());
  ASSERT_TRUE(s.statistics.has_value());
  // The JSON text null is a value that is present and null. It must not be confused with a NULL
  // column or broken text, both of which give no value.
  EXPECT_TRUE(s.statistics->is_null());
  ASSERT_TRUE(s.violations.has_value());
  EXPECT_EQ(json::to_text(*s.violations), "[{\"kind\":\"soft\",\"label\":\"x\"}]");
  EXPECT_EQ(s.objective_value, 12.5);
  EXPECT_FALSE(must(schedule::list_schedule_batches(conn)).at(0).params.has_value());

  EXPECT_FALSE(schedule::parse_json_column(std::nullopt).has_value());
  // The keys come back sorted, so comparisons of such texts can't rely on the order in which they
  // were written.
  EXPECT_EQ(json::to_text(*schedule::parse_json_column(std::string("{\"b\":1,\"a\":2}"))), "{\"a\":2,\"b\":1}");
}

TEST(Portfolio, BatchListingTellsWhetherTheContextIsCurrent) {
  db::Connection conn = school_project(false);
  const std::string ctx = must(context::prepare_generation(conn, school_options())).context_id;
  const std::string with_ctx = must(schedule::create_batch(
      conn, "Generación", json::Value::object({{"seed", 7}, {"portfolio", 3}}), ctx));
  const std::string without = must(schedule::create_batch(conn, std::nullopt, std::nullopt, std::nullopt));
  // The context id is stored as given, with no check that it exists.
  const std::string dangling = must(schedule::create_batch(conn, "x", std::nullopt, "gone"));

  // Reads the listing anew on each call, so it sees edits made to the setup in between. It returns
  // a value, which rules out ASSERT, so a missing batch is recorded as a failure and an empty
  // summary is returned.
  auto find = [&](const std::string& id) {
    for (const BatchSummary& b : must(schedule::list_schedule_batches(conn))) {
      if (b.id == id) return b;
    }
    ADD_FAILURE() << id;
    return BatchSummary{};
  };
  BatchSummary b = find(with_ctx);
  EXPECT_TRUE(b.context_is_current);
  EXPECT_EQ(b.context_label, "3 huecos \u00b7 uniform \u00b7 bloques 60 min");
  EXPECT_TRUE(b.setup_hash && b.content_hash);
  ASSERT_TRUE(b.params.has_value());
  EXPECT_EQ(json::to_text(*b.params), "{\"portfolio\":3,\"seed\":7}");
  for (const std::string& id : {without, dangling}) {
    BatchSummary n = find(id);
    // With no context to compare against, a batch counts as current, and so does one whose context
    // id leads nowhere. The absent label and hashes are what tell them apart from a real match.
    EXPECT_TRUE(n.context_is_current);
    EXPECT_FALSE(n.context_label || n.setup_hash || n.content_hash);
  }
  EXPECT_EQ(find(dangling).context_id, "gone");

  // A new group changes the setup, so the batch with a context is no longer current. The one
  // without stays current because nothing is compared for it.
  ASSERT_OK(crud::upsert_group(conn, {"g2", "2º B", std::nullopt, std::nullopt}));
  EXPECT_FALSE(find(with_ctx).context_is_current);
  EXPECT_TRUE(find(without).context_is_current);
  ASSERT_OK(crud::delete_group(conn, "g2"));
  // Removing the group makes the batch current again, so the test is on the content of the setup
  // and not on whether it was ever edited.
  EXPECT_TRUE(find(with_ctx).context_is_current);
}

TEST(Portfolio, ListingsAreNewestFirstAndTiesByInsertion) {
  db::Connection conn = memory_project();
  const std::string b1 = batch_without_context(conn);
  const std::string b2 = batch_without_context(conn);
  const std::string t1 = new_timetable(conn, b1, "uno");
  const std::string t2 = new_timetable(conn, b2, "dos");
  // Generation stores several timetables within one second: the later one first.
  ASSERT_OK(conn.exec("UPDATE schedule_batch SET created_at='1700000000'; UPDATE schedule SET created_at='1700000000'"));
  auto batches = must(schedule::list_schedule_batches(conn));
  auto schedules = must(schedule::list_schedules(conn));
  ASSERT_EQ(batches.size(), 2u);
  ASSERT_EQ(schedules.size(), 2u);
  // With equal times the batch and the timetable inserted last come first.
  EXPECT_EQ(batches[0].id, b2);
  EXPECT_EQ(schedules[0].id, t2);
  // Otherwise by the time text, descending.
  ASSERT_OK(conn.execute("UPDATE schedule SET created_at='1700000001' WHERE id=?1", {t1}));
  EXPECT_EQ(must(schedule::list_schedules(conn))[0].id, t1);
}

}  // namespace
}  // namespace vestrano::testing
