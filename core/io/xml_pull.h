// A small XML pull parser for the files that schools exchange: it hands out
// tags, text runs (trimmed, blank runs dropped) and CDATA, checks end tags
// against the open elements and caps the nesting. It never loads anything
// else: a document type (internal subset included) is skipped unread, so no
// declared entity or external file ever exists for it. No recursion.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vestrano::io {

// Elements nest at most this deep; a deeper tag is a syntax error.
inline constexpr size_t kXmlMaxDepth = 256;

// A start or empty-element tag as it stands in the text: the qualified name
// and the raw bytes of its attribute list.
struct XmlTag {
  std::string_view name;
  std::string_view attributes;
};

enum class XmlEventKind {
  Start,    // <name ...>: tag
  End,      // </name>: tag.name
  Empty,    // <name .../>: tag
  Text,     // character data, trimmed, references not yet resolved: body
  CData,    // the content of <![CDATA[...]]>, unchanged: body
  Ignored,  // comment, declaration, processing instruction, document type
  Eof,
  Error,    // malformed input; the parser stops here for good
};

struct XmlEvent {
  XmlEventKind kind = XmlEventKind::Eof;
  XmlTag tag;
  std::string_view body;
};

class XmlPullParser {
 public:
  explicit XmlPullParser(std::string_view text) : text_(text) {}

  // The next event. After Eof or Error every call gives the same again.
  XmlEvent next();

  // Elements opened and not yet closed.
  size_t depth() const { return open_.size(); }

 private:
  XmlEvent stop(XmlEventKind kind);
  XmlEvent markup();
  XmlEvent tag();
  XmlEvent end_tag();
  XmlEvent document_type();
  XmlEvent skip_past(std::string_view terminator, size_t from);

  std::string_view text_;
  size_t pos_ = 0;
  std::vector<std::string_view> open_;
  std::optional<XmlEventKind> finished_;
};

// One attribute as written: qualified name and the raw value between quotes.
struct XmlRawAttribute {
  std::string_view key;
  std::string_view value;
};

// Walks the attribute list of a tag in XML mode: every attribute needs a
// quoted value, and a name may appear once. A malformed attribute or a repeat
// of an earlier name is rejected and the walk goes on after it.
class XmlAttributeReader {
 public:
  explicit XmlAttributeReader(std::string_view attributes) : text_(attributes) {}

  // False at the end of the list. Otherwise `out` holds the attribute, or is
  // empty when the one just passed over was rejected.
  bool next(std::optional<XmlRawAttribute>& out);

 private:
  std::string_view text_;
  size_t pos_ = 0;
  std::unordered_set<std::string_view> seen_;
};

// Resolves the five predefined entities and numeric character references of
// a raw text. Anything else (an unknown or unterminated reference, a
// reference to NUL, a surrogate or beyond U+10FFFF) or a result that is not
// valid UTF-8 gives no value.
std::optional<std::string> resolve_xml_references(std::string_view raw);

}  // namespace vestrano::io
