// The JSON text reader and writer: exact messages with positions, the number
// and string forms of stored texts, and free values with sorted members.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/json/node.h"
#include "core/json/text.h"

namespace vestrano::json {
namespace {

std::string read_error(const std::string& text) {
  auto r = parse(text);
  if (r) return "(read fine)";
  return r.error().message;
}

TEST(JsonTextTest, SyntaxMessagesWithPositions) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\n\n  x", "expected value at line 3 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1,2}", "key must be a string at line 1 column 8"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"01", "invalid number at line 1 column 2"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"tru", "EOF while parsing a value at line 1 column 3"},
      {"trux", "expected ident at line 1 column 4"},
      {"\"\\q\"", "invalid escape at line 1 column 3"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(JsonTextTest, NestingIsCappedNotRecursedWithoutBound) {
  std::string ok(127, '[');
  ok += std::string(127, ']');
  EXPECT_TRUE(parse(ok).has_value());

  std::string deep(128, '[');
  deep += std::string(128, ']');
  EXPECT_EQ(read_error(deep), "recursion limit exceeded at line 1 column 128");

  // Far deeper than any stack could take by plain recursion.
  std::string hostile(1'000'000, '{');
  EXPECT_EQ(read_error(std::string(200, '[') + "1"), "recursion limit exceeded at line 1 column 128");
  EXPECT_NE(read_error(hostile).find("key must be a string"), std::string::npos);
  std::string hostile_arrays(1'000'000, '[');
  EXPECT_EQ(read_error(hostile_arrays), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonTextTest, FloatForms) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.0, "2.0"},
      {0.25, "0.25"},
      {123.5, "123.5"},
      {1e16, "1e16"},
      {1.5e-7, "1.5e-7"},
      {0.00001, "0.00001"},
      {1e-6, "1e-6"},
      {-1.5, "-1.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {12345678.9, "12345678.9"},
      {1.2345e20, "1.2345e20"},
      {-2.5e-300, "-2.5e-300"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::nan(""), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
      {-std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(double_text(c.value), c.text);
    if (std::isfinite(c.value)) {
      auto back = parse(c.text);
      ASSERT_TRUE(back.has_value()) << c.text;
      EXPECT_EQ(back->as_float(), c.value) << c.text;
    }
  }
}

TEST(JsonTextTest, IntegerForms) {
  EXPECT_EQ(to_text(Value(-1)), "-1");
  EXPECT_EQ(to_text(Value(0)), "0");
  EXPECT_EQ(to_text(Value(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(to_text(Value(static_cast<unsigned long long>(UINT64_MAX))), "18446744073709551615");

  const struct {
    const char* text;
    Value::Kind kind;
    const char* written;
  } cases[] = {
      {"5", Value::Kind::Int, "5"},
      {"5.0", Value::Kind::Float, "5.0"},
      {"-0", Value::Kind::Float, "-0.0"},
      {"-9223372036854775808", Value::Kind::Int, "-9223372036854775808"},
      {"-9223372036854775809", Value::Kind::Float, "-9.223372036854776e18"},
      {"9223372036854775808", Value::Kind::UInt, "9223372036854775808"},
      {"18446744073709551616", Value::Kind::Float, "1.8446744073709552e19"},
      {"1E2", Value::Kind::Float, "100.0"},
      {"1e-400", Value::Kind::Float, "0.0"},
  };
  for (const auto& c : cases) {
    auto v = parse(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(v->kind(), c.kind) << c.text;
    EXPECT_EQ(to_text(*v), c.written) << c.text;
  }
}

TEST(JsonTextTest, StringEscapes) {
  std::string out;
  write_string(out, "a\"b\\c\td\xC3\xA9/\x7F\x01\x08\x0C\n\r\x1F");
  EXPECT_EQ(out, "\"a\\\"b\\\\c\\td\xC3\xA9/\x7F\\u0001\\b\\f\\n\\r\\u001f\"");

  auto back = parse(out);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->as_string(), "a\"b\\c\td\xC3\xA9/\x7F\x01\x08\x0C\n\r\x1F");

  auto escaped = parse("\"\\u00e9\\/\\ud83d\\ude00\"");
  ASSERT_TRUE(escaped.has_value());
  EXPECT_EQ(escaped->as_string(), "\xC3\xA9/\xF0\x9F\x98\x80");
  EXPECT_EQ(to_text(*escaped), "\"\xC3\xA9/\xF0\x9F\x98\x80\"");
}

TEST(JsonTextTest, FreeValuesSortMembersAndLastKeyWins) {
  Value built = Value::object();
  built["b"] = 1;
  built["a"] = Value::array();
  built["a"].push_back(2.0);
  built["a"].push_back("x");
  EXPECT_EQ(to_text(built), "{\"a\":[2.0,\"x\"],\"b\":1}");

  auto read = parse(" {\"b\": 1, \"a\": 2, \"b\": 3, \"\xC3\xA9\": null, \"Z\": true}\n");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(to_text(*read), "{\"Z\":true,\"a\":2,\"b\":3,\"\xC3\xA9\":null}");
}

TEST(JsonTextTest, ObjectMembersStaySortedThroughEveryEdit) {
  Object o;
  EXPECT_TRUE(o.emplace("m", 1).second);
  EXPECT_FALSE(o.emplace("m", 2).second);  // emplace keeps the present value
  EXPECT_TRUE(o.insert_or_assign(std::string("c"), "x").second);
  EXPECT_FALSE(o.insert_or_assign("m", 3).second);  // insert_or_assign replaces
  o["a"] = true;
  o["z"];
  EXPECT_EQ(o.size(), 4u);
  EXPECT_EQ(o.count("c"), 1u);
  EXPECT_EQ(o.find("b"), o.end());
  EXPECT_EQ(o.erase("c"), 1u);
  EXPECT_EQ(o.erase("c"), 0u);
  EXPECT_EQ(to_text(Value(o)), "{\"a\":true,\"m\":3,\"z\":null}");

  // Repeated keys far apart and out of order: the last one read wins.
  auto read = parse("{\"k\":1,\"b\":2,\"k\":3,\"a\":4,\"k\":5}");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(to_text(*read), "{\"a\":4,\"b\":2,\"k\":5}");
}

// Containers closed in the middle of an enclosing one: each keeps only its own
// items and members, sorts and collapses only its own repeated keys.
TEST(JsonTextTest, NestedContainersKeepTheirOwnMembers) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"{\"z\":{\"y\":1,\"a\":2},\"b\":[{\"k\":1,\"k\":2},[3,[4]],5],\"a\":0}",
       "{\"a\":0,\"b\":[{\"k\":2},[3,[4]],5],\"z\":{\"a\":2,\"y\":1}}"},
      {"[{\"b\":1,\"a\":{\"b\":2,\"a\":3}},{\"a\":4,\"a\":{\"a\":5}}]",
       "[{\"a\":{\"a\":3,\"b\":2},\"b\":1},{\"a\":{\"a\":5}}]"},
      {"{\"a\":[],\"b\":{},\"c\":[{}],\"d\":[[],[[]]]}", "{\"a\":[],\"b\":{},\"c\":[{}],\"d\":[[],[[]]]}"},
  };
  for (const auto& c : cases) {
    auto read = parse(c.text);
    ASSERT_TRUE(read.has_value()) << c.text;
    EXPECT_EQ(to_text(*read), c.written) << c.text;
  }

  // The node tree keeps document order and repeated keys at every level.
  auto node = parse_node_prefix("{\"b\":{\"d\":1,\"c\":2},\"a\":[1,{\"x\":0}],\"b\":3}");
  ASSERT_TRUE(node.has_value());
  const Node& root = node->first;
  ASSERT_EQ(root.members.size(), 3u);
  EXPECT_EQ(root.members[0].key, "b");
  EXPECT_EQ(root.members[1].key, "a");
  EXPECT_EQ(root.members[2].key, "b");
  ASSERT_EQ(root.members[0].value.members.size(), 2u);
  EXPECT_EQ(root.members[0].value.members[0].key, "d");
  EXPECT_EQ(root.members[0].value.members[1].key, "c");
  ASSERT_EQ(root.members[1].value.items.size(), 2u);
  ASSERT_EQ(root.members[1].value.items[1].members.size(), 1u);
  EXPECT_EQ(root.members[1].value.items[1].members[0].key, "x");
  EXPECT_EQ(root.members[2].value.integer, 3);
  EXPECT_EQ(node->second, std::string_view("{\"b\":{\"d\":1,\"c\":2},\"a\":[1,{\"x\":0}],\"b\":3}").size());
}

// The reader counts container sizes ahead by skipping over strings eight
// bytes at a time: strings holding brackets, commas, quotes and backslashes,
// escapes and multi-byte characters on either side of an eight-byte step,
// and numbers or strings ending the input read exactly as everywhere else.
TEST(JsonTextTest, ScanningAheadNeverChangesWhatIsRead) {
  const struct {
    std::string text;
    std::string written;  // empty: the message expected instead
    std::string message;
  } cases[] = {
      {"[\"abcdefghijklmnopqrstuvwxyz012345\\\"\"]", "[\"abcdefghijklmnopqrstuvwxyz012345\\\"\"]", ""},
      {"[\"abcdefghijklmnopqrstuvwxyz0123\\\\\",1]", "[\"abcdefghijklmnopqrstuvwxyz0123\\\\\",1]", ""},
      {"[\"abcdefghijklmnopqrstuvwxyz0123\\u00e9\"]", "[\"abcdefghijklmnopqrstuvwxyz0123\xC3\xA9\"]", ""},
      {"{\"k\":\"abcdefg\\\"],{\\\"\\\\\",\"l\":[\",\",\"]\",\"}\",\"[\"]}",
       "{\"k\":\"abcdefg\\\"],{\\\"\\\\\",\"l\":[\",\",\"]\",\"}\",\"[\"]}", ""},
      {"[\"1234567\xC3\xA9\",\"123456\xE2\x82\xAC\",\"12345\xF0\x9F\x98\x80\"]",
       "[\"1234567\xC3\xA9\",\"123456\xE2\x82\xAC\",\"12345\xF0\x9F\x98\x80\"]", ""},
      {"12345678901234567", "12345678901234567", ""},
      {"[1,-0.5e-3]", "[1,-0.0005]", ""},
      {"[1,2,3", "", "EOF while parsing a list at line 1 column 6"},
      {"[\"abcdefghijklmnop", "", "EOF while parsing a string at line 1 column 18"},
      {"[\"abcdefghijklmno\\", "", "EOF while parsing a string at line 1 column 18"},
      {"[\"1234567\xC3\"]", "", "invalid unicode code point at line 1 column 10"},
      {"[\"123456\xE2\x82\",1]", "", "invalid unicode code point at line 1 column 10"},
      {"[\"a\",\"b\"]]", "", "trailing characters at line 1 column 10"},
      {"[[1,2],[3],4]]]", "", "trailing characters at line 1 column 14"},
      {"{\"a\":[1,2}", "", "expected `,` or `]` at line 1 column 10"},
  };
  for (const auto& c : cases) {
    auto read = parse(c.text);
    if (c.written.empty()) {
      EXPECT_EQ(read_error(c.text), c.message) << c.text;
      continue;
    }
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message;
    EXPECT_EQ(to_text(*read), c.written) << c.text;
    auto node = parse_node_prefix(c.text);
    ASSERT_TRUE(node.has_value()) << c.text;
    EXPECT_EQ(node->second, c.text.size()) << c.text;
  }
}

// Strings are read sixteen or eight bytes at a time up to the next quote,
// backslash or control byte: whatever stands at any offset of such steps (and
// at the end of the input) reads, or fails at the same place, as everywhere else, in
// values and in keys alike.
TEST(JsonTextTest, StringRunsReadTheSameAtEveryOffset) {
  const struct {
    std::string middle;
    std::string read;     // the string read; empty: fails
    std::string message;  // the failure, placed `column` bytes after the prefix
    size_t column;
  } cases[] = {
      {"\x01", "", "control character (\\u0000-\\u001F) found while parsing a string", 2},
      {"\x1F", "", "control character (\\u0000-\\u001F) found while parsing a string", 2},
      {"\x7F", "\x7F", "", 0},
      {" ", " ", "", 0},
      {"\xC3\xA9", "\xC3\xA9", "", 0},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "", 0},
      {"\xC3(", "", "invalid unicode code point", 6},
      {"\xE2\x82", "", "invalid unicode code point", 6},
      {"\xED\xA0\x80", "", "invalid unicode code point", 7},
      {"\xC3\xA9" "abcdefghijklmnopqrst\xC3(", "", "invalid unicode code point", 28},
      {"\xC3(abcdefghijklmnopqrstuvwxyz", "", "invalid unicode code point", 32},
      {"abcdefghijklmnopqrstuvwxyz\xE2\x82\xAC", "abcdefghijklmnopqrstuvwxyz\xE2\x82\xAC", "", 0},
      {"\xC3\xA9\\\"\xC3\xA9", "\xC3\xA9\"\xC3\xA9", "", 0},
      {"\\n", "\n", "", 0},
      {"\\u20ac", "\xE2\x82\xAC", "", 0},
      {"\\x", "", "invalid escape", 3},
  };
  for (size_t k = 0; k <= 40; ++k) {
    const std::string prefix = std::string("abcdefghijklmnopqrstuvwxyz0123456789ABCDE").substr(0, k);
    for (const auto& c : cases) {
      const std::string body = "\"" + prefix + c.middle + "xyz\"";
      for (const bool as_key : {false, true}) {
        const std::string text = as_key ? "{" + body + ":1}" : body;
        auto read = parse(text);
        if (c.read.empty()) {
          const size_t column = k + c.column + (as_key ? 1 : 0);
          EXPECT_EQ(read_error(text), c.message + " at line 1 column " + std::to_string(column)) << text;
          continue;
        }
        ASSERT_TRUE(read.has_value()) << text << ": " << read.error().message;
        const std::string expected = prefix + c.read + "xyz";
        if (as_key) {
          ASSERT_TRUE(read->is_object());
          EXPECT_TRUE(read->find(expected) != nullptr) << text;
        } else {
          EXPECT_EQ(read->as_string(), expected) << text;
        }
      }
    }
    // The input ending inside the string, right after the prefix.
    EXPECT_EQ(read_error("\"" + prefix), "EOF while parsing a string at line 1 column " + std::to_string(k + 1));
    EXPECT_EQ(read_error("[\"" + prefix + "\xC3"), "invalid unicode code point at line 1 column " + std::to_string(k + 3));
  }
}

// The children of a container are read into room kept per depth and handed
// over at its close, whole when the room fits them exactly: siblings of the
// same, a larger and a smaller size, sorted or not, with repeated keys, and
// containers larger than the room kept, each keep only their own children.
TEST(JsonTextTest, SiblingContainersReadIntoReusedRoomKeepTheirOwnChildren) {
  auto items = [](int n, int from) {
    std::string out = "[";
    for (int k = 0; k < n; ++k) out += (k ? "," : "") + std::to_string(from + k);
    return out + "]";
  };
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"[{\"a\":1,\"b\":2},{\"a\":3,\"b\":4},{\"b\":5,\"a\":6},{\"a\":7},{\"a\":8,\"b\":9,\"c\":10},{}]",
       "[{\"a\":1,\"b\":2},{\"a\":3,\"b\":4},{\"a\":6,\"b\":5},{\"a\":7},{\"a\":8,\"b\":9,\"c\":10},{}]"},
      {"[{\"a\":1,\"b\":2},{\"a\":1,\"a\":2},{\"b\":1,\"b\":2,\"a\":3},{\"a\":4,\"b\":5}]",
       "[{\"a\":1,\"b\":2},{\"a\":2},{\"a\":3,\"b\":2},{\"a\":4,\"b\":5}]"},
      {"[" + items(70, 0) + "," + items(2, 100) + "," + items(70, 200) + "," + items(2, 300) + "," + items(2, 400) + "]",
       "[" + items(70, 0) + "," + items(2, 100) + "," + items(70, 200) + "," + items(2, 300) + "," + items(2, 400) + "]"},
      {"[[[1,2],[3]],[[4,5,6]],[],[[7],[8,9]],[[{\"x\":[10]}]]]", "[[[1,2],[3]],[[4,5,6]],[],[[7],[8,9]],[[{\"x\":[10]}]]]"},
      {"{\"b\":{\"y\":[1],\"x\":[2,3]},\"a\":{\"x\":[4],\"y\":[5,6]},\"c\":[]}",
       "{\"a\":{\"x\":[4],\"y\":[5,6]},\"b\":{\"x\":[2,3],\"y\":[1]},\"c\":[]}"},
  };
  for (const auto& c : cases) {
    auto read = parse(c.text);
    ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().message;
    EXPECT_EQ(to_text(*read), c.written) << c.text;
  }

