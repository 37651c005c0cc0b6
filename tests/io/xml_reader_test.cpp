// The XML element reader: the tree it builds from well-formed and broken
// texts, references, document types that try to declare entities, nesting
// far beyond the cap, and the helpers for names, escaping and clock times.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/io/xml.h"

namespace vestrano::io {
namespace {

// A compact rendering of a tree for comparisons: name{attrs sorted}"text"[children].
std::string render(const XmlElement& e) {
  // Starts with the bare name, so the nameless element that holds several top-level items renders
  // as just its text and children, such as [a,b].
  std::string out = e.name;
  // The attributes are copied and sorted so that the expected strings do not depend on the order
  // in which an element keeps them.
  std::vector<std::pair<std::string, std::string>> attrs(e.attributes.begin(), e.attributes.end());
  std::sort(attrs.begin(), attrs.end());
  if (!attrs.empty()) {
    out += "{";
    for (size_t i = 0; i < attrs.size(); ++i) out += (i ? "," : "") + attrs[i].first + "=" + attrs[i].second;
    out += "}";
  }
  // Text is written before the children whatever their order in the source, so x<a/><b/>y renders
  // as "xy"[a,b] and the place of a text run between tags can't be tested through this.
  if (!e.text.empty()) out += "\"" + e.text + "\"";
  if (!e.children.empty()) {
    out += "[";
    for (size_t i = 0; i < e.children.size(); ++i) out += (i ? "," : "") + render(e.children[i]);
    out += "]";
  }
  return out;
}

std::string read(const std::string& text) { return render(read_xml_document(text)); }

// A document with one top-level element returns that element and loses the text around it, while
// several elements, or text alone, come back under a nameless root. Ordinary text runs are trimmed
// one by one before they are joined, so " x " and " y " give xy, but CDATA keeps its spaces and
// its references as written. Broken input gives no error: reading ends and the tree built so far
// is the result, which is empty when the first tag is never finished.
TEST(XmlReaderTest, TreesOfSmallDocuments) {
  const struct {
    std::string text;
    std::string tree;
  } cases[] = {
      {"", ""},
      {"not xml at all", "\"not xml at all\""},
      {"<a/>", "a"},
      {"<a/><b/>", "[a,b]"},
      {"<a> x <b/> y </a>", "a\"xy\"[b]"},
      {"<a><![CDATA[ x ]]></a>", "a\" x \""},
      {"<a><![CDATA[<b>&amp;]]></a>", "a\"<b>&amp;\""},
      {"<a>one<!-- note -->two</a>", "a\"onetwo\""},
      {"<?xml version=\"1.0\"?>\n<a>\n  <b>t</b>\n</a>\n", "a[b\"t\"]"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF<a x='1'/>", "a{x=1}"},
      {"<Ns:Profesor Codigo='P1'/>", "profesor{codigo=P1}"},
      {"<a><b></a>", "a[b]"},
      {"<a></b>", "a"},
      {"</a><b/>", ""},
      {"<a><b>text", "a[b\"text\"]"},
      {"<a x=\"1\"", ""},
      {"<a></a  >after", "a"},
      {"top <a/> tail", "a"},
      {"x<a/><b/>y", "\"xy\"[a,b]"},
      {"<a><!bogus></a>", "a"},
      {"<a><!-- never closed </a>", "a"},
      {"<a b='x>y'/>", "a{b=x>y}"},
      {"<A><B/></A>", "a[b]"},
      {"<a>1 &lt; 2 &amp;&amp; 3 &gt; 2</a>", "a\"1 < 2 && 3 > 2\""},
      {"<a>&#65;&#x42;&#x00e9;&apos;&quot;</a>", "a\"ABé'\"\""},
      {"<a>keep<b/>AT&T</a>", "a\"keep\"[b]"},
      {"<a>&#X41;</a>", "a"},
  };
  // The source text is streamed into the message because the cases share this one line.
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.tree) << c.text;
}

// Prefixes are dropped from attribute names. A second id in the same tag is ignored, yet y:id
// after x:id replaces the value, since the two full names differ. A value with a bad reference
// becomes empty and its attribute stays. Unquoted, bare or nameless ones are skipped and the next
// attribute still reads, but an unclosed quote loses the whole tag.
TEST(XmlReaderTest, AttributesAreLenient) {
  const struct {
    std::string tag;
    std::string tree;
  } cases[] = {
      {"<a id='1' id='2'/>", "a{id=1}"},
      {"<a x:id='1' y:id='2'/>", "a{id=2}"},
      {"<a v='A&amp;B'/>", "a{v=A&B}"},
      {"<a v='A&nbsp;B'/>", "a{v=}"},
      {"<a v='&#0;' w='&#xD800;' x='&#99999999999999999999;' y='&#x10FFFF;'/>", "a{v=,w=,x=,y=\xF4\x8F\xBF\xBF}"},
      {"<a bare ok='1'/>", "a{ok=1}"},
      {"<a u=unquoted ok='1'/>", "a{ok=1}"},
      {"<a  k = \"v\"\n\tl='w' />", "a{k=v,l=w}"},
      {"<a q=\"it's\"/>", "a{q=it's}"},
      {"<a open='never closed/>", ""},
      {"<a ='x' ok='1'/>", "a{ok=1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.tag), c.tree) << c.tag;
}

TEST(XmlReaderTest, ReferencesThatNameNoCharacterDropTheirRun) {
  // A run with a bad reference goes as a whole; the runs around it stay.
  for (const char* bad : {"&#0;", "&#x0;", "&#xD800;", "&#xDFFF;", "&#99999999999999999999;", "&#x110000;",
                          "&#;", "&#x;", "&#-1;", "&nbsp;", "&unterminated", "&#65"}) {
    // The tags b and c cut the text into three runs: kept, the one with the reference, and also.
    // The letters x and y are valid, so their absence from keptalso shows that the whole middle
    // run went and not just the reference. The list above includes both ends of the surrogate
    // range and 0x110000, one past the last code point.
    std::string text = std::string("<a>kept<b/>x ") + bad + " y<c/>also</a>";
    EXPECT_EQ(read(text), "a\"keptalso\"[b,c]") << bad;
  }
}

TEST(XmlReaderTest, InvalidUtf8IsNeverStored) {
  // C3 opens a two-byte sequence and 28 can't continue it, so the run after b is dropped while ok,
  // a run of its own, stays.
  EXPECT_EQ(read("<a>ok<b/>\xC3\x28</a>"), "a\"ok\"[b]");
  EXPECT_EQ(read("<a v='\xFF'/>"), "a{v=}");
  EXPECT_EQ(read("<a><![CDATA[\xE2\x82]]></a>"), "a");
  // A bad byte in the prefix does no harm because the prefix is cut off anyway. In the local name,
  // as on the next line, it leaves no element at all.
  EXPECT_EQ(read("<\xFFp:x/>"), "x");
  EXPECT_EQ(read("<p:\xFF/>"), "");
}

TEST(XmlReaderTest, DeclaredEntitiesNeverExpand) {
  // The classic exponential entity bomb: nothing is declared, so the
  // reference is unknown and its run is dropped; the elements still read.
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
  for (int i = 1; i <= 9; ++i) {
    bomb += " <!ENTITY lol" + std::to_string(i) + " \"";
    // Every level names the one below ten times, and level 1 names the plain lol. Expanded, lol9
    // would be 10^9 copies of three letters, about 3 GB.
    for (int k = 0; k < 10; ++k) bomb += "&lol" + (i == 1 ? std::string() : std::to_string(i - 1)) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n<lolz><a>before</a>&lol9;<b>after</b></lolz>";
  XmlElement root = read_xml_document(bomb);
  EXPECT_EQ(render(root), "lolz[a\"before\",b\"after\"]");
}

TEST(XmlReaderTest, ExternalEntitiesAreNeverOpened) {
  // mkstemp writes the real name over the six X characters, so path must be a writable array, and
  // the document below then names a file that does exist.
  char path[] = "/tmp/xml_external_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "SECRET-CONTENT", 14), 14);
  close(fd);
  // The subset also holds a parameter entity and a comment with ]>, a lone quote and a lone double
  // quote. None of these may end the document type early or open a string, or the element r would
  // be lost.
  std::string doc = std::string("<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://") + path +
                    "\"> <!ENTITY % p SYSTEM \"" + path + "\"> %p; <!-- ]> ' \" -->]>" +
                    "<r a=\"&xxe;\">&xxe;<c/></r>";
  XmlElement root = read_xml_document(doc);
  std::remove(path);
  // The attribute is still there with an empty value and the text run is gone, so neither place
  // shows the file's content.
  EXPECT_EQ(render(root), "r{a=}[c]");
}

// The keyword may be in lower case. A > inside a quoted identifier and a ]> inside a quoted
// default do not end the declaration. An unclosed subset takes the rest of the text with it, so
// the last case gives an empty tree.
TEST(XmlReaderTest, DocumentTypesOfEveryShapeAreSkipped) {
  const struct {
    std::string text;
    std::string tree;
  } cases[] = {
      {"<!DOCTYPE a><a/>", "a"},
      {"<!doctype a PUBLIC \"-//x//>\" 'y>'><a/>", "a"},
      {"<!DOCTYPE a [<!ELEMENT a (#PCDATA)> <!ATTLIST a v CDATA \"]>\">]><a>t</a>", "a\"t\""},
      {"<!DOCTYPE a [<!ENTITY e \"<b/>\">]><a>&e;</a>", "a"},
      {"<!DOCTYPE a [ never closed <a/>", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.tree) << c.text;
}

// Counts the root as level 1 and follows the first child of each element. It is a loop and not a
// recursion, and is exact just for trees whose deepest path runs through first children, as in the
// test below.
size_t depth_of(const XmlElement& root) {
  size_t depth = 1;
  const XmlElement* e = &root;
  while (!e->children.empty()) {
    e = &e->children.front();
    ++depth;
  }
  return depth;
}

TEST(XmlReaderTest, DeepNestingStopsAtTheCapAndKeepsTheTree) {
  std::string deep;
  // Far more levels than the cap, so a reader that recursed without a limit would risk running out
  // of stack here.
  for (int i = 0; i < 100000; ++i) deep += "<e>";
  deep += "x";
  for (int i = 0; i < 100000; ++i) deep += "</e>";
  XmlElement root = read_xml_document(deep);
  EXPECT_EQ(root.name, "e");
  EXPECT_EQ(depth_of(root), kXmlMaxDepth);

  // Exactly at the cap everything reads, the innermost empty tag included.
  std::string at_cap;
  // The condition i + 1 < kXmlMaxDepth opens one level fewer than the cap, which makes leaf the
  // last level allowed.
  for (size_t i = 0; i + 1 < kXmlMaxDepth; ++i) at_cap += "<e>";
  at_cap += "<leaf/>";
  for (size_t i = 0; i + 1 < kXmlMaxDepth; ++i) at_cap += "</e>";
  // A second top-level element shows that reading went on after the deep part. It also brings in
  // the nameless root, so the depth is measured from its first child.
  at_cap += "<next/>";
  XmlElement full = read_xml_document(at_cap);
  EXPECT_EQ(full.name, "");
  ASSERT_EQ(full.children.size(), 2u);
  EXPECT_EQ(depth_of(full.children[0]), kXmlMaxDepth);
  EXPECT_EQ(full.children[1].name, "next");

  // One empty tag deeper stops reading there, like a syntax error.
  std::string beyond;
  // Here the open tags alone fill the cap, and leaf would be level kXmlMaxDepth + 1.
  for (size_t i = 0; i < kXmlMaxDepth; ++i) beyond += "<e>";
  beyond += "<leaf/><lost/>";
  XmlElement cut = read_xml_document(beyond);
  EXPECT_EQ(depth_of(cut), kXmlMaxDepth);
}

TEST(XmlReaderTest, FindDescendantsInDocumentOrder) {
  XmlElement root = read_xml_document("<r><g n='outer'><g n='inner'/></g><x><g n='last'/></x></r>");
  // The nested inner follows the outer that contains it and comes before last, so a match does not
  // stop the search below it.
  auto found = find_descendants(root, "g");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(*found[0]->attribute("n"), "outer");
  EXPECT_EQ(*found[1]->attribute("n"), "inner");
  EXPECT_EQ(*found[2]->attribute("n"), "last");
  // The search begins below the element it is given, so the root is not found by its own name.
  EXPECT_TRUE(find_descendants(root, "r").empty());
  // A missing attribute is a null pointer, so callers must check before they dereference.
  EXPECT_EQ(root.attribute("missing"), nullptr);
}

TEST(XmlReaderTest, EscapingReadsBackUnchanged) {
  EXPECT_EQ(escape_xml_text("a<\"b\"&'c'>"), "a&lt;&quot;b&quot;&amp;&apos;c&apos;&gt;");
  EXPECT_EQ(escape_xml_text("Aula 1º — ñ"), "Aula 1º — ñ");
  // The value &amp; is written as &amp;amp; and must come back as &amp;, which fails if references
  // are decoded twice. The empty value must give an attribute that exists, or the dereferences
  // below would be invalid. Both kinds of quote are tried because both are escaped.
  for (std::string value : {"a<\"b\"&'c'>", "&amp;", "]]>", "x'y\"z", ""}) {
    XmlElement e = read_xml_document("<a v=\"" + escape_xml_text(value) + "\" w='" + escape_xml_text(value) + "'/>");
    EXPECT_EQ(*e.attribute("v"), value);
    EXPECT_EQ(*e.attribute("w"), value);
  }
}

// The name is what follows the last colon, so a trailing colon leaves nothing. Lower-casing covers
// ASCII letters alone, which is why Ñ keeps its case, and an invalid byte gives an empty name.
TEST(XmlReaderTest, LocalNames) {
  EXPECT_EQ(xml_local_name("Ns:Profesor"), "profesor");
  EXPECT_EQ(xml_local_name("a:b:CoDiGo"), "codigo");
  EXPECT_EQ(xml_local_name("NOMBRE"), "nombre");
  EXPECT_EQ(xml_local_name("Ñame"), "Ñame");
  EXPECT_EQ(xml_local_name("trailing:"), "");
  EXPECT_EQ(xml_local_name("\xFF"), "");
}

// The result is hours * 60 + minutes with a sign on either part and no range check on them: 7:75
// is 420 + 75 = 495 and -1:30 is -60 + 30 = -30. At the limit, 153722867280912930 * 60 =
// 9223372036854775800, which leaves room for 7 more minutes, so 8 gives no value. The no-break
// space literal is split from 9:00 because the hex escape would otherwise take in the digit 9.
TEST(XmlReaderTest, ClockTimes) {
  const struct {
    const char* text;
    std::optional<int64_t> minutes;
  } cases[] = {
      {"08:30", 510},
      {" 8 : 5 ", 485},
      {"\xC2\xA0" "9:00\xE3\x80\x80", 540},
      {"24:00", 1440},
      {"7:75", 495},
      {"-1:30", -30},
      {"+8:-5", 475},
      {"830", std::nullopt},
      {"8:30:00", std::nullopt},
      {":30", std::nullopt},
      {"+:30", std::nullopt},
      {"8:", std::nullopt},
      {"8h:00", std::nullopt},
      {"--8:00", std::nullopt},
      {"0:9223372036854775807", INT64_MAX},
      {"0:-9223372036854775808", INT64_MIN},
      {"0:9223372036854775808", std::nullopt},
      {"153722867280912930:0", 9223372036854775800},
      {"153722867280912931:0", std::nullopt},
      {"153722867280912930:8", std::nullopt},
      {"-153722867280912931:1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_hhmm_minutes(c.text), c.minutes) << c.text;
}

TEST(XmlReaderTest, WholeIntegers) {
  EXPECT_EQ(parse_i64("3"), 3);
  EXPECT_EQ(parse_i64("-2"), -2);
  EXPECT_EQ(parse_i64("+0"), 0);
  EXPECT_EQ(parse_i64("-9223372036854775808"), INT64_MIN);
  // One above INT64_MAX gives no value instead of wrapping.
  EXPECT_EQ(parse_i64("9223372036854775808"), std::nullopt);
  // Spaces are not skipped here, unlike in parse_hhmm_minutes, so a caller with padded text has to
  // trim it first.
  EXPECT_EQ(parse_i64(" 3"), std::nullopt);
  EXPECT_EQ(parse_i64("dos"), std::nullopt);
  EXPECT_EQ(parse_i64(""), std::nullopt);
  EXPECT_EQ(trim_unicode_space("\t\xE2\x80\x83 P1 \xC2\x85"), "P1");
  // An incomplete UTF-8 sequence is not taken for a space and stays as it is.
  EXPECT_EQ(trim_unicode_space("\xE2\x80"), "\xE2\x80");
}

}  // namespace
}  // namespace vestrano::io
