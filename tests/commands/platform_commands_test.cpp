// The school-platform commands: platform keys checked before any guard, the
// import's guards and summary, the refusal to replace a project with content
// that holds no element, the export text, detection and the platform list.
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace vestrano::testing {
namespace {

// Feeds small XML texts to the import, export and detection commands and compares whole replies,
// then counts table rows or compares get_state to see what was written. An import passes through
// the platform key, the guards and only then the content, and the tests make a later step fail too
// so that the earlier one is seen to answer. Export needs a project but not an idle slot;
// detection and the platform list need neither.
const std::string kEditRefused = error_json("generation_active", "no se puede modificar el proyecto durante la generación");
const std::string kNoProject = error_json("no_project", "no hay proyecto abierto");
const std::string kUnknownPlatform = error_json("invalid_input", "plataforma desconocida");

// The second TAREA has no group on purpose: it gives the import something to skip and warn about.
// No days are listed either, yet the summary reports 5.
const char* kItaca =
    "<ITACA_HORARIOS><CENTRO nombre='IES Lluís Vives'/><TRAMO codigo='1' horainicio='08:00' horafin='08:55'/>"
    "<PROFESOR codigo='P1' nombre='Pilar'/><GRUPO codigo='1A'/><MATERIA codigo='FQ'/>"
    "<TAREA grupo='1A' materia='FQ' profesor='P1' horas='3'/><TAREA materia='FQ'/></ITACA_HORARIOS>";

// Platform and content are escaped by json_string, while `extra` is pasted in raw and must start
// with a comma.
std::string import_args(const std::string& platform, const std::string& content, const std::string& extra = "") {
  return R"({"platform":)" + json_string(platform) + R"(,"content":)" + json_string(content) + extra + "}";
}

class PlatformCommandsTest : public CommandTest {
 protected:
  // The table name is joined into the SQL text, so callers pass fixed names. A failed query gives
  // -1, which cannot pass for an empty table.
  int64_t rows(const char* table) {
    auto n = state_.project->connection->query_int(std::string("SELECT COUNT(*) FROM ") + table);
    return n ? *n : -1;
  }
};

TEST_F(PlatformCommandsTest, UnknownPlatformKeysAreRefusedBeforeAnyGuard) {
  // A trailing space, an added digit or an empty key is not forgiven. Letter case is: `ITACA`,
  // `UNTIS` and `Itaca` are accepted by the tests below.
  for (const char* key : {"untis ", "itaca3", "", "ITACA 3"}) {
    start_fake_job();
    EXPECT_EQ(call("import_from_platform", import_args(key, kItaca)).json, kUnknownPlatform) << key;
    EXPECT_EQ(call("export_to_platform", R"({"platform":)" + json_string(key) + "}").json, kUnknownPlatform) << key;
    end_fake_job();
  }
}

TEST_F(PlatformCommandsTest, ImportGuardsComeBeforeTheContent) {
  // The content is no XML either, so getting kNoProject shows that it was not judged first.
  Answer a = call("import_from_platform", import_args("itaca", "not xml", R"(,"replace":true)"));
  EXPECT_EQ(a.json, kNoProject);
  start_fake_job();
  EXPECT_EQ(call("import_from_platform", import_args("itaca", kItaca)).json, kEditRefused);
  end_fake_job();
  open_new_project();
  start_fake_job();
  // The project is open now, so only the running job can refuse this. The row count after it
  // confirms that nothing was written.
  EXPECT_EQ(call("import_from_platform", import_args("untis", kItaca)).json, kEditRefused);
  EXPECT_EQ(rows("teacher"), 0);
  // The export has no generation guard: it runs during a generation.
  Answer exported = call("export_to_platform", R"({"platform":"itaca"})");
  EXPECT_TRUE(exported.resolved) << exported.json;
  end_fake_job();
  // Project open and slot idle: the missing key is the only thing left to complain about.
  Answer missing = call("import_from_platform", R"({"platform":"itaca"})");
  EXPECT_FALSE(missing.resolved);
  EXPECT_EQ(missing.json, json_string("invalid args `content` for command `import_from_platform`: "
                                      "command import_from_platform missing required key content"));
}

TEST_F(PlatformCommandsTest, ImportAnswersWithItsSummary) {
  open_new_project();
  Answer a = call("import_from_platform", import_args("ITACA", kItaca, R"(,"replace":null)"));
  ASSERT_TRUE(a.resolved) << a.json;
  // The raw strings use the delimiter `x` because the platform's name ends in a parenthesis
  // followed by a quote, which would close a plain raw string. Tasks are numbered from 1 in the
  // warning, and the skipped one is not counted, so there is 1 activity.
  EXPECT_EQ(a.json,
            R"x({"platform":"ITACA 3 (Comunitat Valenciana)","center":"IES Lluís Vives","counts":{"days":5,)x"
            R"x("template_slots":1,"teachers":1,"groups":1,"rooms":0,"subjects":1,"activities":1},)x"
            R"x("warnings":["tarea #2 sin grupo, ignorada"]})x");
  EXPECT_EQ(rows("activity"), 1);
  // The document has one teacher and no tasks. With replace, `P1` and the earlier activity must
  // go, leaving 1 teacher and 0 activities.
  Answer untis = call("import_from_platform",
                      import_args("UNTIS", "<untis><lehrer><t id='MUE'/></lehrer></untis>", R"(,"replace":true)"));
  ASSERT_TRUE(untis.resolved) << untis.json;
  EXPECT_EQ(rows("teacher"), 1);
  EXPECT_EQ(rows("activity"), 0);
}

TEST_F(PlatformCommandsTest, ReplacingWithContentWithoutElementsWritesNothing) {
  open_new_project();
  ASSERT_TRUE(call("import_from_platform", import_args("itaca", kItaca)).resolved);
  std::string before = call("get_state").json;
  // Nothing, bare text and a lone comment all lack an element. Treating them as an empty school
  // would make the replace wipe the project.
  for (const char* content : {"", "plain text", "<!-- nada -->"}) {
    Answer a = call("import_from_platform", import_args("itaca", content, R"(,"replace":true)"));
    EXPECT_FALSE(a.resolved);
    EXPECT_EQ(a.json, error_json("import", "error de importación/exportación: "
                                           "el contenido no contiene ningún elemento XML"));
  }
  EXPECT_EQ(call("get_state").json, before);
}

TEST_F(PlatformCommandsTest, ExportWritesTheTextWithoutATimetable) {
  EXPECT_EQ(call("export_to_platform", R"({"platform":"untis"})").json, kNoProject);
  open_new_project();
  Answer itaca = call("export_to_platform", R"({"platform":"Itaca"})");
  ASSERT_TRUE(itaca.resolved) << itaca.json;
  // The new project has no sessions, so only the empty frame is written. The reply is the XML as
  // one JSON string, hence json_string around the expected text.
  EXPECT_EQ(itaca.json, json_string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ITACA_HORARIOS version=\"3.0\">\n"
                                    "  <HORARIO>\n  </HORARIO>\n</ITACA_HORARIOS>\n"));
  Answer untis = call("export_to_platform", R"({"platform":"untis"})");
  EXPECT_EQ(untis.json, json_string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<untis>\n  <unterricht_resolved>\n"
                                    "  </unterricht_resolved>\n</untis>\n"));
}

TEST_F(PlatformCommandsTest, DetectionAndThePlatformListNeedNoProject) {
  const struct {
    const char* content;
    const char* answer;
  } cases[] = {
      {"<ITACA_HORARIOS/>", "\"itaca\""},
      {"<?xml version='1.0'?><untis_export/>", "\"untis\""},
      {"<horarios/>", "null"},
      {"this is not XML at all", "null"},
  };
  // A job is running and no project is open, so a guard of either kind would make the calls below
  // fail.
  start_fake_job();
  // `untis_export` is recognised although it is not the `untis` root used for importing, while
  // `horarios` alone is not enough for itaca. Text that is no XML resolves with null and is no
  // error.
  for (const auto& c : cases) {
    Answer a = call("detect_platform", R"({"content":)" + json_string(c.content) + "}");
    EXPECT_TRUE(a.resolved);
    EXPECT_EQ(a.json, c.answer) << c.content;
  }
  EXPECT_EQ(call("list_import_platforms").json, R"(["itaca","untis"])");
  end_fake_job();
}

}  // namespace
}  // namespace vestrano::testing