  // The node tree keeps document order and repeated keys for siblings of one shape.
  auto node = parse_node_prefix("[{\"b\":1,\"a\":2},{\"b\":3,\"a\":4},{\"b\":5,\"a\":6,\"a\":7},{\"c\":8}]");
  ASSERT_TRUE(node.has_value());
  const auto& list = node->first.items;
  ASSERT_EQ(list.size(), 4u);
  std::string keys;
  for (const auto& item : list) {
    for (const auto& m : item.members) keys += m.key + std::to_string(m.value.integer) + " ";
    keys += "| ";
  }
  EXPECT_EQ(keys, "b1 a2 | b3 a4 | b5 a6 a7 | c8 | ");
}

// Strings of every length around the inline limit of a value (14 bytes), as
// values and as keys, plain or with escapes, read from the middle of a text
// and from its very end (the text held in a block of exactly its size, so
// that a read past it is caught under the sanitizers).
TEST(JsonTextTest, StringsOfEveryLengthReadTheSameWhereverTheyStand) {
  for (size_t n = 0; n <= 40; ++n) {
    std::string plain;
    for (size_t k = 0; k < n; ++k) plain.push_back(static_cast<char>('a' + k % 26));
    // The same string with an escape in its middle, and a two-byte character.
    std::string escaped = plain;
    std::string escaped_text = plain;
    if (n >= 2) {
      escaped[n / 2] = '"';
      escaped_text.replace(n / 2, 1, "\\\"");
    }
    for (const auto& [text, want] : {std::pair<std::string, std::string>{plain, plain}, {escaped_text, escaped}}) {
      const std::string docs[] = {
          "\"" + text + "\"",
          "[\"" + text + "\",\"" + text + "\"]",
          "{\"" + text + "\":\"" + text + "\",\"~\":[\"" + text + "\"]}",
          "{\"~\":1,\"" + text + "\":\"" + text + "\"}",
      };
      for (const std::string& doc : docs) {
        std::unique_ptr<char[]> exact(new char[doc.size()]);
        std::copy(doc.begin(), doc.end(), exact.get());
        auto read = parse(std::string_view(exact.get(), doc.size()));
        ASSERT_TRUE(read.has_value()) << doc;
        const Value& v = *read;
        if (v.is_string()) {
          EXPECT_EQ(v.as_string(), want) << doc;
        } else if (v.is_array()) {
          ASSERT_EQ(v.as_array().size(), 2u);
          EXPECT_EQ(v.as_array()[0].as_string(), want) << doc;
          EXPECT_EQ(v.as_array()[1], v.as_array()[0]) << doc;
        } else {
          ASSERT_TRUE(v.find(want)) << doc;
          EXPECT_EQ(v.find(want)->as_string(), want) << doc;
          EXPECT_EQ(v.as_object().begin()->first, n == 0 ? std::string_view("") : std::string_view(want)) << doc;
        }
        std::string written = to_text(v);
        auto again = parse(written);
        ASSERT_TRUE(again.has_value()) << written;
        EXPECT_EQ(*again, v) << doc;
      }
    }
  }
}

