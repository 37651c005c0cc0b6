// Reading JSON text into free values and writing values as compact text.
// The texts are byte-exact: stored texts are hashed, so escapes, number forms
// and member order never vary, and nothing depends on the C locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json/value.h"

namespace vestrano::json {

// Deepest nesting of arrays and objects a reader accepts; deeper input fails
// with "recursion limit exceeded".
inline constexpr int kMaxDepth = 128;

// Reads a whole text (whitespace allowed around the value). Failures carry the
// reader's message followed by " at line L column C".
Expected<Value, JsonError> parse(std::string_view text);

// Compact text of a value: no whitespace, object members in key byte order,
// integers as integers, floats in the floating form, non-finite floats as null.
std::string to_text(const Value& value);
void write(std::string& out, const Value& value);

// The pieces, for writers of records.
void write_string(std::string& out, std::string_view s);
void write_int(std::string& out, int64_t v);
void write_uint(std::string& out, uint64_t v);
// Shortest text that reads back to the same double: fixed notation with at
// least one fractional digit when 1e-5 <= |v| < 1e16, exponent otherwise.
void write_double(std::string& out, double v);
std::string double_text(double v);

}  // namespace vestrano::json
