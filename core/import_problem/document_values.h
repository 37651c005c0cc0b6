// How the problem-document importer reads values: a key that is absent, null
// or of another kind than expected is simply absent; an integer is a number
// written without fraction or exponent within the signed 64-bit range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/value.h"

namespace vestrano::import_problem {

// The member's text, when the member is a JSON string.
inline std::optional<std::string> text_at(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (v && v->is_string()) return std::string(v->as_string());
  return std::nullopt;
}

// The member's text, or the empty text.
inline std::string text_or_empty(const json::Value& object, std::string_view key) {
  std::optional<std::string> t = text_at(object, key);
  return t ? std::move(*t) : std::string();
}

// A value read as an integer: only the reader's signed-integer kind counts
// (2.0, 1e3 and integers beyond the signed range read as other kinds).
inline std::optional<int64_t> as_integer(const json::Value* v) {
  if (v && v->is_int()) return v->as_int();
  return std::nullopt;
}

inline std::optional<int64_t> integer_at(const json::Value& object, std::string_view key) {
  return as_integer(object.find(key));
}

inline const json::Array* array_at(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v && v->is_array() ? &v->as_array() : nullptr;
}

inline const json::Value* object_at(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  return v && v->is_object() ? v : nullptr;
}

// The text elements of an array, in order; other elements are dropped.
inline std::vector<std::string> text_elements(const json::Array& array) {
  std::vector<std::string> out;
  out.reserve(array.size());
  for (const json::Value& v : array) {
    if (v.is_string()) out.emplace_back(v.as_string());
  }
  return out;
}

// A cell pair: an array of exactly two texts, [day id, period id].
inline std::optional<std::pair<std::string, std::string>> cell_pair(const json::Value& v) {
  if (!v.is_array()) return std::nullopt;
  const json::Array& a = v.as_array();
  if (a.size() != 2 || !a[0].is_string() || !a[1].is_string()) return std::nullopt;
  return std::make_pair(std::string(a[0].as_string()), std::string(a[1].as_string()));
}

}  // namespace vestrano::import_problem
