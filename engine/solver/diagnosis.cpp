// Necessary-condition checks and failure explanations for the stand-in
// solver, written the way the interface shows them: a summary and a list of
// conflicts, each with suggestions that open the page where it can be fixed.
#include "engine/solver/diagnosis.h"

#include <algorithm>
#include <map>
#include <set>

namespace vestrano::engine::search {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// Cuts blanks from both ends. A text of nothing but blanks comes back empty, which the phrase
// functions below take as "no name".
std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  size_t a = s.find_first_not_of(ws);
  if (a == std::string::npos) return {};
  size_t b = s.find_last_not_of(ws);
  return s.substr(a, b - a + 1);
}

// ASCII lower-casing is enough for the tests on articles and words below.
std::string lower_ascii(std::string s) {
  // Bytes outside A to Z pass unchanged, so the result is as long as the input. group_phrase and
  // room_phrase rely on this: they test the lowered copy and then cut the name itself at the same
  // offset.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// `resource` has to go along with the id, because teachers, groups and rooms are separate lists
// and the same id may occur in more than one of them.
json::Value open_availability(const std::string& id, const char* resource) {
  return json::Value::object({{"type", "open_availability"}, {"id", id}, {"resource", resource}});
}

// An empty `entity` leaves "entityId" out altogether instead of sending an empty string.
json::Value open_tab(const char* tab, const std::string& entity) {
  json::Value v = json::Value::object({{"type", "open_tab"}, {"tab", tab}});
  if (!entity.empty()) v["entityId"] = entity;
  return v;
}

// 't' and 'g' select teachers and groups; every other letter ends at the rooms. `ix` counts within
// that kind's own list and is not checked, so explain_failure takes the offset off its resource
// numbers before calling.
Suggestion availability_of(const Problem& p, char kind, int ix) {
  if (kind == 't')
    return {"Revisar la disponibilidad de " + p.teachers[ix].name, open_availability(p.teachers[ix].id, "teacher")};
  if (kind == 'g')
    return {"Revisar la disponibilidad de " + p.groups[ix].name, open_availability(p.groups[ix].id, "group")};
  return {"Revisar la disponibilidad de " + p.rooms[ix].name, open_availability(p.rooms[ix].id, "room")};
}

Suggestion activities_tab(const std::string& entity = {}) {
  return {"Revisar las sesiones", open_tab("activities", entity)};
}

// Daily maxima are the fall-through case, so a new rule kind needs its own line here or it will be
// worded as a maximum.
std::string rule_text(const Rule& r) {
  if (r.kind == Rule::Kind::AvoidFirst) return "evitar la 1ª hora";
  if (r.kind == Rule::Kind::AvoidLast) return "evitar la última hora";
  return "máximo " + num(r.max_per_day) + " sesiones por día";
}

// Hard rules of an entity that forbid a cell, as text; empty when none.
std::string edge_blocker(const std::vector<Rule>& rules, bool first, bool last) {
  // Soft rules do not forbid a cell and are skipped. Daily maxima depend on the whole day, not on
  // one cell, so they are left to the capacity count in check_necessary. In a day of one period
  // the cell is both first and last, and the earlier matching rule gives the text.
  for (const Rule& r : rules) {
    if (!r.hard) continue;
    if ((r.kind == Rule::Kind::AvoidFirst && first) || (r.kind == Rule::Kind::AvoidLast && last))
      return rule_text(r);
  }
  return {};
}

}  // namespace

std::string teacher_phrase(const Problem& p, int t) {
  const std::string name = trim(p.teachers[t].name);
  // The name is trimmed first, so a blank one gives "El profesor" without a trailing space.
  return name.empty() ? "El profesor" : "El profesor " + name;
}

std::string group_phrase(const Problem& p, int g) {
  const std::string name = trim(p.groups[g].name);
  if (name.empty()) return "El grupo";
  const std::string low = lower_ascii(name);
  // A name that already starts with the word does not get it twice: "Grupo 1A" and "1A" both give
  // "El grupo 1A". The blank in the test keeps longer words out, so "Grupos mixtos" becomes "El
  // grupo Grupos mixtos".
  if (low == "grupo" || low.rfind("grupo ", 0) == 0) return "El " + low.substr(0, 5) + name.substr(5);
  return "El grupo " + name;
}

