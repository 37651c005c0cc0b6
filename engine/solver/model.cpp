// Reading a problem document into the solver's model, and cutting activities
// into units. Lenient: a document from an older or hand-written source may
// lack keys; only a document without the basic shape is refused.
#include "engine/solver/model.h"

#include <algorithm>
#include <cmath>

namespace vestrano::engine::search {

namespace {

// array_of returns a reference, so the empty result needs an object that outlives the call.
const json::Array kEmpty;

// A missing key and a value of another type both read as an empty array, so callers loop without a
// check. The reference leads into `obj`, which must stay alive while it is used.
const json::Array& array_of(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  return v != nullptr && v->is_array() ? v->as_array() : kEmpty;
}

// Gives "" for a missing key as well as for an empty string; has_string tells the two apart where
// it matters, as with ids and names.
std::string string_of(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  return v != nullptr && v->is_string() ? std::string(v->as_string()) : std::string();
}

bool has_string(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  return v != nullptr && v->is_string();
}

int64_t int_of(const json::Value& obj, std::string_view key, int64_t fallback) {
  const json::Value* v = obj.find(key);
  if (v == nullptr) return fallback;
  if (v->is_int()) return v->as_int();
  // Hand-written numbers may carry a fraction, which is cut toward zero: 2.9 reads as 2.
  if (v->is_float() && std::isfinite(v->as_float())) return static_cast<int64_t>(v->as_float());
  return fallback;
}

// Clamps outside integers into a range the search can count with.
int small(int64_t v, int lo, int hi) {
  // Clamped before the cast, because a bare cast to a 32-bit int would turn 4294967297 into 1
  // instead of `hi`.
  return static_cast<int>(std::clamp<int64_t>(v, lo, hi));
}

// {"hard":true} is obligatory, {"weight":w} soft; anything else is off.
int preference_weight(const json::Value& prefs, std::string_view key) {
  const json::Value* p = prefs.find(key);
  if (p == nullptr || !p->is_object()) return 0;
  const json::Value* hard = p->find("hard");
  // Hard goes before any weight given beside it. A weight of zero or below switches the preference
  // off.
  if (hard != nullptr && hard->is_bool() && hard->as_bool()) return kHard;
  int64_t w = int_of(*p, "weight", 0);
  return w > 0 ? small(w, 0, 1000000) : 0;
}

std::vector<Rule> read_rules(const json::Value& obj) {
  std::vector<Rule> out;
  // Rules of an unknown kind are dropped, not refused, so the others on the same list still count.
  for (const json::Value& r : array_of(obj, "rules")) {
    if (!r.is_object()) continue;
    std::string kind = string_of(r, "kind");
    Rule rule;
    if (kind == "avoid_first") rule.kind = Rule::Kind::AvoidFirst;
    else if (kind == "avoid_last") rule.kind = Rule::Kind::AvoidLast;
    else if (kind == "max_per_day") rule.kind = Rule::Kind::MaxPerDay;
    else continue;
    const json::Value* hard = r.find("hard");
    rule.hard = hard != nullptr && hard->is_bool() && hard->as_bool();
    // A rule without a maximum limits to one a day, as the evaluator reads it.
    rule.max_per_day = small(int_of(r, "max_per_day", 1), -1, 100000);
    // A rule that is present weighs at least 1, so a weight of 0 does not switch it off.
    rule.weight = std::max(1, small(int_of(r, "weight", 1), 1, 1000000));
    out.push_back(rule);
  }
  return out;
}

std::vector<std::string> strings_of(const json::Value& obj, std::string_view key) {
  std::vector<std::string> out;
  for (const json::Value& v : array_of(obj, key))
    if (v.is_string()) out.emplace_back(v.as_string());
  return out;
}

}  // namespace

// The separator keeps the pair unambiguous: without it, day "1" with period "12" and day "11" with
// period "2" would share a key. read_problem builds its keys the same way, and the two must stay
// alike. Returns -1 for a pair the grid lacks.
int Problem::cell_of(std::string_view day, std::string_view period) const {
  std::string key(day);
  key.push_back('\x1f');
  key.append(period);
  auto it = cell_index.find(key);
  return it == cell_index.end() ? -1 : it->second;
}

int Problem::day_of(std::string_view day) const {
  auto it = day_index.find(day);
  return it == day_index.end() ? -1 : it->second;
}

// Joins subject, group and teacher with a middle dot, as in "Lengua · 1A · Ana". Parts that are
// unset or have an empty name are left out, and with none left the id serves.
std::string Problem::activity_label(int a) const {
  const Activity& act = activities[static_cast<size_t>(a)];
  std::vector<std::string> parts;
  if (act.subject >= 0 && !subject_names[static_cast<size_t>(act.subject)].empty())
    parts.push_back(subject_names[static_cast<size_t>(act.subject)]);
  if (act.group >= 0 && !groups[static_cast<size_t>(act.group)].name.empty())
    parts.push_back(groups[static_cast<size_t>(act.group)].name);
  if (act.teacher >= 0 && !teachers[static_cast<size_t>(act.teacher)].name.empty())
    parts.push_back(teachers[static_cast<size_t>(act.teacher)].name);
  if (parts.empty()) return act.id;
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += " \xC2\xB7 ";
    out += parts[i];
  }
  return out;
}

