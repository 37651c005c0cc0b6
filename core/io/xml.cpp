// Building the element tree from the pull parser's events with an explicit
// stack (never by recursion), and the text helpers of the platform formats.
#include "core/io/xml.h"

#include "core/db/sqlite.h"

namespace vestrano::io {

namespace {

// Turns the pull parser's events into an XmlElement tree and supplies the text, number and
// clock-time helpers used around it. Start and end events push and pop a stack whose bottom is a
// nameless root; a finished element is moved into its parent's children, so the stack holds just
// the path of open elements. Names, text and attribute values are checked for UTF-8 before they
// enter the tree. Unreadable input ends as an empty string, a dropped run or no value.
void append_to_parent(std::vector<XmlElement>& stack) {
  XmlElement done = std::move(stack.back());
  stack.pop_back();
  stack.back().children.push_back(std::move(done));
}

// Wider than XML's own four blanks: it takes in the no-break space U+00A0 and the ideographic
// space U+3000, for instance. The zero-width space U+200B is not in the list and counts as text.
bool is_unicode_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// The code point of a well-formed sequence of `len` bytes at `p`.
uint32_t decode_at(std::string_view s, size_t p, size_t len) {
  // The step through unsigned char matters where char is signed: 0xC2 would otherwise widen to
  // 0xFFFFFFC2 and spoil the one-byte case.
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[p + i])); };
  switch (len) {
    case 1: return byte(0);
    // For the bytes C2 A0 this gives (0x02 << 6) | 0x20 = 0xA0, the no-break space.
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

// Judges by the high bits of the first byte alone. A continuation byte or anything from 0xF8 up
// gives 0, which both trimming loops take as the sign to stop.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::string_view without_byte_order_marks(std::string_view text) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

}  // namespace

const std::string* XmlElement::attribute(const std::string& key) const {
  auto it = attributes.find(key);
  return it == attributes.end() ? nullptr : &it->second;
}

std::string xml_local_name(std::string_view raw) {
  // The last colon decides, so "a:b:Name" becomes "name". The prefix is cut before the UTF-8
  // check, so bad bytes in it do not empty the name.
  size_t colon = raw.rfind(':');
  if (colon != std::string_view::npos) raw.remove_prefix(colon + 1);
  if (!db::is_valid_utf8(raw)) return {};
  std::string name(raw);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

XmlElement element_from_start_tag(const XmlTag& tag) {
  XmlElement element;
  element.name = xml_local_name(tag.name);
  XmlAttributeReader reader(tag.attributes);
  std::optional<XmlRawAttribute> attr;
  while (reader.next(attr)) {
    // A rejected attribute still makes next() return true, so it has to be passed over here and
    // must not end the loop.
    if (!attr) continue;
    auto value = resolve_xml_references(attr->value);
    // The reader compares qualified names, so "a:id" and "b:id" both get through and meet here
    // under "id", where the assignment overwrites the earlier value.
    element.attributes[xml_local_name(attr->key)] = value ? std::move(*value) : std::string();
  }
  return element;
}


bool contains_xml_element(std::string_view text) {
  XmlPullParser parser(without_byte_order_marks(text));
  for (;;) {
    // The answer falls at the first tag, so a syntax error further on does not change it. A tag
    // cut off before its '>' is an error and does not count.
    switch (parser.next().kind) {
      case XmlEventKind::Start:
      case XmlEventKind::Empty:
        return true;
      case XmlEventKind::Eof:
      case XmlEventKind::Error:
        return false;
      default:
        break;
    }
  }
}

XmlElement read_xml_document(std::string_view text) {
  text = without_byte_order_marks(text);

  // The bottom of the stack is the nameless root; the parser's end-tag checks
  // guarantee that an end tag never pops it.
  std::vector<XmlElement> stack(1);
  XmlPullParser parser(text);
  bool reading = true;
  while (reading) {
    XmlEvent event = parser.next();
    switch (event.kind) {
      case XmlEventKind::Start:
        stack.push_back(element_from_start_tag(event.tag));
        break;
      case XmlEventKind::End:
        append_to_parent(stack);
        break;
      case XmlEventKind::Empty:
        stack.back().children.push_back(element_from_start_tag(event.tag));
        break;
      case XmlEventKind::Text:
        // Each run arrives already trimmed and is joined without a separator: "x <b/> y" leaves
        // "xy" as the text of the enclosing element.
        if (auto resolved = resolve_xml_references(event.body)) stack.back().text += *resolved;
        break;
      case XmlEventKind::CData:
        if (db::is_valid_utf8(event.body)) stack.back().text.append(event.body);
        break;
      case XmlEventKind::Ignored:
        break;
      case XmlEventKind::Eof:
      case XmlEventKind::Error:
        reading = false;
        break;
    }
  }
  while (stack.size() > 1) append_to_parent(stack);
  XmlElement root = std::move(stack.front());
  // Text standing beside a single top-level element goes away with the root. With no element at
  // all the root itself is returned, so empty input gives a nameless element without children.
  if (root.children.size() == 1) {
    XmlElement only = std::move(root.children.front());
    return only;
  }
  return root;
}

std::vector<const XmlElement*> find_descendants(const XmlElement& element, std::string_view name) {
  std::vector<const XmlElement*> found;
  // Pending elements in reverse document order, so the back is the next one.
  std::vector<const XmlElement*> pending;
  // For a child b holding c, followed by a sibling d, the list starts as d, b. Taking b puts c on
  // top of d, so the visit runs b, c, d.
  for (auto it = element.children.rbegin(); it != element.children.rend(); ++it) pending.push_back(&*it);
  while (!pending.empty()) {
    const XmlElement* e = pending.back();
    pending.pop_back();
    // The comparison is exact and tree names are lower-cased, so `name` must be lower case. A
    // match does not end the descent: elements of the same name inside it are found too.
    if (e->name == name) found.push_back(e);
    for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) pending.push_back(&*it);
  }
  return found;
}