std::string room_phrase(const Problem& p, int r) {
  const std::string name = trim(p.rooms[r].name);
  if (name.empty()) return "El aula";
  const std::string low = lower_ascii(name);
  // Here the name brings the noun, and the next line handles one that brings the article too:
  // "Aula 3" and "el aula 3" both become "El aula 3".
  if (low == "aula" || low.rfind("aula ", 0) == 0) return "El aula" + name.substr(4);
  if (low.rfind("el aula", 0) == 0) return "El" + name.substr(2);
  return "El aula " + name;
}

// Joins a day part and a period part, each with a neutral wording when its label is blank, so the
// result can be put in a sentence as it stands.
std::string slot_phrase(const Problem& p, int cell) {
  const Day& day = p.days[p.cell_day[cell]];
  std::string day_part;
  // The id stands in for a day without a label. The choice is made before trimming, so a label of
  // blanks gives "ese día" and not the id.
  const std::string dl = trim(day.label.empty() ? day.id : day.label);
  if (dl.empty()) {
    day_part = "ese día";
  } else {
    std::string d = dl;
    if (d[0] >= 'A' && d[0] <= 'Z') d[0] = static_cast<char>(d[0] - 'A' + 'a');
    // The first letter is lowered above because the phrase mostly stands inside a sentence.
    // "Lunes" becomes "el lunes", while "La tarde" has its article already and becomes "la tarde".
    day_part = (d.size() >= 3 && (d.rfind("el ", 0) == 0 || d.rfind("la ", 0) == 0)) ? d : "el " + d;
  }
  const std::string pl = trim(p.cell_period_label[cell]);
  std::string period_part;
  if (pl.empty()) {
    period_part = "en ese hueco";
  } else if (lower_ascii(pl).find("hora") != std::string::npos) {
    // "1ª hora" becomes "a 1ª hora"; a label that starts with an "a", such as "A última hora", is
    // used unchanged.
    period_part = (pl[0] == 'a' || pl[0] == 'A') ? pl : "a " + pl;
  } else if (pl.size() >= 2 && (pl.compare(pl.size() - 2, 2, "\xC2\xAA") == 0 ||
                                pl.compare(pl.size() - 2, 2, "\xC2\xBA") == 0)) {
    // In UTF-8 the signs ª and º take two bytes each, so the test compares the last two bytes of
    // the label: "1ª" becomes "a 1ª hora". Other labels, such as "08:00-09:00", go to the wording
    // below.
    period_part = "a " + pl + " hora";
  } else {
    period_part = "en la franja " + pl;
  }
  return day_part + " " + period_part;
}

// The conflicts and their suggestions keep the order of the vectors, so whoever builds the list
// decides what is shown first.
json::Value diagnosis_json(const std::string& summary, const std::vector<Conflict>& conflicts) {
  json::Value list = json::Value::array();
  for (const Conflict& c : conflicts) {
    json::Value sugs = json::Value::array();
    for (const Suggestion& s : c.suggestions) {
      json::Value item = json::Value::object({{"label", s.label}});
      // A suggestion without a target has no "action" key at all, not one set to null.
      if (!s.action.is_null()) item["action"] = s.action;
      sugs.push_back(std::move(item));
    }
    list.push_back(json::Value::object({{"message", c.message}, {"suggestions", std::move(sugs)}}));
  }
  return json::Value::object({{"conflicts", std::move(list)}, {"summary", summary}});
}

