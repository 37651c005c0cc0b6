// The built-in examples as the build embedded them: byte for byte the files
// of the examples folder, found only by their exact id, listed in menu order.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/examples/builtin_examples.h"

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

}  // namespace
}  // namespace vestrano::testing
