// Records driven by field tables: written compact in table order, read from
// command arguments (no positions) and stored texts (positions, repeated keys).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/json/record.h"

namespace vestrano {

namespace {

// Two values, so the unknown variant message can list its choices joined by "or".
enum class Mode { Uniform, Custom };

struct Inner {
  int64_t n = 0;
};

// One member for each way the table can treat a field. The initial values of size and weight (0)
// differ from the defaults in the table (3 and 1.0), so a test can tell which of the two was
// applied.
struct Sample {
  std::string id;
  int64_t size = 0;
  Mode mode = Mode::Uniform;
  std::vector<std::string> tags;
  double weight = 0;
  std::optional<int64_t> block_minutes;
  std::optional<Inner> inner;
  std::optional<std::string> note;
};

}  // namespace

// The unnamed namespace is closed around these specializations because they must be declared in a
// namespace that encloses json; they must also come before the first use that would instantiate
// them.
template <>
struct json::EnumTraits<Mode> {
  static constexpr std::string_view name = "Mode";
  // The texts are matched with their case, so "Custom" is unknown, and error messages list them in
  // this order.
  static constexpr std::array<std::pair<Mode, std::string_view>, 2> items{{
      {Mode::Uniform, "uniform"},
      {Mode::Custom, "custom"},
  }};
};

// The field has no default, so an empty object in its place is an error even though the Inner
// member of Sample is itself optional.
template <>
struct json::RecordTraits<Inner> {
  static constexpr std::string_view name = "Inner";
  static auto fields() { return std::make_tuple(json::field("n", &Inner::n)); }
};

template <>
struct json::RecordTraits<Sample> {
  static constexpr std::string_view name = "Sample";
  // The order here is both the order of writing and the position of each field in the array form.
  // A field without a default is required, which holds only for id. A default function runs when
  // the key is absent, not when it is null. An empty optional is written as null, an empty omitted
  // field is not written at all. The plus sign turns each lambda into a plain function pointer.
  static auto fields() {
    return std::make_tuple(json::field("id", &Sample::id),
                           json::field("size", &Sample::size, +[] { return int64_t{3}; }),
                           json::field("mode", &Sample::mode, +[] { return Mode::Uniform; }),
                           json::field("tags", &Sample::tags, +[] { return std::vector<std::string>{}; }),
                           json::field("weight", &Sample::weight, +[] { return 1.0; }),
                           json::optional("block_minutes", &Sample::block_minutes),
                           json::optional("inner", &Sample::inner),
                           json::omitted("note", &Sample::note));
  }
};

namespace {

// A text that is read without error gives a marker instead of a message, so an unexpected success
// shows up as a mismatch in the table of cases.
std::string stored_error(const std::string& text) {
  auto r = json::decode_stored<Sample>(text);
  return r ? "(read fine)" : r.error().message;
}

// Reads in two steps, first to a free value and then to the record; the second step no longer sees
// the text, which is why its messages have no position. A text that fails the first step gets a
// marker of its own, so it is not taken for a decoding failure.
std::string argument_error(const std::string& text) {
  auto v = json::parse(text);
  if (!v) return "(bad test text)";
  auto r = json::decode_argument<Sample>(*v);
  return r ? "(read fine)" : r.error().message;
}

TEST(JsonRecordTest, WritesEveryMemberInTableOrderAndLeavesOutOmittedOnes) {
  Sample s;
  s.id = "a\"b";
  s.size = -1;
  s.mode = Mode::Custom;
  s.tags = {"x", "y"};
  s.weight = 5;
  // The double 5 is written as 5.0, the two empty optionals as null, and note leaves no key
  // behind.
  EXPECT_EQ(json::encode_text(s),
            "{\"id\":\"a\\\"b\",\"size\":-1,\"mode\":\"custom\",\"tags\":[\"x\",\"y\"],\"weight\":5.0,"
            "\"block_minutes\":null,\"inner\":null}");
  s.note = "n";
  s.inner = Inner{7};
  EXPECT_EQ(json::encode_text(s),
            "{\"id\":\"a\\\"b\",\"size\":-1,\"mode\":\"custom\",\"tags\":[\"x\",\"y\"],\"weight\":5.0,"
            "\"block_minutes\":null,\"inner\":{\"n\":7},\"note\":\"n\"}");
  // Sample has no equality operator, so the round trip is judged by writing both records again.
  auto back = json::decode_stored<Sample>(json::encode_text(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(json::encode_text(*back), json::encode_text(s));
}

TEST(JsonRecordTest, ReadsDefaultsAbsenceAndUnknownKeys) {
  // The unknown key x is skipped with its nested values, the integer 5 is taken for a double, and
  // white space around the object is allowed. The absent size becomes 3 from the table, not 0 from
  // the struct.
  auto r = json::decode_stored<Sample>(" {\"x\":[1,{\"y\":2}],\"id\":\"a\",\"weight\":5,\"block_minutes\":null}\n ");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->id, "a");
  EXPECT_EQ(r->size, 3);
  EXPECT_EQ(r->mode, Mode::Uniform);
  EXPECT_TRUE(r->tags.empty());
  EXPECT_EQ(r->weight, 5.0);
  EXPECT_FALSE(r->block_minutes.has_value());
  EXPECT_FALSE(r->inner.has_value());

  // A variant may also be given as an object with one key, the variant's name, holding null.
  auto enum_object = json::decode_stored<Sample>("{\"id\":\"a\",\"mode\":{\"custom\":null}}");
  ASSERT_TRUE(enum_object.has_value());
  EXPECT_EQ(enum_object->mode, Mode::Custom);

  // Values are matched by position in the table: 5 is block_minutes, and [9] is an Inner in array
  // form, so its n is 9.
  auto array_form = json::decode_stored<Sample>("[\"a\",1,\"custom\",[\"t\"],2,5,[9],\"n\"]");
  ASSERT_TRUE(array_form.has_value()) << array_form.error().message;
  EXPECT_EQ(array_form->inner->n, 9);
  EXPECT_EQ(*array_form->note, "n");
}

TEST(JsonRecordTest, StoredTextFailures) {
  // The position is mostly that of the last byte read: in {"id":5} the 5 stands at column 7, while
  // an array is refused at column 6, before its bracket is read. Integers are accepted for doubles
  // but 5.0 is not accepted for an integer, and 9223372036854775808 is one more than an int64_t
  // can hold. In the array form defaults fill missing places, but an optional field does not, so
  // ["a"] stops after five.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {"{\"id\":\"a\",\"id\":\"b\"}", "duplicate field `id` at line 1 column 15"},
      {"{\"id\":5}", "invalid type: integer `5`, expected a string at line 1 column 7"},
      {"{\"id\":null}", "invalid type: null, expected a string at line 1 column 10"},
      {"{\"id\":[1]}", "invalid type: sequence, expected a string at line 1 column 6"},
      {"{\"id\":\"a\",\"size\":5.0}", "invalid type: floating point `5.0`, expected i64 at line 1 column 20"},
      {"{\"id\":\"a\",\"size\":\"5\"}", "invalid type: string \"5\", expected i64 at line 1 column 20"},
      {"{\"id\":\"a\",\"size\":null}", "invalid type: null, expected i64 at line 1 column 21"},
      {"{\"id\":\"a\",\"size\":9223372036854775808}",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 36"},
      {"{\"id\":\"a\",\"mode\":\"Slot\"}",
       "unknown variant `Slot`, expected `uniform` or `custom` at line 1 column 23"},
      {"{\"id\":\"a\",\"mode\":5}", "expected value at line 1 column 18"},
      {"{\"id\":\"a\",\"tags\":null}", "invalid type: null, expected a sequence at line 1 column 21"},
      {"{\"id\":\"a\",\"inner\":\"x\"}", "invalid type: string \"x\", expected struct Inner at line 1 column 21"},
      {"{\"id\":\"a\",\"inner\":{}}", "missing field `n` at line 1 column 21"},
      {"\"a\"", "invalid type: string \"a\", expected struct Sample at line 1 column 3"},
      // Four defaulted fields follow the id: the read fails at the sixth field.
      {"[\"a\"]", "invalid length 5, expected struct Sample with 8 elements at line 1 column 5"},
      {"[]", "invalid length 0, expected struct Sample with 8 elements at line 1 column 2"},
      {"[\"a\",1,\"custom\",[],2,5,null,null,\"extra\"]", "trailing characters at line 1 column 34"},
      {"{\"id\":\"a\"} x", "trailing characters at line 1 column 12"},
      {"{\"id\":\"a\"", "EOF while parsing an object at line 1 column 9"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"id\":\"a\",\n\"size\":true}", "invalid type: boolean `true`, expected i64 at line 2 column 11"},
  };
  for (const auto& c : cases) EXPECT_EQ(stored_error(c.text), c.message) << c.text;
}

TEST(JsonRecordTest, ArgumentFailuresCarryNoPosition) {
  // Some failures differ from those of stored text because the whole value is already known: nine
  // elements are reported as a length, where the stored reader stops after the eighth and finds
  // trailing characters, and a number given for mode is named by its type.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"{}", "missing field `id`"},
      {"{\"id\":\"a\",\"size\":5.0}", "invalid type: floating point `5.0`, expected i64"},
      {"{\"id\":\"a\",\"mode\":5}", "invalid type: integer `5`, expected string or map"},
      {"{\"id\":\"a\",\"mode\":\"Custom\"}", "unknown variant `Custom`, expected `uniform` or `custom`"},
      {"{\"id\":\"a\",\"mode\":{\"custom\":null,\"uniform\":null}}", "invalid value: map, expected map with a single key"},
      {"[\"a\",1,\"custom\",[],2,5,null,null,\"extra\"]", "invalid length 9, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct Sample"},
      {"{\"id\":\"a\",\"weight\":\"1\"}", "invalid type: string \"1\", expected f64"},
  };
  for (const auto& c : cases) EXPECT_EQ(argument_error(c.text), c.message) << c.text;

  // The integer 5 also becomes a double on this path, shown by the 5.0 it is written as.
  auto ok = json::parse("{\"id\":\"a\",\"weight\":5}");
  auto r = json::decode_argument<Sample>(*ok);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(json::encode_text(r->weight), "5.0");
}

// read_stored gives a CoreError, whose display puts its own prefix before the unchanged message
// and position.
TEST(JsonRecordTest, CoreErrorEntryPointsWrapTheMessage) {
  auto r = json::read_stored<Sample>("{}");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "error de serialización: missing field `id` at line 1 column 2");
}

}  // namespace
}  // namespace vestrano