// Tries the starts from which the unit would cover `cell` and returns the first obstacle met. It
// does not decide whether the cell is closed: with several starts, one may be blocked while
// another is open. Call it for a cell already known to be refused.
std::string cell_blocker(const Problem& p, const Instance& in, int u, int cell) {
  const Unit& un = in.units[u];
  const Activity& act = p.activities[un.activity];
  const int d = p.cell_day[cell];
  const int size = p.days[d].size;
  const std::string where = slot_phrase(p, cell);
  // Answered before the loop, since a block longer than the day fits at no start and the loop
  // would skip them all without a reason.
  if (un.len > size) return "Los bloques de " + num(un.len) + " sesiones no caben en ese día.";
  // A block of 3 can cover the cell of rank 4 from ranks 2, 3 or 4. The maximum keeps the first
  // start from slipping into the day before, whose cells come just ahead in the numbering.
  for (int s = std::max(p.days[d].first_cell, cell - un.len + 1); s <= cell; ++s) {
    // The block must end within the day: with 6 cells and length 3, a start at rank 4 would need
    // rank 6 and is skipped.
    if (p.cell_rank[s] + un.len > size) continue;
    for (int j = 0; j < un.len; ++j) {
      const int c = s + j;
      const int rank = p.cell_rank[c];
      const bool first = rank == 0, last = rank == size - 1;
      const std::string cw = slot_phrase(p, c);
      if (act.unavailable[c]) return "Esta sesión no puede ir " + cw + ".";
      if (un.group >= 0) {
        const Entity& g = p.groups[un.group];
        if (g.unavailable[c]) return group_phrase(p, un.group) + " no está disponible " + cw + ".";
        std::string r = edge_blocker(g.rules, first, last);
        if (!r.empty()) return group_phrase(p, un.group) + " tiene la regla obligatoria de " + r + ".";
      }
      // The teachers are listed per session of the block, as a support may attend one session and
      // not the next. Hence index j and not one list for the unit.
      for (int t : un.teachers[j]) {
        const Entity& te = p.teachers[t];
        if (te.unavailable[c]) return teacher_phrase(p, t) + " no está disponible " + cw + ".";
        std::string r = edge_blocker(te.rules, first, last);
        if (!r.empty()) return teacher_phrase(p, t) + " tiene la regla obligatoria de " + r + ".";
      }
      std::string r = edge_blocker(act.rules, first, last);
      if (!r.empty()) return "La actividad tiene la regla obligatoria de " + r + ".";
      if ((first || last) && p.prefs.avoid_first_last == kHard)
        return "Las preferencias prohíben la primera y la última hora del día.";
    }
  }
  // Reached when no mark, rule or preference above gave a reason, so a room is the cause left to
  // name. A single candidate is named; with several, the text stays general.
  if (un.needs_room && un.rooms.empty()) return "Ninguna aula ofrece las características requeridas.";
  if (un.needs_room) {
    const int r = un.rooms.size() == 1 ? un.rooms[0] : -1;
    if (r >= 0) return room_phrase(p, r) + " no está disponible " + where + ".";
    return "Ninguna aula adecuada está disponible " + where + ".";
  }
  // Empty means no reason was found; check_necessary then ends its sentence without one.
  return {};
}

