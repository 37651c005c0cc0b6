// Helpers of the import tests: an in-memory project, the error text of a
// failed result, and a small school document built in code so each test
// changes only what it is about.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/db/project_file.h"
#include "core/db/sqlite.h"
#include "core/json/text.h"
#include "core/json/value.h"

namespace vestrano::testing {

inline db::Connection memory_project() {
  auto conn = db::open_memory_project();
  EXPECT_TRUE(conn.has_value()) << (conn ? "" : conn.error().display());
  return std::move(conn).value();
}

inline int64_t count(const db::Connection& conn, const std::string& sql) {
  auto n = conn.query_int(sql);
  EXPECT_TRUE(n.has_value()) << sql << ": " << (n ? "" : n.error().display());
  return n ? *n : -1;
}

inline void exec_ok(const db::Connection& conn, const std::string& sql) {
  auto r = conn.exec(sql);
  ASSERT_TRUE(r.has_value()) << sql << ": " << (r ? "" : r.error().display());
}

// The text of an Import error, or a marker when the result is not one.
template <class R>
std::string import_error_text(const R& r) {
  if (r.has_value()) return "<no error>";
  if (!r.error().is(CoreError::Kind::Import)) return "<" + r.error().diagnostic() + ">";
  return r.error().text();
}

// Every row of every table of the project, as sorted text, to show that a
// refused import wrote nothing at all.
inline std::string dump_project(const db::Connection& conn) {
  auto tables = conn.query_list<std::string>(
      "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY name", {},
      [](const db::Row& r) { return r.text(0); });
  EXPECT_TRUE(tables.has_value());
  std::string out;
  for (const std::string& table : tables ? *tables : std::vector<std::string>{}) {
    auto stmt = conn.prepare("SELECT * FROM \"" + table + "\"");
    EXPECT_TRUE(stmt.has_value()) << table;
    if (!stmt) continue;
    std::vector<std::string> rows;
    while (true) {
      auto more = stmt->step();
      if (!more || !*more) break;
      const db::Row r = stmt->row();
      std::string line;
      for (int c = 0; c < r.column_count(); ++c) {
        if (r.is_null(c)) line += "NULL";
        else if (auto t = r.try_text(c)) line += *t;
        else if (auto n = r.try_integer(c)) line += std::to_string(*n);
        else line += "?";
        line += "|";
      }
      rows.push_back(std::move(line));
    }
    std::sort(rows.begin(), rows.end());
    out += "## " + table + "\n";
    for (const std::string& row : rows) out += row + "\n";
  }
  return out;
}

inline json::Value parse_json(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(v).value() : json::Value();
}

// A school of five days (MON..FRI) over periods P1, P2, a break REC, P3;
// two teachers, two groups, a room, two subjects and three activities.
inline json::Value small_school() {
  return parse_json(R"({
    "schema": 3,
    "meta": {"name": "Colegio de prueba"},
    "grid": {
      "days": [{"id":"MON","label":"Lunes"},{"id":"TUE","label":"Martes"},{"id":"WED","label":"Miércoles"},
               {"id":"THU","label":"Jueves"},{"id":"FRI","label":"Viernes"}],
      "periods": [{"id":"P1","label":"1ª","start":"08:00","end":"08:55"},
                  {"id":"P2","label":"2ª","start":"08:55","end":"09:50"},
                  {"id":"REC","label":"Recreo","kind":"break","start":"09:50","end":"10:10"},
                  {"id":"P3","label":"3ª","start":"10:10","end":"11:05"}]
    },
    "teachers": [{"id":"t1","name":"Ana"},{"id":"t2","name":"Luis"}],
    "groups": [{"id":"g1","name":"1º A"},{"id":"g2","name":"1º B"}],
    "rooms": [{"id":"r1","name":"Aula 1","features":["pizarra"]}],
    "subjects": [{"id":"s1","name":"Matemáticas"},{"id":"s2","name":"Lengua"}],
    "activities": [
      {"id":"a1","group":"g1","subject":"s1","teacher":"t1","hours_per_week":3},
      {"id":"a2","group":"g2","subject":"s2","teacher":"t2","hours_per_week":2},
      {"id":"a3","group":"g1","subject":"s2","teacher":"t2","hours_per_week":1}
    ],
    "locks": []
  })");
}

inline std::string text_of(const json::Value& v) { return json::to_text(v); }

}  // namespace vestrano::testing
