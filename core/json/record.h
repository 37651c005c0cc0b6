// Records in their one JSON form, driven by field tables.
//
// A record type R becomes readable and writable by specialising
// RecordTraits<R> with its name and its fields in declaration order:
//
//   template <> struct json::RecordTraits<Teacher> {
//     static constexpr std::string_view name = "Teacher";
//     static auto fields() {
//       return std::make_tuple(json::field("id", &Teacher::id),
//                              json::optional("max_hours", &Teacher::max_hours),
//                              json::field("color", &Teacher::color, +[] { return std::string("#999"); }));
//     }
//   };
//
// Enumerations specialise EnumTraits<E> with their texts. Writing is compact,
// members in table order; reading accepts the object form (any order, unknown
// keys skipped) and the array form, with the messages users and logs see.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/json/node.h"
#include "core/json/text.h"
#include "core/json/value.h"

namespace vestrano::json {

enum class FieldMode {
  Required,           // missing key fails
  Defaulted,          // missing key (or short array) takes the default; null fails
  Optional,           // std::optional: missing key or null is absent; short array fails
  OptionalDefaulted,  // std::optional: missing key or short array takes the default; null is absent
};

template <class R, class M>
struct Field {
  std::string_view key;
  M R::*member;
  FieldMode mode;
  M (*make_default)();
  bool omit_when_absent;  // replies leave the member out when the value is absent
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
  return {key, member, FieldMode::Required, nullptr, false};
}
template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, M (*make_default)()) {
  return {key, member, FieldMode::Defaulted, make_default, false};
}
template <class R, class M>
constexpr Field<R, std::optional<M>> optional(std::string_view key, std::optional<M> R::*member) {
  return {key, member, FieldMode::Optional, nullptr, false};
}
template <class R, class M>
constexpr Field<R, std::optional<M>> optional(std::string_view key, std::optional<M> R::*member,
                                             std::optional<M> (*make_default)()) {
  return {key, member, FieldMode::OptionalDefaulted, make_default, false};
}
// An optional member that replies leave out entirely when it is absent.
template <class R, class M>
constexpr Field<R, std::optional<M>> omitted(std::string_view key, std::optional<M> R::*member) {
  return {key, member, FieldMode::Optional, nullptr, true};
}

template <class R>
struct RecordTraits;  // specialise: name, fields()

template <class E>
struct EnumTraits;  // specialise: name, items (std::array of {E, text})

template <class T, class = void>
struct is_record : std::false_type {};
template <class T>
struct is_record<T, std::void_t<decltype(RecordTraits<T>::name)>> : std::true_type {};

template <class T, class = void>
struct is_enum_text : std::false_type {};
template <class T>
struct is_enum_text<T, std::void_t<decltype(EnumTraits<T>::items)>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <>
struct is_vector<Array> : std::true_type {};

// ---------------------------------------------------------------------------
// Reading context: where the nodes came from and the first failure met.

class Decoder {
 public:
  explicit Decoder(NodeSource source) : source_(source) {}

  bool stored() const { return source_.stored; }
  std::string_view text() const { return source_.text; }

  // Records the failure (with its position in a stored text) and returns false.
  bool fail(std::string message, size_t offset);
  // Invalid type of `node` against `expected`; positioned like the text reader.
  bool fail_type(const Node& node, std::string_view expected);
  // The offset one past `offset`, capped at the text's end (where a reader
  // that has just looked at the next byte stands).
  size_t peek_after(size_t offset) const;

  const std::optional<JsonError>& error() const { return error_; }
  JsonError take_error() { return std::move(*error_); }

 private:
  NodeSource source_;
  std::optional<JsonError> error_;
};

bool decode_string(const Node& node, Decoder& d, std::string& out);
bool decode_bool(const Node& node, Decoder& d, bool& out);
bool decode_i64(const Node& node, Decoder& d, int64_t& out);
bool decode_i32(const Node& node, Decoder& d, int32_t& out);
bool decode_u32(const Node& node, Decoder& d, uint32_t& out);
bool decode_f64(const Node& node, Decoder& d, double& out);
bool decode_free(const Node& node, Decoder& d, Value& out);
// An enumeration text; `index` receives the position in `texts`.
bool decode_enum_text(const Node& node, Decoder& d, const std::string_view* texts, size_t count,
                      size_t& index);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string enum_alternatives(const std::string_view* texts, size_t count);
