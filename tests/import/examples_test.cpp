// The built-in examples as the build embedded them: byte for byte the files
// of the examples folder, found only by their exact id, listed in menu order;
// and each one's week as an import stores it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/examples/builtin_examples.h"
#include "core/import_problem/import.h"
#include "tests/import/import_fixture.h"

namespace vestrano::testing {
namespace {

namespace fs = std::filesystem;

// tests/import/data -> the repository's examples folder.
fs::path examples_dir() { return fs::path(VESTRANO_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "examples"; }

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(BuiltinExamples, EmbeddedTextsAreTheFilesBytes) {
  for (std::string_view id : examples::builtin_example_ids()) {
    const fs::path path = examples_dir() / (std::string(id) + ".json");
    ASSERT_TRUE(fs::exists(path)) << path;
    auto text = examples::builtin_example_by_id(id);
    ASSERT_TRUE(text.has_value()) << id;
    EXPECT_EQ(std::string(*text), file_bytes(path)) << id;
  }
}

TEST(BuiltinExamples, OnlyExactIdsFindAnExample) {
  for (const char* id : {"Sample", " sample", "sample ", "sample.json", "", "SAMPLE", "examples/sample"}) {
    EXPECT_FALSE(examples::builtin_example_by_id(id).has_value()) << id;
  }
  EXPECT_TRUE(examples::builtin_example_by_id("sample").has_value());
}

TEST(BuiltinExamples, TheListIsBuiltFromTheDocuments) {
  auto list = examples::list_builtin_example_names();
  ASSERT_EQ(list.size(), 16u);
  for (size_t k = 0; k < list.size(); ++k) EXPECT_EQ(list[k].id, examples::builtin_example_ids()[k]);
  EXPECT_EQ(list[0].name, "Academia Aldera — caso simple");
  EXPECT_EQ(list[6], (BuiltinExampleInfo{"sample", "1º/2º FP — Demo"}));
  EXPECT_EQ(list[15].name, "Escuela Politécnica — 3 grados (campus compartido)");
}

// Monday to Friday under the day codes the interface's day toggles know, and
// periods that follow one another with no hole: a recess is a break period.
TEST(BuiltinExamples, EachWeekIsMondayToFridayWithPeriodsBackToBack) {
  for (std::string_view id : examples::builtin_example_ids()) {
    SCOPED_TRACE(std::string(id));
    db::Connection conn = memory_project();
    auto summary = import_problem::import_problem_document(conn, *examples::builtin_example_by_id(id), true);
    ASSERT_TRUE(summary.has_value()) << summary.error().display();
    auto codes = conn.query_list<std::string>("SELECT code FROM day WHERE enabled=1 ORDER BY position", {},
                                              [](const db::Row& r) -> Result<std::string> { return *r.try_text(0); });
    ASSERT_TRUE(codes.has_value());
    EXPECT_EQ(*codes, (std::vector<std::string>{"MON", "TUE", "WED", "THU", "FRI"}));
    auto times = conn.query_list<std::pair<int64_t, int64_t>>(
        "SELECT ifnull(start_min,-1), ifnull(end_min,-1) FROM slot_template ORDER BY position", {},
        [](const db::Row& r) -> Result<std::pair<int64_t, int64_t>> {
          return std::pair{*r.try_integer(0), *r.try_integer(1)};
        });
    ASSERT_TRUE(times.has_value());
    for (size_t k = 1; k < times->size(); ++k) {
      if ((*times)[k].first < 0) continue;  // the first format's periods have no times
      EXPECT_EQ((*times)[k - 1].second, (*times)[k].first) << "period " << k;
    }
  }
}

}  // namespace
}  // namespace vestrano::testing
