// Editability of timetables, restoring a captured setup and the in-memory
// working copy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/repository/context/context.h"
#include "core/repository/schedule/portfolio.h"
#include "school_fixture.h"

namespace vestrano::testing {
namespace {

// A timetable of one batch; its batch names `context_id` when given.
std::string add_timetable(const db::Connection& conn, const std::optional<std::string>& context_id,
                          std::vector<ScheduleSession> sessions = {}) {
  // The batch comes first because the timetable is inserted under its id. The context hangs on the
  // batch, so a timetable reaches its captured setup only through it.
  const std::string batch = must(schedule::create_batch(conn, "Generación", std::nullopt, context_id));
  return must(schedule::insert_schedule(conn, batch, std::nullopt, false, "Horario", "OPTIMAL", 1.0, std::nullopt,
                                        std::nullopt, sessions));
}

// Stores a generation context for the setup as it is now and returns its id. Edits made afterwards
// are what the tests compare against this capture.
std::string capture(const db::Connection& conn) {
  return must(context::prepare_generation(conn, school_options())).context_id;
}

SetupSnapshot current_setup(const db::Connection& conn) {
  Project p = must(crud::load_project_row(conn));
  return must(context::load_current_setup(conn, p));
}

// Changes something in every layer of the setup.
void edit_everything(const db::Connection& conn) {
  // The ASSERT macros leave only this helper when an edit fails; the calling test is marked as
  // failed but runs on with the edits made so far.
  ASSERT_OK(crud::upsert_teacher(conn, {"t9", "Nuevo", std::nullopt, std::nullopt, std::nullopt}));
  ASSERT_OK(crud::delete_teacher(conn, "t3"));
  ASSERT_OK(crud::set_block_minutes(conn, std::nullopt));
  ASSERT_OK(crud::upsert_template_slot(conn, {"p3", "3ª", 4, 700, 760, PeriodKind::Slot}));
  ASSERT_OK(crud::set_entity_rules(conn, "teacher", "t2", {}));
  ASSERT_OK(crud::set_availability(conn, ResourceKind::Teacher, "t1", {}, {}));
  // Starts from a default set, so the other preferences are also handed over at their defaults and
  // not at the school's values.
  PreferenceSet p;
  p.daily_balance = 9;
  ASSERT_OK(crud::set_preferences(conn, p));
  ASSERT_OK(crud::add_lock(conn, {"", "a3", "mar", "3:marp2", std::nullopt}));
}

enum class Expect { Editable, NotEditable };

// A timetable is read-only only when three things meet: its context row exists, the stored
// snapshot is incomplete, and the setup has changed since the capture. With a complete snapshot
// the captured setup can still be recovered, so later edits do no harm; without a context there is
// nothing to conflict with.
TEST(Editability, Matrix) {
  struct Case {
    const char* name;
    bool with_context;
    const char* setup_json;  // replaces the stored setup text when set
    bool edit_after;
    bool drop_context_row;
    Expect expect;
  };
  const Case cases[] = {
      {"batch without context", false, nullptr, true, false, Expect::Editable},
      {"complete snapshot, setup changed since", true, nullptr, true, false, Expect::Editable},
      {"incomplete snapshot, setup unchanged", true, "{}", false, false, Expect::Editable},
      {"incomplete snapshot, setup changed", true, "{}", true, false, Expect::NotEditable},
      {"empty snapshot text, setup changed", true, "", true, false, Expect::NotEditable},
      {"context row gone, setup changed", true, "{}", true, true, Expect::Editable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db::Connection conn = school_project(false);
    std::optional<std::string> ctx;
    if (c.with_context) ctx = capture(conn);
    const std::string timetable =
        add_timetable(conn, ctx, {{"", "a2", "lun", "3:lunp1", std::nullopt, false, SessionSource::Solver, {}}});
    // The session was inserted with an empty id, so the id the store knows it by has to be read
    // back.
    const std::string session = must(schedule::load_sessions(conn, timetable)).at(0).id;
    // Replaces only the snapshot text. The rest of the row stays as captured, which is how an
    // unchanged setup can still be recognised when the text is just an empty object.
    if (c.setup_json) ASSERT_OK(conn.execute("UPDATE generation_context SET setup_json=?1", {c.setup_json}));
    if (c.edit_after) edit_everything(conn);
    if (c.drop_context_row) ASSERT_OK(conn.exec("DELETE FROM generation_context"));
    // The three entry points must agree: two start from the timetable and the third has to find
    // the timetable through one of its sessions.
    for (auto result : {context::ensure_schedule_editable(conn, timetable),
                        context::check_schedule_editable(conn, timetable),
                        context::ensure_session_editable(conn, session)}) {
      if (c.expect == Expect::Editable) {
        EXPECT_TRUE(result.has_value()) << result.error().diagnostic();
      } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().is(CoreError::Kind::ScheduleNotEditable));
        EXPECT_EQ(result.error().display(), "el horario pertenece a otra versión de contexto y es de solo lectura");
      }
    }
  }
}

// An id that finds nothing counts as editable and is not an error here, so callers cannot use
// these checks to learn whether a timetable exists.
TEST(Editability, UnknownTimetableAndSessionAreEditable) {
  db::Connection conn = school_project(false);
  EXPECT_OK(context::ensure_schedule_editable(conn, "nope"));
  EXPECT_OK(context::ensure_session_editable(conn, "nope"));
}

TEST(Restore, GivesBackTheCapturedSetupAndVersion) {
  db::Connection conn = school_project(false);
  const std::string ctx_id = capture(conn);
  const GenerationContext ctx = *must(context::load_generation_context(conn, ctx_id));
  const std::string timetable = add_timetable(conn, ctx_id);
  ASSERT_OK(schedule::set_active_schedule(conn, timetable));
  edit_everything(conn);
  // Proves that the edits changed the setup and raised the version; without this the comparisons
  // after the restore would hold even if the restore did nothing.
  ASSERT_NE(current_setup(conn), ctx.setup);
  ASSERT_GT(count(conn, "SELECT context_version FROM project"), ctx.context_version_at_capture);

  ASSERT_OK(context::load_setup_from_schedule(conn, timetable));
  EXPECT_EQ(current_setup(conn), ctx.setup);
  EXPECT_EQ(must(context::current_setup_hash(conn)), ctx.setup_hash);
  // The version goes back to the captured number. A restore that counted as one more edit would
  // leave it higher than before.
  EXPECT_EQ(count(conn, "SELECT context_version FROM project"), ctx.context_version_at_capture);
  // The portfolio stays.
  EXPECT_EQ(must(crud::load_project_row(conn)).active_schedule_id, timetable);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule"), 1);

  // The grid variant restores the whole setup as well.
  edit_everything(conn);
  // The first restore brought t3 back and removed t9, so the same round of edits could be applied
  // again before this call.
  ASSERT_OK(context::restore_grid_from_schedule(conn, timetable));
  EXPECT_EQ(current_setup(conn), ctx.setup);
  EXPECT_EQ(count(conn, "SELECT context_version FROM project"), ctx.context_version_at_capture);
}

TEST(Restore, WithoutContextChangesNothing) {
  db::Connection conn = school_project(false);
  const std::string timetable = add_timetable(conn, std::nullopt);
  const std::string before = must(context::current_setup_hash(conn));
  // Both restoring calls refuse with the same kind and text, whereas opening a working copy has a
  // message of its own.
  for (auto result : {context::load_setup_from_schedule(conn, timetable),
                      context::restore_grid_from_schedule(conn, timetable)}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is(CoreError::Kind::InvalidInput));
    EXPECT_EQ(result.error().text(), "el horario no tiene contexto de generación");
  }
  auto copy = context::open_schedule_context(conn, timetable);
  ASSERT_FALSE(copy.has_value());
  EXPECT_EQ(copy.error().text(), "el horario no tiene snapshot completo");
  // The hash covers the setup, so an equal value shows that the refused calls wrote nothing to it.
  EXPECT_EQ(must(context::current_setup_hash(conn)), before);
}