// The array form ran past the record's fields.
bool fail_array_too_long(const Node& node, Decoder& d, size_t field_count);

template <class T>
bool decode(const Node& node, Decoder& d, T& out);

template <class T>
std::string_view expected_name() {
  if constexpr (std::is_same_v<T, std::string>) return "a string";
  else if constexpr (std::is_same_v<T, bool>) return "a boolean";
  else if constexpr (std::is_same_v<T, int64_t>) return "i64";
  else if constexpr (std::is_same_v<T, int32_t>) return "i32";
  else if constexpr (std::is_same_v<T, uint32_t>) return "u32";
  else if constexpr (std::is_same_v<T, double>) return "f64";
  else if constexpr (is_vector<T>::value) return "a sequence";
  else return "a value";
}

template <class R>
bool decode_record(const Node& node, Decoder& d, R& out) {
  using Traits = RecordTraits<R>;
  auto fields = Traits::fields();
  constexpr size_t count = std::tuple_size_v<decltype(fields)>;
  const std::string struct_name = "struct " + std::string(Traits::name);

  if (node.kind == Value::Kind::Object) {
    std::array<bool, count> seen{};
    for (size_t m = 0; m < node.members.size(); ++m) {
      const std::string& key = node.members[m].key;
      const Node& value = node.members[m].value;
      bool ok = true;
      size_t index = 0;
      std::apply(
          [&](auto&... f) {
            auto visit = [&](auto& fd) {
              if (!ok || fd.key != key) {
                ++index;
                return;
              }
              if (seen[index]) {
                size_t at = node.members[m].key_end;
                ok = d.fail("duplicate field `" + std::string(fd.key) + "`", d.peek_after(at));
              } else {
                seen[index] = true;
                ok = decode(value, d, out.*(fd.member));
              }
              ++index;
            };
            (visit(f), ...);
          },
          fields);
      if (!ok) return false;
    }
    bool ok = true;
    size_t index = 0;
    std::apply(
        [&](auto&... f) {
          auto settle = [&](auto& fd) {
            if (ok && !seen[index]) {
              switch (fd.mode) {
                case FieldMode::Defaulted:
                case FieldMode::OptionalDefaulted: out.*(fd.member) = fd.make_default(); break;
                case FieldMode::Optional: out.*(fd.member) = {}; break;
                case FieldMode::Required:
                  ok = d.fail("missing field `" + std::string(fd.key) + "`", d.peek_after(node.end));
                  break;
              }
            }
            ++index;
          };
          (settle(f), ...);
        },
        fields);
    return ok;
  }

  if (node.kind == Value::Kind::Array) {
    const size_t present = node.items.size();
    bool ok = true;
    size_t index = 0;
    std::apply(
        [&](auto&... f) {
          auto take = [&](auto& fd) {
            if (!ok) return;
            if (index < present) {
              ok = decode(node.items[index], d, out.*(fd.member));
            } else if (fd.mode == FieldMode::Defaulted || fd.mode == FieldMode::OptionalDefaulted) {
              out.*(fd.member) = fd.make_default();
            } else {
              // The count is the position of the field that has no element and
              // no default: defaulted fields before it count as read.
              ok = d.fail("invalid length " + std::to_string(index) + ", expected " + struct_name + " with " +
                              std::to_string(count) + (count == 1 ? " element" : " elements"),
                          d.peek_after(node.end));
            }
            ++index;
          };
          (take(f), ...);
        },
        fields);
    if (!ok) return false;
    if (present > count) return fail_array_too_long(node, d, count);
    return true;
  }

  return d.fail_type(node, struct_name);
}

