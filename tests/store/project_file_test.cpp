// The project file: create, open, in-memory project, save-as and bad input.
// Every failure must leave the file as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

#include "core/db/migrations.h"
#include "core/db/schema.h"
#include "core/repository/crud/crud.h"
#include "tests/store/store_fixture.h"

namespace vestrano::testing {
namespace {

int64_t fk_enabled(const db::Connection& conn) { return count(conn, "PRAGMA foreign_keys"); }

bool has_temp_leftover(const TempDir& dir) {
  for (const auto& name : dir.names()) {
    // The marker is taken from the product code and looked for anywhere in the name, so the check
    // does not depend on how the rest of the temporary name is built.
    if (name.find(db::kSaveTempMarker) != std::string::npos) return true;
  }
  return false;
}

TEST(ProjectFile, CreateGivesFullSchemaAndSeedRows) {
  TempDir dir;
  auto conn = db::create_project_file(dir.file("a.vestrano"));
  ASSERT_OK(conn);
  // These totals are fixed on purpose: adding a table, index or trigger has to be a decision. The
  // table and trigger totals are repeated in later tests of this file.
  EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), 20);
  // Indexes that SQLite makes for PRIMARY KEY and UNIQUE have no sql text and are not counted.
  EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"), 11);
  EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 37);
  EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM schema_version"), 1);
  EXPECT_EQ(count(*conn, "SELECT version FROM schema_version"), 29);
  auto project = crud::load_project_row(*conn);
  ASSERT_OK(project);
  EXPECT_EQ(project->id, "default");
  EXPECT_EQ(project->name, "Proyecto sin título");
  EXPECT_EQ(project->grid_mode, GridMode::Uniform);
  EXPECT_EQ(project->context_version, 1);
  auto prefs = crud::load_preference_set(*conn);
  ASSERT_OK(prefs);
  // The seeded row must equal a default-constructed PreferenceSet, so a default changed in the
  // struct must be changed in the schema too.
  EXPECT_EQ(*prefs, PreferenceSet{});
  EXPECT_EQ(fk_enabled(*conn), 0);
}

TEST(ProjectFile, SchemaConstraintsHold) {
  auto conn = memory_project();
  // The preferences are a single row; a second id is refused.
  EXPECT_FALSE(conn.exec("INSERT INTO preference_set(id) VALUES (2)").has_value());
  EXPECT_FALSE(conn.exec("UPDATE project SET block_minutes=0").has_value());
  // NULL is accepted where 0 is not: a CHECK that evaluates to NULL passes in SQL.
  EXPECT_OK(conn.exec("UPDATE project SET block_minutes=NULL"));
  // Foreign keys are off, so the missing activity and teacher cannot be the reason for the
  // refusal; the zero hours are.
  EXPECT_FALSE(conn.exec("INSERT INTO activity_support(id, activity_id, teacher_id, hours) VALUES ('s','a','t',0)")
                   .has_value());
  // The two rows differ in id alone, so the second one is refused because of a repeated value such
  // as content_hash and not because of its key.
  const char* ctx =
      "INSERT INTO generation_context(id, created_at, context_version_at_capture, grid_json, label, setup_json, "
      "problem_json, setup_hash, content_hash) VALUES (?1, '0', 0, '{}', 'l', '{}', '{}', 'h', 'same')";
  EXPECT_OK(conn.execute(ctx, {"c1"}));
  EXPECT_FALSE(conn.execute(ctx, {"c2"}).has_value());
}

TEST(ProjectFile, InitSchemaTwiceChangesNothing) {
  auto conn = memory_project();
  const int64_t before = context_version(conn);
  // memory_project has already built the schema, so this is the second run. Seeding a row again
  // would show as an extra row or as a bump of the context version.
  ASSERT_OK(db::init_schema(conn));
  EXPECT_EQ(context_version(conn), before);
  EXPECT_EQ(rows(conn, "schema_version"), 1);
  EXPECT_EQ(rows(conn, "project"), 1);
  EXPECT_EQ(rows(conn, "preference_set"), 1);
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), 37);
}