// Each value owns its parts: a child copied or moved out of a tree outlives
// the tree, a value can take one of its own children, and containers read
// at their exact size grow, take insertions and lose members like built ones.
TEST(JsonTextTest, ValuesOwnTheirPartsThroughCopiesMovesAndEdits) {
  const std::string long_text(30, 'x');
  auto read = parse("{\"a\":{\"s\":\"" + long_text + "\",\"t\":[1,\"short\",{\"k\":\"" + long_text +
                    "\"}]},\"b\":[\"" + long_text + "\"]}");
  ASSERT_TRUE(read.has_value());
  Value tree = std::move(*read);
  Value copied = tree["a"];
  Value moved = std::move(tree["b"]);
  EXPECT_TRUE(tree["b"].is_null());
  tree = std::move(tree["a"]["t"]);  // a value takes its own grandchild
  ASSERT_TRUE(tree.is_array());
  EXPECT_EQ(to_text(tree), "[1,\"short\",{\"k\":\"" + long_text + "\"}]");
  tree = tree.as_array()[2];  // and a copy of its own child
  EXPECT_EQ(to_text(tree), "{\"k\":\"" + long_text + "\"}");
  EXPECT_EQ(copied.find("s")->as_string(), long_text);
  EXPECT_EQ(to_text(moved), "[\"" + long_text + "\"]");

  // Read arrays and objects have no room to spare: edits still keep order.
  Array& items = copied["t"].as_array();
  for (int k = 0; k < 20; ++k) items.push_back(k);
  items.insert(items.begin(), Value(long_text));
  items.erase(items.begin() + 1, items.begin() + 3);
  EXPECT_EQ(items.size(), 22u);
  EXPECT_EQ(items.front().as_string(), long_text);
  EXPECT_EQ(items[1], Value::object({{"k", Value(long_text)}}));
  EXPECT_EQ(items.back(), Value(19));
  Object& members = copied.as_object();
  members["0"] = 0;
  members["z"] = "z";
  EXPECT_EQ(members.erase("s"), 1u);
  std::string keys;
  for (const auto& [key, value] : members) keys += std::string(key) + ",";
  EXPECT_EQ(keys, "0,t,z,");

  // Kinds stay apart in comparisons, as the numbers stay apart in the text.
  EXPECT_NE(Value(1), Value(1.0));
  EXPECT_NE(Value(1), Value(static_cast<unsigned long long>(1) << 63));
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_EQ(Value(std::string(15, 'q')), Value(std::string_view(std::string(15, 'q'))));
}

