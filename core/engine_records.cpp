// Field tables of the engine records, plus the three member kinds the shared
// record layer does not read on its own: the lenient status, the quality map
// and the unsigned solution index.
#include "core/engine_records.h"

#include <array>
#include <tuple>
#include <utility>

#include "core/json/node.h"
#include "core/json/record.h"
#include "core/json/text.h"

namespace vestrano {

// Converts engine results between JSON values and C++ records. Each record's deserialize goes
// through read_record to json::decode_argument, and its serialize goes through write_record to
// json::encode. The RecordTraits tables pair every JSON name with a member pointer and, for many
// entries, a function that makes a fallback value. The decode and encode specializations handle
// members that need rules of their own, and the status text table here serves both directions. No
// state is shared between calls: failures travel in the Decoder while reading, and output gathers
// in the caller's string.
const char* engine_status_text(EngineStatus status) {
  switch (status) {
    case EngineStatus::Optimal: return "OPTIMAL";
    case EngineStatus::Feasible: return "FEASIBLE";
    case EngineStatus::Infeasible: return "INFEASIBLE";
    case EngineStatus::Error: return "ERROR";
    case EngineStatus::Unknown: return "UNKNOWN";
  }
  // Reached only by a value that matches no case, such as one cast from an integer. Leaving out a
  // default label lets a compiler warn when a new enumerator has no text.
  return "UNKNOWN";
}

namespace {

// Inverts engine_status_text by trying each status in turn, so the spellings are kept in one
// place. "OPTIMAL" matches on the first pass, while "optimal" matches nothing and ends as Unknown.
EngineStatus status_from_text(const std::string& text) {
  // A new status must be added here as well as in the switch. Otherwise it would be written under
  // its own text but read back as Unknown.
  static constexpr std::array<EngineStatus, 5> all = {EngineStatus::Optimal, EngineStatus::Feasible,
                                                      EngineStatus::Infeasible, EngineStatus::Error,
                                                      EngineStatus::Unknown};
  for (EngineStatus s : all) {
    if (text == engine_status_text(s)) return s;
  }
  return EngineStatus::Unknown;
}

// This function and the next three are passed by address in the field tables, so a fresh value is
// made by each call and none is shared between records.
EngineStatistics default_statistics() { return {}; }
EngineStatus default_status() { return EngineStatus::Unknown; }
int64_t zero() { return 0; }
// Value-initializes T: an optional comes out without a value, a vector without elements.
template <class T>
T empty() { return T{}; }

}  // namespace

namespace json {

// A status is compared exactly; an unknown text is Unknown, never an error.
template <>
bool decode<EngineStatus>(const Node& node, Decoder& d, EngineStatus& out) {
  if (node.kind == Value::Kind::String) {
    out = status_from_text(node.string);
    return true;
  }
  // The object form names the status by its key: {"OPTIMAL": null} reads as Optimal. An empty
  // object or one with two keys fails, and so does {"OPTIMAL": 1}, because the value must be null.
  if (node.kind == Value::Kind::Object) {
    if (node.members.size() != 1) {
      return d.fail("invalid value: map, expected map with a single key", node.end);
    }
    // front() relies on the size check above, as it is undefined on an empty list.
    const NodeMember& member = node.members.front();
    if (member.value.kind != Value::Kind::Null) return d.fail_type(member.value, "unit variant");
    out = status_from_text(member.key);
    return true;
  }
  // A null status lands here too, so it is an error and not Unknown.
  return d.fail_type(node, "string or map");
}

// Writes the plain string form whichever form was read, so {"FEASIBLE": null} goes back out as
// "FEASIBLE".
template <>
void encode<EngineStatus>(std::string& out, const EngineStatus& value) {
  write_string(out, engine_status_text(value));
}

template <>
bool decode<QualityMap>(const Node& node, Decoder& d, QualityMap& out) {
  if (node.kind != Value::Kind::Object) return d.fail_type(node, "a map");
  // Entries gather in a local map that replaces out only at the end, so a bad entry halfway leaves
  // the caller's map as it was.
  QualityMap result;
  for (const NodeMember& member : node.members) {
    QualityCount count;
    // Every member is decoded, even one that a later repeat will replace, so a malformed first
    // copy still fails the whole map.
    if (!decode(member.value, d, count)) return false;
    result[member.key] = count;  // a repeated name keeps its last value
  }
  out = std::move(result);
  return true;
}

template <>
void encode<QualityMap>(std::string& out, const QualityMap& value) {
  out.push_back('{');
  // The comma goes before every entry but the first, which leaves none trailing and turns an empty
  // map into {}.
  bool first = true;
  for (const auto& [name, count] : value) {
    if (!first) out.push_back(',');
    first = false;
    write_string(out, name);
    out.push_back(':');
    encode(out, count);
  }
  out.push_back('}');
}

template <>
bool decode<uint64_t>(const Node& node, Decoder& d, uint64_t& out) {
  if (node.kind == Value::Kind::Int) {
    // The sign must be checked before the cast, which would turn -1 into 18446744073709551615.
    // With the check, -1 fails and 7 passes unchanged.
    if (node.integer < 0) {
      return d.fail("invalid value: integer `" + std::to_string(node.integer) + "`, expected u64", node.end);
    }
    out = static_cast<uint64_t>(node.integer);
    return true;
  }
  // Values above 9223372036854775807 don't fit a signed 64-bit integer and can only arrive in this
  // kind. The type already matches, so no range check is needed.
  if (node.kind == Value::Kind::UInt) {
    out = node.unsigned_integer;
    return true;
  }
  return d.fail_type(node, "u64");
}

template <>
void encode<uint64_t>(std::string& out, const uint64_t& value) {
  write_uint(out, value);
}

template <>
struct RecordTraits<EngineStatistics> {
  static constexpr std::string_view name = "EngineStatistics";
  static auto fields() {
    return std::make_tuple(field("wall_time_ms", &EngineStatistics::wall_time_ms, &zero),
                           field("num_booleans", &EngineStatistics::num_booleans, &zero),
                           field("num_constraints", &EngineStatistics::num_constraints, &zero),
                           field("seed", &EngineStatistics::seed, &zero));
  }
};

template <>
struct RecordTraits<QualityCount> {
  static constexpr std::string_view name = "QualityCount";
  static auto fields() { return std::make_tuple(field("count", &QualityCount::count, &zero)); }
};

// Activity, day and period have no fallback function, while supports falls back to an empty list.
template <>
struct RecordTraits<EngineSession> {
  static constexpr std::string_view name = "EngineSession";
  static auto fields() {
    // `room` may be left out of an object, but the positional form must hold it.
    return std::make_tuple(field("activity", &EngineSession::activity), field("day", &EngineSession::day),
                           field("period", &EngineSession::period), optional("room", &EngineSession::room),
                           field("supports", &EngineSession::supports, &empty<std::vector<std::string>>));
  }
};

// Status falls back to Unknown here, while EngineResult gives its status no fallback. Sessions is
// the reverse: it has no fallback here but an empty optional there. The index member relies on the
// uint64_t decode above.
template <>
struct RecordTraits<EngineSolution> {
  static constexpr std::string_view name = "EngineSolution";
  static auto fields() {
    return std::make_tuple(
        field("status", &EngineSolution::status, &default_status),
        optional("objective_value", &EngineSolution::objective_value, &empty<std::optional<double>>),
        field("statistics", &EngineSolution::statistics, &default_statistics),
        field("sessions", &EngineSolution::sessions),
        optional("quality", &EngineSolution::quality, &empty<std::optional<QualityMap>>),
        optional("index", &EngineSolution::index, &empty<std::optional<uint64_t>>));
  }
};

template <>
struct RecordTraits<RepairSlot> {
  static constexpr std::string_view name = "RepairSlot";
  static auto fields() {
    return std::make_tuple(field("day", &RepairSlot::day), field("period", &RepairSlot::period),
                           optional("room", &RepairSlot::room, &empty<std::optional<std::string>>));
  }
};

// Either end may be absent, and nothing here ties the two together, so code using a move must test
// both from and to.
template <>
struct RecordTraits<RepairMove> {
  static constexpr std::string_view name = "RepairMove";
  static auto fields() {
    return std::make_tuple(field("activity", &RepairMove::activity),
                           optional("from", &RepairMove::from, &empty<std::optional<RepairSlot>>),
                           optional("to", &RepairMove::to, &empty<std::optional<RepairSlot>>));
  }
};

// The changes number is taken as given and not counted from moves: with two moves and no changes
// member, the fallback is still 0.
template <>
struct RecordTraits<RepairDiff> {
  static constexpr std::string_view name = "RepairDiff";
  static auto fields() {
    return std::make_tuple(field("moves", &RepairDiff::moves, &empty<std::vector<RepairMove>>),
                           field("changes", &RepairDiff::changes, &zero));
  }
};

// Diagnosis is kept as a raw JSON value, so its inner shape is not checked here. The schema value
// is likewise only carried, not compared with anything.
template <>
struct RecordTraits<EngineResult> {
  static constexpr std::string_view name = "EngineResult";
  static auto fields() {
    return std::make_tuple(
        field("schema", &EngineResult::schema), field("status", &EngineResult::status),
        optional("objective_value", &EngineResult::objective_value, &empty<std::optional<double>>),
        field("statistics", &EngineResult::statistics, &default_statistics),
        optional("sessions", &EngineResult::sessions, &empty<std::optional<std::vector<EngineSession>>>),
        optional("diagnosis", &EngineResult::diagnosis, &empty<std::optional<Value>>),
        optional("quality", &EngineResult::quality, &empty<std::optional<QualityMap>>),
        optional("solutions", &EngineResult::solutions, &empty<std::optional<std::vector<EngineSolution>>>),
        field("warnings", &EngineResult::warnings, &empty<std::vector<std::string>>),
        optional("repair_diff", &EngineResult::repair_diff, &empty<std::optional<RepairDiff>>));
  }
};

}  // namespace json

namespace {

template <class R>
Expected<R, JsonError> read_record(json::Value value) {
  // Moving into a local ties the parsed tree's lifetime to this call: it is released on return,
  // and the record must not refer back into it.
  json::Value consumed = std::move(value);
  return json::decode_argument<R>(consumed);
}

template <class R>
void write_record(const R& record, std::string& out) {
  json::encode(out, record);
}

}  // namespace

// Borrows the value and leaves it intact, unlike the record readers below. An unknown status text
// still succeeds as Unknown; an error means the JSON had the wrong shape, such as a number.
Expected<EngineStatus, JsonError> engine_status_deserialize(const json::Value& value) {
  return json::decode_argument<EngineStatus>(value);
}
void engine_status_serialize(EngineStatus status, std::string& out) { json::encode(out, status); }

// The value is taken by copy or move, so a caller done with a large tree should pass it with
// std::move to avoid duplicating it. The same holds for the other record readers below.
Expected<EngineStatistics, JsonError> EngineStatistics::deserialize(json::Value v) { return read_record<EngineStatistics>(std::move(v)); }
void EngineStatistics::serialize(std::string& out) const { write_record(*this, out); }
Expected<QualityCount, JsonError> QualityCount::deserialize(json::Value v) { return read_record<QualityCount>(std::move(v)); }
void QualityCount::serialize(std::string& out) const { write_record(*this, out); }
Expected<EngineSession, JsonError> EngineSession::deserialize(json::Value v) { return read_record<EngineSession>(std::move(v)); }
void EngineSession::serialize(std::string& out) const { write_record(*this, out); }
Expected<EngineSolution, JsonError> EngineSolution::deserialize(json::Value v) { return read_record<EngineSolution>(std::move(v)); }
void EngineSolution::serialize(std::string& out) const { write_record(*this, out); }
Expected<RepairSlot, JsonError> RepairSlot::deserialize(json::Value v) { return read_record<RepairSlot>(std::move(v)); }
void RepairSlot::serialize(std::string& out) const { write_record(*this, out); }
Expected<RepairMove, JsonError> RepairMove::deserialize(json::Value v) { return read_record<RepairMove>(std::move(v)); }
void RepairMove::serialize(std::string& out) const { write_record(*this, out); }
Expected<RepairDiff, JsonError> RepairDiff::deserialize(json::Value v) { return read_record<RepairDiff>(std::move(v)); }
void RepairDiff::serialize(std::string& out) const { write_record(*this, out); }
Expected<EngineResult, JsonError> EngineResult::deserialize(json::Value v) { return read_record<EngineResult>(std::move(v)); }

// Returns a new string holding the whole result, whereas the other serialize methods write into a
// string the caller supplies.
std::string EngineResult::serialize() const {
  std::string out;
  write_record(*this, out);
  return out;
}

}  // namespace vestrano