// Reads the parts in the order they depend on each other: the grid fixes the cell numbers, the
// lists of resources and subjects give indexes, activities refer to those, and locks refer to
// activities and cells. `error` is set when nothing is returned; smaller faults are skipped, some
// with a warning.
std::optional<Problem> read_problem(const json::Value& doc, std::string& error) {
  if (!doc.is_object()) {
    error = "el problema no es un objeto JSON";
    return std::nullopt;
  }
  Problem p;

  // The week: enabled days in document order, their teaching periods in order.
  std::map<std::string, std::string, std::less<>> period_labels;
  const json::Value* grid = doc.find("grid");
  if (grid != nullptr && grid->is_object()) {
    for (const json::Value& per : array_of(*grid, "periods"))
      if (per.is_object() && has_string(per, "id"))
        period_labels[string_of(per, "id")] = string_of(per, "label");
    for (const json::Value& d : array_of(*grid, "days")) {
      if (!d.is_object() || !has_string(d, "id")) continue;
      Day day;
      day.id = string_of(d, "id");
      // The first day with an id wins. A second one would break the rule that the cells of a day
      // are consecutive.
      if (p.day_index.count(day.id) > 0) {
        p.warnings.push_back("día repetido en la rejilla: " + day.id);
        continue;
      }
      day.label = string_of(d, "label");
      // Taken before the day's periods are added, so that cell first_cell + k is the day's period
      // of rank k.
      day.first_cell = p.cells();
      const int di = p.ndays();
      for (const std::string& per : strings_of(d, "periods")) {
        std::string key = day.id + '\x1f' + per;
        if (p.cell_index.count(key) > 0) continue;
        // The number is taken before the lists below grow, so it equals the position of the
        // entries pushed next. All the cell lists must grow together.
        p.cell_index[key] = p.cells();
        p.cell_day.push_back(di);
        // The day's size so far is the rank of this period, counted from 0; cell_blocker uses it
        // to find the first and last hour.
        p.cell_rank.push_back(day.size);
        p.cell_period.push_back(per);
        auto it = period_labels.find(per);
        // A period the grid does not describe is labelled with its id. One described without a
        // label gets an empty text, which slot_phrase words as "en ese hueco".
        p.cell_period_label.push_back(it != period_labels.end() ? it->second : per);
        ++day.size;
      }
      p.day_index[day.id] = di;
      p.days.push_back(std::move(day));
    }
  }
  // The grid is complete here, and the marks read from now on are sized by this count. Adding
  // cells later would leave them too short.
  const size_t nc = static_cast<size_t>(p.cells());

  // Turns [day, period] pairs into one flag per cell. Malformed pairs and cells outside the grid
  // are passed over, so a mark left from a former grid does no harm.
  auto read_cells = [&](const json::Value& obj, std::string_view key, std::vector<uint8_t>& into) {
    into.assign(nc, 0);
    for (const json::Value& pair : array_of(obj, key)) {
      if (!pair.is_array() || pair.as_array().size() != 2 || !pair.as_array()[0].is_string() ||
          !pair.as_array()[1].is_string())
        continue;
      int c = p.cell_of(pair.as_array()[0].as_string(), pair.as_array()[1].as_string());
      if (c >= 0) into[static_cast<size_t>(c)] = 1;
    }
  };

  std::map<std::string, int, std::less<>> teacher_ix, group_ix, room_ix, subject_ix;
  auto read_entities = [&](std::string_view key, std::vector<Entity>& into,
                           std::map<std::string, int, std::less<>>& index) {
    for (const json::Value& e : array_of(doc, key)) {
      if (!e.is_object() || !has_string(e, "id")) continue;
      Entity ent;
      ent.id = string_of(e, "id");
      // The first entry with an id wins, since an index already handed out must keep its meaning.
      if (index.count(ent.id) > 0) continue;
      // The id replaces a missing name, not an empty one; the phrase functions cope with the
      // latter.
      ent.name = has_string(e, "name") ? string_of(e, "name") : ent.id;
      read_cells(e, "unavailable", ent.unavailable);
      read_cells(e, "discouraged", ent.discouraged);
      ent.rules = read_rules(e);
      ent.features = strings_of(e, "features");
      index[ent.id] = static_cast<int>(into.size());
      into.push_back(std::move(ent));
    }
  };
  // Must come before the activities, or resolve would create bare entities for these ids and the
  // full entries would then be skipped as repeats.
  read_entities("teachers", p.teachers, teacher_ix);
  read_entities("groups", p.groups, group_ix);
  read_entities("rooms", p.rooms, room_ix);

  std::vector<std::vector<std::string>> subject_features;
  for (const json::Value& s : array_of(doc, "subjects")) {
    if (!s.is_object() || !has_string(s, "id")) continue;
    std::string id = string_of(s, "id");
    if (subject_ix.count(id) > 0) continue;
    subject_ix[id] = static_cast<int>(p.subject_names.size());
    p.subject_names.push_back(has_string(s, "name") ? string_of(s, "name") : id);
    // Grows in step with subject_names, so one subject index serves both.
    subject_features.push_back(strings_of(s, "features"));
  }

  // An activity may name a resource the lists lack; it still must not clash
  // with itself, so it becomes an implicit entity named by its id.
  auto resolve = [&](const std::string& id, std::vector<Entity>& list,
                     std::map<std::string, int, std::less<>>& index) {
    auto it = index.find(id);
    if (it != index.end()) return it->second;
    Entity ent;
    ent.id = id;
    ent.name = id;
    ent.unavailable.assign(nc, 0);
    ent.discouraged.assign(nc, 0);
    ent.declared = false;
    int ix = static_cast<int>(list.size());
    index[id] = ix;
    list.push_back(std::move(ent));
    // An index and not a reference is returned, because a later push_back may move the entities.
    return ix;
  };

  std::map<std::string, int, std::less<>> activity_ix;
  for (const json::Value& a : array_of(doc, "activities")) {
    if (!a.is_object() || !has_string(a, "id")) continue;
    Activity act;
    act.id = string_of(a, "id");
    if (activity_ix.count(act.id) > 0) {
      p.warnings.push_back("actividad repetida: " + act.id);
      continue;
    }
    if (has_string(a, "teacher")) act.teacher = resolve(string_of(a, "teacher"), p.teachers, teacher_ix);
    if (has_string(a, "group")) act.group = resolve(string_of(a, "group"), p.groups, group_ix);
    if (has_string(a, "room_fixed")) act.fixed_room = resolve(string_of(a, "room_fixed"), p.rooms, room_ix);
    if (has_string(a, "subject")) {
      auto it = subject_ix.find(string_of(a, "subject"));
      // An unknown subject is left unset, not created: it is no resource that could clash.
      if (it != subject_ix.end()) act.subject = it->second;
    }
    act.hours = small(int_of(a, "hours_per_week", 0), 0, 10000);
    // At least 1, because build_units takes the block off the remaining hours at each turn and
    // would not end with 0.
    act.block = small(int_of(a, "block_size", 1), 1, 10000);
    act.required = strings_of(a, "room_required");
    if (act.subject >= 0)
      for (const std::string& f : subject_features[static_cast<size_t>(act.subject)])
        if (std::find(act.required.begin(), act.required.end(), f) == act.required.end())
          act.required.push_back(f);
    for (const json::Value& s : array_of(a, "supports")) {
      if (!s.is_object() || !has_string(s, "teacher")) continue;
      SupportItem item;
      // Resolved before the hours are checked, so a support that is then dropped can still add its
      // teacher to the list.
      item.teacher = resolve(string_of(s, "teacher"), p.teachers, teacher_ix);
      item.hours = small(int_of(s, "hours", 0), 0, 10000);
      // A support by the activity's own teacher adds nobody.
      if (item.teacher == act.teacher || item.hours <= 0) continue;
      act.supports.push_back(item);
    }
    act.rules = read_rules(a);
    read_cells(a, "unavailable", act.unavailable);
    read_cells(a, "discouraged", act.discouraged);
    activity_ix[act.id] = static_cast<int>(p.activities.size());
    p.activities.push_back(std::move(act));
  }
  // Implicit entities created above need their per-cell marks sized too.
  for (auto* list : {&p.teachers, &p.groups, &p.rooms})
    for (Entity& e : *list) {
      // resize adds what is lacking and leaves the marks already read as they are.
      e.unavailable.resize(nc, 0);
      e.discouraged.resize(nc, 0);
    }

  for (const json::Value& l : array_of(doc, "locks")) {
    if (!l.is_object()) continue;
    auto it = activity_ix.find(string_of(l, "activity"));
    if (it == activity_ix.end()) {
      p.warnings.push_back("bloqueo de una actividad desconocida: " + string_of(l, "activity"));
      continue;
    }
    Lock lock;
    lock.activity = it->second;
    // A missing day or period reads as "" and normally names no cell, so such a lock ends in the
    // warning below.
    lock.cell = p.cell_of(string_of(l, "day"), string_of(l, "period"));
    if (lock.cell < 0) {
      p.warnings.push_back("bloqueo en una franja que no existe: " + string_of(l, "day") + " " +
                           string_of(l, "period"));
      continue;
    }
    if (has_string(l, "room")) lock.room = resolve(string_of(l, "room"), p.rooms, room_ix);
    p.locks.push_back(lock);
  }
  // Locks may have added rooms since the pass above, so the rooms are sized once more.
  for (Entity& e : p.rooms) {
    e.unavailable.resize(nc, 0);
    e.discouraged.resize(nc, 0);
  }

  const json::Value* prefs = doc.find("preferences");
  if (prefs != nullptr && prefs->is_object()) {
    Preferences& pr = p.prefs;
    pr.avoid_gaps = preference_weight(*prefs, "avoid_gaps");
    if (pr.avoid_gaps != 0) {
      // The unchecked find is sound here: a weight other than 0 means that preference_weight found
      // an object under this key. The same holds for the two other options read this way below.
      std::vector<std::string> scope = strings_of(*prefs->find("avoid_gaps"), "scope");
      const json::Value* sc = prefs->find("avoid_gaps")->find("scope");
      if (sc == nullptr || !sc->is_array() || sc->as_array().empty()) {
        // No scope, or an empty one: the groups' days, as the evaluator reads it.
        pr.gaps_groups = true;
      } else {
        // With a scope given, just the kinds it names are switched on: ["teacher"] leaves the
        // groups' gaps uncounted.
        pr.gaps_groups = std::find(scope.begin(), scope.end(), "group") != scope.end();
        pr.gaps_teachers = std::find(scope.begin(), scope.end(), "teacher") != scope.end();
      }
    }
    pr.compact_teachers = preference_weight(*prefs, "compact_teachers");
    pr.spread_subjects = preference_weight(*prefs, "spread_subjects");
    if (pr.spread_subjects != 0)
      pr.spread_max = std::max(1, small(int_of(*prefs->find("spread_subjects"), "max_per_day", 1), 1, 1000));
    pr.avoid_first_last = preference_weight(*prefs, "avoid_first_last");
    pr.daily_balance = preference_weight(*prefs, "daily_balance");
    pr.room_changes = preference_weight(*prefs, "minimize_room_changes");
    pr.support_spread = preference_weight(*prefs, "support_spread");
    if (pr.support_spread != 0)
      pr.support_gap = std::max(1, small(int_of(*prefs->find("support_spread"), "min_gap", 1), 1, 1000));
    // A plain number directly under the preferences, unlike the entries above, which are objects
    // with "hard" or "weight".
    pr.discouraged_weight = std::max(0, small(int_of(*prefs, "discouraged_weight", 0), 0, 1000000));
  }

  const json::Value* meta = doc.find("meta");
  if (meta != nullptr && meta->is_object()) {
    p.meta.seed = int_of(*meta, "seed", 0);
    // A limit that is missing, not a number, zero or negative leaves the default in place.
    const json::Value* t = meta->find("time_limit_seconds");
    // Capped at a day: the deadlines are clock durations, and a limit beyond
    // their range would overflow into a deadline in the past.
    if (t != nullptr && t->is_number() && std::isfinite(t->as_number()) && t->as_number() > 0)
      p.meta.time_limit_seconds = std::min(t->as_number(), kMaxTimeLimitSeconds);
    p.meta.portfolio = small(int_of(*meta, "portfolio", 1), 1, 20);
    p.meta.workers = small(int_of(*meta, "workers", 1), 1, 64);
  }
  return p;
}

