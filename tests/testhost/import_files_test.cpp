// Problem files through the test host, as the page sends them: every bad
// file (missing, too large, a pipe, a folder, a device, not UTF-8, nested
// without end, not an object) gets a clear answer and leaves the project.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "core/json/text.h"
#include "testhost/testhost_client.h"

namespace vestrano::testhost {
namespace {

namespace fs = std::filesystem;

// Runs one host process for the whole suite, with a new client and temporary folder for each test.
// The test imports a good problem and keeps the resulting state, then sends the bad paths one by
// one through the same import command, checking status, code and message. A last read of the state
// must equal the one kept.
class ImportFilesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = TesthostProcess::start(VESTRANO_TESTHOST_EXE, {R"(VESTRANO_ENGINE_SCRIPT={"ping":[{"pong":true}]})"});
    ASSERT_TRUE(started.has_value()) << started.error();
    host_ = new TesthostProcess(std::move(started).value());
  }
  static void TearDownTestSuite() {
    delete host_;
    host_ = nullptr;
  }
  void SetUp() override {
    // When the suite's start failed, host_ is still null; stopping here keeps the next line from
    // dereferencing it.
    ASSERT_NE(host_, nullptr);
    client_ = std::make_unique<LoopbackClient>(host_->port(), host_->token());
    // mkdtemp writes the chosen name over the X's, so it needs a modifiable string.
    std::string tmpl = (fs::temp_directory_path() / "vestrano-import-files-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the host is given the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string quoted(const std::string& text) {
    std::string out;
    json::write_string(out, text);
    return out;
  }
  HttpResponse invoke(const std::string& command, const std::string& args) {
    auto r = client_->invoke(command, args);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
    // A transport failure is already recorded above; the empty response lets the caller carry on
    // without reading a missing result.
    return r ? *r : HttpResponse{};
  }

  static inline TesthostProcess* host_ = nullptr;
  std::unique_ptr<LoopbackClient> client_;
  fs::path dir_;
};

TEST_F(ImportFilesTest, BadFilesGetAClearErrorAndChangeNothing) {
  ASSERT_EQ(invoke("create_project", R"({"path":)" + quoted((dir_ / "p.vestrano").string()) + "}").status, 200);
  const std::string good = file("good.json", R"({"meta":{"name":"Instituto"},
      "grid":{"days":[{"id":"L"},{"id":"M"}],"periods":[{"id":"1"},{"id":"2"}]},
      "teachers":[{"id":"t1","name":"Ana"}],"activities":[{"id":"a1","teacher":"t1","hours_per_week":2}]})");
  HttpResponse imported = invoke("import_problem_file", R"({"path":)" + quoted(good) + R"(,"replace":true})");
  ASSERT_EQ(imported.status, 200) << imported.body;
  const std::string before = invoke("get_state", "{}").body;

  const std::string fifo = (dir_ / "pipe.json").string();
  // Nothing ever opens the pipe for writing, so a plain blocking open for reading would hang
  // instead of giving an answer.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The two cap files pin the limit: 8388608 spaces pass the size check and fail as JSON, while
  // one byte more is refused for its size. In the Latin-1 case the literal is split after \xf1
  // because the "a" would otherwise be read as another hex digit.
  struct Case {
    std::string path;
    const char* code;
    std::string message_start;
  } cases[] = {
      {(dir_ / "missing.json").string(), "internal", "error de E/S: "},
      {file("at-cap.json", std::string(8388608, ' ')), "import",
       "error de importación/exportación: JSON inválido: "},
      {file("over-cap.json", std::string(8388609, ' ')), "import",
       "error de importación/exportación: archivo demasiado grande (8388609 bytes; máx 8388608)"},
      {fifo, "internal", "error de E/S: no es un archivo regular"},
      {dir_.string(), "internal", "error de E/S: no es un archivo regular"},
      {"/dev/zero", "internal", "error de E/S: no es un archivo regular"},
      {file("latin1.json", "{\"meta\":{\"name\":\"Espa\xf1" "a\"}}"), "internal",
       "error de E/S: el archivo no es texto UTF-8 válido"},
      {file("nested.json", std::string(100000, '[') + std::string(100000, ']')), "import",
       "error de importación/exportación: JSON inválido: "},
      {file("array.json", "[1,2,3]"), "import", "error de importación/exportación: la raíz debe ser un objeto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // With replace set, a bad file that got through would overwrite the good problem and show in
    // the final comparison.
    HttpResponse r = invoke("import_problem_file", R"({"path":)" + quoted(c.path) + R"(,"replace":true})");
    EXPECT_EQ(r.status, 400);
    auto error = json::parse(r.body);
    // The body must parse as an object before its fields are read.
    ASSERT_TRUE(error.has_value()) << r.body;
    ASSERT_TRUE(error->is_object()) << r.body;
    EXPECT_EQ((*error)["code"].as_string(), c.code);
    // rfind from position 0 matches only at the start, so the rest of the message, such as the
    // parser's own detail, is free to vary.
    EXPECT_EQ((*error)["message"].as_string().rfind(c.message_start, 0), 0u) << (*error)["message"].as_string();
  }
  EXPECT_EQ(invoke("get_state", "{}").body, before);
}

}  // namespace
}  // namespace vestrano::testhost
