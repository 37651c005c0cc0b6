// The problem-document import commands, the example list and the check
// before a generation: value checks before guards, guards before any file
// is touched, the size cap at its edge, and the summaries they answer with.
#include <gtest/gtest.h>

#include <fstream>

#include "command_fixture.h"
#include "core/examples/builtin_examples.h"

namespace vestrano::testing {
namespace {

// Writes problem documents into the fixture's directory, imports them through the commands and
// checks the reply, the teacher count or the whole project state. kSchool is the document most
// tests share, and kSchoolSummary is the exact reply its import must give. Tests of order use
// input that would fail at a later step as well, such as a path without a file, so the error
// received tells how far the command went. Imports need an open project and an idle slot, which is
// why fake jobs are ended before the import that should succeed.
const std::string kEditRefused = error_json("generation_active", "no se puede modificar el proyecto durante la generación");
const std::string kNoProject = error_json("no_project", "no hay proyecto abierto");

// A small uniform school: two days over two periods, one teacher, group,
// subject and activity.
const char* kSchool = R"({"schema":3,"meta":{"name":"Academia"},
  "grid":{"days":[{"id":"L"},{"id":"M"}],"periods":[{"id":"1"},{"id":"2"}]},
  "teachers":[{"id":"t1","name":"Ana"}],"groups":[{"id":"g1","name":"1A"}],
  "subjects":[{"id":"s1","name":"Mates"}],
  "activities":[{"id":"a1","teacher":"t1","group":"g1","subject":"s1","hours_per_week":2}]})";

// The summary counts what the document holds: two periods become two template slots, not four,
// because the days share them, and the absent rooms are reported as 0.
const char* kSchoolSummary =
    R"({"platform":"problem-json","center":"Academia","counts":{"days":2,"template_slots":2,"teachers":1,)"
    R"("groups":1,"rooms":0,"subjects":1,"activities":1},"warnings":[]})";

// Adds helpers for files, arguments and row counts to the command fixture.
class ImportCommandsTest : public CommandTest {
 protected:
  std::string file_with(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a command reads the file. Binary mode keeps the byte count equal to the string's length,
    // which the size cap test relies on.
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }
  // `extra` is pasted in just before the closing brace, so it must bring its own leading comma, as
  // in `,"replace":true`.
  std::string file_args(const std::string& file, const std::string& extra = "") {
    return R"({"path":)" + json_string(file) + extra + "}";
  }
  // Reads the table directly instead of trusting an import's own summary. It needs an open
  // project, and gives -1 when the query fails, which can match no expected count.
  int64_t teachers() {
    auto n = state_.project->connection->query_int("SELECT COUNT(*) FROM teacher");
    return n ? *n : -1;
  }
};

TEST_F(ImportCommandsTest, UnknownExampleIdsAreRefusedBeforeAnyGuard) {
  // Near misses of real ids: a capital letter, a leading space, nothing at all, and `case1`, which
  // is only the start of `case1_academia`. The message repeats the id exactly as it was given.
  for (const char* id : {"Sample", " sample", "", "case1"}) {
    const std::string expected = error_json("invalid_input", std::string("caso típico desconocido: ") + id);
    Answer a = call("import_builtin_example", R"({"id":)" + json_string(id) + "}");
    EXPECT_FALSE(a.resolved);
    EXPECT_EQ(a.json, expected) << "no project";
    // With a job running and still no project, both guards would refuse the call, yet the id is
    // what gets reported.
    start_fake_job();
    a = call("import_builtin_example", R"({"id":)" + json_string(id) + R"(,"replace":true})");
    EXPECT_EQ(a.json, expected) << "during a generation";
    end_fake_job();
  }
}

TEST_F(ImportCommandsTest, ExampleListHasTheSixteenIdsInOrder) {
  Answer a = call("list_builtin_examples");
  ASSERT_TRUE(a.resolved) << a.json;
  auto list = json::parse(a.json).value();
  // An assertion and not an expectation, because the loop below indexes sixteen entries.
  ASSERT_EQ(list.as_array().size(), 16u);
  const auto& ids = examples::builtin_example_ids();
  for (size_t k = 0; k < 16; ++k) EXPECT_EQ(list.as_array()[k]["id"].as_string(), ids[k]);
  EXPECT_EQ(ids[0], "case1_academia");
  EXPECT_EQ(ids[6], "sample");
  EXPECT_EQ(ids[15], "uni_politecnica");
  // Comparing the text also fixes the order of the keys, which looking up single fields would not.
  EXPECT_EQ(json::to_text(list.as_array()[6]), R"({"id":"sample","name":"1º/2º FP — Demo"})");
  // Every example is embedded and named by its document.
  for (const json::Value& entry : list.as_array()) {
    EXPECT_NE(entry.find("name")->as_string(), entry.find("id")->as_string());
  }
}