std::string escape_xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Working byte by byte is enough, because every byte of a multi-byte UTF-8 character is 0x80 or
  // above and cannot equal one of these five.
  for (char c : text) {
    switch (c) {
      case '"': out += "&quot;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    size_t len = sequence_length(static_cast<unsigned char>(text.front()));
    // The length is tested before decoding, so a character cut short at the end stops the trimming
    // and no byte past the view is read.
    if (len == 0 || len > text.size() || !is_unicode_space(decode_at(text, 0, len))) break;
    text.remove_prefix(len);
  }
  while (!text.empty()) {
    // Step back over continuation bytes to the lead byte of the last character.
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    size_t len = sequence_length(static_cast<unsigned char>(text[start]));
    // The lead byte must account for exactly the bytes stepped over. For a text ending in E3 80 80
    // the start lands on E3, the length is 3 on both sides, and U+3000 is removed; a stray
    // continuation byte fails the test and stays.
    if (len != text.size() - start || !is_unicode_space(decode_at(text, start, len))) break;
    text.remove_suffix(len);
  }
  return text;
}

std::optional<int64_t> parse_i64(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone sign gives no value, not 0.
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    int64_t digit = c - '0';
    // Accumulating towards the sign keeps the most negative value readable.
    if (__builtin_mul_overflow(value, 10, &value)) return std::nullopt;
    if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value)) {
      return std::nullopt;
    }
  }
  return value;
}

std::optional<int64_t> parse_hhmm_minutes(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // "8:30" gives 8 * 60 + 30 = 510. A sign belongs to its own side only, so "-1:30" gives -60 + 30
  // = -30. The split is at the first colon, so "8:30:00" leaves "30:00" for the minutes and fails.
  auto hours = parse_i64(trim_unicode_space(text.substr(0, colon)));
  auto minutes = parse_i64(trim_unicode_space(text.substr(colon + 1)));
  if (!hours || !minutes) return std::nullopt;
  int64_t total = 0;
  if (__builtin_mul_overflow(*hours, int64_t{60}, &total)) return std::nullopt;
  if (__builtin_add_overflow(total, *minutes, &total)) return std::nullopt;
  return total;
}

}  // namespace vestrano::io