template <class T>
bool decode(const Node& node, Decoder& d, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    return decode_string(node, d, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return decode_bool(node, d, out);
  } else if constexpr (std::is_same_v<T, int64_t>) {
    return decode_i64(node, d, out);
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return decode_i32(node, d, out);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    return decode_u32(node, d, out);
  } else if constexpr (std::is_same_v<T, double>) {
    return decode_f64(node, d, out);
  } else if constexpr (std::is_same_v<T, Value>) {
    return decode_free(node, d, out);
  } else if constexpr (is_optional<T>::value) {
    if (node.kind == Value::Kind::Null) {
      out.reset();
      return true;
    }
    typename T::value_type inner{};
    if (!decode(node, d, inner)) return false;
    out = std::move(inner);
    return true;
  } else if constexpr (is_vector<T>::value) {
    if (node.kind != Value::Kind::Array) return d.fail_type(node, "a sequence");
    T result;
    result.reserve(node.items.size());
    for (const Node& item : node.items) {
      typename T::value_type element{};
      if (!decode(item, d, element)) return false;
      result.push_back(std::move(element));
    }
    out = std::move(result);
    return true;
  } else if constexpr (is_enum_text<T>::value) {
    const auto& items = EnumTraits<T>::items;
    std::array<std::string_view, std::tuple_size_v<std::decay_t<decltype(items)>>> texts{};
    for (size_t i = 0; i < items.size(); ++i) texts[i] = items[i].second;
    size_t index = 0;
    if (!decode_enum_text(node, d, texts.data(), texts.size(), index)) return false;
    out = items[index].first;
    return true;
  } else if constexpr (is_record<T>::value) {
    return decode_record(node, d, out);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

// ---------------------------------------------------------------------------
// Writing.

template <class T>
void encode(std::string& out, const T& value);

template <class R>
void encode_record(std::string& out, const R& record) {
  out.push_back('{');
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        auto put = [&](const auto& fd) {
          const auto& member = record.*(fd.member);
          if constexpr (is_optional<std::decay_t<decltype(member)>>::value) {
            if (fd.omit_when_absent && !member.has_value()) return;
          }
          if (!first) out.push_back(',');
          first = false;
          write_string(out, fd.key);
          out.push_back(':');
          encode(out, member);
        };
        (put(f), ...);
      },
      RecordTraits<R>::fields());
  out.push_back('}');
}

template <class T>
void encode(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    write_string(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, int32_t>) {
    write_int(out, value);
  } else if constexpr (std::is_same_v<T, uint32_t>) {
    write_uint(out, value);
  } else if constexpr (std::is_same_v<T, double>) {
    write_double(out, value);
  } else if constexpr (std::is_same_v<T, Value>) {
    write(out, value);
  } else if constexpr (is_optional<T>::value) {
    if (value.has_value()) encode(out, *value);
    else out += "null";
  } else if constexpr (is_vector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      encode(out, element);
    }
    out.push_back(']');
  } else if constexpr (is_enum_text<T>::value) {
    for (const auto& [e, text] : EnumTraits<T>::items) {
      if (e == value) {
        write_string(out, text);
        return;
      }
    }
    out += "null";
  } else if constexpr (is_record<T>::value) {
    encode_record(out, value);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form for this type");
  }
}

// ---------------------------------------------------------------------------
// Entry points.

// The compact JSON text of a value (record, list, enumeration, scalar).
template <class T>
std::string encode_text(const T& value) {
  std::string out;
  encode(out, value);
  return out;
}

// Reads a command argument (an already parsed value; messages carry no position).
template <class T>
Expected<T, JsonError> decode_argument(const Value& value) {
  Node node = node_from_value(value);
  Decoder d(NodeSource{{}, false});
  T out{};
  if (!decode(node, d, out)) return unexpected(d.take_error());
  return out;
}

// Reads a stored text: whitespace allowed around the value, nothing else after
// it; messages carry " at line L column C".
template <class T>
Expected<T, JsonError> decode_stored(std::string_view text) {
  auto parsed = parse_node_prefix(text);
  if (!parsed) return unexpected(std::move(parsed).error());
  Decoder d(NodeSource{text, true});
  T out{};
  if (!decode(parsed->first, d, out)) return unexpected(d.take_error());
  auto trailing = check_trailing(text, parsed->second);
  if (!trailing) return unexpected(std::move(trailing).error());
  return out;
}

// The same two readers returning CoreError::Json, for store and generation code.
template <class T>
Result<T> read_argument(const Value& value) {
  auto r = decode_argument<T>(value);
  if (!r) return unexpected(CoreError(std::move(r).error()));
  return std::move(r).value();
}
template <class T>
Result<T> read_stored(std::string_view text) {
  auto r = decode_stored<T>(text);
  if (!r) return unexpected(CoreError(std::move(r).error()));
  return std::move(r).value();
}

}  // namespace vestrano::json
