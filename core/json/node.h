// The source tree the record readers walk: a JSON value that remembers where
// each part stood in its text (for " at line L column C" messages) and keeps
// object members in document order, repeated keys included (so that a
// repeated field can be refused). Built from a stored text, or from an
// already parsed argument value, which has no positions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json/value.h"

namespace vestrano::json {

struct NodeMember;

struct Node {
  Value::Kind kind = Value::Kind::Null;
  // The scalar of a Bool, Int, UInt or Float node: only the member its kind
  // names is read. Sharing the room keeps large trees smaller.
  union {
    bool boolean;
    int64_t integer = 0;
    uint64_t unsigned_integer;
    double floating;
  };
  std::string string;
  std::vector<NodeMember> members;  // document order, repeated keys kept
  std::vector<Node> items;
  size_t start = 0;  // offset of the value's first byte
  size_t end = 0;    // offset just after the value
};

struct NodeMember {
  std::string key;
  Node value;
  size_t key_end = 0;  // offset just after the key's closing quote
};

// Where the nodes came from. A stored text gives positions and allows repeated
// keys; an argument value gives neither.
struct NodeSource {
  std::string_view text;
  bool stored = false;
};

// Reads the first value of `text` into a node tree and returns it with the
// offset just after it (whitespace not skipped). Syntax failures carry their
// position.
Expected<std::pair<Node, size_t>, JsonError> parse_node_prefix(std::string_view text);

// Fails with "trailing characters" unless only whitespace follows `offset`.
Expected<void, JsonError> check_trailing(std::string_view text, size_t offset);

// The node form of a parsed value (no positions).
Node node_from_value(const Value& value);

// Appends " at line L column C" for the byte offset within `text`.
std::string with_position(std::string message, std::string_view text, size_t offset);

// How the messages name a met value: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_found(const Node& node);

// Rust-like display of a float in messages: never an exponent, ".0" when whole.
std::string display_float(double v);

}  // namespace vestrano::json
