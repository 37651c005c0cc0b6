// The packed front end: exact keys, decoding, script hashes, damaged entries,
// and the packing tool run over a small folder of its own.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "embedded/asset_table.h"
#include "embedded/version.h"

namespace vestrano::embedded {
namespace {

// A SHA-256 digest is 32 bytes, which base64 turns into 44 characters with one "=" of padding.
// EVP_EncodeBlock also writes a closing NUL, so it needs 45 of the 64 bytes; its return value
// leaves the NUL out, and so does the string built from it.
std::string sha256_base64(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
  unsigned char encoded[64];
  const int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
  return std::string(reinterpret_cast<char*>(encoded), static_cast<size_t>(n));
}

TEST(AssetTable, TheIndexPageIsThereUnderItsExactKey) {
  const AssetTable& table = builtin_assets();
  auto index = get(table, "/index.html");
  ASSERT_TRUE(index.has_value());
  EXPECT_EQ(index->content_type, "text/html; charset=utf-8");
  EXPECT_NE(index->body.find("<title>Vestrano — Generador de horarios</title>"), std::string::npos);
  EXPECT_EQ(index->body.size(), find_entry(table, "/index.html")->file_size);

  // Lookup does no tidying: a missing leading slash, another letter case, a trailing slash or a
  // shortened extension is a miss. "/" and "" miss here too, because only key_for_path turns them
  // into the index key.
  for (const char* absent : {"index.html", "/Index.html", "/index.html/", "/index.htm", "", "/", "/assets/"}) {
    SCOPED_TRACE(absent);
    EXPECT_FALSE(get(table, absent).has_value());
  }
  EXPECT_EQ(key_for_path("/"), "/index.html");
  EXPECT_EQ(key_for_path(""), "/index.html");
  EXPECT_EQ(key_for_path("/assets/index.js"), "/assets/index.js");
}

TEST(AssetTable, KeysAreSortedAndEveryEntryDecodes) {
  const AssetTable& table = builtin_assets();
  ASSERT_FALSE(table.entries.empty());
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const AssetEntry& e = table.entries[i];
    SCOPED_TRACE(std::string(e.key));
    EXPECT_EQ(e.key.front(), '/');
    // Strictly less, so two entries with the same key fail as well as two in the wrong order.
    if (i > 0) {
      EXPECT_LT(table.entries[i - 1].key, e.key);
    }
    auto asset = get(table, e.key);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->body.size(), e.file_size);
  }
}

TEST(AssetTable, EveryScriptHasItsHashAndEveryPageSeesThemAll) {
  const AssetTable& table = builtin_assets();
  std::vector<std::string> expected;
  for (const AssetEntry& e : table.entries) {
    if (!e.key.ends_with(".js")) continue;
    EXPECT_EQ(e.content_type, "text/javascript; charset=utf-8");
    // The hash is taken over the decoded body, the bytes a browser would run, not over the stored
    // form. The single quotes belong to the value, as in a Content-Security-Policy source.
    expected.push_back("'sha256-" + sha256_base64(get(table, e.key)->body) + "'");
  }
  ASSERT_FALSE(expected.empty());
  // Must stop the test on a mismatch, since the loop below indexes both lists with one counter.
  // That loop also ties the order of the hashes to the order of the script entries.
  ASSERT_EQ(table.script_hashes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(table.script_hashes[i], expected[i]);
    // 8 characters for the opening quote and "sha256-", 44 of base64 and 1 closing quote make 53.
    EXPECT_EQ(table.script_hashes[i].size(), 53u);
  }
  // The hashes do not depend on the page: a key with no entry and an empty one get the full list
  // too.
  for (const char* page : {"/index.html", "/other.html", ""}) {
    auto hashes = script_hashes(table, page);
    EXPECT_EQ(std::vector<std::string>(hashes.begin(), hashes.end()), expected) << page;
  }
}