TEST(Restore, AFailingInsertRollsEverythingBack) {
  db::Connection conn = school_project(false);
  SetupSnapshot snap = current_setup(conn);
  const std::string before = must(context::current_setup_hash(conn));
  const int64_t version = count(conn, "SELECT context_version FROM project");
  SetupSnapshot broken = snap;
  // Without teachers the broken snapshot differs from the stored setup early on, so a restore that
  // was only partly undone would change the hash checked below.
  broken.teachers.clear();
  // Taking the front of an empty vector is undefined, so the fixture must supply at least one mark
  // before the next line copies it.
  ASSERT_FALSE(broken.unavailabilities.empty());
  // The repeated mark makes an insert fail in the database, and the whole restore has to be undone
  // with it.
  broken.unavailabilities.push_back(broken.unavailabilities.front());
  auto r = context::restore_setup_snapshot(conn, broken, 1);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is(CoreError::Kind::Db));
  EXPECT_EQ(must(context::current_setup_hash(conn)), before);
  // The call asked for version 1, so this also catches a version written outside the rolled-back
  // work.
  EXPECT_EQ(count(conn, "SELECT context_version FROM project"), version);
  EXPECT_FALSE(conn.in_transaction());
}

TEST(Restore, RepeatedDayKeepsTheLaterAndMissingKindIsSlot) {
  db::Connection conn = school_project(true);
  SetupSnapshot snap = current_setup(conn);
  // This day repeats the id of the first one with another label, position and enabled flag. The
  // later entry must replace the earlier, not fail as a duplicate.
  snap.grid.days.push_back({"lun", "LU", "Lunes bis", 7, false});
  snap.grid.periods.push_back({"L9", "lun", "Sin tipo", 9, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_OK(context::restore_setup_snapshot(conn, snap, 42));
  // Label and flag are tested in one condition, so the single match must carry both values of the
  // later entry.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM day WHERE id='lun' AND label='Lunes bis' AND enabled=0"), 1);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM period WHERE id='L9' AND kind='slot'"), 1);
  EXPECT_EQ(count(conn, "SELECT context_version FROM project"), 42);
  // The custom school sets no block length, and the restore must keep that as NULL instead of
  // filling in a number.
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM project WHERE grid_mode='custom' AND block_minutes IS NULL"), 1);
}

// Owns a directory of its own under the system's temporary path and removes it with its contents
// at the end. Declare it before a connection to a file inside, so that the connection is
// destroyed, and the file closed, first.
class TempFile {
 public:
  TempFile() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string; the
    // finished name is then read from the same variable.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vestrano-portfolio-XXXXXX").string();
    if (mkdtemp(tmpl.data())) dir_ = tmpl;
  }
  ~TempFile() {
    std::error_code ec;
    // The overload with an error code is used because an exception leaving a destructor would end
    // the test program.
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
};

TEST(WorkingCopy, HoldsTheCapturedSetupAndLeavesTheFileUntouched) {
  TempFile tmp;
  const std::string file = tmp.path("escuela.vestrano");
  db::Connection conn = must(db::create_project_file(file));
  // must returns a default connection when creation fails, so this stops the test before it works
  // on a closed one.
  ASSERT_TRUE(conn.is_open());
  apply_edits(conn, school_edits(false));
  const std::string ctx_id = capture(conn);
  const GenerationContext ctx = *must(context::load_generation_context(conn, ctx_id));
  const std::string timetable =
      add_timetable(conn, ctx_id, {{"", "a2", "lun", "3:lunp1", std::nullopt, false, SessionSource::Solver, {"t3"}}});
  ASSERT_OK(schedule::set_active_schedule(conn, timetable));
  edit_everything(conn);
  const std::string project_hash = must(context::current_setup_hash(conn));
  const int64_t project_version = count(conn, "SELECT context_version FROM project");
  // Taken after the last write through the project connection, so a later difference can only come
  // from making or editing the copy.
  const std::string bytes = read_file(file);

  db::Connection copy = must(context::open_schedule_context(conn, timetable));
  ASSERT_TRUE(copy.is_open());
  // The project itself holds the edited setup by now; the copy must show the captured one while
  // keeping the same sessions and active timetable.
  EXPECT_EQ(current_setup(copy), ctx.setup);
  EXPECT_EQ(count(copy, "SELECT context_version FROM project"), ctx.context_version_at_capture);
  EXPECT_EQ(must(crud::load_project_row(copy)).active_schedule_id, timetable);
  EXPECT_EQ(must(schedule::load_sessions(copy, timetable)), must(schedule::load_sessions(conn, timetable)));
  EXPECT_EQ(count(copy, "SELECT COUNT(*) FROM generation_context"), 1);

  // Writing the copy never reaches the file.
  ASSERT_OK(crud::upsert_teacher(copy, {"tx", "Sólo en la copia", std::nullopt, std::nullopt, std::nullopt}));
  // The copy loses its only timetable, and the count at the end shows that the project still has
  // it.
  ASSERT_OK(schedule::delete_schedule(copy, timetable));
  EXPECT_EQ(read_file(file), bytes);
  EXPECT_EQ(must(context::current_setup_hash(conn)), project_hash);
  EXPECT_EQ(count(conn, "SELECT context_version FROM project"), project_version);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM schedule"), 1);
}

// A backup step of a connection that is writing reports busy for as long as
// the write lasts: the copy must give up at once, not wait for ever.
TEST(WorkingCopy, RefusedWhileTheProjectConnectionIsWriting) {
  db::Connection conn = school_project(false);
  const std::string timetable = add_timetable(conn, capture(conn));
  {
    auto tx = db::Transaction::begin(conn);
    ASSERT_TRUE(tx.has_value());
    // This write is what makes the transaction a writing one. It is not committed, and leaving the
    // block ends it so that a new transaction can begin below.
    ASSERT_OK(schedule::rename_schedule(conn, timetable, "cambiado"));
    auto copy = context::open_schedule_context(conn, timetable);
    ASSERT_FALSE(copy.has_value());
    EXPECT_TRUE(copy.error().is(CoreError::Kind::Db));
  }
  // Inside a transaction that has only read, the copy is made as usual.
  auto tx = db::Transaction::begin(conn);
  ASSERT_TRUE(tx.has_value());
  // Makes the transaction do a real read before the copy; the timetable was added without
  // sessions, hence the zero.
  ASSERT_EQ(must(schedule::load_sessions(conn, timetable)).size(), 0u);
  auto copy = context::open_schedule_context(conn, timetable);
  ASSERT_TRUE(copy.has_value()) << copy.error().diagnostic();
  EXPECT_EQ(count(*copy, "SELECT COUNT(*) FROM schedule"), 1);
}

}  // namespace
}  // namespace vestrano::testing
