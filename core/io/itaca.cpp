// Reading and writing ITACA timetable files. Every id made from the file is
// "itaca:" + the file's code (an empty code gives the empty id), so imported
// rows never collide with others and an export gives the codes back.
#include "core/io/itaca.h"

#include <unordered_map>

#include "core/io/clock_times.h"
#include "core/io/platform_text.h"

namespace vestrano::io {

namespace {

// Turns an ITACA tree into records and the active timetable back into ITACA lines. read_tramo
// serves both itaca_time_problem and parse_itaca_xml, so the check judges the same ids, positions
// and times that are later stored. The check has to run before the parse result is saved, because
// the parser itself refuses nothing. Within the parser, materias are read before tareas, since a
// tarea takes its room features from its materia. Writing only describes the line format and
// leaves the work to write_session_export.
constexpr std::string_view kPrefix = "itaca:";

std::string prefixed(std::string_view code) { return code.empty() ? std::string() : std::string(kPrefix) + std::string(code); }

// codigo, else cod (each even when empty), else the trimmed text.
std::string code_of(const XmlElement& e) {
  // An empty codigo ends the search, so the callers skip that element even when its cod or text
  // holds a code.
  if (const std::string* v = e.attribute("codigo")) return *v;
  if (const std::string* v = e.attribute("cod")) return *v;
  return std::string(trim_unicode_space(e.text));
}

std::string name_or(const XmlElement& e, const std::string& fallback) {
  // The fallback stands in for an absent nombre only; a nombre that is present but empty gives an
  // empty name.
  const std::string* v = e.attribute("nombre");
  return v ? *v : fallback;
}

std::optional<std::string> optional_attribute(const XmlElement& e, const std::string& key) {
  const std::string* v = e.attribute(key);
  if (!v) return std::nullopt;
  return *v;
}

// Compares without regard to ASCII case but with no trimming, so "recreo" is a break and " R" is
// not. For other types read_tramo leaves the kind unset.
bool is_break(const std::string& tipo) {
  std::string upper = tipo;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper == "R" || upper == "RECREO" || upper == "PAUSA";
}

// "4ª" for position 3; computed wide so the largest position cannot overflow.
std::string ordinal_label(int64_t position) {
  __int128 n = static_cast<__int128>(position) + 1;
  bool negative = n < 0;
  unsigned __int128 u = negative ? static_cast<unsigned __int128>(-n) : static_cast<unsigned __int128>(n);
  std::string digits;
  // The loop runs at least once so that zero still gets a digit: position -1 gives "0ª". The sign
  // is kept apart, so position -5 gives "-4ª".
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u != 0);
  return (negative ? "-" : "") + digits + "\u00AA";
}

// Reads one tramo, with index as its zero-based place in the file. Both callers must number the
// tramos alike, because the index can end up in the id, the position and the label.
TemplateSlot read_tramo(const XmlElement& e, int64_t index) {
  TemplateSlot slot;
  if (const std::string* id = e.attribute("id")) slot.id = prefixed(*id);
  else if (const std::string* code = e.attribute("codigo")) slot.id = prefixed(*code);
  else slot.id = std::string(kPrefix) + std::to_string(index + 1);
  slot.position = index;
  if (const std::string* orden = e.attribute("orden")) slot.position = parse_i64(*orden).value_or(index);
  // A clock text that is no time of day, such as "25:00", still gives minutes here;
  // itaca_time_problem looks at the raw text to refuse it. An unreadable text leaves the time
  // unset.
  if (const std::string* start = e.attribute("horainicio")) slot.start_min = parse_hhmm_minutes(*start);
  if (const std::string* end = e.attribute("horafin")) slot.end_min = parse_hhmm_minutes(*end);
  if (const std::string* tipo = e.attribute("tipo"); tipo && is_break(*tipo)) slot.kind = PeriodKind::Break;
  // This follows the orden step because the label is made from the final position: the third
  // tramo, with neither orden nor nombre, has position 2 and becomes "3ª".
  slot.label = name_or(e, ordinal_label(slot.position));
  return slot;
}

}  // namespace

