// libFuzzer target for the XML element reader and the platform readers: any
// byte string gives a tree no deeper than the cap whose names and texts are
// valid UTF-8; an escaped value reads back unchanged; whatever the ITACA and
// Untis readers make of the tree, an export of it reads back line for line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/io/itaca.h"
#include "core/io/untis.h"
#include "core/io/xml.h"

namespace {

using vestrano::db::is_valid_utf8;
using namespace vestrano::io;

void check_tree(const XmlElement& root) {
  std::vector<std::pair<const XmlElement*, size_t>> pending{{&root, 1}};
  while (!pending.empty()) {
    auto [e, depth] = pending.back();
    pending.pop_back();
    if (depth > kXmlMaxDepth + 1) std::abort();
    if (!is_valid_utf8(e->name) || !is_valid_utf8(e->text)) std::abort();
    for (const auto& [key, value] : e->attributes) {
      if (!is_valid_utf8(key) || !is_valid_utf8(value)) std::abort();
    }
    for (const XmlElement& c : e->children) pending.push_back({&c, depth + 1});
  }
}

// One session per activity on the first day and slot, with every teacher of
// the file as support, written out and read back: every line must survive.
void check_export(const ImportedProblem& problem) {
  ExportSetup setup;
  setup.template_slots = problem.template_slots;
  setup.teachers = problem.teachers;
  setup.groups = problem.groups;
  setup.rooms = problem.rooms;
  setup.subjects = problem.subjects;
  setup.activities = problem.activities;
  std::string day = problem.days.empty() ? "d" : problem.days.front().id;
  std::string slot = problem.template_slots.empty() ? "s" : problem.template_slots.front().id;
  std::vector<std::string> supports;
  for (const auto& t : problem.teachers) supports.push_back(t.id);
  for (const auto& a : problem.activities) {
    std::optional<std::string> room;
    if (!problem.rooms.empty()) room = problem.rooms.front().id;
    setup.sessions.push_back({"", a.id, day, vestrano::per_day_period_id(day, slot), room, false,
                              vestrano::SessionSource::Solver, supports});
  }
  for (bool itaca : {true, false}) {
    std::string text = itaca ? write_itaca_xml(setup) : write_untis_xml(setup);
    // Lines of the document: line feeds outside attribute values (a value may
    // hold one of its own; its quotes are always escaped inside it).
    size_t lines = 0;
    bool quoted = false;
    for (char c : text) {
      if (c == '"') quoted = !quoted;
      lines += c == '\n' && !quoted;
    }
    XmlElement back = read_xml_document(text);
    if (back.children.size() != 1 || back.children.front().children.size() != lines - 5) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  XmlElement root = read_xml_document(text);
  check_tree(root);
  check_export(parse_itaca_xml(root));
  check_export(parse_untis_xml(root));
  (void)contains_xml_element(text);
  (void)parse_hhmm_minutes(text);
  if (is_valid_utf8(text)) {
    std::string doc = "<a v=\"" + escape_xml_text(text) + "\"/>";
    XmlElement a = read_xml_document(doc);
    const std::string* v = a.attribute("v");
    if (!v || *v != text) std::abort();
  }
  return 0;
}