// The checks add to one list in this order: grid, weekly loads, locks and units without a start,
// daily maxima of activities, locks against each other. They are necessary conditions, so an empty
// list does not prove that a timetable exists.
std::vector<Conflict> check_necessary(const Problem& p, const Instance& in) {
  std::vector<Conflict> out;
  const int nc = in.ncells;
  const int nu = static_cast<int>(in.units.size());
  // Returns at once, because without cells nearly every later check would fail for this same cause
  // and bury it.
  if (nu > 0 && nc == 0) {
    out.push_back({"La rejilla semanal no tiene ninguna franja lectiva en la que colocar las sesiones.",
                   {{"Revisar la distribución de la semana", open_tab("grid", {})}}});
    return out;
  }

  // Weekly loads against the cells where each resource may teach.
  std::vector<int64_t> tload(p.teachers.size(), 0), gload(p.groups.size(), 0), rload(p.rooms.size(), 0);
  for (const Unit& un : in.units) {
    // build_units puts supports into the same per-session lists as the main teacher, so this load
    // includes them.
    for (const auto& ts : un.teachers)
      for (int t : ts) ++tload[t];
    if (un.group >= 0) gload[un.group] += un.len;
    // A room is charged when it is the unit's one candidate. With several candidates no single
    // room has to take the load.
    if (un.rooms.size() == 1 && un.rooms[0] >= 0) rload[un.rooms[0]] += un.len;
  }
  // Returns the sessions an entity can hold in a week and sets free_cells on the way. The result
  // is not above free_cells, as each day adds at most its free cells.
  auto capacity = [&](const Entity& e, int64_t& free_cells) {
    // Free cells, and how many of them the entity's hard daily maxima allow.
    free_cells = 0;
    int64_t cap = 0;
    int max_day = -1;
    // With several hard maxima the tightest one holds; -1 stands for none.
    for (const Rule& r : e.rules)
      if (r.hard && r.kind == Rule::Kind::MaxPerDay) max_day = max_day < 0 ? r.max_per_day : std::min(max_day, r.max_per_day);
    for (const Day& d : p.days) {
      int64_t f = 0;
      for (int k = 0; k < d.size; ++k) {
        // A cell counts when no hard mark, rule or obligatory preference
        // keeps this entity out of it.
        const bool first = k == 0, last = k == d.size - 1;
        if (e.unavailable[d.first_cell + k]) continue;
        if ((first || last) && p.prefs.avoid_first_last == kHard) continue;
        if (!edge_blocker(e.rules, first, last).empty()) continue;
        ++f;
      }
      free_cells += f;
      // Capped day by day, since room left on one day cannot serve another. Free cells of 6, 6, 4,
      // 0 and 6 with a maximum of 5 give 5 + 5 + 4 + 0 + 5 = 19, though 22 cells are free.
      cap += max_day >= 0 ? std::min<int64_t>(f, std::max(0, max_day)) : f;
    }
    return cap;
  };
  auto load_conflict = [&](const std::string& who, int64_t load, int64_t free_cells, int64_t cap, Suggestion s) {
    std::string msg;
    // Chooses which limit to blame. With 22 free cells and a capacity of 19, a load of 23 is put
    // down to the free cells and a load of 20 to the daily maximum.
    if (load > free_cells)
      msg = who + " tiene " + num(load) + " sesiones semanales pero solo " + num(free_cells) +
            " franjas en las que puede tener clase.";
    else
      msg = who + " tiene " + num(load) + " sesiones semanales y su máximo diario obligatorio solo deja sitio para " +
            num(cap) + ".";
    out.push_back({msg, {std::move(s), activities_tab()}});
  };
  for (size_t t = 0; t < p.teachers.size(); ++t) {
    int64_t free_cells = 0;
    const int64_t cap = capacity(p.teachers[t], free_cells);
    // Testing against the capacity covers both limits, as it does not exceed the free cells.
    if (tload[t] > cap)
      load_conflict(teacher_phrase(p, static_cast<int>(t)) + " (apoyos incluidos)", tload[t], free_cells, cap,
                    availability_of(p, 't', static_cast<int>(t)));
  }
  for (size_t g = 0; g < p.groups.size(); ++g) {
    int64_t free_cells = 0;
    const int64_t cap = capacity(p.groups[g], free_cells);
    if (gload[g] > cap)
      load_conflict(group_phrase(p, static_cast<int>(g)), gload[g], free_cells, cap,
                    availability_of(p, 'g', static_cast<int>(g)));
  }
  for (size_t r = 0; r < p.rooms.size(); ++r) {
    int64_t free_cells = 0;
    const int64_t cap = capacity(p.rooms[r], free_cells);
    if (rload[r] > cap)
      load_conflict(room_phrase(p, static_cast<int>(r)) + " (sesiones con aula fija)", rload[r], free_cells, cap,
                    availability_of(p, 'r', static_cast<int>(r)));
  }

  // Units with nowhere to go, and hard daily maxima of activities.
  std::set<int> reported;
  for (int u = 0; u < nu; ++u) {
    const Unit& un = in.units[u];
    const int a = un.activity;
    const std::string label = "«" + p.activity_label(a) + "»";
    const std::string& act_id = p.activities[a].id;
    if (un.fixed_start >= 0) {
      // A negative cost is taken as a broken hard condition. The fixed room is tested apart, for
      // each cell the block covers.
      const int64_t c = placement_cost(in, u, un.fixed_start, nullptr);
      bool room_ok = true;
      int r = un.fixed_room >= 0 ? un.fixed_room : -1;
      if (r >= 0)
        for (int j = 0; j < un.len; ++j) room_ok = room_ok && in.room_ok[r * nc + un.fixed_start + j] != 0;
      if (c < 0 || !room_ok) {
        std::string why = cell_blocker(p, in, u, un.fixed_start);
        // When the fixed room is closed, that is the reason given, even if cell_blocker found
        // another.
        if (!room_ok && r >= 0) why = room_phrase(p, r) + " no está disponible " + slot_phrase(p, un.fixed_start) + ".";
        out.push_back({"La sesión bloqueada de " + label + " " + slot_phrase(p, un.fixed_start) +
                           " incumple una restricción obligatoria" + (why.empty() ? "." : ": " + why),
                       {activities_tab(act_id)}});
      }
      // A locked unit has its place already, so the search for open starts below does not concern
      // it.
      continue;
    }
    // The blocks of one activity tend to fail together, so the set lets through one conflict per
    // activity. The check of daily maxima below skips the activities entered here.
    if (!in.starts[u].empty() || reported.count(a) > 0) continue;
    reported.insert(a);
    int longest = 0;
    for (const Day& d : p.days) longest = std::max(longest, d.size);
    std::string msg;
    std::vector<Suggestion> sugs;
    // The causes go from the definite to the general: no room with the features, then a block
    // longer than the longest day. The last branch can name no single culprit and therefore points
    // to teacher, group and activity.
    if (un.needs_room && un.rooms.empty()) {
      std::string feats;
      for (const std::string& f : p.activities[a].required) feats += (feats.empty() ? "" : ", ") + f;
      msg = "Ninguna aula ofrece las características requeridas (" + feats + ") por " + label + ".";
      sugs = {{"Revisar las aulas", open_tab("rooms", {})}, activities_tab(act_id)};
    } else if (un.len > longest) {
      msg = "Los bloques de " + num(un.len) + " sesiones de " + label + " no caben en ningún día de la semana.";
      sugs = {activities_tab(act_id)};
    } else {
      msg = label + " no tiene ninguna franja en la que su profesorado, su grupo y un aula adecuada estén disponibles a la vez.";
      const Activity& act = p.activities[a];
      if (act.teacher >= 0) sugs.push_back(availability_of(p, 't', act.teacher));
      if (act.group >= 0) sugs.push_back(availability_of(p, 'g', act.group));
      sugs.push_back(activities_tab(act_id));
    }
    out.push_back({msg, std::move(sugs)});
  }
  for (size_t a = 0; a < p.activities.size(); ++a) {
    const Activity& act = p.activities[a];
    for (const Rule& r : in.act_rules[a]) {
      if (!r.hard || reported.count(static_cast<int>(a)) > 0) continue;
      // A maximum of 1 over 5 days leaves room for 5 sessions, so 6 hours are reported. A negative
      // maximum counts as 0.
      const int64_t cap = static_cast<int64_t>(std::max(0, r.max_per_day)) * p.ndays();
      if (act.hours > cap || (act.block > r.max_per_day && act.hours > 0)) {
        reported.insert(static_cast<int>(a));
        out.push_back({"«" + p.activity_label(static_cast<int>(a)) + "» tiene " + num(act.hours) +
                           " sesiones en bloques de " + num(act.block) + " y una regla obligatoria de máximo " +
                           num(r.max_per_day) + " sesiones por día que no lo permite.",
                       {activities_tab(act.id)}});
      }
    }
  }

  // Locked sessions that meet each other on a teacher, a group or a room.
  std::map<std::pair<int, int>, int> seen;  // (resource, cell) -> count
  std::set<std::string> said;
  for (int u = 0; u < nu; ++u) {
    const Unit& un = in.units[u];
    if (un.fixed_start < 0) continue;
    for (int j = 0; j < un.len; ++j) {
      const int c = un.fixed_start + j;
      std::vector<std::pair<int, std::string>> res;
      // The resource numbers come from the instance, which counts teachers, groups and rooms in
      // one range, so one map can hold all three without mixing them up.
      for (int t : un.teachers[j]) res.emplace_back(in.teacher_res(t), teacher_phrase(p, t));
      if (un.group >= 0) res.emplace_back(in.group_res(un.group), group_phrase(p, un.group));
      if (un.fixed_room >= 0) res.emplace_back(in.room_res(un.fixed_room), room_phrase(p, un.fixed_room));
      for (auto& [r, who] : res) {
        // Equal to 2, not at least 2: a third lock on the same cell does not repeat the message.
        // The set `said` also drops equal texts, which two resources of the same name would
        // produce.
        if (++seen[{r, c}] == 2) {
          std::string msg = who + " tiene dos sesiones bloqueadas " + slot_phrase(p, c) + ".";
          if (said.insert(msg).second) out.push_back({msg, {activities_tab()}});
        }
      }
    }
  }
  return out;
}

