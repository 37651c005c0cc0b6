// Test helpers: read a record from an argument text or a stored text and give
// back either its written form or the reader's message, so a table of cases
// can compare one string per row.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/json/record.h"
#include "core/json/text.h"

namespace vestrano::testing {

struct Outcome {
  bool ok = false;
  std::string text;  // the written form when ok, else the failure message
};

// Reads `text` as a command argument (parsed first, messages without position).
template <class T>
Outcome argument_roundtrip(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return {false, "unparsable test input: " + value.error().message};
  auto record = json::decode_argument<T>(value.value());
  if (!record) return {false, record.error().message};
  return {true, json::encode_text(record.value())};
}

// Reads `text` as a stored text (messages carry " at line L column C").
template <class T>
Outcome stored_roundtrip(std::string_view text) {
  auto record = json::decode_stored<T>(text);
  if (!record) return {false, record.error().message};
  return {true, json::encode_text(record.value())};
}

using Roundtrip = std::function<Outcome(std::string_view)>;

}  // namespace vestrano::testing
