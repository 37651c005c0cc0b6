// The element tree of an XML text and the small helpers the platform readers
// and writers share: lookups of descendants by name, escaping for attribute
// values, and clock times written as "8:30".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/io/xml_pull.h"

namespace vestrano::io {

// One element: lower-case local name, attributes by lower-case local name,
// the character data and CDATA that stood directly inside it (concatenated in
// document order), and its child elements. Trees are at most kXmlMaxDepth deep.
struct XmlElement {
  std::string name;
  std::unordered_map<std::string, std::string> attributes;
  std::string text;
  std::vector<XmlElement> children;

  // The value of an attribute, or null when the element has none by that name.
  const std::string* attribute(const std::string& key) const;
};

// Reads any text into a tree; it never fails. Leading byte-order marks are
// skipped. Reading stops at the first syntax error (or a tag nested deeper
// than kXmlMaxDepth) and keeps what it had, with open elements closed. A
// single top-level element is the result; otherwise a nameless root holds the
// top-level elements and text. A text run with a reference that cannot be
// resolved is dropped.
XmlElement read_xml_document(std::string_view text);

// Whether reading the text meets at least one element (start or empty tag).
bool contains_xml_element(std::string_view text);

// The element a tag opens, with its attributes and no content yet. Rejected
// attributes are skipped (the first of a repeated name wins); when two
// accepted ones share a local name the later wins; a value whose references
// cannot be resolved reads as the empty text.
XmlElement element_from_start_tag(const XmlTag& tag);

// The part after the last ':' with A-Z lower-cased; invalid UTF-8 gives "".
std::string xml_local_name(std::string_view raw);

// Every descendant of `element` (itself excluded) named `name`, in document
// order, each before its own descendants. The pointers live as long as the tree.
std::vector<const XmlElement*> find_descendants(const XmlElement& element, std::string_view name);

// The text with ", &, ', <, > written as entities, for a double-quoted value.
std::string escape_xml_text(std::string_view text);

// "H:M" -> H * 60 + M. Each side is trimmed of Unicode white space and must
// be a signed decimal integer; no range check. Unreadable text, or a result
// beyond 64 bits, gives no value.
std::optional<int64_t> parse_hhmm_minutes(std::string_view text);

// A whole text as a signed 64-bit decimal: one optional sign, then digits.
std::optional<int64_t> parse_i64(std::string_view text);

// The text without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);

}  // namespace vestrano::io