// A tree read from text keeps its parts in memory it gives back whole. Every
// way a part can leave the tree takes it out for good, and every part put
// into the tree is given back with it: each case runs on a fresh tree that
// is then dropped, and what was taken must still read right (the sanitizers
// catch a part left pointing into the dropped tree, or a part never freed).
TEST(JsonTextTest, PartsTakenFromAReadTreeOutliveItAndPartsPutInGoWithIt) {
  const std::string l(20, 'l');  // longer than a value keeps inline
  const std::string text = "{\"list\":[\"" + l + "\",{\"k\":\"" + l + "\"},[1,2]],\"obj\":{\"" + l + "\":\"" + l +
                           "\",\"n\":1},\"s\":\"" + l + "\"}";
  const std::string list_text = "[\"" + l + "\",{\"k\":\"" + l + "\"},[1,2]]";
  const std::string obj_text = "{\"" + l + "\":\"" + l + "\",\"n\":1}";
  const std::string long_text = "\"" + l + "\"";
  const Value built_long(std::string(30, 'b'));
  // Where a case puts what it takes: outside the tree, written out once the
  // tree is dropped.
  struct Held {
    std::optional<Value> value;
    std::optional<Array> array;
    std::optional<Object> object;
    std::optional<Key> key;
    std::string text() const {
      if (value) return to_text(*value);
      if (array) return to_text(Value(*array));
      if (object) return to_text(Value(*object));
      return key ? to_text(Value(*key)) : "";
    }
  };
  struct Case {
    const char* name;
    std::function<void(Value& tree, Held& held)> take;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"value moved out", [](Value& t, Held& h) { h.value.emplace(Array{1}) = std::move(t["list"]); }, list_text},
      {"long string moved out", [](Value& t, Held& h) { h.value.emplace(std::move(t["s"])); }, long_text},
      {"array moved out", [](Value& t, Held& h) { h.array.emplace(std::move(t["list"].as_array())); }, list_text},
      {"object moved out", [](Value& t, Held& h) { h.object.emplace(std::move(t["obj"].as_object())); }, obj_text},
      {"key moved out", [](Value& t, Held& h) { h.key.emplace(std::move(t["obj"].as_object().begin()->first)); },
       long_text},
      {"array move-assigned out", [](Value& t, Held& h) { h.array.emplace(Array{1}) = std::move(t["list"].as_array()); }, list_text},
      {"key move-assigned out", [](Value& t, Held& h) { h.key.emplace("x") = std::move(t["obj"].as_object().begin()->first); },
       long_text},
      {"array swapped with a built one",
       [&](Value& t, Held& h) {
         h.array.emplace(Array{built_long}).swap(t["list"].as_array());
       },
       list_text},
      {"key swapped with a built one",
       [&](Value& t, Held& h) {
         h.key.emplace(std::string(30, 'b')).swap(t["obj"].as_object().begin()->first);
       },
       long_text},
      {"values swapped",
       [&](Value& t, Held& h) {
         std::swap(h.value.emplace(built_long), t["s"]);
       },
       long_text},
      {"the whole tree moved, then a part",
       [](Value& t, Held& h) {
         Value whole = std::move(t);
         h.value.emplace(std::move(whole["obj"]));
       },
       obj_text},
      {"a copy of the tree", [](Value& t, Held& h) { h.value.emplace(t); }, text},
      // Parts put into the tree: built values, grown containers, the root
      // grown, and another read tree.
      {"built values put in",
       [&](Value& t, Held& h) {
         t["s"] = built_long;
         t["list"].as_array()[2] = Value(Array{built_long});
         t["obj"].as_object()[std::string(25, 'k')] = built_long;
         h.value.emplace(1);
       },
       "1"},
      {"read containers grown",
       [&](Value& t, Held& h) {
         Array& list = t["list"].as_array();
         for (int k = 0; k < 10; ++k) list.push_back(built_long);
         list.insert(list.begin(), built_long);
         list.erase(list.begin() + 1);
         h.value.emplace(list.size());
       },
       "13"},
      {"the root grown",
       [&](Value& t, Held& h) {
         for (int k = 0; k < 20; ++k) t[std::to_string(k) + std::string(20, 'r')] = built_long;
         h.value.emplace(t.as_object().size());
       },
       "23"},
      {"a read tree put in another",
       [&](Value& t, Held& h) {
         t["list"] = std::move(*parse(text));
         h.value.emplace(t["list"]["s"]);
       },
       long_text},
  };
  for (const Case& c : cases) {
    Held held;
    {
      auto read = parse(text);
      ASSERT_TRUE(read.has_value());
      c.take(*read, held);
    }
    EXPECT_EQ(held.text(), c.want) << c.name;
  }

  // A tree read on one thread can be dropped on another.
  Value from_thread;
  std::thread([&] { from_thread = std::move(*parse(text)); }).join();
  EXPECT_EQ(to_text(from_thread), text);
}

