// The free-value reader and the compact writer. Numbers go through
// std::to_chars / std::from_chars so the texts never depend on the C locale.
#include "core/json/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <memory>

#include "core/json/parser.h"

namespace vestrano::json {

std::string with_position(std::string message, std::string_view text, size_t offset);

namespace detail {

// The members read of the open object at one depth, and the key order of the
// last object read there whose keys all differ in their first eight bytes:
// the next object of the same keys in the same order (a record of the same
// shape) is put in key order the same way, without comparing keys.
struct MemberRoom : Room<json::Member> {
  std::vector<uint64_t> shape;  // the first eight bytes of each key, in document order
  std::vector<uint32_t> order;  // the positions of the members in key order
};

// Fills values in place for the reader. Every slot it is given is a fresh
// null, so nothing is dropped before it is written. Every block goes into the
// arena of the tree being read.
struct ValueAccess {
  using Out = Value;
  using Member = json::Member;
  using Items = Room<Value>;
  using Members = MemberRoom;
  static void set_start(Value&, size_t) {}
  static void set_end(Value&, size_t) {}
  static void set_null(Value&) {}
  static void set_bool(Value& v, bool b) {
    v.sc_.tag = kBool;
    v.sc_.b = b;
  }
  static void set_unsigned(Value& v, uint64_t u) { v.set_unsigned(u); }
  static void set_int(Value& v, int64_t i) { v.set_int(i); }
  static void set_float(Value& v, double f) {
    v.sc_.tag = kFloat;
    v.sc_.f = f;
  }
  void set_string(Value& v, std::string_view s) { make_key(v.k_, s); }

  // The items move into one block of exactly their number.
  void set_array(Value& v, Room<Value>& items) {
    Array& a = *new (&v.a_) Array();
    const size_t n = items.size();
    if (n == 0) return;
    a.p_ = allocate_block_in<Value>(*arena, n);
    a.storage_ = kInArena;
    relocate_apart(a.p_, items.data(), n);
    a.n_ = static_cast<uint32_t>(n);
    items.forget();
  }

  void set_key(json::Member& m, std::string_view s) { make_key(m.first, s); }
  static void set_key_end(json::Member&, size_t) {}
  static Value& member_value(json::Member& m) { return m.second; }

  // The first eight bytes of a key as a number ordered as the bytes are
  // (missing bytes as zero): keys whose numbers differ are ordered by them.
  // Every key has eight readable bytes (inline room or a long block).
  static uint64_t key_prefix(const Key& k) {
    const std::string_view s = k.view();
    uint64_t x;
    std::memcpy(&x, s.data(), 8);
    if (s.size() < 8) x &= (uint64_t{1} << (8 * s.size())) - 1;
    return __builtin_bswap64(x);
  }

  // The object keeps its members in key order; a repeated key keeps its last
  // value. Members read in key order (everything our writer writes) move in
  // one copy; those of a record shaped as the last one at this depth move in
  // its order; others are put in order by their positions, then moved once.
  void set_object(Value& v, MemberRoom& read) {
    Object& o = *new (&v.o_) Object();
    const size_t n = read.size();
    if (n == 0) return;
    json::Member* m = read.data();
    prefix.resize(n);
    for (size_t i = 0; i < n; ++i) prefix[i] = key_prefix(m[i].first);
    auto compare = [&](size_t a, size_t b) {
      if (prefix[a] != prefix[b]) return prefix[a] < prefix[b] ? -1 : 1;
      return m[a].first.view().compare(m[b].first.view());
    };
    bool strictly_sorted = true;
    for (size_t i = 1; i < n && strictly_sorted; ++i) strictly_sorted = compare(i - 1, i) < 0;
    json::Member* block = allocate_block_in<json::Member>(*arena, n);
    o.p_ = block;
    o.storage_ = kInArena;
    if (strictly_sorted) {
      relocate_apart(block, m, n);
      o.n_ = static_cast<uint32_t>(n);
      read.forget();
      return;
    }
    if (read.shape.size() == n && std::memcmp(read.shape.data(), prefix.data(), n * sizeof(uint64_t)) == 0) {
      for (size_t i = 0; i < n; ++i) relocate_apart(block + i, &m[read.order[i]], 1);
      o.n_ = static_cast<uint32_t>(n);
      read.forget();
      return;
    }
    order.resize(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    // Sorts positions, equal keys in document order, so that the last of
    // equal keys comes last: by insertion for the few members most objects have.
    if (n <= 24) {
      for (size_t i = 1; i < n; ++i) {
        const uint32_t held = order[i];
        size_t at = i;
        for (; at > 0 && compare(order[at - 1], held) > 0; --at) order[at] = order[at - 1];
        order[at] = held;
      }
    } else {
      std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const int c = compare(a, b);
        return c < 0 || (c == 0 && a < b);
      });
    }
    bool prefixes_differ = true;
    for (size_t i = 1; i < n && prefixes_differ; ++i) prefixes_differ = prefix[order[i - 1]] != prefix[order[i]];
    if (prefixes_differ) {
      read.shape.assign(prefix.begin(), prefix.end());
      read.order.assign(order.begin(), order.end());
    }
    // Of equal keys (next to each other now) only the last is kept.
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
      json::Member& x = m[order[i]];
      if (i + 1 < n && compare(order[i + 1], order[i]) == 0) {
        x.~Member();
      } else {
        relocate_apart(block + count, &x, 1);
        ++count;
      }
    }
    o.n_ = static_cast<uint32_t>(count);
    read.forget();
  }

