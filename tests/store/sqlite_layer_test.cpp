// The SQLite layer itself: parameter counts, strict and lenient reads, one
// statement per prepare, and the transaction and savepoint guards.
#include <gtest/gtest.h>

#include "tests/store/store_fixture.h"

namespace vestrano::testing {
namespace {

db::Connection scratch() {
  auto conn = db::Connection::open_raw(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(conn.has_value());
  exec_ok(*conn, "CREATE TABLE t(id TEXT PRIMARY KEY, n, x)");
  return std::move(conn).value();
}

TEST(SqliteLayer, ParameterCountMustMatch) {
  auto c = scratch();
  EXPECT_OK(c.execute("INSERT INTO t(id, n) VALUES (?1, ?2)", {"a", 1}));
  for (auto params : {std::initializer_list<db::Param>{"b"}, std::initializer_list<db::Param>{"b", 1, 2}}) {
    auto r = c.execute("INSERT INTO t(id, n) VALUES (?1, ?2)", params);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), CoreError::Kind::Db);
  }
  EXPECT_EQ(rows(c, "t"), 1);
}

TEST(SqliteLayer, OneStatementPerPrepare) {
  auto c = scratch();
  EXPECT_FALSE(c.prepare("DELETE FROM t; DROP TABLE t").has_value());
  EXPECT_OK(c.prepare("SELECT 1; -- trailing note"));
  EXPECT_FALSE(c.prepare("SELECT nope FROM t").has_value());
  EXPECT_FALSE(c.prepare("").has_value());
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE name='t'"), 1);
}

TEST(SqliteLayer, StrictAndLenientReads) {
  auto c = scratch();
  exec_ok(c, "INSERT INTO t VALUES ('a', 5, NULL), ('b', 2.5, 'text'), ('c', '7', x'00')");
  auto r = c.query_list<std::string>("SELECT id, n, x FROM t ORDER BY id", {}, [](const db::Row& row) -> Result<std::string> {
    std::string out;
    out += row.integer(1) ? "int " : "-int ";
    out += row.opt_integer(2) && !row.opt_integer(2)->has_value() ? "null " : "-null ";
    out += row.real(1) ? "real " : "-real ";
    out += row.text(1) ? "text " : "-text ";
    out += row.try_integer(1) ? "try" : "-try";
    return out;
  });
  ASSERT_OK(r);
  EXPECT_EQ((*r)[0], "int null real -text try");      // 5: an integer also reads as real
  EXPECT_EQ((*r)[1], "-int -null real -text -try");    // 2.5
  EXPECT_EQ((*r)[2], "-int -null -real text -try");    // '7' stays text: no conversion
  auto none = c.query_row("SELECT n FROM t WHERE id='zz'", {}, [](const db::Row& row) { return row.integer(0); });
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().db_error().message, "Query returned no rows");
  EXPECT_EQ(none.error().display(), "error de base de datos: Query returned no rows");
  auto past = c.query_row("SELECT n FROM t", {}, [](const db::Row& row) { return row.integer(3); });
  EXPECT_FALSE(past.has_value());
}

TEST(SqliteLayer, TransactionGuardRollsBackUnlessCommitted) {
  auto c = scratch();
  {
    auto tx = db::Transaction::begin(c);
    ASSERT_OK(tx);
    exec_ok(c, "INSERT INTO t(id) VALUES ('gone')");
  }
  EXPECT_EQ(rows(c, "t"), 0);
  EXPECT_FALSE(c.in_transaction());
  auto r = db::in_transaction(c, [&]() -> Result<void> {
    VESTRANO_TRY(c.execute("INSERT INTO t(id) VALUES ('x')"));
    return c.execute("INSERT INTO t(id) VALUES ('x')");  // primary key clash
  });
  EXPECT_FALSE(r.has_value());
  EXPECT_EQ(rows(c, "t"), 0);
  EXPECT_OK(db::in_transaction(c, [&]() { return c.execute("INSERT INTO t(id) VALUES ('kept')"); }));
  EXPECT_EQ(rows(c, "t"), 1);
}

TEST(SqliteLayer, SavepointsNestAndUndoOnlyTheirOwnWork) {
  auto c = scratch();
  auto tx = db::Transaction::begin(c);
  ASSERT_OK(tx);
  exec_ok(c, "INSERT INTO t(id) VALUES ('outer')");
  {
    auto sp = db::Savepoint::begin(c, "inner");
    ASSERT_OK(sp);
    exec_ok(c, "INSERT INTO t(id) VALUES ('inner')");
  }
  {
    auto sp = db::Savepoint::begin(c, "kept");
    ASSERT_OK(sp);
    exec_ok(c, "INSERT INTO t(id) VALUES ('kept')");
    ASSERT_OK(sp->commit());
  }
  EXPECT_TRUE(c.in_transaction());
  ASSERT_OK(tx->commit());
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM t WHERE id IN ('outer','kept')"), 2);
  EXPECT_EQ(rows(c, "t"), 2);
  EXPECT_FALSE(db::Savepoint::begin(c, "bad name; DROP TABLE t").has_value());
}

TEST(SqliteLayer, ValidUtf8) {
  EXPECT_TRUE(db::is_valid_utf8("Miércoles 1ª ✓ 𝄞"));
  for (const char* bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\xe2\x82"}) {
    EXPECT_FALSE(db::is_valid_utf8(bad)) << bad;
  }
}

TEST(ProjectFileLocks, ABusyFileIsRefusedAndLeftAsItWas) {
  TempDir dir;
  const std::string path = dir.file("busy.vestrano");
  {
    auto conn = db::create_project_file(path);
    ASSERT_OK(conn);
    exec_ok(*conn, "DELETE FROM schema_version; INSERT INTO schema_version VALUES (27, '1')");
  }
  auto holder = raw_open(path);
  exec_ok(holder, "BEGIN EXCLUSIVE");
  auto conn = db::open_project_file(path);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind(), CoreError::Kind::Db);
  exec_ok(holder, "ROLLBACK");
  EXPECT_EQ(count(holder, "SELECT MAX(version) FROM schema_version"), 27);
  holder.close();
  EXPECT_OK(db::open_project_file(path));
}

}  // namespace
}  // namespace vestrano::testing
