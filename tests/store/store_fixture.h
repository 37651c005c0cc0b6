// Shared helpers of the store tests: a private temporary folder per test, raw
// SQLite connections that bypass the store, and small query helpers.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/db/project_file.h"
#include "core/db/sqlite.h"

namespace vestrano::testing {

namespace fs = std::filesystem;

// A fresh folder removed at the end of the test.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "vestrano-store-XXXXXX").string();
    char* made = mkdtemp(tmpl.data());
    if (made) path_ = made;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(path_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  fs::path path_;
};

// A connection straight to SQLite, without the store's settings or upgrade:
// for building old files and looking at files behind the store's back.
inline db::Connection raw_open(const std::string& path) {
  auto conn = db::Connection::open_raw(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().display());
  // Fixtures need no durability; skipping the syncs keeps the tests quick.
  (void)conn->exec("PRAGMA synchronous=OFF");
  return std::move(conn).value();
}

inline int64_t count(const db::Connection& conn, const std::string& sql) {
  auto n = conn.query_int(sql);
  EXPECT_TRUE(n.has_value()) << sql << ": " << (n ? "" : n.error().display());
  return n ? *n : -1;
}

inline int64_t rows(const db::Connection& conn, const std::string& table) {
  return count(conn, "SELECT COUNT(*) FROM " + table);
}

inline int64_t context_version(const db::Connection& conn) {
  return count(conn, "SELECT context_version FROM project WHERE id='default'");
}

inline void exec_ok(const db::Connection& conn, const std::string& sql) {
  auto r = conn.exec(sql);
  ASSERT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().display());
}

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline db::Connection memory_project() {
  auto conn = db::open_memory_project();
  EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().display());
  return std::move(conn).value();
}

#define ASSERT_OK(expr)                                                          \
  do {                                                                           \
    auto&& ok_result_ = (expr);                                                  \
    ASSERT_TRUE(ok_result_.has_value()) << #expr << ": " << ok_result_.error().diagnostic(); \
  } while (false)

#define EXPECT_OK(expr)                                                          \
  do {                                                                           \
    auto&& ok_result_ = (expr);                                                  \
    EXPECT_TRUE(ok_result_.has_value()) << #expr << ": " << ok_result_.error().diagnostic(); \
  } while (false)

}  // namespace vestrano::testing
