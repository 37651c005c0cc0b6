// The pull parser's scanning: markup by its first bytes, text up to the next
// '<', attributes one by one and references in a single pass. Every scan moves
// forward only, so reading is linear in the length of the text.
#include "core/io/xml_pull.h"

#include <cstdint>

#include "core/db/sqlite.h"

namespace vestrano::io {

namespace {

// Cuts XML text into events whose names and bodies are views into that text, so it must outlive
// the parser and the events. next() delivers text runs itself and leaves each '<' to markup(),
// which picks a scanner by the leading bytes; a scanner either moves pos_ past the construct and
// returns its event, or calls stop(). A start tag pushes its name on open_, and an end tag must
// match the top of it. Attributes and references stay raw until a caller runs XmlAttributeReader
// and resolve_xml_references on them.
bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trim_xml_space(std::string_view s) {
  while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
  return s;
}

// `pos` must not lie beyond the end: the subtraction is unsigned and would wrap to a huge length.
// The callers here pass positions inside the text.
bool starts_with_at(std::string_view text, size_t pos, std::string_view prefix) {
  return text.size() - pos >= prefix.size() && text.compare(pos, prefix.size(), prefix) == 0;
}

// Just the text is folded, so `upper` must be given in capitals; "<!doctype" then matches
// "<!DOCTYPE".
bool starts_with_ascii_nocase(std::string_view text, size_t pos, std::string_view upper) {
  if (text.size() - pos < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i) {
    char c = text[pos + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// Expects a code point that character_reference has let through, since surrogates and values
// beyond U+10FFFF are not tested here. U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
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

int digit_value(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#65" or "#x41" -> the code point, when it names a character: not NUL, not
// a surrogate, not beyond U+10FFFF. The value stops growing once it is out of
// range, so any number of digits is read without overflow.
std::optional<uint32_t> character_reference(std::string_view body) {
  body.remove_prefix(1);  // '#'
  // Only a small 'x' marks hexadecimal. In "#X41" the 'X' is read as a decimal digit and fails.
  bool hex = !body.empty() && body.front() == 'x';
  if (hex) body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : body) {
    int d = digit_value(c, hex);
    if (d < 0) return std::nullopt;
    // The largest value that still grows is 0x10FFFF, and sixteen times that plus 15 fits easily
    // in 32 bits. Later characters are still checked for being digits.
    if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + static_cast<uint32_t>(d);
  }
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

std::optional<char> predefined_entity(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "apos") return '\'';
  if (name == "quot") return '"';
  return std::nullopt;
}

}  // namespace

// Because '&' and ';' are ASCII, the cuts never split a character, and each reference adds a whole
// one, so valid input stays valid. A single bad reference discards the entire text, not just its
// own place.
std::optional<std::string> resolve_xml_references(std::string_view raw) {
  if (!db::is_valid_utf8(raw)) return std::nullopt;
  std::string out;
  out.reserve(raw.size());
  size_t pos = 0;
  while (pos < raw.size()) {
    size_t amp = raw.find('&', pos);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(pos));
      break;
    }
    out.append(raw.substr(pos, amp - pos));
    size_t semi = raw.find(';', amp + 1);
    // A bare ampersand ends here, or, when a ';' follows somewhere later, fails as an unknown
    // name: "a & b; c" looks up " b".
    if (semi == std::string_view::npos) return std::nullopt;
    std::string_view body = raw.substr(amp + 1, semi - amp - 1);
    if (!body.empty() && body.front() == '#') {
      auto cp = character_reference(body);
      if (!cp) return std::nullopt;
      append_utf8(out, *cp);
    } else {
      auto c = predefined_entity(body);
      if (!c) return std::nullopt;
      out.push_back(*c);
    }
    // Going on after the ';' means replaced text is not read again: "&amp;lt;" becomes "&lt;" and
    // not '<'.
    pos = semi + 1;
  }
  return out;
}

// Recording the kind in finished_ is what makes next() repeat it from then on, without looking at
// the text again.
XmlEvent XmlPullParser::stop(XmlEventKind kind) {
  finished_ = kind;
  XmlEvent e;
  e.kind = kind;
  return e;
}

XmlEvent XmlPullParser::next() {
  if (finished_) return stop(*finished_);
  while (pos_ < text_.size()) {
    if (text_[pos_] == '<') return markup();
    size_t lt = text_.find('<', pos_);
    if (lt == std::string_view::npos) lt = text_.size();
    // Trimming comes before references are resolved, so a space written as "&#32;" is kept. A run
    // of blanks alone gives no event, and the loop goes on to the '<' behind it.
    std::string_view run = trim_xml_space(text_.substr(pos_, lt - pos_));
    pos_ = lt;
    if (run.empty()) continue;
    XmlEvent e;
    e.kind = XmlEventKind::Text;
    e.body = run;
    return e;
  }
  return stop(XmlEventKind::Eof);
}

// `from` lies behind the opening marker, so the marker cannot serve as part of its own end:
// "<!-->" does not close the comment it opens.
XmlEvent XmlPullParser::skip_past(std::string_view terminator, size_t from) {
  size_t at = text_.find(terminator, from);
  if (at == std::string_view::npos) return stop(XmlEventKind::Error);
  pos_ = at + terminator.size();
  XmlEvent e;
  e.kind = XmlEventKind::Ignored;
  return e;
}

XmlEvent XmlPullParser::markup() {
  if (starts_with_at(text_, pos_, "<!--")) return skip_past("-->", pos_ + 4);
  if (starts_with_at(text_, pos_, "<![CDATA[")) {
    size_t start = pos_ + 9;
    size_t at = text_.find("]]>", start);
    if (at == std::string_view::npos) return stop(XmlEventKind::Error);
    pos_ = at + 3;
    XmlEvent e;
    e.kind = XmlEventKind::CData;
    e.body = text_.substr(start, at - start);
    return e;
  }
  if (starts_with_ascii_nocase(text_, pos_, "<!DOCTYPE")) return document_type();
  // Comments, CDATA and the document type have been picked out above, so any other "<!" is an
  // error. This test has to stand before tag(), which would take it for an element.
  if (starts_with_at(text_, pos_, "<!")) return stop(XmlEventKind::Error);
  if (starts_with_at(text_, pos_, "<?")) return skip_past("?>", pos_ + 2);
  if (starts_with_at(text_, pos_, "</")) return end_tag();
  return tag();
}

// Skips the whole declaration without reading it: quoted literals, the
// bracketed internal subset and comments inside it may hold a '>'.
XmlEvent XmlPullParser::document_type() {
  size_t i = pos_ + 9;
  int brackets = 0;
  char quote = 0;
  while (i < text_.size()) {
    char c = text_[i];
    // Inside a literal only the same quote character has a meaning; brackets and '>' are passed
    // over.
    if (quote) {
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    // Tested before the quotes, so that an apostrophe in a comment of the internal subset does not
    // open a literal and swallow the rest.
    if (brackets > 0 && starts_with_at(text_, i, "<!--")) {
      size_t end = text_.find("-->", i + 4);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      // An extra ']' must not push the count below zero, or the closing '>' would no longer be met
      // at depth 0.
      if (brackets > 0) --brackets;
    } else if (c == '>' && brackets == 0) {
      pos_ = i + 1;
      XmlEvent e;
      e.kind = XmlEventKind::Ignored;
      return e;
    }
    ++i;
  }
  return stop(XmlEventKind::Error);
}

XmlEvent XmlPullParser::end_tag() {
  size_t gt = text_.find('>', pos_ + 2);
  if (gt == std::string_view::npos) return stop(XmlEventKind::Error);
  std::string_view name = text_.substr(pos_ + 2, gt - pos_ - 2);
  while (!name.empty() && is_xml_space(name.back())) name.remove_suffix(1);
  // Compared byte for byte with the qualified name, so "</A>" does not close "<a>", although the
  // tree later lower-cases both.
  if (open_.empty() || open_.back() != name) return stop(XmlEventKind::Error);
  open_.pop_back();
  pos_ = gt + 1;
  XmlEvent e;
  e.kind = XmlEventKind::End;
  e.tag.name = name;
  return e;
}

XmlEvent XmlPullParser::tag() {
  // The tag ends at the first '>' outside a quoted attribute value.
  size_t i = pos_ + 1;
  char quote = 0;
  for (; i < text_.size(); ++i) {
    char c = text_[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      break;
    }
  }
  if (i >= text_.size()) return stop(XmlEventKind::Error);
  std::string_view content = text_.substr(pos_ + 1, i - pos_ - 1);
  // The slash must stand right before the '>'. In "<a / >" the last character is a blank, so this
  // is a start tag and the slash falls into the attribute text.
  bool empty = !content.empty() && content.back() == '/';
  if (empty) content.remove_suffix(1);
  // With 256 elements open the next tag is refused, even an empty one that would not be pushed.
  if (open_.size() >= kXmlMaxDepth) return stop(XmlEventKind::Error);
  size_t name_end = 0;
  while (name_end < content.size() && !is_xml_space(content[name_end])) ++name_end;
  XmlEvent e;
  e.kind = empty ? XmlEventKind::Empty : XmlEventKind::Start;
  e.tag.name = content.substr(0, name_end);
  // Kept unread: a malformed attribute is left for XmlAttributeReader to reject and does not stop
  // the parser.
  e.tag.attributes = content.substr(name_end);
  if (!empty) open_.push_back(e.tag.name);
  pos_ = i + 1;
  return e;
}

bool XmlAttributeReader::next(std::optional<XmlRawAttribute>& out) {
  // Cleared first, so each early `return true` below reports a rejected attribute. For `a b="1"`
  // the first call passes over a with nothing in `out`, and the second delivers b.
  out.reset();
  while (pos_ < text_.size() && is_xml_space(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) return false;
  size_t key_start = pos_;
  while (pos_ < text_.size() && !is_xml_space(text_[pos_]) && text_[pos_] != '=') ++pos_;
  std::string_view key = text_.substr(key_start, pos_ - key_start);
  while (pos_ < text_.size() && is_xml_space(text_[pos_])) ++pos_;
  // A name without '=' is rejected; the walk goes on at what follows it.
  if (key.empty() || pos_ >= text_.size() || text_[pos_] != '=') {
    // An empty key means the walk stands on a '='. Without this step the next call would stand
    // there again and the list would never end.
    if (key.empty()) ++pos_;
    return true;
  }
  ++pos_;
  while (pos_ < text_.size() && is_xml_space(text_[pos_])) ++pos_;
  if (pos_ >= text_.size()) return true;
  char quote = text_[pos_];
  if (quote != '"' && quote != '\'') {
    // An unquoted value is passed over as a whole.
    while (pos_ < text_.size() && !is_xml_space(text_[pos_])) ++pos_;
    return true;
  }
  size_t close = text_.find(quote, pos_ + 1);
  if (close == std::string_view::npos) {
    // With no closing quote the rest of the list belongs to the value, so the following call
    // returns false.
    pos_ = text_.size();
    return true;
  }
  std::string_view value = text_.substr(pos_ + 1, close - pos_ - 1);
  pos_ = close + 1;
  // A name is recorded only once its value proved well formed, so in `a=1 a="2"` the second one is
  // accepted.
  if (!seen_.insert(key).second) return true;
  out = XmlRawAttribute{key, value};
  return true;
}

}  // namespace vestrano::io
