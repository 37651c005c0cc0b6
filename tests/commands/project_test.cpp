// Project commands: the name a project takes from its file, replacing the open
// project only on success, save-as moving later edits to the copy, and
// get_state's reply for a small project, byte for byte.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/commands/project_commands.h"
#include "command_fixture.h"
#include "core/db/project_file.h"
#include "core/repository/crud/bulk.h"

namespace vestrano::testing {
namespace {

// Creates, opens and copies project files in the fixture's directory and follows which one the
// commands regard as open. Failed calls are followed by project_path, and often get_state, to show
// that the earlier project is still in place and usable. Names are read back from get_state, so
// they are checked as stored in the project and not just as computed from the path. Some files are
// prepared directly through the database functions or SQLite to reach states the commands would
// not produce.
std::string args_path(const std::string& p) { return R"({"path":)" + json_string(p) + "}"; }

// Expects the reply of a get_state that succeeded: the results of both lookups are used without a
// check, so an error reply must not be passed in.
std::string project_name(CommandTest* t, Answer state) {
  (void)t;
  auto v = json::parse(state.json);
  return std::string(v->find("project")->find("name")->as_string());
}

TEST(ProjectNames, StemOfTheLastComponent) {
  struct Case {
    const char* path;
    std::optional<std::string> name;
  };
  // Only the last extension is cut, so `horario.2024.vestrano` keeps its `.2024`, and a leading
  // dot starts a name, not an extension. A path ending in a slash, `..` and bytes that are not
  // UTF-8 give no name at all.
  const Case cases[] = {
      {"/tmp/Colegio San José.vestrano", "Colegio San José"},
      {"/tmp/horario.2024.vestrano", "horario.2024"},
      {"/tmp/sin_extension", "sin_extension"},
      {"/tmp/.vestrano", ".vestrano"},
      {"/tmp/", std::nullopt},
      {"..", std::nullopt},
      {"/tmp/\xff\xfe.vestrano", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(commands::project_name_from_path(c.path), c.name);
  }
}

TEST_F(CommandTest, CreateNamesTheProjectAfterItsFile) {
  ASSERT_TRUE(call("create_project", args_path(path("Instituto Norte.vestrano"))).resolved);
  EXPECT_EQ(project_name(this, call("get_state")), "Instituto Norte");
  EXPECT_EQ(call("project_path").json, json_string(path("Instituto Norte.vestrano")));
}

TEST_F(CommandTest, CreateOnAnExistingFileKeepsTheOpenProject) {
  open_new_project();
  { std::ofstream(path("ocupado.vestrano")) << "x"; }
  Answer a = call("create_project", args_path(path("ocupado.vestrano")));
  EXPECT_EQ(a.json, error_json("invalid_input", "entrada inválida: el destino ya existe: " + path("ocupado.vestrano")));
  // The path is still that of the project opened at the start, so the new project takes over only
  // after its file has been created.
  EXPECT_EQ(call("project_path").json, json_string(path("escuela.vestrano")));
  EXPECT_TRUE(call("get_state").resolved);
}

TEST_F(CommandTest, OpenRenamesOnlyAnUntitledProject) {
  {
    // Made without the command, which would have named the project after its file. The block ends
    // the life of both handles before open_project is called on the same files.
    auto untitled = db::create_project_file(path("Untitled School.vestrano"));
    ASSERT_TRUE(untitled.has_value());
    auto named = db::create_project_file(path("otro.vestrano"));
    ASSERT_TRUE(named.has_value());
    // The stored name differs from the file's, so a rename on opening would turn it into `otro`.
    ASSERT_TRUE(crud::set_project_name(named.value(), "Nombre propio").has_value());
  }
  ASSERT_TRUE(call("open_project", args_path(path("Untitled School.vestrano"))).resolved);
  EXPECT_EQ(project_name(this, call("get_state")), "Untitled School");
  ASSERT_TRUE(call("open_project", args_path(path("otro.vestrano"))).resolved);
  EXPECT_EQ(project_name(this, call("get_state")), "Nombre propio");

  Answer missing = call("open_project", args_path(path("no-existe.vestrano")));
  EXPECT_FALSE(missing.resolved);
  // The failed open must leave the last project that did open, not the first one and not null.
  EXPECT_EQ(call("project_path").json, json_string(path("otro.vestrano")));
}

// A file that cannot be opened is described in Spanish, by its name, with the
// database's words after; the code stays the one its kind maps to, the file
// is left exactly as it was and the open project stays open.
TEST_F(CommandTest, AFileThatCannotBeOpenedIsNamedAndDescribed) {
  open_new_project();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path("ajeno.vestrano").c_str(), &other), SQLITE_OK);
  // A sound SQLite database with a foreign table: it opens without trouble and is recognised as no
  // project only because schema_version is missing.
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE cosas(x)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  { std::ofstream(path("notas.vestrano")) << "Esto es un texto, no un proyecto.\n"; }
  { std::ofstream(path("vacio.vestrano")); }
  std::filesystem::create_directory(path("carpeta.vestrano"));
  struct Case {
    const char* file;
    std::string message;
  };
  const Case cases[] = {
      {"no-existe.vestrano", "No se encuentra «no-existe.vestrano» en " + dir_.string() +
                                 ". Detalle: error de base de datos: unable to open database file"},
      {"notas.vestrano", "«notas.vestrano» no es un proyecto de Vestrano o está dañado. "
                         "Detalle: error de base de datos: file is not a database"},
      {"vacio.vestrano", "«vacio.vestrano» no es un proyecto de Vestrano o está dañado: el archivo está vacío. "
                         "Detalle: error de base de datos: no such table: schema_version"},
      {"ajeno.vestrano", "«ajeno.vestrano» no es un proyecto de Vestrano o está dañado. "
                         "Detalle: error de base de datos: no such table: schema_version"},
      {"carpeta.vestrano", "«carpeta.vestrano» es una carpeta, no un proyecto de Vestrano. "
                           "Detalle: error de base de datos: unable to open database file"},
  };
  auto bytes = [&](const char* file) {
    // Read in binary so that the comparison is of the exact bytes; the empty braces stand for the
    // end-of-stream iterator.
    std::ifstream in(path(file), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // False for the missing file and for the folder, which have no bytes to compare.
    const bool existed = std::filesystem::is_regular_file(path(c.file));
    const std::string before = existed ? bytes(c.file) : "";
    Answer a = call("open_project", args_path(path(c.file)));
    EXPECT_EQ(a.json, error_json("internal", c.message));
    if (existed) {
      EXPECT_EQ(bytes(c.file), before);
    }
    // SQLite names its rollback journal after the database with `-journal` added; one left here
    // would mean the attempt had begun to write.
    EXPECT_FALSE(std::filesystem::exists(path(std::string(c.file) + "-journal")));
    EXPECT_EQ(call("project_path").json, json_string(path("escuela.vestrano")));
    EXPECT_TRUE(call("get_state").resolved);
  }
  // SQLite's plain open mode creates a database that does not exist, so a mistyped path must not
  // end up as a new file.
  EXPECT_FALSE(std::filesystem::exists(path("no-existe.vestrano")));
}

TEST_F(CommandTest, SaveAsMovesLaterEditsToTheCopy) {
  EXPECT_EQ(call("save_project_as", args_path(path("copia.vestrano"))).json,
            error_json("no_project", "no hay proyecto abierto"));
  // The refused copy must not have set a path.
  EXPECT_EQ(call("project_path").json, "null");

  open_new_project();
  ASSERT_TRUE(call("upsert_teacher", R"({"t":{"id":"t1","name":"Ana"}})").resolved);
  ASSERT_TRUE(call("save_project_as", args_path(path("copia.vestrano"))).resolved);
  EXPECT_EQ(call("project_path").json, json_string(path("copia.vestrano")));
  // Written after the copy was made, so it belongs in `copia.vestrano` alone.
  ASSERT_TRUE(call("upsert_teacher", R"({"t":{"id":"t2","name":"Bea"}})").resolved);

  // Each file is opened again to see what it really holds: `t1` was there before the copy and is
  // in both, `t2` only in the copy, giving 1 and 2 teachers.
  ASSERT_TRUE(call("open_project", args_path(path("escuela.vestrano"))).resolved);
  auto original = json::parse(call("get_state").json).value();
  EXPECT_EQ(original.find("teachers")->as_array().size(), 1u);
  ASSERT_TRUE(call("open_project", args_path(path("copia.vestrano"))).resolved);
  auto copy = json::parse(call("get_state").json).value();
  EXPECT_EQ(copy.find("teachers")->as_array().size(), 2u);
}

TEST_F(CommandTest, AppConfigIsOneTextField) {
  Answer a = call("get_app_config");
  ASSERT_TRUE(a.resolved);
  auto v = json::parse(a.json).value();
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v.as_object().size(), 1u);
  // Only the type is tested, so the address itself can change without breaking this.
  EXPECT_TRUE(v.find("api_base_url")->is_string());
}

TEST_F(CommandTest, StateOfASmallProjectByteForByte) {
  open_new_project();
  // The order matters: the activity refers to the group, subject and teacher, and the availability
  // to the teacher, so those are stored first. Optional fields are left out in places to show what
  // get_state fills in, such as `kind` as "slot" and `enabled` as true.
  const std::pair<const char*, const char*> edits[] = {
      {"set_grid_mode", R"({"mode":"uniform"})"},
      {"upsert_day", R"({"d":{"id":"lun","code":"L","label":"Lunes","position":0}})"},
      {"upsert_template_slot", R"({"t":{"id":"s1","label":"1ª","position":0,"start_min":480,"end_min":535}})"},
      {"upsert_teacher", R"({"t":{"id":"t1","name":"Ana","max_hours":18}})"},
      {"upsert_group", R"({"g":{"id":"g1","name":"1º A","size":25}})"},
      {"upsert_subject", R"({"s":{"id":"m1","name":"Matemáticas","features":[],"color":"#336699"}})"},
      {"upsert_activity",
       R"({"a":{"id":"a1","group_id":"g1","subject_id":"m1","teacher_id":"t1","hours_per_week":4,)"
       R"("block_size":1,"room_required":[]}})"},
      {"set_availability", R"({"resource":"teacher","id":"t1","hardSlots":[],"softSlots":[]})"},
  };
  for (const auto& [command, args] : edits) ASSERT_TRUE(call(command, args).resolved) << command;
  Answer a = call("get_state");
  ASSERT_TRUE(a.resolved) << a.json;
  // A change in key order, a default or the way null is written breaks this comparison, even where
  // single lookups would still pass. The name `escuela` comes from the file open_new_project
  // creates, and the empty availability lists leave no entry in `unavailabilities`.
  EXPECT_EQ(a.json,
            R"({"project":{"id":"default","name":"escuela","center_name":null,"academic_year":null,"notes":null,)"
            R"("grid_mode":"uniform","grid_range_start":null,"grid_range_end":null,"grid_snap_min":null,)"
            R"("block_minutes":null,"active_schedule_id":null,"context_version":7},)"
            R"("days":[{"id":"lun","code":"L","label":"Lunes","position":0,"enabled":true}],"periods":[],)"
            R"("template_slots":[{"id":"s1","label":"1ª","position":0,"start_min":480,"end_min":535,"kind":"slot"}],)"
            R"("teachers":[{"id":"t1","name":"Ana","color":null,"department":null,"max_hours":18}],)"
            R"("groups":[{"id":"g1","name":"1º A","size":25,"max_sessions":null}],"rooms":[],)"
            R"("subjects":[{"id":"m1","name":"Matemáticas","features":[],"color":"#336699"}],)"
            R"("activities":[{"id":"a1","group_id":"g1","subject_id":"m1","teacher_id":"t1","hours_per_week":4,)"
            R"("block_size":1,"room_required":[],"room_fixed":null,"position":0}],"supports":[],"locks":[],)"
            R"("preferences":{"avoid_gaps":0,"avoid_gaps_scope":["group","teacher"],"compact_teachers":0,)"
            R"("spread_subjects":0,"spread_subjects_max_per_day":1,"avoid_first_last":0,"daily_balance":0,)"
            R"("minimize_room_changes":0,"ui_mode":"simple","discouraged_weight":4,"teacher_load_unit":"hours",)"
            R"("teacher_max_hours":null,"support_spread":0,"support_min_gap":1},)"
            R"("unavailabilities":[],"rules":[],"sessions":[],"batches":[],"schedules":[],)"
            R"("active_schedule_editable":true})");
}

}  // namespace
}  // namespace vestrano::testing