// Goes through the tramos in file order and reports the first one with a bad time, then looks for
// overlaps among those that would be stored. Messages count tramos from 1, while the indexes here
// start at 0.
std::optional<std::string> itaca_time_problem(const XmlElement& root) {
  std::vector<const XmlElement*> tramos = find_descendants(root, "tramo");
  std::vector<TemplateSlot> slots;
  for (size_t i = 0; i < tramos.size(); ++i) slots.push_back(read_tramo(*tramos[i], static_cast<int64_t>(i)));
  for (size_t i = 0; i < tramos.size(); ++i) {
    const std::string where = "tramo #" + std::to_string(i + 1) + " (" + slots[i].label + "): ";
    const std::string* start = tramos[i]->attribute("horainicio");
    const std::string* end = tramos[i]->attribute("horafin");
    for (const auto& [text, word] : {std::pair{start, "horainicio"}, std::pair{end, "horafin"}}) {
      if (text && is_impossible_clock_time(*text)) {
        return where + word + " '" + *text + "' no es una hora del día (00:00 a 24:00)";
      }
    }
    // Equal times are refused as well, and so is a tramo that crosses midnight: 23:00 to 00:30 is
    // 1380 to 30. Both pointers can be dereferenced here, since read_tramo sets minutes only from
    // attributes that are present.
    if (slots[i].start_min && slots[i].end_min && *slots[i].end_min <= *slots[i].start_min) {
      return where + "horafin '" + *end + "' no es posterior a horainicio '" + *start + "'";
    }
  }
  // A later tramo with the id of an earlier one overwrites its row.
  std::unordered_map<std::string, size_t> last_of;
  // With the ids A, B, A the map ends with A at 2, so tramo 0 is left out below and cannot be
  // reported as overlapping the one that replaces it.
  for (size_t i = 0; i < slots.size(); ++i) last_of[slots[i].id] = i;
  std::vector<size_t> stored;
  std::vector<TimedPeriod> times;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (last_of[slots[i].id] != i) continue;
    // stored and times grow together: times[k] belongs to slots[stored[k]]. That is how describe
    // gets from an index of first_overlap back to the tramo.
    stored.push_back(i);
    times.push_back({slots[i].start_min, slots[i].end_min});
  }
  auto pair = first_overlap(times);
  if (!pair) return std::nullopt;
  // The times can be dereferenced because first_overlap pairs only periods that have both.
  auto describe = [&](size_t k) {
    const TemplateSlot& s = slots[stored[k]];
    return "#" + std::to_string(stored[k] + 1) + " (" + s.label + ", " + clock_text(*s.start_min) + "\u2013" +
           clock_text(*s.end_min) + ")";
  };
  return "tramos " + describe(pair->first) + " y " + describe(pair->second) + " se solapan en todos los días";
}

