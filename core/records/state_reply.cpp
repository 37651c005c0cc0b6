// The get_state reply assembled from texts written once: the setup lists
// shared by the setup's stored text and the reply, and the active context
// written when it was first seen.
#include "core/records/state_reply.h"

#include <mutex>

#include "core/util/sha256.h"

namespace vestrano {

namespace {

// Whether a written form could differ for two values that compare equal: a
// double (0.0 and -0.0) or a free JSON value anywhere inside.
template <class T>
constexpr bool may_write_equal_values_apart();

template <class R, class Tuple>
struct RecordFieldsMayDiffer;
template <class R, class... M>
struct RecordFieldsMayDiffer<R, std::tuple<json::Field<R, M>...>> {
  static constexpr bool value = (may_write_equal_values_apart<M>() || ...);
};

template <class T>
constexpr bool may_write_equal_values_apart() {
  if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float> || std::is_same_v<T, json::Value>) {
    return true;
  } else if constexpr (json::is_optional<T>::value || json::is_vector<T>::value) {
    return may_write_equal_values_apart<typename T::value_type>();
  } else if constexpr (json::is_record<T>::value) {
    using Fields = std::decay_t<decltype(json::RecordTraits<T>::fields())>;
    return RecordFieldsMayDiffer<T, Fields>::value;
  } else {
    return false;
  }
}

template <class T>
std::string written(const T& value) {
  std::string out;
  json::encode(out, value);
  return out;
}

// The last list of each kind written, with its text: after an edit every list
// but the one edited is the same as before and is not written again. Equal
// lists give equal texts because no member of these records can be written
// two ways for one value.
template <class T>
std::string written_list(const std::vector<T>& list) {
  static_assert(!may_write_equal_values_apart<std::vector<T>>());
  static std::mutex mutex;
  static std::vector<T> last_list;
  static std::string last_text;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!last_text.empty() && last_list == list) return last_text;
  }
  std::string text = written(list);
  std::lock_guard<std::mutex> lock(mutex);
  last_list = list;
  last_text = text;
  return text;
}

// The hash of the last setup text hashed; an unchanged text is compared, not
// hashed again.
std::string hash_of_setup_text(const std::string& text) {
  static std::mutex mutex;
  static std::string last_text;
  static std::string last_hash;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!last_hash.empty() && last_text == text) return last_hash;
  }
  std::string hash = sha256_hex(text);
  std::lock_guard<std::mutex> lock(mutex);
  last_text = text;
  last_hash = hash;
  return hash;
}

}  // namespace

WrittenSetup write_setup_once(const SetupSnapshot& setup) {
  WrittenSetup w;
  w.days = written_list(setup.grid.days);
  w.template_slots = written_list(setup.grid.template_slots);
  w.periods = written_list(setup.grid.periods);
  w.teachers = written_list(setup.teachers);
  w.groups = written_list(setup.groups);
  w.rooms = written_list(setup.rooms);
  w.subjects = written_list(setup.subjects);
  w.activities = written_list(setup.activities);
  w.activity_supports = written_list(setup.activity_supports);
  w.unavailabilities = written_list(setup.unavailabilities);
  w.rules = written_list(setup.rules);
  w.locks = written_list(setup.locks);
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
  w.hash = hash_of_setup_text(w.text);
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