  // Strings are views of the text or of the reader's own scratch (whose
  // buffer always has room for kInline bytes); short ones far enough from the
  // end of the text are copied in one piece, long ones into the arena.
  void make_key(Key& k, std::string_view s) {
    if (s.size() > Key::kInline) {
      new (&k) Key(Key::InArena{}, *arena, s);
      return;
    }
    const bool in_text = s.data() >= text_begin && s.data() < text_end;
    if (!in_text || s.data() + Key::kInline <= text_end) new (&k) Key(Key::Padded{}, s);
    else new (&k) Key(s);
  }

  // The tree read is handed its arena: a root array or object takes it in
  // the header of a block of its own; any other root needs none (a long
  // string is copied out of it).
  static Value take_root(Value& root, std::unique_ptr<Arena> tree_arena) {
    if (root.sc_.tag == kArray && root.a_.storage_ == kInArena) make_root(root.a_, tree_arena.release());
    else if (root.sc_.tag == kObject && root.o_.storage_ == kInArena) make_root(root.o_, tree_arena.release());
    return Value(std::move(root));
  }
  template <class S>
  static void make_root(S& s, Arena* tree_arena) {
    auto* block = allocate_root_block<typename S::value_type>(s.n_, tree_arena);
    relocate_apart(block, s.p_, s.n_);
    s.p_ = block;
    s.storage_ = kArenaRoot;
  }

  std::vector<uint32_t> order;    // scratch for sorting members
  std::vector<uint64_t> prefix;   // the key prefixes of the members being sorted
  const char* text_begin = nullptr;
  const char* text_end = nullptr;
  Arena* arena = nullptr;

  static_assert(offsetof(Key, storage_) == 2 && offsetof(Array, storage_) == 2 && offsetof(Object, storage_) == 2,
                "a value's storage is read in the same byte for every kind");
};

}  // namespace detail

Expected<Value, JsonError> parse(std::string_view text) {
  // The tree takes about as many bytes as the text.
  auto arena = std::make_unique<detail::Arena>(text.size());
  // Declared after the arena: on a failure, the parts read so far go first.
  Value out;
  detail::Parser<detail::ValueAccess> parser(text);
  parser.builder().text_begin = text.data();
  parser.builder().text_end = text.data() + text.size();
  parser.builder().arena = arena.get();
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
  return detail::ValueAccess::take_root(out, std::move(arena));
}

// A string's text: runs of bytes that need no escape (anything but control
// bytes, '"' and '\\') are found many bytes at a time, as the reader finds them,
// and copied whole; a string without escapes goes out in one piece.
void write_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  const char* p = s.data();
  const char* const end = p + s.size();
  uint64_t seen = 0;  // not needed here: the reader's run finder also notes bytes beyond ASCII
  const char* stop = detail::plain_run(p, end, seen);
  if (stop == end) {
    const size_t at = out.size();
    out.append(s.size() + 2, '"');
    if (!s.empty()) std::memcpy(out.data() + at + 1, s.data(), s.size());
    return;
  }
  out.reserve(out.size() + s.size() + 8);
  out.push_back('"');
  while (true) {
    out.append(p, static_cast<size_t>(stop - p));
    if (stop == end) break;
    const unsigned char c = static_cast<unsigned char>(*stop);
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
    p = stop + 1;
    stop = detail::plain_run(p, end, seen);
  }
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