// Objects of records are put in key order by the order of the last record of
// the same keys: records whose keys share their first bytes, repeat a key, or
// come in another order or number are each still read as written.
TEST(JsonTextTest, RecordsOfOneShapeAndTheirNeighboursReadAsWritten) {
  using Record = std::vector<std::pair<std::string, int>>;
  const std::vector<Record> records = {
      {{"zeta", 1}, {"alpha", 2}, {"mid", 3}},
      {{"zeta", 4}, {"alpha", 5}, {"mid", 6}},
      {{"zeta", 7}, {"mid", 8}, {"alpha", 9}},
      {{"zeta", 1}, {"alpha", 2}},
      {{"zeta", 1}, {"alpha", 2}, {"mid", 3}, {"beta", 4}},
      {{"zeta", 1}, {"alpha", 2}, {"zeta", 3}},
      {{"zeta", 1}, {"alpha", 2}, {"mid", 3}},
      {{"prefix_same_b", 1}, {"prefix_same_a", 2}},
      {{"prefix_same_b", 3}, {"prefix_same_a", 4}},
      {{"prefix_samz_b", 5}, {"prefix_samz_a", 6}},
      {{"prefix_sa", 1}, {"prefix_sa\\u0000", 2}, {"a", 3}},
      {{"prefix_sa", 4}, {"prefix_sa\\u0000", 5}, {"a", 6}},
      {{"b\\u0000", 1}, {"b", 2}, {"a", 3}},
      {{"b", 1}, {"b\\u0000", 2}, {"a", 3}},
  };
  std::string text = "[";
  Array want;
  for (const Record& r : records) {
    text += text.size() > 1 ? ",{" : "{";
    Object o;
    for (size_t k = 0; k < r.size(); ++k) {
      text += (k ? ",\"" : "\"") + r[k].first + "\":" + std::to_string(r[k].second);
      std::string key = r[k].first;
      for (size_t at; (at = key.find("\\u0000")) != std::string::npos;) key.replace(at, 6, std::string(1, '\0'));
      o.insert_or_assign(key, r[k].second);
    }
    text += "}";
    want.push_back(Value(std::move(o)));
  }
  text += "]";
  auto read = parse(text);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->as_array().size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(to_text(read->as_array()[k]), to_text(want[k])) << "record " << k;
}

