// The get_state reply assembled from texts written once: the setup lists
// shared by the setup's stored text and the reply, and the active context
// written when it was first seen.
#include "core/records/state_reply.h"

#include "core/util/sha256.h"

namespace vestrano {

namespace {

template <class T>
std::string written(const T& value) {
  std::string out;
  json::encode(out, value);
  return out;
}

}  // namespace

WrittenSetup write_setup_once(const SetupSnapshot& setup) {
  WrittenSetup w;
  w.days = written(setup.grid.days);
  w.template_slots = written(setup.grid.template_slots);
  w.periods = written(setup.grid.periods);
  w.teachers = written(setup.teachers);
  w.groups = written(setup.groups);
  w.rooms = written(setup.rooms);
  w.subjects = written(setup.subjects);
  w.activities = written(setup.activities);
  w.activity_supports = written(setup.activity_supports);
  w.unavailabilities = written(setup.unavailabilities);
  w.rules = written(setup.rules);
  w.locks = written(setup.locks);
  const std::vector<Splice> splices = {
      splice(setup.grid.days, w.days),
      splice(setup.grid.template_slots, w.template_slots),
      splice(setup.grid.periods, w.periods),
      splice(setup.teachers, w.teachers),
      splice(setup.groups, w.groups),
      splice(setup.rooms, w.rooms),
      splice(setup.subjects, w.subjects),
      splice(setup.activities, w.activities),
      splice(setup.activity_supports, w.activity_supports),
      splice(setup.unavailabilities, w.unavailabilities),
      splice(setup.rules, w.rules),
      splice(setup.locks, w.locks),
  };
  size_t size = 256;
  for (const Splice& s : splices) size += s.text.size() + 32;
  w.text.reserve(size);
  encode_with_splices(w.text, setup, splices);
  w.hash = sha256_hex(w.text);
  return w;
}

std::string write_state_reply(const StateReplyParts& parts, const WrittenSetup& w) {
  const StateSnapshot& s = parts.snapshot;
  std::vector<Splice> splices = {
      splice(s.days, w.days),
      splice(s.template_slots, w.template_slots),
      splice(s.periods, w.periods),
      splice(s.teachers, w.teachers),
      splice(s.groups, w.groups),
      splice(s.rooms, w.rooms),
      splice(s.subjects, w.subjects),
      splice(s.activities, w.activities),
      splice(s.supports, w.activity_supports),
      splice(s.unavailabilities, w.unavailabilities),
      splice(s.rules, w.rules),
      splice(s.locks, w.locks),
  };
  if (parts.active_context) splices.push_back(splice(s.active_context, *parts.active_context));
  if (parts.sessions) splices.push_back(splice(s.sessions, *parts.sessions));

  size_t size = 4096 + s.sessions.size() * 192 + s.schedules.size() * 512;
  for (const Splice& sp : splices) size += sp.text.size() + 32;
  std::string out;
  out.reserve(size);
  encode_with_splices(out, s, splices);
  return out;
}

}  // namespace vestrano
