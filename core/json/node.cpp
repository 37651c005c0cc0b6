// The node reader behind stored-text records, and the descriptions the record
// messages use for what they met.
#include "core/json/node.h"

#include <charconv>
#include <cmath>

#include "core/error.h"
#include "core/json/parser.h"

namespace vestrano::json {

namespace {

// Reads JSON text into Node trees that carry text positions, and words the messages about them.
// NodeBuilder gives the parser template its types and the static functions that fill a node.
// parse_node_prefix runs that parser and returns the node with the index reached, which
// check_trailing can take to see whether only white space follows. node_from_value makes nodes
// from a Value instead, and describe_found and with_position put a node or an offset into words.
struct NodeBuilder {
  using Out = Node;
  using Member = NodeMember;
  using Items = std::vector<Node>;
  using Members = std::vector<NodeMember>;
  static void set_start(Node& n, size_t at) { n.start = at; }
  static void set_end(Node& n, size_t at) { n.end = at; }
  static void set_null(Node& n) { n.kind = Value::Kind::Null; }
  static void set_bool(Node& n, bool b) {
    n.kind = Value::Kind::Bool;
    n.boolean = b;
  }
  static void set_unsigned(Node& n, uint64_t u) {
    // 9223372036854775807 is still stored as Int, and 9223372036854775808 is the first to become
    // UInt. Each number read as unsigned thus has one kind, and the field to read follows from it.
    if (u > static_cast<uint64_t>(INT64_MAX)) {
      n.kind = Value::Kind::UInt;
      n.unsigned_integer = u;
    } else {
      n.kind = Value::Kind::Int;
      n.integer = static_cast<int64_t>(u);
    }
  }
  static void set_int(Node& n, int64_t i) {
    n.kind = Value::Kind::Int;
    n.integer = i;
  }
  static void set_float(Node& n, double f) {
    n.kind = Value::Kind::Float;
    n.floating = f;
  }
  static void set_string(Node& n, std::string_view s) {
    n.kind = Value::Kind::String;
    // Copied, so the node does not depend on the view it was given.
    n.string = std::string(s);
  }
  static void set_array(Node& n, std::vector<Node>& items) {
    n.kind = Value::Kind::Array;
    detail::hand_over(items, n.items);
  }
  static void set_key(Member& m, std::string_view s) { m.key = std::string(s); }
  static void set_key_end(Member& m, size_t at) { m.key_end = at; }
  static Node& member_value(Member& m) { return m.value; }
  // The node tree keeps document order and repeated keys.
  static void set_object(Node& n, std::vector<Member>& members) {
    n.kind = Value::Kind::Object;
    detail::hand_over(members, n.members);
  }
};

}  // namespace

std::string with_position(std::string message, std::string_view text, size_t offset) {
  size_t line = 1;
  size_t column = 0;
  for (size_t k = 0; k < offset && k < text.size(); ++k) {
    if (text[k] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  message += " at line " + std::to_string(line) + " column " + std::to_string(column);
  return message;
}

Expected<std::pair<Node, size_t>, JsonError> parse_node_prefix(std::string_view text) {
  detail::Parser<NodeBuilder> parser(text);
  Node node;
  if (!parser.value(node, kMaxDepth)) {
    const auto& f = parser.failure();
    // The parser's offset is turned into line and column only on failure, so successful reads do
    // not pay for the walk through the text.
    return unexpected(JsonError{with_position(f.message, text, f.offset)});
  }
  return std::make_pair(std::move(node), parser.index());
}

Expected<void, JsonError> check_trailing(std::string_view text, size_t offset) {
  size_t k = offset;
  while (k < text.size() && detail::is_ws(text[k])) ++k;
  if (k < text.size()) {
    // The added 1 counts the offending byte itself: for "1 x" with offset 1, k stops at 2 and the
    // message says column 3.
    return unexpected(JsonError{with_position("trailing characters", text, std::min(text.size(), k + 1))});
  }
  return {};
}

// Calls itself for each item and member, so its recursion is as deep as the value is nested. It
// does not set start and end, so positions in such nodes must not be used to point into a text.
Node node_from_value(const Value& value) {
  Node n;
  n.kind = value.kind();
  switch (value.kind()) {
    case Value::Kind::Null: break;
    case Value::Kind::Bool: n.boolean = value.as_bool(); break;
    case Value::Kind::Int: n.integer = value.as_int(); break;
    case Value::Kind::UInt: n.unsigned_integer = value.as_uint(); break;
    case Value::Kind::Float: n.floating = value.as_float(); break;
    case Value::Kind::String: n.string = value.as_string(); break;
    case Value::Kind::Array:
      n.items.reserve(value.as_array().size());
      for (const Value& item : value.as_array()) n.items.push_back(node_from_value(item));
      break;
    case Value::Kind::Object:
      n.members.reserve(value.as_object().size());
      for (const auto& [key, member] : value.as_object()) {
        n.members.push_back(NodeMember{key.str(), node_from_value(member), 0});
      }
      break;
  }
  return n;
}

std::string display_float(double v) {
  // Handled first, since the ".0" added below would turn them into "inf.0" or "nan.0".
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  // In fixed notation the largest double has 309 digits before the point and tiny ones run to
  // about 327 characters with the sign, so 400 holds any finite value.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string out(buf, r.ptr);
  // Whole numbers come out without a point, so 1.0 is written as "1" and gets ".0" back, which
  // keeps it apart from an integer in messages.
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

std::string describe_found(const Node& node) {
  switch (node.kind) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Bool: return node.boolean ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Int: return "integer `" + std::to_string(node.integer) + "`";
    case Value::Kind::UInt: return "integer `" + std::to_string(node.unsigned_integer) + "`";
    case Value::Kind::Float: return "floating point `" + display_float(node.floating) + "`";
    case Value::Kind::String: return "string " + debug_quote(node.string);
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "value";
}

}  // namespace vestrano::json