// Cuts each activity's hours into blocks, then spreads its supports over them. Units of one
// activity are consecutive and follow the order of the activities. An activity with no hours gives
// none.
std::vector<Unit> build_units(const Problem& p) {
  std::vector<Unit> units;
  for (int a = 0; a < static_cast<int>(p.activities.size()); ++a) {
    const Activity& act = p.activities[static_cast<size_t>(a)];
    const size_t first = units.size();
    for (int left = act.hours; left > 0; left -= act.block) {
      Unit u;
      u.activity = a;
      // The last block takes what is left: 5 hours in blocks of 2 give lengths 2, 2 and 1.
      u.len = std::min(act.block, left);
      u.group = act.group;
      u.teachers.assign(static_cast<size_t>(u.len), {});
      u.support_at.assign(static_cast<size_t>(u.len), {});
      for (auto& t : u.teachers)
        if (act.teacher >= 0) t.push_back(act.teacher);
      units.push_back(std::move(u));
    }
    const size_t count = units.size() - first;
    // Without units `order` would stay empty, and the remainders taken below would divide by zero.
    if (count == 0) continue;
    // Support sessions go first to the first session of each block, so that a
    // support's hours fall on different blocks (and days) where they can; the
    // next support goes on from where the previous one stopped.
    std::vector<std::pair<size_t, int>> order;
    // Lists first sessions, then second ones, and so on. Lengths 2, 2 and 1 give (0,0), (1,0),
    // (2,0), (0,1), (1,1), written as block and session.
    for (int j = 0; j < act.block; ++j)
      for (size_t k = first; k < units.size(); ++k)
        if (j < units[k].len) order.emplace_back(k, j);
    size_t cursor = 0;
    for (size_t si = 0; si < act.supports.size(); ++si) {
      const SupportItem& s = act.supports[si];
      // A support cannot attend more sessions than the activity has; hours beyond that are
      // dropped.
      int hours = std::min<int>(s.hours, static_cast<int>(order.size()));
      for (int h = 0; h < hours; ++h) {
        // With the five sessions above, a first support of 2 hours takes (0,0) and (1,0). A second
        // of 2 hours goes on with (2,0) and (0,1). The remainder leads back to the start of the
        // list.
        auto [k, j] = order[(cursor + static_cast<size_t>(h)) % order.size()];
        auto& at = units[k].teachers[static_cast<size_t>(j)];
        // A teacher listed in two supports may come round to the same session again. A second
        // entry would count double in the weekly load, so it is left out.
        if (std::find(at.begin(), at.end(), s.teacher) != at.end()) continue;
        at.push_back(s.teacher);
        // Keeps the position in act.supports and not the teacher, so two supports by one teacher
        // stay distinct.
        units[k].support_at[static_cast<size_t>(j)].push_back(static_cast<int>(si));
      }
      cursor = (cursor + static_cast<size_t>(hours)) % order.size();
    }
  }
  return units;
}

}  // namespace vestrano::engine::search
