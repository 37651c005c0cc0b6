// The SQLite layer itself: parameter counts, strict and lenient reads, one
// statement per prepare, kept statements, and the transaction, read
// transaction and savepoint guards.
#include <gtest/gtest.h>

#include "tests/store/store_fixture.h"

namespace vestrano::testing {
namespace {

// Each call opens its own in-memory database, so tests share no rows. n and x have no declared
// type, which lets SQLite store values as given; with an INTEGER column the text '7' would be
// turned into a number and the strict read test would lose its case.
db::Connection scratch() {
  auto conn = db::Connection::open_raw(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  EXPECT_TRUE(conn.has_value());
  exec_ok(*conn, "CREATE TABLE t(id TEXT PRIMARY KEY, n, x)");
  return std::move(conn).value();
}

TEST(SqliteLayer, ParameterCountMustMatch) {
  auto c = scratch();
  EXPECT_OK(c.execute("INSERT INTO t(id, n) VALUES (?1, ?2)", {"a", 1}));
  // One value too few, then one too many. Neither uses the id 'a', so the refusal cannot come from
  // a primary key clash. SQLite itself treats an unbound parameter as NULL, so a short list would
  // otherwise insert a row with an empty n.
  for (auto params : {std::initializer_list<db::Param>{"b"}, std::initializer_list<db::Param>{"b", 1, 2}}) {
    auto r = c.execute("INSERT INTO t(id, n) VALUES (?1, ?2)", params);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), CoreError::Kind::Db);
  }
  EXPECT_EQ(rows(c, "t"), 1);
}

TEST(SqliteLayer, OneStatementPerPrepare) {
  auto c = scratch();
  // SQLite compiles the first statement and hands back the rest of the text, so the second one
  // would be dropped without notice if the layer did not refuse it. A trailing comment, as in the
  // next check, is no statement and passes.
  EXPECT_FALSE(c.prepare("DELETE FROM t; DROP TABLE t").has_value());
  EXPECT_OK(c.prepare("SELECT 1; -- trailing note"));
  EXPECT_FALSE(c.prepare("SELECT nope FROM t").has_value());
  // SQLite reports no error for text without a statement and returns no statement object, so the
  // layer has to turn this into a failure itself.
  EXPECT_FALSE(c.prepare("").has_value());
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM sqlite_master WHERE name='t'"), 1);
}

TEST(SqliteLayer, StrictAndLenientReads) {
  auto c = scratch();
  exec_ok(c, "INSERT INTO t VALUES ('a', 5, NULL), ('b', 2.5, 'text'), ('c', '7', x'00')");
  auto r = c.query_list<std::string>("SELECT id, n, x FROM t ORDER BY id", {}, [](const db::Row& row) -> Result<std::string> {
    // Each read is tested for success alone and a refused one does not end the row, so one string
    // records how every kind of read treats the same value. Columns count from 0: 1 is n and 2 is
    // x.
    std::string out;
    out += row.integer(1) ? "int " : "-int ";
    // Two layers: the outer one tells whether the read was allowed, the inner one whether there
    // was a value. NULL in row a is a good read with nothing in it; the text in row b and the blob
    // in row c fail the outer layer.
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
  // The query has one column, index 0, so index 3 must give an error.
  auto past = c.query_row("SELECT n FROM t", {}, [](const db::Row& row) { return row.integer(3); });
  EXPECT_FALSE(past.has_value());
}

TEST(SqliteLayer, TransactionGuardRollsBackUnlessCommitted) {
  auto c = scratch();
  {
    // No commit follows, so leaving the block is what undoes the insert.
    auto tx = db::Transaction::begin(c);
    ASSERT_OK(tx);
    exec_ok(c, "INSERT INTO t(id) VALUES ('gone')");
  }
  EXPECT_EQ(rows(c, "t"), 0);
  EXPECT_FALSE(c.in_transaction());
  auto r = db::in_transaction(c, [&]() -> Result<void> {
    VESTRANO_TRY(c.execute("INSERT INTO t(id) VALUES ('x')"));
    // The second insert fails and its error is returned, which must also undo the first,
    // successful one: the table ends with 0 rows, not 1.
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
    // Committing a savepoint hands its work to the outer transaction, which stays open and could
    // still undo it.
    ASSERT_OK(sp->commit());
  }
  EXPECT_TRUE(c.in_transaction());
  ASSERT_OK(tx->commit());
  EXPECT_EQ(count(c, "SELECT COUNT(*) FROM t WHERE id IN ('outer','kept')"), 2);
  // The total of 2 proves that 'inner' is gone, which the count by name above does not show.
  EXPECT_EQ(rows(c, "t"), 2);
  // SQLite cannot bind a savepoint name as a parameter; it has to be part of the SQL text, so a
  // name like this one must be refused.
  EXPECT_FALSE(db::Savepoint::begin(c, "bad name; DROP TABLE t").has_value());
}

TEST(SqliteLayer, ReadTransactionSpansTheReadsOrJoinsTheOpenOne) {
  auto c = scratch();
  auto seen = db::in_read_transaction(c, [&]() -> Result<int64_t> {
    EXPECT_TRUE(c.in_transaction());
    return c.query_int("SELECT COUNT(*) FROM t");
  });
  ASSERT_OK(seen);
  EXPECT_FALSE(c.in_transaction());
  // A read that fails must end the transaction as well, or the connection would stay inside it.
  auto failed = db::in_read_transaction(c, [&]() { return c.query_int("SELECT COUNT(*) FROM nowhere"); });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().db_error().message, "no such table: nowhere");
  EXPECT_FALSE(c.in_transaction());
  // Inside an open transaction it neither commits nor ends it.
  auto tx = db::Transaction::begin(c);
  ASSERT_OK(tx);
  exec_ok(c, "INSERT INTO t(id) VALUES ('undone')");
  // The count is 1 because a connection sees its own uncommitted insert. The rollback below then
  // brings it to 0, which it could not do had the read helper committed.
  EXPECT_EQ(*db::in_read_transaction(c, [&]() { return c.query_int("SELECT COUNT(*) FROM t"); }), 1);
  EXPECT_TRUE(c.in_transaction());
  tx->rollback();
  EXPECT_EQ(rows(c, "t"), 0);
}

TEST(KeptStatements, RunAgainWithFreshBindingsAndTheCurrentSchema) {
  auto c = scratch();
  exec_ok(c, "INSERT INTO t VALUES ('a', 5, NULL), ('b', 2, NULL)");
  const auto n_of = db::Sql::kept("SELECT n FROM t WHERE id = ?1");
  EXPECT_EQ(*c.query_int(n_of, {"a"}), 5);
  EXPECT_EQ(*c.query_int(n_of, {"b"}), 2);
  EXPECT_FALSE(c.query_int(n_of, {}).has_value());  // still counted, and handed back after the refusal
  // No matching row is told apart from other errors, such as the wrong parameter count just
  // before.
  EXPECT_TRUE(db::is_no_rows(c.query_int(n_of, {"zz"}).error()));
  EXPECT_EQ(*c.query_int(n_of, {"a"}), 5);
  exec_ok(c, "DROP TABLE t");
  auto gone = c.query_int(n_of, {"a"});
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().db_error().message, "no such table: t");
  // The new table puts n third instead of second and holds 9, so a statement still tied to the old
  // layout would not return the right value.
  exec_ok(c, "CREATE TABLE t(x, id TEXT PRIMARY KEY, n); INSERT INTO t VALUES (0, 'a', 9)");
  EXPECT_EQ(*c.query_int(n_of, {"a"}), 9);
  // A moved connection keeps its statements.
  db::Connection moved = std::move(c);
  EXPECT_EQ(*moved.query_int(n_of, {"a"}), 9);
}

TEST(KeptStatements, ARunInsideARunOfTheSameTextGetsItsOwnStatement) {
  auto c = scratch();
  exec_ok(c, "INSERT INTO t(id) VALUES ('a'), ('b'), ('c')");
  const auto ids = db::Sql::kept("SELECT id FROM t ORDER BY id");
  auto pairs = c.query_list<std::string>(ids, {}, [&](const db::Row& row) -> Result<std::string> {
    VESTRANO_ASSIGN(std::string id, row.text(0));
    // The outer run is still between rows when the same text runs again. If both shared one
    // statement, the inner run would reset the outer one and spoil its place in the list; each
    // outer id must instead come with the full "abc".
    VESTRANO_ASSIGN(auto all, c.query_list<std::string>(ids, {}, [](const db::Row& r) { return r.text(0); }));
    std::string joined;
    for (const auto& s : all) joined += s;
    return id + ":" + joined;
  });
  ASSERT_OK(pairs);
  EXPECT_EQ(*pairs, (std::vector<std::string>{"a:abc", "b:abc", "c:abc"}));
  EXPECT_EQ(c.query_list<std::string>(ids, {}, [](const db::Row& r) { return r.text(0); })->size(), 3u);
}

TEST(KeptStatements, AnUnfinishedRunLeavesTheFileUnlocked) {
  TempDir dir;
  const std::string path = dir.file("kept.db");
  auto reader = raw_open(path);
  exec_ok(reader, "CREATE TABLE t(id TEXT PRIMARY KEY); INSERT INTO t VALUES ('a'), ('b'), ('c')");
  // One row of three read: the statement is handed back unfinished.
  auto first = reader.query_row(db::Sql::kept("SELECT id FROM t ORDER BY id"), {},
                                [](const db::Row& row) { return row.text(0); });
  ASSERT_OK(first);
  EXPECT_EQ(*first, "a");
  auto writer = raw_open(path);
  exec_ok(writer, "INSERT INTO t VALUES ('d')");
  EXPECT_EQ(rows(reader, "t"), 4);
}

TEST(KeptStatements, AStatementMayOutliveItsConnection) {
  auto c = scratch();
  exec_ok(c, "INSERT INTO t(id) VALUES ('a')");
  EXPECT_EQ(*c.query_int(db::Sql::kept("SELECT COUNT(*) FROM t")), 1);
  // held is taken out for use and not yet returned when the connection closes, unlike the COUNT
  // statement above, which has finished its run.
  auto held = c.prepare(db::Sql::kept("SELECT id FROM t"));
  ASSERT_OK(held);
  c.close();
  // The connection is gone; the statement it kept while in use goes with this
  // object, the others went with the connection (LeakSanitizer checks both).
  db::Statement taken = std::move(held).value();
}

TEST(SqliteLayer, ValidUtf8) {
  // The sample mixes characters that take one, two, three and four bytes.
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
    // Version 27 is one below the last step in schema_delta, so the number would show if an
    // upgrade had gone ahead. The block ends here to close this connection before holder asks for
    // its exclusive lock.
    exec_ok(*conn, "DELETE FROM schema_version; INSERT INTO schema_version VALUES (27, '1')");
  }
  auto holder = raw_open(path);
  exec_ok(holder, "BEGIN EXCLUSIVE");
  auto conn = db::open_project_file(path);
  ASSERT_FALSE(conn.has_value());
  EXPECT_EQ(conn.error().kind(), CoreError::Kind::Db);
  exec_ok(holder, "ROLLBACK");
  // The refused open must not have touched the recorded version.
  EXPECT_EQ(count(holder, "SELECT MAX(version) FROM schema_version"), 27);
  holder.close();
  // With the lock gone the same file opens, so the refusal was due to the lock and not to the
  // file.
  EXPECT_OK(db::open_project_file(path));
}

}  // namespace
}  // namespace vestrano::testing
