// Feature lists, prefixes and the session lines of the platform exports.
#include "core/io/platform_text.h"

#include <optional>
#include <unordered_map>

#include "core/io/xml.h"

namespace vestrano::io {

// Splits feature lists, strips id prefixes and writes the session lines of both exports.
// write_session_export first maps entity ids to file codes under the format's prefix rule, then
// finds each session's activity, resolves its codes and writes one element per teacher code. The
// format alone decides the element, the attribute names and their order, so the platforms differ
// in data and not in code.
std::vector<std::string> split_features(std::string_view value) {
  std::vector<std::string> features;
  size_t start = 0;
  // The bound includes size() so that the piece after a final separator is handled too: "lab;"
  // gives "lab", then an empty piece at 4 that is dropped, and start becomes 5 and ends the loop.
  while (start <= value.size()) {
    size_t end = value.find_first_of(",;", start);
    if (end == std::string_view::npos) end = value.size();
    std::string_view piece = trim_unicode_space(value.substr(start, end - start));
    if (!piece.empty()) features.emplace_back(piece);
    start = end + 1;
  }
  return features;
}

std::string_view without_prefix(std::string_view text, std::string_view prefix) {
  // substr shortens itself to the text, so a text shorter than the prefix just compares unequal.
  if (text.substr(0, prefix.size()) == prefix) text.remove_prefix(prefix.size());
  return text;
}

namespace {

using CodeMap = std::unordered_map<std::string, std::string>;

// Maps ids to codes. For the prefix "itaca:" the id "itaca:1A" gives "1A"; an id "g7" gives no
// entry when prefixed_entities_only is set and "g7" otherwise. If an id repeats, emplace keeps the
// first entry.
template <class Entity>
CodeMap code_map(const std::vector<Entity>& entities, const SessionExportFormat& format) {
  CodeMap codes;
  for (const Entity& e : entities) {
    bool prefixed = std::string_view(e.id).substr(0, format.prefix.size()) == format.prefix;
    if (format.prefixed_entities_only && !prefixed) continue;
    codes.emplace(e.id, std::string(without_prefix(e.id, format.prefix)));
  }
  return codes;
}

// Null means either no id or no code for it. The pointer leads into the map, which must outlive
// it.
const std::string* code_of(const CodeMap& codes, const std::optional<std::string>& id) {
  if (!id) return nullptr;
  auto it = codes.find(*id);
  return it == codes.end() ? nullptr : &it->second;
}

// The template slot whose per-day id on the session's day is the session's
// period gives its own id; otherwise the period id stands as it is.
std::string_view slot_of(const ExportSetup& setup, const ScheduleSession& session) {
  for (const TemplateSlot& slot : setup.template_slots) {
    if (per_day_period_id(session.day_id, slot.id) == session.period_id) return slot.id;
  }
  return session.period_id;
}

}  // namespace

std::string write_session_export(const ExportSetup& setup, const SessionExportFormat& format) {
  const CodeMap groups = code_map(setup.groups, format);
  const CodeMap teachers = code_map(setup.teachers, format);
  const CodeMap subjects = code_map(setup.subjects, format);
  const CodeMap rooms = code_map(setup.rooms, format);
  std::string out(format.head);
  for (const ScheduleSession& session : setup.sessions) {
    const Activity* activity = nullptr;
    for (const Activity& a : setup.activities) {
      if (a.id == session.activity_id) {
        activity = &a;
        break;
      }
    }
    if (!activity) continue;
    const std::string* group = code_of(groups, activity->group_id);
    if (!group) continue;
    const std::string* subject = code_of(subjects, activity->subject_id);
    const std::string* room = code_of(rooms, session.room_id);
    std::string_view day = without_prefix(session.day_id, format.prefix);
    std::string_view slot = without_prefix(slot_of(setup, session), format.prefix);

    std::vector<std::string> teacher_codes;
    const std::string* main = code_of(teachers, activity->teacher_id);
    // The first entry is added even when empty, so a session without a known main teacher still
    // gets a line.
    teacher_codes.push_back(main ? *main : std::string());
    for (const std::string& support : session.supports) {
      const std::string* code = code_of(teachers, support);
      if (!code || code->empty()) continue;
      // A support already listed, the main teacher included, adds no second line: main P1 with
      // supports P2, P1 and P2 gives the lines P1 and P2.
      bool listed = false;
      for (const std::string& t : teacher_codes) listed = listed || t == *code;
      if (!listed) teacher_codes.push_back(*code);
    }

    for (const std::string& teacher : teacher_codes) {
      out += "    <";
      out += format.element;
      // An attribute without a value is written empty, not left out, so each line carries all six.
      for (const auto& [name, field] : format.attributes) {
        std::string_view value;
        switch (field) {
          case SessionField::Group: value = *group; break;
          case SessionField::Subject: value = subject ? std::string_view(*subject) : std::string_view(); break;
          case SessionField::Teacher: value = teacher; break;
          case SessionField::Day: value = day; break;
          case SessionField::Slot: value = slot; break;
          case SessionField::Room: value = room ? std::string_view(*room) : std::string_view(); break;
        }
        out += ' ';
        out += name;
        out += "=\"";
        out += escape_xml_text(value);
        out += '"';
      }
      out += "/>\n";
    }
  }
  out += format.tail;
  return out;
}

}  // namespace vestrano::io