// `start` and `room` run parallel to in.units; a negative entry means not placed, or no room.
std::vector<Conflict> explain_failure(const Problem& p, const Instance& in, const std::vector<int>& start,
                                      const std::vector<int>& room) {
  std::vector<Conflict> out;
  const int nc = in.ncells;
  // One row per resource and one column per cell, counting the sessions placed there.
  std::vector<int> occ(static_cast<size_t>(in.nres * nc), 0);
  for (size_t u = 0; u < in.units.size(); ++u) {
    const Unit& un = in.units[u];
    const int s = start[u];
    if (s < 0) continue;
    for (int j = 0; j < un.len; ++j) {
      for (int t : un.teachers[j]) ++occ[in.teacher_res(t) * nc + s + j];
      if (un.group >= 0) ++occ[in.group_res(un.group) * nc + s + j];
      if (room[u] >= 0) ++occ[in.room_res(room[u]) * nc + s + j];
    }
  }
  struct Item {
    int res;
    int clashes;
  };
  std::vector<Item> items;
  for (int r = 0; r < in.nres; ++r) {
    int clashes = 0;
    // The first session in a cell is rightful and each further one is a clash: three at once count
    // 2.
    for (int c = 0; c < nc; ++c) clashes += std::max(0, occ[r * nc + c] - 1);
    if (clashes > 0) items.push_back({r, clashes});
  }
  // Worst first. The sort is stable, so equal counts keep the resource order of teachers, groups,
  // rooms, and the same attempt gives the same text.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.clashes > b.clashes; });
  // At most six resources are listed, to keep the account readable.
  for (size_t i = 0; i < items.size() && i < 6; ++i) {
    const int r = items[i].res;
    std::string who;
    Suggestion s;
    // Undoes the common numbering. With 10 teachers and 4 groups, resource 12 is group 2 and
    // resource 15 is room 1.
    if (r < in.nteachers) {
      who = teacher_phrase(p, r);
      s = availability_of(p, 't', r);
    } else if (r < in.nteachers + in.ngroups) {
      who = group_phrase(p, r - in.nteachers);
      s = availability_of(p, 'g', r - in.nteachers);
    } else {
      who = room_phrase(p, r - in.nteachers - in.ngroups);
      s = availability_of(p, 'r', r - in.nteachers - in.ngroups);
    }
    out.push_back({who + " sigue con " + num(items[i].clashes) +
                       " sesiones coincidentes en el mejor horario encontrado.",
                   {std::move(s), activities_tab()}});
  }
  // Obligatory preferences make the search much harder; say which are on.
  const Preferences& pr = p.prefs;
  std::vector<std::string> hard;
  if (pr.avoid_gaps == kHard) hard.push_back("Evitar huecos");
  if (pr.compact_teachers == kHard) hard.push_back("Compactar profesores");
  if (pr.spread_subjects == kHard) hard.push_back("Repartir asignaturas");
  if (pr.avoid_first_last == kHard) hard.push_back("Evitar 1ª/última hora");
  if (pr.daily_balance == kHard) hard.push_back("Equilibrar carga diaria");
  if (pr.room_changes == kHard) hard.push_back("Reducir cambios de aula");
  if (pr.support_spread == kHard) hard.push_back("Espaciar apoyos");
  if (!hard.empty()) {
    std::string list;
    for (const std::string& h : hard) list += (list.empty() ? "" : ", ") + h;
    out.push_back({"Hay preferencias marcadas como obligatorias: " + list + ".",
                   {{"Pasarlas a preferentes", open_tab("prefs", {})}}});
  }
  // Added in every case, so the list is not empty even when no resource clashes.
  out.push_back({"El tiempo de búsqueda se agotó antes de encontrar un horario válido.",
                 {{"Subir el nivel de calidad o el tiempo (Preferencias)", open_tab("prefs", {})}}});
  return out;
}

}  // namespace vestrano::engine::search