TEST_F(ImportCommandsTest, TheSampleExampleImports) {
  // A valid id gets past the value check, so the project guard answers now.
  EXPECT_EQ(call("import_builtin_example", R"({"id":"sample","replace":true})").json, kNoProject);
  open_new_project();
  start_fake_job();
  EXPECT_EQ(call("import_builtin_example", R"({"id":"sample","replace":true})").json, kEditRefused);
  end_fake_job();
  Answer a = call("import_builtin_example", R"({"id":"sample","replace":true})");
  ASSERT_TRUE(a.resolved) << a.json;
  EXPECT_EQ(a.json,
            R"({"platform":"problem-json","center":"1º/2º FP — Demo","counts":{"days":5,"template_slots":6,)"
            R"("teachers":3,"groups":2,"rooms":2,"subjects":3,"activities":6},"warnings":[]})");
  // Without `replace` the document merges: a teacher of the project stays.
  ASSERT_TRUE(call("upsert_teacher", R"({"t":{"id":"mine","name":"Propio"}})").resolved);
  ASSERT_TRUE(call("import_builtin_example", R"({"id":"sample"})").resolved);
  // The sample brings 3 teachers and is imported twice; the same ids are not added again, so the
  // count is 3 + 1 = 4 and not 7.
  EXPECT_EQ(teachers(), 4);
}

