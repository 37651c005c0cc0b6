// libFuzzer target for the XML element reader: any byte string gives a tree
// no deeper than the cap whose names and texts are valid UTF-8; an escaped
// value reads back unchanged; clock times never overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/io/xml.h"

namespace {

using vestrano::db::is_valid_utf8;
using vestrano::io::XmlElement;

void check_tree(const XmlElement& root) {
  std::vector<std::pair<const XmlElement*, size_t>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [e, depth] = pending.back();
    pending.pop_back();
    if (depth > vestrano::io::kXmlMaxDepth + 1) std::abort();
    if (!is_valid_utf8(e->name) || !is_valid_utf8(e->text)) std::abort();
    for (const auto& [key, value] : e->attributes) {
      if (!is_valid_utf8(key) || !is_valid_utf8(value)) std::abort();
    }
    for (const XmlElement& c : e->children) pending.push_back({&c, depth + 1});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  check_tree(vestrano::io::read_xml_document(text));
  (void)vestrano::io::parse_hhmm_minutes(text);
  if (is_valid_utf8(text)) {
    std::string doc = "<a v=\"" + vestrano::io::escape_xml_text(text) + "\"/>";
    XmlElement a = vestrano::io::read_xml_document(doc);
    const std::string* v = a.attribute("v");
    if (!v || *v != text) std::abort();
  }
  return 0;
}