namespace detail {

// The compact writer of free values. It writes through a pointer into the
// output string, which it grows ahead by doubling (the growth fills the new
// part, paid once per doubling) and cuts to the written length at the end, so
// that a short string costs a few stores instead of calls to append.
class ValueWriter {
 public:
  explicit ValueWriter(std::string& out) : out_(out), len_(out.size()) {}
  ~ValueWriter() { out_.resize(len_); }
  ValueWriter(const ValueWriter&) = delete;
  ValueWriter& operator=(const ValueWriter&) = delete;

  void value(const Value& v) {
    switch (v.sc_.tag) {
      case kNull: put("null", 4); break;
      case kBool: v.sc_.b ? put("true", 4) : put("false", 5); break;
      case kInt: {
        char* d = room(24);
        len_ += static_cast<size_t>(std::to_chars(d, d + 24, v.sc_.i).ptr - d);
        break;
      }
      case kUInt: {
        char* d = room(24);
        len_ += static_cast<size_t>(std::to_chars(d, d + 24, v.sc_.u).ptr - d);
        break;
      }
      case kFloat: {
        std::string text;
        write_double(text, v.sc_.f);
        put(text.data(), text.size());
        break;
      }
      case kShortString:
      case kLongString: string(v.k_); break;
      case kArray: {
        const Array& a = v.a_;
        put('[');
        for (size_t k = 0; k < a.size(); ++k) {
          if (k) put(',');
          value(a[k]);
        }
        put(']');
        break;
      }
      case kObject: {
        const Object& o = v.o_;
        put('{');
        bool first = true;
        for (const Member& m : o) {
          if (!first) put(',');
          first = false;
          string(m.first);
          put(':');
          value(m.second);
        }
        put('}');
        break;
      }
    }
  }

 private:
  char* room(size_t n) {
    if (out_.size() - len_ < n) out_.resize(std::max(2 * out_.size(), len_ + n + 16));
    return out_.data() + len_;
  }
  void put(char c) {
    *room(1) = c;
    ++len_;
  }
  void put(const char* s, size_t n) {
    std::memcpy(room(n), s, n);
    len_ += n;
  }

  void string(const Key& k) {
#ifdef __SSE2__
    // A short string: its 14 inline bytes checked for bytes to escape and
    // copied in one piece of known size.
    if (k.tag_ == kShortString) {
      const size_t n = k.len_;
      __m128i x;
      std::memcpy(&x, k.inline_chars() - 2, 16);
      const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);
      const __m128i stop =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))), below);
      const unsigned mask = (static_cast<unsigned>(_mm_movemask_epi8(stop)) >> 2) & ((1u << n) - 1);
      if (mask == 0) {
        char* d = room(Key::kInline + 2);
        d[0] = '"';
        std::memcpy(d + 1, k.inline_chars(), Key::kInline);
        d[n + 1] = '"';
        len_ += n + 2;
        return;
      }
    }
#endif
    escaped(k.view());
  }

  void escaped(std::string_view s) {
    static const char* hex = "0123456789abcdef";
    const char* p = s.data();
    const char* const end = p + s.size();
    room(s.size() + 2);
    put('"');
    while (true) {
      uint64_t seen = 0;
      const char* stop = plain_run(p, end, seen);
      put(p, static_cast<size_t>(stop - p));
      if (stop == end) break;
      const unsigned char c = static_cast<unsigned char>(*stop);
      switch (c) {
        case '"': put("\\\"", 2); break;
        case '\\': put("\\\\", 2); break;
        case 0x08: put("\\b", 2); break;
        case 0x09: put("\\t", 2); break;
        case 0x0A: put("\\n", 2); break;
        case 0x0C: put("\\f", 2); break;
        case 0x0D: put("\\r", 2); break;
        default: {
          const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
          put(u, 6);
        }
      }
      p = stop + 1;
    }
    put('"');
  }

  std::string& out_;
  size_t len_;  // the bytes written; the string beyond them is room
};

}  // namespace detail

void write(std::string& out, const Value& value) {
  detail::ValueWriter writer(out);
  writer.value(value);
}

std::string to_text(const Value& value) {
  std::string out;
  write(out, value);
  return out;
}

}  // namespace vestrano::json
