// The JSON text reader shared by the free-value reader and the node reader.
// Its messages and positions are the ones users see for broken stored texts:
// a failure found on a byte already read is placed after that byte, one found
// while looking at the next byte is placed after the byte looked at.
#pragma once

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/json/text.h"

namespace vestrano::json::detail {

struct ParseFailure {
  std::string message;
  size_t offset;  // the byte count the position is computed from
};

inline bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Eight bytes at a time: a mask with the high bit set in each byte of `x`
// that equals `byte` (exact for the lowest such byte, which is all that is used).
inline uint64_t bytes_equal(uint64_t x, unsigned char byte) {
  const uint64_t y = x ^ (0x0101010101010101ULL * byte);
  return (y - 0x0101010101010101ULL) & ~y & 0x8080808080808080ULL;
}

// Eight bytes at a time: a mask with the high bit set in each byte of `x`
// below 0x20 (exact for the lowest such byte, as above).
inline uint64_t bytes_below_space(uint64_t x) {
  return (x - 0x2020202020202020ULL) & ~x & 0x8080808080808080ULL;
}

inline uint64_t load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}

// The end of the run of string bytes at p that need no attention: the first
// '"', '\\' or control byte, or end. ORs every byte of the run into `seen`.
inline const char* plain_run(const char* p, const char* end, uint64_t& seen) {
#ifdef __SSE2__
  // Sixteen bytes at a time where the processor has SSE2 (every x86-64 does).
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control_top = _mm_set1_epi8(0x1F);
  __m128i high = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Bytes below 0x20: the unsigned minimum with 0x1F equals the byte.
    const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(x, control_top), x);
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), below);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
    if (mask) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(mask));
      const unsigned before = static_cast<unsigned>(_mm_movemask_epi8(x)) & ((1u << k) - 1);
      if (before | static_cast<unsigned>(_mm_movemask_epi8(high))) seen |= 0x80;
      return p + k;
    }
    high = _mm_or_si128(high, x);
    p += 16;
  }
  if (_mm_movemask_epi8(high)) seen |= 0x80;
#endif
  while (end - p >= 8) {
    const uint64_t x = load8(p);
    const uint64_t stop = bytes_equal(x, '"') | bytes_equal(x, '\\') | bytes_below_space(x);
    if (stop) {
      const unsigned k = static_cast<unsigned>(__builtin_ctzll(stop)) >> 3;
      if (k) seen |= x & (~0ULL >> (64 - 8 * k));
      return p + k;
    }
    seen |= x;
    p += 8;
  }
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) break;
    seen |= c;
    ++p;
  }
  return p;
}

// The room a reader's scratch keeps after a container of n children: exactly
// n when n is small, so that the next container of the same shape at that
// depth (records of one kind mostly are) is read into a block of its final
// size and handed over whole. Large containers give their room back.
inline constexpr size_t kRoomKept = 64;

template <class T>
void keep_room(std::vector<T>& scratch, size_t n) {
  if (scratch.capacity() == n) return;
  if (scratch.capacity() != 0) std::vector<T>().swap(scratch);
  if (n <= kRoomKept) scratch.reserve(n);
}

// Moves the children read into `scratch` into `dest` (empty): the whole block
// when it has exactly their number of places, one by one into a block of that
// size otherwise. Leaves `scratch` empty with the room above.
template <class T>
void hand_over(std::vector<T>& scratch, std::vector<T>& dest) {
  const size_t n = scratch.size();
  if (n == 0) return;
  if (scratch.capacity() == n) {
    dest.swap(scratch);
  } else {
    dest.reserve(n);
    for (T& x : scratch) dest.push_back(std::move(x));
    scratch.clear();
  }
  keep_room(scratch, n);
}

// Scratch for children of values that move by copying their bytes (see
// value.h): grows by copying, hands its children over by copying, and destroys
// only the children still in it (those of a read that failed).
template <class T>
class Room {
 public:
  Room() = default;
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  ~Room() {
    for (size_t k = 0; k < n_; ++k) p_[k].~T();
    std::free(p_);
  }