TEST(AssetTable, ADamagedEntryReadsAsAbsent) {
  const AssetEntry& good = *find_entry(builtin_assets(), "/index.html");
  std::string bytes(reinterpret_cast<const char*>(good.stored), good.stored_size);
  std::string flipped = bytes;
  // XOR with a nonzero value is certain to change the byte, whatever it was.
  flipped[0] = static_cast<char>(flipped[0] ^ 0x5a);
  const std::string garbage(64, '\x7f');

  struct Case {
    const char* what;
    std::string stored;
    size_t file_size;
  };
  // Damage comes in two kinds: stored bytes that are cut or altered, and intact bytes whose
  // declared size is off by one either way. The second kind shows that a clean decode is not
  // enough; the length must equal file_size exactly.
  const Case cases[] = {
      {"intact", bytes, good.file_size},
      {"cut short", bytes.substr(0, bytes.size() / 2), good.file_size},
      {"last byte missing", bytes.substr(0, bytes.size() - 1), good.file_size},
      {"first byte changed", flipped, good.file_size},
      {"not a stream", garbage, good.file_size},
      {"empty", "", good.file_size},
      {"claims a larger file", bytes, good.file_size + 1},
      {"claims a smaller file", bytes, good.file_size - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The entry only points into c.stored, and the table below only views the entry, so both must
    // outlive the lookup.
    const AssetEntry entry{"/index.html", "text/html", reinterpret_cast<const unsigned char*>(c.stored.data()),
                           c.stored.size(), c.file_size};
    const AssetTable table{std::span<const AssetEntry>(&entry, 1), {}};
    EXPECT_EQ(get(table, "/index.html").has_value(), std::string(c.what) == "intact");
  }
}

TEST(Version, ComesFromTheBuildAsOneText) {
  // The version is spelled out here, so raising it means editing this line too.
  EXPECT_EQ(kVersion, "0.2.5");
  EXPECT_EQ(std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
                std::to_string(kVersionPatch),
            kVersion);
}

// The packing tool over a folder of its own: keys with "/", sorted; one hash
// per script; the fallback page when the folder has no index page.
class AssetPackTool : public ::testing::Test {
 protected:
  // Process id and test name together keep tests that run at the same time out of each other's
  // folders. The first removal clears what an interrupted run with the same id may have left.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vestrano-asset-pack-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "dist/assets/deep");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& relative, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // pack() starts the tool. It creates no folders, which is why SetUp makes the deepest one.
    std::ofstream(dir_ / "dist" / relative, std::ios::binary) << text;
  }
  // Runs the tool through the shell and returns the source text it generated. The output sits
  // beside "dist", not in it, so it cannot become part of its own input.
  std::string pack() {
    const std::string out = (dir_ / "table.cpp").string();
    const std::string command = std::string(VESTRANO_ASSET_PACK_EXE) + " --out '" + out + "' '" +
                                (dir_ / "dist").string() + "' '" + VESTRANO_FALLBACK_DIR + "'";
    // EXPECT, because ASSERT cannot be used in a function that returns a value; after a failure
    // the caller still gets whatever text could be read.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path dir_;
};

TEST_F(AssetPackTool, PacksEveryFileUnderItsPathWithScriptHashes) {
  write("index.html", "<!doctype html><title>x</title>");
  write("assets/b.js", "console.log(1)");
  write("assets/a.css", "body{}");
  write("assets/deep/c.js", "export {}");
  const std::string text = pack();
  const size_t index = text.find("{\"/index.html\", \"text/html; charset=utf-8\"");
  const size_t css = text.find("{\"/assets/a.css\", \"text/css; charset=utf-8\"");
  const size_t js = text.find("{\"/assets/b.js\", \"text/javascript; charset=utf-8\"");
  const size_t deep = text.find("{\"/assets/deep/c.js\"");
  ASSERT_NE(index, std::string::npos) << text;
  ASSERT_NE(css, std::string::npos);
  ASSERT_NE(js, std::string::npos);
  ASSERT_NE(deep, std::string::npos);
  // Full paths are compared, so "a.css", "b.js" and "deep/c.js" follow each other under
  // "/assets/", and "/index.html" comes last because "a" sorts before "i". The files were written
  // in a different order.
  EXPECT_LT(css, js);
  EXPECT_LT(js, deep);
  EXPECT_LT(deep, index);
  EXPECT_NE(text.find("\"'sha256-" + sha256_base64("console.log(1)") + "'\""), std::string::npos);
  EXPECT_NE(text.find("\"'sha256-" + sha256_base64("export {}") + "'\""), std::string::npos);
  EXPECT_EQ(text.find("sha256-" + sha256_base64("body{}")), std::string::npos);
}

TEST_F(AssetPackTool, WithoutAnIndexPageTheBuiltInPageIsPacked) {
  write("assets/b.js", "console.log(1)");
  const std::string text = pack();
  EXPECT_NE(text.find("{\"/index.html\""), std::string::npos);
  // The fallback replaces the folder as a whole: its own script is left out, and the index page
  // and script packed come from the fallback folder.
  EXPECT_EQ(text.find("/assets/b.js"), std::string::npos);
  EXPECT_NE(text.find("{\"/assets/index.js\""), std::string::npos);
}

}  // namespace
}  // namespace vestrano::embedded