// Blocks of a read tree are cut one after another from chunks that can end
// on any byte: the first is sized from the text. A block that follows a
// string ending a few bytes short of the chunk's end must go to a fresh
// chunk, never past that end (the sanitizers catch a block written out of
// bounds). A short list of numbers takes more room than its text and escaped
// characters less, so between them the string ends at every offset near the
// end of the first chunk. Each text is read on a thread of its own, whose
// first chunk is sized from that text alone and not taken from those kept
// after earlier reads.
TEST(JsonTextTest, BlocksAfterAStringThatEndsAChunkStayInsideTheirOwn) {
  for (int numbers = 0; numbers <= 3; ++numbers) {
    std::string list = "[";
    for (int k = 0; k < numbers; ++k) list += k ? ",7" : "7";
    list += "]";
    for (int escapes = 0; escapes <= 9; ++escapes) {
      std::string escaped;
      for (int k = 0; k < escapes; ++k) escaped += "\\u00e9";
      for (size_t length = 496; length <= 512; ++length) {
        const std::string text = "[" + list + ",\"" + escaped + std::string(length, 's') + "\",{\"k\":[1]}]";
        std::string string_read, object_read;
        std::thread([&] {
          auto read = parse(text);
          if (!read) return;
          string_read = read->as_array()[1].as_string();
          object_read = to_text(read->as_array()[2]);
        }).join();
        const std::string expected_string = [&] {
          std::string e;
          for (int k = 0; k < escapes; ++k) e += "\xc3\xa9";
          return e + std::string(length, 's');
        }();
        ASSERT_EQ(string_read, expected_string) << numbers << " numbers, " << escapes << " escapes, " << length;
        ASSERT_EQ(object_read, "{\"k\":[1]}") << numbers << " numbers, " << escapes << " escapes, " << length;
      }
    }
  }
}

TEST(JsonTextTest, WriteReadWriteGivesTheSameBytes) {
  const char* texts[] = {
      "{\"a\":[1,-2,3.5,1e-7,null,true,false,\"\\u0000\"],\"b\":{\"c\":{}},\"d\":[]}",
      "[[[[]]],{\"x\":0.00001}]",
      "\"\xC3\xB1\"",
  };
  for (const char* t : texts) {
    auto first = parse(t);
    ASSERT_TRUE(first.has_value()) << t;
    std::string once = to_text(*first);
    auto second = parse(once);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(to_text(*second), once);
    EXPECT_EQ(once, t);
  }
}

}  // namespace
}  // namespace vestrano::json