  T& emplace_back() {
    if (n_ == capacity_) grow();
    new (p_ + n_) T();
    return p_[n_++];
  }
  size_t size() const { return n_; }
  T* data() { return p_; }
  // The children were copied elsewhere by their bytes: they now belong there.
  void forget() { n_ = 0; }

 private:
  void grow() {
    const size_t capacity = capacity_ ? 2 * capacity_ : 16;
    T* block = static_cast<T*>(std::malloc(capacity * sizeof(T)));
    if (!block) throw std::bad_alloc();
    if (n_) std::memcpy(static_cast<void*>(block), static_cast<const void*>(p_), n_ * sizeof(T));
    std::free(p_);
    p_ = block;
    capacity_ = capacity;
  }

  T* p_ = nullptr;
  size_t n_ = 0;
  size_t capacity_ = 0;
};

// Builder policy: Out is the tree type; the Builder knows how to fill it.
// Scalars and strings are read straight into the slot the caller gives; the
// children of a container into the reader's scratch for that depth (only one
// container is open per depth, and deeper children go to deeper scratch, so a
// slot never moves while it is being read), then handed to the container at
// its close, when their number is known. The scratch types are the Builder's
// Items and Members (anything with emplace_back()).
template <class Builder>
class Parser {
 public:
  using Out = typename Builder::Out;
  using Member = typename Builder::Member;
  using Items = typename Builder::Items;
  using Members = typename Builder::Members;

  explicit Parser(std::string_view text) : s_(text) {}

  size_t index() const { return i_; }
  Builder& builder() { return builder_; }
  const ParseFailure& failure() const { return failure_; }

  void skip_ws() {
    while (i_ < s_.size() && is_ws(s_[i_])) ++i_;
  }

  // Parses one value at the current position.
  bool value(Out& out, int depth_left) {
    skip_ws();
    if (i_ >= s_.size()) return peek_fail("EOF while parsing a value");
    const size_t start = i_;
    Builder::set_start(out, start);
    switch (s_[i_]) {
      case 'n':
        if (!ident("null")) return false;
        Builder::set_null(out);
        break;
      case 't':
        if (!ident("true")) return false;
        Builder::set_bool(out, true);
        break;
      case 'f':
        if (!ident("false")) return false;
        Builder::set_bool(out, false);
        break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        if (!number(out)) return false;
        break;
      case '"':
        ++i_;
        {
          std::string_view read;
          if (!string(read)) return false;
          builder_.set_string(out, read);
        }
        break;
      case '[':
        if (depth_left <= 1) return peek_fail("recursion limit exceeded");
        ++i_;
        if (!array(out, depth_left - 1)) return false;
        break;
      case '{':
        if (depth_left <= 1) return peek_fail("recursion limit exceeded");
        ++i_;
        if (!object(out, depth_left - 1)) return false;
        break;
      default:
        return peek_fail("expected value");
    }
    Builder::set_end(out, i_);
    return true;
  }

  // Reads a string body; the opening quote is already consumed. A string
  // without escapes is given as a view of the text, one with escapes as a
  // view of the reader's scratch, valid until the next string.
  bool string(std::string_view& out) {
#ifdef __SSE2__
    // Most strings (keys, names, ids) are short and plain ASCII: when the
    // closing quote is among the next sixteen bytes with nothing before it
    // that needs a look (a backslash, a control byte, a byte beyond ASCII),
    // the string is that span.
    if (s_.size() - i_ >= 16) {
      const char* const p = s_.data() + i_;
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned quotes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('"'))));
      const __m128i below = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x);
      const unsigned others = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\')), below), x)));
      const unsigned before_quote = (quotes - 1) & ~quotes;  // the bytes before the first quote
      if (quotes && (others & before_quote) == 0) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(quotes));
        out = std::string_view(p, k);
        i_ += k + 1;
        return true;
      }
    }
