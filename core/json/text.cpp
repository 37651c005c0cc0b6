// The free-value reader and the compact writer. Numbers go through
// std::to_chars / std::from_chars so the texts never depend on the C locale.
#include "core/json/text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/json/parser.h"

namespace vestrano::json {

std::string with_position(std::string message, std::string_view text, size_t offset);

namespace detail {

// Fills values in place for the reader.
struct ValueAccess {
  using Out = Value;
  using Member = Object::value_type;
  static void set_start(Value&, size_t) {}
  static void set_end(Value&, size_t) {}
  static void set_null(Value& v) { v.data_.emplace<std::monostate>(); }
  static void set_bool(Value& v, bool b) { v.data_.emplace<bool>(b); }
  static void set_unsigned(Value& v, uint64_t u) { v.set_unsigned(u); }
  static void set_int(Value& v, int64_t i) { v.data_.emplace<int64_t>(i); }
  static void set_float(Value& v, double f) { v.data_.emplace<double>(f); }
  static std::string& begin_string(Value& v) { return v.data_.emplace<std::string>(); }

  static void set_array(Value& v, std::vector<Value>& items) { hand_over(items, v.data_.emplace<Array>()); }

  static std::string& key(Member& m) { return m.first; }
  static void set_key_end(Member&, size_t) {}
  static Value& member_value(Member& m) { return m.second; }
  // The object keeps its members in key order; a repeated key keeps its last value.
  void set_object(Value& v, std::vector<Member>& members) {
    const size_t n = members.size();
    v.data_.emplace<Object>().take_read(members, order);
    keep_room(members, n);
  }

  std::vector<uint32_t> order;  // scratch for sorting members
};

}  // namespace detail

Expected<Value, JsonError> parse(std::string_view text) {
  detail::Parser<detail::ValueAccess> parser(text);
  Value out;
  if (!parser.value(out, kMaxDepth)) {
    const auto& f = parser.failure();
    return unexpected(JsonError{with_position(f.message, text, f.offset)});
  }
  parser.skip_ws();
  if (parser.index() < text.size()) {
    parser.peek_fail("trailing characters");
    const auto& f = parser.failure();
    return unexpected(JsonError{with_position(f.message, text, f.offset)});
  }
  return out;
}

// Bytes a string cannot carry as they are: control bytes, '"' and '\\'.
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<size_t>(c)] = true;
  table['"'] = true;
  table['\\'] = true;
  return table;
}();

void write_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  size_t plain = 0;
  for (size_t k = 0; k < s.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(s[k]);
    if (!kNeedsEscape[c]) continue;
    out.append(s.data() + plain, k - plain);
    plain = k + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s.data() + plain, s.size() - plain);
  out.push_back('"');
}

void write_int(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_uint(std::string& out, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void write_double(std::string& out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  if (v == 0.0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits and the decimal exponent of the first digit.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  const bool negative = sci.front() == '-';
  if (negative) sci.remove_prefix(1);
  const size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exponent = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

  if (negative) out.push_back('-');
  const double magnitude = std::fabs(v);
  if (magnitude >= 1e-5 && magnitude < 1e16) {
    if (exponent >= 0) {
      const size_t int_len = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out.append(digits, 0, int_len);
        out.push_back('.');
        out.append(digits, int_len, std::string::npos);
      }
    } else {
      out += "0.";
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    }
    return;
  }
  out.push_back(digits[0]);
  if (digits.size() > 1) {
    out.push_back('.');
    out.append(digits, 1, std::string::npos);
  }
  out.push_back('e');
  write_int(out, exponent);
}

std::string double_text(double v) {
  std::string out;
  write_double(out, v);
  return out;
}

void write(std::string& out, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += value.as_bool() ? "true" : "false"; break;
    case Value::Kind::Int: write_int(out, value.as_int()); break;
    case Value::Kind::UInt: write_uint(out, value.as_uint()); break;
    case Value::Kind::Float: write_double(out, value.as_float()); break;
    case Value::Kind::String: write_string(out, value.as_string()); break;
    case Value::Kind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Value& item : value.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write(out, item);
      }
      out.push_back(']');
      break;
    }
    case Value::Kind::Object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.as_object()) {
        if (!first) out.push_back(',');
        first = false;
        write_string(out, key);
        out.push_back(':');
        write(out, member);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string to_text(const Value& value) {
  std::string out;
  write(out, value);
  return out;
}

}  // namespace vestrano::json
