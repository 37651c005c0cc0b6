// Reading and writing Untis XML. Ids made from the file are "untis:" + the
// file's id; the writer strips the prefix again and writes entities made in
// the program under their own ids.
#include "core/io/untis.h"

#include <initializer_list>

#include "core/io/platform_text.h"

namespace vestrano::io {

namespace {

// Reads the teachers, classes, rooms, subjects and lessons of an Untis tree and describes the
// lines that write the timetable back. Each list is found by its element name and its children are
// taken as entries. entity_basics and first_reference put the same prefix before raw ids, and that
// is what links a lesson to its class, teacher and subject. No days or template slots are read, so
// an import adds none.
constexpr std::string_view kPrefix = "untis:";

// The first of the attributes that is present and not empty.
const std::string* first_non_empty(const XmlElement& e, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const std::string* v = e.attribute(key);
    if (v && !v->empty()) return v;
  }
  return nullptr;
}

// The entries of the first list element of that name: its children,
// whatever they are called.
const std::vector<XmlElement>* list_entries(const XmlElement& root, std::string_view list) {
  auto found = find_descendants(root, list);
  if (found.empty()) return nullptr;
  // The pointer leads into the tree under root, not into the local result, so it stays valid as
  // long as the tree does.
  return &found.front()->children;
}

struct EntityBasics {
  std::string id;
  std::string name;
};

// Raw id from the id attributes, else the trimmed text; empty means skip.
std::optional<EntityBasics> entity_basics(const XmlElement& e, std::initializer_list<const char*> id_keys,
                                          std::initializer_list<const char*> name_keys) {
  std::string text(trim_unicode_space(e.text));
  // The keys are tried in order and empty values passed over: id="" with name="5A" gives the id
  // "untis:5A".
  const std::string* id_attr = first_non_empty(e, id_keys);
  std::string raw_id = id_attr ? *id_attr : text;
  if (raw_id.empty()) return std::nullopt;
  const std::string* name_attr = first_non_empty(e, name_keys);
  // Without a name attribute the element's text is used, then the raw id, so an entry with nothing
  // but id="7" is named "7".
  std::string name = name_attr ? *name_attr : (!text.empty() ? text : raw_id);
  return EntityBasics{std::string(kPrefix) + raw_id, std::move(name)};
}

// The first non-empty piece of a list split at ',' and ' ', from the first
// attribute that has one.
std::optional<std::string> first_reference(const XmlElement& e, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    const std::string* v = e.attribute(key);
    if (!v) continue;
    // Skips leading separators, so ",12, 15" starts at 1, ends at 3 and gives "untis:12"; the 15
    // is dropped. A value of separators alone moves on to the next attribute.
    size_t start = v->find_first_not_of(", ");
    if (start == std::string::npos) continue;
    size_t end = v->find_first_of(", ", start);
    return std::string(kPrefix) + v->substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  return std::nullopt;
}

int64_t lesson_hours(const XmlElement& e) {
  for (const char* key : {"periods", "lessoncount", "hours", "wochenstunden"}) {
    const std::string* v = e.attribute(key);
    if (!v) continue;
    // The first readable number decides, even when it is raised to 1: periods="0" gives 1 without
    // a look at hours, while periods="x" with hours="3" gives 3.
    if (auto n = parse_i64(*v)) return *n < 1 ? 1 : *n;
  }
  return 1;
}

}  // namespace

ImportedProblem parse_untis_xml(const XmlElement& root) {
  ImportedProblem problem;
  problem.grid_mode = "uniform";
  if (auto* entries = list_entries(root, "lehrer")) {
    for (const XmlElement& e : *entries) {
      // Teachers have one more id source than the other lists: kurz, used when both id and name
      // are missing or empty.
      auto b = entity_basics(e, {"id", "name", "kurz"}, {"longname", "fullname", "name", "nachname"});
      if (b) problem.teachers.push_back(Teacher{b->id, b->name, std::nullopt, std::nullopt, std::nullopt});
    }
  }
  if (auto* entries = list_entries(root, "klassen")) {
    for (const XmlElement& e : *entries) {
      auto b = entity_basics(e, {"id", "name"}, {"longname", "fullname", "name"});
      if (b) problem.groups.push_back(Group{b->id, b->name, std::nullopt, std::nullopt});
    }
  }
  if (auto* entries = list_entries(root, "raeume")) {
    for (const XmlElement& e : *entries) {
      auto b = entity_basics(e, {"id", "name"}, {"longname", "fullname", "name"});
      if (!b) continue;
      const std::string* features = e.attribute("features");
      // The second attribute is read only when features is absent; an empty features means no
      // features.
      if (!features) features = e.attribute("attribute");
      problem.rooms.push_back(Room{b->id, b->name, features ? split_features(*features) : std::vector<std::string>{},
                                   std::nullopt, std::nullopt});
    }
  }
  if (auto* entries = list_entries(root, "faecher")) {
    for (const XmlElement& e : *entries) {
      auto b = entity_basics(e, {"id", "name"}, {"longname", "fullname", "name"});
      // Subjects get no features here, so Untis lessons ask for none in their room, unlike ITACA
      // tareas.
      if (b) problem.subjects.push_back(Subject{b->id, b->name, {}, std::nullopt});
    }
  }
  if (auto* entries = list_entries(root, "unterricht")) {
    int64_t k = 0;
    for (const XmlElement& e : *entries) {
      // Skipped lessons use up a number too: if the fifth entry has no class, the warning says #5
      // and the sixth becomes "untis:U5".
      int64_t position = k++;
      auto group = first_reference(e, {"schoolclassids", "classids", "klassen"});
      if (!group) {
        problem.warnings.push_back("lección #" + std::to_string(position + 1) + " sin clase, ignorada");
        continue;
      }
      Activity a;
      a.id = std::string(kPrefix) + "U" + std::to_string(position);
      a.group_id = std::move(group);
      // Teacher and subject may stay unset; only a missing class drops the lesson.
      a.teacher_id = first_reference(e, {"teacherids", "lehrerids"});
      a.subject_id = first_reference(e, {"subjectids", "faecherids"});
      a.hours_per_week = lesson_hours(e);
      a.block_size = 1;
      problem.activities.push_back(std::move(a));
    }
  }
  problem.platform = Platform::Untis;
  return problem;
}

std::string write_untis_xml(const ExportSetup& setup) {
  // With the flag false, groups made in the program have codes as well, so their sessions are
  // exported, which the ITACA format does not do.
  static const SessionExportFormat kFormat{
      kPrefix,
      false,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<untis>\n  <unterricht_resolved>\n",
      "  </unterricht_resolved>\n</untis>\n",
      "u",
      {{{"klasse", SessionField::Group},
        {"lehrer", SessionField::Teacher},
        {"fach", SessionField::Subject},
        {"raum", SessionField::Room},
        {"tag", SessionField::Day},
        {"stunde", SessionField::Slot}}}};
  return write_session_export(setup, kFormat);
}

}  // namespace vestrano::io