TEST_F(ImportCommandsTest, FileImportGuardsComeBeforeTheFile) {
  // No file exists at this path. A command that read the file before testing its guards would
  // answer with the E/S error in the first two calls.
  const std::string missing = file_args(path("no-existe.json"));
  EXPECT_EQ(call("import_problem_file", missing).json, kNoProject);
  start_fake_job();
  EXPECT_EQ(call("import_problem_file", missing).json, kEditRefused);
  end_fake_job();
  open_new_project();
  Answer a = call("import_problem_file", missing);
  EXPECT_FALSE(a.resolved);
  // `rfind` with position 0 tests for a prefix. The rest of the message is left out because it
  // describes the file error in words this test does not fix.
  EXPECT_EQ(a.json.rfind(R"({"code":"internal","message":"error de E/S: )", 0), 0u) << a.json;
}

TEST_F(ImportCommandsTest, FileImportReplacesOrMerges) {
  open_new_project();
  ASSERT_TRUE(call("upsert_teacher", R"({"t":{"id":"mine","name":"Propio"}})").resolved);
  const std::string file = file_with("escuela.json", kSchool);
  Answer merged = call("import_problem_file", file_args(file));
  ASSERT_TRUE(merged.resolved) << merged.json;
  // The summary describes the imported document, not the project: it says 1 teacher although the
  // project now holds 2.
  EXPECT_EQ(merged.json, kSchoolSummary);
  EXPECT_EQ(teachers(), 2);
  Answer replaced = call("import_problem_file", file_args(file, R"(,"replace":true)"));
  ASSERT_TRUE(replaced.resolved) << replaced.json;
  // Replacing drops `mine` and leaves only the document's `t1`.
  EXPECT_EQ(teachers(), 1);
  // A null flag is accepted, unlike the text "yes" in ImportArgumentsAreReadFirst, which is
  // refused for its type.
  Answer null_flag = call("import_problem_file", file_args(file, R"(,"replace":null)"));
  EXPECT_TRUE(null_flag.resolved) << null_flag.json;
}

TEST_F(ImportCommandsTest, FileSizeCapAtItsEdge) {
  open_new_project();
  // The cap is 8 * 1024 * 1024 = 8388608 bytes and is inclusive. Spaces are valid UTF-8 but no
  // JSON document, so a JSON error proves that the size check let the file through. One byte more
  // gets the size error instead.
  const std::string at_cap = file_with("at.json", std::string(8388608, ' '));
  Answer a = call("import_problem_file", file_args(at_cap));
  EXPECT_EQ(a.json.rfind(R"({"code":"import","message":"error de importación/exportación: JSON inválido: )", 0), 0u)
      << "8388608 bytes reach the reader: " << a.json.substr(0, 200);
  const std::string over = file_with("over.json", std::string(8388609, ' '));
  EXPECT_EQ(call("import_problem_file", file_args(over)).json,
            error_json("import",
                       "error de importación/exportación: archivo demasiado grande (8388609 bytes; máx 8388608)"));
}

TEST_F(ImportCommandsTest, RefusedDocumentsLeaveTheProjectAlone) {
  open_new_project();
  ASSERT_TRUE(call("import_problem_file", file_args(file_with("ok.json", kSchool), R"(,"replace":true)")).resolved);
  // Taken after a good import, so there is content to lose. The refused imports all ask to
  // replace, and a deletion made before the document was checked would change this text.
  const std::string before = call("get_state").json;
  // Each row fails at a different stage: the shape of the root, the decoding of the bytes, and the
  // references between elements.
  struct Case {
    const char* bytes;
    const char* message;
  } cases[] = {
      {"[]", "error de importación/exportación: la raíz debe ser un objeto"},
      {"{\"x\":\"\xff\"}", "error de E/S: el archivo no es texto UTF-8 válido"},
      {R"({"grid":{"days":[{"id":"L"}],"periods":[]},"activities":[{"id":"a","teacher":"t9"}]})",
       "error de importación/exportación: referencias inválidas en el JSON:\n  - activities[0].teacher: profesor 't9' "
       "no existe"},
  };
  for (const Case& c : cases) {
    Answer a = call("import_problem_file", file_args(file_with("bad.json", c.bytes), R"(,"replace":true)"));
    EXPECT_FALSE(a.resolved);
    // The reply is parsed first because the reference message contains a line break, which is
    // escaped in the JSON text.
    auto e = json::parse(a.json).value();
    EXPECT_EQ(e["message"].as_string(), c.message);
  }
  EXPECT_EQ(call("get_state").json, before);
}

// No project is open, so these replies also show that arguments are read before the project guard.
// Such an error is a plain JSON string, not an object with a code and a message.
TEST_F(ImportCommandsTest, ImportArgumentsAreReadFirst) {
  Answer a = call("import_problem_file", R"({"replace":true})");
  EXPECT_EQ(a.json, json_string("invalid args `path` for command `import_problem_file`: command import_problem_file "
                                "missing required key path"));
  a = call("import_builtin_example", R"({"id":"sample","replace":"yes"})");
  EXPECT_FALSE(a.resolved);
  EXPECT_EQ(a.json.rfind("\"invalid args `replace` for command `import_builtin_example`: ", 0), 0u) << a.json;
}

TEST_F(ImportCommandsTest, ValidationNeedsAProjectButNotAnIdleGeneration) {
  EXPECT_EQ(call("validate_data").json, kNoProject);
  open_new_project();
  const std::string school = file_with("ok.json", kSchool);
  ASSERT_TRUE(call("import_problem_file", file_args(school, R"(,"replace":true)")).resolved);
  // Adds 9 hours to the 2 of `a1`, so teacher and group both reach 11 sessions while two days of
  // two periods give 4 places. This must happen before the fake job starts, as edits are refused
  // while it runs.
  ASSERT_TRUE(call("upsert_activity",
                   R"({"a":{"id":"a2","teacher_id":"t1","group_id":"g1","subject_id":"s1","hours_per_week":9,)"
                   R"("block_size":1,"room_required":[]}})")
                  .resolved);
  start_fake_job();
  Answer a = call("validate_data");
  // Ended before the assertion, which would leave the test early on a failure.
  end_fake_job();
  ASSERT_TRUE(a.resolved) << a.json;
  EXPECT_EQ(a.json,
            R"([{"severity":"block","scope":"teacher","resource_id":"t1","resource_name":"Ana","message":)"
            R"("11 ses. asignadas, pero la rejilla solo tiene 4 huecos. Libera franjas o quita sesiones.",)"
            R"("sessions":11,"available":4},)"
            R"({"severity":"block","scope":"group","resource_id":"g1","resource_name":"1A","message":)"
            R"("11 ses. asignadas, pero su límite es 4 ses.","sessions":11,"available":4}])");
}

}  // namespace
}  // namespace vestrano::testing