TEST(ProjectFile, CreateOverExistingFileIsRefusedAndKeepsIt) {
  TempDir dir;
  const std::string path = dir.file("x.vestrano");
  // The content is not a database, so the refusal has to come from the file being there and not
  // from what it holds.
  write_bytes(path, "keep me");
  auto conn = db::create_project_file(path);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind(), CoreError::Kind::InvalidInput);
  EXPECT_EQ(conn.error().display(), "entrada inválida: el destino ya existe: " + path);
  EXPECT_EQ(read_bytes(path), "keep me");
}

TEST(ProjectFile, CreateInMissingFolderIsIoAndLeavesNothing) {
  TempDir dir;
  auto conn = db::create_project_file(dir.file("missing/x.vestrano"));
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind(), CoreError::Kind::Io);
  // The missing parent folder must not be created either.
  EXPECT_TRUE(dir.names().empty());
}

TEST(ProjectFile, OpenMissingFileFailsAndCreatesNothing) {
  TempDir dir;
  auto conn = db::open_project_file(dir.file("nope.vestrano"));
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind(), CoreError::Kind::Db);
  // SQLite's default way of opening creates a missing file, so the empty folder shows that opening
  // does not do this.
  EXPECT_TRUE(dir.names().empty());
}

TEST(ProjectFile, BadFilesAreRefusedAndLeftUntouched) {
  TempDir dir;
  // A real project, then damaged copies of it.
  const std::string good = dir.file("good.vestrano");
  {
    auto conn = db::create_project_file(good);
    ASSERT_OK(conn);
    ASSERT_OK(crud::upsert_teacher(*conn, Teacher{"t1", "Ana", {}, {}, {}}));
  }
  const std::string bytes = read_bytes(good);
  // The cases below cut off 4096 bytes, a default SQLite page. A file of one page would make the
  // subtraction give an empty copy, which is another case.
  ASSERT_GT(bytes.size(), 4096u);

  struct Case {
    const char* name;
    std::string content;
  };
  // The cases fail for different reasons. SQLite takes an empty file for a valid empty database,
  // so there the version table is what is missing. 100 bytes are exactly SQLite's file header, and
  // the last case leaves a final page that is incomplete.
  const std::vector<Case> cases = {
      {"text.vestrano", "this is not a database at all, just some text that is long enough to matter\n"},
      {"empty.vestrano", ""},
      {"header-only.vestrano", bytes.substr(0, 100)},
      {"half-page.vestrano", bytes.substr(0, 2048)},
      {"first-page.vestrano", bytes.substr(0, 4096)},
      {"last-page-missing.vestrano", bytes.substr(0, bytes.size() - 4096)},
      {"cut-mid-page.vestrano", bytes.substr(0, bytes.size() - 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    write_bytes(path, c.content);
    auto conn = db::open_project_file(path);
    ASSERT_FALSE(conn.has_value());
    EXPECT_EQ(conn.error().kind(), CoreError::Kind::Db) << conn.error().display();
    // Checked after the failed open, which must not repair, initialise or shorten the file.
    EXPECT_EQ(read_bytes(path), c.content);
  }
  EXPECT_FALSE(has_temp_leftover(dir));
}

TEST(ProjectFile, NewerSchemaIsRefusedAndUnchanged) {
  TempDir dir;
  const std::string path = dir.file("new.vestrano");
  {
    auto conn = db::create_project_file(path);
    ASSERT_OK(conn);
    // One above the supported 29, the nearest version that has to be refused.
    exec_ok(*conn, "INSERT INTO schema_version(version, applied_at) VALUES (30, '1')");
  }
  const std::string before = read_bytes(path);
  auto conn = db::open_project_file(path);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().display(), "entrada inválida: el proyecto usa el schema 30, más reciente que el soportado (29)");
  EXPECT_EQ(read_bytes(path), before);
}

TEST(ProjectFile, OpenCurrentFileTurnsForeignKeysOffAndKeepsContent) {
  TempDir dir;
  const std::string path = dir.file("p.vestrano");
  {
    auto conn = db::create_project_file(path);
    ASSERT_OK(conn);
    ASSERT_OK(crud::set_project_name(*conn, "Instituto"));
  }
  auto conn = db::open_project_file(path);
  ASSERT_OK(conn);
  EXPECT_EQ(fk_enabled(*conn), 0);
  EXPECT_EQ(crud::load_project_row(*conn)->name, "Instituto");
  // Opening a file that is already current adds no version row.
  EXPECT_EQ(count(*conn, "SELECT COUNT(*) FROM schema_version"), 1);
}

TEST(ProjectFile, FileColonPathIsAPlainFileName) {
  TempDir dir;
  const fs::path old = fs::current_path();
  // The name has to be relative: with a folder in front it would no longer begin with "file:", the
  // prefix that SQLite can read as a URI.
  fs::current_path(dir.path());
  {
    auto conn = db::create_project_file("file:x.vestrano?mode=memory");
    ASSERT_OK(conn);
    ASSERT_OK(crud::set_project_name(*conn, "uri"));
  }
  // The whole text, with its question mark, is the file name. Read as a URI, mode=memory would
  // have given a database without a file.
  EXPECT_TRUE(fs::exists(dir.path() / "file:x.vestrano?mode=memory"));
  auto again = db::open_project_file("file:x.vestrano?mode=memory");
  ASSERT_OK(again);
  EXPECT_EQ(crud::load_project_row(*again)->name, "uri");
  // The current folder belongs to the whole process, so later tests need it back.
  fs::current_path(old);
}

TEST(ProjectFile, MemoryNameIsAPlainFileNameToo) {
  // ":memory:" means a private database to SQLite: a project created under
  // that relative name would live in memory and vanish on close.
  TempDir dir;
  // The destructor also runs when an ASSERT returns early. It is declared after dir and so
  // destroyed before it: the process leaves the folder before dir goes away.
  struct Cwd {
    fs::path old = fs::current_path();
    ~Cwd() { fs::current_path(old); }
  } cwd;
  fs::current_path(dir.path());
  {
    auto conn = db::create_project_file(":memory:");
    ASSERT_OK(conn);
    ASSERT_OK(crud::set_project_name(*conn, "en disco"));
  }
  auto again = db::open_project_file(":memory:");
  ASSERT_OK(again);
  EXPECT_EQ(crud::load_project_row(*again)->name, "en disco");
  // The source is open under the special name, so saving a copy also has to treat it as a project
  // on disk.
  auto copy = db::save_project_as(*again, "copy.vestrano");
  ASSERT_OK(copy);
  EXPECT_EQ(crud::load_project_row(*copy)->name, "en disco");
}

TEST(ProjectFile, PathsThatAreNotUtf8OrHoldNulFail) {
  // The length is given because a string built from the literal alone would stop at the NUL.
  EXPECT_EQ(db::open_project_file(std::string("a\0b", 3)).error().kind(), CoreError::Kind::Db);
  // The byte e9 is an accented e in Latin-1, but followed by a dot it is not valid UTF-8.
  EXPECT_EQ(db::open_project_file("caf\xe9.vestrano").error().kind(), CoreError::Kind::Db);
  // Creating is a file operation of the system first: a name it cannot take is Io.
  TempDir dir;
  EXPECT_EQ(db::create_project_file(dir.file(std::string("a\0b", 3))).error().kind(), CoreError::Kind::Io);
  EXPECT_TRUE(dir.names().empty());
}

TEST(ProjectFile, ReadOnlyFileCannotBeUpgradedAndStaysAsItWas) {
  TempDir dir;
  const std::string path = dir.file("ro.vestrano");
  {
    auto conn = db::create_project_file(path);
    ASSERT_OK(conn);
    // Marked as 28 so that opening has to write. A current file needs no upgrade, and a read-only
    // mode might then go unnoticed.
    exec_ok(*conn, "DELETE FROM schema_version; INSERT INTO schema_version VALUES (28, '1')");
  }
  chmod(path.c_str(), 0444);
  const std::string before = read_bytes(path);
  if (geteuid() != 0) {
    auto conn = db::open_project_file(path);
    ASSERT_FALSE(conn.has_value());
    EXPECT_EQ(conn.error().kind(), CoreError::Kind::Db);
  } else {
    // File modes do not bind the superuser (CI runs as root): the open is
    // tried from a child that has dropped to an ordinary user. Its exit code
    // says what the open returned: 0 a Db error, 1 a connection, 2 another error.
    chmod(dir.path().c_str(), 0755);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first: once the user has been dropped, the process may no longer change its
      // group. Code 3 keeps a failed drop apart from the results of the open.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
      auto conn = db::open_project_file(path);
      // _exit ends the child without destructors or exit handlers, so it does not clean up the
      // folder that the parent still uses, nor report test results a second time.
      _exit(conn ? 1 : conn.error().kind() == CoreError::Kind::Db ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this is checked before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(read_bytes(path), before);
}

TEST(ProjectFile, MemoryProjectHasSchemaAndForeignKeysOff) {
  auto conn = memory_project();
  EXPECT_EQ(count(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type='table'"), 20);
  EXPECT_EQ(context_version(conn), 1);
  EXPECT_EQ(fk_enabled(conn), 0);
}

TEST(ProjectFile, NowTextIsPlainDecimalSeconds) {
  const std::string t = db::now_text();
  // regex_match needs the whole text to match: no sign, fraction, space or leading zero.
  EXPECT_TRUE(std::regex_match(t, std::regex("[1-9][0-9]*"))) << t;
  // Seconds since 1970 have ten digits until the year 2286. Milliseconds have thirteen and would
  // fail here.
  EXPECT_LE(t.size(), 11u);
}

// ---- save-as ----

class SaveAs : public ::testing::Test {
 protected:
  // Gives the tests a source with one teacher and a batch, schedule and session chain, so a copy
  // can be checked for setup data and for results.
  void SetUp() override {
    auto conn = db::create_project_file(source_path);
    ASSERT_OK(conn);
    source = std::move(conn).value();
    ASSERT_OK(crud::upsert_teacher(source, Teacher{"t1", "Ana", {}, {}, {}}));
    exec_ok(source,
            "INSERT INTO schedule_batch(id, created_at) VALUES ('b1', '1');"
            "INSERT INTO schedule(id, batch_id, source, created_at) VALUES ('s1', 'b1', 'solver', '1');"
            "INSERT INTO schedule_session(id, schedule_id, activity_id, day_id, period_id) "
            "VALUES ('x1', 's1', 'a', 'd', 'p')");
  }

  // The order of the members matters: source_path is built from dir, and source is destroyed
  // first, so the file is closed before its folder goes.
  TempDir dir;
  std::string source_path = dir.file("source.vestrano");
  db::Connection source;
};

TEST_F(SaveAs, ToNewFileCopiesEverythingAndLeavesNoTemporary) {
  const std::string target = dir.file("copy.vestrano");
  auto copy = db::save_project_as(source, target);
  ASSERT_OK(copy);
  EXPECT_EQ(rows(*copy, "teacher"), 1);
  EXPECT_EQ(rows(*copy, "schedule_session"), 1);
  EXPECT_EQ(fk_enabled(*copy), 0);
  // Asks the connection which file it has open. It must be the final name, not the temporary one
  // the copy was written to.
  EXPECT_EQ(count(*copy, "SELECT COUNT(*) FROM pragma_database_list WHERE instr(file, 'copy.vestrano') > 0"), 1);
  EXPECT_FALSE(has_temp_leftover(dir));
  // The source connection is untouched and still works.
  EXPECT_OK(crud::upsert_teacher(source, Teacher{"t2", "Bea", {}, {}, {}}));
  // The source has two teachers by now. The copy still has one, so the two connections do not
  // share a file.
  EXPECT_EQ(rows(*copy, "teacher"), 1);
}

TEST_F(SaveAs, OverExistingFileReplacesItWhole) {
  const std::string target = dir.file("old.vestrano");
  {
    auto other = db::create_project_file(target);
    ASSERT_OK(other);
    exec_ok(*other, "BEGIN");
    // Fifty groups the source does not have: a copy that merged into the target would leave some
    // behind. The transaction turns fifty commits into one.
    for (int i = 0; i < 50; ++i) {
      ASSERT_OK(crud::upsert_group(*other, Group{"g" + std::to_string(i), "G", {}, {}}));
    }
    exec_ok(*other, "COMMIT");
  }
  auto copy = db::save_project_as(source, target);
  ASSERT_OK(copy);
  EXPECT_EQ(rows(*copy, "grp"), 0);
  EXPECT_EQ(rows(*copy, "teacher"), 1);
  EXPECT_FALSE(has_temp_leftover(dir));
}

TEST_F(SaveAs, SameFileBySeveralSpellingsCopiesNothing) {
  fs::create_directory(dir.path() / "sub");
  // The link gives the file a second name that comparing path texts would not recognise, just as
  // the spellings with ".." do.
  fs::create_symlink(source_path, dir.file("link.vestrano"));
  const fs::path old = fs::current_path();
  fs::current_path(dir.path() / "sub");
  for (const std::string& spelling : {source_path, std::string("../source.vestrano"),
                                      dir.file("sub/../source.vestrano"), dir.file("link.vestrano")}) {
    SCOPED_TRACE(spelling);
    auto fresh = db::save_project_as(source, spelling);
    ASSERT_OK(fresh);
    // A fresh connection on the same file sees the source's writes.
    ASSERT_OK(crud::set_project_name(source, "nombre " + spelling));
    EXPECT_EQ(crud::load_project_row(*fresh)->name, "nombre " + spelling);
  }
  fs::current_path(old);
  // Renaming a finished copy over the link would have replaced it with an ordinary file.
  EXPECT_TRUE(fs::is_symlink(dir.file("link.vestrano")));
  EXPECT_FALSE(has_temp_leftover(dir));
}

TEST_F(SaveAs, FailuresLeaveSourceTargetAndFolderAsTheyWere) {
  // A folder that does not exist: the copy cannot start.
  auto missing = db::save_project_as(source, dir.file("missing/copy.vestrano"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind(), CoreError::Kind::Db);

  // A target that is a non-empty folder: the rename fails after the copy.
  fs::create_directory(dir.path() / "folder.vestrano");
  // The file inside gives the test something to find again after the failed save.
  write_bytes(dir.file("folder.vestrano/inside"), "x");
  auto onto_dir = db::save_project_as(source, dir.file("folder.vestrano"));
  ASSERT_FALSE(onto_dir.has_value());
  EXPECT_EQ(onto_dir.error().kind(), CoreError::Kind::Io);
  EXPECT_EQ(read_bytes(dir.file("folder.vestrano/inside")), "x");

  // In the second case the copy was complete before the rename failed, so the temporary file
  // existed and had to be removed.
  EXPECT_FALSE(has_temp_leftover(dir));
  EXPECT_EQ(rows(source, "teacher"), 1);
  EXPECT_OK(crud::upsert_teacher(source, Teacher{"t3", "Carla", {}, {}, {}}));
}

TEST(SaveAsMemory, InMemoryProjectCanBeSavedToAFile) {
  TempDir dir;
  // The source has no file of its own here, so saving cannot rely on it having a path.
  auto mem = memory_project();
  ASSERT_OK(crud::upsert_room(mem, Room{"r1", "Aula", {"lab"}, 30, {}}));
  auto copy = db::save_project_as(mem, dir.file("m.vestrano"));
  ASSERT_OK(copy);
  auto rooms = crud::list_rooms(*copy);
  ASSERT_OK(rooms);
  ASSERT_EQ(rooms->size(), 1u);
  EXPECT_EQ((*rooms)[0].features, std::vector<std::string>{"lab"});
  // The exact list of names: the target alone, with no temporary or journal file beside it.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"m.vestrano"});
}

}  // namespace
}  // namespace vestrano::testing