ImportedProblem parse_itaca_xml(const XmlElement& root) {
  ImportedProblem problem;
  problem.grid_mode = "uniform";
  auto centros = find_descendants(root, "centro");
  if (!centros.empty()) problem.center_name = optional_attribute(*centros.front(), "nombre");

  static constexpr std::pair<std::string_view, std::string_view> kDays[] = {
      {"L", "Lunes"}, {"M", "Martes"}, {"X", "Miércoles"}, {"J", "Jueves"}, {"V", "Viernes"}};
  // The days do not come from the file. Each takes its letter as its code, so Monday is "itaca:L"
  // at position 0 and Friday "itaca:V" at position 4.
  for (size_t i = 0; i < std::size(kDays); ++i) {
    problem.days.push_back(Day{std::string(kPrefix) + std::string(kDays[i].first), std::string(kDays[i].first),
                               std::string(kDays[i].second), static_cast<int64_t>(i), true});
  }

  int64_t index = 0;
  for (const XmlElement* e : find_descendants(root, "tramo")) problem.template_slots.push_back(read_tramo(*e, index++));

  for (const XmlElement* e : find_descendants(root, "profesor")) {
    std::string code = code_of(*e);
    // A profesor without a code leaves a warning; grupo, aula and materia elements without one are
    // skipped silently.
    if (code.empty()) {
      problem.warnings.push_back("profesor sin código, ignorado");
      continue;
    }
    problem.teachers.push_back(
        Teacher{prefixed(code), name_or(*e, code), std::nullopt, optional_attribute(*e, "departamento"), std::nullopt});
  }
  for (const XmlElement* e : find_descendants(root, "grupo")) {
    std::string code = code_of(*e);
    if (!code.empty()) problem.groups.push_back(Group{prefixed(code), name_or(*e, code), std::nullopt, std::nullopt});
  }
  for (const XmlElement* e : find_descendants(root, "aula")) {
    std::string code = code_of(*e);
    if (code.empty()) continue;
    const std::string* features = e->attribute("caracteristica");
    problem.rooms.push_back(Room{prefixed(code), name_or(*e, code), features ? split_features(*features) : std::vector<std::string>{},
                                 std::nullopt, std::nullopt});
  }
  std::unordered_map<std::string, std::vector<std::string>> subject_features;
  for (const XmlElement* e : find_descendants(root, "materia")) {
    std::string code = code_of(*e);
    if (code.empty()) continue;
    const std::string* features = e->attribute("caracteristicarequerida");
    Subject subject{prefixed(code), name_or(*e, code),
                    features ? split_features(*features) : std::vector<std::string>{}, std::nullopt};
    // The features are copied before the subject is moved into the list. If two materias share a
    // code, the later one's features apply.
    subject_features[subject.id] = subject.features;
    problem.subjects.push_back(std::move(subject));
  }

  int64_t k = 0;
  for (const XmlElement* e : find_descendants(root, "tarea")) {
    // The number advances before the group check, so skipped tareas keep their place: if the first
    // has no grupo, the warning says #1 and the next activity is "itaca:TAREA1".
    int64_t position = k++;
    const std::string* grupo = e->attribute("grupo");
    if (!grupo || grupo->empty()) {
      problem.warnings.push_back("tarea #" + std::to_string(position + 1) + " sin grupo, ignorada");
      continue;
    }
    Activity a;
    a.id = std::string(kPrefix) + "TAREA" + std::to_string(position);
    a.group_id = prefixed(*grupo);
    // References are prefixed just as the entity ids are, which makes them match. They are not
    // looked up in the file's lists.
    if (const std::string* materia = e->attribute("materia")) a.subject_id = prefixed(*materia);
    if (const std::string* profesor = e->attribute("profesor")) a.teacher_id = prefixed(*profesor);
    int64_t hours = 1;
    if (const std::string* horas = e->attribute("horas")) hours = parse_i64(*horas).value_or(1);
    // An activity gets at least one hour a week: a missing, unreadable, zero or negative horas
    // gives 1.
    a.hours_per_week = hours < 1 ? 1 : hours;
    a.block_size = 1;
    if (a.subject_id) {
      // The activity requires the room features of its materia; a materia the file does not list
      // adds none.
      auto it = subject_features.find(*a.subject_id);
      if (it != subject_features.end()) a.room_required = it->second;
    }
    problem.activities.push_back(std::move(a));
  }
  problem.platform = Platform::Itaca;
  return problem;
}

std::string write_itaca_xml(const ExportSetup& setup) {
  // The true flag gives codes only to entities with the ITACA prefix. A session whose group was
  // made in the program is left out, while such a subject, teacher or room leaves its attribute
  // empty.
  static const SessionExportFormat kFormat{
      kPrefix,
      true,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ITACA_HORARIOS version=\"3.0\">\n  <HORARIO>\n",
      "  </HORARIO>\n</ITACA_HORARIOS>\n",
      "SESION",
      {{{"grupo", SessionField::Group},
        {"materia", SessionField::Subject},
        {"profesor", SessionField::Teacher},
        {"dia", SessionField::Day},
        {"tramo", SessionField::Slot},
        {"aula", SessionField::Room}}}};
  return write_session_export(setup, kFormat);
}

}  // namespace vestrano::io