#endif
    return string_in_runs(out);
  }

  // The general case: each run of plain bytes (up to a quote, a backslash or
  // a control byte) is found many bytes at a time; only a run holding a byte
  // beyond ASCII is checked as UTF-8.
  [[gnu::noinline]] bool string_in_runs(std::string_view& out) {
    bool escaped = false;
    while (true) {
      uint64_t seen = 0;  // the high bits tell whether any byte was beyond ASCII
      const char* const p = plain_run(s_.data() + i_, s_.data() + s_.size(), seen);
      const size_t run = static_cast<size_t>(p - s_.data());
      const size_t run_start = i_;
      if (run > i_) {
        if ((seen & 0x8080808080808080ULL) && !valid_utf8(s_.data() + i_, run - i_)) {
          i_ = run;
          return fail("invalid unicode code point");
        }
        i_ = run;
      }
      if (i_ >= s_.size()) return fail("EOF while parsing a string");
      char c = s_[i_];
      if (c == '"') {
        ++i_;
        if (!escaped) {
          out = std::string_view(s_.data() + run_start, run - run_start);
        } else {
          scratch_.append(s_.data() + run_start, run - run_start);
          out = scratch_;
        }
        return true;
      }
      if (!escaped) {
        scratch_.clear();
        escaped = true;
      }
      scratch_.append(s_.data() + run_start, run - run_start);
      if (c != '\\') {
        ++i_;
        return fail("control character (\\u0000-\\u001F) found while parsing a string");
      }
      ++i_;
      if (i_ >= s_.size()) return fail("EOF while parsing a string");
      char e = s_[i_++];
      switch (e) {
        case '"': scratch_.push_back('"'); break;
        case '\\': scratch_.push_back('\\'); break;
        case '/': scratch_.push_back('/'); break;
        case 'b': scratch_.push_back('\b'); break;
        case 'f': scratch_.push_back('\f'); break;
        case 'n': scratch_.push_back('\n'); break;
        case 'r': scratch_.push_back('\r'); break;
        case 't': scratch_.push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ >= s_.size()) return fail("EOF while parsing a string");
            if (s_[i_] != '\\' || i_ + 1 >= s_.size() || s_[i_ + 1] != 'u') {
              return fail("unexpected end of hex escape");
            }
            i_ += 2;
            uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          append_utf8(scratch_, cp);
          break;
        }
        default:
          return fail("invalid escape");
      }
    }
  }

  bool peek_fail(std::string message) {
    failure_ = {std::move(message), std::min(s_.size(), i_ + 1)};
    return false;
  }
  bool fail(std::string message) {
    failure_ = {std::move(message), i_};
    return false;
  }

 private:
  bool ident(const char* word) {
    ++i_;  // first letter already seen
    for (const char* p = word + 1; *p; ++p) {
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
      if (s_[i_++] != *p) return fail("expected ident");
    }
    return true;
  }

  bool digit_at(size_t k) const { return k < s_.size() && s_[k] >= '0' && s_[k] <= '9'; }

  bool number(Out& out) {
    const size_t start = i_;
    bool negative = false;
    if (s_[i_] == '-') {
      negative = true;
      ++i_;
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
    }
    const char first = s_[i_++];
    if (first < '0' || first > '9') return fail("invalid number");
    uint64_t magnitude = static_cast<uint64_t>(first - '0');
    bool overflow = false;
    if (first == '0') {
      if (digit_at(i_)) return peek_fail("invalid number");
    } else {
      while (digit_at(i_)) {
        uint64_t d = static_cast<uint64_t>(s_[i_] - '0');
        if (magnitude > (UINT64_MAX - d) / 10) overflow = true;
        else magnitude = magnitude * 10 + d;
        ++i_;
      }
    }
    bool is_float = overflow;
    bool negative_exponent = false;
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digit_at(i_)) {
        if (i_ < s_.size()) return peek_fail("invalid number");
        return peek_fail("EOF while parsing a value");
      }
      while (digit_at(i_)) ++i_;
      is_float = true;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) {
        negative_exponent = s_[i_] == '-';
        ++i_;
      }
      if (i_ >= s_.size()) return fail("EOF while parsing a value");
      if (!digit_at(i_)) {
        ++i_;
        return fail("invalid number");
      }
      while (digit_at(i_)) ++i_;
      is_float = true;
    }
    if (!is_float) {
      if (!negative) {
        Builder::set_unsigned(out, magnitude);
        return true;
      }
      if (magnitude != 0 && magnitude <= (static_cast<uint64_t>(INT64_MAX) + 1)) {
        Builder::set_int(out, magnitude == static_cast<uint64_t>(INT64_MAX) + 1
                                  ? INT64_MIN
                                  : -static_cast<int64_t>(magnitude));
        return true;
      }
      // -0 and magnitudes beyond the signed range read as floating numbers.
    }
    double v = 0.0;
    const char* b = s_.data() + start;
    const char* e = s_.data() + i_;
    auto [ptr, ec] = std::from_chars(b, e, v);
    if (ec == std::errc::result_out_of_range) {
      if (!negative_exponent) return fail("number out of range");
      v = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || ptr != e) {
      return fail("invalid number");
    }
    Builder::set_float(out, v);
    return true;
  }

  bool array(Out& out, int depth_left) {
    Items& items = items_[static_cast<size_t>(depth_left)];
    bool first = true;
    while (true) {
      skip_ws();
      if (i_ >= s_.size()) return peek_fail("EOF while parsing a list");
      char c = s_[i_];
      if (c == ']') {
        ++i_;
        builder_.set_array(out, items);
        return true;
      }
      if (!first) {
        if (c != ',') return peek_fail("expected `,` or `]`");
        ++i_;
        skip_ws();
        if (i_ >= s_.size()) return peek_fail("EOF while parsing a value");
        if (s_[i_] == ']') return peek_fail("trailing comma");
      }
      first = false;
      if (!value(items.emplace_back(), depth_left)) return false;
    }
  }

  bool object(Out& out, int depth_left) {
    Members& members = members_[static_cast<size_t>(depth_left)];
    bool first = true;
    while (true) {
      skip_ws();
      if (i_ >= s_.size()) return peek_fail("EOF while parsing an object");
      char c = s_[i_];
      if (c == '}') {
        ++i_;
        builder_.set_object(out, members);
        return true;
      }
      if (first) {
        if (c != '"') return peek_fail("key must be a string");
      } else {
        if (c != ',') return peek_fail("expected `,` or `}`");
        ++i_;
        skip_ws();
        if (i_ >= s_.size()) return peek_fail("EOF while parsing a value");
        if (s_[i_] == '}') return peek_fail("trailing comma");
        if (s_[i_] != '"') return peek_fail("key must be a string");
      }
      first = false;
      ++i_;
      Member& member = members.emplace_back();
      {
        std::string_view key;
        if (!string(key)) return false;
        builder_.set_key(member, key);
      }
      Builder::set_key_end(member, i_);
      skip_ws();
      if (i_ >= s_.size()) return peek_fail("EOF while parsing an object");
      if (s_[i_] != ':') return peek_fail("expected `:`");
      ++i_;
      if (!value(Builder::member_value(member), depth_left)) return false;
    }
  }

  bool hex4(uint32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= s_.size()) return fail("EOF while parsing a string");
      char c = s_[i_++];
      uint32_t d;
      if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
      else return fail("invalid escape");
      out = out * 16 + d;
    }
    return true;
  }

  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  static bool valid_utf8(const char* p, size_t n) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
    size_t k = 0;
    while (k < n) {
      unsigned char c = u[k];
      if (c < 0x80) {
        ++k;
        continue;
      }
      size_t len;
      uint32_t cp;
      if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
      else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
      else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
      else return false;
      if (k + len > n) return false;
      for (size_t j = 1; j < len; ++j) {
        if ((u[k + j] & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (u[k + j] & 0x3F);
      }
      if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
          (cp >= 0xD800 && cp <= 0xDFFF)) {
        return false;
      }
      k += len;
    }
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  // Children of the open container at each depth (indexed by depth left).
  std::array<Items, kMaxDepth> items_;
  std::array<Members, kMaxDepth> members_;
  std::string scratch_;  // the bytes of a string with escapes
  Builder builder_;
  ParseFailure failure_;
};

}  // namespace vestrano::json::detail
