// The scalar readers and the messages of the record layer.
#include "core/json/record.h"

#include "core/json/parser.h"

namespace vestrano::json {

// Turns nodes of an already built source tree into C++ scalars, free values and enum indexes, and
// words the message when a node does not fit. Each decode function checks the node's kind first,
// then either fills its out parameter and returns true or returns false through the Decoder, which
// holds the one error they share. Integer readers go through one range check, and enum readers
// through one table lookup that gives back an index. Offsets matter only for a stored text, where
// they become a position at the end of the message.
bool Decoder::fail(std::string message, size_t offset) {
  // The first failure wins: a later one, raised while callers unwind, does not replace the message
  // nearest the cause.
  if (error_) return false;
  if (source_.stored) message = with_position(std::move(message), source_.text, offset);
  error_ = JsonError{std::move(message)};
  return false;
}

// Places a failure found while looking at a byte just after that byte, capped at the text's end:
// in a text of 10 bytes, offset 9 gives 10 and offset 10 also gives 10.
size_t Decoder::peek_after(size_t offset) const { return std::min(source_.text.size(), offset + 1); }

bool Decoder::fail_type(const Node& node, std::string_view expected) {
  // A scalar has been read whole when the type is found wrong; a container
  // is refused on its opening bracket.
  const bool container = node.kind == Value::Kind::Array || node.kind == Value::Kind::Object;
  return fail("invalid type: " + describe_found(node) + ", expected " + std::string(expected),
              container ? node.start : node.end);
}

bool decode_string(const Node& node, Decoder& d, std::string& out) {
  if (node.kind != Value::Kind::String) return d.fail_type(node, "a string");
  out = node.string;
  return true;
}

bool decode_bool(const Node& node, Decoder& d, bool& out) {
  // The kind must be checked before the read, because the boolean shares its storage with the
  // numbers.
  if (node.kind != Value::Kind::Bool) return d.fail_type(node, "a boolean");
  out = node.boolean;
  return true;
}

namespace {

// Both bounds are inclusive. `out` is written only on success.
bool decode_integer(const Node& node, Decoder& d, int64_t low, int64_t high, std::string_view name,
                    int64_t& out) {
  if (node.kind == Value::Kind::Int) {
    if (node.integer < low || node.integer > high) {
      return d.fail("invalid value: integer `" + std::to_string(node.integer) + "`, expected " + std::string(name),
                    node.end);
    }
    out = node.integer;
    return true;
  }
  // Every UInt node is refused whatever its number, even for u32, so a value that fits int64_t has
  // to arrive as Int to be accepted.
  if (node.kind == Value::Kind::UInt) {
    return d.fail("invalid value: integer `" + std::to_string(node.unsigned_integer) + "`, expected " +
                      std::string(name),
                  node.end);
  }
  return d.fail_type(node, name);
}

}  // namespace

bool decode_i64(const Node& node, Decoder& d, int64_t& out) {
  return decode_integer(node, d, INT64_MIN, INT64_MAX, "i64", out);
}

bool decode_i32(const Node& node, Decoder& d, int32_t& out) {
  // Reading into a wide local leaves `out` untouched on failure and makes the narrowing cast
  // lossless.
  int64_t v = 0;
  if (!decode_integer(node, d, INT32_MIN, INT32_MAX, "i32", v)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool decode_u32(const Node& node, Decoder& d, uint32_t& out) {
  int64_t v = 0;
  // The u32 maximum, 4294967295, fits in int64_t, so signed bounds suffice; -1 is refused as an
  // invalid value, not as a wrong type.
  if (!decode_integer(node, d, 0, UINT32_MAX, "u32", v)) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// Accepts integers too. Beyond 2^53 the conversion may round: 9007199254740993 becomes
// 9007199254740992.
bool decode_f64(const Node& node, Decoder& d, double& out) {
  switch (node.kind) {
    case Value::Kind::Int: out = static_cast<double>(node.integer); return true;
    case Value::Kind::UInt: out = static_cast<double>(node.unsigned_integer); return true;
    case Value::Kind::Float: out = node.floating; return true;
    default: return d.fail_type(node, "f64");
  }
}

namespace {

// Copies the tree recursively, so stack use grows with nesting; positions are dropped.
Value value_from_node(const Node& node) {
  switch (node.kind) {
    case Value::Kind::Null: return Value();
    case Value::Kind::Bool: return Value(node.boolean);
    case Value::Kind::Int: return Value(static_cast<long long>(node.integer));
    case Value::Kind::UInt: return Value(static_cast<unsigned long long>(node.unsigned_integer));
    case Value::Kind::Float: return Value(node.floating);
    case Value::Kind::String: return Value(node.string);
    case Value::Kind::Array: {
      Array a;
      a.reserve(node.items.size());
      for (const Node& item : node.items) a.push_back(value_from_node(item));
      return Value(std::move(a));
    }
    case Value::Kind::Object: {
      Object o;
      // A repeated key is not refused here: the last one wins, so {"a":1,"a":2} gives a = 2.
      for (const NodeMember& m : node.members) o.insert_or_assign(m.key, value_from_node(m.value));
      return Value(std::move(o));
    }
  }
  return Value();
}

}  // namespace

// Takes a node of any kind and cannot report a failure, hence the unnamed Decoder.
bool decode_free(const Node& node, Decoder&, Value& out) {
  out = value_from_node(node);
  return true;
}

// Two texts give "`a` or `b`", three give "one of `a`, `b`, `c`".
std::string enum_alternatives(const std::string_view* texts, size_t count) {
  auto tick = [](std::string_view t) { return "`" + std::string(t) + "`"; };
  if (count == 0) return "nothing";
  if (count == 1) return tick(texts[0]);
  if (count == 2) return tick(texts[0]) + " or " + tick(texts[1]);
  std::string out = "one of ";
  for (size_t k = 0; k < count; ++k) {
    if (k) out += ", ";
    out += tick(texts[k]);
  }
  return out;
}

namespace {

// Compares exact bytes, case included. `index` is the place in `texts`, so the table's order must
// agree with what the caller maps it to.
bool match_variant(const std::string& text, size_t at, Decoder& d, const std::string_view* texts, size_t count,
                   size_t& index) {
  for (size_t k = 0; k < count; ++k) {
    if (texts[k] == text) {
      index = k;
      return true;
    }
  }
  return d.fail("unknown variant `" + text + "`, expected " + enum_alternatives(texts, count), at);
}

}  // namespace

// Accepts a variant as "x" or as {"x": null}. In the second form `index` is set before the null
// check, so it means nothing unless the result is true.
bool decode_enum_text(const Node& node, Decoder& d, const std::string_view* texts, size_t count, size_t& index) {
  if (node.kind == Value::Kind::String) return match_variant(node.string, node.end, d, texts, count, index);
  if (node.kind == Value::Kind::Object) {
    // Repeated keys count separately, so {"x":null,"x":null} is refused as having two members.
    if (node.members.size() != 1) {
      if (d.stored()) {
        if (node.members.empty()) return d.fail("invalid type: map, expected variant identifier", node.end);
        // The size is neither 0 nor 1 here, so a second member exists.
        return d.fail("expected value", node.members[1].value.start);
      }
      return d.fail("invalid value: map, expected map with a single key", node.end);
    }
    const std::string& key = node.members[0].key;
    const Node& value = node.members[0].value;
    const size_t key_end = d.stored() ? node.members[0].key_end : node.end;
    if (!match_variant(key, key_end, d, texts, count, index)) return false;
    if (value.kind != Value::Kind::Null) return d.fail_type(value, "unit variant");
    return true;
  }
  if (d.stored()) return d.fail("expected value", d.peek_after(node.start));
  return d.fail("invalid type: " + describe_found(node) + ", expected string or map", node.end);
}

// Called for an array with more items than fields; a nonzero `field_count` must not exceed the
// number of items, since the last field's item is indexed. For [1,2,3] at offset 0 with two
// fields, the scan starts at 4, steps over the comma to 5, finds `3` and reports "trailing
// characters" at 6.
bool fail_array_too_long(const Node& node, Decoder& d, size_t field_count) {
  const std::string_view text = d.text();
  if (!d.stored()) {
    return d.fail("invalid length " + std::to_string(node.items.size()) + ", expected fewer elements in array",
                  node.end);
  }
  // The reader stands on the "," after the last field; it looks past it.
  size_t k = field_count == 0 ? node.start + 1 : node.items[field_count - 1].end;
  while (k < text.size() && detail::is_ws(text[k])) ++k;
  // With no fields the scan starts just after the bracket, where no comma precedes the first item,
  // so the comma is optional.
  if (k < text.size() && text[k] == ',') ++k;
  while (k < text.size() && detail::is_ws(text[k])) ++k;
  const bool only_comma = k < text.size() && text[k] == ']';
  return d.fail(only_comma ? "trailing comma" : "trailing characters", d.peek_after(k));
}

}  // namespace vestrano::json
